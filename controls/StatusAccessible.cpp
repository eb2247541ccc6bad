/*
 * Supplies Qt with accessible objects for the status line and the notification inside it. The
 * factory picks an interface for the widget it is given, or declines with null. Each interface
 * reads name and state from its widget on every request, so nothing here can go stale.
 */
#include "StatusAccessible.h"

#include "StatusLine.h"

#include <QAccessibleWidget>

namespace {

// Both are drawn nowhere (no size), but are there to be read: a hidden
// object would be left out of a screen reader's look at the window.
QAccessible::State shownState(QAccessible::State state)
{
    state.invisible = false;
    state.offscreen = false;
    state.focusable = false;
    return state;
}

class StatusBarAccessible : public QAccessibleWidget {
public:
    explicit StatusBarAccessible(StatusLine *line) : QAccessibleWidget(line, QAccessible::StatusBar) {}

    QString text(QAccessible::Text what) const override
    {
        // Only the name is replaced; it is empty while no state function is set.
        if (what == QAccessible::Name)
            return static_cast<StatusLine *>(widget())->state();
        return QAccessibleWidget::text(what);
    }
    QAccessible::State state() const override { return shownState(QAccessibleWidget::state()); }
};

class NotificationAccessible : public QAccessibleWidget {
public:
    explicit NotificationAccessible(QWidget *note) : QAccessibleWidget(note, QAccessible::Notification) {}

    QAccessible::State state() const override { return shownState(QAccessibleWidget::state()); }
};

} // namespace

QAccessibleInterface *statusAccessibleFactory(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    if (className == QLatin1String("StatusLine"))
        return new StatusBarAccessible(static_cast<StatusLine *>(object));
    // The notification is a plain QWidget, so its class name cannot tell it apart; its parent and
    // its own pointer do.
    auto *line = qobject_cast<StatusLine *>(object->parent());
    if (line && line->notification() == object)
        return new NotificationAccessible(static_cast<QWidget *>(object));
    return nullptr;
}
