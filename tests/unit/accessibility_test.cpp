// What a screen reader finds in the window: every control's role and name,
// and the gauge's value.

#include "FileList.h"
#include "FilterBox.h"
#include "FolderBox.h"
#include "ProgressGauge.h"
#include "SpeedButton.h"
#include "WindowFixture.h"

#include <QAccessible>
#include <QLineEdit>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The drop-down is checked apart from the table because its name is the entry shown, while its use
// is found in the description.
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
        // Stops the test on null, as the next lines dereference it. The role and name checks carry
        // on after a failure, so one run reports every mismatch.
        ASSERT_NE(accessible, nullptr) << row.name;
        EXPECT_EQ(accessible->role(), row.role) << row.name;
        EXPECT_EQ(accessible->text(QAccessible::Name), row.name);
    }
    // On Linux a drop-down is named by its shown entry and described by its use.
    QAccessibleInterface *filter = QAccessible::queryAccessibleInterface(f.controls.filterBox);
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->role(), QAccessible::ComboBox);
    // The comparison is exact, so the trailing space belongs to the expected entry.
    EXPECT_EQ(filter->text(QAccessible::Name), "All sound ");
    EXPECT_EQ(filter->text(QAccessible::Description), "File type");
}

TEST(Accessibility, TheGaugeReportsItsValue)
{
    // The fixture's timer is off by default, so no tick moves the gauge between setting a value
    // and reading it.
    WindowFixture f({});
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(f.controls.progressGauge);
    ASSERT_NE(accessible, nullptr);
    QAccessibleValueInterface *value = accessible->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->minimumValue().toInt(), 0);
    EXPECT_EQ(value->maximumValue().toInt(), 100);
    // The interface is fetched once, before the loop, so each pass also checks that it follows
    // later changes. Both ends of the range are tried, and the number and text must agree: 42
    // reads as 42 and "42%".
    for (int percent : {0, 42, 100}) {
        f.controls.progressGauge->setProgress(percent);
        EXPECT_EQ(value->currentValue().toInt(), percent);
        EXPECT_EQ(accessible->text(QAccessible::Value), QString::number(percent) + "%");
    }
}

} // namespace
