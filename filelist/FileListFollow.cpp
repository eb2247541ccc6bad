// The list following its folder on disk: the watch's batches of names come
// and go in their sorted places; a folder read again (too many changes at
// once, the folder itself gone or back, a polled folder changed) is shown
// whole in one step. Either way the selected entry stays selected, and an
// entry that leaves while selected leaves its place for the run.

#include "FileList.h"

#include "EventDispatch.h"
#include "FileListModel.h"
#include "FolderListing.h"

#include <QScrollBar>

FolderListing::NameOrder &FileList::nameOrder() const
{
    // Made on first need: the language's tables would cost start-up.
    if (!order)
        order = std::make_unique<FolderListing::NameOrder>();
    return *order;
}

int FileList::IndexBeside(int delta) const
{
    if (ItemIndex() >= 0 || !vacatedName)
        return ItemIndex() + delta;
    const int place = int(nameOrder().lowerBound(model->names(), *vacatedName));
    return delta > 0 ? place + delta - 1 : place + delta;
}

void FileList::follow(FolderChanges changes)
{
    if (changes.readAgain) {
        askRefresh();
        return;
    }
    for (const QString &name : changes.gone)
        removeName(name);
    for (const QString &name : changes.listed)
        insertName(name);
    emit folderFollowed();
}

void FileList::removeName(const QString &name)
{
    const QStringList &names = model->names();
    const qsizetype row = nameOrder().lowerBound(names, name);
    if (row >= names.size() || names.at(row) != name)
        return;
    if (row == ItemIndex())
        vacatedName = name;
    // Qt moves the current row that goes to a neighbour, and the selection
    // with it: the keyboard's place leaves the row first, and comes back on
    // the selected entry, if one stays.
    const bool wasCurrent = currentIndex().row() == row;
    if (wasCurrent)
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    model->removeName(int(row));
    if (wasCurrent && hasFocus())
        restoreCurrentRow();
}

void FileList::insertName(const QString &name)
{
    const QStringList &names = model->names();
    const qsizetype row = nameOrder().lowerBound(names, name);
    if (row < names.size() && names.at(row) == name)
        return;
    model->insertName(int(row), name);
    // The selected entry back under its name (a file saved by renaming a new
    // copy over it): selected again, and nothing plays anew.
    if (vacatedName == name && ItemIndex() < 0)
        setItemIndex(int(row));
}

void FileList::askRefresh()
{
    ListingRequest request{ListingRequest::Kind::Refresh, ++refreshAsked, directory, mask, {}, {}, landedGeneration};
    try {
        jobs.start<ListingResult>([request](std::stop_token stop) { return runListing(request, stop); },
                                  [this](ListingResult result) {
                                      dispatchEvent([this, &result] { land(std::move(result)); });
                                  });
    } catch (...) {
        // No thread to be had: the list stays as it is, unfollowed.
        watch.stop();
        throw;
    }
}

void FileList::landRefresh(ListingResult result)
{
    // Only the latest, and only of the listing still shown.
    if (result.generation != refreshAsked || result.shown != landedGeneration || result.folder != directory
        || result.mask != mask)
        return;
    if (result.readError != 0)
        result.names.clear();
    if (result.watch)
        result.watch->afterReadAgain = true;
    watch.follow(std::move(result.watch));
    if (result.names == model->names()) {
        emit folderFollowed();
        return;
    }
    const int selected = ItemIndex();
    const std::optional<QString> kept = selected >= 0 ? std::optional(model->names().at(selected)) : vacatedName;
    const int scrolled = verticalScrollBar()->value();
    if (result.names.isEmpty() && Count() > 0)
        tellRowsChanged(QAccessible::ObjectDestroyed);
    model->setNames(std::move(result.names));
    if (Count() > 0)
        tellRowsChanged(QAccessible::ObjectCreated);
    vacatedName.reset();
    if (kept) {
        const qsizetype row = model->names().indexOf(*kept);
        if (row >= 0)
            setItemIndex(int(row));
        else
            vacatedName = kept;
    }
    executeDelayedItemsLayout();
    verticalScrollBar()->setValue(scrolled);
    emit folderFollowed();
}
