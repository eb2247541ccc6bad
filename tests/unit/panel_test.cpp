// The panel: a raised one-pixel bevel on the button face, no caption.

#include "Panel.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

TEST(Panel, RaisedOnePixelBevelOnTheButtonFace)
{
    Panel panel(nullptr);
    panel.resize(208, 25);
    EXPECT_EQ(panel.frameShape(), QFrame::Panel);
    EXPECT_EQ(panel.frameShadow(), QFrame::Raised);
    EXPECT_EQ(panel.frameWidth(), 1);
    EXPECT_TRUE(panel.autoFillBackground());

    const QImage image = panel.grab().toImage();
    const QColor face = panel.palette().color(QPalette::Button);
    EXPECT_EQ(image.pixelColor(100, 12), face);
    // Light above and left, dark below and right: raised.
    EXPECT_GT(qGray(image.pixel(100, 0)), qGray(image.pixel(100, 24)));
    EXPECT_GT(qGray(image.pixel(0, 12)), qGray(image.pixel(207, 12)));
    EXPECT_EQ(image.pixelColor(100, 1), face);
}

} // namespace
