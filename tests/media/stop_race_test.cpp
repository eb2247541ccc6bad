// The end of a stream that reaches the bus while Stop waits for the sinks
// comes after the user's Stop: the file is not ended, nobody is told, and
// the next tick neither shows 100 nor moves on.

#include "GstHooks.h"
#include "GstMediaDevice.h"
#include "PumpUntil.h"
#include "Settle.h"
#include "TestMedia.h"

#include <QTemporaryDir>

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <atomic>

namespace {

// Armed by the test: at the pipeline's next step from PLAYING to PAUSED, an
// end of stream is posted on its bus, on the thread that asked for the
// step, before the step itself runs. Stop is that thread.
std::atomic<bool> endOnNextPause{false};

void onChangeStatePre(GstTracer *, guint64, GstElement *element, GstStateChange transition)
{
    if (transition == GST_STATE_CHANGE_PLAYING_TO_PAUSED && GST_IS_PIPELINE(element) && endOnNextPause.exchange(false))
        gst_element_post_message(element, gst_message_new_eos(GST_OBJECT(element)));
}

void installEndOnPause() { addGstHook("element-change-state-pre", G_CALLBACK(onChangeStatePre)); }

} // namespace

TEST(StopRace, AnEndArrivingWhileStopRunsDoesNotEndTheFile)
{
    installEndOnPause();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("long.wav"));
    testmedia::writeTone(file, 440, 3000);
    GstMediaDevice device{{QStringLiteral("fakesink sync=true"), QStringLiteral("fakesink sync=true")}};
    int endNotices = 0;
    device.setEndListener([&] { ++endNotices; });
    openSettled(device, file);
    device.play();
    ASSERT_TRUE(pumpUntil([&] { return device.positionMs() >= 200; }, 2000));

    endOnNextPause = true;
    device.stop();
    // Settled, the engine has handled the end posted during Stop, and the
    // window any notice it gave.
    ASSERT_TRUE(settle(device));
    EXPECT_FALSE(endOnNextPause) << "the end was posted during Stop";

    EXPECT_FALSE(device.hasEnded());
    EXPECT_EQ(endNotices, 0);
    EXPECT_EQ(device.mode(), MediaMode::Stopped);
    EXPECT_LT(device.positionMs(), 1500) << "the position stays where Stop left it";

    // Play goes on from there, and the file still ends on its own.
    device.play();
    EXPECT_EQ(device.mode(), MediaMode::Playing);
    EXPECT_TRUE(pumpUntil([&] { return endNotices == 1; }, 5000));
    EXPECT_TRUE(device.hasEnded());
}
