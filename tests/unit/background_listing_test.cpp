// The window while a folder is listed off its thread: the list keeps what it
// showed (with the busy pointer) until the latest listing asked for lands,
// the transport goes on meanwhile, and an earlier listing changes nothing.

#include "FileList.h"
#include "FolderBox.h"
#include "MediaPlayer.h"
#include "SpeedButton.h"
#include "WindowFixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

namespace {

const QStringList kFiles{"a.wav", "b.wav", "c.wav"};

// Types a path into the folder box and leaves it, as the user does; the
// listing it asks for has not landed on return.
void type(WindowFixture &f, const QString &path)
{
    f.controls.folderBox->setText(path);
    f.run(&PlayerHandlers::applyFolderBox);
}

QString otherFolder(WindowFixture &f)
{
    const QString other = f.path("other");
    QDir().mkdir(other);
    for (const char *name : {"x.wav", "y.mid"})
        QFile(other + "/" + name).open(QIODevice::WriteOnly);
    return other;
}

TEST(BackgroundListing, WhileAFolderIsListedTheTransportGoesOnAndItsLandingStartsNothing)
{
    WindowFixture f(kFiles);
    const QString other = otherFolder(f);
    f.clickRow(0);
    f.device->calls.clear();
    type(f, other);
    FileList &list = *f.controls.fileList;
    ASSERT_TRUE(list.Busy());
    EXPECT_EQ(list.viewport()->cursor().shape(), Qt::BusyCursor);
    // The list shows the folder before, and the file plays on.
    EXPECT_EQ(list.Directory(), f.folder.path());
    EXPECT_EQ(list.FileName(), f.path("a.wav"));
    EXPECT_EQ(f.device->mode(), MediaMode::Playing);
    f.clickButton(f.controls.pauseButton);
    EXPECT_EQ(f.device->mode(), MediaMode::Paused);
    f.clickButton(f.controls.playButton);
    EXPECT_EQ(f.device->mode(), MediaMode::Playing);

    f.waitForListing();
    EXPECT_FALSE(list.viewport()->testAttribute(Qt::WA_SetCursor)) << "the busy pointer stays";
    EXPECT_EQ(list.Directory(), other);
    EXPECT_EQ(list.Items(), QStringList({"x.wav", "y.mid"}));
    EXPECT_EQ(list.ItemIndex(), -1);
    // The landing is a reload: the file plays on and nothing else opens.
    EXPECT_EQ(f.device->calls, QStringList({"pause", "pause"}));
    EXPECT_EQ(f.device->mode(), MediaMode::Playing);
    EXPECT_TRUE(f.shownErrors.isEmpty()) << f.shownErrors.join('\n').toStdString();
}

// Whatever comes back first, only the latest path typed shows; an earlier
// one that fails shows no box, and an earlier file is not played.
TEST(BackgroundListing, OnlyTheLatestTypedPathCounts)
{
    const struct {
        const char *name;
        QStringList typed;  // "$" is the window's folder
        QString directory;  // relative to it
        QStringList played;
        int boxes;
    } table[] = {
        {"a missing folder, then a folder", {"$/missing", "$/other"}, "other", {}, 0},
        {"a folder, then a missing folder", {"$/other", "$/missing"}, "", {}, 1},
        {"a file, then a folder", {"$/c.wav", "$/other"}, "other", {}, 0},
        {"a folder, then a file", {"$/other", "$/other/x.wav"}, "other", {"other/x.wav"}, 0},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.name);
        WindowFixture f(kFiles);
        otherFolder(f);
        for (const QString &path : row.typed)
            type(f, QString(path).replace("$", f.folder.path()));
        f.waitForListing();
        const QString directory = row.directory.isEmpty() ? f.folder.path() : f.path(row.directory);
        EXPECT_EQ(f.controls.fileList->Directory(), directory);
        EXPECT_EQ(QDir::currentPath(), directory);
        QStringList played;
        for (const QString &name : row.played)
            played << "open " + f.path(name) << "play";
        EXPECT_EQ(f.device->calls, played);
        EXPECT_EQ(f.shownErrors.size(), row.boxes) << f.shownErrors.join('\n').toStdString();
    }
}

// A listing that moved the current directory while it was the latest, then
// was overtaken by a typed path that leads nowhere: the list stays where it
// was, and so does the current directory.
TEST(BackgroundListing, ATypedPathThatLeadsNowhereLeavesTheCurrentDirectoryWithTheList)
{
    WindowFixture f(kFiles);
    const QString other = otherFolder(f);
    type(f, other);
    // The folder's listing moves the directory on its own thread; its landing
    // waits in the window's events, which do not run here.
    const QDeadlineTimer deadline(5000);
    while (QDir::currentPath() != other && !deadline.hasExpired())
        QThread::msleep(1);
    ASSERT_EQ(QDir::currentPath(), other);
    type(f, f.path("missing"));
    f.waitForListing();
    EXPECT_EQ(f.controls.fileList->Directory(), f.folder.path());
    EXPECT_EQ(QDir::currentPath(), f.folder.path());
    EXPECT_EQ(f.shownErrors.size(), 1);
}

// A filter picked while a typed folder is listed applies to that folder.
TEST(BackgroundListing, AFilterPickedMeanwhileAppliesToThePendingFolder)
{
    WindowFixture f(kFiles);
    const QString other = otherFolder(f);
    type(f, other);
    f.controls.fileList->setMask("*.MID");
    f.waitForListing();
    EXPECT_EQ(f.controls.fileList->Directory(), other);
    EXPECT_EQ(f.controls.fileList->Mask(), "*.MID");
    EXPECT_EQ(f.controls.fileList->Items(), QStringList({"y.mid"}));
}

// Typing the path of the entry already selected, once the run has ended,
// selects it again and plays it from its start, as a click on another
// entry would.
TEST(BackgroundListing, TheSelectedFileTypedAgainAfterTheRunPlaysFromItsStart)
{
    WindowFixture f(kFiles);
    f.clickRow(2);
    f.device->finish();  // the last entry: the run ends
    ASSERT_EQ(f.transportFlags(), "010");
    f.device->calls.clear();
    type(f, f.path("c.wav"));
    f.waitForListing();
    EXPECT_EQ(f.device->calls, QStringList({"open " + f.path("c.wav"), "play"}));
    EXPECT_EQ(f.controls.fileList->FileName(), f.path("c.wav"));
    EXPECT_EQ(f.transportFlags(), "101");
}

} // namespace
