#include "MprisRootAdaptor.h"

#include "ApplicationTitle.h"
#include "WindowCommands.h"

MprisRootAdaptor::MprisRootAdaptor(TForm1 &form, QObject *exported)
    : QDBusAbstractAdaptor(exported), form(form)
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

void MprisRootAdaptor::Raise() { WindowCommands::raise(form); }

void MprisRootAdaptor::Quit() { WindowCommands::close(form); }
