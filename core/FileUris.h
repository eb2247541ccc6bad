#pragma once

#include <QByteArray>
#include <QString>

// file: URIs as Linux file names are: bytes. A URI's percent escapes decode
// to the bytes of the name, whatever they are, and a name's bytes encode
// back to the same URI, so a URI the player gives out leads back to its file.

struct UriTarget {
    enum class Kind {
        Local,    // path holds the file's name
        NotLocal, // another scheme, or a file: URI of another host
        TooLong,  // longer than a path or a name may be (PATH_MAX, NAME_MAX)
        Invalid,  // not a URI of a file: a bad escape, a NUL, a relative path
    };
    Kind kind = Kind::Invalid;
    QByteArray path;
};

// What a URI names. Work and memory are bounded by the system's limits, not
// by the URI's length: one too long to name a file is refused unread.
UriTarget fileOfUri(const QString &uri);

// The file: URI of an absolute path: every byte but the unreserved ones and
// "/" percent-encoded.
QString uriOfFile(const QByteArray &path);
