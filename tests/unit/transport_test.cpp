// The transport actions over the real window, driven by real clicks and keys,
// with a scripted device so every mode is exact.

#include "FormFixture.h"
#include "TFileListBox.h"
#include "TGauge.h"
#include "TMediaPlayer.h"
#include "TSpeedButton.h"

#include <gtest/gtest.h>

namespace {

const QStringList kFiles{"a.wav", "b.wav", "c.wav"};

TEST(Transport, StartsWithEveryButtonOffAndNothingSelected)
{
    FormFixture f(kFiles);
    EXPECT_EQ(f.form->FileListBox1->ItemIndex(), -1);
    EXPECT_EQ(f.form->FileListBox1->Count(), 3);
    for (TSpeedButton *button : {f.form->btnPause, f.form->btnPlay, f.form->btnStop,
                                 f.form->btnBack, f.form->btnNext})
        EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
    EXPECT_EQ(f.form->Gauge1->Progress(), 0);
    EXPECT_TRUE(f.device->calls.isEmpty());
}

TEST(Transport, ClickingAFileOpensAndPlaysItAtOnce)
{
    FormFixture f(kFiles);
    f.clickRow(1);
    EXPECT_EQ(f.device->calls, QStringList({"open " + f.path("b.wav"), "play"}));
    EXPECT_EQ(f.form->MediaPlayer1->FileName, f.path("b.wav"));
    EXPECT_EQ(f.device->mode(), MediaMode::Playing);
    EXPECT_EQ(f.transportFlags(), "101");
    // Back and Next become usable once a file plays.
    EXPECT_TRUE(f.form->btnBack->isEnabled());
    EXPECT_TRUE(f.form->btnNext->isEnabled());
}

// Each row: the buttons clicked after a file was selected, then the Pause,
// Play and Stop flags, the device's mode and the calls those clicks made.
struct StateCase {
    const char *name;
    std::vector<const char *> clicks;
    const char *flags;
    MediaMode mode;
    QStringList calls;
};

class TransportStates : public ::testing::TestWithParam<StateCase> {};

TEST_P(TransportStates, FollowTheDevice)
{
    const StateCase &c = GetParam();
    FormFixture f(kFiles);
    f.clickRow(0);
    f.device->calls.clear();
    for (const char *click : c.clicks) {
        const QString name = QString::fromLatin1(click);
        f.clickButton(f.form->findChild<TSpeedButton *>(name));
    }
    EXPECT_EQ(f.transportFlags().toStdString(), c.flags);
    EXPECT_EQ(f.device->mode(), c.mode);
    QStringList expected;
    for (QString call : c.calls)
        expected << call.replace("$a", f.path("a.wav"));
    EXPECT_EQ(f.device->calls, expected);
    EXPECT_TRUE(f.shownErrors.isEmpty()) << f.shownErrors.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, TransportStates,
    ::testing::Values(
        StateCase{"Playing", {}, "101", MediaMode::Playing, {}},
        StateCase{"Paused", {"btnPause"}, "011", MediaMode::Paused, {"pause"}},
        StateCase{"PlayResumes", {"btnPause", "btnPlay"}, "101", MediaMode::Playing,
                  {"pause", "pause"}},
        StateCase{"StoppedFromPlaying", {"btnStop"}, "010", MediaMode::Stopped, {"stop"}},
        StateCase{"StoppedFromPaused", {"btnPause", "btnStop"}, "010", MediaMode::Stopped,
                  {"pause", "stop"}},
        StateCase{"PlayAfterStopReopens", {"btnStop", "btnPlay"}, "101", MediaMode::Playing,
                  {"stop", "open $a", "play"}},
        StateCase{"PausedAgainAfterResume", {"btnPause", "btnPlay", "btnPause"}, "011",
                  MediaMode::Paused, {"pause", "pause", "pause"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Transport, StopResetsTheGauge)
{
    FormFixture f(kFiles);
    f.clickRow(0);
    f.form->Gauge1->setProgress(42);
    f.clickButton(f.form->btnStop);
    EXPECT_EQ(f.form->Gauge1->Progress(), 0);
}

TEST(Transport, ClickingTheSelectedEntryAgainDoesNothing)
{
    FormFixture f(kFiles);
    f.clickRow(2);
    f.clickRow(2);
    EXPECT_EQ(f.device->calls, QStringList({"open " + f.path("c.wav"), "play"}));
}

TEST(Transport, ArrowKeysPlayEachNewlySelectedFile)
{
    FormFixture f(kFiles);
    f.clickRow(0);
    f.pressKey(Qt::Key_Down);
    f.pressKey(Qt::Key_Down);
    EXPECT_EQ(f.device->calls, QStringList({"open " + f.path("a.wav"), "play",
                                            "open " + f.path("b.wav"), "play",
                                            "open " + f.path("c.wav"), "play"}));
    EXPECT_EQ(f.form->FileListBox1->ItemIndex(), 2);
}

TEST(Transport, SelectingAnotherFileWhilePausedReplacesIt)
{
    FormFixture f(kFiles);
    f.clickRow(0);
    f.clickButton(f.form->btnPause);
    f.clickRow(1);
    EXPECT_EQ(f.device->openPath, f.path("b.wav"));
    EXPECT_EQ(f.device->mode(), MediaMode::Playing);
    EXPECT_EQ(f.transportFlags(), "101");
}

TEST(Transport, PauseAfterTheFileEndedChangesNothing)
{
    FormFixture f(kFiles);
    f.clickRow(2); // the last entry, so the end starts no other file
    f.device->finish();
    // The run has ended, so Pause is off; its action changes nothing either.
    EXPECT_EQ(f.transportFlags(), "010");
    f.run(&TForm1::btnPauseClick, f.form->btnPause);
    EXPECT_EQ(f.transportFlags(), "010");
    EXPECT_EQ(f.device->mode(), MediaMode::Stopped);
    EXPECT_TRUE(f.shownErrors.isEmpty());
}

TEST(Transport, FailedOpenShowsTheErrorAndKeepsTheButtons)
{
    FormFixture f(kFiles);
    f.clickRow(0);
    f.device->failOpen(f.path("b.wav"), "Could not determine type of stream.");
    f.clickRow(1);
    EXPECT_EQ(f.shownErrors, QStringList({"Could not determine type of stream."}));
    EXPECT_FALSE(f.device->isOpen());
    EXPECT_EQ(f.form->MediaPlayer1->FileName, f.path("b.wav"));
    EXPECT_EQ(f.transportFlags(), "101");

    // Stop then finds no open file: the gauge is reset, the error follows,
    // and the buttons stay.
    f.form->Gauge1->setProgress(30);
    f.clickButton(f.form->btnStop);
    EXPECT_EQ(f.form->Gauge1->Progress(), 0);
    EXPECT_EQ(f.shownErrors.last(), "No MCI device open.");
    EXPECT_EQ(f.transportFlags(), "101");
}

TEST(Transport, PauseWithNoFileOpenRaisesAfterItsButtonChanges)
{
    FormFixture f(kFiles);
    f.run(&TForm1::btnPauseClick, f.form->btnPause);
    EXPECT_EQ(f.shownErrors, QStringList({"No MCI device open."}));
    EXPECT_EQ(f.transportFlags(), "000");
}

TEST(Transport, PlayWithNothingSelectedAndNothingStoredShowsTheDeviceError)
{
    FormFixture f(kFiles);
    f.device->failOpen("", "No file name given");
    f.run(&TForm1::btnPlayClick, f.form->btnPlay);
    EXPECT_EQ(f.shownErrors, QStringList({"No file name given."}));
    EXPECT_EQ(f.transportFlags(), "000");
}

} // namespace
