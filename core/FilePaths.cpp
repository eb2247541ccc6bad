/*
 * Reads the current directory, splits absolute paths at their last slash and words paths and
 * errors for display.
 */
#include "FilePaths.h"

#include "FileNames.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <unistd.h>

QString currentDirectory()
{
    std::vector<char> buffer(4096);
    while (!::getcwd(buffer.data(), buffer.size())) {
        // ERANGE means the buffer was too small, so it doubles, 4096 to 8192 and so on; other
        // errors end the loop.
        if (errno != ERANGE)
            return {};
        buffer.resize(buffer.size() * 2);
    }
    return fromFileSystem(QByteArray(buffer.data()));
}

QString folderOf(const QString &absolutePath)
{
    const qsizetype slash = absolutePath.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : absolutePath.left(slash);
}

QString lastPartOf(const QString &absolutePath) { return absolutePath.mid(absolutePath.lastIndexOf(u'/') + 1); }

QString fileSystemError(const QString &path, const QString &reason)
{
    return QStringLiteral("%1: %2").arg(path, reason);
}

QString fileSystemError(const QString &path, int error)
{
    return fileSystemError(path, QString::fromLocal8Bit(std::strerror(error)));
}

QString shownByItsEnds(const QString &path)
{
    // A path of 301 characters becomes 200 + 1 + 60 = 261; one of 300 stays whole.
    return path.size() > 300 ? path.left(200) + QStringLiteral("…") + path.right(60) : path;
}
