#pragma once

#include <QByteArray>
#include <QString>

// File names on Linux are bytes. Qt turns bytes that are not UTF-8 into
// U+FFFD, which cannot be turned back, so a file with such a name could be
// listed but never opened. These keep every byte: valid UTF-8 decodes as
// usual and each stray byte b becomes the lone surrogate U+DC00 + b, which
// encodes back to b.
QString fromFileSystem(const QByteArray &bytes);
QByteArray toFileSystem(const QString &name);
