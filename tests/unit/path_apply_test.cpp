// Typing a path into the folder box and leaving it: the list moves to a
// folder, to a folder with a pattern, or to a file, which then plays.

#include "FileList.h"
#include "FilterBox.h"
#include "FolderBox.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// The names cover the awkward cases: an ending in capitals, a file that the starting mask hides,
// and a name with spaces, signs that have a meaning in URLs, and a letter outside ASCII.
const QStringList kRootFiles{"a.wav", "b.WAV", "c.mid", "d.avi", "notes.txt",
                             QString::fromUtf8("odd name #%\u00fc.wav")};

struct ApplyCase {
    const char *name;
    const char *before; // typed and applied first, when set
    const char *typed;  // "$" stands for the list's starting folder
    const char *folder; // relative to it; "" is itself
    const char *mask;
    const char *selected; // "" for none
    bool plays;
    const char *error; // the start of the error shown, "" for none
};

class PathApply : public ::testing::TestWithParam<ApplyCase> {};

TEST_P(PathApply, MovesTheListAndTheCurrentDirectory)
{
    const ApplyCase &c = GetParam();
    WindowFixture f(kRootFiles);
    // Links in the path are resolved first, because the current directory is reported without them
    // and would otherwise differ as text from the folder expected.
    const QString root = QDir(f.folder.path()).canonicalPath();
    QDir(root).mkpath("sub");
    for (const char *name : {"sub/x.wav", "sub/y.mid", "sub/z.txt"}) {
        QFile file(root + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // "~" must lead to the test's own folder, so HOME points there while the paths are applied. It
    // belongs to the whole process, so the old value is kept to be put back.
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", root.toUtf8());
    // Sets the text and runs the handler directly, without focus events, so the result is there as
    // soon as this returns.
    auto apply = [&](const char *typed) {
        f.controls.folderBox->setText(QString::fromUtf8(typed).replace("$", root));
        f.run(&PlayerHandlers::applyFolderBox);
    };
    if (c.before)
        apply(c.before);
    // Only the device's log is cleared, not the errors shown, so a path given as "before" has to
    // be one that applies without an error.
    f.device->calls.clear();
    apply(c.typed);
    // Put back ahead of the checks, because a failed ASSERT leaves the function at once.
    qputenv("HOME", home);

    // An empty folder means the root itself, without a slash at its end, as Directory() returns
    // it.
    const QString folder = *c.folder ? root + "/" + c.folder : root;
    FileList &list = *f.controls.fileList;
    EXPECT_EQ(list.Directory(), folder);
    EXPECT_EQ(QDir::currentPath(), folder);
    EXPECT_EQ(list.Mask(), c.mask);
    const QString selected = QString::fromUtf8(c.selected);
    // With nothing selected the index is negative and must not reach at(). The null string used
    // instead equals the empty one in the table.
    EXPECT_EQ(list.ItemIndex() < 0 ? QString() : list.Items().at(list.ItemIndex()), selected);
    if (c.plays)
        EXPECT_EQ(f.device->calls, QStringList({"open " + folder + "/" + selected, "play"}));
    else
        EXPECT_TRUE(f.device->calls.isEmpty()) << f.device->calls.join(", ").toStdString();
    if (*c.error) {
        ASSERT_EQ(f.shownErrors.size(), 1);
        EXPECT_TRUE(f.shownErrors.first().startsWith(QString::fromUtf8(c.error).replace("$", root)))
            << f.shownErrors.first().toStdString();
    } else {
        EXPECT_TRUE(f.shownErrors.isEmpty()) << f.shownErrors.join('\n').toStdString();
    }
}

// Masks ignore case, so "*.WAV" also lets a.wav through; typed paths do not, as the case with
// "$/A.WAV" shows.
constexpr const char *kAll = "*.WAV;*.MID;*.AVI";

// The case names become part of the test names, where GoogleTest accepts only letters, digits and
// underscores, and each must be unique. In FileHiddenByTheMask, notes.txt fits none of the
// patterns, so the mask becomes the file's own name.
INSTANTIATE_TEST_SUITE_P(
    Table, PathApply,
    ::testing::Values(
        ApplyCase{"Folder", nullptr, "$/sub", "sub", kAll, "", false, ""},
        ApplyCase{"FolderWithTrailingSlash", nullptr, "$/sub/", "sub", kAll, "", false, ""},
        ApplyCase{"RelativeFolder", nullptr, "sub", "sub", kAll, "", false, ""},
        ApplyCase{"HomeFolder", nullptr, "~/sub", "sub", kAll, "", false, ""},
        ApplyCase{"FolderAndPattern", nullptr, "$/sub/*.MID", "sub", "*.MID", "", false, ""},
        ApplyCase{"FolderAndQuestionMark", nullptr, "$/sub/?.wav", "sub", "?.wav", "", false, ""},
        ApplyCase{"File", nullptr, "$/a.wav", "", kAll, "a.wav", true, ""},
        ApplyCase{"RelativeFile", nullptr, "b.WAV", "", kAll, "b.WAV", true, ""},
        ApplyCase{"FileInAnotherFolder", nullptr, "$/sub/x.wav", "sub", kAll, "x.wav", true, ""},
        ApplyCase{"FileHiddenByTheMask", nullptr, "$/notes.txt", "", "notes.txt", "notes.txt",
                  true, ""},
        ApplyCase{"FileWithSpacesAndSigns", nullptr, "$/odd name #%\u00fc.wav", "", kAll,
                  "odd name #%\u00fc.wav", true, ""},
        ApplyCase{"SamePathAgain", "$/a.wav", "$/a.wav", "", kAll, "a.wav", false, ""},
        // On Linux two names that differ only in case are two files.
        ApplyCase{"SamePathInAnotherCase", "$/a.wav", "$/A.WAV", "", kAll, "a.wav", false,
                  "Cannot open \"$/A.WAV\": No such file or directory"},
        ApplyCase{"PathToNothing", nullptr, "$/missing/x.wav", "", kAll, "", false,
                  "Cannot open \"$/missing/x.wav\": No such file or directory"},
        ApplyCase{"PatternInAFolderThatIsNot", nullptr, "$/missing/*.wav", "", kAll, "", false,
                  "Cannot open \"$/missing\": No such file or directory"},
        ApplyCase{"Empty", nullptr, "", "", kAll, "", false, ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PathApplyPermissions, AFolderThatCannotBeReadChangesNothing)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every folder, so the denial cannot be shown";
    WindowFixture f({"a.wav"});
    const QString root = QDir(f.folder.path()).canonicalPath();
    QDir(root).mkpath("locked");
    // With only the execute right the folder can be entered but not listed. Entering it would
    // succeed, so the current directory is checked below along with the list.
    QFile::setPermissions(root + "/locked", QFileDevice::ExeOwner);
    f.controls.folderBox->setText(root + "/locked");
    f.run(&PlayerHandlers::applyFolderBox);
    // The rights come back before the checks, which may end the test early, so that the temporary
    // folder can be cleaned up.
    QFile::setPermissions(root + "/locked", QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner);
    ASSERT_EQ(f.shownErrors.size(), 1);
    EXPECT_TRUE(f.shownErrors.first().contains("Permission denied"));
    EXPECT_EQ(f.controls.fileList->Directory(), root);
    EXPECT_EQ(QDir::currentPath(), root);
    EXPECT_EQ(f.controls.fileList->Items(), QStringList({"a.wav"}));
}

// A typed path to a file the user may not read: the list moves to its folder
// and selects it, and the error comes from the media device at open, as for
// any file that fails to open.
TEST(PathApplyPermissions, AFileThatCannotBeReadIsSelectedAndTheDeviceTellsWhy)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file; unreadable_files_as_user runs this as nobody";
    WindowFixture f({"a.wav"});
    const QString root = QDir(f.folder.path()).canonicalPath();
    QDir(root).mkpath("sub");
    const QString locked = root + "/sub/locked.wav";
    // The temporary QFile creates an empty file and closes it at the end of the statement.
    QFile(locked).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::setPermissions(locked, {}));
    // The device is scripted, so the refusal has to be given to it here; it does not come from the
    // rights on the file.
    f.device->failOpen(locked, locked + ": Permission denied");
    f.controls.folderBox->setText(locked);
    f.run(&PlayerHandlers::applyFolderBox);
    EXPECT_EQ(f.controls.fileList->Directory(), root + "/sub");
    EXPECT_EQ(f.controls.fileList->FileName(), locked);
    // There is no "play" after the open that failed.
    EXPECT_EQ(f.device->calls, QStringList({"open " + locked}));
    EXPECT_EQ(f.shownErrors, QStringList({locked + ": Permission denied."}));
}

TEST(FolderBox, LeavingItWithTabMovesTheListOnceTheFocusHasMoved)
{
    WindowFixture f({"a.wav"});
    const QString root = QDir(f.folder.path()).canonicalPath();
    QDir(root).mkpath("sub");
    QFile(root + "/sub/x.mid").open(QIODevice::WriteOnly);
    // Widgets get the keyboard focus only in the active window, and this test depends on the focus
    // moving.
    QApplication::setActiveWindow(f.window.get());
    QLineEdit *edit = f.controls.folderBox->edit();
    edit->setFocus();
    QTest::keyClicks(edit, root + "/sub");
    QTest::keyClick(edit, Qt::Key_Tab);
    // The action is queued: the list follows only once the event loop runs.
    EXPECT_EQ(f.controls.fileList->Directory(), root);
    // Runs the event loop and compares again until the values match or the time is up.
    QTRY_COMPARE(f.controls.fileList->Directory(), root + "/sub");
    EXPECT_EQ(f.controls.fileList->Items(), QStringList({"x.mid"}));
    EXPECT_EQ(QApplication::focusWidget(), f.controls.fileList);
}

TEST(FilterBox, PickingAnEntryWithTheKeyboardSetsTheListsMask)
{
    WindowFixture f({"a.wav", "b.mid", "c.avi", "d.txt"});
    EXPECT_EQ(f.controls.fileList->Items(), QStringList({"a.wav", "b.mid", "c.avi"}));
    QApplication::setActiveWindow(f.window.get());
    f.controls.filterBox->setFocus();
    // In the order of the box's entries, since each Down key moves one entry further from the one
    // that stands for all three types.
    const std::pair<const char *, QStringList> picks[] = {
        {"*.WAV", {"a.wav"}}, {"*.MID", {"b.mid"}}, {"*.AVI", {"c.avi"}}};
    for (const auto &[mask, items] : picks) {
        QTest::keyClick(f.controls.filterBox, Qt::Key_Down);
        EXPECT_EQ(f.controls.fileList->Mask(), mask);
        EXPECT_EQ(f.controls.fileList->Items(), items);
    }
    // The box shows a short label, while the list is given the pattern "*.AVI".
    EXPECT_EQ(f.controls.filterBox->currentText(), "AVI");
    EXPECT_TRUE(f.device->calls.isEmpty());
}

} // namespace
