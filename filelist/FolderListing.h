#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <stop_token>

// Reading one folder the way the file list shows it, straight from readdir so
// that a folder of a hundred thousand files loads quickly.
namespace FolderListing {

// The patterns of a mask such as "*.WAV;*.MID", as file-system bytes; empty
// parts are dropped.
QList<QByteArray> patternsOf(const QString &mask);

// True when the name matches one of the patterns, ignoring case.
bool matchesAny(const char *name, const QList<QByteArray> &patterns);

// The names of the regular files (and links to regular files) of the folder
// that match one of the patterns, hidden names left out, each once, sorted.
// Returns 0, or the errno that kept the folder from being read (ECANCELED
// once stop is requested: the caller has gone).
int read(const QByteArray &folder, const QList<QByteArray> &patterns, QStringList &names,
         const std::stop_token &stop = {});

// As the user's language orders them, ignoring case; names equal but for
// case keep a fixed order.
void sortNames(QStringList &names);

// The same order, one pair at a time: for finding a name's place in a
// sorted list without sorting it again.
class NameOrder {
public:
    NameOrder();
    ~NameOrder();
    NameOrder(const NameOrder &) = delete;
    NameOrder &operator=(const NameOrder &) = delete;
    bool before(const QString &a, const QString &b) const;
    // Where name stands, or would stand, in names sorted by sortNames.
    qsizetype lowerBound(const QStringList &names, const QString &name) const;

private:
    struct Collator;
    std::unique_ptr<Collator> collator;
};

// Whether the folder's entry of this name is listed: a regular file (or a
// link to one), not hidden, matching one of the patterns.
bool listable(int folderFd, const QByteArray &name, const QList<QByteArray> &patterns);

} // namespace FolderListing
