#include "FilterAccessible.h"

#include "FilterBox.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>

#include <algorithm>

namespace {

// Qt 6.4's bridge offers no Selection interface, and Orca ignores a drop-down's
// change of name; it speaks a change of the focused object's value. So the
// box carries a value: the number of the entry shown, which an assistive
// program may also set to choose an entry as the user does.
class FilterAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit FilterAccessible(FilterBox *box) : QAccessibleWidget(box, QAccessible::ComboBox)
    {
        // Objects connected to this signal are reported as controlled by the box.
        addControllingSignal(QLatin1String("activated(int)"));
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast must come before the pointer turns into void*: with two base classes, the value
        // interface has its own address inside the object, and the caller casts the void* straight
        // back to it.
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    int childCount() const override { return box()->view() ? 1 : 0; }
    QAccessibleInterface *child(int index) const override
    {
        return index == 0 && box()->view() ? QAccessible::queryAccessibleInterface(box()->view())
                                           : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child && box()->view() && child->object() == box()->view() ? 0 : -1;
    }

    QString text(QAccessible::Text what) const override
    {
        switch (what) {
        case QAccessible::Name:
        case QAccessible::Value:
            // Read without the spaces an entry may end with ("All sound ").
            return box()->currentText().trimmed();
        default:
            return QAccessibleWidget::text(what);
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State shown = QAccessibleWidget::state();
        shown.expandable = true;
        shown.expanded = box()->view() && box()->view()->isVisible();
        shown.collapsed = !shown.expanded;
        return shown;
    }

    QStringList actionNames() const override
    {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &action) override
    {
        // Both actions toggle: either one opens a closed list and closes an open one.
        if (action == showMenuAction() || action == pressAction()) {
            if (box()->view() && box()->view()->isVisible())
                box()->hidePopup();
            else
                box()->showPopup();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

    QVariant currentValue() const override { return box()->currentIndex(); }
    void setCurrentValue(const QVariant &value) override { box()->chooseEntry(value.toInt()); }
    // Four entries give 0 to 3. An empty box gives 0 instead of -1, so the maximum never falls
    // below the minimum.
    QVariant maximumValue() const override { return std::max(0, box()->count() - 1); }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    FilterBox *box() const { return static_cast<FilterBox *>(widget()); }
};

} // namespace

QAccessibleInterface *filterAccessibleFactory(const QString &className, QObject *object)
{
    // The name check is what makes the static_cast valid; null leaves the object to Qt's other
    // factories.
    if (className == QLatin1String("FilterBox") && object && object->isWidgetType())
        return new FilterAccessible(static_cast<FilterBox *>(object));
    return nullptr;
}
