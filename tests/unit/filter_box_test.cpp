// The filter box: entries cut from the filter text, and the list's mask
// following the user's picks but not the filter being set.

#include "FileList.h"
#include "FilterBox.h"
#include "QtPrinters.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

namespace {

const QString kWindowFilter =
    QStringLiteral("All sound |*.WAV;*.MID;*.AVI|WAV|*.WAV|MIDI|*.MID|AVI|*.AVI");

TEST(FilterComboBox, EntriesAlternateDescriptionsAndPatterns)
{
    const struct {
        QString filter;
        QStringList descriptions;
        QStringList patterns;
    } table[] = {
        {kWindowFilter,
         {"All sound ", "WAV", "MIDI", "AVI"},
         {"*.WAV;*.MID;*.AVI", "*.WAV", "*.MID", "*.AVI"}},
        {"Text|*.txt", {"Text"}, {"*.txt"}},
        {"Text|*.txt|Odd", {"Text", "Odd"}, {"*.txt", ""}},
    };
    FilterBox box(nullptr);
    EXPECT_FALSE(box.isEditable());
    for (const auto &row : table) {
        SCOPED_TRACE(row.filter.toStdString());
        box.setFilter(row.filter);
        EXPECT_EQ(box.Filter(), row.filter);
        EXPECT_EQ(box.descriptions(), row.descriptions);
        EXPECT_EQ(box.patterns(), row.patterns);
        EXPECT_EQ(box.currentIndex(), 0);
        EXPECT_EQ(box.Mask(), row.patterns.front());
    }
}

// A shown window with a filter box linked to a list whose mask starts as
// "*.WAV", the list's own starting mask.
class LinkedFilter : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(box = new FilterBox(&window));
        layout->addWidget(list = new FileList(&window));
        list->setMask(QStringLiteral("*.WAV"));
        list->OnChange = [this] { ++reloads; };
        box->setFileList(list);
        box->setFilter(kWindowFilter);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        box->setFocus();
    }

    QWidget window;
    FilterBox *box;
    FileList *list;
    int reloads = 0;
};

TEST_F(LinkedFilter, SettingTheFilterWritesNoMask)
{
    EXPECT_EQ(box->LinkedList(), list);
    EXPECT_EQ(box->currentText(), QStringLiteral("All sound "));
    box->setFilter(kWindowFilter);
    box->setCurrentIndex(2);
    EXPECT_EQ(list->Mask(), QStringLiteral("*.WAV"));
    EXPECT_EQ(reloads, 0);
}

TEST_F(LinkedFilter, KeyboardPicksWriteTheEntrysPattern)
{
    const struct {
        Qt::Key key;
        const char *mask;
    } table[] = {
        {Qt::Key_Down, "*.WAV"},
        {Qt::Key_Down, "*.MID"},
        {Qt::Key_End, "*.AVI"},
        {Qt::Key_Home, "*.WAV;*.MID;*.AVI"},
        {Qt::Key_Up, "*.WAV;*.MID;*.AVI"},
    };
    for (const auto &row : table) {
        QTest::keyClick(box, row.key);
        EXPECT_EQ(list->Mask(), QLatin1String(row.mask)) << "key " << row.key;
    }
    // "*.WAV" again after the first Down is an equal mask: no reload.
    EXPECT_EQ(reloads, 3);
}

TEST_F(LinkedFilter, MousePickInTheDropDownWritesTheEntrysPattern)
{
    box->showPopup();
    QAbstractItemView *popup = box->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup->window()));
    const QRect midi = popup->visualRect(popup->model()->index(2, 0));
    QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, midi.center());
    EXPECT_EQ(box->currentIndex(), 2);
    EXPECT_EQ(list->Mask(), QStringLiteral("*.MID"));
    EXPECT_EQ(reloads, 1);
}

// Picking the entry already shown in the drop-down writes nothing: a mask
// the user typed into the folder box stays.
TEST_F(LinkedFilter, PickingTheShownEntryAgainWritesNothing)
{
    list->setMask(QStringLiteral("*.MID"));
    reloads = 0;
    box->showPopup();
    QAbstractItemView *popup = box->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup->window()));
    const QRect shown = popup->visualRect(popup->model()->index(0, 0));
    QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, shown.center());
    EXPECT_EQ(box->currentIndex(), 0);
    EXPECT_EQ(list->Mask(), QStringLiteral("*.MID"));
    EXPECT_EQ(reloads, 0);
    // Another entry is a change.
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(list->Mask(), QStringLiteral("*.WAV"));
}

// A wheel notch as the window system sends it, with the pointer over the
// closed box: it changes the entry only while the box has the focus.
TEST_F(LinkedFilter, TheWheelChangesTheEntryOnlyWithTheFocus)
{
    const struct {
        bool focused;
        int index;
        const char *mask;
    } table[] = {{false, 0, "*.WAV"}, {true, 1, "*.WAV"}, {true, 2, "*.MID"}, {false, 2, "*.MID"}};
    for (const auto &row : table) {
        SCOPED_TRACE(row.focused ? "focused" : "not focused");
        if (row.focused)
            box->setFocus();
        else
            list->setFocus();
        const QPointF centre = box->rect().center();
        QWheelEvent notch(centre, box->mapToGlobal(centre), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // Spontaneous, as from the window system: Qt gives the focus by wheel then.
        QSpontaneKeyEvent::setSpontaneous(&notch);
        QApplication::sendEvent(box, &notch);
        EXPECT_EQ(box->currentIndex(), row.index);
        EXPECT_EQ(list->Mask(), QLatin1String(row.mask));
        EXPECT_EQ(box->hasFocus(), row.focused);
    }
}

TEST_F(LinkedFilter, UnlinkedBoxWritesNothing)
{
    box->setFileList(nullptr);
    QTest::keyClick(box, Qt::Key_End);
    EXPECT_EQ(box->Mask(), QStringLiteral("*.AVI"));
    EXPECT_EQ(list->Mask(), QStringLiteral("*.WAV"));
}

} // namespace
