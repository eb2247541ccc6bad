#include "FileNames.h"

namespace {

// Length of the valid UTF-8 sequence starting at s[i], or 0 if there is none.
int utf8SequenceLength(const unsigned char *s, int i, int n)
{
    const unsigned char c = s[i];
    int length = 0;
    char32_t minimum = 0;
    char32_t code = 0;
    if (c < 0x80)
        return 1;
    if ((c & 0xE0) == 0xC0) {
        length = 2;
        minimum = 0x80;
        code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        length = 3;
        minimum = 0x800;
        code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        length = 4;
        minimum = 0x10000;
        code = c & 0x07;
    } else {
        return 0;
    }
    if (i + length > n)
        return 0;
    for (int k = 1; k < length; ++k) {
        if ((s[i + k] & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (s[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not valid.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

// Decoded here rather than by QString::fromUtf8, which drops a leading
// U+FEFF: a name that starts with one must keep it to name its file.
QString fromFileSystem(const QByteArray &bytes)
{
    const auto *s = reinterpret_cast<const unsigned char *>(bytes.constData());
    const int n = int(bytes.size());
    QString result;
    result.reserve(n);
    for (int i = 0; i < n;) {
        const int length = utf8SequenceLength(s, i, n);
        if (length == 0) {
            result += QChar(char16_t(0xDC00 + s[i]));
            ++i;
            continue;
        }
        char32_t code = length == 1 ? s[i] : s[i] & (0x7F >> length);
        for (int k = 1; k < length; ++k)
            code = (code << 6) | (s[i + k] & 0x3F);
        if (code >= 0x10000) {
            result += QChar(QChar::highSurrogate(code));
            result += QChar(QChar::lowSurrogate(code));
        } else {
            result += QChar(char16_t(code));
        }
        i += length;
    }
    return result;
}

QByteArray toFileSystem(const QString &name)
{
    QByteArray result;
    result.reserve(name.size());
    qsizetype runStart = 0;
    auto flushRun = [&](qsizetype end) {
        if (end > runStart)
            result += name.mid(runStart, end - runStart).toUtf8();
    };
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t u = name.at(i).unicode();
        const bool escapedByte = u >= 0xDC80 && u <= 0xDCFF;
        const bool pairedLow = i > 0 && name.at(i - 1).isHighSurrogate();
        if (escapedByte && !pairedLow) {
            flushRun(i);
            result += char(u - 0xDC00);
            runStart = i + 1;
        }
    }
    flushRun(name.size());
    return result;
}
