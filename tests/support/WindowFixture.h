#pragma once

#include "FakeMediaDevice.h"
#include "PlayerControls.h"
#include "PlayerHandlers.h"
#include "PlayerWindow.h"
#include "QtPrinters.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// The real window over a scripted device, started in a folder of its own
// with the given (empty) files, shown offscreen. Error boxes are recorded
// instead of shown. The timer is off unless asked for: tests tick themselves.
class WindowFixture {
public:
    enum class Clock { Off, Running };
    explicit WindowFixture(const QStringList &files, Clock clock = Clock::Off);
    ~WindowFixture();

    QString path(const QString &name) const { return folder.filePath(name); }
    void clickRow(int row);
    void clickButton(class SpeedButton *button);
    void pressKey(Qt::Key key);
    // Runs a handler as a control does, so its error is shown.
    void run(void (PlayerHandlers::*handler)());
    // One timer tick, as the timer delivers it.
    void tick();
    // Runs the event loop until the list has taken the latest listing asked
    // for (a test failure if it never does).
    void waitForListing();
    // Has the list read its folder again, as a new filter does, and waits for
    // the listing: the same patterns in the other case list the same files.
    void reloadList();
    // Pause, Play, Stop enabled flags as "011"-style text.
    QString transportFlags() const;

    QTemporaryDir folder;
    FakeMediaDevice *device = nullptr;
    std::unique_ptr<PlayerWindow> window;
    // The window's controls.
    PlayerControls controls;
    QStringList shownErrors;

private:
    QString previousDirectory;
};
