#include "ListingRequest.h"

#include "FileNames.h"
#include "FolderListing.h"
#include "PlayerError.h"
#include "TypedPath.h"

#include <cerrno>

#include <unistd.h>

namespace {

int list(ListingResult &result, const std::stop_token &stop)
{
    return FolderListing::read(toFileSystem(result.folder), FolderListing::patternsOf(result.mask), result.names,
                               stop);
}

// Only the latest listing moves the directory, to where the list will show:
// the typed path's folder, or, when the path leads nowhere, back to the
// folder the list still shows, where a listing before it may have moved it.
void moveDirectory(const ListingRequest &request, ListingResult &result, bool listed)
{
    if (request.kind != ListingRequest::Kind::Typed || !request.moves)
        return;
    const std::lock_guard lock(request.moves->mutex);
    if (request.moves->latest.load() != request.generation)
        return;
    if (::chdir(toFileSystem(listed ? result.folder : request.folder).constData()) != 0 && listed)
        result.moveError = errno;
}

} // namespace

ListingResult runListing(const ListingRequest &request, std::stop_token stop)
{
    ListingResult result;
    result.kind = request.kind;
    result.generation = request.generation;
    result.shown = request.shown;
    result.folder = request.folder;
    result.mask = request.mask;
    if (request.kind == ListingRequest::Kind::Typed) {
        try {
            const TypedPathTarget target = typedPathTarget(request.typed, request.folder);
            result.folder = target.folder;
            if (target.kind == TypedPathTarget::Kind::FolderWithPattern)
                result.mask = target.part;
            else if (target.kind == TypedPathTarget::Kind::File)
                result.select = target.part;
        } catch (const PlayerError &error) {
            result.checkError = error.message();
            moveDirectory(request, result, false);
            return result;
        }
    }
    const QByteArray folder = toFileSystem(result.folder);
    result.watch = startFolderWatch(folder, FolderListing::patternsOf(result.mask));
    result.readError = list(result, stop);
    // A file the list's mask leaves out is listed alone, under a mask
    // matching its name only.
    if (result.readError == 0 && !result.select.isEmpty() && !result.names.contains(result.select)) {
        result.mask = maskForName(result.select);
        result.watch->patterns = FolderListing::patternsOf(result.mask);
        result.readError = list(result, stop);
    }
    moveDirectory(request, result, result.readError == 0);
    return result;
}
