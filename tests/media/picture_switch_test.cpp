// The picture window shared by the device's engines: only the open file's
// engine shows in it; a file opened ahead keeps its first frame for its turn.

#include "PictureSwitch.h"

#include <gtest/gtest.h>

#include <QImage>

#include <string>
#include <vector>

namespace {

// The window as the device sees it: what it was told, in order.
struct ScreenLog : VideoOutput {
    void connectDevice(Requests r) override { requests = std::move(r); }
    void showFrame(const QString &title, const QImage &frame, QSize) override
    {
        told.push_back("show " + title.toStdString() + " " + std::to_string(frame.width()));
    }
    void withdraw() override { told.push_back("withdraw"); }
    Requests requests;
    std::vector<std::string> told;
};

QImage frameOfWidth(int width) { return QImage(width, 2, QImage::Format_RGB32); }

// A feed as an engine's picture sink uses it: it connects, then hands frames.
struct Engine {
    explicit Engine(PictureSwitch &pictures) : feed(pictures.newFeed())
    {
        VideoOutput::Requests r;
        r.closed = [this] { ++closed; };
        r.resize = [this](QSize pixels) { resized.push_back(pixels); };
        feed->connectDevice(r);
    }
    std::shared_ptr<VideoOutput> feed;
    int closed = 0;
    std::vector<QSize> resized;
};

TEST(PictureSwitch, OnlyTheOpenFilesEngineShowsAndAFileOpenedAheadShowsItsFirstFrameAtItsTurn)
{
    ScreenLog screen;
    PictureSwitch pictures(&screen);
    Engine playing(pictures);
    Engine ahead(pictures);
    pictures.putOnScreen(playing.feed.get());

    playing.feed->showFrame("a.avi", frameOfWidth(1), {});
    ahead.feed->showFrame("b.avi", frameOfWidth(2), {});
    ahead.feed->showFrame("b.avi", frameOfWidth(3), {});
    EXPECT_EQ(screen.told, (std::vector<std::string>{"show a.avi 1"}));

    // The window's wishes reach the engine on screen only.
    screen.requests.resize(QSize(20, 10));
    screen.requests.closed();
    EXPECT_EQ(playing.resized, (std::vector<QSize>{QSize(20, 10)}));
    EXPECT_EQ(playing.closed, 1);
    EXPECT_TRUE(ahead.resized.empty());

    // Its turn: the newest frame it kept shows at once, at the size the
    // window last asked for; the file before's teardown takes nothing away.
    pictures.putOnScreen(ahead.feed.get());
    playing.feed->showFrame("a.avi", frameOfWidth(4), {});
    playing.feed->withdraw();
    EXPECT_EQ(screen.told, (std::vector<std::string>{"show a.avi 1", "show b.avi 3"}));
    EXPECT_EQ(ahead.resized, (std::vector<QSize>{QSize(20, 10)}));
    screen.requests.closed();
    EXPECT_EQ(ahead.closed, 1);
    EXPECT_EQ(playing.closed, 1);

    ahead.feed->withdraw();
    EXPECT_EQ(screen.told.back(), "withdraw");
}

TEST(PictureSwitch, AFileWithoutAPictureTakesThePictureBeforeItAwayAtItsTurnOnly)
{
    ScreenLog screen;
    PictureSwitch pictures(&screen);
    Engine video(pictures);
    Engine sound(pictures);
    pictures.putOnScreen(video.feed.get());
    video.feed->showFrame("a.avi", frameOfWidth(1), {});

    // Opened ahead and torn down unused: the video's picture stays.
    Engine dropped(pictures);
    dropped.feed->showFrame("c.avi", frameOfWidth(5), {});
    dropped.feed->withdraw();
    EXPECT_EQ(screen.told, (std::vector<std::string>{"show a.avi 1"}));

    pictures.putOnScreen(sound.feed.get());
    EXPECT_EQ(screen.told, (std::vector<std::string>{"show a.avi 1", "withdraw"}));
    // Nothing showed since: nothing more to take away.
    Engine next(pictures);
    pictures.putOnScreen(next.feed.get());
    EXPECT_EQ(screen.told.size(), 2u);
}

} // namespace
