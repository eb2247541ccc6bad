// What a screen reader finds in the window: every control's role and name,
// and the gauge's value.

#include "FormFixture.h"
#include "TFileListBox.h"
#include "TFilterComboBox.h"
#include "TGauge.h"
#include "TLMDBrowseEdit.h"
#include "TSpeedButton.h"

#include <QAccessible>
#include <QLineEdit>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

TEST(Accessibility, EveryControlHasARoleAndAName)
{
    FormFixture f({"a.wav"});
    const struct {
        QObject *control;
        QAccessible::Role role;
        const char *name;
    } table[] = {
        {f.form->btnPause, QAccessible::Button, "Pause"},
        {f.form->btnPlay, QAccessible::Button, "Play"},
        {f.form->btnStop, QAccessible::Button, "Stop"},
        {f.form->btnBack, QAccessible::Button, "Back"},
        {f.form->btnNext, QAccessible::Button, "Next"},
        {f.form->Gauge1, QAccessible::ProgressBar, "Played"},
        {f.form->LMDBrowseEdit1->edit(), QAccessible::EditableText, "Folder"},
        {f.form->LMDBrowseEdit1->browseButton(), QAccessible::Button, "Browse for a folder"},
        {f.form->FileListBox1, QAccessible::List, "Files"},
    };
    for (const auto &row : table) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(row.control);
        ASSERT_NE(accessible, nullptr) << row.name;
        EXPECT_EQ(accessible->role(), row.role) << row.name;
        EXPECT_EQ(accessible->text(QAccessible::Name), row.name);
    }
    // On Linux a drop-down is named by its shown entry and described by its use.
    QAccessibleInterface *filter = QAccessible::queryAccessibleInterface(f.form->FilterComboBox1);
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->role(), QAccessible::ComboBox);
    EXPECT_EQ(filter->text(QAccessible::Name), "All sound ");
    EXPECT_EQ(filter->text(QAccessible::Description), "File type");
}

TEST(Accessibility, TheGaugeReportsItsValue)
{
    FormFixture f({});
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(f.form->Gauge1);
    ASSERT_NE(accessible, nullptr);
    QAccessibleValueInterface *value = accessible->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->minimumValue().toInt(), 0);
    EXPECT_EQ(value->maximumValue().toInt(), 100);
    for (int percent : {0, 42, 100}) {
        f.form->Gauge1->setProgress(percent);
        EXPECT_EQ(value->currentValue().toInt(), percent);
        EXPECT_EQ(accessible->text(QAccessible::Value), QString::number(percent) + "%");
    }
}

} // namespace
