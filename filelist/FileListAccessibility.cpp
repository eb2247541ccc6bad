// What a screen reader is told of the list, and a selection made through
// the accessibility interface (Table's row selection, an item's Toggle).

#include "FileList.h"

#include "EventDispatch.h"
#include "FileListModel.h"

#include <QAccessible>
#include <QMetaObject>

void FileList::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // QListView tells a focus on the new current row whoever has the focus;
    // a screen reader then speaks the list while the user types elsewhere.
    QAbstractItemView::currentChanged(current, previous);
    if (!current.isValid())
        return;
    if (hasFocus()) {
        if (QAccessible::isActive()) {
            QAccessibleEvent focus(this, QAccessible::Focus);
            focus.setChild(current.row());
            QAccessible::updateAccessibility(&focus);
        }
        return;
    }
    // The window moved the selection (the run going on) with the focus
    // elsewhere: the row is selected, but not current, once this returns.
    QMetaObject::invokeMethod(this, [this] {
        if (!hasFocus())
            selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }, Qt::QueuedConnection);
}

void FileList::focusOutEvent(QFocusEvent *event)
{
    QListView::focusOutEvent(event);
    selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

void FileList::restoreCurrentRow()
{
    if (selectionModel()->currentIndex().isValid() || ItemIndex() < 0)
        return;
    selectionModel()->setCurrentIndex(model->index(ItemIndex()), QItemSelectionModel::NoUpdate);
}

void FileList::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    // Qt tells each row's selected state: the row now selected, the row
    // left; with the focus elsewhere, that is all a move tells.
    QListView::selectionChanged(selected, deselected);
    if (selected.isEmpty())
        return;
    // The row the keyboard stands on may become selected without moving
    // (Down after a reload selects the first row, the list's place since
    // it took the focus): told as the focus again, so the entry is spoken.
    const QModelIndex current = currentIndex();
    if (QAccessible::isActive() && hasFocus() && current.isValid() && selected.contains(current)) {
        QAccessibleEvent focus(this, QAccessible::Focus);
        focus.setChild(current.row());
        QAccessible::updateAccessibility(&focus);
    }
    // A move by the mouse counts at the button's release and one by a key
    // at once, where those events are handled; the window's own moves count
    // as they are made. What is left came from outside.
    if (!leftButtonDown)
        QMetaObject::invokeMethod(this, [this] { selectedFromOutside(); }, Qt::QueuedConnection);
}

void FileList::selectedFromOutside()
{
    if (inputBlocked()) {
        // The window is blocked by an error box, as for a click: the entry
        // played stays selected.
        if (ItemIndex() != indexAtLastChange && indexAtLastChange >= 0 && indexAtLastChange < Count())
            setItemIndex(indexAtLastChange);
        return;
    }
    userSelectionChanged();
}

void FileList::tellRowsChanged(QAccessible::Event event)
{
    // The bridge turns a row's creation into one children-changed event on
    // the list, whatever the number of rows.
    if (!QAccessible::isActive() || Count() == 0)
        return;
    QAccessibleEvent told(this, event);
    told.setChild(0);
    QAccessible::updateAccessibility(&told);
}
