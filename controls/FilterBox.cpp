#include "FilterBox.h"

#include "EventDispatch.h"
#include "FileList.h"
#include "FilterAccessible.h"
#include "FilterEntries.h"

#include <QAccessible>
#include <QPainter>
#include <QWheelEvent>

#include <utility>

FilterBox::FilterBox(QWidget *parent) : QComboBox(parent)
{
    static const bool accessibleWithValue = [] {
        QAccessible::installFactory(filterAccessibleFactory);
        return true;
    }();
    (void)accessibleWithValue;
    // The name is the entry shown; told before Qt tells the value, so a
    // screen reader's cached name is fresh when it speaks the change.
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        if (QAccessible::isActive()) {
            QAccessibleEvent renamed(this, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&renamed);
        }
    });
    setEditable(false);
    // A wheel notch over the box neither takes the focus nor changes the entry.
    setFocusPolicy(Qt::StrongFocus);
    // activated() comes only from the user's mouse, keyboard or wheel, never
    // from setFilter or setCurrentIndex; but it comes too when the user picks
    // the entry already shown, which must write nothing. Qt reports the
    // change of entry first.
    connect(this, &QComboBox::currentIndexChanged, this, [this] { entryChanged = true; });
    connect(this, &QComboBox::activated, this, &FilterBox::userPickedEntry);
}

void FilterBox::wheelEvent(QWheelEvent *event)
{
    if (!hasFocus()) {
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}

void FilterBox::paintEvent(QPaintEvent *event)
{
    QComboBox::paintEvent(event);
    if (!hasFocus() || !window()->testAttribute(Qt::WA_KeyboardFocusChange))
        return;
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.drawRect(rect().adjusted(1, 1, -2, -2));
}

void FilterBox::setFilter(const QString &newFilter)
{
    filter = newFilter;
    QStringList shown;
    entryPatterns.clear();
    for (const FilterEntry &entry : filterEntries(newFilter)) {
        shown.append(entry.description);
        entryPatterns.append(entry.pattern);
    }
    clear();
    addItems(shown);
    setCurrentIndex(shown.isEmpty() ? -1 : 0);
    entryChanged = false;
}

QStringList FilterBox::descriptions() const
{
    QStringList shown;
    for (int i = 0; i < count(); ++i)
        shown.append(itemText(i));
    return shown;
}

QString FilterBox::Mask() const { return entryPatterns.value(currentIndex()); }

void FilterBox::chooseEntry(int index)
{
    if (index < 0 || index >= count() || inputBlocked())
        return;
    setCurrentIndex(index);
    userPickedEntry(index);
}

void FilterBox::userPickedEntry(int index)
{
    if (!std::exchange(entryChanged, false))
        return;
    dispatchEvent([this, index] {
        if (fileList)
            fileList->setMask(entryPatterns.value(index));
    });
}
