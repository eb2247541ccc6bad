#pragma once

#include "PlaybackView.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

class QDBusPendingCallWatcher;

// Keeps the desktop from suspending the machine while a file plays, and from
// blanking the screen while a video plays: through the desktop portal's
// Inhibit where a portal runs, else through org.freedesktop.ScreenSaver. One
// inhibitor is held across the changes of file of a run and given back soon
// after playing stops. With neither service on the bus it does nothing.
class PlaybackInhibitor : public QObject {
    Q_OBJECT
public:
    explicit PlaybackInhibitor(QDBusConnection bus, QObject *parent = nullptr);
    ~PlaybackInhibitor() override;

    // Follows what the window plays.
    void follow(const PlaybackView &view);

private:
    enum class Service { Portal, ScreenSaver };
    struct Hold {
        Service service;
        unsigned flags;
        QString portalRequest;  // the portal's handle, closed to give it back
        unsigned cookie = 0;    // the screen saver's
    };

    void reconcile();
    void request(unsigned flags);
    void requestFromScreenSaver(unsigned flags);
    void granted(Hold hold);
    void refused();
    void release(const Hold &hold);

    QDBusConnection bus;
    unsigned wantedFlags = 0;  // 0: nothing to hold
    std::optional<Hold> held;
    bool requesting = false;
    // Neither service answered: not asked again until the next run.
    bool unavailable = false;
    QTimer releaseDelay;
};
