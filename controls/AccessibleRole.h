#pragma once

#include <QAccessible>

class QWidget;

// Gives a plain widget the role a screen reader should read it as (a plain
// QWidget or QFrame reads as a filler or a frame): the top level a window,
// the button panel a panel.
void setAccessibleRole(QWidget *widget, QAccessible::Role role);
