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
