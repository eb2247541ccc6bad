// URI mapping: any URI maps within the system's limits or is refused, and
// the URI the player gives for a file's bytes leads back to those bytes.
#include "FileNames.h"
#include "FileUris.h"

#include <climits>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const UriTarget target = fileOfUri(fromFileSystem(bytes));
    if (target.kind == UriTarget::Kind::Local &&
        (!target.path.startsWith('/') || target.path.size() >= PATH_MAX || target.path.contains('\0')))
        std::abort();
    if (target.kind != UriTarget::Kind::Local && !target.path.isEmpty())
        std::abort();
    // Any absolute path without a NUL: there and back.
    QByteArray path = "/" + bytes;
    path.replace('\0', 'x');
    const UriTarget back = fileOfUri(uriOfFile(path));
    if (back.kind == UriTarget::Kind::Local ? back.path != path : back.kind != UriTarget::Kind::TooLong)
        std::abort();
    return 0;
}
