#pragma once

#include "ControlEvent.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QToolButton;

// A one-line edit with a browse button. The browse button asks for a folder
// and puts its path into the text; it applies nothing. When the keyboard
// focus leaves the edit for another control of the window, OnAfterExit is
// queued and runs once the focus has moved.
class FolderBox : public QWidget {
    Q_OBJECT
public:
    explicit FolderBox(QWidget *parent);

    QString Text() const;
    void setText(const QString &text);

    // The caret shows for this long, then hides for as long.
    void setCaretBlinkRate(int halfPeriodMs);

    QLineEdit *edit() const { return lineEdit; }
    QToolButton *browseButton() const { return button; }

    // Asks the user for a folder; empty when cancelled. The desktop's folder
    // picker by default; tests put their own answer here.
    using FolderPicker = std::function<std::optional<QString>(QWidget *parent)>;
    void setFolderPicker(FolderPicker picker);

    ControlEvent OnAfterExit;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void browse();

    QLineEdit *lineEdit;
    QToolButton *button;
    FolderPicker folderPicker;
};
