// The transport's keys, pressed as a keyboard user presses them: each does
// what its button's click does, from whichever control has the focus, and
// takes no focus, so the folder box's text is not applied.

#include "FileList.h"
#include "FilterBox.h"
#include "FolderBox.h"
#include "ListingWait.h"
#include "SpeedButton.h"
#include "WindowFixture.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct Step {
    const char *what;
    QWidget *focus;
    QKeyCombination keys;
    const char *flags;  // Pause, Play, Stop enabled afterwards
    int selected;
    const char *lastCall;
};

TEST(Shortcuts, EachKeyDoesWhatItsButtonDoes)
{
    WindowFixture f({"a.wav", "b.wav"});
    f.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.window.get()));
    QLineEdit *folder = f.controls.folderBox->edit();
    FileList *list = f.controls.fileList;
    f.clickRow(0);
    ASSERT_EQ(f.transportFlags(), "101");
    // A path that fails if the folder box is ever applied.
    folder->setText(f.path("missing/nowhere.wav"));

    const Step steps[] = {
        {"Ctrl+P pauses", folder, Qt::CTRL | Qt::Key_P, "011", 0, "pause"},
        {"Ctrl+P plays on", folder, Qt::CTRL | Qt::Key_P, "101", 0, "pause"},
        {"Ctrl+. stops", folder, Qt::CTRL | Qt::Key_Period, "010", 0, "stop"},
        {"Ctrl+P plays after Stop", list, Qt::CTRL | Qt::Key_P, "101", 0, "play"},
        {"Alt+Right goes on", folder, Qt::ALT | Qt::Key_Right, "101", 1, "play"},
        {"Alt+Left goes back", f.controls.filterBox, Qt::ALT | Qt::Key_Left, "101", 0, "play"},
        {"Space in the list pauses", list, QKeyCombination(Qt::Key_Space), "011", 0, "pause"},
        {"Space in the list plays on", list, QKeyCombination(Qt::Key_Space), "101", 0, "pause"},
        {"Return in the list plays the row again", list, QKeyCombination(Qt::Key_Return), "101", 0,
         "play"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.focus->setFocus();
        ASSERT_TRUE(step.focus->hasFocus());
        // Leaving the folder box applies it (an error here, once its path is
        // checked); the key must not.
        QCoreApplication::processEvents();
        ASSERT_TRUE(waitForListingOf(*list));
        const QStringList errorsBefore = f.shownErrors;
        f.device->calls.clear();
        QTest::keyClick(step.focus, step.keys.key(), step.keys.keyboardModifiers());
        QCoreApplication::processEvents();
        EXPECT_EQ(f.transportFlags(), step.flags);
        EXPECT_EQ(list->ItemIndex(), step.selected);
        ASSERT_FALSE(f.device->calls.isEmpty());
        EXPECT_EQ(f.device->calls.constLast(), step.lastCall) << f.device->calls.join(", ").toStdString();
        // No key moved the focus, and none applied the folder box.
        EXPECT_TRUE(step.focus->hasFocus());
        EXPECT_EQ(f.shownErrors, errorsBefore);
    }
    // Return replays from the start: the file was stopped and opened again.
    f.device->calls.clear();
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_TRUE(f.device->calls.contains("stop")) << f.device->calls.join(", ").toStdString();
    EXPECT_TRUE(f.device->calls.contains("open " + f.path("a.wav")))
        << f.device->calls.join(", ").toStdString();
}

TEST(Shortcuts, ADisabledButtonIgnoresItsKey)
{
    WindowFixture f({"a.wav"});
    f.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.window.get()));
    // Nothing has played: Stop, Back and Next are disabled.
    ASSERT_FALSE(f.controls.stopButton->isEnabled());
    for (QKeyCombination keys : {Qt::CTRL | Qt::Key_Period, Qt::ALT | Qt::Key_Right}) {
        QTest::keyClick(f.controls.fileList, keys.key(), keys.keyboardModifiers());
        EXPECT_EQ(f.device->calls, QStringList());
    }
}

} // namespace
