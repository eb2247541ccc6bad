// The media device control raises its own end event, as the other controls
// raise theirs.

#include "FakeMediaDevice.h"
#include "TMediaPlayer.h"

#include <gtest/gtest.h>

#include <memory>

TEST(MediaPlayerControl, TheEndOfAFileRaisesOnEndWithTheControlAsSender)
{
    auto owned = std::make_unique<FakeMediaDevice>();
    FakeMediaDevice *device = owned.get();
    TMediaPlayer player(nullptr, std::move(owned));
    QList<QObject *> senders;
    player.OnEnd = [&](QObject *sender) { senders << sender; };
    player.FileName = QStringLiteral("/a.wav");
    player.Open();
    player.Play();

    device->finish();
    ASSERT_EQ(senders.size(), 1);
    EXPECT_EQ(senders.first(), &player);
    EXPECT_TRUE(player.EndedOnItsOwn());

    device->failPartWay(QStringLiteral("Internal data stream error."));
    EXPECT_EQ(senders.size(), 2) << "an error part-way ends the file too";
}

TEST(MediaPlayerControl, WithNoHandlerTheEndIsOnlyNoted)
{
    auto owned = std::make_unique<FakeMediaDevice>();
    FakeMediaDevice *device = owned.get();
    TMediaPlayer player(nullptr, std::move(owned));
    player.FileName = QStringLiteral("/a.wav");
    player.Open();
    player.Play();
    device->finish();
    EXPECT_TRUE(player.EndedOnItsOwn());
    EXPECT_EQ(player.Mode(), MediaMode::Stopped);
}
