#include "TSpeedButton.h"

#include "EventDispatch.h"

#include <QIcon>
#include <QPixmap>

TSpeedButton::TSpeedButton(QWidget *parent) : QToolButton(parent)
{
    setAutoRaise(false);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setFocusPolicy(Qt::NoFocus);
    // A disabled QToolButton emits no clicked(), so disabled buttons ignore clicks.
    connect(this, &QToolButton::clicked, this, [this] { dispatchEvent(OnClick, this); });
}

void TSpeedButton::setGlyph(const QImage &glyph)
{
    QImage image = glyph.convertToFormat(QImage::Format_ARGB32);
    if (!image.isNull()) {
        const QRgb transparent = image.pixel(0, image.height() - 1);
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                if (line[x] == transparent)
                    line[x] = qRgba(0, 0, 0, 0);
            }
        }
    }
    // QIcon derives the greyed disabled picture from this one.
    setIcon(QIcon(QPixmap::fromImage(image)));
    setIconSize(image.size());
}

// The hint also names the button for screen readers: it shows no caption.
void TSpeedButton::setHint(const QString &hint)
{
    setToolTip(hint);
    setAccessibleName(hint);
}

QString TSpeedButton::Hint() const { return toolTip(); }
