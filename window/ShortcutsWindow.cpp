#include "ShortcutsWindow.h"

#include "KeyTable.h"

#include <QAccessible>
#include <QDialog>
#include <QEvent>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr const char *kTitle = "Keyboard Shortcuts";

// The list makes its first row current as it takes the focus, but tells
// that row's focus before its own, so a screen reader reads only the list
// ("List with 10 items"). Once the list has the focus, its current row is
// told again.
class CurrentRowTold : public QObject {
public:
    explicit CurrentRowTold(QListWidget *rows) : QObject(rows), rows(rows) { rows->installEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn)
            QMetaObject::invokeMethod(this, &CurrentRowTold::tell, Qt::QueuedConnection);
        return false;
    }

private:
    void tell()
    {
        if (!rows->hasFocus() || rows->currentRow() < 0 || !QAccessible::isActive())
            return;
        QAccessibleEvent focus(rows, QAccessible::Focus);
        focus.setChild(rows->currentRow());
        QAccessible::updateAccessibility(&focus);
    }

    QListWidget *rows;
};

QDialog *buildShortcutsWindow(QWidget *parent)
{
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("shortcutsWindow"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QString::fromLatin1(kTitle));
    auto *rows = new QListWidget(dialog);
    rows->setObjectName(QStringLiteral("shortcutRows"));
    rows->setAccessibleName(QString::fromLatin1(kTitle));
    for (const KeyRow &row : kKeyRows)
        rows->addItem(QString::fromUtf8(row.keys) + QStringLiteral(": ") + QString::fromUtf8(row.does));
    new CurrentRowTold(rows);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(rows);
    layout->addWidget(buttons);
    dialog->resize(420, 300);
    return dialog;
}

} // namespace

void showShortcutsWindow(QWidget *parent)
{
    static QPointer<QDialog> shown;
    if (!shown)
        shown = buildShortcutsWindow(parent);
    // Not modal, and opened without an event loop of its own: the player
    // goes on while it is open.
    shown->show();
    shown->raise();
    shown->activateWindow();
}
