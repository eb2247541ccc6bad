// The window as built from its stored layout, checked against the layout's
// values, control by control.

#include "FormFixture.h"
#include "TFileListBox.h"
#include "TFilterComboBox.h"
#include "TGauge.h"
#include "TLMDBrowseEdit.h"
#include "TMediaPlayer.h"
#include "TPanel.h"
#include "TSpeedButton.h"
#include "TTimer.h"

#include <QApplication>
#include <QLineEdit>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleHints>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// One expected control: its object name, its direct parent's object name, and its position
// relative to that parent.
struct Placement {
    const char *name;
    const char *parent;
    QRect geometry;
};

TEST(FormLayout, EveryControlSitsWhereTheLayoutPutsIt)
{
    FormFixture f({});
    // Some values look like slips but are intended. The buttons are 25 wide at steps of 24, so
    // neighbours share a pixel column; the filter box ends at 104 + 105 = 209, one past the
    // window's 208; the media player reaches beyond both sides.
    const Placement table[] = {
        {"Panel1", "Form1", {0, 0, 208, 25}},
        {"btnPause", "Panel1", {0, 0, 25, 25}},
        {"btnPlay", "Panel1", {24, 0, 25, 25}},
        {"btnStop", "Panel1", {48, 0, 25, 25}},
        {"btnBack", "Panel1", {72, 0, 25, 25}},
        {"btnNext", "Panel1", {96, 0, 25, 25}},
        {"Gauge1", "Panel1", {122, 4, 84, 17}},
        {"LMDBrowseEdit1", "Form1", {0, 24, 104, 21}},
        {"FilterComboBox1", "Form1", {104, 24, 105, 21}},
        {"FileListBox1", "Form1", {0, 44, 208, 165}},
        {"MediaPlayer1", "Form1", {-32, 160, 253, 30}},
    };
    for (const Placement &p : table) {
        // The search goes through all levels, so the controls inside Panel1 are found from the
        // form. The parent check below then pins down the level.
        auto *control = f.form->findChild<QWidget *>(QString::fromLatin1(p.name));
        ASSERT_NE(control, nullptr) << p.name;
        EXPECT_EQ(control->geometry(), p.geometry) << p.name;
        EXPECT_EQ(control->parentWidget()->objectName().toStdString(), p.parent) << p.name;
    }
    EXPECT_FALSE(f.form->MediaPlayer1->isVisible());
}

TEST(FormLayout, WindowIsCaptionedPlayerAndCannotBeResized)
{
    FormFixture f({});
    TForm1 &form = *f.form;
    EXPECT_EQ(form.windowTitle(), "Player");
    // The height is where the list ends, 44 + 165 = 209. Equal minimum and maximum sizes are what
    // keep the window from being resized.
    EXPECT_EQ(form.size(), QSize(208, 209));
    EXPECT_EQ(form.minimumSize(), QSize(208, 209));
    EXPECT_EQ(form.maximumSize(), QSize(208, 209));
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(form.font().pixelSize(), 11);
    // family returns the name that was asked for, so this holds even where the font is not
    // installed and another is drawn.
    EXPECT_EQ(form.font().family(), "MS Sans Serif");
}

TEST(FormLayout, ButtonsCarryTheirHintsAndStartDisabled)
{
    FormFixture f({});
    const std::pair<TSpeedButton *, const char *> buttons[] = {
        {f.form->btnPause, "Pause"}, {f.form->btnPlay, "Play"}, {f.form->btnStop, "Stop"},
        {f.form->btnBack, "Back"},   {f.form->btnNext, "Next"},
    };
    for (const auto &[button, hint] : buttons) {
        EXPECT_EQ(button->Hint(), hint);
        EXPECT_EQ(button->toolTip(), hint);
        EXPECT_FALSE(button->isEnabled()) << hint;
        // Without a focus policy a click on a button leaves the keyboard focus where it was.
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus) << hint;
        EXPECT_TRUE(button->text().isEmpty()) << hint;
    }
}

TEST(FormLayout, ListFilterTimerAndFolderBoxStartAsStored)
{
    // Asks for the running clock, unlike the other tests here, as this one checks that the timer
    // is enabled.
    FormFixture f({}, FormFixture::Clock::Running);
    EXPECT_EQ(f.form->FileListBox1->Mask(), "*.WAV;*.MID;*.AVI");
    EXPECT_EQ(f.form->FilterComboBox1->Filter(),
              "All sound |*.WAV;*.MID;*.AVI|WAV|*.WAV|MIDI|*.MID|AVI|*.AVI");
    // The space at the end belongs to the stored description and must survive the cutting of the
    // filter text.
    EXPECT_EQ(f.form->FilterComboBox1->currentText(), "All sound ");
    EXPECT_EQ(f.form->FilterComboBox1->FileList(), f.form->FileListBox1);
    EXPECT_FALSE(f.form->FilterComboBox1->isEditable());
    EXPECT_EQ(f.form->Timer1->Interval(), 100);
    EXPECT_TRUE(f.form->Timer1->Enabled());
    EXPECT_TRUE(f.form->LMDBrowseEdit1->Text().isEmpty());
    EXPECT_EQ(f.form->Gauge1->Progress(), 0);
}

// Painted with a palette whose window and button-face colours differ, the
// window's own background is the button face, whichever style draws it.
TEST(FormLayout, WindowBackgroundIsTheButtonFaceUnderEveryStyle)
{
    FormFixture f({});
    QPalette palette = f.form->palette();
    palette.setColor(QPalette::Window, QColor(200, 0, 0));
    palette.setColor(QPalette::Button, QColor(0, 160, 0));
    f.form->setPalette(palette);
    for (const QString &name : QStyleFactory::keys()) {
        SCOPED_TRACE(name.toStdString());
        std::unique_ptr<QStyle> style(QStyleFactory::create(name));
        f.form->setStyle(style.get());
        QImage painted(f.form->size(), QImage::Format_RGB32);
        // Black is neither of the two test colours, so a background that was never painted fails
        // as well.
        painted.fill(Qt::black);
        // Draws the background without the children. Otherwise Panel1, which covers the point 5,
        // 5, would be measured instead of the window.
        f.form->render(&painted, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        EXPECT_EQ(painted.pixelColor(5, 5).name(), QColor(0, 160, 0).name());
        // setStyle does not take ownership, so the form must let go of the style before the
        // unique_ptr deletes it at the end of the round.
        f.form->setStyle(nullptr);
    }
}

// The folder box: a single lowered line around it (dark above and left,
// light below and right), and a caret that shows 530 ms and hides 530 ms.
TEST(FormLayout, FolderBoxHasASingleLoweredLineAndItsCaretBlinkRate)
{
    FormFixture f({});
    TLMDBrowseEdit *box = f.form->LMDBrowseEdit1;
    const QImage painted = box->grab().toImage();
    const QString dark = box->palette().color(QPalette::Dark).name();
    const QString light = box->palette().color(QPalette::Light).name();
    const int w = painted.width();
    const int h = painted.height();
    // The samples keep 3 pixels away from the corners, where dark and light lines meet. At a
    // height of 21 the side lines are read at y 3, 10 and 17.
    for (int x : {3, w / 2, w - 4}) {
        EXPECT_EQ(painted.pixelColor(x, 0).name(), dark) << "top, x " << x;
        EXPECT_EQ(painted.pixelColor(x, h - 1).name(), light) << "bottom, x " << x;
    }
    for (int y : {3, h / 2, h - 4}) {
        EXPECT_EQ(painted.pixelColor(0, y).name(), dark) << "left, y " << y;
        EXPECT_EQ(painted.pixelColor(w - 1, y).name(), light) << "right, y " << y;
    }
    box->edit()->setFocus();
    // The flash time covers a whole cycle, shown and hidden, hence twice 530, or 1060 ms. It is an
    // application-wide value, read here once the edit has the focus.
    EXPECT_EQ(QGuiApplication::styleHints()->cursorFlashTime(), 2 * 530);
}

TEST(FormLayout, TabMovesFromTheListToTheFilterBoxToTheFolderBox)
{
    FormFixture f({});
    // Focus is only handed out within the active window, so the form is made active before the
    // list asks for it.
    QApplication::setActiveWindow(f.form.get());
    f.form->FileListBox1->setFocus();
    QTest::qWait(0);
    QWidget *expected[] = {f.form->FilterComboBox1, f.form->LMDBrowseEdit1->edit(),
                           f.form->FileListBox1};
    for (QWidget *next : expected) {
        // The key goes to whichever widget has the focus, so each step starts where the last one
        // ended, and the third Tab must wrap round to the list.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next)
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                            : "nothing");
    }
}

} // namespace
