#include "StartUp.h"

#include "ApplicationTitle.h"
#include "CommandLine.h"
#include "DeferredMediaDevice.h"
#include "DesktopSession.h"
#include "FontConfigPreload.h"
#include "OpenAddress.h"
#include "PlayerWindow.h"
#include "RunningPlayer.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QTimer>

namespace {

// The same pictures the desktop entry's icon installs, built in: looking the
// icon up in the desktop's theme would cost start-up about ten milliseconds.
QIcon windowIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128})
        icon.addFile(QStringLiteral(":/icons/%1-%2.png").arg(QString::fromLatin1(kApplicationId)).arg(size));
    return icon;
}

// The media module, and GStreamer with it, and the window's icon load once the
// window has painted, so start-up shows the window first and the first file
// still opens quickly. (Reading the icon's pictures looks through Qt's image
// plugins.)
class AfterFirstPaint : public QObject {
public:
    AfterFirstPaint(DeferredMediaDevice *device, std::unique_ptr<DesktopSession> &desktop,
                    std::function<void(PlayerWindow &)> hook)
        : device(device), desktop(desktop), hook(std::move(hook))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            auto *form = static_cast<PlayerWindow *>(watched);
            QTimer::singleShot(0, form, [this, form] {
                if (hook)
                    hook(*form);
                QApplication::setWindowIcon(windowIcon());
                device->load();
                // The desktop's media controls, once the window can answer them.
                desktop = DesktopSession::start(form->handlers());
            });
        }
        return false;
    }

private:
    DeferredMediaDevice *device;
    std::unique_ptr<DesktopSession> &desktop;
    std::function<void(PlayerWindow &)> hook;
};

// The gauge repaints up to ten times a second while a file plays. Through the X
// server's shared memory Qt waits for the server after every paint, a round
// trip that cost the main thread more than the paint: sent over the
// connection instead, a paint this small costs less than the wait. A setting
// of the user's own stands.
void paintOverTheXConnection()
{
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
}

} // namespace

int runPlayer(int argc, char **argv, std::function<void(PlayerWindow &)> afterFirstPaint)
{
    const FontConfigPreload fonts;
    // The player reads only the file to play from its command line, and Qt's
    // own options (-geometry, -style, -reverse) must not change its window:
    // Qt gets only the name.
    const QString file = CommandLine::fileToPlay(argc, argv);
    char fallbackName[] = "player";
    char *qtArgv[] = {argc > 0 && argv[0] ? argv[0] : fallbackName, nullptr};
    int qtArgc = 1;
    paintOverTheXConnection();
    QApplication app(qtArgc, qtArgv);
    // The name gives the window its class, which the desktop entry matches.
    QApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kApplicationId));
    // A file opened while a player runs plays there, and this start ends.
    if (!file.isEmpty() && handToRunningPlayer(CommandLine::addressOf(file)))
        return 0;

    auto device = std::make_unique<DeferredMediaDevice>(DeferredMediaDevice::installedModulePaths());
    std::unique_ptr<DesktopSession> desktop;
    AfterFirstPaint afterPaint(device.get(), desktop, std::move(afterFirstPaint));
    PlayerWindow form(std::move(device));
    form.installEventFilter(&afterPaint);
    form.show();
    if (!file.isEmpty())
        OpenAddress::open(form.handlers(), file);
    const int result = QApplication::exec();
    desktop.reset(); // it drives the window, so it ends first
    return result;
}
