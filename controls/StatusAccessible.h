#pragma once

class QAccessibleInterface;
class QObject;
class QString;

// The status line as a screen reader meets it: a status bar named by the
// transport's state, holding a notification named by the last change told.
QAccessibleInterface *statusAccessibleFactory(const QString &className, QObject *object);
