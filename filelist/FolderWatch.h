#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

// What a listing sets up, before it reads its folder, for the watch that
// follows the folder once the listing is shown: so no change made after the
// read began is missed. Set up on the listing's thread; it closes what it
// holds when the last owner lets it go.
struct FolderWatchStart {
    FolderWatchStart() = default;
    ~FolderWatchStart();
    FolderWatchStart(const FolderWatchStart &) = delete;
    FolderWatchStart &operator=(const FolderWatchStart &) = delete;

    // What a look at the folder's own entry shows: a change of any of it
    // means its names may have changed.
    struct Stamp {
        bool exists = false;
        unsigned long long device = 0;
        unsigned long long inode = 0;
        long long modifiedNs = 0;
        long long changedNs = 0;
        bool operator==(const Stamp &) const = default;
    };

    QByteArray folder;
    QList<QByteArray> patterns;
    // The kernel's notifications of the folder's entries, or -1 when it
    // gives none (the folder gone, no watch to be had).
    int notifyFd = -1;
    // The folder itself, for looking at a changed entry by its name.
    int folderFd = -1;
    // Network and FUSE file systems tell only what this machine changes:
    // their folders are also looked at once a second while the window is
    // active.
    bool polled = false;
    Stamp stamp;
    // Set up by a listing that read the folder again because too much
    // changed: its first batch waits longer, so a folder that changes all
    // the time is read whole about once a second, not four times.
    bool afterReadAgain = false;
};

// Run by the listing, on its own thread, before it reads the folder.
std::shared_ptr<FolderWatchStart> startFolderWatch(const QByteArray &folder, const QList<QByteArray> &patterns);

// The folder's entries whose listing changed since the last changes told.
struct FolderChanges {
    QStringList listed;  // names to list (new, or renamed into the folder)
    QStringList gone;    // names no longer to list
    // Too much changed to tell name by name, or the folder itself changed
    // (deleted, renamed, unmounted; or a polled folder's stamp moved): the
    // folder is to be read again.
    bool readAgain = false;
};

// Follows one folder at a time, on a thread of its own, and hands its
// changes to the receiver's thread in batches: the first change waits 50 ms
// for those that come with it, and batches follow each other no more often
// than every 250 ms, so a folder that changes all the time costs the window
// a few small updates a second. A file is told once it is complete: when it
// is renamed into the folder, or closed after being written in place (a file
// created and not yet closed is not told, unless it is a link); a name that
// leaves, when it is deleted or renamed away. Each entry is looked at (its
// kind, its name against the patterns) on the watch's thread.
//
// A watch stuck in a call on a folder that died is left to itself, as the
// listing's thread is: whatever it finds later is dropped.
class FolderWatch {
public:
    FolderWatch(QObject *receiver, std::function<void(FolderChanges)> deliver);
    ~FolderWatch();
    FolderWatch(const FolderWatch &) = delete;
    FolderWatch &operator=(const FolderWatch &) = delete;

    // Follows the folder the start was set up for, in place of any before.
    void follow(std::shared_ptr<FolderWatchStart> start);
    void stop();
    // Polled folders, and whether a notified folder was itself deleted
    // (which the kernel tells only once nothing holds the folder), are
    // looked at once a second only while the window is active; on becoming
    // active, at once.
    void setActive(bool active);

    // What the window's side and the watch's thread share.
    struct Shared;

private:
    QObject *receiver;
    std::function<void(FolderChanges)> deliver;
    std::shared_ptr<Shared> current;
    bool active = false;
};
