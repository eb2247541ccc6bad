#include "DesktopSession.h"

#include "MprisService.h"
#include "PlaybackInhibitor.h"
#include "PlaybackWatch.h"

#include <QDBusConnection>

std::unique_ptr<DesktopSession> DesktopSession::start(TForm1 &form)
{
    if (!QDBusConnection::sessionBus().isConnected())
        return nullptr;
    return std::unique_ptr<DesktopSession>(new DesktopSession(form));
}

DesktopSession::DesktopSession(TForm1 &form)
    : watch(std::make_unique<PlaybackWatch>(form)),
      mpris(std::make_unique<MprisService>(QDBusConnection::sessionBus(), *watch)),
      inhibitor(std::make_unique<PlaybackInhibitor>(QDBusConnection::sessionBus()))
{
    connect(watch.get(), &PlaybackWatch::changed, inhibitor.get(),
            [this](const PlaybackView &, const PlaybackView &now) { inhibitor->follow(now); });
    inhibitor->follow(watch->view());
}

DesktopSession::~DesktopSession() = default;
