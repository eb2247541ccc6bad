#pragma once

class QAccessibleInterface;
class QObject;
class QString;

// The filter box as a screen reader meets it: a drop-down named by the
// entry it shows, whose value is that entry.
QAccessibleInterface *filterAccessibleFactory(const QString &className, QObject *object);
