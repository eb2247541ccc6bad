// Writing the list's FileName: a typed path moves the list to a folder, to a
// folder with a pattern, or to a file, which it then selects.

#include "FileList.h"

#include "FileNames.h"
#include "FilePaths.h"
#include "PlayerError.h"
#include "TypedPath.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace {

// The process's current directory: a failure leaves it where it was.
void changeDirectory(const QString &folder)
{
    if (::chdir(toFileSystem(folder).constData()) != 0)
        throw PlayerError(
            QStringLiteral("Cannot open \"%1\": %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
}

} // namespace

void FileList::setFileName(const QString &typed)
{
    // Compared as Linux compares names: two names that differ in case are
    // two files.
    if (absoluteTypedPath(typed, directory) == FileName())
        return;

    const TypedPathTarget target = typedPathTarget(typed, directory);
    switch (target.kind) {
    case TypedPathTarget::Kind::Folder:
        moveTo(target.folder, mask);
        return;
    case TypedPathTarget::Kind::FolderWithPattern:
        moveTo(target.folder, target.part);
        return;
    case TypedPathTarget::Kind::File:
        moveTo(target.folder, mask);
        if (!Items().contains(target.part)) {
            mask = maskForName(target.part);
            reload();
        }
        setItemIndex(int(Items().indexOf(target.part)));
        raiseChange();
        return;
    }
}

// Shows the folder with the mask and makes it the current directory; on any
// failure the list and the current directory stay as they were.
void FileList::moveTo(const QString &folder, const QString &newMask)
{
    const QString previous = currentDirectory();
    changeDirectory(folder);
    if (folder == directory && newMask == mask)
        return;
    try {
        showFolder(folder, newMask);
    } catch (...) {
        if (!previous.isEmpty() && ::chdir(toFileSystem(previous).constData()) != 0) {
            // The old directory has gone; the error about the new one still
            // tells the user what happened.
        }
        throw;
    }
}
