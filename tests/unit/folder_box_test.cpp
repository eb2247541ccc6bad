// The folder box: OnAfterExit queued when the focus moves to another control
// of the window, and the browse button putting a picked folder into the text.

#include "FolderBox.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The folder box at its place in a window, next to a plain edit.
class FolderBoxControl : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(208, 60);
        box = new FolderBox(&window);
        box->setGeometry(0, 24, 104, 21);
        other = new QLineEdit(&window);
        other->setGeometry(104, 24, 104, 21);
        // Records which widget has the focus at the moment of the call, so the tests can tell both
        // that the exit ran and that the focus had already arrived elsewhere.
        box->OnAfterExit = [this] { exits.append(QApplication::focusWidget()); };
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        box->setFocus();
        ASSERT_TRUE(box->edit()->hasFocus());
    }

    // The window is the parent of both controls and deletes them, so the plain pointers below own
    // nothing.
    QWidget window;
    FolderBox *box;
    QLineEdit *other;
    QList<QWidget *> exits;
};

// Edit and button fill the box inside its one-pixel line.
TEST_F(FolderBoxControl, EditAndButtonFillTheBoxAndOnlyTheEditTakesFocus)
{
    EXPECT_EQ(box->focusProxy(), box->edit());
    EXPECT_EQ(box->browseButton()->focusPolicy(), Qt::NoFocus);
    // The box is 104 by 21, so inside its line the contents span x 1 to 102 and are 19 high.
    // QRect::right is the last pixel inside the rectangle, hence the + 1 when checking that the
    // button starts right where the edit ends.
    const QRect edit = box->edit()->geometry();
    const QRect button = box->browseButton()->geometry();
    EXPECT_EQ(edit.left(), 1);
    EXPECT_EQ(edit.right() + 1, button.left());
    EXPECT_EQ(button.right(), 102);
    EXPECT_EQ(button.height(), 19);
    EXPECT_EQ(edit.height(), 19);
    box->setText(QStringLiteral("/music"));
    EXPECT_EQ(box->Text(), QStringLiteral("/music"));
    EXPECT_EQ(box->edit()->text(), QStringLiteral("/music"));
}

TEST_F(FolderBoxControl, AfterExitIsQueuedForFocusMovesWithinTheWindow)
{
    // The focus really moves in every row; only the reason differs. Window activation and popups
    // do not count as leaving the box.
    const struct {
        Qt::FocusReason reason;
        bool exits;
    } table[] = {
        {Qt::TabFocusReason, true},          {Qt::BacktabFocusReason, true},
        {Qt::MouseFocusReason, true},        {Qt::OtherFocusReason, true},
        {Qt::ShortcutFocusReason, true},     {Qt::ActiveWindowFocusReason, false},
        {Qt::PopupFocusReason, false},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.reason);
        box->setFocus();
        exits.clear();
        other->setFocus(row.reason);
        ASSERT_TRUE(other->hasFocus());
        // Nothing may run before the event loop turns. processEvents then delivers the queued
        // call, and the recorded widget shows that the handler already sees the new focus.
        EXPECT_TRUE(exits.isEmpty()) << "ran inside the focus change";
        QCoreApplication::processEvents();
        EXPECT_EQ(exits, row.exits ? QList<QWidget *>{other} : QList<QWidget *>{});
    }
}

TEST_F(FolderBoxControl, TabAndClickIntoAnotherControlRunAfterExitOnce)
{
    QTest::keyClick(box->edit(), Qt::Key_Tab);
    EXPECT_TRUE(exits.isEmpty());
    // Turns the event loop until the lists match or the time runs out, because the exit arrives
    // only as a queued call.
    QTRY_COMPARE(exits, QList<QWidget *>{other});

    box->setFocus();
    exits.clear();
    QTest::mouseClick(other, Qt::LeftButton);
    QTRY_COMPARE(exits, QList<QWidget *>{other});
}

TEST_F(FolderBoxControl, AnotherWindowTakingTheFocusIsNoExit)
{
    QWidget second;
    second.show();
    second.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&second));
    EXPECT_NE(QApplication::focusWidget(), box->edit());
    // An exit is queued: once the posted events are handled, any would have run.
    QCoreApplication::sendPostedEvents();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(exits.isEmpty());
    EXPECT_TRUE(box->edit()->hasFocus());
}

TEST_F(FolderBoxControl, BrowseButtonPutsThePickedFolderIntoTheText)
{
    const struct {
        std::optional<QString> answer;
        QString text;
    } table[] = {
        {QStringLiteral("/home/user/Music"), QStringLiteral("/home/user/Music")},
        {std::nullopt, QStringLiteral("/home/user/Music")},
        {QStringLiteral("/srv/a b#%ü"), QStringLiteral("/srv/a b#%ü")},
    };
    QWidget *pickerParent = nullptr;
    for (const auto &row : table) {
        box->setFolderPicker([&](QWidget *parent, const std::function<void(const QString &)> &picked) {
            pickerParent = parent;
            if (row.answer)
                picked(*row.answer);
        });
        QTest::mouseClick(box->browseButton(), Qt::LeftButton);
        // Taken once the picker has gone.
        QCoreApplication::processEvents();
        EXPECT_EQ(box->Text(), row.text);
        EXPECT_EQ(pickerParent, &window);
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(exits.isEmpty());
    EXPECT_TRUE(box->edit()->hasFocus());
}

// The real dialog, answered by the test once it is up: folders only, no
// title given, starting at the desktop folder, or at home without one.
TEST_F(FolderBoxControl, DesktopPickerStartsAtTheDesktopAndCancelChangesNothing)
{
    QTemporaryDir home;
    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("chosen")));
    const QString chosen = home.filePath(QStringLiteral("chosen"));

    const struct {
        bool desktopExists;
        bool confirm;
        QString text;
    } table[] = {
        {false, false, "typed"},
        {false, true, chosen},
        {true, true, chosen},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.desktopExists);
        if (row.desktopExists) {
            ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("Desktop")));
        }
        const QString start =
            row.desktopExists ? home.filePath(QStringLiteral("Desktop")) : home.path();
        box->setFolderPicker({});
        box->setText(QStringLiteral("typed"));
        bool seen = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            poll.stop();
            seen = true;
            EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(start).canonicalPath());
            EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
            EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
            if (row.confirm) {
                dialog->setDirectory(chosen);
                static_cast<QDialog *>(dialog)->accept();
            } else {
                dialog->reject();
            }
        });
        poll.start(10);
        // The click returns with the picker open; the text changes once it closes.
        QTest::mouseClick(box->browseButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(seen, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(box->Text(), row.text, 5000);
    }
    qputenv("HOME", savedHome);
    qputenv("XDG_CONFIG_HOME", savedConfig);
}

} // namespace

namespace {

// Return applies the text at once and leaves the focus in the box; its
// keyboard outline shows only once the keyboard has moved the focus.
TEST_F(FolderBoxControl, ReturnAppliesAndTheFocusStays)
{
    box->setText(QStringLiteral("/music"));
    QTest::keyClick(box->edit(), Qt::Key_Return);
    ASSERT_EQ(exits.size(), 1);
    EXPECT_EQ(exits.constFirst(), box->edit());
    EXPECT_TRUE(box->edit()->hasFocus());
    QCoreApplication::processEvents();
    EXPECT_EQ(exits.size(), 1);
}

} // namespace
