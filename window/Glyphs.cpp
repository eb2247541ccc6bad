/*
 * Draws the transport pictures in memory, pixel by pixel. Each picture function starts from an
 * all-white image of its own size, blackens bars or rows of runs in it, and returns it by value.
 * Every shape leaves a one-pixel white border, which keeps the bottom-left pixel white.
 */
#include "Glyphs.h"

#include <initializer_list>

namespace {

const QRgb kBlack = qRgb(0, 0, 0);

QImage whiteImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// Both row bounds are inclusive: 1 to 9 blackens nine pixels.
void verticalBar(QImage &image, int column, int firstRow, int lastRow)
{
    for (int row = firstRow; row <= lastRow; ++row)
        image.setPixel(column, row, kBlack);
}

// Rows from row 1 down, each a run of black pixels from startColumn to the right.
void runsFrom(QImage &image, int startColumn, std::initializer_list<int> lengths)
{
    int row = 1;
    for (int length : lengths) {
        for (int column = startColumn; column < startColumn + length; ++column)
            image.setPixel(column, row, kBlack);
        ++row;
    }
}

// Rows from row 1 down, each a run of black pixels ending at endColumn.
void runsTo(QImage &image, int endColumn, std::initializer_list<int> lengths)
{
    int row = 1;
    for (int length : lengths) {
        // The + 1 makes endColumn itself black: with endColumn 10 and length 8 the run covers
        // columns 3 to 10.
        for (int column = endColumn - length + 1; column <= endColumn; ++column)
            image.setPixel(column, row, kBlack);
        ++row;
    }
}

} // namespace

namespace Glyphs {

QImage pause()
{
    QImage image = whiteImage(8, 11);
    for (int column : {1, 2, 5, 6})
        verticalBar(image, column, 1, 9);
    return image;
}

QImage play()
{
    QImage image = whiteImage(8, 11);
    runsFrom(image, 1, {1, 2, 4, 5, 6, 5, 4, 2, 1});
    return image;
}

QImage stop()
{
    QImage image = whiteImage(8, 8);
    for (int column = 1; column <= 6; ++column)
        verticalBar(image, column, 1, 6);
    return image;
}

QImage back()
{
    QImage image = whiteImage(12, 11);
    verticalBar(image, 1, 1, 9);
    // The longest run starts at column 3, so column 2 stays white between the bar and the
    // triangle's tip.
    runsTo(image, 10, {1, 3, 5, 7, 8, 7, 5, 3, 1});
    return image;
}

QImage next()
{
    QImage image = whiteImage(12, 11);
    runsFrom(image, 1, {1, 3, 5, 7, 8, 7, 5, 3, 1});
    verticalBar(image, 10, 1, 9);
    return image;
}

} // namespace Glyphs
