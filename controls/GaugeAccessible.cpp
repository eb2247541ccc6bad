#include "GaugeAccessible.h"

#include "ProgressGauge.h"

#include <QAccessibleWidget>

namespace {

class GaugeAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit GaugeAccessible(ProgressGauge *gauge) : QAccessibleWidget(gauge, QAccessible::ProgressBar) {}

    QAccessible::State state() const override
    {
        QAccessible::State shown = QAccessibleWidget::state();
        shown.readOnly = true;
        return shown;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text what) const override
    {
        if (what == QAccessible::Value)
            return QString::asprintf("%d %%", gauge()->Progress());
        return QAccessibleWidget::text(what);
    }

    // Read only: the gauge shows what has played; nobody sets it from outside.
    // Qt 6.4's bridge lists Increase and Decrease for any object with a
    // value and steps it by its step, or by a tenth of its range; with
    // neither given as a number, both actions answer false instead of true
    // for doing nothing. The bridge reads the missing minimum as 0.
    QVariant currentValue() const override { return gauge()->Progress(); }
    void setCurrentValue(const QVariant &) override {}
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return {}; }
    QVariant minimumStepSize() const override { return {}; }

private:
    ProgressGauge *gauge() const { return static_cast<ProgressGauge *>(widget()); }
};

} // namespace

QAccessibleInterface *gaugeAccessibleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("ProgressGauge") && object && object->isWidgetType())
        return new GaugeAccessible(static_cast<ProgressGauge *>(object));
    return nullptr;
}
