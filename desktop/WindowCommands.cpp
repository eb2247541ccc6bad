#include "WindowCommands.h"

#include "ErrorBox.h"
#include "EventDispatch.h"
#include "PlaybackView.h"
#include "TForm1.h"
#include "TLMDBrowseEdit.h"
#include "TSpeedButton.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace {

bool windowBlocked() { return ErrorBox::isOpen() || QApplication::activeModalWidget() != nullptr; }

// Later, from the event loop: the caller's answer goes out first, and an
// error box that opens does not hold it back.
enum class WhenBlocked { Skip, Run };

void later(TForm1 &form, std::function<void(TForm1 &)> command, WhenBlocked blocked = WhenBlocked::Skip)
{
    QPointer<TForm1> target(&form);
    QTimer::singleShot(0, &form, [target, command = std::move(command), blocked] {
        if (target && (blocked == WhenBlocked::Run || !windowBlocked()))
            command(*target);
    });
}

TSpeedButton *buttonOf(TForm1 &form, WindowCommands::Button button)
{
    using Button = WindowCommands::Button;
    switch (button) {
    case Button::Play:
        return form.btnPlay;
    case Button::Pause:
        return form.btnPause;
    case Button::Stop:
        return form.btnStop;
    case Button::Back:
        return form.btnBack;
    case Button::Next:
        return form.btnNext;
    }
    return nullptr;
}

} // namespace

namespace WindowCommands {

void click(TForm1 &form, Button button)
{
    // QAbstractButton::click does nothing while the button is disabled, and
    // otherwise runs the button's OnClick through the event dispatch.
    later(form, [button](TForm1 &window) { buttonOf(window, button)->click(); });
}

void playPause(TForm1 &form)
{
    later(form, [](TForm1 &window) {
        const bool playing = readPlaybackView(window).playing();
        buttonOf(window, playing ? Button::Pause : Button::Play)->click();
    });
}

void openPath(TForm1 &form, const QString &path)
{
    later(form, [path](TForm1 &window) {
        TLMDBrowseEdit *box = window.LMDBrowseEdit1;
        box->setText(path);
        dispatchEvent(box->OnAfterExit, box);
    });
}

void raise(TForm1 &form)
{
    later(form, [](TForm1 &window) {
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
        window.show();
        window.raise();
        window.activateWindow();
    }, WhenBlocked::Run); // bringing the window forward clicks nothing
}

void close(TForm1 &form)
{
    later(form, [](TForm1 &window) { window.close(); });
}

} // namespace WindowCommands
