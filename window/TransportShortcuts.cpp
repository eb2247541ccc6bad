#include "TransportShortcuts.h"

#include "EventDispatch.h"
#include "FileList.h"
#include "PlayerControls.h"
#include "SpeedButton.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QShortcut>

#include <functional>
#include <initializer_list>

namespace {

// A held key repeats; each repeat of a toggle would toggle again, so only
// what moves on with each press repeats.
enum class Held { Once, Repeats };

void onKeys(QWidget *owner, Qt::ShortcutContext context, std::initializer_list<QKeySequence> keys,
            const std::function<void()> &action, Held held = Held::Once)
{
    for (const QKeySequence &key : keys) {
        auto *shortcut = new QShortcut(key, owner);
        shortcut->setContext(context);
        shortcut->setAutoRepeat(held == Held::Repeats);
        QObject::connect(shortcut, &QShortcut::activated, owner, action);
    }
}

// Space and Return in the list, taken as keys the list is given rather than
// as shortcuts: a shortcut is taken before the key reaches the accessibility
// bridge, so a screen reader would neither echo Space nor see the key at
// all. Return is the main keyboard's only: keypad Enter is the screen
// reader's (Orca's Where Am I).
class ListKeys : public QObject {
public:
    ListKeys(FileList *list, std::function<void()> pauseOrPlay, std::function<void()> replay)
        : QObject(list), list(list), pauseOrPlay(std::move(pauseOrPlay)), replay(std::move(replay))
    {
        list->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers() != Qt::NoModifier)
            return false;
        if (key->key() == Qt::Key_Space) {
            if (!key->isAutoRepeat())
                pauseOrPlay();
            return true;
        }
        if (key->key() == Qt::Key_Return) {
            if (!key->isAutoRepeat() && list->ItemIndex() >= 0)
                replay();
            return true;
        }
        return false;
    }

private:
    FileList *list;
    std::function<void()> pauseOrPlay;
    std::function<void()> replay;
};

} // namespace

void addTransportShortcuts(const PlayerControls &c)
{
    // click() does nothing while a button is disabled, and otherwise runs its
    // OnClick through the event dispatch, as a mouse click does.
    SpeedButton *pause = c.pauseButton;
    SpeedButton *play = c.playButton;
    const auto pauseOrPlay = [pause, play] { (pause->isEnabled() ? pause : play)->click(); };
    const auto click = [](SpeedButton *button) { return [button] { button->click(); }; };
    // Replay from the start: what Stop then Play do.
    SpeedButton *stop = c.stopButton;
    const auto replay = [stop, play] {
        stop->click();
        play->click();
    };

    QWidget *window = c.window;
    onKeys(window, Qt::WindowShortcut,
           {QKeySequence(Qt::CTRL | Qt::Key_P), QKeySequence(Qt::Key_MediaTogglePlayPause)}, pauseOrPlay);
    onKeys(window, Qt::WindowShortcut, {QKeySequence(Qt::Key_MediaPause)}, click(pause));
    onKeys(window, Qt::WindowShortcut, {QKeySequence(Qt::Key_MediaPlay)}, click(play));
    onKeys(window, Qt::WindowShortcut,
           {QKeySequence(Qt::CTRL | Qt::Key_Period), QKeySequence(Qt::Key_MediaStop)}, click(stop));
    onKeys(window, Qt::WindowShortcut,
           {QKeySequence(Qt::ALT | Qt::Key_Left), QKeySequence(Qt::Key_MediaPrevious)},
           click(c.backButton));
    onKeys(window, Qt::WindowShortcut,
           {QKeySequence(Qt::ALT | Qt::Key_Right), QKeySequence(Qt::Key_MediaNext)},
           click(c.nextButton));

    new ListKeys(c.fileList, pauseOrPlay, replay);
}

void addSeekShortcuts(const PlayerControls &c, std::function<void(std::int64_t)> seekBy)
{
    // Through the input dispatch: nothing moves while a box blocks the
    // window, and an error shows in the one box.
    const auto by = [seekBy](std::int64_t delta) { return [seekBy, delta] { dispatchInput([&] { seekBy(delta); }); }; };
    onKeys(c.window, Qt::WindowShortcut,
           {QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Left), QKeySequence(Qt::Key_AudioRewind)}, by(-kSeekStepMs),
           Held::Repeats);
    onKeys(c.window, Qt::WindowShortcut,
           {QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Right), QKeySequence(Qt::Key_AudioForward)}, by(kSeekStepMs),
           Held::Repeats);
}
