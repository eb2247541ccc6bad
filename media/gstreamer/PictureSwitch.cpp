/*
 * Passes the frames of several feeds to one screen, and the screen's requests back to whichever
 * feed is on it. Frames of the feed on screen go straight through, while the others hold theirs
 * until putOnScreen picks them. One mutex guards the state shared by the switch and its feeds, and
 * it stays held during calls to the screen, so frames and switches reach it in one order. Requests
 * to a feed are copied under the lock but called after its release.
 */
#include "PictureSwitch.h"

#include <QImage>

#include <mutex>
#include <optional>

struct PictureSwitch::Shared {
    std::mutex lock;
    VideoOutput *screen = nullptr;
    Feed *onScreen = nullptr;
    // Whether the screen shows a picture of a feed (none after a withdraw).
    bool showing = false;
    // The frame size the window last asked for: a feed put on screen gets
    // it too, as the window asks only when its wish changes.
    std::optional<QSize> asked;
};

class PictureSwitch::Feed : public VideoOutput {
public:
    explicit Feed(std::shared_ptr<Shared> s) : shared(std::move(s)) {}

    void connectDevice(Requests r) override
    {
        const std::lock_guard guard(shared->lock);
        requests = std::move(r);
    }

    void showFrame(const QString &title, const QImage &frame, QSize displaySize) override
    {
        const std::lock_guard guard(shared->lock);
        if (shared->onScreen != this) {
            kept = Kept{title, frame, displaySize};
            return;
        }
        shared->showing = true;
        shared->screen->showFrame(title, frame, displaySize);
    }

    void withdraw() override
    {
        const std::lock_guard guard(shared->lock);
        // Dropped even off screen, so a withdrawn feed has no stale frame to show when its turn
        // comes.
        kept.reset();
        if (shared->onScreen != this)
            return;
        shared->showing = false;
        shared->screen->withdraw();
    }

    struct Kept {
        QString title;
        QImage frame;
        QSize displaySize;
    };
    std::shared_ptr<Shared> shared;
    Requests requests;
    // Off screen: the newest frame, shown when the feed's turn comes.
    std::optional<Kept> kept;
};

PictureSwitch::PictureSwitch(VideoOutput *screen) : shared(std::make_shared<Shared>())
{
    shared->screen = screen;
    VideoOutput::Requests forward;
    // The screen holds this callback: a weak pointer keeps it from prolonging the shared state's
    // life, and once that is gone the request does nothing.
    forward.closed = [weak = std::weak_ptr<Shared>(shared)] {
        const std::shared_ptr<Shared> s = weak.lock();
        if (!s)
            return;
        std::function<void()> closed;
        {
            const std::lock_guard guard(s->lock);
            if (s->onScreen)
                closed = s->onScreen->requests.closed;
        }
        // Called unlocked, since std::mutex is not recursive and the handler may come back into
        // the switch or a feed.
        if (closed)
            closed();
    };
    forward.resize = [weak = std::weak_ptr<Shared>(shared)](QSize pixels) {
        const std::shared_ptr<Shared> s = weak.lock();
        if (!s)
            return;
        std::function<void(QSize)> resize;
        {
            const std::lock_guard guard(s->lock);
            s->asked = pixels;
            if (s->onScreen)
                resize = s->onScreen->requests.resize;
        }
        if (resize)
            resize(pixels);
    };
    screen->connectDevice(std::move(forward));
}

std::shared_ptr<VideoOutput> PictureSwitch::newFeed() { return std::make_shared<Feed>(shared); }

void PictureSwitch::putOnScreen(VideoOutput *output)
{
    // Must be null or come from newFeed, as the cast checks nothing; null leaves no feed on
    // screen.
    auto *feed = static_cast<Feed *>(output);
    std::function<void(QSize)> resize;
    std::optional<QSize> asked;
    {
        const std::lock_guard guard(shared->lock);
        // Going on would withdraw the feed's own picture, as its kept frame is already spent.
        if (shared->onScreen == feed)
            return;
        shared->onScreen = feed;
        if (feed && feed->kept) {
            const Feed::Kept kept = *std::exchange(feed->kept, std::nullopt);
            shared->showing = true;
            shared->screen->showFrame(kept.title, kept.frame, kept.displaySize);
        } else if (std::exchange(shared->showing, false)) {
            shared->screen->withdraw();
        }
        if (feed) {
            resize = feed->requests.resize;
            asked = shared->asked;
        }
    }
    if (resize && asked)
        resize(*asked);
}
