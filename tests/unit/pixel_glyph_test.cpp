// Glyphs drawn pixel for pixel: at any device pixel ratio each pixel of the
// picture becomes a block of the nearest whole multiple, on whole device
// pixels, with no colour but the glyph's and the background's.

#include "Glyphs.h"
#include "PixelGlyphEngine.h"

#include <QIcon>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// The glyph's black pixels, each made a multiple x multiple block.
QImage enlarged(const QImage &glyph, int multiple)
{
    // Fast transformation copies the nearest pixel and blends nothing, so no new colour appears.
    // RGB32 makes the pixel values directly comparable with those of the drawn picture.
    return glyph.scaled(glyph.size() * multiple, Qt::IgnoreAspectRatio, Qt::FastTransformation)
        .convertToFormat(QImage::Format_RGB32);
}

struct Drawn {
    QImage picture;
    QRect glyphBox; // the device pixels that are not white
};

// Draws the glyph through the engine, as a button's icon would be, centred on white paper, then
// finds what was drawn by looking for pixels that are not white.
Drawn drawAt(const QImage &glyph, qreal ratio)
{
    QImage white = glyph.convertToFormat(QImage::Format_ARGB32);
    // The bottom-left pixel names the transparent colour, and every pixel of that colour is
    // cleared before the engine gets the picture.
    const QRgb transparent = white.pixel(0, white.height() - 1);
    for (int y = 0; y < white.height(); ++y)
        for (int x = 0; x < white.width(); ++x)
            if (white.pixel(x, y) == transparent)
                white.setPixel(x, y, qRgba(0, 0, 0, 0));
    // The icon takes ownership of the engine.
    const QIcon icon(new PixelGlyphEngine(white));

    const QSize logical(25, 25);
    // The paper is 75 x 75 device pixels at every ratio, enough for 25 logical pixels at ratio 3.
    // At smaller ratios the rest stays white.
    QImage target(logical * 3, QImage::Format_RGB32);
    target.fill(Qt::white);
    target.setDevicePixelRatio(ratio);
    {
        // The painter's scope ends here so that painting is finished before the picture is copied
        // and read.
        QPainter painter(&target);
        icon.paint(&painter, QRect(QPoint(0, 0), logical), Qt::AlignCenter);
    }
    // The box starts null, and uniting a null rectangle with a pixel gives that pixel. If nothing
    // is drawn it stays empty.
    Drawn drawn{target, {}};
    for (int y = 0; y < target.height(); ++y)
        for (int x = 0; x < target.width(); ++x)
            if (target.pixel(x, y) != qRgb(255, 255, 255))
                drawn.glyphBox |= QRect(x, y, 1, 1);
    return drawn;
}

TEST(PixelGlyph, EachPixelIsABlockOfTheNearestWholeMultiple)
{
    // The halfway ratio goes up: 1.5 gives 2, while 1.25 still gives 1.
    const struct {
        qreal ratio;
        int multiple;
    } table[] = {{1.0, 1}, {1.25, 1}, {1.5, 2}, {1.75, 2}, {2.0, 2}, {3.0, 3}};
    const struct {
        const char *name;
        QImage glyph;
    } glyphs[] = {{"pause", Glyphs::pause()}, {"play", Glyphs::play()}, {"stop", Glyphs::stop()},
                  {"back", Glyphs::back()},   {"next", Glyphs::next()}};
    for (const auto &row : table) {
        for (const auto &glyph : glyphs) {
            SCOPED_TRACE(testing::Message() << glyph.name << " at " << row.ratio);
            EXPECT_EQ(PixelGlyphEngine::multipleFor(row.ratio), row.multiple);
            const Drawn drawn = drawAt(glyph.glyph, row.ratio);
            const QImage expected = enlarged(glyph.glyph, row.multiple);
            // The glyph's white border is transparent: compare its inside.
            const QRect inside(row.multiple, row.multiple, expected.width() - 2 * row.multiple,
                               expected.height() - 2 * row.multiple);
            ASSERT_FALSE(drawn.glyphBox.isEmpty());
            // The box starts one border block inside the glyph, so stepping back by that block
            // finds where pixel (0, 0) lands. At multiple 2 a box at (10, 8) gives (8, 6). This
            // needs dark pixels touching the top and left edges inside the border.
            const QPoint origin = drawn.glyphBox.topLeft() - inside.topLeft();
            for (int y = 0; y < expected.height(); ++y) {
                for (int x = 0; x < expected.width(); ++x) {
                    const QPoint at = origin + QPoint(x, y);
                    if (!drawn.picture.rect().contains(at))
                        continue;
                    // The first wrong pixel ends the whole test, which keeps one shifted glyph
                    // from printing a failure for each pixel.
                    ASSERT_EQ(drawn.picture.pixel(at), expected.pixel(x, y)) << x << "," << y;
                }
            }
        }
    }
}

TEST(PixelGlyph, AtWholeRatiosItSitsWhereTheUnscaledGlyphSitsTimesTheRatio)
{
    const QImage glyph = Glyphs::play();
    // The drawing at ratio 1 is the reference: a box at (9, 8) there must start at (18, 16) at
    // ratio 2 and be twice as wide and high.
    const QRect at1 = drawAt(glyph, 1.0).glyphBox;
    for (int ratio : {2, 3}) {
        SCOPED_TRACE(ratio);
        const QRect atRatio = drawAt(glyph, ratio).glyphBox;
        EXPECT_EQ(atRatio.topLeft(), at1.topLeft() * ratio);
        EXPECT_EQ(atRatio.size(), at1.size() * ratio);
    }
}

} // namespace
