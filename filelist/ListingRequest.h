#pragma once

#include "FolderWatch.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>

// The process's current directory follows the list's typed paths. It is
// changed by the listing's own thread, and only by the latest listing asked
// for: a call on a folder that hangs never holds up the window.
struct DirectoryMoves {
    std::mutex mutex;
    std::atomic<std::uint64_t> latest{0};
};

// One listing the file list asks for, and what it found: everything that
// touches the file system, run off the window's thread.
struct ListingRequest {
    enum class Kind {
        Reload,   // the folder again: an unreadable one shows nothing
        Show,     // another folder: an unreadable one is an error
        Typed,    // a typed path: checked, then its folder listed
        Refresh,  // the folder shown again, as it changed on disk: the
                  // selection and the run's place stay
    };
    Kind kind = Kind::Reload;
    std::uint64_t generation = 0;
    QString folder;  // Typed: the folder relative paths start from
    QString mask;
    QString typed;   // Typed only
    std::shared_ptr<DirectoryMoves> moves;  // Typed only
    // Refresh: the listing shown, which it reads again.
    std::uint64_t shown = 0;
};

struct ListingResult {
    ListingRequest::Kind kind = ListingRequest::Kind::Reload;
    std::uint64_t generation = 0;
    std::uint64_t shown = 0;
    // The typed path's check failed: the box's text. Nothing was listed.
    QString checkError;
    QString folder;
    QString mask;
    // Typed: the file to select, when the path named one.
    QString select;
    int readError = 0;  // the errno that kept the folder from being read
    // Typed: the errno that kept the folder from becoming the current
    // directory (nothing was shown).
    int moveError = 0;
    QStringList names;
    // Set up before the folder was read, for following it once shown.
    std::shared_ptr<FolderWatchStart> watch;
};

// Does what the request asks, on whatever thread calls it; gives up early
// (with nothing listed) once stop is requested.
ListingResult runListing(const ListingRequest &request, std::stop_token stop = {});
