/*
 * Sorts what it is given into paths and addresses, then opens the file or shows a refusal. A plain
 * path goes straight to the window; an address is decoded first, and its kind decides the outcome.
 */
#include "OpenAddress.h"

#include "FileNames.h"
#include "FilePaths.h"
#include "FileUris.h"
#include "WindowCommands.h"

#include <QRegularExpression>

#include <cerrno>

namespace OpenAddress {

bool isAddress(const QString &argument)
{
    // "file:" needs no slashes, other schemes need "://": "file:/a.wav" is an address, "a:b.wav" a
    // path.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return argument.startsWith(QLatin1String("file:")) || scheme.match(argument).hasMatch();
}

void open(PlayerHandlers &player, const QString &pathOrAddress)
{
    if (isAddress(pathOrAddress))
        openUri(player, pathOrAddress);
    else
        WindowCommands::openPath(player, pathOrAddress);
}

void openUri(PlayerHandlers &player, const QString &uri)
{
    const UriTarget target = fileOfUri(uri);
    // Shortened for the messages only; the file is opened by its full decoded path.
    const QString shown = shownByItsEnds(uri);
    switch (target.kind) {
    case UriTarget::Kind::Local:
        // Opened directly, so a decoded name is never tested as an address again.
        WindowCommands::openPath(player, fromFileSystem(target.path));
        return;
    case UriTarget::Kind::NotLocal:
        WindowCommands::refuse(player, fileSystemError(shown, QStringLiteral("Only local files play")));
        return;
    case UriTarget::Kind::TooLong:
        WindowCommands::refuse(player, fileSystemError(shown, ENAMETOOLONG));
        return;
    case UriTarget::Kind::Invalid:
        WindowCommands::refuse(player, fileSystemError(shown, QStringLiteral("Not the address of a file")));
        return;
    }
}

} // namespace OpenAddress
