// A typed path, whatever its bytes, becomes a clean absolute path: no "."
// or ".." part, nothing above the root, no empty part, and cleaning it again
// changes nothing.
#include "FileNames.h"
#include "TypedPath.h"

#include <QStringList>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    const QString typed = fromFileSystem(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    const QString path = absoluteTypedPath(typed, QStringLiteral("/home/user/music"));
    if (!path.startsWith(u'/') || (path.size() > 1 && path.endsWith(u'/')))
        std::abort();
    const QStringList parts = path.mid(1).split(u'/');
    for (const QString &part : parts)
        if ((path != QStringLiteral("/") && part.isEmpty()) || part == QStringLiteral(".") || part == QStringLiteral(".."))
            std::abort();
    if (absoluteTypedPath(path, QStringLiteral("/elsewhere")) != path)
        std::abort();
    return 0;
}
