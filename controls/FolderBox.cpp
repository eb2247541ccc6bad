#include "FolderBox.h"

#include "EventDispatch.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <qdrawutil.h>
#include <QFileDialog>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSettings>
#include <QStandardPaths>
#include <QToolButton>

namespace {

// Qt's file dialog reads and writes its history, last folder and view in
// the user's QtProject.conf. The player stores nothing, so Qt's settings are
// pointed at a place where no file can be read or made ("/dev/null" is no
// folder).
void keepQtSettingsNowhere()
{
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null"));
}

// The desktop's own folder picker: folders only, no title, starting at the
// user's desktop folder, or at home where there is none.
std::optional<QString> pickFolderFromDesktop(QWidget *parent)
{
    keepQtSettingsNowhere();
    QString start = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (start.isEmpty() || !QDir(start).exists())
        start = QDir::homePath();
    QFileDialog dialog(parent, QString(), start);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // Given no caption, Qt names the window "Find Directory"; set after it
    // was built, the empty title stays.
    dialog.setWindowTitle(QString());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString chosen = dialog.selectedFiles().constFirst();
    if (chosen.isEmpty())
        return std::nullopt;
    return QDir::cleanPath(QDir(start).absoluteFilePath(chosen));
}

// Focus that moves to another control of the window; focus lost to another
// window, to an error box or to a picker dialog does not leave the box.
bool movesWithinWindow(Qt::FocusReason reason)
{
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

} // namespace

FolderBox::FolderBox(QWidget *parent)
    : QWidget(parent),
      lineEdit(new QLineEdit(this)),
      button(new QToolButton(this)),
      folderPicker(pickFolderFromDesktop)
{
    auto *layout = new QHBoxLayout(this);
    // Inside the one-pixel lowered line the box paints around itself.
    layout->setContentsMargins(1, 1, 1, 1);
    lineEdit->setFrame(false);
    layout->setSpacing(0);
    layout->addWidget(lineEdit, 1);
    layout->addWidget(button);

    button->setText(QStringLiteral("..."));
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedWidth(17);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);

    lineEdit->setCursor(Qt::IBeamCursor);
    setFocusPolicy(lineEdit->focusPolicy());
    setFocusProxy(lineEdit);
    lineEdit->installEventFilter(this);

    connect(button, &QToolButton::clicked, this, &FolderBox::browse);
}

void FolderBox::setCaretBlinkRate(int halfPeriodMs)
{
    // Qt counts one whole blink, on and off. Only this box shows a caret, so
    // the application's setting is its own.
    QApplication::setCursorFlashTime(2 * halfPeriodMs);
}

void FolderBox::paintEvent(QPaintEvent *)
{
    // A single lowered line, whatever the style draws for an edit.
    QPainter painter(this);
    qDrawShadePanel(&painter, rect(), palette(), true, 1);
}

QString FolderBox::Text() const { return lineEdit->text(); }

void FolderBox::setText(const QString &text) { lineEdit->setText(text); }

void FolderBox::setFolderPicker(FolderPicker picker)
{
    folderPicker = picker ? std::move(picker) : FolderPicker(pickFolderFromDesktop);
}

bool FolderBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lineEdit && event->type() == QEvent::FocusOut
        && movesWithinWindow(static_cast<QFocusEvent *>(event)->reason())) {
        // Queued, so the handler runs once the focus has reached the other control.
        QMetaObject::invokeMethod(
            this, [this] { dispatchEvent(OnAfterExit); }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void FolderBox::browse()
{
    if (const std::optional<QString> folder = folderPicker(window()))
        setText(*folder);
}
