#include "FolderListing.h"

#include "FileNames.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <vector>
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

// The user's language orders the names, ignoring case. The C locale names no
// language, and its order puts "é" after "z": the Unicode collation's own
// order, which English leaves as it is, serves then.
QCollator namesCollator()
{
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English);
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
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

int read(const QByteArray &folder, const QList<QByteArray> &patterns, QStringList &names,
         const std::stop_token &stop)
{
    names.clear();
    DIR *dir = opendir(folder.constData());
    if (!dir)
        return errno;
    const int folderFd = dirfd(dir);
    errno = 0;
    while (const dirent *entry = readdir(dir)) {
        if (stop.stop_requested()) {
            errno = ECANCELED;
            break;
        }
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

struct NameOrder::Collator {
    QCollator collator = namesCollator();
};

NameOrder::NameOrder() : collator(std::make_unique<Collator>()) {}

NameOrder::~NameOrder() = default;

bool NameOrder::before(const QString &a, const QString &b) const
{
    const int order = collator->collator.compare(a, b);
    return order != 0 ? order < 0 : a < b;
}

qsizetype NameOrder::lowerBound(const QStringList &names, const QString &name) const
{
    return std::lower_bound(names.begin(), names.end(), name,
                            [this](const QString &a, const QString &b) { return before(a, b); })
           - names.begin();
}

bool listable(int folderFd, const QByteArray &name, const QList<QByteArray> &patterns)
{
    if (name.isEmpty() || name.startsWith('.') || !matchesAny(name.constData(), patterns))
        return false;
    struct stat status;
    return fstatat(folderFd, name.constData(), &status, 0) == 0 && S_ISREG(status.st_mode);
}

void sortNames(QStringList &names)
{
    // Nothing to order: no collator (the language's tables load with the first).
    if (names.size() < 2)
        return;
    // One sort key per name, made once: comparing keys is a byte compare,
    // where comparing names through the collator redoes its work every time.
    const QCollator collator = namesCollator();
    struct Keyed {
        QCollatorSortKey key;
        qsizetype index;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(names.size()));
    for (qsizetype i = 0; i < names.size(); ++i)
        keyed.push_back({collator.sortKey(names.at(i)), i});
    std::sort(keyed.begin(), keyed.end(), [&names](const Keyed &a, const Keyed &b) {
        const int order = a.key.compare(b.key);
        return order != 0 ? order < 0 : names.at(a.index) < names.at(b.index);
    });
    QStringList sorted;
    sorted.reserve(names.size());
    for (const Keyed &entry : keyed)
        sorted.append(std::move(names[entry.index]));
    names = std::move(sorted);
}

} // namespace FolderListing
