#pragma once

#include <QString>

// The process's current directory with its bytes kept (QDir::currentPath
// would turn a non-UTF-8 name into U+FFFD); empty when it cannot be read,
// for example once it has been deleted.
QString currentDirectory();

// The folder that holds an absolute path's last part: "/" for "/name".
QString folderOf(const QString &absolutePath);
// An absolute path's last part.
QString lastPartOf(const QString &absolutePath);

// A file-system failure as the user reads it, for a file and a folder alike,
// and as the media device words it: "<path>: <reason>".
QString fileSystemError(const QString &path, const QString &reason);
QString fileSystemError(const QString &path, int error);

// A path or address as an error box shows it: whole, or by its two ends when
// it is too long to read, so a box never holds a text that grows with it.
QString shownByItsEnds(const QString &path);
