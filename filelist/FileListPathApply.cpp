// Writing the list's FileName: a typed path moves the list (and the process's
// current directory) to a folder, to a folder with a pattern, or to a file,
// which it then selects. The path is checked, its folder listed and made the
// current directory off the window's thread; this is what happens once that
// listing lands.

#include "FileList.h"

#include "FileListModel.h"
#include "FilePaths.h"
#include "PlayerError.h"

void FileList::setFileName(const QString &typed)
{
    // Even the path of the entry already selected is checked and selected
    // again: a write that selects an entry plays it from its start.
    ask(ListingRequest::Kind::Typed, directory, typed);
}

void FileList::landTypedPath(ListingResult &result)
{
    if (!result.checkError.isEmpty())
        throw PlayerError(result.checkError);
    // On either failure the list and the current directory stay as they were.
    if (result.readError != 0)
        throw PlayerError(fileSystemError(result.folder, result.readError));
    if (result.moveError != 0)
        throw PlayerError(fileSystemError(result.folder, result.moveError));
    // The folder and mask shown already stay as they are, unless the file to
    // select is missing from them.
    const bool shownAlready = result.folder == directory && result.mask == mask
                              && (result.select.isEmpty() || Items().contains(result.select));
    // (A list shown already is followed by the watch it has.)
    if (!shownAlready) {
        directory = result.folder;
        mask = result.mask;
        watch.follow(std::move(result.watch));
        showNames(std::move(result.names));
    }
    if (result.select.isEmpty())
        return;
    setItemIndex(int(Items().indexOf(result.select)));
    raiseChange();
}
