// The desktop's media controls over the real window and a scripted device:
// each method clicks the matching button (so a disabled one does nothing and
// an error shows in the window's box), and the properties read what the
// window shows.

#include "FileList.h"
#include "FileNames.h"
#include "FolderBox.h"
#include "MediaPlayer.h"
#include "MprisPlayerAdaptor.h"
#include "MprisRootAdaptor.h"
#include "PlaybackView.h"
#include "PlaybackWatch.h"
#include "WindowFixture.h"

#include <QCoreApplication>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Calls the media control objects straight from C++ and checks what reaches the scripted device,
// the window's error box and the properties read back. The window tests build a WindowFixture
// first and then hang the adaptors, or a PlaybackWatch, on its handlers. A method called on an
// adaptor takes effect only when the event loop runs, so settle() comes between the call and the
// checks, followed by waitForListing() where a folder may be read. The device counts in
// milliseconds and the adaptors in microseconds, so expected values differ by a factor of 1000.
// The comparison of two PlaybackView values needs no window at all.
const QStringList kFiles{"a.wav", "b.wav", "c.wav"};

// Both adaptors share the handlers of one window, so a Controls is declared after its
// WindowFixture and is gone before it.
struct Controls {
    explicit Controls(WindowFixture &f) : player(f.window->handlers(), &exported), root(f.window->handlers(), &exported) {}

    // Declared first because members are built in this order and destroyed in reverse: both
    // adaptors are handed its address and must not outlive it.
    QObject exported;
    MprisPlayerAdaptor player;
    MprisRootAdaptor root;
};

// The methods run from the event loop, once the caller has its answer.
void settle() { QCoreApplication::processEvents(); }

// No row is clicked, so no file is open and nothing is selected when the methods arrive.
TEST(MprisPlayer, WithEveryButtonDisabledNoMethodDoesAnything)
{
    WindowFixture f(kFiles);
    Controls c(f);
    // All six calls are made before the loop runs once, so settle() takes whatever they queued
    // together, and one stray command from any of them fails the test.
    for (void (MprisPlayerAdaptor::*method)() :
         {&MprisPlayerAdaptor::Play, &MprisPlayerAdaptor::Pause, &MprisPlayerAdaptor::PlayPause,
          &MprisPlayerAdaptor::Stop, &MprisPlayerAdaptor::Next, &MprisPlayerAdaptor::Previous})
        (c.player.*method)();
    settle();
    EXPECT_TRUE(f.device->calls.isEmpty()) << f.device->calls.join(", ").toStdString();
    EXPECT_TRUE(f.shownErrors.isEmpty());
    EXPECT_EQ(c.player.playbackStatus(), "Stopped");
    EXPECT_TRUE(c.player.metadata().isEmpty());
}

TEST(MprisPlayer, MethodsDoWhatTheirButtonsDo)
{
    const struct {
        const char *name;
        void (MprisPlayerAdaptor::*method)();
        // Open commands carry the bare file name here, because the fixture's folder is known only
        // once each row has built its own window.
        QStringList calls;  // after "open a.wav", "play"
        const char *status;
        const char *title;
    } table[] = {
        {"Pause", &MprisPlayerAdaptor::Pause, {"pause"}, "Paused", "a.wav"},
        {"PlayPause", &MprisPlayerAdaptor::PlayPause, {"pause"}, "Paused", "a.wav"},
        {"Play while playing", &MprisPlayerAdaptor::Play, {}, "Playing", "a.wav"},
        {"Stop", &MprisPlayerAdaptor::Stop, {"stop"}, "Stopped", "a.wav"},
        {"Next", &MprisPlayerAdaptor::Next, {"open b.wav", "play"}, "Playing", "b.wav"},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.name);
        WindowFixture f(kFiles);
        Controls c(f);
        // Starts a.wav for every row; clearing the log after it leaves only the commands the
        // method itself causes.
        f.clickRow(0);
        f.device->calls.clear();
        (c.player.*row.method)();
        settle();
        QStringList expected;
        // Puts the folder into the open commands: "open " is five characters, so mid(5) of "open
        // b.wav" is "b.wav" and the result is "open " with that file's full path. Other commands,
        // such as "pause", pass unchanged.
        for (const QString &call : row.calls)
            expected << (call.startsWith("open ") ? "open " + f.path(call.mid(5)) : call);
        EXPECT_EQ(f.device->calls, expected);
        EXPECT_EQ(c.player.playbackStatus(), row.status);
        EXPECT_EQ(c.player.metadata().value("xesam:title").toString(), row.title);
        EXPECT_TRUE(f.shownErrors.isEmpty());
    }
}

// Starts on the middle row so that there is an entry before it to step back to.
TEST(MprisPlayer, PlayPauseWhilePausedResumesAndPreviousStepsBack)
{
    WindowFixture f(kFiles);
    Controls c(f);
    f.clickRow(1);
    c.player.PlayPause();
    settle();
    EXPECT_EQ(c.player.playbackStatus(), "Paused");
    c.player.PlayPause();
    settle();
    EXPECT_EQ(c.player.playbackStatus(), "Playing");
    // Resuming must stay on the same file; the later step back is measured from b.wav, to a.wav.
    EXPECT_EQ(f.device->openPath, f.path("b.wav"));
    c.player.Previous();
    settle();
    EXPECT_EQ(f.device->openPath, f.path("a.wav"));
    EXPECT_EQ(c.player.playbackStatus(), "Playing");
}

TEST(MprisPlayer, AnErrorShowsInTheWindowsBoxAsTheButtonsOwnWould)
{
    WindowFixture f(kFiles);
    Controls c(f);
    // Set before Next is called, since the failure has to be in place when the device is told to
    // open b.wav. The text has no full stop here, and the box is expected to show it with one.
    f.device->failOpen(f.path("b.wav"), "The file is broken");
    f.clickRow(0);
    c.player.Next();
    settle();
    EXPECT_EQ(f.shownErrors, QStringList{"The file is broken."});
}

TEST(MprisPlayer, PropertiesFollowTheWindow)
{
    WindowFixture f(kFiles);
    Controls c(f);
    // Must be set before the click, because the device takes this length when it opens the file:
    // 2500 ms is read back as 2,500,000 microseconds.
    f.device->lengthOnOpen = 2500;
    f.clickRow(2);
    f.device->setPositionMs(1200);
    const QVariantMap metadata = c.player.metadata();
    EXPECT_EQ(metadata.value("xesam:title").toString(), "c.wav");
    EXPECT_EQ(metadata.value("xesam:url").toString(), QUrl::fromLocalFile(f.path("c.wav")).toString());
    EXPECT_EQ(metadata.value("mpris:length").toLongLong(), 2'500'000);
    const QString trackId = metadata.value("mpris:trackid").value<QDBusObjectPath>().path();
    EXPECT_TRUE(trackId.startsWith("/io/github/player/Player/track/")) << trackId.toStdString();
    EXPECT_EQ(c.player.position(), 1'200'000);
    EXPECT_TRUE(c.player.canPlay());
    EXPECT_TRUE(c.player.canPause());
    EXPECT_TRUE(c.player.canGoNext());
    EXPECT_TRUE(c.player.canGoPrevious());
    EXPECT_TRUE(c.player.canSeek());
    EXPECT_TRUE(c.player.canControl());

    // The same file keeps its id; another file has its own.
    f.clickRow(1);
    // Opening b.wav in between shows that the id belongs to the file and not to one opening of it:
    // an id counted up at each open would differ here.
    f.clickRow(2);
    EXPECT_EQ(c.player.metadata().value("mpris:trackid").value<QDBusObjectPath>().path(), trackId);
    f.clickRow(0);
    EXPECT_NE(c.player.metadata().value("mpris:trackid").value<QDBusObjectPath>().path(), trackId);

    // After a stop the file can be played again but there is nothing to pause, so the two
    // properties part.
    f.clickButton(f.controls.stopButton);
    EXPECT_EQ(c.player.playbackStatus(), "Stopped");
    EXPECT_TRUE(c.player.canPlay());
    EXPECT_FALSE(c.player.canPause());
}

TEST(MprisPlayer, AFileThatFailedToOpenShowsNoFile)
{
    WindowFixture f(kFiles);
    Controls c(f);
    // Arranged before the click, which opens the file at once. The properties must then read as if
    // no file had been chosen, although a row was clicked.
    f.device->failOpen(f.path("a.wav"), "The file is broken");
    f.clickRow(0);
    EXPECT_EQ(c.player.playbackStatus(), "Stopped");
    EXPECT_TRUE(c.player.metadata().isEmpty());
    EXPECT_EQ(c.player.position(), 0);
}

TEST(MprisPlayer, OpenUriTypesTheFilesPathIntoTheFolderBoxAndLeavesIt)
{
    WindowFixture f(kFiles);
    Controls c(f);
    c.player.OpenUri(QUrl::fromLocalFile(f.path("b.wav")).toString());
    settle();
    // settle() runs the queued call, and only then is there a listing to wait for; the device's
    // log is complete after both.
    f.waitForListing();
    EXPECT_EQ(f.controls.folderBox->Text(), f.path("b.wav"));
    // Nothing was opened earlier in this test, so the whole log is compared: one open and one
    // play.
    EXPECT_EQ(f.device->calls, QStringList({"open " + f.path("b.wav"), "play"}));

    // Only local files: any other address gets its box and changes nothing.
    f.device->calls.clear();
    c.player.OpenUri("http://example.invalid/c.wav");
    settle();
    EXPECT_TRUE(f.device->calls.isEmpty());
    EXPECT_EQ(f.controls.folderBox->Text(), f.path("b.wav"));
    EXPECT_EQ(f.shownErrors, QStringList{"http://example.invalid/c.wav: Only local files play."});
    // Emptied so that the count of one below is the missing file's error alone.
    f.shownErrors.clear();

    c.player.OpenUri(QUrl::fromLocalFile(f.path("missing.wav")).toString());
    settle();
    f.waitForListing();
    ASSERT_EQ(f.shownErrors.size(), 1);
    EXPECT_TRUE(f.shownErrors[0].contains("missing.wav")) << f.shownErrors[0].toStdString();
}

// Names are bytes: a name that is not UTF-8, one that starts with U+FEFF
// and one with characters an address escapes are each reached by their
// address, and given back as that same address.
TEST(MprisPlayer, AnAddressNamesTheFilesBytesAndLeadsBackToThem)
{
    WindowFixture f(kFiles);
    Controls c(f);
    // The path is kept as bytes from here on, since a lone \xE9 is not valid UTF-8 and must reach
    // the file system unaltered.
    const QByteArray folder = toFileSystem(f.folder.path());
    const struct {
        QByteArray name;
        const char *escaped;
    } names[] = {{"caf\xE9.wav", "caf%E9.wav"},
                 {"\xEF\xBB\xBFsong.wav", "%EF%BB%BFsong.wav"},
                 {"a #1%.wav", "a%20%231%25.wav"}};
    for (const auto &n : names) {
        const QByteArray path = folder + "/" + n.name;
        // Creates an empty file through the system call, which takes the name's bytes as they are,
        // with no text conversion on the way.
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
        // Written out by hand rather than built with QUrl, so the expected escapes are independent
        // of the code under test: a space is %20, # is %23 and % is %25. The same string is later
        // compared with the address the metadata gives back.
        const QString uri = "file://" + QString::fromLatin1(folder) + "/" + n.escaped;
        f.device->calls.clear();
        c.player.OpenUri(uri);
        settle();
        f.waitForListing();
        EXPECT_EQ(f.device->calls, QStringList({"open " + fromFileSystem(path), "play"})) << n.escaped;
        EXPECT_EQ(c.player.metadata().value("xesam:url").toString(), uri);
    }
    EXPECT_TRUE(f.shownErrors.isEmpty()) << f.shownErrors.join(" | ").toStdString();
}

// A path longer than the system's limit is refused at once, unread: a
// hundred thousand characters cost no more than ten.
TEST(MprisPlayer, AnAddressTooLongForAFileIsRefusedAtOnce)
{
    WindowFixture f(kFiles);
    Controls c(f);
    const QString before = f.controls.folderBox->Text();
    // The first address is too long as a whole path. In the second the path is short enough, but
    // its last name has 304 characters, above the 255 bytes Linux file systems commonly allow for
    // one name.
    for (const QString &uri : {"file:///" + QString(100000, u'a'), "file:///a/" + QString(300, u'b') + ".wav"}) {
        QElapsedTimer timer;
        timer.start();
        c.player.OpenUri(uri);
        settle();
        EXPECT_LT(timer.elapsed(), 1000);
        ASSERT_EQ(f.shownErrors.size(), 1);
        EXPECT_TRUE(f.shownErrors[0].endsWith(": File name too long.")) << f.shownErrors[0].left(400).toStdString();
        // The first address alone has 100,008 characters, so this bound holds only if the message
        // is shortened.
        EXPECT_LT(f.shownErrors[0].size(), 400) << "the box shows a long address by its ends";
        f.shownErrors.clear();
    }
    EXPECT_TRUE(f.device->calls.isEmpty());
    EXPECT_EQ(f.controls.folderBox->Text(), before);
}

TEST(MprisPlayer, ChangedPropertiesNameWhatDiffers)
{
    PlaybackView stopped;
    PlaybackView playing;
    playing.status = PlaybackView::Status::Playing;
    playing.path = "/music/a.wav";
    playing.lengthUs = 1'000'000;
    // playEnabled is left as it is in the stopped view, so a change of CanPlay between those two
    // cannot come from that button.
    playing.pauseEnabled = playing.nextEnabled = playing.backEnabled = true;
    PlaybackView paused = playing;
    paused.status = PlaybackView::Status::Paused;
    paused.pauseEnabled = false;
    paused.playEnabled = true;
    PlaybackView ended = playing;
    // Only the status differs from the playing view. CanPause therefore stays the same, while
    // CanPlay changes with the status.
    ended.status = PlaybackView::Status::Stopped;

    const struct {
        const char *name;
        PlaybackView before, after;
        // In alphabetical order, because the keys are compared as a list and not as a set.
        QStringList changed;
    } table[] = {
        {"nothing", playing, playing, {}},
        {"a file starts", stopped, playing,
         {"CanGoNext", "CanGoPrevious", "CanPause", "CanPlay", "CanSeek", "Metadata", "PlaybackStatus"}},
        // Play's button comes on, but CanPlay held already; CanPause holds too.
        {"paused", playing, paused, {"PlaybackStatus"}},
        {"the file ends on its own", playing, ended, {"CanPlay", "PlaybackStatus"}},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(MprisPlayerAdaptor::changedProperties(row.before, row.after).keys(), row.changed);
    }
    EXPECT_EQ(MprisPlayerAdaptor::changedProperties(playing, paused).value("PlaybackStatus"), "Paused");
}

// The desktop's side learns of changes from the handlers, with no timer of
// its own: a click, the end of the run and a length the device learns
// later each reach it once the event loop runs.
TEST(PlaybackWatch, LearnsEachChangeFromTheHandlers)
{
    // With a single file nothing can follow it, so its end is also the end of the run.
    WindowFixture f({"a.wav"});
    PlaybackWatch watch(f.window->handlers());
    QList<PlaybackView> seen;
    QObject::connect(&watch, &PlaybackWatch::changed,
                     [&seen](const PlaybackView &, const PlaybackView &now) { seen << now; });

    f.clickRow(0);
    EXPECT_TRUE(seen.isEmpty()) << "read once the handler has returned";
    settle();
    // An assertion that stops the test, since last() on an empty list is not allowed.
    ASSERT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen.last().playing());
    EXPECT_EQ(seen.last().path, f.path("a.wav"));

    // A tick that changes nothing tells nothing; one that reads a new
    // length does.
    f.tick();
    settle();
    EXPECT_EQ(seen.size(), 1);
    // A length changed on the device is noticed only at the next tick, so the tick has to come
    // before settle().
    f.device->setLengthMs(4000);
    f.tick();
    settle();
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen.last().lengthUs, 4'000'000);

    // The file ends on its own and the run ends with it.
    f.device->finish();
    settle();
    ASSERT_EQ(seen.size(), 3);
    EXPECT_EQ(seen.last().status, PlaybackView::Status::Stopped);
    EXPECT_TRUE(seen.last().playEnabled);
}

TEST(MprisRoot, NamesThePlayerAndItsDesktopEntry)
{
    WindowFixture f(kFiles);
    Controls c(f);
    EXPECT_EQ(c.root.identity(), "Player");
    EXPECT_EQ(c.root.desktopEntry(), "io.github.player.Player");
    EXPECT_EQ(c.root.supportedUriSchemes(), QStringList{"file"});
    EXPECT_TRUE(c.root.supportedMimeTypes().contains("audio/midi"));
    EXPECT_TRUE(c.root.canQuit());
    EXPECT_TRUE(c.root.canRaise());
    // Comes last because it closes the window; like the other methods it works through the event
    // loop, hence the settle() before the check.
    c.root.Quit();
    settle();
    EXPECT_FALSE(f.window->isVisible());
}

} // namespace

namespace {

// SetPosition moves only the file its track id names, and only within it;
// Seek moves by its offset; each move is told by Seeked.
TEST(MprisPlayer, SetPositionAndSeekMoveTheOpenFileAndTellIt)
{
    WindowFixture f(kFiles);
    Controls c(f);
    QList<qlonglong> seeked;
    QObject::connect(&c.player, &MprisPlayerAdaptor::Seeked, [&](qlonglong us) { seeked << us; });
    // Gives each opened file 4000 ms, so the last valid place is 4,000,000 microseconds and the
    // row with 4,000,001 is just one past it.
    f.device->lengthOnOpen = 4000;
    f.clickRow(1);
    f.device->setPositionMs(1200);
    const QDBusObjectPath track = c.player.metadata().value("mpris:trackid").value<QDBusObjectPath>();
    QDBusObjectPath other = track;
    f.clickRow(0);
    other = c.player.metadata().value("mpris:trackid").value<QDBusObjectPath>();
    // Returns to b.wav, so track names the open file again and other names one that is not open.
    f.clickRow(1);
    f.device->setPositionMs(1200);

    // SetPosition ignores a place outside the file, while Seek stops at the start: from 1200 ms,
    // two seconds on gives 3200 ms, and five seconds back would give -3800 ms and becomes 0.
    // Seeked tells the place reached, not the offset asked for.
    const struct {
        const char *why;
        std::function<void()> call;
        QStringList calls;
        QList<qlonglong> told;
    } rows[] = {
        {"to a place of this track", [&] { c.player.SetPosition(track, 2'500'000); }, {"seek 2500"}, {2'500'000}},
        {"another track's id", [&] { c.player.SetPosition(other, 2'500'000); }, {}, {}},
        {"before the start", [&] { c.player.SetPosition(track, -1); }, {}, {}},
        {"after the end", [&] { c.player.SetPosition(track, 4'000'001); }, {}, {}},
        {"on by two seconds", [&] { c.player.Seek(2'000'000); }, {"seek 3200"}, {3'200'000}},
        {"back past the start", [&] { c.player.Seek(-5'000'000); }, {"seek 0"}, {0}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.why);
        // Each row starts from 1200 ms again, as the Seek results are counted from the current
        // position and an earlier row may have moved it.
        f.device->setPositionMs(1200);
        f.device->calls.clear();
        seeked.clear();
        row.call();
        settle();
        EXPECT_EQ(f.device->calls, row.calls);
        EXPECT_EQ(seeked, row.told);
        EXPECT_EQ(c.player.playbackStatus(), "Playing");
    }
    // The position reads the new place.
    c.player.SetPosition(track, 3'000'000);
    settle();
    EXPECT_EQ(c.player.position(), 3'000'000);
    EXPECT_TRUE(f.shownErrors.isEmpty());
}

// The id passed here has the form of a real track id and the place is 0, so the call has to be
// dropped for want of an open file and not for a malformed argument.
TEST(MprisPlayer, WithNoFileOpenThereIsNothingToMove)
{
    WindowFixture f(kFiles);
    Controls c(f);
    EXPECT_FALSE(c.player.canSeek());
    c.player.Seek(1'000'000);
    c.player.SetPosition(QDBusObjectPath("/io/github/player/Player/track/0"), 0);
    settle();
    EXPECT_TRUE(f.device->calls.isEmpty()) << f.device->calls.join(", ").toStdString();
}

} // namespace
