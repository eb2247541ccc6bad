// Each transport glyph, pixel for pixel, against its picture drawn as rows
// of text: "X" black, "." white.

#include "Glyphs.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The first row sets the width, so the other rows must be as long as it is: the test indexes each
// of them up to that width.
struct GlyphCase {
    const char *name;
    QImage (*draw)();
    std::vector<const char *> rows;
};

// Sizes differ by glyph: Pause and Play are 8 by 11, Stop is 8 by 8, Back and Next are 12 by 11.
// Each picture keeps a white margin one pixel wide on all four sides, and Back is Next mirrored
// left to right.
const GlyphCase kGlyphs[] = {
    {"Pause", Glyphs::pause,
     {"........",
      ".XX..XX.",
      ".XX..XX.",
      ".XX..XX.",
      ".XX..XX.",
      ".XX..XX.",
      ".XX..XX.",
      ".XX..XX.",
      ".XX..XX.",
      ".XX..XX.",
      "........"}},
    {"Play", Glyphs::play,
     {"........",
      ".X......",
      ".XX.....",
      ".XXXX...",
      ".XXXXX..",
      ".XXXXXX.",
      ".XXXXX..",
      ".XXXX...",
      ".XX.....",
      ".X......",
      "........"}},
    {"Stop", Glyphs::stop,
     {"........",
      ".XXXXXX.",
      ".XXXXXX.",
      ".XXXXXX.",
      ".XXXXXX.",
      ".XXXXXX.",
      ".XXXXXX.",
      "........"}},
    {"Back", Glyphs::back,
     {"............",
      ".X........X.",
      ".X......XXX.",
      ".X....XXXXX.",
      ".X..XXXXXXX.",
      ".X.XXXXXXXX.",
      ".X..XXXXXXX.",
      ".X....XXXXX.",
      ".X......XXX.",
      ".X........X.",
      "............"}},
    {"Next", Glyphs::next,
     {"............",
      ".X........X.",
      ".XXX......X.",
      ".XXXXX....X.",
      ".XXXXXXX..X.",
      ".XXXXXXXX.X.",
      ".XXXXXXX..X.",
      ".XXXXX....X.",
      ".XXX......X.",
      ".X........X.",
      "............"}},
};

TEST(Glyphs, EveryPixelMatchesItsPicture)
{
    for (const GlyphCase &glyph : kGlyphs) {
        SCOPED_TRACE(glyph.name);
        const QImage image = glyph.draw();
        const int height = int(glyph.rows.size());
        const int width = int(std::strlen(glyph.rows.front()));
        // Stops the test on a wrong size, before the loops read pixels outside the image.
        ASSERT_EQ(image.size(), QSize(width, height));
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const QRgb expected = glyph.rows[y][x] == 'X' ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
                // The OR sets the alpha byte to opaque, as qRgb does for the expected value, so
                // only red, green and blue are compared.
                EXPECT_EQ(image.pixel(x, y) | 0xff000000u, expected) << "pixel " << x << "," << y;
            }
        }
        // White, the transparent colour, is the bottom-left pixel.
        EXPECT_EQ(image.pixel(0, height - 1) | 0xff000000u, qRgb(255, 255, 255));
    }
}

} // namespace
