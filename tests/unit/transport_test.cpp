// The transport actions over the real window, driven by real clicks and keys,
// with a scripted device so every mode is exact.

#include "FileList.h"
#include "MediaPlayer.h"
#include "ProgressGauge.h"
#include "SpeedButton.h"
#include "WindowFixture.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

const QStringList kFiles{"a.wav", "b.wav", "c.wav"};

TEST(Transport, StartsWithEveryButtonOffAndNothingSelected)
{
    WindowFixture f(kFiles);
    EXPECT_EQ(f.controls.fileList->ItemIndex(), -1);
    EXPECT_EQ(f.controls.fileList->Count(), 3);
    for (SpeedButton *button : {f.controls.pauseButton, f.controls.playButton, f.controls.stopButton,
                                 f.controls.backButton, f.controls.nextButton})
        EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
    EXPECT_EQ(f.controls.progressGauge->Progress(), 0);
    EXPECT_TRUE(f.device->calls.isEmpty());
}

TEST(Transport, ClickingAFileOpensAndPlaysItAtOnce)
{
    WindowFixture f(kFiles);
    f.clickRow(1);
    EXPECT_EQ(f.device->calls, QStringList({"open " + f.path("b.wav"), "play"}));
    EXPECT_EQ(f.controls.mediaPlayer->FileName, f.path("b.wav"));
    EXPECT_EQ(f.device->mode(), MediaMode::Playing);
    EXPECT_EQ(f.transportFlags(), "101");
    // Back and Next become usable once a file plays.
    EXPECT_TRUE(f.controls.backButton->isEnabled());
    EXPECT_TRUE(f.controls.nextButton->isEnabled());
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
    WindowFixture f(kFiles);
    f.clickRow(0);
    f.device->calls.clear();
    for (const char *click : c.clicks) {
        const QString name = QString::fromLatin1(click);
        f.clickButton(f.window->findChild<SpeedButton *>(name));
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
        StateCase{"Paused", {"pauseButton"}, "011", MediaMode::Paused, {"pause"}},
        StateCase{"PlayResumes", {"pauseButton", "playButton"}, "101", MediaMode::Playing,
                  {"pause", "pause"}},
        StateCase{"StoppedFromPlaying", {"stopButton"}, "010", MediaMode::Stopped, {"stop"}},
        StateCase{"StoppedFromPaused", {"pauseButton", "stopButton"}, "010", MediaMode::Stopped,
                  {"pause", "stop"}},
        StateCase{"PlayAfterStopReopens", {"stopButton", "playButton"}, "101", MediaMode::Playing,
                  {"stop", "open $a", "play"}},
        StateCase{"PausedAgainAfterResume", {"pauseButton", "playButton", "pauseButton"}, "011",
                  MediaMode::Paused, {"pause", "pause", "pause"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Transport, StopResetsTheGauge)
{
    WindowFixture f(kFiles);
    f.clickRow(0);
    f.controls.progressGauge->setProgress(42);
    f.clickButton(f.controls.stopButton);
    EXPECT_EQ(f.controls.progressGauge->Progress(), 0);
}

TEST(Transport, ClickingTheSelectedEntryAgainDoesNothing)
{
    WindowFixture f(kFiles);
    f.clickRow(2);
    f.clickRow(2);
    EXPECT_EQ(f.device->calls, QStringList({"open " + f.path("c.wav"), "play"}));
}

TEST(Transport, ArrowKeysPlayEachNewlySelectedFile)
{
    WindowFixture f(kFiles);
    f.clickRow(0);
    f.pressKey(Qt::Key_Down);
    f.pressKey(Qt::Key_Down);
    EXPECT_EQ(f.device->calls, QStringList({"open " + f.path("a.wav"), "play",
                                            "open " + f.path("b.wav"), "play",
                                            "open " + f.path("c.wav"), "play"}));
    EXPECT_EQ(f.controls.fileList->ItemIndex(), 2);
}

TEST(Transport, SelectingAnotherFileWhilePausedReplacesIt)
{
    WindowFixture f(kFiles);
    f.clickRow(0);
    f.clickButton(f.controls.pauseButton);
    f.clickRow(1);
    EXPECT_EQ(f.device->openPath, f.path("b.wav"));
    EXPECT_EQ(f.device->mode(), MediaMode::Playing);
    EXPECT_EQ(f.transportFlags(), "101");
}

TEST(Transport, PauseAfterTheFileEndedChangesNothing)
{
    WindowFixture f(kFiles);
    f.clickRow(2); // the last entry, so the end starts no other file
    f.device->finish();
    // The run has ended, so Pause is off; its action changes nothing either.
    EXPECT_EQ(f.transportFlags(), "010");
    f.run(&PlayerHandlers::onPauseClicked);
    EXPECT_EQ(f.transportFlags(), "010");
    EXPECT_EQ(f.device->mode(), MediaMode::Stopped);
    EXPECT_TRUE(f.shownErrors.isEmpty());
}

TEST(Transport, FailedOpenShowsTheErrorAndKeepsTheButtons)
{
    WindowFixture f(kFiles);
    f.clickRow(0);
    f.device->failOpen(f.path("b.wav"), "Could not determine type of stream.");
    f.clickRow(1);
    EXPECT_EQ(f.shownErrors, QStringList({"Could not determine type of stream."}));
    EXPECT_FALSE(f.device->isOpen());
    EXPECT_EQ(f.controls.mediaPlayer->FileName, f.path("b.wav"));
    EXPECT_EQ(f.transportFlags(), "101");

    // Stop then finds no open file: the gauge is reset, the error follows,
    // and the buttons stay.
    f.controls.progressGauge->setProgress(30);
    f.clickButton(f.controls.stopButton);
    EXPECT_EQ(f.controls.progressGauge->Progress(), 0);
    EXPECT_EQ(f.shownErrors.last(), "No MCI device open.");
    EXPECT_EQ(f.transportFlags(), "101");
}

// The device tells of a failed open after the click has returned: the
// buttons go back to what they showed before it, as for a failure raised at
// once, and the box shows.
TEST(Transport, AnOpenThatFailsLaterPutsTheButtonsBack)
{
    const struct {
        const char *before;
        const char *flags; // Pause, Play, Stop before the click
    } cases[] = {{"stopped", "010"}, {"paused", "011"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.before);
        WindowFixture f(kFiles);
        f.clickRow(0);
        f.clickButton(std::string_view(c.before) == "stopped" ? f.controls.stopButton : f.controls.pauseButton);
        ASSERT_EQ(f.transportFlags(), c.flags);
        f.clickRow(1);
        EXPECT_EQ(f.transportFlags(), "101");
        f.device->reportFailure(f.path("b.wav") + ": Could not determine type of stream.");
        EXPECT_EQ(f.shownErrors, QStringList({f.path("b.wav") + ": Could not determine type of stream."}));
        EXPECT_EQ(f.transportFlags(), c.flags);
    }
}

TEST(Transport, PauseWithNoFileOpenRaisesAfterItsButtonChanges)
{
    WindowFixture f(kFiles);
    f.run(&PlayerHandlers::onPauseClicked);
    EXPECT_EQ(f.shownErrors, QStringList({"No MCI device open."}));
    EXPECT_EQ(f.transportFlags(), "000");
}

TEST(Transport, PlayWithNothingSelectedAndNothingStoredShowsTheDeviceError)
{
    WindowFixture f(kFiles);
    f.device->failOpen("", "No file name given");
    f.run(&PlayerHandlers::onPlayClicked);
    EXPECT_EQ(f.shownErrors, QStringList({"No file name given."}));
    EXPECT_EQ(f.transportFlags(), "000");
}

} // namespace
