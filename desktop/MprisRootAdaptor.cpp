#include "MprisRootAdaptor.h"

#include "ApplicationTitle.h"
#include "WindowCommands.h"

MprisRootAdaptor::MprisRootAdaptor(PlayerHandlers &player, QObject *exported)
    : QDBusAbstractAdaptor(exported), player(player)
{
}

QString MprisRootAdaptor::identity() const { return QString::fromLatin1(kApplicationTitle); }

// The installed desktop entry's id, without ".desktop".
QString MprisRootAdaptor::desktopEntry() const { return QString::fromLatin1(kApplicationId); }

QStringList MprisRootAdaptor::supportedUriSchemes() const { return {QStringLiteral("file")}; }

// The kinds of file the filter box offers: WAV, MIDI and AVI.
QStringList MprisRootAdaptor::supportedMimeTypes() const
{
    return {QStringLiteral("audio/x-wav"), QStringLiteral("audio/wav"), QStringLiteral("audio/midi"),
            QStringLiteral("audio/x-midi"), QStringLiteral("video/x-msvideo"),
            QStringLiteral("video/avi")};
}

void MprisRootAdaptor::Raise() { WindowCommands::raise(player); }

void MprisRootAdaptor::Quit() { WindowCommands::close(player); }
