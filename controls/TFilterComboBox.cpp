/*
 * Fills a drop-down list from a filter string and passes the pattern behind the user's choice to
 * the linked file list. Row i of the list and entryPatterns[i] belong to the same entry, so
 * setFilter rebuilds both together.
 */
#include "TFilterComboBox.h"

#include "EventDispatch.h"
#include "FilterEntries.h"
#include "TFileListBox.h"

TFilterComboBox::TFilterComboBox(QWidget *parent) : QComboBox(parent)
{
    setEditable(false);
    // activated() comes only from the user's mouse or keyboard, never from
    // setFilter or setCurrentIndex.
    connect(this, &QComboBox::activated, this, &TFilterComboBox::userPickedEntry);
}

void TFilterComboBox::setFilter(const QString &newFilter)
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
}

QStringList TFilterComboBox::descriptions() const
{
    QStringList shown;
    for (int i = 0; i < count(); ++i)
        shown.append(itemText(i));
    return shown;
}

// With no row selected currentIndex() is -1, and value() then gives an empty string instead of
// failing.
QString TFilterComboBox::Mask() const { return entryPatterns.value(currentIndex()); }

void TFilterComboBox::userPickedEntry(int index)
{
    dispatchEvent(
        [this, index](QObject *) {
            // Without a linked file list the pick changes only what Mask() returns.
            if (fileList)
                fileList->setMask(entryPatterns.value(index));
        },
        this);
}
