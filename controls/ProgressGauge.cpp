#include "ProgressGauge.h"

#include "EventDispatch.h"
#include "GaugeAccessible.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

ProgressGauge::ProgressGauge(QWidget *parent) : QWidget(parent)
{
    static const bool accessibleAsProgressBar = [] {
        QAccessible::installFactory(gaugeAccessibleFactory);
        return true;
    }();
    (void)accessibleAsProgressBar;
    // The gauge paints every pixel of itself, so a repaint, once per percent
    // while a file plays, need not paint the panel beneath it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ProgressGauge::setProgress(int percent)
{
    const int clamped = std::clamp(percent, 0, 100);
    if (clamped == progress)
        return;
    progress = clamped;
    // No change of value is told: a screen reader speaks a progress bar's
    // changes on its own (Orca every 10 s, whatever has the focus), over
    // whatever the user does. The value is read when asked for.
    update();
}

void ProgressGauge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect frame = rect();
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame.adjusted(0, 0, -1, -1));

    const QRect field = frame.adjusted(1, 1, -1, -1);
    const int filledWidth = field.width() * progress / 100;
    const QRect filled(field.left(), field.top(), filledWidth, field.height());
    const QRect empty(field.left() + filledWidth, field.top(), field.width() - filledWidth,
                      field.height());
    painter.fillRect(empty, Qt::white);
    painter.fillRect(filled, Qt::black);

    // Black text over white and white text over black, so the digits stay
    // readable where the bar passes under them.
    const QString text = QString::asprintf("%d%%", progress);
    painter.setClipRect(empty);
    painter.setPen(Qt::black);
    painter.drawText(field, Qt::AlignCenter, text);
    painter.setClipRect(filled);
    painter.setPen(Qt::white);
    painter.drawText(field, Qt::AlignCenter, text);
}

void ProgressGauge::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    askFor(event->position().toPoint().x());
}

void ProgressGauge::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return QWidget::mouseMoveEvent(event);
    askFor(event->position().toPoint().x());
}

// The bar runs inside the one-pixel border; a drag beyond either end asks
// for that end.
void ProgressGauge::askFor(int x)
{
    const int field = std::max(width() - 2, 1);
    pointAsked = std::clamp(double(x - 1) / double(field), 0.0, 1.0);
    if (OnSeek)
        dispatchInput(OnSeek);
}
