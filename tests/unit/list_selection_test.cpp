// The list keeps the user's place: once an entry is selected one stays
// selected, only the left button selects, keys with nothing selected go where
// they say, and the click that leaves the folder box only moves the focus.
// The real window with real mouse and key events, over a scripted device.

#include "FileList.h"
#include "FolderBox.h"
#include "MediaPlayer.h"
#include "WindowFixture.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

const QStringList kFiles{"a.wav", "b.wav", "c.wav"};

QPoint rowCentre(FileList *list, int row)
{
    return list->visualRect(list->QListView::model()->index(row, 0)).center();
}

struct KeepCase {
    const char *name;
    std::function<void(WindowFixture &)> act;
};

class SelectionStays : public ::testing::TestWithParam<KeepCase> {};

// Whatever the user does here, the entry stays selected and the file plays
// on; at its end the run goes on from that entry, not from the top.
TEST_P(SelectionStays, AndTheRunGoesOnFromIt)
{
    WindowFixture f(kFiles);
    f.clickRow(1);
    f.device->calls.clear();
    GetParam().act(f);
    EXPECT_EQ(f.controls.fileList->ItemIndex(), 1);
    EXPECT_TRUE(f.device->calls.isEmpty()) << f.device->calls.join(", ").toStdString();
    f.device->finish();
    EXPECT_EQ(f.device->openPath, f.path("c.wav"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SelectionStays,
    ::testing::Values(
        KeepCase{"LeftClickBelowTheLastRow",
                 [](WindowFixture &f) {
                     FileList *list = f.controls.fileList;
                     QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                       QPoint(60, list->viewport()->height() - 5));
                 }},
        KeepCase{"CtrlSpace",
                 [](WindowFixture &f) {
                     QTest::keyClick(f.controls.fileList, Qt::Key_Space, Qt::ControlModifier);
                 }},
        KeepCase{"CtrlClickOnTheSelectedRow",
                 [](WindowFixture &f) {
                     FileList *list = f.controls.fileList;
                     QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                                       rowCentre(list, 1));
                 }},
        KeepCase{"RightClickOnAnotherRow",
                 [](WindowFixture &f) {
                     FileList *list = f.controls.fileList;
                     QTest::mouseClick(list->viewport(), Qt::RightButton, {}, rowCentre(list, 2));
                 }},
        KeepCase{"MiddleClickOnAnotherRow",
                 [](WindowFixture &f) {
                     FileList *list = f.controls.fileList;
                     QTest::mouseClick(list->viewport(), Qt::MiddleButton, {},
                                       rowCentre(list, 0));
                 }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ListSelection, RightAndMiddleClicksNeitherSelectNorPlay)
{
    WindowFixture f(kFiles);
    FileList *list = f.controls.fileList;
    for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
        QTest::mouseClick(list->viewport(), button, {}, rowCentre(list, 1));
        QTest::mouseDClick(list->viewport(), button, {}, rowCentre(list, 2));
    }
    EXPECT_EQ(list->ItemIndex(), -1);
    EXPECT_TRUE(f.device->calls.isEmpty()) << f.device->calls.join(", ").toStdString();
}

// After a reload nothing is selected; each key selects and plays the entry it
// names.
TEST(ListSelection, KeysWithNothingSelectedGoWhereTheySay)
{
    const struct {
        Qt::Key key;
        const char *played;
    } table[] = {{Qt::Key_End, "e.wav"}, {Qt::Key_Home, "a.wav"}, {Qt::Key_Down, "a.wav"}};
    WindowFixture f({"a.wav", "b.wav", "c.wav", "d.wav", "e.wav"});
    FileList *list = f.controls.fileList;
    f.clickRow(2);
    for (const auto &row : table) {
        // QTest hands the key's name over as a new[] array.
        const std::unique_ptr<char[]> keyName(QTest::toString(row.key));
        SCOPED_TRACE(keyName.get());
        f.reloadList();
        f.pressKey(row.key);
        EXPECT_EQ(f.device->openPath, f.path(row.played));
        EXPECT_EQ(list->FileName(), f.path(row.played));
    }
}

// The click that takes the focus out of the folder box lands on a row; it
// applies the typed folder and plays nothing, whichever list the row was in.
TEST(ListSelection, TheClickLeavingTheFolderBoxOnlyAppliesIt)
{
    WindowFixture f(kFiles);
    QDir(f.folder.path()).mkdir("other");
    for (const char *name : {"x.wav", "y.wav"}) {
        QFile file(f.path(QStringLiteral("other/") + name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    FileList *list = f.controls.fileList;
    for (int row : {0, 1}) {
        SCOPED_TRACE(row);
        QLineEdit *edit = f.controls.folderBox->edit();
        QTest::mouseClick(edit, Qt::LeftButton);
        ASSERT_TRUE(edit->hasFocus());
        const QString target = row == 0 ? f.path("other") : f.folder.path();
        f.controls.folderBox->setText(target);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowCentre(list, row));
        QCoreApplication::processEvents(); // the folder action, queued at the focus loss
        f.waitForListing();
        EXPECT_TRUE(list->hasFocus());
        EXPECT_EQ(list->Directory(), QDir::cleanPath(target));
        EXPECT_EQ(list->ItemIndex(), -1);
        EXPECT_TRUE(f.device->calls.isEmpty()) << f.device->calls.join(", ").toStdString();
        // The next click is the user's own: it plays.
        f.clickRow(row);
        EXPECT_EQ(f.device->openPath, QDir(target).filePath(list->Items().at(row)));
        f.device->calls.clear();
    }
}

} // namespace
