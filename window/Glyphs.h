#pragma once

#include <QImage>

// The transport buttons' pictures, drawn pixel for pixel. White, the colour
// of each bottom-left pixel, is the transparent colour.
namespace Glyphs {
QImage pause();
QImage play();
QImage stop();
QImage back();
QImage next();
} // namespace Glyphs
