#include "StatusLine.h"

#include "StatusAccessible.h"

#include <QAccessible>
#include <QMetaObject>

namespace {

constexpr const char *kNotificationName = "playerStatusNotification";

} // namespace

StatusLine::StatusLine(QWidget *parent) : QWidget(parent), note(new QWidget(this))
{
    static const bool accessibleAsStatus = [] {
        QAccessible::installFactory(statusAccessibleFactory);
        return true;
    }();
    (void)accessibleAsStatus;
    note->setObjectName(QString::fromLatin1(kNotificationName));
    // Drawn nowhere and never in the way of a click: the window's layout
    // stays as it is.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // In the window's far corner, so a screen reader's review of the window
    // by position meets it last.
    setGeometry(parent->width(), parent->height(), 0, 0);
    note->setGeometry(0, 0, 0, 0);
}

void StatusLine::stateMayHaveChanged()
{
    const QString now = state();
    if (now == stateTold)
        return;
    stateTold = now;
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent renamed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&renamed);
}

void StatusLine::tell(const QString &message)
{
    pending = message;
    if (std::exchange(queued, true))
        return;
    QMetaObject::invokeMethod(this, &StatusLine::speakPending, Qt::QueuedConnection);
}

QString StatusLine::told() const { return note->accessibleName(); }

void StatusLine::speakPending()
{
    queued = false;
    if (pending.isEmpty())
        return;
    // The name first, so a screen reader's cached name is fresh when the
    // notification shows.
    note->setAccessibleName(std::exchange(pending, QString()));
    if (QAccessible::isActive()) {
        QAccessibleEvent shown(note, QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&shown);
    }
    emit spoke(note->accessibleName());
}
