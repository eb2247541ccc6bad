// The progress update and the stepping actions over the real window, with a
// scripted device whose positions and ends the test sets exactly.

#include "ErrorBox.h"
#include "FormFixture.h"
#include "TFileListBox.h"
#include "TGauge.h"
#include "TMediaPlayer.h"
#include "TSpeedButton.h"

#include <gtest/gtest.h>

namespace {

const QStringList kFiles{"a.wav", "b.wav", "c.wav"};

TEST(Progress, GaugeFollowsThePlayingFileAndKeepsItsValueWhenPausedOrStopped)
{
    FormFixture f(kFiles);
    f.device->lengthOnOpen = 200;
    f.clickRow(0);
    const std::pair<std::int32_t, int> ticks[] = {{1, 0}, {3, 2}, {100, 50}, {198, 99}, {199, 99}};
    for (const auto &[position, percent] : ticks) {
        f.device->setPositionMs(position);
        f.tick();
        EXPECT_EQ(f.form->Gauge1->Progress(), percent) << "position " << position;
    }
    f.clickButton(f.form->btnPause);
    f.device->setPositionMs(10);
    f.tick();
    EXPECT_EQ(f.form->Gauge1->Progress(), 99);
    f.clickButton(f.form->btnStop);
    f.tick();
    EXPECT_EQ(f.form->Gauge1->Progress(), 0);
    EXPECT_EQ(f.form->FileListBox1->ItemIndex(), 0);
}

TEST(Stepping, TheEndOfAFileAdvancesToTheNextAtOnce)
{
    FormFixture f(kFiles);
    f.clickRow(0);
    f.device->calls.clear();
    f.device->finish(); // the device's end notice runs the progress update
    EXPECT_EQ(f.form->FileListBox1->ItemIndex(), 1);
    EXPECT_EQ(f.device->calls, QStringList({"open " + f.path("b.wav"), "play"}));
    EXPECT_EQ(f.form->Gauge1->Progress(), 100);
    f.device->setPositionMs(10);
    f.tick();
    EXPECT_EQ(f.form->Gauge1->Progress(), 1);
}

TEST(Stepping, AfterTheRunMovedOnGoingBackPlaysTheEarlierFileAgain)
{
    FormFixture f(kFiles);
    f.clickRow(0);
    f.device->finish();
    ASSERT_EQ(f.form->FileListBox1->ItemIndex(), 1);
    f.pressKey(Qt::Key_Up);
    EXPECT_EQ(f.form->FileListBox1->ItemIndex(), 0);
    EXPECT_EQ(f.device->openPath, f.path("a.wav"));
    EXPECT_EQ(f.device->mode(), MediaMode::Playing);
}

TEST(Stepping, NoAdvanceWhilePausedOrAfterStop)
{
    FormFixture f(kFiles);
    f.clickRow(0);
    f.device->setPositionMs(999);
    f.clickButton(f.form->btnPause);
    f.tick();
    f.clickButton(f.form->btnStop);
    f.tick();
    EXPECT_EQ(f.form->FileListBox1->ItemIndex(), 0);
    EXPECT_EQ(f.form->Gauge1->Progress(), 0);
}

TEST(Stepping, TheRunEndsAfterTheLastEntry)
{
    FormFixture f(kFiles);
    f.clickRow(2);
    f.device->calls.clear();
    f.device->finish();
    for (int i = 0; i < 3; ++i)
        f.tick();
    EXPECT_TRUE(f.device->calls.isEmpty()) << f.device->calls.join(", ").toStdString();
    EXPECT_EQ(f.form->FileListBox1->ItemIndex(), 2);
    EXPECT_EQ(f.form->Gauge1->Progress(), 100);
    EXPECT_EQ(f.transportFlags(), "101");
}

TEST(Stepping, AfterAReloadTheRunGoesOnWithTheFirstEntry)
{
    FormFixture f(kFiles);
    f.clickRow(1);
    f.form->FileListBox1->Update(); // nothing selected now; the file plays on
    EXPECT_EQ(f.device->mode(), MediaMode::Playing);
    f.device->finish();
    EXPECT_EQ(f.form->FileListBox1->ItemIndex(), 0);
    EXPECT_EQ(f.device->openPath, f.path("a.wav"));
}

TEST(Stepping, AFileThatFailsToOpenShowsOneBoxThenTheRunMovesOnPerTick)
{
    FormFixture f(kFiles);
    f.device->failOpen(f.path("b.wav"), "Resource not found.");
    ErrorBox::setPresenter([&](const QString &text) {
        f.shownErrors << text;
        // The timer keeps firing inside a modal box; none of its ticks act.
        for (int i = 0; i < 3; ++i)
            f.tick();
    });
    f.clickRow(0);
    f.device->finish();
    EXPECT_EQ(f.shownErrors, QStringList({"Resource not found."}));
    EXPECT_EQ(f.form->FileListBox1->ItemIndex(), 1);
    EXPECT_EQ(f.form->Gauge1->Progress(), 100);

    f.tick();
    EXPECT_EQ(f.form->FileListBox1->ItemIndex(), 2);
    EXPECT_EQ(f.device->openPath, f.path("c.wav"));
    EXPECT_EQ(f.shownErrors.size(), 1);
}

TEST(Stepping, AnErrorPartWayIsShownOnceAndTheRunGoesOn)
{
    FormFixture f(kFiles);
    f.clickRow(0);
    f.device->failPartWay("Internal data stream error.");
    EXPECT_EQ(f.shownErrors, QStringList({"Internal data stream error."}));
    EXPECT_EQ(f.form->Gauge1->Progress(), 100);
    EXPECT_EQ(f.form->FileListBox1->ItemIndex(), 0);
    f.tick();
    EXPECT_EQ(f.form->FileListBox1->ItemIndex(), 1);
    EXPECT_EQ(f.device->openPath, f.path("b.wav"));
    EXPECT_EQ(f.shownErrors.size(), 1);
}

// Back and Next clicked by the user: the selection they leave and the file
// that plays afterwards.
struct StepCase {
    const char *name;
    int startRow; // -1: nothing clicked
    const char *button;
    int expectedIndex;
    const char *expectedFile; // empty: nothing opened
};

class StepButtons : public ::testing::TestWithParam<StepCase> {};

TEST_P(StepButtons, MoveOneEntryAndPlayIt)
{
    const StepCase &c = GetParam();
    FormFixture f(kFiles);
    if (c.startRow >= 0)
        f.clickRow(c.startRow);
    // Back and Next stay disabled until a file plays; their actions run anyway.
    TSpeedButton *button = QString(c.button) == "btnNext" ? f.form->btnNext : f.form->btnBack;
    if (button->isEnabled())
        f.clickButton(button);
    else
        f.run(QString(c.button) == "btnNext" ? &TForm1::btnNextClick : &TForm1::btnBackClick,
              button);
    EXPECT_EQ(f.form->FileListBox1->ItemIndex(), c.expectedIndex);
    if (*c.expectedFile) {
        EXPECT_EQ(f.device->openPath, f.path(c.expectedFile));
        EXPECT_EQ(f.device->mode(), MediaMode::Playing);
        EXPECT_EQ(f.transportFlags(), "101");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, StepButtons,
    ::testing::Values(StepCase{"NextFromTheFirst", 0, "btnNext", 1, "b.wav"},
                      StepCase{"BackFromTheLast", 2, "btnBack", 1, "b.wav"},
                      StepCase{"NextWithNothingSelected", -1, "btnNext", 0, "a.wav"},
                      // Past either end nothing is selected and the stored file replays.
                      StepCase{"NextFromTheLast", 2, "btnNext", -1, "c.wav"},
                      StepCase{"BackFromTheFirst", 0, "btnBack", -1, "a.wav"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Stepping, NextWhilePausedPlaysTheNewEntryInsteadOfResuming)
{
    FormFixture f(kFiles);
    f.clickRow(0);
    f.clickButton(f.form->btnPause);
    f.clickButton(f.form->btnNext);
    EXPECT_EQ(f.form->FileListBox1->ItemIndex(), 1);
    EXPECT_EQ(f.device->openPath, f.path("b.wav"));
    EXPECT_EQ(f.device->mode(), MediaMode::Playing);
    EXPECT_EQ(f.transportFlags(), "101");
}

TEST(Stepping, OnAnEmptyListBackAndNextShowTheDeviceError)
{
    FormFixture f({});
    f.device->failOpen("", "No file name given");
    f.run(&TForm1::btnNextClick, f.form->btnNext);
    f.run(&TForm1::btnBackClick, f.form->btnBack);
    EXPECT_EQ(f.shownErrors, QStringList({"No file name given.", "No file name given."}));
    EXPECT_EQ(f.form->FileListBox1->ItemIndex(), -1);
    // And the timer never advances on an empty list.
    f.form->Gauge1->setProgress(100);
    f.tick();
    EXPECT_EQ(f.shownErrors.size(), 2);
}

} // namespace
