#pragma once

#include <QIconEngine>
#include <QImage>
#include <QMap>
#include <QPixmap>

// An icon drawn from a small picture pixel for pixel: at any scaling of the
// screen it is drawn at the nearest whole multiple of its size, each pixel
// a block of device pixels (nearest neighbour, never smoothed), placed on
// whole device pixels. The disabled and selected looks come from the style,
// as for any icon.
class PixelGlyphEngine : public QIconEngine {
public:
    explicit PixelGlyphEngine(QImage picture);

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
    QIconEngine *clone() const override;
    QString key() const override;

    // The multiple drawn at a device pixel ratio: the nearest whole one.
    static int multipleFor(qreal devicePixelRatio);

private:
    QPixmap blocks(int multiple, QIcon::Mode mode);

    QImage picture;
    QMap<QPair<int, int>, QPixmap> drawn;  // by multiple and mode
};
