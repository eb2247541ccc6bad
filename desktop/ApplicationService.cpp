/*
 * Puts the player on the bus and turns incoming calls into window commands. The service exports
 * its object, then claims the name; its child adaptor receives the calls. If either step fails,
 * neither stays registered and the destructor has nothing to undo.
 */
#include "ApplicationService.h"

#include "ApplicationName.h"
#include "OpenAddress.h"
#include "WindowCommands.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcApplication, "player.application", QtWarningMsg)

ApplicationService::ApplicationService(QDBusConnection bus, PlayerHandlers &player, QObject *parent)
    : QObject(parent), bus(bus)
{
    // Attached before registerObject, which exports the object through its adaptors; the parent
    // deletes it.
    new ApplicationAdaptor(player, this);
    // The object goes first, so whoever sees the name finds it answering.
    if (!this->bus.registerObject(ApplicationName::objectPath(), this))
        return;
    owned = this->bus.registerService(ApplicationName::busName());
    if (!owned)
        this->bus.unregisterObject(ApplicationName::objectPath());
}

ApplicationService::~ApplicationService()
{
    if (!owned)
        return;
    bus.unregisterService(ApplicationName::busName());
    bus.unregisterObject(ApplicationName::objectPath());
}

ApplicationAdaptor::ApplicationAdaptor(PlayerHandlers &player, QObject *exported)
    : QDBusAbstractAdaptor(exported), player(player)
{
}

void ApplicationAdaptor::Activate(const QVariantMap &) { WindowCommands::raise(player); }

void ApplicationAdaptor::Open(const QStringList &uris, const QVariantMap &)
{
    // Raised even when the list is empty.
    WindowCommands::raise(player);
    if (uris.isEmpty())
        return;
    if (uris.size() > 1)
        qCInfo(lcApplication) << "playing the first of" << uris.size() << "files handed over:" << uris.first();
    OpenAddress::open(player, uris.first());
}

void ApplicationAdaptor::ActivateAction(const QString &name, const QVariantList &, const QVariantMap &)
{
    qCInfo(lcApplication) << "no action" << name;
}
