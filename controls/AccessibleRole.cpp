#include "AccessibleRole.h"

#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace {

constexpr const char *kRoleProperty = "playerAccessibleRole";

class RoleAccessible : public QAccessibleWidget {
public:
    RoleAccessible(QWidget *widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    // A widget whose focus proxy has the focus counts as focused to Qt; the
    // proxy tells the focus, and only it.
    QAccessible::State state() const override
    {
        QAccessible::State shown = QAccessibleWidget::state();
        if (widget()->focusProxy())
            shown.focused = false;
        return shown;
    }
};

// Asked first with the object's most derived class name, so the role set on
// the widget wins over the one its class would give.
QAccessibleInterface *roleFactory(const QString &, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    const QVariant role = object->property(kRoleProperty);
    if (!role.isValid())
        return nullptr;
    return new RoleAccessible(static_cast<QWidget *>(object), QAccessible::Role(role.toInt()));
}

} // namespace

void setAccessibleRole(QWidget *widget, QAccessible::Role role)
{
    static const bool installed = [] {
        QAccessible::installFactory(roleFactory);
        return true;
    }();
    (void)installed;
    widget->setProperty(kRoleProperty, int(role));
}
