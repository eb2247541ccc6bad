#include "PlaybackInhibitor.h"

#include "ApplicationTitle.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {

// The portal's flags: 4 suspend, 8 idle (the screen saver).
constexpr unsigned kSuspend = 4;
constexpr unsigned kIdle = 8;

// Between two files of a run, and while a file is reopened, the device is
// briefly not playing: the inhibitor outlasts that.
constexpr int kReleaseDelayMs = 1000;

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");

QString reason() { return QStringLiteral("Playing"); }

} // namespace

PlaybackInhibitor::PlaybackInhibitor(QDBusConnection bus, QObject *parent) : QObject(parent), bus(bus)
{
    releaseDelay.setSingleShot(true);
    releaseDelay.setInterval(kReleaseDelayMs);
    connect(&releaseDelay, &QTimer::timeout, this, [this] {
        wantedFlags = 0;
        reconcile();
    });
}

// Given back without waiting for the answer: the portal and the screen
// saver also drop what a program held once its bus connection goes, so a
// message still unsent at exit keeps nothing held.
PlaybackInhibitor::~PlaybackInhibitor()
{
    if (held)
        release(*held);
}

void PlaybackInhibitor::follow(const PlaybackView &view)
{
    if (!view.playing()) {
        if ((held || requesting || wantedFlags) && !releaseDelay.isActive())
            releaseDelay.start();
        return;
    }
    releaseDelay.stop();
    if (wantedFlags == 0 && !held && !requesting)
        unavailable = false; // a new run asks again
    wantedFlags = kSuspend | (view.video() ? kIdle : 0);
    reconcile();
}

void PlaybackInhibitor::reconcile()
{
    if (requesting)
        return; // the answer comes back here
    if (wantedFlags == 0) {
        if (held)
            release(*std::exchange(held, std::nullopt));
        return;
    }
    // The screen saver's inhibitor holds off both; the portal's is taken
    // again when a video starts or ends.
    if (held && (held->service == Service::ScreenSaver || held->flags == wantedFlags))
        return;
    if (!unavailable)
        request(wantedFlags);
}

void PlaybackInhibitor::request(unsigned flags)
{
    requesting = true;
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath,
                                                       QStringLiteral("org.freedesktop.portal.Inhibit"),
                                                       QStringLiteral("Inhibit"));
    call << QString() << flags << QVariantMap{{QStringLiteral("reason"), reason()}};
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, flags](QDBusPendingCallWatcher *answer) {
        answer->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *answer;
        if (reply.isError())
            requestFromScreenSaver(flags);
        else
            granted({Service::Portal, flags, reply.value().path()});
    });
}

void PlaybackInhibitor::requestFromScreenSaver(unsigned flags)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath, kScreenSaverService,
                                                       QStringLiteral("Inhibit"));
    call << QString::fromLatin1(kApplicationTitle) << reason();
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, flags](QDBusPendingCallWatcher *answer) {
        answer->deleteLater();
        const QDBusPendingReply<unsigned> reply = *answer;
        if (reply.isError())
            refused();
        else
            granted({Service::ScreenSaver, flags, QString(), reply.value()});
    });
}

void PlaybackInhibitor::granted(Hold hold)
{
    requesting = false;
    // The new one is held before the one it replaces is given back.
    if (const std::optional<Hold> previous = std::exchange(held, std::move(hold)))
        release(*previous);
    reconcile();
}

void PlaybackInhibitor::refused()
{
    requesting = false;
    unavailable = true;
    reconcile();
}

void PlaybackInhibitor::release(const Hold &hold)
{
    QDBusMessage call;
    if (hold.service == Service::Portal) {
        call = QDBusMessage::createMethodCall(kPortalService, hold.portalRequest,
                                              QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Close"));
    } else {
        call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath, kScreenSaverService,
                                              QStringLiteral("UnInhibit"));
        call << hold.cookie;
    }
    bus.asyncCall(call);
}
