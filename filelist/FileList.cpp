#include "FileList.h"

#include "EventDispatch.h"
#include "FileListModel.h"
#include "FileNames.h"
#include "FilePaths.h"
#include "FolderListing.h"
#include "ListGlyphs.h"
#include "PlayerError.h"

#include <QApplication>
#include <QDir>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QPainter>
#include <QStyledItemDelegate>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include <unistd.h>

// Gives every row the list's item height; with uniform item sizes the view
// asks only once, not once per entry.
class FileListRowDelegate : public QStyledItemDelegate {
public:
    FileListRowDelegate(QObject *parent, int heightPx)
        : QStyledItemDelegate(parent), heightPx(heightPx)
    {
    }

    void setHeight(int newHeightPx) { heightPx = newHeightPx; }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), heightPx};
    }

    // The keyboard's place shows as a solid outline in the text's colour,
    // not the style's faint one, so it stands out from the white and the
    // highlight alike (at least 3:1). As with the style's, only once the
    // keyboard has moved the focus: a mouse user sees what he always saw.
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const bool keyboardPlace = (option.state & QStyle::State_HasFocus)
                                   && (option.state & QStyle::State_KeyboardFocusChange);
        if (!keyboardPlace) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem plain(option);
        plain.state &= ~QStyle::State_HasFocus;
        QStyledItemDelegate::paint(painter, plain, index);
        painter->save();
        painter->setPen(QPen(option.palette.color(QPalette::Text), 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
        painter->restore();
    }

private:
    int heightPx;
};

namespace {

QString absoluteFolder(const QString &folder)
{
    const QString absolute = folder.startsWith(u'/') ? folder : currentDirectory() + u'/' + folder;
    return QDir::cleanPath(absolute);
}

} // namespace

// The list starts on the current directory with an empty mask, which lists
// nothing: the window sets the mask next, and reading a large folder twice at
// start-up would be wasted.
FileList::FileList(QWidget *parent)
    : QListView(parent),
      model(new FileListModel(this)),
      directory(currentDirectory()),
      wantedDirectory(directory),
      watch(this, [this](FolderChanges changes) { dispatchEvent([this, &changes] { follow(std::move(changes)); }); })
{
    // Built here, once itemHeightPx holds its value.
    delegate = new FileListRowDelegate(this, itemHeightPx);
    setModel(model);
    setItemDelegate(delegate);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    model->setIcons(ListGlyphs::file(), ListGlyphs::executable());
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        if (now == this)
            focusCameFrom = old;
    });
    watch.setActive(QGuiApplication::applicationState() == Qt::ApplicationActive);
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { watch.setActive(state == Qt::ApplicationActive); });
}

FileList::~FileList() = default;

void FileList::setDirectory(const QString &folder)
{
    const QString absolute = absoluteFolder(folder);
    if (absolute == wantedDirectory && !pendingTyped)
        return;
    ask(ListingRequest::Kind::Show, absolute);
}

void FileList::setMask(const QString &newMask)
{
    if (newMask == wantedMask)
        return;
    wantedMask = newMask;
    reload();
}

QString FileList::FileName() const { return FileNameAt(ItemIndex()); }

QString FileList::FileNameAt(int index) const
{
    if (index < 0 || index >= Count())
        return {};
    const QString separator = directory.endsWith(u'/') ? QString() : QStringLiteral("/");
    return directory + separator + model->names().at(index);
}

int FileList::ItemIndex() const
{
    // The selection's ranges, not its list of indexes, which is built anew
    // at every call: the progress update asks at every tick.
    const QItemSelection selected = selectionModel()->selection();
    return selected.isEmpty() ? -1 : selected.first().top();
}

void FileList::setItemIndex(int index)
{
    // Past either end the selection stays: Next on the last entry and Back on
    // the first replay that entry instead of losing the user's place.
    if (index < 0 || index >= Count())
        return;
    const QModelIndex row = model->index(index);
    selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect);
    scrollTo(row);
    vacatedName.reset();
    // The user's next move counts from the entry shown as selected, so after
    // the run has moved on, going back to the entry chosen before plays it.
    indexAtLastChange = ItemIndex();
}

int FileList::Count() const { return int(model->names().size()); }

QStringList FileList::Items() const { return model->names(); }

void FileList::setItemHeight(int heightPx)
{
    itemHeightPx = heightPx;
    delegate->setHeight(heightPx);
    scheduleDelayedItemsLayout();
}

void FileList::setShowGlyphs(bool show) { model->setShowGlyphs(show); }

bool FileList::ShowGlyphs() const { return model->showGlyphs(); }

void FileList::mousePressEvent(QMouseEvent *event)
{
    // Only the left button selects; a right or middle click does nothing.
    if (event->button() != Qt::LeftButton)
        return;
    const QWidget *cameFrom = focusCameFrom;
    ignoringClick = std::exchange(focusTakenByClick, false) && cameFrom && clickIgnoredFrom
                    && (cameFrom == clickIgnoredFrom || clickIgnoredFrom->isAncestorOf(cameFrom));
    if (ignoringClick)
        return;
    leftButtonDown = true;
    QListView::mousePressEvent(event);
}

void FileList::mouseMoveEvent(QMouseEvent *event)
{
    // Only a drag with the left button selects; moves without a button still
    // reach the view.
    const Qt::MouseButtons buttons = event->buttons();
    if (ignoringClick || (buttons != Qt::NoButton && !(buttons & Qt::LeftButton)))
        return;
    QListView::mouseMoveEvent(event);
}

void FileList::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (std::exchange(ignoringClick, false))
        return;
    QListView::mouseReleaseEvent(event);
    leftButtonDown = false;
    userSelectionChanged();
}

void FileList::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    QListView::mouseDoubleClickEvent(event);
}

void FileList::focusInEvent(QFocusEvent *event)
{
    // The keyboard's place comes back on the selected entry (it has none
    // while the focus is elsewhere: FileListAccessibility.cpp).
    restoreCurrentRow();
    QListView::focusInEvent(event);
    // A click gives the focus before its press arrives here.
    focusTakenByClick = event->reason() == Qt::MouseFocusReason;
}

void FileList::keyPressEvent(QKeyEvent *event)
{
    // The keyboard is in use: the row's outline shows where it is, as after Tab.
    window()->setAttribute(Qt::WA_KeyboardFocusChange);
    // With nothing selected (after a reload) End goes to the last entry, and
    // Home and Down to the first; Qt would count from its own current row.
    if (ItemIndex() < 0 && Count() > 0 && (event->modifiers() & ~Qt::KeypadModifier) == 0) {
        const int key = event->key();
        const int target = key == Qt::Key_End                           ? Count() - 1
                           : key == Qt::Key_Home || key == Qt::Key_Down ? 0
                                                                        : -1;
        if (target >= 0) {
            const QModelIndex row = model->index(target);
            selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect);
            scrollTo(row);
            userSelectionChanged();
            return;
        }
    }
    QListView::keyPressEvent(event);
    userSelectionChanged();
}

QItemSelectionModel::SelectionFlags FileList::selectionCommand(const QModelIndex &index,
                                                                   const QEvent *event) const
{
    const QItemSelectionModel::SelectionFlags command = QListView::selectionCommand(index, event);
    if (!index.isValid() || command.testAnyFlags(QItemSelectionModel::Deselect
                                                 | QItemSelectionModel::Toggle))
        return QItemSelectionModel::NoUpdate;
    return command;
}

void FileList::reload()
{
    if (pendingTyped)
        ask(ListingRequest::Kind::Typed, directory, *pendingTyped);
    else
        ask(ListingRequest::Kind::Reload, wantedDirectory);
}

void FileList::ask(ListingRequest::Kind kind, const QString &folder, const QString &typed)
{
    ListingRequest request{kind, ++askedGeneration, folder, wantedMask, typed, directoryMoves};
    directoryMoves->latest = askedGeneration;
    if (kind == ListingRequest::Kind::Typed)
        pendingTyped = typed;
    else {
        pendingTyped.reset();
        wantedDirectory = folder;
    }
    viewport()->setCursor(Qt::BusyCursor);
    try {
        jobs.start<ListingResult>([request](std::stop_token stop) { return runListing(request, stop); },
                                  [this](ListingResult result) {
                                      dispatchEvent([this, &result] { land(std::move(result)); });
                                  });
    } catch (...) {
        // No thread to be had: nothing is pending, and the error is shown.
        landedGeneration = askedGeneration;
        viewport()->unsetCursor();
        throw;
    }
}

void FileList::land(ListingResult result)
{
    if (result.kind == ListingRequest::Kind::Refresh) {
        landRefresh(std::move(result));
        return;
    }
    // A listing asked for before the latest one changes nothing.
    if (result.generation != askedGeneration)
        return;
    landedGeneration = result.generation;
    pendingTyped.reset();
    viewport()->unsetCursor();
    // Whatever happens next, what the list shows is what it will show.
    const auto settle = qScopeGuard([this] {
        wantedDirectory = directory;
        wantedMask = mask;
        emit listingLanded();
    });
    switch (result.kind) {
    case ListingRequest::Kind::Reload:
    case ListingRequest::Kind::Refresh:
        // A folder that has gone shows nothing.
        if (result.readError != 0)
            result.names.clear();
        break;
    case ListingRequest::Kind::Show:
        if (result.readError != 0)
            throw PlayerError(fileSystemError(result.folder, result.readError));
        break;
    case ListingRequest::Kind::Typed:
        landTypedPath(result);
        return;
    }
    directory = result.folder;
    mask = result.mask;
    watch.follow(std::move(result.watch));
    showNames(std::move(result.names));
}

void FileList::showNames(QStringList names)
{
    const bool emptied = names.isEmpty() && Count() > 0;
    // Told while the row it names still exists.
    if (emptied)
        tellRowsChanged(QAccessible::ObjectDestroyed);
    // A model reset also drops the selection and the current row.
    model->setNames(std::move(names));
    if (Count() > 0)
        tellRowsChanged(QAccessible::ObjectCreated);
    raiseChange();
}

void FileList::raiseChange()
{
    vacatedName.reset();
    indexAtLastChange = ItemIndex();
    dispatchEvent(OnChange);
}

// Only the user's own moves count; taking the selection away (Ctrl+Space) is
// not a move to an entry.
void FileList::userSelectionChanged()
{
    const int index = ItemIndex();
    if (index >= 0 && index != indexAtLastChange)
        raiseChange();
}
