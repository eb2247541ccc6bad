/*
 * Converts between file: URIs and the raw bytes of Linux paths. fileOfUri checks the scheme, then
 * the host, then the overall length, and only then decodes, stopping at the first bad escape, NUL
 * or exceeded limit. uriOfFile goes the other way, byte by byte.
 */
#include "FileUris.h"

#include <climits>

namespace {

int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

bool unreserved(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// Each byte of a path takes at most three characters as an escape.
constexpr qsizetype kLongestPathUri = 3 * qsizetype(PATH_MAX);

} // namespace

UriTarget fileOfUri(const QString &uri)
{
    const qsizetype colon = uri.indexOf(u':');
    // Text with no colon, or starting with one, has no scheme and is Invalid; "http:" is NotLocal.
    if (colon <= 0 || uri.left(colon).compare(QStringLiteral("file"), Qt::CaseInsensitive) != 0)
        return {colon > 0 ? UriTarget::Kind::NotLocal : UriTarget::Kind::Invalid, {}};
    QStringView rest = QStringView(uri).mid(colon + 1);
    if (rest.startsWith(u"//")) {
        rest = rest.mid(2);
        const qsizetype slash = rest.indexOf(u'/');
        const QStringView host = rest.left(slash < 0 ? rest.size() : slash);
        if (!host.isEmpty() && host.compare(u"localhost", Qt::CaseInsensitive) != 0)
            return {UriTarget::Kind::NotLocal, {}};
        rest = slash < 0 ? QStringView() : rest.mid(slash);
    }
    // The length still includes any query or fragment here, so the scan below is bounded too.
    if (rest.size() > kLongestPathUri)
        return {UriTarget::Kind::TooLong, {}};
    // A query or a fragment is no part of the file's name.
    for (qsizetype i = 0; i < rest.size(); ++i) {
        if (rest[i] == u'?' || rest[i] == u'#') {
            rest = rest.left(i);
            break;
        }
    }
    if (!rest.startsWith(u'/'))
        return {UriTarget::Kind::Invalid, {}};

    QByteArray path;
    path.reserve(rest.size());
    qsizetype nameStart = 0;
    for (qsizetype i = 0; i < rest.size(); ++i) {
        const char16_t c = rest[i].unicode();
        if (c == u'%') {
            // Both digits must lie inside the text, so "%4" at the end is Invalid, while "%41"
            // gives 4 * 16 + 1 = 65, the letter A.
            const int high = i + 2 < rest.size() ? hexValue(rest[i + 1].unicode()) : -1;
            const int low = high >= 0 ? hexValue(rest[i + 2].unicode()) : -1;
            if (low < 0)
                return {UriTarget::Kind::Invalid, {}};
            path += char(high * 16 + low);
            i += 2;
        } else if (c < 0x80) {
            path += char(c);
        } else {
            // Characters a URI should have escaped stand for their UTF-8.
            const qsizetype length = rest[i].isHighSurrogate() && i + 1 < rest.size() ? 2 : 1;
            path += rest.mid(i, length).toUtf8();
            i += length - 1;
        }
        if (path.endsWith('\0'))
            return {UriTarget::Kind::Invalid, {}};
        if (path.endsWith('/'))
            nameStart = path.size();
        // nameStart follows the last slash decoded, escaped or not, so NAME_MAX applies to each
        // part. PATH_MAX counts the closing NUL, hence >= for the whole path.
        if (path.size() - nameStart > NAME_MAX || path.size() >= PATH_MAX)
            return {UriTarget::Kind::TooLong, {}};
    }
    return {UriTarget::Kind::Local, path};
}

QString uriOfFile(const QByteArray &path)
{
    static const char kHex[] = "0123456789ABCDEF";
    QString uri = QStringLiteral("file://");
    uri.reserve(uri.size() + 3 * path.size());
    for (const char byte : path) {
        // Where char is signed, a byte above 0x7F would be negative and index outside kHex. As
        // unsigned, 0xE9 gives "%E9".
        const auto c = static_cast<unsigned char>(byte);
        if (unreserved(c) || c == '/') {
            uri += QChar(char16_t(c));
        } else {
            uri += u'%';
            uri += QChar(char16_t(kHex[c >> 4]));
            uri += QChar(char16_t(kHex[c & 0xF]));
        }
    }
    return uri;
}
