// The window as built from its stored layout, checked against the layout's
// values, control by control.

#include "FileList.h"
#include "FilterBox.h"
#include "FolderBox.h"
#include "MediaPlayer.h"
#include "Panel.h"
#include "ProgressGauge.h"
#include "SpeedButton.h"
#include "TickTimer.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleHints>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Builds a new window through WindowFixture in each test and compares it with literal values
// written here, so a change to the stored layout needs the same change in these tests. Controls
// are reached by object name or through the fixture's controls. Most properties are read straight
// from the widgets, while the background and the folder box's border are painted into an image and
// checked by pixel colour. The last test moves the focus with real Tab keys.
struct Placement {
    const char *name;
    const char *parent;
    QRect geometry;
};

TEST(WindowLayout, EveryControlSitsWhereTheLayoutPutsIt)
{
    WindowFixture f({});
    // Positions are relative to the parent named in the row. Some neighbours share a pixel:
    // pauseButton covers x 0 to 24 and playButton starts at 24. The list ends at 44 + 165 = 209,
    // the window's height.
    const Placement table[] = {
        {"buttonPanel", "playerWindow", {0, 0, 208, 25}},
        {"pauseButton", "buttonPanel", {0, 0, 25, 25}},
        {"playButton", "buttonPanel", {24, 0, 25, 25}},
        {"stopButton", "buttonPanel", {48, 0, 25, 25}},
        {"backButton", "buttonPanel", {72, 0, 25, 25}},
        {"nextButton", "buttonPanel", {96, 0, 25, 25}},
        {"progressGauge", "buttonPanel", {122, 4, 84, 17}},
        {"folderBox", "playerWindow", {0, 24, 104, 21}},
        {"filterBox", "playerWindow", {104, 24, 105, 21}},
        {"fileList", "playerWindow", {0, 44, 208, 165}},
        {"mediaPlayer", "playerWindow", {-32, 160, 253, 30}},
    };
    for (const Placement &p : table) {
        // findChild also searches below the direct children, so it finds the buttons inside
        // buttonPanel.
        auto *control = f.window->findChild<QWidget *>(QString::fromLatin1(p.name));
        // A missing control must end the test here, because the next lines dereference the
        // pointer.
        ASSERT_NE(control, nullptr) << p.name;
        EXPECT_EQ(control->geometry(), p.geometry) << p.name;
        EXPECT_EQ(control->parentWidget()->objectName().toStdString(), p.parent) << p.name;
    }
    EXPECT_FALSE(f.controls.mediaPlayer->isVisible());
}

TEST(WindowLayout, WindowIsCaptionedPlayerAndCannotBeResized)
{
    WindowFixture f({});
    PlayerWindow &window = *f.window;
    EXPECT_EQ(window.windowTitle(), "Player");
    EXPECT_EQ(window.size(), QSize(208, 209));
    // Equal minimum and maximum sizes are what stop the window from being resized.
    EXPECT_EQ(window.minimumSize(), QSize(208, 209));
    EXPECT_EQ(window.maximumSize(), QSize(208, 209));
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    // pixelSize is -1 for a font set in points, so this also checks that the size was given in
    // pixels.
    EXPECT_EQ(window.font().pixelSize(), 11);
    // family() returns the family that was asked for, not the one found, so this holds on a
    // machine without the font.
    EXPECT_EQ(window.font().family(), "MS Sans Serif");
}

TEST(WindowLayout, ButtonsCarryTheirHintsAndStartDisabled)
{
    WindowFixture f({});
    const std::pair<SpeedButton *, const char *> buttons[] = {
        {f.controls.pauseButton, "Pause"}, {f.controls.playButton, "Play"}, {f.controls.stopButton, "Stop"},
        {f.controls.backButton, "Back"},   {f.controls.nextButton, "Next"},
    };
    for (const auto &[button, hint] : buttons) {
        EXPECT_EQ(button->Hint(), hint);
        EXPECT_EQ(button->toolTip(), hint);
        EXPECT_FALSE(button->isEnabled()) << hint;
        // Without a focus policy, a click on a button leaves the keyboard focus where it was.
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus) << hint;
        EXPECT_TRUE(button->text().isEmpty()) << hint;
    }
}

TEST(WindowLayout, ListFilterTimerAndFolderBoxStartAsStored)
{
    WindowFixture f({}, WindowFixture::Clock::Running);
    EXPECT_EQ(f.controls.fileList->Mask(), "*.WAV;*.MID;*.AVI");
    EXPECT_EQ(f.controls.filterBox->Filter(),
              "All sound |*.WAV;*.MID;*.AVI|WAV|*.WAV|MIDI|*.MID|AVI|*.AVI");
    // The space at the end belongs to the stored description and must survive the split at "|".
    // This first entry's pattern is also the mask the list starts with.
    EXPECT_EQ(f.controls.filterBox->currentText(), "All sound ");
    EXPECT_EQ(f.controls.filterBox->LinkedList(), f.controls.fileList);
    EXPECT_FALSE(f.controls.filterBox->isEditable());
    EXPECT_EQ(f.controls.progressTimer->Interval(), 100);
    EXPECT_TRUE(f.controls.progressTimer->Enabled());
    EXPECT_TRUE(f.controls.folderBox->Text().isEmpty());
    EXPECT_EQ(f.controls.progressGauge->Progress(), 0);
}

// Painted with a palette whose window and button-face colours differ, the
// window's own background is the button face, whichever style draws it.
TEST(WindowLayout, WindowBackgroundIsTheButtonFaceUnderEveryStyle)
{
    WindowFixture f({});
    QPalette palette = f.window->palette();
    palette.setColor(QPalette::Window, QColor(200, 0, 0));
    palette.setColor(QPalette::Button, QColor(0, 160, 0));
    f.window->setPalette(palette);
    for (const QString &name : QStyleFactory::keys()) {
        SCOPED_TRACE(name.toStdString());
        // setStyle does not take ownership of the style, so the test holds it for the length of
        // one pass.
        std::unique_ptr<QStyle> style(QStyleFactory::create(name));
        f.window->setStyle(style.get());
        QImage painted(f.window->size(), QImage::Format_RGB32);
        // Black is neither palette colour, so a background that is not painted at all fails too.
        painted.fill(Qt::black);
        // Without DrawChildren the panel over the top left corner is not drawn, so the pixel at 5,
        // 5 shows the window's own background.
        f.window->render(&painted, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        EXPECT_EQ(painted.pixelColor(5, 5).name(), QColor(0, 160, 0).name());
        // The style is destroyed at the end of this pass, so the window must let go of it first.
        f.window->setStyle(nullptr);
    }
}

// The folder box: a single lowered line around it (dark above and left,
// light below and right), and a caret that shows 530 ms and hides 530 ms.
TEST(WindowLayout, FolderBoxHasASingleLoweredLineAndItsCaretBlinkRate)
{
    WindowFixture f({});
    FolderBox *box = f.controls.folderBox;
    const QImage painted = box->grab().toImage();
    const QString dark = box->palette().color(QPalette::Dark).name();
    const QString light = box->palette().color(QPalette::Light).name();
    const int w = painted.width();
    const int h = painted.height();
    // The samples keep three pixels away from the corners, where dark and light sides meet. At a
    // width of 104 they are x 3, 52 and 100.
    for (int x : {3, w / 2, w - 4}) {
        EXPECT_EQ(painted.pixelColor(x, 0).name(), dark) << "top, x " << x;
        EXPECT_EQ(painted.pixelColor(x, h - 1).name(), light) << "bottom, x " << x;
    }
    for (int y : {3, h / 2, h - 4}) {
        EXPECT_EQ(painted.pixelColor(0, y).name(), dark) << "left, y " << y;
        EXPECT_EQ(painted.pixelColor(w - 1, y).name(), light) << "right, y " << y;
    }
    box->edit()->setFocus();
    // cursorFlashTime covers a whole cycle, shown and hidden, so 530 ms for each half gives 1060.
    // It is a setting of the whole application, read here once the box's edit has been given the
    // focus.
    EXPECT_EQ(QGuiApplication::styleHints()->cursorFlashTime(), 2 * 530);
}

TEST(WindowLayout, TabMovesFromTheListToTheFilterBoxToTheFolderBox)
{
    WindowFixture f({});
    // Qt reports a focus widget only in an active window, and the key presses below are sent to
    // that widget.
    QApplication::setActiveWindow(f.window.get());
    f.controls.fileList->setFocus();
    QTest::qWait(0);
    // The folder box takes the focus in its inner edit, and the third Tab closes the circle at the
    // list.
    QWidget *expected[] = {f.controls.filterBox, f.controls.folderBox->edit(),
                           f.controls.fileList};
    for (QWidget *next : expected) {
        // Each key goes to the widget that has the focus now, so every step starts where the one
        // before it ended.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next)
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                            : "nothing");
    }
}

} // namespace
