// What a screen-reader user is told and can reach: each change told once in
// words through the status line, the transport's state on request, a gauge
// that tells nothing on its own, the folder box's text in one run, the keys
// that stay the screen reader's, the folder picker and the keys' window by
// keyboard, and the filter's focus mark.

#include "FileList.h"
#include "FilterBox.h"
#include "FolderBox.h"
#include "KeyTable.h"
#include "ListingWait.h"
#include "ProgressGauge.h"
#include "SpeedButton.h"
#include "StatusLine.h"
#include "WindowFixture.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

void activate(WindowFixture &f)
{
    f.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.window.get()));
}

// What the status line spoke once the event loop has run.
QStringList spokenAfter(QSignalSpy &spy)
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QStringList spoken;
    for (const QList<QVariant> &arguments : spy)
        spoken << arguments.at(0).toString();
    spy.clear();
    return spoken;
}

struct TellStep {
    const char *what;
    QWidget *focus;
    QKeyCombination keys;
    QStringList spoken;
};

TEST(ScreenReader, EachChangeIsToldOnceInWords)
{
    WindowFixture f({"a.wav", "b.wav"});
    activate(f);
    QSignalSpy spy(f.controls.statusLine, &StatusLine::spoke);
    FileList *list = f.controls.fileList;
    QLineEdit *folder = f.controls.folderBox->edit();
    // A click on a row: the row, which takes the focus, says its name.
    f.clickRow(0);
    EXPECT_EQ(spokenAfter(spy), QStringList());
    const TellStep steps[] = {
        {"Ctrl+P pauses", folder, Qt::CTRL | Qt::Key_P, {"Paused"}},
        {"Ctrl+P plays on", folder, Qt::CTRL | Qt::Key_P, {"Playing a.wav"}},
        {"Ctrl+. stops", folder, Qt::CTRL | Qt::Key_Period, {"Stopped"}},
        {"Space in the list plays", list, QKeyCombination(Qt::Key_Space), {"Playing a.wav"}},
        {"Next from the folder box names the file", folder, Qt::ALT | Qt::Key_Right, {"Playing b.wav"}},
        // In the list the row moves and says its name; nothing more.
        {"Back in the list", list, Qt::ALT | Qt::Key_Left, {}},
        // Back on the first entry replays it: no row moves, so it is told.
        {"Back on the first entry", list, Qt::ALT | Qt::Key_Left, {"Playing a.wav"}},
        {"Return in the list replays", list, QKeyCombination(Qt::Key_Return), {"Playing a.wav"}},
    };
    for (const TellStep &step : steps) {
        SCOPED_TRACE(step.what);
        step.focus->setFocus();
        QCoreApplication::processEvents();
        ASSERT_TRUE(waitForListingOf(*list));
        spy.clear();
        QTest::keyClick(step.focus, step.keys.key(), step.keys.keyboardModifiers());
        EXPECT_EQ(spokenAfter(spy), step.spoken);
    }
    // The state, whenever it is read.
    EXPECT_EQ(f.controls.statusLine->state(), "Playing a.wav, 0 %");
    QAccessibleInterface *status = QAccessible::queryAccessibleInterface(f.controls.statusLine);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->role(), QAccessible::StatusBar);
    EXPECT_EQ(status->text(QAccessible::Name), "Playing a.wav, 0 %");
    QAccessibleInterface *note = QAccessible::queryAccessibleInterface(f.controls.statusLine->notification());
    EXPECT_EQ(note->role(), QAccessible::Notification);
    EXPECT_EQ(note->text(QAccessible::Name), "Playing a.wav");
    EXPECT_EQ(status->parent()->object(), f.window.get());
    f.controls.stopButton->click();
    EXPECT_EQ(status->text(QAccessible::Name), "Stopped, a.wav");
}

TEST(ScreenReader, AReloadIsToldByItsCountAndATypedFileByItsNameAlone)
{
    WindowFixture f({"a.wav", "b.wav", "c.mid"});
    activate(f);
    QSignalSpy spy(f.controls.statusLine, &StatusLine::spoke);
    const struct {
        const char *what;
        int filterEntry;
        const char *spoken;
    } reloads[] = {{"WAV", 1, "2 files"}, {"MIDI", 2, "1 file"}, {"AVI", 3, "No files"}, {"all", 0, "3 files"}};
    for (const auto &reload : reloads) {
        SCOPED_TRACE(reload.what);
        f.controls.filterBox->chooseEntry(reload.filterEntry);
        ASSERT_TRUE(waitForListingOf(*f.controls.fileList));
        EXPECT_EQ(spokenAfter(spy), QStringList{reload.spoken});
    }
    // The list says where it stands when it takes the focus.
    EXPECT_EQ(f.controls.fileList->accessibleDescription(),
              "Folder " + QDir(f.folder.path()).canonicalPath() + ". Ctrl+? lists the keys");
    // A typed file lands with its folder's listing in one step: one message.
    QLineEdit *folder = f.controls.folderBox->edit();
    folder->setFocus();
    folder->setText(f.path("b.wav"));
    QTest::keyClick(folder, Qt::Key_Return);
    ASSERT_TRUE(waitForListingOf(*f.controls.fileList));
    EXPECT_EQ(spokenAfter(spy), QStringList{"Playing b.wav"});
}

TEST(ScreenReader, NothingIsToldToAWindowInTheBackgroundNorOfTheRunWhileTheUserTypes)
{
    WindowFixture f({"a.wav", "b.wav", "c.wav"});
    activate(f);
    QSignalSpy spy(f.controls.statusLine, &StatusLine::spoke);
    f.clickRow(0);
    f.controls.folderBox->edit()->setFocus();
    // The run moves on with the focus in the folder box: untold.
    f.device->finish();
    EXPECT_EQ(f.controls.fileList->ItemIndex(), 1);
    EXPECT_EQ(spokenAfter(spy), QStringList());
    // The user's own key there is told.
    QTest::keyClick(f.controls.folderBox->edit(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(spokenAfter(spy), QStringList{"Paused"});
    // Another window active: the desktop's commands go untold.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    f.controls.playButton->click();
    EXPECT_EQ(spokenAfter(spy), QStringList());
}

TEST(ScreenReader, TheGaugeIsReadWithItsNameAndATellNamesTheNotificationByTheLastMessage)
{
    // (That the gauge raises no event as it moves, and the notification one
    // as it shows, is read on the real bus: tests/e2e.)
    WindowFixture f({"a.wav"});
    ProgressGauge *gauge = f.controls.progressGauge;
    gauge->setProgress(42);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(gauge);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Played");
    EXPECT_EQ(accessible->text(QAccessible::Value), "42 %");
    StatusLine *line = f.controls.statusLine;
    QSignalSpy spy(line, &StatusLine::spoke);
    line->tell("3 files");
    line->tell("Playing a.wav");
    EXPECT_EQ(spokenAfter(spy), QStringList{"Playing a.wav"});
    EXPECT_EQ(line->told(), "Playing a.wav");
}

TEST(ScreenReader, TheFolderBoxTellsItsTextAsOneRunAndTakesAnEdit)
{
    WindowFixture f({});
    QLineEdit *edit = f.controls.folderBox->edit();
    const QString path = "/home/user/Music/waves";
    edit->setText(path);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(edit);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::EditableText);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Folder");
    QAccessibleTextInterface *text = accessible->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->characterCount(), path.size());
    EXPECT_EQ(text->text(0, text->characterCount()), path);
    for (int offset : {0, 5, int(path.size()) - 1, int(path.size())}) {
        int start = -2;
        int end = -2;
        text->attributes(offset, &start, &end);
        EXPECT_EQ(start, 0) << offset;
        EXPECT_EQ(end, path.size()) << offset;
    }
    int wordStart = -1;
    int wordEnd = -1;
    EXPECT_EQ(text->textAtOffset(18, QAccessible::WordBoundary, &wordStart, &wordEnd), "waves");
    EXPECT_EQ(wordEnd, path.size());
    QAccessibleEditableTextInterface *editable = accessible->editableTextInterface();
    ASSERT_NE(editable, nullptr);
    editable->replaceText(17, int(path.size()), "midi");
    EXPECT_EQ(edit->text(), "/home/user/Music/midi");
    text->setSelection(0, 1, 5);
    EXPECT_EQ(edit->selectedText(), "home");
}

TEST(ScreenReader, KeypadKeysAreLeftToTheScreenReader)
{
    WindowFixture f({"a.wav", "b.wav"});
    activate(f);
    FileList *list = f.controls.fileList;
    f.clickRow(0);
    list->setFocus();
    f.device->calls.clear();
    // Keypad Enter is Orca's Where Am I; keypad 4 and 6 with Alt are no
    // Back and Next.
    QTest::keyClick(list, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(list, Qt::Key_Left, Qt::AltModifier | Qt::KeypadModifier);
    QTest::keyClick(list, Qt::Key_Right, Qt::AltModifier | Qt::KeypadModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.device->calls, QStringList()) << f.device->calls.join(", ").toStdString();
    EXPECT_EQ(list->ItemIndex(), 0);
    // The main keyboard's Return still replays.
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_TRUE(f.device->calls.contains("stop")) << f.device->calls.join(", ").toStdString();
}

TEST(ScreenReader, CtrlOPicksAFolderIntoTheBoxWhichTakesTheFocus)
{
    WindowFixture f({"a.wav"});
    activate(f);
    int asked = 0;
    f.controls.folderBox->setFolderPicker(
        [&](QWidget *, const std::function<void(const QString &)> &picked) {
            ++asked;
            picked("/srv/music");
        });
    for (QWidget *from : {static_cast<QWidget *>(f.controls.fileList), static_cast<QWidget *>(f.controls.folderBox->edit())}) {
        from->setFocus();
        const QKeyCombination keys =
            from == f.controls.fileList ? (Qt::CTRL | Qt::Key_O) : (Qt::ALT | Qt::Key_Down);
        QTest::keyClick(from, keys.key(), keys.keyboardModifiers());
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(f.controls.folderBox->Text(), "/srv/music");
    EXPECT_TRUE(f.controls.folderBox->edit()->hasFocus());
}

TEST(ScreenReader, CtrlQuestionMarkListsEveryKeyOfTheTable)
{
    WindowFixture f({});
    activate(f);
    QTest::keyClick(f.controls.fileList, Qt::Key_Question, Qt::ControlModifier);
    auto *dialog = f.window->findChild<QDialog *>("shortcutsWindow");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    auto *rows = dialog->findChild<QListWidget *>("shortcutRows");
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->count(), int(std::size(kKeyRows)));
    for (int i = 0; i < rows->count(); ++i)
        EXPECT_EQ(rows->item(i)->text(), QString(kKeyRows[i].keys) + ": " + kKeyRows[i].does);
    dialog->close();
}

// WCAG's relative luminance and contrast ratio.
double luminance(QColor colour)
{
    auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

double contrast(QColor a, QColor b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(ScreenReader, TheFilterShowsTheKeyboardsFocusAtThreeToOne)
{
    WindowFixture f({});
    activate(f);
    FilterBox *filter = f.controls.filterBox;
    f.controls.fileList->setFocus();
    const QImage unfocused = filter->grab().toImage();
    f.window->setAttribute(Qt::WA_KeyboardFocusChange);
    filter->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(filter->hasFocus());
    const QImage focused = filter->grab().toImage();
    const QColor face = f.window->palette().color(QPalette::Button);
    // Round the box, at its edge and one pixel in: against its unfocused
    // look there and against the face around it.
    for (const QPoint at : {QPoint(0, 10), QPoint(1, 10), QPoint(50, 0), QPoint(50, 1),
                            QPoint(filter->width() - 1, 10), QPoint(50, filter->height() - 2)}) {
        SCOPED_TRACE(QString("at %1,%2").arg(at.x()).arg(at.y()).toStdString());
        const QColor mark = focused.pixelColor(at * focused.devicePixelRatio());
        EXPECT_GE(contrast(mark, unfocused.pixelColor(at * unfocused.devicePixelRatio())), 3.0);
        EXPECT_GE(contrast(mark, face), 3.0);
    }
    // The name is read without the entry's trailing space.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(filter)->text(QAccessible::Name), "All sound");
    EXPECT_EQ(filter->currentText(), "All sound ");
}

} // namespace
