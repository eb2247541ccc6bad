#pragma once

#include "ControlEvent.h"

#include <QListView>
#include <QPointer>
#include <QString>
#include <QStringList>

class FileListModel;
class FileListRowDelegate;

// The list of one folder's files that match a mask such as "*.WAV;*.MID".
// Patterns match names ignoring case; regular files and links to them are
// listed, sorted ignoring case, each once; folders, hidden names and special
// files (FIFOs, sockets, devices) are not. Only one entry can be selected.
class FileList : public QListView {
    Q_OBJECT
public:
    explicit FileList(QWidget *parent);
    ~FileList() override;

    // The folder shown, as an absolute path without a trailing "/" (but "/").
    QString Directory() const { return directory; }
    // Shows another folder; reloads when it differs from the current one.
    void setDirectory(const QString &folder);

    QString Mask() const { return mask; }
    // Reloads when the mask differs from the current one; an equal mask
    // changes nothing.
    void setMask(const QString &newMask);

    // The full path of the selected entry, or empty when none is selected.
    QString FileName() const;
    // The full path of the entry at index, or empty when there is none.
    QString FileNameAt(int index) const;
    // Path apply: moves to a folder, a folder plus a pattern, or selects a file.
    void setFileName(const QString &path);

    // -1 when nothing is selected.
    int ItemIndex() const;
    // Raises no OnChange; an index outside the entries leaves the selection
    // as it was. The user's next move is then measured from the entry selected.
    void setItemIndex(int index);

    int Count() const;
    QStringList Items() const;

    // Reads the folder again with the current mask. Raises OnChange with
    // nothing selected.
    void Update();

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

protected:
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
    // Reads the folder with the mask and shows it; raises PlayerError, leaving
    // everything as it was, when the folder cannot be read.
    void showFolder(const QString &folder, const QString &newMask);
    // The same, and the folder becomes the process's current directory.
    void moveTo(const QString &folder, const QString &newMask);
    // Reads the current folder again; a folder that has gone shows nothing.
    void reload();
    void showNames(QStringList names);
    void raiseChange();
    void userSelectionChanged();

    FileListModel *model;
    FileListRowDelegate *delegate;
    int itemHeightPx = 16;
    QString directory;
    QString mask;
    int indexAtLastChange = -1;
    QWidget *clickIgnoredFrom = nullptr;
    QPointer<QWidget> focusCameFrom;
    bool focusTakenByClick = false;
    // The left button went down in a way that selects nothing until it is
    // released: a click that only took the focus.
    bool ignoringClick = false;
};
