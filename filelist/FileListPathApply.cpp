// Writing the list's FileName: a typed path moves the list to a folder, to a
// folder with a pattern, or to a file, which it then selects. The path is
// checked and its folder listed off the window's thread; this is what
// happens once that listing lands.

#include "FileList.h"

#include "FileListModel.h"
#include "FileNames.h"
#include "FilePaths.h"
#include "PlayerError.h"

#include <cerrno>

#include <unistd.h>

namespace {

// The process's current directory: a failure leaves it where it was.
void changeDirectory(const QString &folder)
{
    if (::chdir(toFileSystem(folder).constData()) != 0)
        throw PlayerError(fileSystemError(folder, errno));
}

} // namespace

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
    const QString previous = currentDirectory();
    changeDirectory(result.folder);
    if (result.readError != 0) {
        if (!previous.isEmpty() && ::chdir(toFileSystem(previous).constData()) != 0) {
            // The old directory has gone; the error about the new one still
            // tells the user what happened.
        }
        throw PlayerError(fileSystemError(result.folder, result.readError));
    }
    // The folder and mask shown already stay as they are, unless the file to
    // select is missing from them.
    const bool shownAlready = result.folder == directory && result.mask == mask
                              && (result.select.isEmpty() || Items().contains(result.select));
    if (!shownAlready) {
        directory = result.folder;
        mask = result.mask;
        showNames(std::move(result.names));
    }
    if (result.select.isEmpty())
        return;
    setItemIndex(int(Items().indexOf(result.select)));
    raiseChange();
}
