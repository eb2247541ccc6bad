#pragma once

#include "BackgroundJob.h"
#include "ControlEvent.h"
#include "FolderWatch.h"
#include "ListingRequest.h"

#include <QAccessible>
#include <QListView>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

class FileListModel;
class FileListRowDelegate;
namespace FolderListing {
class NameOrder;
}

// The list of one folder's files that match a mask such as "*.WAV;*.MID".
// Patterns match names ignoring case; regular files and links to them are
// listed, sorted ignoring case, each once; folders, hidden names and special
// files (FIFOs, sockets, devices) are not. Only one entry can be selected.
//
// Folders are read off the window's thread. A reload, another folder or
// mask, or a typed path asks for a listing and returns at once; the list
// takes the finished listing in one step, and only the latest one asked for:
// an earlier one that returns later is dropped. Until it lands the list
// shows what it showed, and the busy pointer over it.
//
// The list follows the folder shown as it changes on disk (FolderWatch):
// files come and go in their places, the selected entry stays selected, and
// an entry that goes while selected leaves its place, from which Back and
// Next and the run go on (FileListFollow.cpp).
class FileList : public QListView {
    Q_OBJECT
public:
    explicit FileList(QWidget *parent);
    ~FileList() override;

    // The folder shown, as an absolute path without a trailing "/" (but "/").
    QString Directory() const { return directory; }
    // Shows another folder; reloads when it differs from the one asked for
    // last. A folder that cannot be read shows its error and changes nothing.
    void setDirectory(const QString &folder);

    // The mask asked for last (shown once its listing lands).
    QString Mask() const { return wantedMask; }
    // Reloads when the mask differs from the one asked for last; an equal
    // mask changes nothing.
    void setMask(const QString &newMask);

    // The full path of the selected entry, or empty when none is selected.
    QString FileName() const;
    // The full path of the entry at index, or empty when there is none.
    QString FileNameAt(int index) const;
    // Path apply: moves to a folder, a folder plus a pattern, or selects a file.
    void setFileName(const QString &path);

    // -1 when nothing is selected.
    int ItemIndex() const;
    // The index delta entries from the selected one (from -1 when nothing
    // is selected). Once the selected entry has left the folder, from the
    // place it left: +1 is the entry now after that place, -1 the one before.
    int IndexBeside(int delta) const;
    // Raises no OnChange; an index outside the entries leaves the selection
    // as it was. The user's next move is then measured from the entry selected.
    void setItemIndex(int index);

    int Count() const;
    QStringList Items() const;

    // A listing has been asked for and has not landed yet.
    bool Busy() const { return landedGeneration != askedGeneration; }

    // Every row is this many pixels high.
    void setItemHeight(int heightPx);
    int ItemHeight() const { return itemHeightPx; }

    // A small picture left of each name: an executable's for ".exe", ".com",
    // ".bat" and ".pif", a plain file's otherwise.
    void setShowGlyphs(bool show);
    bool ShowGlyphs() const;

    // Raised when the user moves the selection to an index other than the one
    // recorded at the previous OnChange, after every reload (nothing selected),
    // and when a write of FileName selects an entry.
    ControlEvent OnChange;

    // A click into the list that takes the keyboard focus from this control
    // only moves the focus: leaving the folder box applies its text, and the
    // row under the pointer may belong to the list before or after that.
    void setFocusTakingClickIgnoredFrom(QWidget *control) { clickIgnoredFrom = control; }

signals:
    // The latest listing asked for has landed (shown, or its error raised).
    void listingLanded();
    // The list has taken a change of its folder on disk.
    void folderFollowed();

protected:
    // Focus is told only while the list has the keyboard focus; a selection
    // made through the accessibility interface plays as the user's does
    // (FileListAccessibility.cpp).
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    // Without the focus the list has no current row: Qt reads the current
    // row as focused, so a row would claim the focus it does not have.
    void focusOutEvent(QFocusEvent *event) override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // Once an entry is selected one stays selected: nothing takes the
    // selection away (a click below the last row, Ctrl+Space, Ctrl+click).
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event) const override;

private:
    // Asks for the listing; what was asked before is dropped when it lands.
    void ask(ListingRequest::Kind kind, const QString &folder, const QString &typed = {});
    // Reads the folder asked for again, or checks the pending typed path
    // again, with the mask asked for.
    void reload();
    // On the window's thread, once a listing has been done.
    void land(ListingResult result);
    // A typed path's listing: the folder becomes the process's current
    // directory and the list's, and a named file is selected; on any failure
    // the list and the current directory stay as they were.
    void landTypedPath(ListingResult &result);
    void showNames(QStringList names);
    // The folder's changes on disk (FileListFollow.cpp): name by name, or
    // the folder read again, off the window's thread, and shown whole with
    // the selection and the place kept.
    void follow(FolderChanges changes);
    void askRefresh();
    void landRefresh(ListingResult result);
    void removeName(const QString &name);
    void insertName(const QString &name);
    FolderListing::NameOrder &nameOrder() const;
    // A screen reader is told once that the rows are new (or gone), by the
    // first row: Qt's bridge forwards no model reset, and a reorder event
    // becomes one event per row (FileListAccessibility.cpp).
    void tellRowsChanged(QAccessible::Event event);
    void raiseChange();
    void userSelectionChanged();

    FileListModel *model;
    FileListRowDelegate *delegate;
    int itemHeightPx = 16;
    QString directory;
    QString mask;
    // What the latest listing asked for will show.
    QString wantedDirectory;
    QString wantedMask;
    std::optional<QString> pendingTyped;
    std::uint64_t askedGeneration = 0;
    std::shared_ptr<DirectoryMoves> directoryMoves = std::make_shared<DirectoryMoves>();
    std::uint64_t landedGeneration = 0;
    int indexAtLastChange = -1;
    QWidget *clickIgnoredFrom = nullptr;
    QPointer<QWidget> focusCameFrom;
    bool focusTakenByClick = false;
    // The left button went down in a way that selects nothing until it is
    // released: a click that only took the focus.
    bool ignoringClick = false;
    // The left button is down on the list: the selection it makes counts at
    // its release.
    bool leftButtonDown = false;
    // A selection made from outside (an assistive program), run once the
    // call that made it has returned.
    void selectedFromOutside();
    // The selected entry becomes the current row again, if there is none.
    void restoreCurrentRow();
    // The name of the selected entry that has left the folder, whose place
    // the run goes on from; none once anything else is selected.
    std::optional<QString> vacatedName;
    std::uint64_t refreshAsked = 0;
    mutable std::unique_ptr<FolderListing::NameOrder> order;
    FolderWatch watch;
    // Last: it drops the results still to come before anything else goes.
    BackgroundJobs jobs{this};
};
