// Any bytes naming a file survive the trip through the player's strings.
#include "FileNames.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString name = fromFileSystem(bytes);
    if (toFileSystem(name) != bytes)
        std::abort();
    // Valid UTF-8 reads as Qt reads it, a leading U+FEFF kept.
    if (QString::fromUtf8(bytes).toUtf8() == bytes && !bytes.startsWith("\xEF\xBB\xBF") &&
        name != QString::fromUtf8(bytes))
        std::abort();
    return 0;
}
