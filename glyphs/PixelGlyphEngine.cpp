/*
 * Draws a small picture enlarged by a whole factor. Painting and pixmap requests both round their
 * scale with multipleFor and fetch the enlarged picture from blocks, which keeps one pixmap for
 * each pair of multiple and mode. Painting then works out the position in device pixels and maps
 * it back to the painter's coordinates.
 */
#include "PixelGlyphEngine.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <cmath>

PixelGlyphEngine::PixelGlyphEngine(QImage picture) : picture(std::move(picture)) {}

int PixelGlyphEngine::multipleFor(qreal devicePixelRatio)
{
    // Halves round up: 1.25 gives 1 and 1.5 gives 2. The floor of 1 keeps a ratio such as 0.4 from
    // yielding an empty picture.
    return std::max(1, int(std::lround(devicePixelRatio)));
}

QPixmap PixelGlyphEngine::blocks(int multiple, QIcon::Mode mode)
{
    const QPair<int, int> key(multiple, int(mode));
    const auto found = drawn.constFind(key);
    if (found != drawn.constEnd())
        return *found;
    QPixmap pixmap = QPixmap::fromImage(picture.scaled(picture.size() * multiple, Qt::IgnoreAspectRatio,
                                                       Qt::FastTransformation));
    // The style's looks change each pixel by itself, so deriving them from
    // the enlarged picture keeps its blocks whole.
    if (mode != QIcon::Normal) {
        // Only a QApplication has a widget style; without one, every mode looks like the normal
        // one.
        if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance())) {
            QStyleOption option;
            option.palette = QGuiApplication::palette();
            pixmap = app->style()->generatedIconPixmap(mode, pixmap, &option);
        }
    }
    drawn.insert(key, pixmap);
    return pixmap;
}

void PixelGlyphEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State)
{
    const qreal ratio = painter->device()->devicePixelRatioF();
    QPixmap pixmap = blocks(multipleFor(ratio), mode);
    // Centred in rect, on whole device pixels, one device pixel per pixel
    // of the enlarged picture, so nothing is resampled.
    const QTransform toDevice = painter->deviceTransform();
    const QRectF target = toDevice.mapRect(QRectF(rect));
    // With a 16-pixel picture in a target 25 wide starting at 0, the margin is 4.5, so the corner
    // lands on 5.
    const QPointF corner(std::floor(target.x() + (target.width() - pixmap.width()) / 2 + 0.5),
                         std::floor(target.y() + (target.height() - pixmap.height()) / 2 + 0.5));
    // At ratio 1.25 the 16 pixels count as 12.8 units, which the painter's own scale turns back
    // into 16 device pixels.
    pixmap.setDevicePixelRatio(ratio);
    painter->drawPixmap(toDevice.inverted().map(corner), pixmap);
}

QSize PixelGlyphEngine::actualSize(const QSize &size, QIcon::Mode, QIcon::State)
{
    return picture.size().boundedTo(size);
}

QPixmap PixelGlyphEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    return scaledPixmap(size, mode, state, 1.0);
}

QPixmap PixelGlyphEngine::scaledPixmap(const QSize &, QIcon::Mode mode, QIcon::State, qreal scale)
{
    QPixmap pixmap = blocks(multipleFor(scale), mode);
    // The ratio is the rounded multiple, not the scale: at 1.5 a 16-pixel picture comes out 32
    // pixels wide at ratio 2, still 16 units.
    pixmap.setDevicePixelRatio(multipleFor(scale));
    return pixmap;
}

QIconEngine *PixelGlyphEngine::clone() const { return new PixelGlyphEngine(picture); }

QString PixelGlyphEngine::key() const { return QStringLiteral("PixelGlyphEngine"); }
