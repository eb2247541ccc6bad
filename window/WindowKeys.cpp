#include "WindowKeys.h"

#include "FolderBox.h"
#include "PlayerControls.h"
#include "ShortcutsWindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QShortcut>
#include <QToolButton>

namespace {

// Qt asks the focused widget whether it takes a key before it tries the
// shortcuts: a keypad key taken here goes on as a key press, through the
// accessibility bridge to the screen reader first.
class KeypadKeysPassThrough : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::ShortcutOverride)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (!(key->modifiers() & Qt::KeypadModifier))
            return false;
        key->accept();
        return true;
    }
};

void onKey(QWidget *owner, Qt::ShortcutContext context, const QKeySequence &key,
           const std::function<void()> &action)
{
    auto *shortcut = new QShortcut(key, owner);
    shortcut->setContext(context);
    shortcut->setAutoRepeat(false);
    QObject::connect(shortcut, &QShortcut::activated, owner, action);
}

} // namespace

void addWindowKeys(const PlayerControls &c)
{
    static const bool keypadPassed = [] {
        qApp->installEventFilter(new KeypadKeysPassThrough(qApp));
        return true;
    }();
    (void)keypadPassed;

    // The browse button's own click, so a blocked window ignores the key as
    // it ignores the click.
    QToolButton *browse = c.folderBox->browseButton();
    const auto pickFolder = [browse] { browse->click(); };
    onKey(c.window, Qt::WindowShortcut, QKeySequence(Qt::CTRL | Qt::Key_O), pickFolder);
    onKey(c.folderBox->edit(), Qt::WidgetShortcut, QKeySequence(Qt::ALT | Qt::Key_Down), pickFolder);
    QWidget *window = c.window;
    onKey(window, Qt::WindowShortcut, QKeySequence(Qt::CTRL | Qt::Key_Question),
          [window] { showShortcutsWindow(window); });
}
