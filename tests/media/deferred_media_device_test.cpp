// The player's media device before and after its module loads: until then it
// answers as a device with no file open, and a module that will not load is
// reported by open with the reason.

#include "DeferredMediaDevice.h"
#include "PlayerError.h"
#include "RaisedError.h"
#include "QtPrinters.h"
#include "Settle.h"
#include "TestMedia.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kNoFileOpen = QString::fromLatin1(kNoDeviceOpen);

struct BadModule {
    const char *what;
    QByteArray content; // empty: no file at all
    const char *reason; // a piece of the message
};

class DeferredMediaDeviceBadModule : public testing::TestWithParam<BadModule> {};

TEST_P(DeferredMediaDeviceBadModule, AnswersAsNoFileOpenAndOpenSaysWhyTheModuleDidNotLoad)
{
    const BadModule &bad = GetParam();
    QTemporaryDir dir;
    const QString modulePath = dir.filePath(QStringLiteral("libplayer-gstreamer.so"));
    if (!bad.content.isEmpty())
        testmedia::writeBytes(modulePath, bad.content);
    const QString wav = dir.filePath(QStringLiteral("a.wav"));
    testmedia::writeTone(wav, 440, 200);

    DeferredMediaDevice device({modulePath});
    device.load();
    EXPECT_FALSE(device.isOpen());
    EXPECT_EQ(device.mode(), MediaMode::NotReady);
    EXPECT_EQ(device.positionMs(), 0);
    EXPECT_FALSE(device.hasEnded());
    EXPECT_FALSE(device.takePlaybackError().has_value());
    EXPECT_EQ(errorOf([&] { device.play(); }), kNoFileOpen);
    EXPECT_EQ(errorOf([&] { device.pause(); }), kNoFileOpen);
    EXPECT_EQ(errorOf([&] { device.stop(); }), kNoFileOpen);
    EXPECT_EQ(errorOf([&] { device.lengthMs(); }), kNoFileOpen);
    device.close();

    // Each open tries again and says the same.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const QString message = openFailure(device, wav);
        EXPECT_TRUE(message.startsWith(QStringLiteral("The player's media module cannot be loaded"))) << message.toStdString();
        EXPECT_TRUE(message.contains(modulePath)) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromLatin1(bad.reason))) << message.toStdString();
        EXPECT_FALSE(device.isOpen());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modules, DeferredMediaDeviceBadModule,
    testing::Values(BadModule{"missing", {}, "is missing"},
                    BadModule{"not a library", QByteArray(4096, 'x'), "invalid ELF header"}),
    [](const testing::TestParamInfo<BadModule> &info) {
        return QString::fromLatin1(info.param.what).replace(QLatin1Char(' '), QLatin1Char('_')).toStdString();
    });

// The module built with the player, found at the second place tried: open
// reaches the GStreamer device, whose own checks answer.
TEST(DeferredMediaDevice, ForwardsToTheDeviceOfTheModuleFoundInTurn)
{
    QTemporaryDir dir;
    DeferredMediaDevice device({dir.filePath(QStringLiteral("absent/libplayer-gstreamer.so")),
                                QStringLiteral(PLAYER_TEST_MEDIA_MODULE)});
    const QString missing = dir.filePath(QStringLiteral("gone.wav"));
    const QString message = openFailure(device, missing);
    EXPECT_TRUE(message.contains(QStringLiteral("gone.wav"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("No such file or directory"))) << message.toStdString();

    QDir(dir.path()).mkdir(QStringLiteral("folder.wav"));
    const QString folderMessage = openFailure(device, dir.filePath(QStringLiteral("folder.wav")));
    EXPECT_TRUE(folderMessage.contains(QStringLiteral("folder.wav"))) << folderMessage.toStdString();
    EXPECT_FALSE(folderMessage.contains(QStringLiteral("media module"))) << folderMessage.toStdString();
    EXPECT_FALSE(device.isOpen());
    EXPECT_EQ(device.mode(), MediaMode::NotReady);
    EXPECT_EQ(errorOf([&] { device.play(); }), kNoFileOpen);
}

} // namespace
