/*
 * Exposes a gauge's progress to assistive programs twice over: as a number from 0 to 100 through
 * the value interface, and as text with a percent sign. Both are read from the gauge at each call,
 * so nothing here needs updating when it moves.
 */
#include "GaugeAccessible.h"

#include "ProgressGauge.h"

#include <QAccessibleWidget>

namespace {

class GaugeAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit GaugeAccessible(ProgressGauge *gauge) : QAccessibleWidget(gauge, QAccessible::ProgressBar) {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // Returned as the exact base type, since the caller gets a bare void* and cannot adjust
        // it.
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text what) const override
    {
        // A progress of 42 reads as "42%"; the doubled sign prints one.
        if (what == QAccessible::Value)
            return QString::asprintf("%d%%", gauge()->Progress());
        return QAccessibleWidget::text(what);
    }

    QVariant currentValue() const override { return gauge()->Progress(); }
    // The gauge shows what has played; nobody sets it from outside.
    void setCurrentValue(const QVariant &) override {}
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    ProgressGauge *gauge() const { return static_cast<ProgressGauge *>(widget()); }
};

} // namespace

QAccessibleInterface *gaugeAccessibleFactory(const QString &className, QObject *object)
{
    // Qt also asks for other classes' objects; null passes those on.
    if (className == QLatin1String("ProgressGauge") && object && object->isWidgetType())
        return new GaugeAccessible(static_cast<ProgressGauge *>(object));
    return nullptr;
}
