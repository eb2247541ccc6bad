// Writing the list's FileName: a typed path moves the list to a folder, to a
// folder with a pattern, or to a file, which it then selects.

#include "TFileListBox.h"

#include "FileNames.h"
#include "PlayerError.h"

#include <QDir>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

[[noreturn]] void cannotOpen(const QString &path, const QString &why)
{
    throw PlayerError(QStringLiteral("Cannot open \"%1\": %2").arg(path, why));
}

// "~/music" means the home folder's music, as in a shell; relative paths are
// taken from the current directory, which follows the list's folder.
QString absolutePath(const QString &typed, const QString &currentDirectory)
{
    QString path = typed;
    if (path == u'~' || path.startsWith(QStringLiteral("~/")))
        path = QDir::homePath() + path.mid(1);
    if (!path.startsWith(u'/'))
        path = currentDirectory + u'/' + path;
    return QDir::cleanPath(path);
}

bool holdsWildcard(const QString &part) { return part.contains(u'*') || part.contains(u'?'); }

// A mask that matches exactly this name: pattern characters are escaped, and
// ";" (which would split the mask) matches as any one character.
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

// The process's current directory: a failure leaves it where it was.
void changeDirectory(const QString &folder)
{
    if (::chdir(toFileSystem(folder).constData()) != 0)
        cannotOpen(folder, reason(errno));
}

} // namespace

void TFileListBox::setFileName(const QString &typed)
{
    const QString path = absolutePath(typed, directory);
    // Compared as Linux compares names: two names that differ in case are
    // two files.
    if (path == FileName())
        return;

    const QByteArray bytes = toFileSystem(path);
    struct stat status;
    if (::stat(bytes.constData(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) {
            moveTo(path, mask);
            return;
        }
        const int slash = int(path.lastIndexOf(u'/'));
        const QString folder = slash == 0 ? QStringLiteral("/") : path.left(slash);
        const QString name = path.mid(slash + 1);
        if (!S_ISREG(status.st_mode))
            cannotOpen(path, QStringLiteral("not a regular file"));
        if (name.startsWith(u'.'))
            cannotOpen(path, QStringLiteral("hidden files are not listed"));
        if (::access(bytes.constData(), R_OK) != 0)
            cannotOpen(path, reason(errno));
        moveTo(folder, mask);
        if (!Items().contains(name)) {
            mask = maskForName(name);
            reload();
        }
        setItemIndex(int(Items().indexOf(name)));
        raiseChange();
        return;
    }
    const int statError = errno;

    const int slash = int(path.lastIndexOf(u'/'));
    const QString lastPart = path.mid(slash + 1);
    if (holdsWildcard(lastPart)) {
        const QString folder = slash == 0 ? QStringLiteral("/") : path.left(slash);
        if (::stat(toFileSystem(folder).constData(), &status) != 0)
            cannotOpen(folder, reason(errno));
        if (!S_ISDIR(status.st_mode))
            cannotOpen(folder, reason(ENOTDIR));
        moveTo(folder, lastPart);
        return;
    }
    cannotOpen(path, reason(statError));
}

// Shows the folder with the mask and makes it the current directory; on any
// failure the list and the current directory stay as they were.
void TFileListBox::moveTo(const QString &folder, const QString &newMask)
{
    const QByteArray previousBytes = [] {
        char buffer[4096];
        return ::getcwd(buffer, sizeof buffer) ? QByteArray(buffer) : QByteArray();
    }();
    changeDirectory(folder);
    if (folder == directory && newMask == mask)
        return;
    try {
        showFolder(folder, newMask);
    } catch (...) {
        if (!previousBytes.isEmpty() && ::chdir(previousBytes.constData()) != 0) {
            // The old directory has gone; the error about the new one still
            // tells the user what happened.
        }
        throw;
    }
}
