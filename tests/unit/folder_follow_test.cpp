// The list following its folder on disk, over the real window and a real
// folder: files renamed in, written in place, deleted and renamed away show
// and go in their sorted places, with the selection, the playing file and
// the run's place kept. Each test waits for the list to take a change it
// makes last, so what the folder did before it has been taken too.

#include "FileList.h"
#include "FolderBox.h"
#include "MediaPlayer.h"
#include "PumpUntil.h"
#include "SpeedButton.h"
#include "WindowFixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include <fcntl.h>
#include <unistd.h>

namespace {

const QStringList kFiles{"b.wav", "d.wav", "f.mid"};
constexpr int kWithinMs = 5000;

void write(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("RIFF");
}

void rename(const QString &from, const QString &to)
{
    ASSERT_EQ(std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()), 0);
}

// Runs the window's events until the list holds exactly these names.
bool listShows(WindowFixture &f, const QStringList &names)
{
    return pumpUntil([&] { return f.controls.fileList->Items() == names; }, kWithinMs);
}

TEST(FolderFollow, FilesRenamedInWrittenInPlaceAndDeletedShowAndGoInTheirPlaces)
{
    WindowFixture f(kFiles);
    FileList &list = *f.controls.fileList;
    f.clickRow(1); // d.wav plays
    f.device->calls.clear();

    // Downloaded under a temporary name, then renamed into place; a hidden
    // name and a name the filter leaves out are never listed.
    write(f.path(".c.wav.part"));
    write(f.path("e.txt"));
    write(f.path(".hidden.wav"));
    rename(f.path(".c.wav.part"), f.path("C.WAV"));
    ASSERT_TRUE(listShows(f, {"b.wav", "C.WAV", "d.wav", "f.mid"})) << list.Items().join(',').toStdString();
    EXPECT_EQ(list.FileName(), f.path("d.wav"));

    // Written in place: not listed while open for writing, then listed once
    // closed, and kept whatever is written to it after.
    const int writing = ::open(QFile::encodeName(f.path("a.avi")).constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(writing, 0);
    ASSERT_EQ(::write(writing, "RIFF", 4), 4);
    write(f.path("g.wav"));
    ASSERT_TRUE(listShows(f, {"b.wav", "C.WAV", "d.wav", "f.mid", "g.wav"}))
        << list.Items().join(',').toStdString();
    ::close(writing);
    ASSERT_TRUE(listShows(f, {"a.avi", "b.wav", "C.WAV", "d.wav", "f.mid", "g.wav"}))
        << list.Items().join(',').toStdString();
    write(f.path("a.avi"));
    rename(f.path("g.wav"), f.path("zz.mid"));
    ASSERT_TRUE(listShows(f, {"a.avi", "b.wav", "C.WAV", "d.wav", "f.mid", "zz.mid"}))
        << list.Items().join(',').toStdString();

    // Deleted, and renamed out of the folder.
    ASSERT_TRUE(QFile::remove(f.path("b.wav")));
    QDir().mkdir(f.path("elsewhere"));
    rename(f.path("f.mid"), f.path("elsewhere/f.mid"));
    ASSERT_TRUE(listShows(f, {"a.avi", "C.WAV", "d.wav", "zz.mid"})) << list.Items().join(',').toStdString();

    // All the while the selection stayed on the playing file, and nothing
    // else was opened or stopped.
    EXPECT_EQ(list.FileName(), f.path("d.wav"));
    EXPECT_EQ(list.ItemIndex(), 2);
    EXPECT_EQ(f.device->calls, QStringList());
    EXPECT_EQ(f.device->mode(), MediaMode::Playing);
    EXPECT_TRUE(f.shownErrors.isEmpty()) << f.shownErrors.join('\n').toStdString();
}

TEST(FolderFollow, APlayingFileDeletedPlaysOnAndTheRunGoesOnFromItsPlace)
{
    const struct {
        const char *name;
        QStringList created;  // while d.wav plays, after it is deleted
        QString next;         // the file the run goes on to
    } table[] = {
        {"the entry that followed", {}, "f.mid"},
        {"an entry that came into its place since", {"e.wav"}, "e.wav"},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.name);
        WindowFixture f(kFiles);
        FileList &list = *f.controls.fileList;
        f.clickRow(1);
        f.device->calls.clear();
        ASSERT_TRUE(QFile::remove(f.path("d.wav")));
        for (const QString &name : row.created)
            write(f.path(name));
        QStringList expected{"b.wav", "f.mid"};
        expected += row.created;
        expected.sort();
        ASSERT_TRUE(listShows(f, expected)) << list.Items().join(',').toStdString();
        EXPECT_EQ(list.ItemIndex(), -1);
        EXPECT_EQ(f.device->mode(), MediaMode::Playing) << "the deleted file plays on";
        f.tick();
        EXPECT_EQ(f.device->preparedPath, f.path(row.next)) << "the device is told what follows";
        f.device->finish();
        EXPECT_EQ(f.device->calls, QStringList({"open " + f.path(row.next), "play"}));
        EXPECT_EQ(list.FileName(), f.path(row.next));
        EXPECT_TRUE(f.shownErrors.isEmpty()) << f.shownErrors.join('\n').toStdString();
    }
}

TEST(FolderFollow, BackAndNextStepFromThePlaceOfAFileThatWent)
{
    WindowFixture f(kFiles);
    FileList &list = *f.controls.fileList;
    f.clickRow(1);
    ASSERT_TRUE(QFile::remove(f.path("d.wav")));
    ASSERT_TRUE(listShows(f, {"b.wav", "f.mid"}));
    f.clickButton(f.controls.backButton);
    EXPECT_EQ(list.FileName(), f.path("b.wav"));
    EXPECT_EQ(f.device->openPath, f.path("b.wav"));

    f.clickRow(1); // f.mid
    ASSERT_TRUE(QFile::remove(f.path("f.mid")));
    ASSERT_TRUE(listShows(f, {"b.wav"}));
    // Nothing follows the place: the run ends after the file plays out.
    f.tick();
    EXPECT_EQ(f.device->preparedPath, QString());
    f.device->calls.clear();
    f.device->finish();
    EXPECT_EQ(f.device->calls, QStringList());
    EXPECT_TRUE(f.controls.playButton->isEnabled());
}

TEST(FolderFollow, AFileSavedByRenamingANewCopyOverTheSelectedOneStaysSelected)
{
    WindowFixture f(kFiles);
    FileList &list = *f.controls.fileList;
    f.clickRow(1);
    f.device->calls.clear();
    write(f.path(".d.wav.new"));
    rename(f.path(".d.wav.new"), f.path("d.wav"));
    write(f.path("e.wav"));
    ASSERT_TRUE(listShows(f, {"b.wav", "d.wav", "e.wav", "f.mid"}));
    EXPECT_EQ(list.FileName(), f.path("d.wav"));
    EXPECT_EQ(f.device->calls, QStringList());
}

TEST(FolderFollow, ManyChangesAtOnceAreReadWholeAndKeepTheSelection)
{
    WindowFixture f(kFiles);
    FileList &list = *f.controls.fileList;
    f.clickRow(1);
    f.device->calls.clear();
    QStringList expected = kFiles;
    for (int i = 0; i < 1500; ++i) {
        const QString name = QStringLiteral("n%1.wav").arg(i, 4, 10, QLatin1Char('0'));
        write(f.path(name));
        expected << name;
    }
    ASSERT_TRUE(QFile::remove(f.path("b.wav")));
    expected.removeOne("b.wav");
    expected.sort(Qt::CaseInsensitive);
    ASSERT_TRUE(listShows(f, expected)) << list.Count();
    EXPECT_EQ(list.FileName(), f.path("d.wav"));
    EXPECT_EQ(f.device->calls, QStringList());
}

TEST(FolderFollow, TheFolderItselfGoneEmptiesTheListAndItsFileCanPlayOn)
{
    const struct {
        const char *name;
        std::function<void(const QString &folder, const QString &aside)> remove;
        std::function<void(const QString &folder, const QString &aside)> bringBack;
    } table[] = {
        {"renamed away, then back",
         [](const QString &folder, const QString &aside) { rename(folder, aside); },
         [](const QString &folder, const QString &aside) { rename(aside, folder); }},
        {"deleted, then made again",
         [](const QString &folder, const QString &) { ASSERT_TRUE(QDir(folder).removeRecursively()); },
         [](const QString &folder, const QString &) {
             ASSERT_TRUE(QDir().mkdir(folder + ".new"));
             for (const QString &name : kFiles)
                 write(folder + ".new/" + name);
             rename(folder + ".new", folder);
         }},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.name);
        WindowFixture f(kFiles);
        FileList &list = *f.controls.fileList;
        f.clickRow(0);
        f.device->calls.clear();
        const QString aside = f.folder.path() + "-aside";
        row.remove(f.folder.path(), aside);
        const bool emptied = listShows(f, {});
        EXPECT_TRUE(emptied) << list.Items().join(',').toStdString();
        EXPECT_EQ(list.Directory(), f.folder.path());
        EXPECT_EQ(f.device->mode(), MediaMode::Playing);
        EXPECT_EQ(f.device->calls, QStringList());
        EXPECT_TRUE(f.shownErrors.isEmpty()) << f.shownErrors.join('\n').toStdString();
        // The folder back under its name is read again once the window is active.
        row.bringBack(f.folder.path(), aside);
        f.window->activateWindow();
        EXPECT_TRUE(listShows(f, kFiles)) << list.Items().join(',').toStdString();
        // The playing file's name is back with it: selected again, and the run
        // goes on from it.
        EXPECT_EQ(list.FileName(), f.path("b.wav"));
        f.device->finish();
        EXPECT_EQ(f.device->calls, QStringList({"open " + f.path("d.wav"), "play"}));
    }
}

// A FUSE file system (bindfs) shows the source folder's files, and the
// kernel tells nothing of what is changed in the source behind its back, as
// with a network share changed by another machine.
TEST(FolderFollow, AFolderWhoseFileSystemTellsNothingIsLookedAtWhileTheWindowIsActive)
{
    QTemporaryDir source;
    for (const QString &name : kFiles)
        write(source.filePath(name));
    WindowFixture f({});
    const QString share = f.path("share");
    QDir().mkdir(share);
    QProcess mount;
    mount.start("bindfs", {source.path(), share});
    if (!mount.waitForFinished(10000) || mount.exitStatus() != QProcess::NormalExit || mount.exitCode() != 0)
        GTEST_SKIP() << "bindfs cannot mount here (it needs /dev/fuse): " << mount.readAllStandardError().toStdString();
    bool mounted = true;
    const auto unmount = qScopeGuard([&share, &mounted] {
        if (mounted)
            QProcess::execute("fusermount", {"-u", "-z", share});
    });
    FileList &list = *f.controls.fileList;
    f.controls.folderBox->setText(share);
    f.run(&PlayerHandlers::applyFolderBox);
    f.waitForListing();
    ASSERT_EQ(list.Items(), kFiles);
    f.clickRow(1);
    f.device->calls.clear();

    write(source.filePath("c.wav"));
    ASSERT_TRUE(QFile::remove(source.filePath("f.mid")));
    f.window->activateWindow();
    ASSERT_TRUE(listShows(f, {"b.wav", "c.wav", "d.wav"})) << list.Items().join(',').toStdString();
    EXPECT_EQ(list.FileName(), share + "/d.wav");
    EXPECT_EQ(f.device->calls, QStringList());

    // Unmounted (lazily: the player's current directory is in it): the list
    // shows what the mount point itself holds.
    ASSERT_EQ(QProcess::execute("fusermount", {"-u", "-z", share}), 0);
    mounted = false;
    EXPECT_TRUE(listShows(f, {})) << list.Items().join(',').toStdString();
    EXPECT_TRUE(f.shownErrors.isEmpty()) << f.shownErrors.join('\n').toStdString();
}

} // namespace
