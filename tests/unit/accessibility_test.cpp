// What a screen reader finds in the window: every control's role and name,
// and the gauge's value.

#include "FileList.h"
#include "FilterBox.h"
#include "FolderBox.h"
#include "Panel.h"
#include "ProgressGauge.h"
#include "SpeedButton.h"
#include "ListingWait.h"
#include "WindowFixture.h"

#include <QAccessible>
#include <QTest>
#include <QLineEdit>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

TEST(Accessibility, EveryControlHasARoleAndAName)
{
    WindowFixture f({"a.wav"});
    const struct {
        QObject *control;
        QAccessible::Role role;
        const char *name;
    } table[] = {
        {f.controls.pauseButton, QAccessible::Button, "Pause"},
        {f.controls.playButton, QAccessible::Button, "Play"},
        {f.controls.stopButton, QAccessible::Button, "Stop"},
        {f.controls.backButton, QAccessible::Button, "Back"},
        {f.controls.nextButton, QAccessible::Button, "Next"},
        {f.controls.progressGauge, QAccessible::ProgressBar, "Played"},
        {f.controls.folderBox->edit(), QAccessible::EditableText, "Folder"},
        {f.controls.folderBox->browseButton(), QAccessible::Button, "Browse for a folder"},
        {f.controls.fileList, QAccessible::List, "Files"},
    };
    for (const auto &row : table) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(row.control);
        ASSERT_NE(accessible, nullptr) << row.name;
        EXPECT_EQ(accessible->role(), row.role) << row.name;
        EXPECT_EQ(accessible->text(QAccessible::Name), row.name);
    }
    // On Linux a drop-down is named by its shown entry and described by its use.
    QAccessibleInterface *filter = QAccessible::queryAccessibleInterface(f.controls.filterBox);
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->role(), QAccessible::ComboBox);
    EXPECT_EQ(filter->text(QAccessible::Name), "All sound");
    EXPECT_EQ(f.controls.filterBox->currentText(), "All sound ");
    EXPECT_EQ(filter->text(QAccessible::Description), "File type");
    // The window reads as a window and the buttons' panel as a panel.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(f.window.get())->role(), QAccessible::Window);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(f.controls.buttonPanel)->role(), QAccessible::Pane);
}

TEST(Accessibility, EachButtonDescribesItsKeysNotItsName)
{
    WindowFixture f({});
    const std::pair<QObject *, const char *> table[] = {
        {f.controls.pauseButton, "Ctrl+P, or Space in the list"},
        {f.controls.playButton, "Ctrl+P, or Space in the list"},
        {f.controls.stopButton, "Ctrl+."},
        {f.controls.backButton, "Alt+Left"},
        {f.controls.nextButton, "Alt+Right"},
    };
    for (const auto &[button, keys] : table) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button);
        EXPECT_EQ(accessible->text(QAccessible::Description), keys);
    }
}

TEST(Accessibility, TheFilterBoxTellsAndTakesItsEntryAsAValue)
{
    WindowFixture f({"a.wav", "b.mid"});
    QAccessibleInterface *filter = QAccessible::queryAccessibleInterface(f.controls.filterBox);
    QAccessibleValueInterface *value = filter->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->currentValue().toInt(), 0);
    EXPECT_EQ(value->maximumValue().toInt(), 3);
    // Setting the value chooses the entry as the user does: the list reloads.
    value->setCurrentValue(2);
    EXPECT_EQ(filter->text(QAccessible::Name), "MIDI");
    EXPECT_EQ(f.controls.fileList->Mask(), "*.MID");
    ASSERT_TRUE(waitForListingOf(*f.controls.fileList));
    EXPECT_EQ(f.controls.fileList->Items(), QStringList{"b.mid"});
    // Out of range: nothing changes.
    value->setCurrentValue(7);
    EXPECT_EQ(f.controls.fileList->Mask(), "*.MID");
}

TEST(Accessibility, TheGaugeReportsItsValue)
{
    WindowFixture f({});
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(f.controls.progressGauge);
    ASSERT_NE(accessible, nullptr);
    QAccessibleValueInterface *value = accessible->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->maximumValue().toInt(), 100);
    EXPECT_TRUE(accessible->state().readOnly);
    for (int percent : {0, 42, 100}) {
        f.controls.progressGauge->setProgress(percent);
        EXPECT_EQ(value->currentValue().toInt(), percent);
        EXPECT_EQ(accessible->text(QAccessible::Value), QString::number(percent) + " %");
    }
    // Nobody sets it from outside.
    value->setCurrentValue(7);
    EXPECT_EQ(value->currentValue().toInt(), 100);
}

} // namespace

namespace {

TEST(Accessibility, ARowSelectedThroughTheInterfacePlays)
{
    WindowFixture f({"a.wav", "b.wav"});
    f.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.window.get()));
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(f.controls.fileList);
    ASSERT_NE(list->tableInterface(), nullptr);
    ASSERT_TRUE(list->tableInterface()->selectRow(1));
    // Played once the call has returned, as the user's selection plays.
    QTRY_VERIFY_WITH_TIMEOUT(f.device->calls.contains("open " + f.path("b.wav")), 2000);
    EXPECT_EQ(f.device->calls.constLast(), "play");
    EXPECT_EQ(f.transportFlags(), "101");

    // A move of the window's own is no user's selection: it plays nothing.
    // (What is told of it goes over the real bus: tests/e2e.)
    f.device->calls.clear();
    f.controls.fileList->setItemIndex(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.device->calls, QStringList());
}

} // namespace
