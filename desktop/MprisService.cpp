/*
 * Puts the player on the given bus: two adaptors hang on one exported object, which then claims a
 * bus name. From then on each change the PlaybackWatch reports is turned into a PropertiesChanged
 * signal. If the object path cannot be registered, no name is claimed and no change is signalled.
 */
#include "MprisService.h"

#include "MprisPlayerAdaptor.h"
#include "MprisRootAdaptor.h"
#include "PlaybackWatch.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace {

const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kBusName = QStringLiteral("org.mpris.MediaPlayer2.player");

} // namespace

MprisService::MprisService(QDBusConnection bus, PlaybackWatch &watch, QObject *parent)
    : QObject(parent), bus(bus)
{
    // As children of this object the adaptors are exported with it by registerObject and deleted
    // with it.
    new MprisRootAdaptor(watch.player(), this);
    new MprisPlayerAdaptor(watch.player(), this);
    if (!this->bus.registerObject(kObjectPath, this))
        return;
    // A second player running at the same time tells itself apart by its
    // process id, as MPRIS2 provides.
    for (const QString &name :
         {kBusName, kBusName + QStringLiteral(".instance") + QString::number(QCoreApplication::applicationPid())}) {
        // The first name granted ends the loop; with process id 4242 the fallback ends in
        // ".instance4242". If both fail, ownedName stays empty.
        if (this->bus.registerService(name)) {
            ownedName = name;
            break;
        }
    }
    connect(&watch, &PlaybackWatch::changed, this, &MprisService::signalChanges);
}

MprisService::~MprisService()
{
    if (!ownedName.isEmpty())
        bus.unregisterService(ownedName);
    bus.unregisterObject(kObjectPath);
}

void MprisService::signalChanges(const PlaybackView &before, const PlaybackView &after)
{
    // A view can differ with no published property differing; nothing is sent then.
    const QVariantMap changed = MprisPlayerAdaptor::changedProperties(before, after);
    if (changed.isEmpty())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The empty list names the invalidated properties: none, as the new values travel in the map.
    signal << kPlayerInterface << changed << QStringList();
    bus.send(signal);
}
