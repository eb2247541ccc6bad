#include "FolderWatch.h"

#include "FileNames.h"
#include "FolderListing.h"

#include <QLoggingCategory>
#include <QMetaObject>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <climits>
#include <mutex>
#include <set>
#include <thread>

#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcFolderWatch, "player.folderwatch", QtWarningMsg)

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The first change waits this long for the changes that come with it.
constexpr milliseconds kGather{50};
// Batches come no closer together than this.
constexpr milliseconds kBatchGap{250};
// After the folder was read again whole, the first batch waits this long.
constexpr milliseconds kGapAfterReadAgain{600};
// Polled folders are looked at this often while the window is active.
constexpr milliseconds kPollInterval{1000};
// More names than this in one batch are cheaper read again whole, off the
// window's thread, than inserted one by one into a long list.
constexpr size_t kMostNamesPerBatch = 500;

constexpr uint32_t kEvents = IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE
                             | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr uint32_t kFolderItselfChanged = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;

// File systems whose folders change without this machine's kernel knowing:
// network shares and FUSE (sshfs, rclone, gvfs), where a notification comes
// only for what this machine itself changes.
bool changesUntold(long type)
{
    switch (static_cast<unsigned long>(type)) {
    case NFS_SUPER_MAGIC:
    case SMB_SUPER_MAGIC:
    case 0xFF534D42UL: // CIFS
    case 0xFE534D42UL: // SMB2
    case 0x65735546UL: // FUSE
    case V9FS_MAGIC:
    case AFS_SUPER_MAGIC:
    case CODA_SUPER_MAGIC:
    case 0x00C36400UL: // Ceph
        return true;
    default:
        return false;
    }
}

FolderWatchStart::Stamp stampOf(const QByteArray &folder)
{
    FolderWatchStart::Stamp stamp;
    struct stat status;
    if (::stat(folder.constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        return stamp;
    stamp.exists = true;
    stamp.device = status.st_dev;
    stamp.inode = status.st_ino;
    stamp.modifiedNs = status.st_mtim.tv_sec * 1000000000LL + status.st_mtim.tv_nsec;
    stamp.changedNs = status.st_ctim.tv_sec * 1000000000LL + status.st_ctim.tv_nsec;
    return stamp;
}

// A name created and not yet closed is being written in place; a link, or a
// second name for a file already complete, is told at once.
bool completeOnCreation(int folderFd, const char *name)
{
    struct stat status;
    if (fstatat(folderFd, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return true; // gone again: told as gone
    return S_ISLNK(status.st_mode) || (S_ISREG(status.st_mode) && status.st_nlink > 1);
}

} // namespace

FolderWatchStart::~FolderWatchStart()
{
    if (notifyFd >= 0)
        ::close(notifyFd);
    if (folderFd >= 0)
        ::close(folderFd);
}

std::shared_ptr<FolderWatchStart> startFolderWatch(const QByteArray &folder, const QList<QByteArray> &patterns)
{
    auto start = std::make_shared<FolderWatchStart>();
    start->folder = folder;
    start->patterns = patterns;
    // The stamp comes first: any change after it shows in a later stamp, or
    // in a notification once the watch is in place.
    start->stamp = stampOf(folder);
    start->folderFd = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    start->notifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (start->notifyFd >= 0 && inotify_add_watch(start->notifyFd, folder.constData(), kEvents) < 0) {
        // The folder is gone (or the user's limit of watches is reached):
        // its path is looked at instead.
        qCInfo(lcFolderWatch) << "no notifications for" << folder << ":" << strerror(errno);
        ::close(start->notifyFd);
        start->notifyFd = -1;
    }
    struct statfs fileSystem;
    start->polled = start->notifyFd < 0
                    || (::statfs(folder.constData(), &fileSystem) == 0 && changesUntold(long(fileSystem.f_type)));
    return start;
}

struct FolderWatch::Shared {
    std::mutex mutex;
    QObject *receiver = nullptr; // null once the watch is no longer wanted
    std::atomic<bool> stopped{false};
    std::atomic<bool> active{false};
    int wakeFd = -1;

    ~Shared()
    {
        if (wakeFd >= 0)
            ::close(wakeFd);
    }
    void wake() const
    {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeFd, &one, sizeof one);
    }
};

namespace {

using SharedPtr = std::shared_ptr<FolderWatch::Shared>;

class WatchLoop {
public:
    WatchLoop(SharedPtr shared, std::shared_ptr<FolderWatchStart> start,
              std::function<void(FolderChanges)> hand)
        : shared(std::move(shared)), start(std::move(start)), hand(std::move(hand))
    {
        if (this->start->afterReadAgain)
            lastBatch = Clock::now() + kGapAfterReadAgain - kBatchGap;
    }

    void run()
    {
        while (!shared->stopped) {
            waitForSomething();
            if (shared->stopped)
                return;
            if (start->notifyFd >= 0)
                readNotifications();
            if (shared->active && Clock::now() >= nextPoll) {
                nextPoll = Clock::now() + kPollInterval;
                if (start->polled ? stampOf(start->folder) != start->stamp : folderLeftItsPath())
                    note(true);
            }
            if ((readAgain || !pending.empty()) && Clock::now() >= batchDue)
                sendBatch();
            // Once the folder is to be read again, the listing that reads
            // it brings a watch of its own.
            if (sentReadAgain)
                return;
        }
    }

private:
    void waitForSomething()
    {
        pollfd fds[2] = {{shared->wakeFd, POLLIN, 0}, {start->notifyFd, POLLIN, 0}};
        const nfds_t count = start->notifyFd >= 0 ? 2 : 1;
        int timeoutMs = -1;
        const Clock::time_point now = Clock::now();
        auto until = [&now](Clock::time_point when) {
            return int(std::max<long long>(0, std::chrono::duration_cast<milliseconds>(when - now).count() + 1));
        };
        if (readAgain || !pending.empty())
            timeoutMs = until(batchDue);
        if (shared->active)
            timeoutMs = timeoutMs < 0 ? until(nextPoll) : std::min(timeoutMs, until(nextPoll));
        if (::poll(fds, count, timeoutMs) > 0 && (fds[0].revents & POLLIN)) {
            uint64_t wakes;
            [[maybe_unused]] const ssize_t got = ::read(shared->wakeFd, &wakes, sizeof wakes);
            // Woken on becoming active: a polled folder is looked at now.
            nextPoll = Clock::now();
        }
    }

    // The kernel tells a folder's deletion only once nothing holds it (the
    // process's current directory, the list's folder, or the watch's own
    // handle on it still does), and a lazy unmount not at all while the file
    // system is held: the folder's handle and its path are compared.
    bool folderLeftItsPath() const
    {
        struct stat held;
        if (start->folderFd < 0 || fstat(start->folderFd, &held) != 0 || held.st_nlink == 0)
            return true;
        const FolderWatchStart::Stamp now = stampOf(start->folder);
        return !now.exists || now.device != held.st_dev || now.inode != held.st_ino;
    }

    void readNotifications()
    {
        alignas(inotify_event) char buffer[64 * (sizeof(inotify_event) + NAME_MAX + 1)];
        for (;;) {
            const ssize_t got = ::read(start->notifyFd, buffer, sizeof buffer);
            if (got <= 0)
                return;
            for (ssize_t at = 0; at < got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                at += ssize_t(sizeof(inotify_event) + event->len);
                take(*event);
            }
        }
    }

    void take(const inotify_event &event)
    {
        if (event.mask & (IN_Q_OVERFLOW | kFolderItselfChanged)) {
            qCDebug(lcFolderWatch) << "folder to be read again, event" << Qt::hex << event.mask;
            note(true);
            return;
        }
        if (event.len == 0 || (event.mask & IN_ISDIR))
            return;
        const QByteArray name(event.name);
        if (name.startsWith('.') || !FolderListing::matchesAny(name.constData(), start->patterns))
            return;
        if ((event.mask & IN_CREATE) && !completeOnCreation(start->folderFd, event.name))
            return;
        pending.insert(name);
        note(pending.size() > kMostNamesPerBatch);
    }

    void note(bool whole)
    {
        if (whole) {
            readAgain = true;
            pending.clear();
        }
        const Clock::time_point now = Clock::now();
        if (!gathering) {
            gathering = true;
            batchDue = std::max(now + kGather, lastBatch + kBatchGap);
        }
    }

    void sendBatch()
    {
        FolderChanges changes;
        changes.readAgain = readAgain;
        if (!readAgain) {
            for (const QByteArray &name : pending) {
                const bool listed = FolderListing::listable(start->folderFd, name, start->patterns);
                (listed ? changes.listed : changes.gone).append(fromFileSystem(name));
            }
        }
        sentReadAgain = readAgain;
        pending.clear();
        readAgain = false;
        gathering = false;
        lastBatch = Clock::now();
        hand(std::move(changes));
    }

    SharedPtr shared;
    std::shared_ptr<FolderWatchStart> start;
    std::function<void(FolderChanges)> hand;
    std::set<QByteArray> pending;
    bool readAgain = false;
    bool sentReadAgain = false;
    bool gathering = false;
    Clock::time_point batchDue{};
    Clock::time_point lastBatch{};
    Clock::time_point nextPoll = Clock::now() + kPollInterval;
};

} // namespace

FolderWatch::FolderWatch(QObject *receiver, std::function<void(FolderChanges)> deliver)
    : receiver(receiver), deliver(std::move(deliver))
{
}

FolderWatch::~FolderWatch() { stop(); }

void FolderWatch::stop()
{
    if (!current)
        return;
    {
        const std::lock_guard lock(current->mutex);
        current->receiver = nullptr;
    }
    current->stopped = true;
    current->wake();
    current.reset();
}

void FolderWatch::setActive(bool nowActive)
{
    active = nowActive;
    if (!current)
        return;
    current->active = nowActive;
    if (nowActive)
        current->wake();
}

void FolderWatch::follow(std::shared_ptr<FolderWatchStart> start)
{
    stop();
    if (!start)
        return;
    auto shared = std::make_shared<Shared>();
    shared->receiver = receiver;
    shared->active = active;
    shared->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (shared->wakeFd < 0) {
        qCWarning(lcFolderWatch) << "the folder is not followed:" << strerror(errno);
        return;
    }
    current = shared;
    // Runs on the receiver's thread, and only while this watch is the one
    // wanted: a batch queued before another folder was followed is dropped.
    auto hand = [shared, deliver = deliver](FolderChanges changes) {
        const std::lock_guard lock(shared->mutex);
        if (!shared->receiver)
            return;
        QMetaObject::invokeMethod(
            shared->receiver,
            [shared, deliver, changes = std::move(changes)]() mutable {
                if (!shared->stopped)
                    deliver(std::move(changes));
            },
            Qt::QueuedConnection);
    };
    std::thread([shared, start = std::move(start), hand = std::move(hand)]() mutable {
        WatchLoop(shared, std::move(start), std::move(hand)).run();
    }).detach();
}
