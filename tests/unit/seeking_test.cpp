// Moving within the open file from the window: the keys from whichever
// control has the focus, a click or a drag on the gauge, over the real window
// and a scripted device.

#include "FileList.h"
#include "FilterBox.h"
#include "FolderBox.h"
#include "ListingWait.h"
#include "MediaPlayer.h"
#include "ProgressGauge.h"
#include "SpeedButton.h"
#include "WindowFixture.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class Seeking : public ::testing::Test {
protected:
    Seeking() : f({"a.wav", "b.wav"})
    {
        f.device->lengthOnOpen = 20000;
        f.window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(f.window.get()));
    }
    void press(QWidget *focus, QKeyCombination keys)
    {
        focus->setFocus();
        // With no text, so the media keys go as they come from a keyboard.
        QTest::sendKeyEvent(QTest::Click, focus, keys.key(), QString(), keys.keyboardModifiers());
        QCoreApplication::processEvents();
    }
    // The gauge's x for a point along its bar, inside its one-pixel border.
    int gaugeX(double point) const
    {
        return 1 + int(point * (f.controls.progressGauge->width() - 2));
    }

    WindowFixture f;
};

TEST_F(Seeking, TheKeysMoveBackAndOnFromAnyControlAndTakeNothingFromIt)
{
    f.clickRow(0);
    QLineEdit *folder = f.controls.folderBox->edit();
    // A path that fails if the folder box is ever applied.
    folder->setText(f.path("missing/nowhere.wav"));
    const struct {
        const char *what;
        QWidget *focus;
        QKeyCombination keys;
        int from;
        const char *call;
        int percent;
    } steps[] = {
        {"on from the folder box", folder, Qt::ALT | Qt::SHIFT | Qt::Key_Right, 7000, "seek 12000", 60},
        {"back from the list", f.controls.fileList, Qt::ALT | Qt::SHIFT | Qt::Key_Left, 7000, "seek 2000", 10},
        {"back past the start", f.controls.filterBox, Qt::ALT | Qt::SHIFT | Qt::Key_Left, 3000, "seek 0", 0},
        {"the rewind key", f.controls.fileList, QKeyCombination(Qt::Key_AudioRewind), 9000, "seek 4000", 20},
        {"the fast-forward key", f.controls.fileList, QKeyCombination(Qt::Key_AudioForward), 9000, "seek 14000", 70},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        f.device->setPositionMs(step.from);
        // Leaving the folder box applies it (an error here, once its path is
        // checked); the key must not.
        step.focus->setFocus();
        QCoreApplication::processEvents();
        ASSERT_TRUE(waitForListingOf(*f.controls.fileList));
        const QStringList errorsBefore = f.shownErrors;
        f.device->calls.clear();
        press(step.focus, step.keys);
        EXPECT_EQ(f.device->calls, QStringList{step.call});
        EXPECT_EQ(f.controls.progressGauge->Progress(), step.percent);
        EXPECT_TRUE(step.focus->hasFocus());
        EXPECT_EQ(f.controls.fileList->ItemIndex(), 0);
        EXPECT_EQ(f.device->mode(), MediaMode::Playing);
        EXPECT_EQ(f.shownErrors, errorsBefore);
    }
}

TEST_F(Seeking, TheGaugeTellsItsKeys)
{
    // As each button's tooltip and description tell its keys.
    for (const QString &told : {f.controls.progressGauge->toolTip(), f.controls.progressGauge->accessibleDescription()}) {
        EXPECT_TRUE(told.contains("Alt+Shift+Left")) << told.toStdString();
        EXPECT_TRUE(told.contains("Alt+Shift+Right")) << told.toStdString();
    }
}

TEST_F(Seeking, WhilePausedItMovesAndStaysPaused)
{
    f.clickRow(0);
    f.clickButton(f.controls.pauseButton);
    f.device->setPositionMs(1000);
    f.device->calls.clear();
    press(f.controls.fileList, Qt::ALT | Qt::SHIFT | Qt::Key_Right);
    EXPECT_EQ(f.device->calls, QStringList{"seek 6000"});
    EXPECT_EQ(f.device->mode(), MediaMode::Paused);
    // The gauge shows the new place though no tick moves it while paused.
    EXPECT_EQ(f.controls.progressGauge->Progress(), 30);
    EXPECT_EQ(f.transportFlags(), "011");
}

TEST_F(Seeking, AClickOnTheGaugeMovesToThatPointAndADragFollowsThePointer)
{
    f.clickRow(0);
    ProgressGauge *gauge = f.controls.progressGauge;
    f.device->calls.clear();
    QTest::mouseClick(gauge, Qt::LeftButton, {}, QPoint(gaugeX(0.25), gauge->height() / 2));
    ASSERT_EQ(f.device->calls.size(), 1);
    const int clicked = f.device->calls[0].mid(5).toInt();
    EXPECT_NEAR(clicked, 5000, 20000 / (gauge->width() - 2)) << f.device->calls[0].toStdString();
    EXPECT_NEAR(gauge->Progress(), 25, 2);

    // A drag moves with the pointer; beyond the left end it asks for the start.
    f.device->calls.clear();
    QTest::mousePress(gauge, Qt::LeftButton, {}, QPoint(gaugeX(0.5), 3));
    QMouseEvent move(QEvent::MouseMove, QPointF(-20, 3), gauge->mapToGlobal(QPointF(-20, 3)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(gauge, &move);
    QTest::mouseRelease(gauge, Qt::LeftButton, {}, QPoint(-20, 3));
    ASSERT_EQ(f.device->calls.size(), 2) << f.device->calls.join(", ").toStdString();
    EXPECT_NEAR(f.device->calls[0].mid(5).toInt(), 10000, 20000 / (gauge->width() - 2));
    EXPECT_EQ(f.device->calls[1], "seek 0");
    EXPECT_EQ(gauge->Progress(), 0);
    EXPECT_EQ(f.device->mode(), MediaMode::Playing);
}

TEST_F(Seeking, PastTheEndTheRunMovesOn)
{
    f.clickRow(0);
    f.device->setPositionMs(18000);
    press(f.controls.fileList, Qt::ALT | Qt::SHIFT | Qt::Key_Right);
    // The end runs the progress update at once, which moves on.
    f.tick();
    EXPECT_EQ(f.device->openPath, f.path("b.wav"));
    EXPECT_EQ(f.controls.fileList->ItemIndex(), 1);
    EXPECT_EQ(f.device->mode(), MediaMode::Playing);
}

TEST_F(Seeking, WithNoFileOpenNothingMoves)
{
    ProgressGauge *gauge = f.controls.progressGauge;
    QTest::mouseClick(gauge, Qt::LeftButton, {}, QPoint(gaugeX(0.5), 3));
    press(f.controls.fileList, Qt::ALT | Qt::SHIFT | Qt::Key_Right);
    EXPECT_TRUE(f.device->calls.isEmpty()) << f.device->calls.join(", ").toStdString();
    EXPECT_EQ(gauge->Progress(), 0);
    EXPECT_TRUE(f.shownErrors.isEmpty());
}

} // namespace
