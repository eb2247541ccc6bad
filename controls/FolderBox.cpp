#include "FolderBox.h"

#include "EventDispatch.h"
#include "FolderEditAccessible.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <qdrawutil.h>
#include <QFileDialog>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QStringList>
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
// user's desktop folder, or at home where there is none. Modal to the window
// and opened without an event loop of its own, so an assistive program's
// press on the browse button has its answer at once; the folder chosen goes
// to picked when the picker closes.
void pickFolderFromDesktop(QWidget *parent, std::function<void(const QString &)> picked)
{
    keepQtSettingsNowhere();
    QString start = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (start.isEmpty() || !QDir(start).exists())
        start = QDir::homePath();
    auto *dialog = new QFileDialog(parent, QString(), start);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    // Given no caption, Qt names the window "Find Directory"; set after it
    // was built, the empty title stays. A screen reader still needs a name.
    dialog->setWindowTitle(QString());
    dialog->setAccessibleName(QStringLiteral("Choose a folder"));
    QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, start, picked = std::move(picked)] {
        const QStringList selected = dialog->selectedFiles();
        if (!selected.isEmpty() && !selected.constFirst().isEmpty())
            picked(QDir::cleanPath(QDir(start).absoluteFilePath(selected.constFirst())));
    });
    dialog->open();
}

// Focus that moves to another control of the window; focus lost to another
// window, to an error box or to a picker dialog does not leave the box.
bool movesWithinWindow(Qt::FocusReason reason)
{
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

// Qt tells the edit's focus only after the edit has handled it, which moves
// its caret and selection first: Orca then follows the caret there silently
// and, the focus arriving where it already is, never says where the user is.
// So the caret and selection the edit tells while it takes the focus are
// left untold; the focus that follows tells them.
QObject *quietObject = nullptr;
QAccessible::UpdateHandler outerHandler = nullptr;

void quietWhileFocusArrives(QAccessibleEvent *event)
{
    const QAccessible::Event type = event->type();
    if (event->object() == quietObject
        && (type == QAccessible::TextCaretMoved || type == QAccessible::TextSelectionChanged))
        return;
    if (outerHandler) {
        outerHandler(event);
        return;
    }
    // Qt's own delivery, with this handler out of the way for the moment.
    const QAccessible::UpdateHandler self = QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(self);
}

// The same as the focus leaves: the edit drops its selection then, which
// Orca would speak ("Text unselected") before the focus it goes to.
void handleFocusChangeQuietly(QLineEdit *edit, QEvent *focusChange)
{
    quietObject = edit;
    outerHandler = QAccessible::installUpdateHandler(quietWhileFocusArrives);
    static_cast<QObject *>(edit)->event(focusChange);
    QAccessible::installUpdateHandler(outerHandler);
    outerHandler = nullptr;
    quietObject = nullptr;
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

    static const bool readWhole = [] {
        QAccessible::installFactory(folderEditAccessibleFactory);
        return true;
    }();
    (void)readWhole;
    lineEdit->setProperty("playerFolderEdit", true);
    lineEdit->setCursor(Qt::IBeamCursor);
    setFocusPolicy(lineEdit->focusPolicy());
    setFocusProxy(lineEdit);
    lineEdit->installEventFilter(this);

    connect(button, &QToolButton::clicked, this, &FolderBox::browse);
    // Return applies the text at once, the focus staying in the box: the
    // keyboard's way, and an assistive program's after setting the text.
    connect(lineEdit, &QLineEdit::returnPressed, this, [this] { dispatchInput(OnAfterExit); });
}

void FolderBox::setCaretBlinkRate(int halfPeriodMs)
{
    // Qt counts one whole blink, on and off. Only this box shows a caret, so
    // the application's setting is its own.
    QApplication::setCursorFlashTime(2 * halfPeriodMs);
}

void FolderBox::paintEvent(QPaintEvent *)
{
    // A single lowered line, whatever the style draws for an edit. Once the
    // keyboard has brought the focus here, a solid line in the text's colour
    // shows it (more than 3:1 on the button face), not the caret alone; a
    // mouse user sees the box as always.
    QPainter painter(this);
    if (lineEdit->hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        painter.setPen(palette().color(QPalette::Text));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        return;
    }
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
    if (watched == lineEdit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    if (watched == lineEdit && event->type() == QEvent::FocusOut
        && movesWithinWindow(static_cast<QFocusEvent *>(event)->reason())) {
        // Queued, so the handler runs once the focus has reached the other control.
        QMetaObject::invokeMethod(
            this, [this] { dispatchEvent(OnAfterExit); }, Qt::QueuedConnection);
    }
    if (watched == lineEdit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        && QAccessible::isActive()) {
        handleFocusChangeQuietly(lineEdit, event);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void FolderBox::browse()
{
    QPointer<FolderBox> box(this);
    folderPicker(window(), [box](const QString &folder) {
        if (!box)
            return;
        // The choice is read back where it went: the focus comes to the
        // box, whose text a screen reader then reads; once the picker has
        // gone, so the window takes the focus back as a window does.
        QMetaObject::invokeMethod(
            box,
            [box, folder] {
                box->setText(folder);
                box->lineEdit->setFocus(Qt::OtherFocusReason);
            },
            Qt::QueuedConnection);
    });
}
