#include "TypedPath.h"

#include "FileNames.h"
#include "FilePaths.h"
#include "PlayerError.h"

#include <QDir>

#include <cerrno>
#include <climits>
#include <cstring>

#include <sys/stat.h>

namespace {

QString reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// A path too long to show whole is shown by its two ends.
[[noreturn]] void cannotOpen(const QString &path, const QString &why)
{
    throw PlayerError(fileSystemError(shownByItsEnds(path), why));
}

// Whether the system could name the file at all: a path or one of its
// parts past its limits is refused before any work that grows with it.
bool withinLimits(const QByteArray &path)
{
    if (path.size() >= PATH_MAX)
        return false;
    qsizetype partStart = 0;
    for (qsizetype i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            if (i - partStart > NAME_MAX)
                return false;
            partStart = i + 1;
        }
    }
    return true;
}

bool holdsWildcard(const QString &part) { return part.contains(u'*') || part.contains(u'?'); }

} // namespace

QString absoluteTypedPath(const QString &typed, const QString &currentDirectory)
{
    QString path = typed;
    if (path == u'~' || path.startsWith(QStringLiteral("~/")))
        path = QDir::homePath() + path.mid(1);
    if (!path.startsWith(u'/'))
        path = currentDirectory + u'/' + path;
    path = QDir::cleanPath(path);
    // Above the root is the root, as the file system has it: cleanPath keeps
    // "/.." and "/../music".
    while (path == QStringLiteral("/..") || path.startsWith(QStringLiteral("/../")))
        path.remove(0, 3);
    return path.isEmpty() ? QStringLiteral("/") : path;
}

TypedPathTarget typedPathTarget(const QString &typed, const QString &currentDirectory)
{
    // Each character takes at most three bytes: a longer text cannot be a
    // path the system takes, whatever ".." it holds.
    if (typed.size() > 3 * qsizetype(PATH_MAX) + currentDirectory.size())
        cannotOpen(typed, reason(ENAMETOOLONG));
    const QString path = absoluteTypedPath(typed, currentDirectory);
    const QByteArray bytes = toFileSystem(path);
    if (!withinLimits(bytes))
        cannotOpen(path, reason(ENAMETOOLONG));
    struct stat status;
    if (::stat(bytes.constData(), &status) == 0) {
        if (S_ISDIR(status.st_mode))
            return {TypedPathTarget::Kind::Folder, path, {}};
        const QString name = lastPartOf(path);
        if (!S_ISREG(status.st_mode))
            cannotOpen(path, QStringLiteral("not a regular file"));
        if (name.startsWith(u'.'))
            cannotOpen(path, QStringLiteral("hidden files are not listed"));
        // A file the user may not read is listed and selected all the same:
        // the media device tells why it cannot open it, as for any file.
        return {TypedPathTarget::Kind::File, folderOf(path), name};
    }
    const int statError = errno;

    const QString lastPart = lastPartOf(path);
    if (holdsWildcard(lastPart)) {
        const QString folder = folderOf(path);
        if (::stat(toFileSystem(folder).constData(), &status) != 0)
            cannotOpen(folder, reason(errno));
        if (!S_ISDIR(status.st_mode))
            cannotOpen(folder, reason(ENOTDIR));
        return {TypedPathTarget::Kind::FolderWithPattern, folder, lastPart};
    }
    cannotOpen(path, reason(statError));
}

QString maskForName(const QString &name)
{
    QString mask;
    for (const QChar c : name) {
        if (c == u';')
            mask += u'?';
        else if (c == u'*' || c == u'?' || c == u'[' || c == u']' || c == u'\\')
            mask += QStringLiteral("\\") + c;
        else
            mask += c;
    }
    return mask;
}
