// The file list over a real folder the test fills: what it lists, the full
// path of the selection, index writes and when OnChange is raised.

#include "ErrorBox.h"
#include "FileList.h"
#include "FileNames.h"
#include "ListingWait.h"
#include "PlayerError.h"
#include "QtPrinters.h"
#include "ThreadCount.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>

namespace {

// Waits for the listing the list asked for to land.
void settle(const FileList &list) { ASSERT_TRUE(waitForListingOf(list)) << "the listing never landed"; }

// In UTF-8 0xE9 opens a three-byte sequence and 0xFF cannot occur, so this name has no valid
// decoding and survives only if its bytes are carried through as they are.
const QByteArray kNonUtf8Name("caf\xe9\xff.wav");

// A failed assertion here returns from this helper only: the test is marked failed but its caller
// goes on.
void writeFile(const QByteArray &path)
{
    FILE *raw = fopen(path.constData(), "w");
    ASSERT_NE(raw, nullptr) << path.constData();
    fputs("x", raw);
    fclose(raw);
}

// A folder holding every kind of entry the list must tell apart.
class FileListFolder : public ::testing::Test {
protected:
    // Fills the folder with names that match a mask next to entries that must stay out whatever
    // the mask. X.wav and x.wav are two files, so the temporary folder has to be on a
    // case-sensitive file system.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        for (const char *name : {"a.wav", "B.WAV", "c.Wav", "X.wav", "x.wav", "d.mid", "e.MID",
                                 "f.avi", "g.txt", "noext", "run.exe", "wav", ".hidden.wav"})
            writeFile(bytes(name));
        writeFile(bytes("readonly.wav"));
        ASSERT_EQ(chmod(bytes("readonly.wav"), 0444), 0);
        writeFile(folderBytes() + '/' + kNonUtf8Name);
        ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("folder.wav")));
        ASSERT_EQ(mkfifo(bytes("fifo.wav"), 0644), 0);
        // Link targets are relative to the folder holding the link. linked.wav leads to a regular
        // file and is listed under its own name, although its target ends in .txt; the dangling
        // link and the link to a folder are not listed.
        ASSERT_EQ(symlink("g.txt", bytes("linked.wav")), 0);
        ASSERT_EQ(symlink("nowhere.wav", bytes("dangling.wav")), 0);
        ASSERT_EQ(symlink("folder.wav", bytes("dirlink.wav")), 0);
        makeSocket(bytes("socket.wav"));
    }

    // Binding a Unix socket to a path creates the entry in the folder. The descriptor is kept in
    // the fixture so that TearDown can close it.
    void makeSocket(const QByteArray &path)
    {
        socketFd = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(socketFd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Strictly less, so that at least one of the zeros set by the initialiser remains after
        // the copied path and ends it.
        ASSERT_LT(size_t(path.size()), sizeof address.sun_path);
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        ASSERT_EQ(bind(socketFd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    }

    // Runs before the fixture's members are destroyed, so the file with the odd name is gone by
    // the time QTemporaryDir removes the rest. It also runs when SetUp stopped early, hence the
    // check of the descriptor.
    void TearDown() override
    {
        if (socketFd >= 0)
            close(socketFd);
        // Qt's own removal cannot name a file whose name is not UTF-8.
        unlink(folderBytes() + '/' + kNonUtf8Name);
    }

    QByteArray folderBytes() const { return toFileSystem(folder.path()); }
    // The result is a temporary that lives to the end of the full expression: long enough for the
    // system calls in SetUp, but a pointer taken from it must not be kept.
    QByteArray bytes(const char *name) const { return folderBytes() + '/' + name; }

    QTemporaryDir folder;
    int socketFd = -1;
};

TEST_F(FileListFolder, ListsMatchingRegularFilesOnceSortedIgnoringCase)
{
    const QString strange = fromFileSystem(kNonUtf8Name);
    // Comparing whole lists checks order and duplicates together. Under "*.wav;*.WAV;a*" a.wav
    // matches all three patterns and still appears once. X.wav and x.wav are equal when case is
    // ignored, and the capital comes first. "*" leaves out .hidden.wav, the folder, the pipe, the
    // socket and the two other links, and an empty mask lists nothing.
    const struct {
        const char *mask;
        QStringList listed;
    } table[] = {
        {"*.WAV",
         {"a.wav", "B.WAV", "c.Wav", strange, "linked.wav", "readonly.wav", "X.wav", "x.wav"}},
        {"*.wav;*.WAV;a*", {"a.wav", "B.WAV", "c.Wav", strange, "linked.wav", "readonly.wav",
                            "X.wav", "x.wav"}},
        {"*.MID", {"d.mid", "e.MID"}},
        {"*.WAV;*.MID;*.AVI", {"a.wav", "B.WAV", "c.Wav", strange, "d.mid", "e.MID", "f.avi",
                               "linked.wav", "readonly.wav", "X.wav", "x.wav"}},
        {"?.wav", {"a.wav", "B.WAV", "c.Wav", "X.wav", "x.wav"}},
        {"*", {"a.wav", "B.WAV", "c.Wav", strange, "d.mid", "e.MID", "f.avi", "g.txt",
               "linked.wav", "noext", "readonly.wav", "run.exe", "wav", "X.wav", "x.wav"}},
        {"*.ogg", {}},
        {"", {}},
    };
    FileList list(nullptr);
    list.setDirectory(folder.path());
    // Listings land some time after they are asked for, so Items() and Count() are read only after
    // settle().
    settle(list);
    for (const auto &row : table) {
        SCOPED_TRACE(row.mask);
        list.setMask(QString::fromLatin1(row.mask));
        settle(list);
        EXPECT_EQ(list.Items(), row.listed);
        EXPECT_EQ(list.Count(), row.listed.size());
        EXPECT_EQ(list.ItemIndex(), -1);
    }
}

// Names sort as the user's language orders them, ignoring case; with no
// language named (the C locale) accented letters sort with their base letter.
TEST(FileList, NamesSortAsTheUsersLanguageOrdersThem)
{
    // Swedish puts ä after z, so ä.wav moves behind Zz.Wav there, while the other two rows keep it
    // next to a.wav.
    const struct {
        QLocale locale;
        QStringList sorted;
    } table[] = {
        {QLocale::c(), {"a.wav", "ä.wav", "B.WAV", "e.wav", "é.wav", "f.wav", "Zz.Wav"}},
        {QLocale(QLocale::German), {"a.wav", "ä.wav", "B.WAV", "e.wav", "é.wav", "f.wav", "Zz.Wav"}},
        {QLocale(QLocale::Swedish), {"a.wav", "B.WAV", "e.wav", "é.wav", "f.wav", "Zz.Wav", "ä.wav"}},
    };
    QTemporaryDir folder;
    // Created out of order, so that a list showing names in the order of their creation would
    // fail.
    for (const char *name : {"Zz.Wav", "é.wav", "f.wav", "B.WAV", "ä.wav", "e.wav", "a.wav"})
        writeFile(toFileSystem(folder.filePath(QString::fromUtf8(name))));
    const QLocale before;
    for (const auto &row : table) {
        SCOPED_TRACE(row.locale.name().toStdString());
        // Set before the list is made, and a new list is made for each row, so nothing sorted
        // under the previous locale is carried over.
        QLocale::setDefault(row.locale);
        FileList list(nullptr);
        list.setDirectory(folder.path());
        settle(list);
        list.setMask(QStringLiteral("*.wav"));
        settle(list);
        EXPECT_EQ(list.Items(), row.sorted);
    }
    // The default locale belongs to the whole process, and tests that run later would otherwise
    // sort by Swedish rules.
    QLocale::setDefault(before);
}

TEST_F(FileListFolder, FileNameJoinsFolderAndEntryKeepingEveryByte)
{
    FileList list(nullptr);
    list.setDirectory(folder.path() + QStringLiteral("/"));
    settle(list);
    list.setMask(QStringLiteral("*.WAV"));
    settle(list);
    EXPECT_EQ(list.Directory(), folder.path());
    EXPECT_EQ(list.FileName(), QString());

    // indexOf gives -1 for a name that is not listed, and writing -1 leaves the selection as it
    // was. A lost entry therefore shows up as a wrong FileName just below.
    list.setItemIndex(int(list.Items().indexOf(QStringLiteral("B.WAV"))));
    EXPECT_EQ(list.FileName(), folder.path() + QStringLiteral("/B.WAV"));

    list.setItemIndex(int(list.Items().indexOf(fromFileSystem(kNonUtf8Name))));
    const QByteArray path = toFileSystem(list.FileName());
    EXPECT_EQ(path, folderBytes() + '/' + kNonUtf8Name);
    // Opening the way back to the disk is the real proof: the bytes must name the file that
    // exists, not merely compare equal.
    EXPECT_EQ(access(path.constData(), R_OK), 0);
}

TEST(FileList, FolderIsKeptAbsoluteWithoutTrailingSlash)
{
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("sub")));
    const QString cwd = QDir::currentPath();
    // The root keeps its only slash. The "." row comes after it on purpose of the check: the list
    // then stands at "/", so getting cwd shows that a relative path is resolved from the process's
    // folder, not from the list's.
    const struct {
        QString written;
        QString shown;
    } table[] = {
        {folder.path() + "/", folder.path()},
        {folder.path() + "/sub/..", folder.path()},
        {folder.path() + "//sub/", folder.path() + "/sub"},
        {"/", "/"},
        {".", cwd},
    };
    FileList list(nullptr);
    EXPECT_EQ(list.Directory(), cwd);
    for (const auto &row : table) {
        SCOPED_TRACE(row.written.toStdString());
        list.setDirectory(row.written);
        settle(list);
        EXPECT_EQ(list.Directory(), row.shown);
    }
    // Moving the list is not moving the process.
    EXPECT_EQ(QDir::currentPath(), cwd);
}

TEST(FileList, UnreadableFolderIsReportedAndChangesNothing)
{
    QTemporaryDir folder;
    writeFile(toFileSystem(folder.filePath(QStringLiteral("a.wav"))));
    writeFile(toFileSystem(folder.filePath(QStringLiteral("plain"))));
    const struct {
        QString path;
        const char *reason;
    } table[] = {
        {folder.filePath(QStringLiteral("missing")), "No such file or directory"},
        {folder.filePath(QStringLiteral("plain")), "Not a directory"},
    };
    FileList list(nullptr);
    list.setMask(QStringLiteral("*.WAV"));
    settle(list);
    list.setDirectory(folder.path());
    settle(list);
    // Counting starts once the first folder has landed, so the reloads that set up the list are
    // not included.
    int changes = 0;
    list.OnChange = [&changes] { ++changes; };
    QStringList shown;
    // The presenter collects the messages in place of a box on the screen. It refers to the local
    // list of texts, so it is taken out again at the end of the test.
    ErrorBox::setPresenter([&shown](const QString &text) { shown << text; });
    for (const auto &row : table) {
        SCOPED_TRACE(row.path.toStdString());
        shown.clear();
        list.setDirectory(row.path);
        settle(list);
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown.first().startsWith(row.path + ": " + row.reason)) << shown.first().toStdString();
        // The refused folder leaves both the path and the entries of the last good one in place.
        EXPECT_EQ(list.Directory(), folder.path());
        EXPECT_EQ(list.Items(), QStringList{QStringLiteral("a.wav")});
    }
    ErrorBox::setPresenter({});
    EXPECT_EQ(changes, 0);
}

TEST(FileList, FolderThatVanishedShowsNothing)
{
    QTemporaryDir parent;
    const QString gone = parent.filePath(QStringLiteral("gone"));
    ASSERT_TRUE(QDir().mkdir(gone));
    writeFile(toFileSystem(gone + QStringLiteral("/a.wav")));
    FileList list(nullptr);
    list.setMask(QStringLiteral("*.WAV"));
    settle(list);
    list.setDirectory(gone);
    settle(list);
    // Selecting an entry first gives the later -1 something to prove: the reload has to clear the
    // index.
    list.setItemIndex(0);
    ASSERT_EQ(list.Count(), 1);
    ASSERT_TRUE(QDir(gone).removeRecursively());
    int changes = 0;
    list.OnChange = [&changes] { ++changes; };
    // The same pattern in other case counts as a new mask, which makes the list read its folder
    // again. Unlike a refused move to another folder, this empties the list and raises OnChange
    // once.
    list.setMask(QStringLiteral("*.wav")); // reads the folder again
    settle(list);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.ItemIndex(), -1);
    EXPECT_EQ(changes, 1);
}

// A shown list of ten files, recording each OnChange and the index it saw.
class ShownList : public ::testing::Test {
protected:
    // The single digits make row i the file "tone" plus i, which the tests rely on. OnChange is
    // hooked up last, so the reloads done here are not recorded in seen.
    void SetUp() override
    {
        for (int i = 0; i < 10; ++i)
            writeFile(toFileSystem(folder.filePath(QStringLiteral("tone%1.wav").arg(i))));
        list.setMask(QStringLiteral("*.WAV"));
        settle(list);
        list.setDirectory(folder.path());
        settle(list);
        list.resize(208, 165);
        list.show();
        list.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&list));
        list.setFocus();
        list.OnChange = [this] { seen.append(list.ItemIndex()); };
    }

    void clickRow(int row)
    {
        // visualRect gives viewport coordinates, so the click is sent to the viewport and not to
        // the list itself.
        const QRect rect = list.visualRect(list.QListView::model()->index(row, 0));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, rect.center());
    }

    QTemporaryDir folder;
    FileList list{nullptr};
    QList<int> seen;
};

TEST_F(ShownList, RowsAreItemHeightHigh)
{
    // 16 until set, then what is set.
    for (int heightPx : {0, 20, 16}) {
        // Zero stands for "not set yet" and must stay the first value, since it checks the height
        // a new list starts with. The final 16 checks that the height can be brought down again.
        if (heightPx != 0)
            list.setItemHeight(heightPx);
        const int expected = heightPx != 0 ? heightPx : 16;
        EXPECT_EQ(list.ItemHeight(), expected);
        // Lays the rows out at once, so that the rectangles measured below belong to the height
        // just written.
        list.doItemsLayout();
        auto rowRect = [this](int row) { return list.visualRect(list.QListView::model()->index(row, 0)); };
        for (int row : {0, 1, 9})
            EXPECT_EQ(rowRect(row).height(), expected);
        EXPECT_EQ(rowRect(1).top(), rowRect(0).top() + expected);
    }
}

TEST_F(ShownList, IndexWritesSelectWithoutOnChange)
{
    // The rows build on each other. An index outside 0 to 9 is ignored: 10 after 4 leaves 4, and
    // -1 after 3 leaves 3, so writing -1 does not clear a selection.
    const struct {
        int written;
        int selected;
    } table[] = {{-1, -1}, {0, 0}, {9, 9}, {4, 4}, {10, 4}, {3, 3}, {-1, 3}, {2, 2}, {-7, 2}, {100, 2}};
    for (const auto &row : table) {
        list.setItemIndex(row.written);
        EXPECT_EQ(list.ItemIndex(), row.selected) << "written " << row.written;
    }
    EXPECT_TRUE(seen.isEmpty());
}

TEST_F(ShownList, UserMovesRaiseOnChangeOnlyForAnotherIndex)
{
    clickRow(2);
    EXPECT_EQ(seen, QList<int>{2});
    EXPECT_EQ(list.FileName(), folder.filePath(QStringLiteral("tone2.wav")));

    clickRow(2);  // the same entry again, nothing changed since
    EXPECT_EQ(seen, QList<int>{2});

    QTest::keyClick(list.viewport(), Qt::Key_Down);
    EXPECT_EQ(seen, (QList<int>{2, 3}));

    clickRow(5);
    EXPECT_EQ(seen, (QList<int>{2, 3, 5}));

    // An index written by code is where the user's next move counts from:
    // clicking the entry it selected is no move, and going back to the entry
    // the user chose last is one.
    list.setItemIndex(7);
    clickRow(7);
    EXPECT_EQ(seen, (QList<int>{2, 3, 5}));
    list.setItemIndex(1);
    clickRow(5);
    EXPECT_EQ(seen, (QList<int>{2, 3, 5, 5}));
    EXPECT_EQ(list.ItemIndex(), 5);

    // Below the last entry there is nothing to select.
    list.resize(208, 400);
    // Ten rows of 16 pixels end at 160, so a click at 390 in a list 400 high falls on empty space.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(50, 390));
    EXPECT_EQ(seen, (QList<int>{2, 3, 5, 5}));
}

TEST_F(ShownList, EveryReloadRaisesOnChangeWithNothingSelected)
{
    QTemporaryDir other;
    writeFile(toFileSystem(other.filePath(QStringLiteral("other.wav"))));
    // The order matters, as each row starts from the mask and folder the one before it left.
    // "equal mask" repeats the text just set, and "same folder" differs from the current one only
    // by its trailing slash.
    const struct {
        const char *what;
        std::function<void()> act;
        bool raises;
    } table[] = {
        {"new mask", [&] { list.setMask(QStringLiteral("*.wav;*.mid")); }, true},
        {"equal mask", [&] { list.setMask(QStringLiteral("*.wav;*.mid")); }, false},
        {"same patterns in other case", [&] { list.setMask(QStringLiteral("*.WAV;*.MID")); }, true},
        {"new folder", [&] { list.setDirectory(other.path()); }, true},
        {"same folder", [&] { list.setDirectory(other.path() + "/"); }, false},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.what);
        // With entry 0 selected, the index tells the two outcomes apart: a reload drops it to -1,
        // no reload leaves it at 0. The -1 recorded in seen shows that the selection is already
        // gone when OnChange runs.
        list.setItemIndex(0);
        seen.clear();
        row.act();
        settle(list);
        EXPECT_EQ(seen, row.raises ? QList<int>{-1} : QList<int>{});
        EXPECT_EQ(list.ItemIndex(), row.raises ? -1 : 0);
    }
    // After a reload the recorded index is -1, so the first entry is a move.
    list.setMask(QStringLiteral("*.wav;*.mid"));
    settle(list);
    seen.clear();
    // Index 0 was also selected before the reload, so this click counts as a move only because the
    // reload reset the recorded index.
    clickRow(0);
    EXPECT_EQ(seen, QList<int>{0});
}

// Each listing asked for drops those asked before it: whichever thread
// returns first, the list shows the latest folder, once.
TEST_F(ShownList, TheLatestFolderAskedForWins)
{
    QTemporaryDir first;
    QTemporaryDir second;
    writeFile(toFileSystem(first.filePath(QStringLiteral("first.wav"))));
    writeFile(toFileSystem(second.filePath(QStringLiteral("second.wav"))));
    int landings = 0;
    QObject::connect(&list, &FileList::listingLanded, [&landings] { ++landings; });
    seen.clear();
    // Taken before any listing of this test starts, as the level the thread count must return to
    // once the dropped listings have ended too.
    const int threadsBefore = threadsOfThisProcess();
    for (int round = 0; round < 20; ++round) {
        // Three requests in a row, of which only the last may land. It carries both the second
        // folder and the mask set just before it.
        list.setDirectory(first.path());
        list.setMask(QStringLiteral("*.wav;*.mid"));
        list.setDirectory(second.path());
        EXPECT_TRUE(list.Busy());
        // Until the listing lands the list shows what it showed.
        EXPECT_EQ(list.Count(), round == 0 ? 10 : 1);
        settle(list);
        EXPECT_EQ(list.Directory(), second.path());
        EXPECT_EQ(list.Items(), QStringList{QStringLiteral("second.wav")});
        // Puts the old mask back, so that the next round's setMask is again a change and asks for
        // a listing.
        list.setMask(QStringLiteral("*.WAV"));
        settle(list);
    }
    // Later returns of the dropped listings change nothing either.
    EXPECT_TRUE(waitForThreadsBackTo(threadsBefore)) << "a listing never returned";
    EXPECT_EQ(list.Items(), QStringList{QStringLiteral("second.wav")});
    // Each of the 20 rounds lands twice, once for the three requests together and once for the
    // mask put back: 40 landings, with one OnChange each.
    EXPECT_EQ(landings, 40);
    EXPECT_EQ(seen.size(), 40);
}

// A list destroyed while its listing runs is simply gone: the listing's
// result, when it comes, reaches nothing.
TEST_F(FileListFolder, AListGoneBeforeItsListingLandsIsNoFault)
{
    const int threadsBefore = threadsOfThisProcess();
    for (int round = 0; round < 20; ++round) {
        // The list is destroyed at the end of each round without waiting, so its listings may
        // still be running when it goes.
        auto list = std::make_unique<FileList>(nullptr);
        list->setDirectory(folder.path());
        list->setMask(QStringLiteral("*"));
    }
    EXPECT_TRUE(waitForThreadsBackTo(threadsBefore)) << "a listing never returned";
    // A list made now, maybe where a gone one lived, takes its own listing
    // and none of theirs.
    FileList list(nullptr);
    int landings = 0;
    QObject::connect(&list, &FileList::listingLanded, [&landings] { ++landings; });
    list.setDirectory(folder.path());
    list.setMask(QStringLiteral("*"));
    // Asserted here and not through settle(), so that a listing that does not land ends the test
    // itself.
    ASSERT_TRUE(waitForListingOf(list));
    EXPECT_TRUE(waitForThreadsBackTo(threadsBefore));
    // Two listings were asked for, but the mask's request drops the folder's, so one landing is
    // expected even after the threads have ended.
    EXPECT_EQ(landings, 1);
    EXPECT_EQ(list.Directory(), QDir(folder.path()).absolutePath());
    EXPECT_TRUE(list.Items().contains(QStringLiteral("a.wav")));
}

TEST_F(FileListFolder, GlyphsAreSharedFileAndExecutablePictures)
{
    FileList list(nullptr);
    list.setDirectory(folder.path());
    settle(list);
    list.setMask(QStringLiteral("*"));
    settle(list);
    // A name that is not listed gives row -1, an invalid index and so a null icon, which the
    // isNull checks below catch.
    auto iconOf = [&list](const char *name) {
        const int row = int(list.Items().indexOf(QLatin1String(name)));
        return list.QListView::model()->index(row, 0).data(Qt::DecorationRole).value<QIcon>();
    };
    EXPECT_TRUE(list.ShowGlyphs());
    EXPECT_FALSE(iconOf("a.wav").isNull());
    EXPECT_FALSE(iconOf("run.exe").isNull());
    // Equal cache keys mean one shared picture, not two that look alike. run.exe was written like
    // the other files, without execute permission, so its different picture comes from its name.
    EXPECT_EQ(iconOf("a.wav").cacheKey(), iconOf("g.txt").cacheKey());
    EXPECT_NE(iconOf("a.wav").cacheKey(), iconOf("run.exe").cacheKey());
    // Takes effect on the rows already listed, with no new listing to wait for.
    list.setShowGlyphs(false);
    EXPECT_TRUE(iconOf("a.wav").isNull());
}

} // namespace
