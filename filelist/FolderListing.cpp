#include "FolderListing.h"

#include "FileNames.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

namespace {

bool isAscii(const char *name, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        if (static_cast<unsigned char>(name[i]) >= 0x80)
            return false;
    }
    return true;
}

QString decodedName(const char *name)
{
    const size_t length = std::strlen(name);
    if (isAscii(name, length))
        return QString::fromLatin1(name, qsizetype(length));
    return fromFileSystem(QByteArray(name, qsizetype(length)));
}

// Special files (FIFOs, sockets, devices) are not listed: opening one would
// block or fail. Links count as what they point to.
bool isRegularFile(int folderFd, const dirent *entry)
{
    switch (entry->d_type) {
    case DT_REG:
        return true;
    case DT_LNK:
    case DT_UNKNOWN: {
        struct stat status;
        return fstatat(folderFd, entry->d_name, &status, 0) == 0 && S_ISREG(status.st_mode);
    }
    default:
        return false;
    }
}

char16_t asciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

// QString::compare ignoring case, with the common all-ASCII run compared
// here: Qt folds every character through its Unicode tables, which makes
// sorting a large folder several times slower. On ASCII the two agree, so
// the order is the same.
int compareIgnoringCase(const QString &a, const QString &b)
{
    const qsizetype common = std::min(a.size(), b.size());
    const QChar *x = a.constData();
    const QChar *y = b.constData();
    for (qsizetype i = 0; i < common; ++i) {
        if (x[i].unicode() >= 0x80 || y[i].unicode() >= 0x80)
            return QString::compare(a, b, Qt::CaseInsensitive);
        const char16_t lx = asciiLower(x[i].unicode());
        const char16_t ly = asciiLower(y[i].unicode());
        if (lx != ly)
            return lx < ly ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace

namespace FolderListing {

QList<QByteArray> patternsOf(const QString &mask)
{
    QList<QByteArray> patterns;
    for (const QString &part : mask.split(u';', Qt::SkipEmptyParts))
        patterns.append(toFileSystem(part));
    return patterns;
}

bool matchesAny(const char *name, const QList<QByteArray> &patterns)
{
    // One test per name, so a name that matches two patterns is listed once.
    return std::any_of(patterns.begin(), patterns.end(), [name](const QByteArray &pattern) {
        return fnmatch(pattern.constData(), name, FNM_CASEFOLD) == 0;
    });
}

int read(const QByteArray &folder, const QList<QByteArray> &patterns, QStringList &names)
{
    names.clear();
    DIR *dir = opendir(folder.constData());
    if (!dir)
        return errno;
    const int folderFd = dirfd(dir);
    errno = 0;
    while (const dirent *entry = readdir(dir)) {
        if (entry->d_name[0] != '.' && matchesAny(entry->d_name, patterns)
            && isRegularFile(folderFd, entry))
            names.append(decodedName(entry->d_name));
        errno = 0;
    }
    const int readError = errno;
    closedir(dir);
    if (readError != 0) {
        names.clear();
        return readError;
    }
    sortNames(names);
    return 0;
}

void sortNames(QStringList &names)
{
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int order = compareIgnoringCase(a, b);
        return order != 0 ? order < 0 : a < b;
    });
}

} // namespace FolderListing
