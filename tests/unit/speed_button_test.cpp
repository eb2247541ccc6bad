// The speed button: a raised, caption-less, focus-less button whose glyph
// turns transparent where it is white and grey when disabled.

#include "ErrorBox.h"
#include "Glyphs.h"
#include "PlayerError.h"
#include "SpeedButton.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLineEdit>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A shown window holding a line edit with the focus and one button.
struct ButtonWindow {
    // The window must be active before the line edit is given the focus, since only an active
    // window's widget is the application's focus widget.
    ButtonWindow()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(edit = new QLineEdit(&window));
        layout->addWidget(button = new SpeedButton(&window));
        button->setFixedSize(25, 25);
        button->setGlyph(Glyphs::play());
        button->setHint(QStringLiteral("Play"));
        // The handler keeps a pointer to this object, so the object must stay where it is while
        // the button can be clicked.
        button->OnClick = [this] { ++clicks; };
        window.show();
        window.activateWindow();
        // A fatal assertion returns from its function and cannot be used in a constructor, so this
        // one only records the failure.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        edit->setFocus();
    }

    // The window is the parent of the edit and the button and deletes both; the two pointers own
    // nothing.
    QWidget window;
    QLineEdit *edit;
    SpeedButton *button;
    int clicks = 0;
};

TEST(SpeedButton, IsRaisedWithoutCaptionAndNeverTakesTheFocus)
{
    ButtonWindow w;
    EXPECT_FALSE(w.button->autoRaise());
    EXPECT_EQ(w.button->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_TRUE(w.button->text().isEmpty());
    EXPECT_EQ(w.button->focusPolicy(), Qt::NoFocus);

    QTest::mouseClick(w.button, Qt::LeftButton);
    EXPECT_EQ(w.clicks, 1);
    // The edit had the focus before the click, so finding it there still shows that the button
    // took none.
    EXPECT_EQ(QApplication::focusWidget(), w.edit);
}

TEST(SpeedButton, ClicksRunOnClickOnlyWhileEnabled)
{
    const struct {
        bool enabled;
        int clicks;
    } table[] = {{true, 1}, {false, 0}};
    for (const auto &row : table) {
        SCOPED_TRACE(row.enabled);
        // A new window for each row starts the click count at 0 again.
        ButtonWindow w;
        w.button->setEnabled(row.enabled);
        QTest::mouseClick(w.button, Qt::LeftButton);
        EXPECT_EQ(w.clicks, row.clicks);
    }
}

TEST(SpeedButton, HintShowsAsTooltip)
{
    ButtonWindow w;
    EXPECT_EQ(w.button->Hint(), QStringLiteral("Play"));
    const QPoint inside(12, 12);
    // The help event is sent directly, so the test need not wait for the hover delay.
    QHelpEvent hover(QEvent::ToolTip, inside, w.button->mapToGlobal(inside));
    QApplication::sendEvent(w.button, &hover);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Play"));
    // A tooltip belongs to the whole application and would otherwise still be showing when the
    // next test runs.
    QToolTip::hideText();
}

TEST(SpeedButton, GlyphWhiteIsTransparentAndDisabledLookIsGreyed)
{
    ButtonWindow w;
    const QIcon icon = w.button->icon();
    const QSize size(8, 11);
    EXPECT_EQ(w.button->iconSize(), size);
    // Asking for the icon's own size at ratio 1.0 avoids scaling, so the coordinates below are the
    // glyph's own pixels.
    const QImage normal = icon.pixmap(size, 1.0, QIcon::Normal).toImage();
    const QImage disabled = icon.pixmap(size, 1.0, QIcon::Disabled).toImage();
    ASSERT_EQ(normal.size(), size);
    ASSERT_EQ(disabled.size(), size);

    // In a picture of 8 x 11 pixels, (0, 10) is the bottom-left corner and (1, 5) lies just inside
    // the left border, halfway down.
    const QPoint whitePixel(0, 10), blackPixel(1, 5);
    EXPECT_EQ(qAlpha(normal.pixel(whitePixel)), 0);
    EXPECT_EQ(normal.pixel(blackPixel), qRgba(0, 0, 0, 255));
    EXPECT_EQ(qAlpha(disabled.pixel(whitePixel)), 0);
    // Disabled, the black pixel must still be visible but no longer look as it does on an enabled
    // button.
    EXPECT_GT(qAlpha(disabled.pixel(blackPixel)), 0);
    EXPECT_NE(disabled.pixel(blackPixel), normal.pixel(blackPixel));
}

TEST(SpeedButton, AnErrorInOnClickIsShownAndTheButtonGoesOn)
{
    ButtonWindow w;
    QStringList shown;
    // The presenter replaces the modal box, which would block the test, and holds a reference to
    // the local list. It is therefore removed before the list goes away.
    ErrorBox::setPresenter([&shown](const QString &text) { shown.append(text); });
    w.button->OnClick = [] { throw PlayerError(QStringLiteral("No MCI device open")); };
    QTest::mouseClick(w.button, Qt::LeftButton);
    // The second click shows that the first error left the button working.
    QTest::mouseClick(w.button, Qt::LeftButton);
    ErrorBox::setPresenter({});
    // The thrown text has no full stop; the shown one has gained it.
    EXPECT_EQ(shown, QStringList(2, QStringLiteral("No MCI device open.")));
}

} // namespace
