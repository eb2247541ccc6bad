/*
 * Starts the bus services over one shared watch and feeds its changes to the inhibitor.
 */
#include "DesktopSession.h"

#include "ApplicationService.h"
#include "MprisService.h"
#include "PlaybackInhibitor.h"
#include "PlaybackWatch.h"

#include <QDBusConnection>

std::unique_ptr<DesktopSession> DesktopSession::start(PlayerHandlers &player)
{
    if (!QDBusConnection::sessionBus().isConnected())
        return nullptr;
    return std::unique_ptr<DesktopSession>(new DesktopSession(player));
}

// Members are built in header order: watch comes first because mpris takes a reference to it, and
// it is destroyed last.
DesktopSession::DesktopSession(PlayerHandlers &player)
    : watch(std::make_unique<PlaybackWatch>(player)),
      mpris(std::make_unique<MprisService>(QDBusConnection::sessionBus(), *watch)),
      inhibitor(std::make_unique<PlaybackInhibitor>(QDBusConnection::sessionBus())),
      application(std::make_unique<ApplicationService>(QDBusConnection::sessionBus(), player))
{
    connect(watch.get(), &PlaybackWatch::changed, inhibitor.get(),
            [this](const PlaybackView &, const PlaybackView &now) { inhibitor->follow(now); });
    // Hands over the current view at once, without waiting for a change.
    inhibitor->follow(watch->view());
}

// Defined here, where the held types are complete.
DesktopSession::~DesktopSession() = default;
