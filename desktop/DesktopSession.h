#pragma once

#include <QObject>

#include <memory>

class ApplicationService;
class MprisService;
class PlaybackInhibitor;
class PlaybackWatch;
class PlayerHandlers;

// The player on the desktop's session bus: its media controls (MPRIS2), the
// inhibitor that keeps a run from being put to sleep, and the desktop
// application that plays the files handed to another start. Start-up makes one
// once the window has painted and ends it before the window goes.
class DesktopSession : public QObject {
    Q_OBJECT
public:
    // Nothing when there is no session bus: the player runs as it does anywhere.
    static std::unique_ptr<DesktopSession> start(PlayerHandlers &player);
    ~DesktopSession() override;

private:
    explicit DesktopSession(PlayerHandlers &player);

    std::unique_ptr<PlaybackWatch> watch;
    std::unique_ptr<MprisService> mpris;
    std::unique_ptr<PlaybackInhibitor> inhibitor;
    std::unique_ptr<ApplicationService> application;
};
