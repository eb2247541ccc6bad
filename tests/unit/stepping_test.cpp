// The progress update and the stepping actions over the real window, with a
// scripted device whose positions and ends the test sets exactly.

#include "ErrorBox.h"
#include "FileList.h"
#include "FolderBox.h"
#include "MediaPlayer.h"
#include "ProgressGauge.h"
#include "SpeedButton.h"
#include "WindowFixture.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Drives the player through a real window over a scripted device and checks when the run moves
// from one file to the next and when it stays put. A test builds its own WindowFixture, clicks a
// row to start a file, then sets a position, an end or a failure on the device and lets the
// progress update run. The device's end notice runs that update at once, while other steps wait
// for an explicit tick. Results are read from the list's selection, the gauge, the button flags
// and the device's call log, which tests clear after the setup so that only later calls count.
const QStringList kFiles{"a.wav", "b.wav", "c.wav"};

TEST(Progress, GaugeFollowsThePlayingFileAndKeepsItsValueWhenPausedOrStopped)
{
    WindowFixture f(kFiles);
    f.device->lengthOnOpen = 200;
    f.clickRow(0);
    // With a length of 200, position 1 is 0.5 percent and shows 0, while 3 is 1.5 percent and
    // shows 2, so neither cutting off nor rounding halves up would pass. Position 199 is 99.5
    // percent and must still show 99, because 100 is what the gauge shows once a file has ended.
    const std::pair<std::int32_t, int> ticks[] = {{1, 0}, {3, 2}, {100, 50}, {198, 99}, {199, 99}};
    for (const auto &[position, percent] : ticks) {
        f.device->setPositionMs(position);
        f.tick();
        EXPECT_EQ(f.controls.progressGauge->Progress(), percent) << "position " << position;
    }
    f.clickButton(f.controls.pauseButton);
    // Position 10 would be 5 percent, so a gauge still at 99 proves that the tick did not take the
    // position while paused.
    f.device->setPositionMs(10);
    f.tick();
    EXPECT_EQ(f.controls.progressGauge->Progress(), 99);
    f.clickButton(f.controls.stopButton);
    f.tick();
    EXPECT_EQ(f.controls.progressGauge->Progress(), 0);
    EXPECT_EQ(f.controls.fileList->ItemIndex(), 0);
}

TEST(Stepping, TheEndOfAFileAdvancesToTheNextAtOnce)
{
    WindowFixture f(kFiles);
    f.clickRow(0);
    f.device->calls.clear();
    f.device->finish(); // the device's end notice runs the progress update
    EXPECT_EQ(f.controls.fileList->ItemIndex(), 1);
    EXPECT_EQ(f.device->calls, QStringList({"open " + f.path("b.wav"), "play"}));
    // The gauge keeps the finished file's 100 although b.wav is already playing; the next tick
    // replaces it with the new file's own percentage.
    EXPECT_EQ(f.controls.progressGauge->Progress(), 100);
    f.device->setPositionMs(10);
    f.tick();
    EXPECT_EQ(f.controls.progressGauge->Progress(), 1);
}

TEST(Stepping, AfterTheRunMovedOnGoingBackPlaysTheEarlierFileAgain)
{
    WindowFixture f(kFiles);
    f.clickRow(0);
    f.device->finish();
    ASSERT_EQ(f.controls.fileList->ItemIndex(), 1);
    // The run moved the selection to row 1 by itself, so Up is a real change of selection and
    // opens a.wav again, although it has already been played.
    f.pressKey(Qt::Key_Up);
    EXPECT_EQ(f.controls.fileList->ItemIndex(), 0);
    EXPECT_EQ(f.device->openPath, f.path("a.wav"));
    EXPECT_EQ(f.device->mode(), MediaMode::Playing);
}

TEST(Stepping, NoAdvanceWhilePausedOrAfterStop)
{
    WindowFixture f(kFiles);
    f.clickRow(0);
    f.device->setPositionMs(999);
    f.clickButton(f.controls.pauseButton);
    f.tick();
    f.clickButton(f.controls.stopButton);
    f.tick();
    EXPECT_EQ(f.controls.fileList->ItemIndex(), 0);
    EXPECT_EQ(f.controls.progressGauge->Progress(), 0);
}

TEST(Stepping, TheRunEndsAfterTheLastEntry)
{
    WindowFixture f(kFiles);
    f.clickRow(2);
    f.device->calls.clear();
    f.device->finish();
    // The gauge stays at 100 through these ticks, so they check that a full gauge alone does not
    // restart or advance an ended run.
    for (int i = 0; i < 3; ++i)
        f.tick();
    EXPECT_TRUE(f.device->calls.isEmpty()) << f.device->calls.join(", ").toStdString();
    EXPECT_EQ(f.controls.fileList->ItemIndex(), 2);
    EXPECT_EQ(f.controls.progressGauge->Progress(), 100);
    // The buttons show what Stop shows, and Play replays the selected entry.
    EXPECT_EQ(f.transportFlags(), "010");
    EXPECT_TRUE(f.controls.backButton->isEnabled());
    EXPECT_TRUE(f.controls.nextButton->isEnabled());
    f.clickButton(f.controls.playButton);
    EXPECT_EQ(f.device->calls, QStringList({"open " + f.path("c.wav"), "play"}));
    EXPECT_EQ(f.device->mode(), MediaMode::Playing);
    EXPECT_EQ(f.transportFlags(), "101");
}

// Once the run has ended, what the user does next plays nothing unless it
// asks for a file: the gauge's 100 is no order to move on.
struct AfterTheEndCase {
    // Becomes part of the generated test's name, so it must be unique in the table and hold only
    // characters GoogleTest accepts there.
    const char *name;
    // Takes the fixture as an argument because the window does not exist yet when the table is
    // built.
    std::function<void(WindowFixture &)> act;
    QStringList expectedCalls; // file names relative to the folder
};

class AfterTheRunEnded : public ::testing::TestWithParam<AfterTheEndCase> {};

TEST_P(AfterTheRunEnded, NothingStartsByItself)
{
    const AfterTheEndCase &c = GetParam();
    WindowFixture f({"a.wav", "b.wav", "c.wav", "d.mid"});
    // Makes a click on row 1 an open that fails: the log then holds the open but no play, and the
    // ticks that follow must not go on to c.wav.
    f.device->failOpen(f.path("b.wav"), "Could not determine type of stream.");
    f.clickRow(3); // the last entry
    f.device->finish();
    ASSERT_EQ(f.transportFlags(), "010");
    f.device->calls.clear();
    c.act(f);
    // The reload, mask and folder cases change the listing, so the ticks must run against the
    // finished list to show that new entries start nothing.
    f.waitForListing();
    for (int i = 0; i < 5; ++i)
        f.tick();
    QStringList expected;
    // The table cannot know the fixture's folder, so the full path is put in here: "open b.wav"
    // loses its first five characters and gets the path of b.wav, while "stop" is compared as it
    // stands.
    for (const QString &call : c.expectedCalls)
        expected << (call.startsWith("open ") ? "open " + f.path(call.mid(5)) : call);
    EXPECT_EQ(f.device->calls, expected);
    EXPECT_NE(f.device->mode(), MediaMode::Playing);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AfterTheRunEnded,
    ::testing::Values(
        AfterTheEndCase{"Reload", [](WindowFixture &f) { f.reloadList(); }, {}},
        AfterTheEndCase{"NewMask",
                        [](WindowFixture &f) { f.controls.fileList->setMask("*.WAV"); }, {}},
        AfterTheEndCase{"TypedFolder",
                        [](WindowFixture &f) {
                            f.controls.folderBox->setText(f.folder.path() + "/*.MID");
                            f.run(&PlayerHandlers::applyFolderBox);
                        },
                        {}},
        AfterTheEndCase{"UnplayableRowClicked", [](WindowFixture &f) { f.clickRow(1); },
                        {"open b.wav"}},
        AfterTheEndCase{"StopAction",
                        [](WindowFixture &f) { f.run(&PlayerHandlers::onStopClicked); },
                        {"stop"}}),
    [](const auto &info) { return std::string(info.param.name); });

// A failed open moves the run on only when the run itself asked for the file. Here the user's
// click on row 2 replaced the playing a.wav, so five ticks must neither open another file nor
// repeat the error.
TEST(Stepping, AFailedOpenStartedByTheUserMidRunStartsNothing)
{
    WindowFixture f(kFiles);
    f.device->failOpen(f.path("c.wav"), "Resource not found.");
    f.clickRow(0);
    f.clickRow(2);
    f.device->calls.clear();
    for (int i = 0; i < 5; ++i)
        f.tick();
    EXPECT_TRUE(f.device->calls.isEmpty()) << f.device->calls.join(", ").toStdString();
    EXPECT_EQ(f.shownErrors, QStringList({"Resource not found."}));
}

TEST(Stepping, AfterAReloadTheRunGoesOnWithTheFirstEntry)
{
    WindowFixture f(kFiles);
    f.clickRow(1);
    // The reload drops the selection to -1, so the step at the end goes to -1 + 1 = 0 and plays
    // a.wav, not the c.wav that followed b.wav before.
    f.reloadList(); // nothing selected now; the file plays on
    EXPECT_EQ(f.device->mode(), MediaMode::Playing);
    f.device->finish();
    EXPECT_EQ(f.controls.fileList->ItemIndex(), 0);
    EXPECT_EQ(f.device->openPath, f.path("a.wav"));
}

TEST(Stepping, AFileThatFailsToOpenShowsOneBoxThenTheRunMovesOnPerTick)
{
    WindowFixture f(kFiles);
    f.device->failOpen(f.path("b.wav"), "Resource not found.");
    // This replaces the presenter in use, so it has to add to shownErrors itself for the checks
    // below to see the box.
    ErrorBox::setPresenter([&](const QString &text) {
        f.shownErrors << text;
        // The timer keeps firing inside a modal box; none of its ticks act.
        for (int i = 0; i < 3; ++i)
            f.tick();
    });
    f.clickRow(0);
    f.device->finish();
    EXPECT_EQ(f.shownErrors, QStringList({"Resource not found."}));
    EXPECT_EQ(f.controls.fileList->ItemIndex(), 1);
    // The failed open leaves the gauge at 100 with b.wav selected, and from that state the next
    // tick steps on to row 2.
    EXPECT_EQ(f.controls.progressGauge->Progress(), 100);

    f.tick();
    EXPECT_EQ(f.controls.fileList->ItemIndex(), 2);
    EXPECT_EQ(f.device->openPath, f.path("c.wav"));
    EXPECT_EQ(f.shownErrors.size(), 1);
}

TEST(Stepping, AnErrorPartWayIsShownOnceAndTheRunGoesOn)
{
    WindowFixture f(kFiles);
    f.clickRow(0);
    f.device->failPartWay("Internal data stream error.");
    EXPECT_EQ(f.shownErrors, QStringList({"Internal data stream error."}));
    EXPECT_EQ(f.controls.progressGauge->Progress(), 100);
    // Unlike a normal end, an error part-way leaves the selection where it is; the move to b.wav
    // takes a separate tick.
    EXPECT_EQ(f.controls.fileList->ItemIndex(), 0);
    f.tick();
    EXPECT_EQ(f.controls.fileList->ItemIndex(), 1);
    EXPECT_EQ(f.device->openPath, f.path("b.wav"));
    EXPECT_EQ(f.shownErrors.size(), 1);
}

// A failure of the sound output, which every file would share, ends the run
// after one box, whether it stops a file part-way or keeps the next from
// opening; the user's next click tries again. A failure of the file itself
// moves the run on.
TEST(Stepping, AFailureOfTheSoundOutputEndsTheRunAfterOneBox)
{
    const struct {
        const char *name;
        std::function<void(WindowFixture &)> fail;
        QStringList opened; // after the failure, by the run alone
    } table[] = {
        {"part-way",
         [](WindowFixture &f) { f.device->failPartWay("pa_stream_cork() failed: Connection terminated", true); },
         {}},
        {"at the next open",
         [](WindowFixture &f) {
             // The last argument, true, marks the failure as one of the sound output. The third
             // row leaves it out for the same file, and there the run goes on to c.wav.
             f.device->failOpen(f.path("b.wav"), "No sound output is available", true);
             f.device->finish();
         },
         {"b.wav"}},
        {"the file itself, at the next open",
         [](WindowFixture &f) {
             f.device->failOpen(f.path("b.wav"), "Could not determine type of stream.");
             f.device->finish();
         },
         {"b.wav", "c.wav"}},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.name);
        WindowFixture f(kFiles);
        f.clickRow(0);
        f.device->calls.clear();
        row.fail(f);
        // Five ticks are more than the three entries need, so a run that wrongly went on would
        // show up as extra opens.
        for (int i = 0; i < 5; ++i)
            f.tick();
        QStringList opened;
        for (const QString &call : f.device->calls)
            if (call.startsWith("open "))
                opened << QFileInfo(call.mid(5)).fileName();
        EXPECT_EQ(opened, row.opened);
        EXPECT_EQ(f.shownErrors.size(), 1) << f.shownErrors.join(" | ").toStdString();
        // Picks the two sound output rows, which list no file or one. In the third row c.wav has
        // opened, so the run has not ended and these checks would not fit.
        if (row.opened.size() < 2) {
            EXPECT_EQ(f.transportFlags(), "010");
            f.device->calls.clear();
            f.clickRow(2);
            EXPECT_EQ(f.device->calls, QStringList({"open " + f.path("c.wav"), "play"}));
        }
    }
}

// Back and Next clicked by the user: the selection they leave and the file
// that plays afterwards.
struct StepCase {
    const char *name;
    int startRow; // -1: nothing clicked
    // Compared with "nextButton" in the test; any other text means Back.
    const char *button;
    int expectedIndex;
    const char *expectedFile; // empty: nothing opened
};

class StepButtons : public ::testing::TestWithParam<StepCase> {};

TEST_P(StepButtons, MoveOneEntryAndPlayIt)
{
    const StepCase &c = GetParam();
    WindowFixture f(kFiles);
    if (c.startRow >= 0)
        f.clickRow(c.startRow);
    // Back and Next stay disabled until a file plays; their actions run anyway.
    SpeedButton *button = QString(c.button) == "nextButton" ? f.controls.nextButton : f.controls.backButton;
    // A click on a disabled button would do nothing, so with no start row the handler is called
    // directly to reach the action itself.
    if (button->isEnabled())
        f.clickButton(button);
    else
        f.run(QString(c.button) == "nextButton" ? &PlayerHandlers::onNextClicked : &PlayerHandlers::onBackClicked);
    EXPECT_EQ(f.controls.fileList->ItemIndex(), c.expectedIndex);
    // Back with nothing selected opens no file, so only its unchanged index of -1 is checked.
    if (*c.expectedFile) {
        EXPECT_EQ(f.device->openPath, f.path(c.expectedFile));
        EXPECT_EQ(f.device->mode(), MediaMode::Playing);
        EXPECT_EQ(f.transportFlags(), "101");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, StepButtons,
    ::testing::Values(StepCase{"NextFromTheFirst", 0, "nextButton", 1, "b.wav"},
                      StepCase{"BackFromTheLast", 2, "backButton", 1, "b.wav"},
                      StepCase{"NextWithNothingSelected", -1, "nextButton", 0, "a.wav"},
                      // Past either end the selection stays and its file replays.
                      StepCase{"NextFromTheLast", 2, "nextButton", 2, "c.wav"},
                      StepCase{"BackFromTheFirst", 0, "backButton", 0, "a.wav"},
                      StepCase{"BackWithNothingSelected", -1, "backButton", -1, ""}),
    [](const auto &info) { return std::string(info.param.name); });

// Next on the last entry and Back on the first replay that entry once, and
// the run goes on from it: after Next it ends there, after Back the second
// entry follows.
TEST(Stepping, PastEitherEndTheEntryReplaysAndTheRunGoesOnFromIt)
{
    const struct {
        const char *name;
        int row;
        // A pointer to the handler, so both rows run the same steps whether or not a button is
        // enabled.
        void (PlayerHandlers::*step)();
        QStringList played; // every file opened from the step on
    } table[] = {
        {"Next on the last", 2, &PlayerHandlers::onNextClicked, {"c.wav"}},
        {"Back on the first", 0, &PlayerHandlers::onBackClicked, {"a.wav", "b.wav", "c.wav"}},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.name);
        WindowFixture f(kFiles);
        f.clickRow(row.row);
        f.device->calls.clear();
        f.run(row.step);
        EXPECT_EQ(f.controls.fileList->ItemIndex(), row.row);
        // Ends one file per pass until nothing plays. Back on the first takes three passes: the
        // end of a.wav starts b.wav, its end starts c.wav, and the last end stops the run. The
        // limit of 5 keeps a run that does not end from looping for good.
        for (int i = 0; i < 5 && f.device->mode() == MediaMode::Playing; ++i) {
            f.device->finish();
            f.tick();
        }
        QStringList opened;
        for (const QString &call : f.device->calls)
            if (call.startsWith("open "))
                opened << QFileInfo(call.mid(5)).fileName();
        EXPECT_EQ(opened, row.played);
        EXPECT_NE(f.device->mode(), MediaMode::Playing);
    }
}

TEST(Stepping, QuickNextsStopAtTheLastEntry)
{
    WindowFixture f({"a.wav", "b.wav", "c.wav", "d.wav", "e.wav"});
    f.clickRow(0);
    f.device->calls.clear();
    // From row 0, four clicks reach row 4 and the other three replay it, which gives the seven
    // opens expected below, with e.wav four times.
    for (int i = 0; i < 7; ++i)
        f.clickButton(f.controls.nextButton);
    QStringList opened;
    for (const QString &call : f.device->calls)
        if (call.startsWith("open "))
            opened << QFileInfo(call.mid(5)).fileName();
    EXPECT_EQ(opened, QStringList({"b.wav", "c.wav", "d.wav", "e.wav", "e.wav", "e.wav", "e.wav"}));
    EXPECT_EQ(f.controls.fileList->ItemIndex(), 4);
}

TEST(Stepping, NextWhilePausedPlaysTheNewEntryInsteadOfResuming)
{
    WindowFixture f(kFiles);
    f.clickRow(0);
    f.clickButton(f.controls.pauseButton);
    // Play would resume a.wav here; Next has to drop the paused file and open b.wav.
    f.clickButton(f.controls.nextButton);
    EXPECT_EQ(f.controls.fileList->ItemIndex(), 1);
    EXPECT_EQ(f.device->openPath, f.path("b.wav"));
    EXPECT_EQ(f.device->mode(), MediaMode::Playing);
    EXPECT_EQ(f.transportFlags(), "101");
}

TEST(Stepping, OnAnEmptyListBackAndNextShowTheDeviceError)
{
    WindowFixture f({});
    // The scripted message has no full stop, but the expected box text does: it is added on the
    // way to the box. Messages that already end in one are shown unchanged.
    f.device->failOpen("", "No file name given");
    f.run(&PlayerHandlers::onNextClicked);
    f.run(&PlayerHandlers::onBackClicked);
    EXPECT_EQ(f.shownErrors, QStringList({"No file name given.", "No file name given."}));
    EXPECT_EQ(f.controls.fileList->ItemIndex(), -1);
    // And the timer never advances on an empty list.
    f.controls.progressGauge->setProgress(100);
    // The gauge was set to 100 by hand, the value that makes a run move on, so a tick that tried
    // to step would show a third error.
    f.tick();
    EXPECT_EQ(f.shownErrors.size(), 2);
}

} // namespace
