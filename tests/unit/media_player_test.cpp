// The media device control raises its own end event, as the other controls
// raise theirs.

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
