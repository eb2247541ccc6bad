#include "SpeedButton.h"

#include "EventDispatch.h"
#include "PixelGlyphEngine.h"

#include <QIcon>
#include <QStyleOptionToolButton>
#include <QStylePainter>

SpeedButton::SpeedButton(QWidget *parent) : QToolButton(parent)
{
    setAutoRaise(false);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setFocusPolicy(Qt::NoFocus);
    // A disabled QToolButton emits no clicked(), so disabled buttons ignore clicks.
    connect(this, &QToolButton::clicked, this, [this] { dispatchEvent(OnClick); });
}

void SpeedButton::setGlyph(const QImage &glyph)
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
    // The style derives the greyed disabled picture from this one.
    setIcon(QIcon(new PixelGlyphEngine(image)));
    setIconSize(image.size());
}

// The face as the style draws it, and the glyph by its own engine: the
// style would ask the icon for a picture of the glyph's size in device
// pixels and smooth it at 150 %.
void SpeedButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    const QIcon glyph = option.icon;
    option.icon = QIcon();
    painter.drawComplexControl(QStyle::CC_ToolButton, option);

    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    QRect label = option.rect.adjusted(frame, frame, -frame, -frame);
    if (option.state & (QStyle::State_Sunken | QStyle::State_On))
        label.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                        style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
    const QIcon::Mode mode = (option.state & QStyle::State_Enabled) ? QIcon::Normal : QIcon::Disabled;
    const QIcon::State state = (option.state & QStyle::State_On) ? QIcon::On : QIcon::Off;
    glyph.paint(&painter, label, Qt::AlignCenter, mode, state);
}

// The hint also names the button for screen readers: it shows no caption.
void SpeedButton::setHint(const QString &hint)
{
    setToolTip(hint);
    setAccessibleName(hint);
}

QString SpeedButton::Hint() const { return toolTip(); }
