/*
 * Offers a file to a player that already owns the application's name on the session bus, through
 * the desktop's standard Open call. Each failed step returns false, and true comes back only once
 * that player has replied.
 */
#include "RunningPlayer.h"

#include "ApplicationName.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QLoggingCategory>
#include <QVariantMap>

Q_LOGGING_CATEGORY(lcHandOver, "player.application", QtWarningMsg)

namespace {

// Under a second in all, with the connection made and the name asked.
constexpr int kAnswerWithinMs = 800;

} // namespace

bool handToRunningPlayer(const QString &address)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    const QDBusConnectionInterface *names = bus.interface();
    // Asked first because a call to a name nobody owns could make the bus start a service for it.
    if (!names || !names->isServiceRegistered(ApplicationName::busName()))
        return false;
    QDBusMessage open = QDBusMessage::createMethodCall(ApplicationName::busName(), ApplicationName::objectPath(),
                                                       QStringLiteral("org.freedesktop.Application"),
                                                       QStringLiteral("Open"));
    open << QStringList{address} << QVariantMap();
    const QDBusMessage answer = bus.call(open, QDBus::Block, kAnswerWithinMs);
    if (answer.type() == QDBusMessage::ReplyMessage)
        return true;
    qCInfo(lcHandOver) << "the running player did not take the file:" << answer.errorMessage();
    return false;
}
