#include "ShortcutsWindow.h"

#include "KeyTable.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr const char *kTitle = "Keyboard Shortcuts";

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
