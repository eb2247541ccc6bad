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
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct Placement {
    const char *name;
    const char *parent;
    QRect geometry;
};

TEST(FormLayout, EveryControlSitsWhereTheLayoutPutsIt)
{
    FormFixture f({});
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
    EXPECT_EQ(form.size(), QSize(208, 209));
    EXPECT_EQ(form.minimumSize(), QSize(208, 209));
    EXPECT_EQ(form.maximumSize(), QSize(208, 209));
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(form.font().pixelSize(), 11);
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
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus) << hint;
        EXPECT_TRUE(button->text().isEmpty()) << hint;
    }
}

TEST(FormLayout, ListFilterTimerAndFolderBoxStartAsStored)
{
    FormFixture f({}, FormFixture::Clock::Running);
    EXPECT_EQ(f.form->FileListBox1->Mask(), "*.WAV;*.MID;*.AVI");
    EXPECT_EQ(f.form->FilterComboBox1->Filter(),
              "All sound |*.WAV;*.MID;*.AVI|WAV|*.WAV|MIDI|*.MID|AVI|*.AVI");
    EXPECT_EQ(f.form->FilterComboBox1->currentText(), "All sound ");
    EXPECT_EQ(f.form->FilterComboBox1->FileList(), f.form->FileListBox1);
    EXPECT_FALSE(f.form->FilterComboBox1->isEditable());
    EXPECT_EQ(f.form->Timer1->Interval(), 100);
    EXPECT_TRUE(f.form->Timer1->Enabled());
    EXPECT_TRUE(f.form->LMDBrowseEdit1->Text().isEmpty());
    EXPECT_EQ(f.form->Gauge1->Progress(), 0);
}

TEST(FormLayout, TabMovesFromTheListToTheFilterBoxToTheFolderBox)
{
    FormFixture f({});
    QApplication::setActiveWindow(f.form.get());
    f.form->FileListBox1->setFocus();
    QTest::qWait(0);
    QWidget *expected[] = {f.form->FilterComboBox1, f.form->LMDBrowseEdit1->edit(),
                           f.form->FileListBox1};
    for (QWidget *next : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next)
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                            : "nothing");
    }
}

} // namespace
