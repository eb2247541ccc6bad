/*
 * Turns two 16 by 16 character drawings into icons. Each character becomes one pixel of an ARGB
 * image, which is handed to a PixelGlyphEngine that enlarges it when the icon is drawn. Both icons
 * are built on first use and kept, so later calls return a copy of the same icon.
 */
#include "ListGlyphs.h"

#include "PixelGlyphEngine.h"

#include <QImage>

namespace {

// '#' black, 'o' grey, '.' white, ' ' transparent.
QIcon fromRows(const char *const rows[16])
{
    // A new QImage holds undefined pixels, so the loops write all 256 of them, the transparent
    // ones too.
    QImage image(16, 16, QImage::Format_ARGB32);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            QRgb colour = qRgba(0, 0, 0, 0);
            switch (rows[y][x]) {
            case '#':
                colour = qRgb(0, 0, 0);
                break;
            case 'o':
                colour = qRgb(128, 128, 128);
                break;
            case '.':
                colour = qRgb(255, 255, 255);
                break;
            default:
                break;
            }
            image.setPixel(x, y, colour);
        }
    }
    // The icon takes ownership of the engine and deletes it with its last copy.
    return QIcon(new PixelGlyphEngine(image));
}

} // namespace

namespace ListGlyphs {

QIcon file()
{
    // Each row must have exactly 16 characters, since fromRows reads by fixed index and checks no
    // length.
    static const char *const rows[16] = {
        "                ",
        "   #######      ",
        "   #.....##     ",
        "   #.....#.#    ",
        "   #.....####   ",
        "   #........#   ",
        "   #.oooo...#   ",
        "   #........#   ",
        "   #.oooooo.#   ",
        "   #........#   ",
        "   #.oooooo.#   ",
        "   #........#   ",
        "   #.oooo...#   ",
        "   #........#   ",
        "   ##########   ",
        "                ",
    };
    static const QIcon icon = fromRows(rows);
    return icon;
}

QIcon executable()
{
    static const char *const rows[16] = {
        "                ",
        "                ",
        "                ",
        " ############## ",
        " #oooooooooooo# ",
        " #oooooooooooo# ",
        " ############## ",
        " #............# ",
        " #............# ",
        " #............# ",
        " #............# ",
        " #............# ",
        " #............# ",
        " ############## ",
        "                ",
        "                ",
    };
    static const QIcon icon = fromRows(rows);
    return icon;
}

} // namespace ListGlyphs
