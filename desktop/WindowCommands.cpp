/*
 * Turns requests from outside the window into the clicks, typing and seeks a user could make. Each
 * command goes through later, which queues it on the event loop, so these functions return before
 * anything has happened. When its turn comes, a command is dropped if a box blocks the window,
 * except raise, and it reads the player's state only then.
 */
#include "WindowCommands.h"

#include "ErrorBox.h"
#include "EventDispatch.h"
#include "FolderBox.h"
#include "PlaybackView.h"
#include "PlayerError.h"
#include "PlayerHandlers.h"
#include "SpeedButton.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace {

bool windowBlocked() { return ErrorBox::isOpen() || QApplication::activeModalWidget() != nullptr; }

// Later, from the event loop: the caller's answer goes out first, and an
// error box that opens does not hold it back.
enum class WhenBlocked { Skip, Run };

void later(PlayerHandlers &player, std::function<void(PlayerHandlers &)> command,
           WhenBlocked blocked = WhenBlocked::Skip)
{
    QPointer<PlayerHandlers> target(&player);
    QTimer::singleShot(0, &player, [target, command = std::move(command), blocked] {
        // Blocking is tested when the command runs, not when it was asked for: if an earlier
        // command in the queue opens an error box, those behind it are dropped, not kept until it
        // closes.
        if (target && (blocked == WhenBlocked::Run || !windowBlocked()))
            command(*target);
    });
}

SpeedButton *buttonOf(PlayerHandlers &player, WindowCommands::Button button)
{
    using Button = WindowCommands::Button;
    switch (button) {
    case Button::Play:
        return player.controls().playButton;
    case Button::Pause:
        return player.controls().pauseButton;
    case Button::Stop:
        return player.controls().stopButton;
    case Button::Back:
        return player.controls().backButton;
    case Button::Next:
        return player.controls().nextButton;
    }
    // Callers use the result unchecked, so a new Button needs its own case above.
    return nullptr;
}

} // namespace

namespace WindowCommands {

void click(PlayerHandlers &player, Button button)
{
    // QAbstractButton::click does nothing while the button is disabled, and
    // otherwise runs the button's OnClick through the event dispatch.
    later(player, [button](PlayerHandlers &target) { buttonOf(target, button)->click(); });
}

void playPause(PlayerHandlers &player)
{
    later(player, [](PlayerHandlers &target) {
        // Paused and stopped both count as not playing, so either clicks Play.
        const bool playing = readPlaybackView(target).playing();
        buttonOf(target, playing ? Button::Pause : Button::Play)->click();
    });
}

void openPath(PlayerHandlers &player, const QString &path)
{
    later(player, [path](PlayerHandlers &target) {
        FolderBox *box = target.controls().folderBox;
        box->setText(path);
        dispatchEvent(box->OnAfterExit);
    });
}

void seekTo(PlayerHandlers &player, std::int64_t positionMs)
{
    later(player, [positionMs](PlayerHandlers &target) { dispatchEvent([&] { target.seekTo(positionMs); }); });
}

void seekBy(PlayerHandlers &player, std::int64_t deltaMs)
{
    later(player, [deltaMs](PlayerHandlers &target) { dispatchEvent([&] { target.seekBy(deltaMs); }); });
}

void refuse(PlayerHandlers &player, const QString &message)
{
    // Thrown only to be caught at once by dispatchEvent, so a refusal reaches the box as a
    // handler's error does.
    later(player, [message](PlayerHandlers &) { dispatchEvent([&message] { throw PlayerError(message); }); });
}

void raise(PlayerHandlers &player)
{
    later(player, [](PlayerHandlers &target) {
        QWidget &window = *target.controls().window;
        // Only the minimized bit is cleared, so a maximized window comes back maximized.
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
        window.show();
        window.raise();
        window.activateWindow();
    }, WhenBlocked::Run); // bringing the window forward clicks nothing
}

void close(PlayerHandlers &player)
{
    later(player, [](PlayerHandlers &target) { target.controls().window->close(); });
}

} // namespace WindowCommands
