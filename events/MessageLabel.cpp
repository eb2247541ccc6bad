/*
 * A label that draws its own text so that even a name without spaces wraps. Measuring and painting
 * both go through layOut, so equal widths give equal line breaks. The size hint picks a width, and
 * heightForWidth gives the height to match.
 */
#include "MessageLabel.h"

#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// Lays the text out in lines of width pixels; returns its height.
int layOut(QTextLayout &layout, int width)
{
    QTextOption option;
    // A word is split only when it does not fit on a line by itself.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return int(std::ceil(height));
}

} // namespace

MessageLabel::MessageLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a layout would not ask heightForWidth.
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int MessageLabel::widestLine() const
{
    const QScreen *shown = screen();
    const int screenWidth = shown ? shown->availableGeometry().width() : 1024;
    // A screen 1920 wide gives min(960, 500) = 500; one 800 wide gives 400.
    return std::min(screenWidth / 2, 500);
}

QSize MessageLabel::sizeHint() const
{
    // Text 120 pixels wide asks for 121 and stays on one line; at 900 it wraps at widestLine.
    const int oneLine = fontMetrics().horizontalAdvance(text()) + 1;
    const int width = std::min(oneLine, widestLine());
    return {width, heightForWidth(width)};
}

QSize MessageLabel::minimumSizeHint() const { return sizeHint(); }

int MessageLabel::heightForWidth(int width) const
{
    QTextLayout layout(text(), font());
    // A zero or negative width is measured as one pixel.
    return layOut(layout, std::max(1, width));
}

void MessageLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QTextLayout layout(text(), font());
    layOut(layout, contentsRect().width());
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                   foregroundRole()));
    layout.draw(&painter, contentsRect().topLeft());
}
