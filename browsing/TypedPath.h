#pragma once

#include <QString>

// The folder box's rules for a typed path, over the path and the current
// directory alone, so they can be read and tested without a window.

// "~/music" means the home folder's music, as in a shell; a relative path is
// taken from the current directory. The result is clean and absolute.
QString absoluteTypedPath(const QString &typed, const QString &currentDirectory);

// Where a typed path leads the file list.
struct TypedPathTarget {
    enum class Kind {
        Folder,            // show the folder with the list's mask
        FolderWithPattern, // show the folder with the pattern as the mask
        File,              // show the file's folder and select the file
    };
    Kind kind;
    QString folder;
    // FolderWithPattern: the pattern; File: the file's name.
    QString part;

    bool operator==(const TypedPathTarget &) const = default;
};

// Reads the file system: an existing folder, a readable regular file that is
// not hidden, or a last part with "*" or "?" in an existing folder. Anything
// else raises PlayerError ("<path>: <reason>").
TypedPathTarget typedPathTarget(const QString &typed, const QString &currentDirectory);

// A mask that matches exactly this name: pattern characters are escaped, and
// ";" (which would split the mask) matches as any one character.
QString maskForName(const QString &name);
