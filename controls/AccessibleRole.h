#pragma once

#include <QAccessible>

class QWidget;

// Gives a plain widget the role a screen reader should read it as (a plain
// QWidget or QFrame reads as a filler or a frame): the top level a window,
// the button panel a panel, the folder box a grouping of its edit and browse
// button (which, its edit having the focus, claims none itself).
void setAccessibleRole(QWidget *widget, QAccessible::Role role);
