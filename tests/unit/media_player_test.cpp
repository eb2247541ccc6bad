// The media device control raises its own end event, as the other controls
// raise theirs.

#include "ErrorBox.h"
#include "FakeMediaDevice.h"
#include "MediaPlayer.h"

#include <gtest/gtest.h>

#include <memory>

TEST(MediaPlayerControl, TheEndOfAFileRaisesOnEnd)
{
    auto owned = std::make_unique<FakeMediaDevice>();
    FakeMediaDevice *device = owned.get();
    MediaPlayer player(nullptr, std::move(owned));
    int ends = 0;
    player.OnEnd = [&] { ++ends; };
    player.FileName = QStringLiteral("/a.wav");
    player.Open();
    player.Play();

    device->finish();
    ASSERT_EQ(ends, 1);
    EXPECT_TRUE(player.EndedOnItsOwn());

    device->failPartWay(QStringLiteral("Internal data stream error."));
    EXPECT_EQ(ends, 2) << "an error part-way ends the file too";
}

TEST(MediaPlayerControl, WithNoHandlerTheEndIsOnlyNoted)
{
    auto owned = std::make_unique<FakeMediaDevice>();
    FakeMediaDevice *device = owned.get();
    MediaPlayer player(nullptr, std::move(owned));
    player.FileName = QStringLiteral("/a.wav");
    player.Open();
    player.Play();
    device->finish();
    EXPECT_TRUE(player.EndedOnItsOwn());
    EXPECT_EQ(player.Mode(), MediaMode::Stopped);
}

// A failure the device reports after the command returned shows its box and
// leaves the run's order as a failure raised at once by the open would: a
// file of a run that fails lets the run go on, a file the user asked for
// starts nothing, and the sound output failing ends the run.
TEST(MediaPlayerControl, AFailureReportedLaterSetsTheRunAsOneRaisedAtOnce)
{
    using Run = MediaPlayer::RunOrder;
    const struct {
        const char *why;
        Run before;
        bool soundOutput;
        Run after;
    } cases[] = {
        {"a file of the run", Run::Advance, false, Run::Advance},
        {"a file the user clicked", Run::None, false, Run::None},
        {"the sound output during a run", Run::Advance, true, Run::End},
        {"the sound output for the user's file", Run::None, true, Run::End},
    };
    QStringList shown;
    ErrorBox::setPresenter([&](const QString &text) { shown << text; });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        auto owned = std::make_unique<FakeMediaDevice>();
        FakeMediaDevice *device = owned.get();
        MediaPlayer player(nullptr, std::move(owned));
        player.Run = c.before;
        player.FileName = QStringLiteral("/a.wav");
        player.Open();
        player.Play();
        EXPECT_EQ(player.Run, Run::None) << "an open under way clears the order";
        shown.clear();
        device->reportFailure(QStringLiteral("/a.wav: Could not determine type of stream."), c.soundOutput);
        EXPECT_EQ(shown, QStringList({QStringLiteral("/a.wav: Could not determine type of stream.")}));
        EXPECT_EQ(player.Run, c.after);
        EXPECT_EQ(player.Mode(), MediaMode::NotReady);
    }
    ErrorBox::setPresenter({});
}
