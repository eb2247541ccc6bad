#pragma once

class QAccessibleInterface;
class QObject;
class QString;

// Lets a screen reader read the gauge as a progress bar with its percentage.
QAccessibleInterface *gaugeAccessibleFactory(const QString &className, QObject *object);
