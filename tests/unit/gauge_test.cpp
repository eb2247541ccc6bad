// The gauge: Progress clamps into 0 to 100, repaints only on a change, and
// shows a black bar from the left with the percentage over it.

#include "ProgressGauge.h"

#include <QCoreApplication>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <climits>

namespace {

// Installed on the gauge as an event filter, so it sees each event before the gauge does and can
// count the paints without touching the gauge's own code.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // False passes the event on, so the gauge still paints; true would swallow it.
        return false;
    }
};

TEST(Gauge, ProgressIsClampedIntoZeroToHundred)
{
    const struct {
        int written;
        int stored;
    } table[] = {{0, 0}, {42, 42}, {100, 100}, {101, 100}, {INT_MAX, 100},
                 {-1, 0}, {INT_MIN, 0},    {1, 1},     {99, 99}};
    ProgressGauge gauge(nullptr);
    for (const auto &row : table) {
        gauge.setProgress(row.written);
        EXPECT_EQ(gauge.Progress(), row.stored) << "written " << row.written;
    }
}

TEST(Gauge, RepaintsOnlyWhenTheShownValueChanges)
{
    const struct {
        int written;
        bool repaints;
    } steps[] = {{0, false}, {42, true}, {42, false}, {150, true},
                 {100, false}, {200, false}, {-3, true}, {0, false}};
    ProgressGauge gauge(nullptr);
    gauge.resize(84, 17);
    gauge.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&gauge));
    PaintCounter counter;
    gauge.installEventFilter(&counter);
    for (const auto &step : steps) {
        counter.paints = 0;
        gauge.setProgress(step.written);
        // A repaint asked for is a posted update request: once every posted
        // event is handled, the gauge has painted, or was never asked to.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(counter.paints > 0, step.repaints) << "written " << step.written;
    }
}

bool isBlack(QRgb pixel) { return qGray(pixel) < 64; }
bool isWhite(QRgb pixel) { return qGray(pixel) > 192; }

TEST(Gauge, PaintsBorderBarAndReadableText)
{
    // Taller than in the window, so the top rows stay clear of the text.
    const int width = 84, height = 40;
    for (int progress : {0, 1, 25, 42, 50, 99, 100}) {
        SCOPED_TRACE(progress);
        ProgressGauge gauge(nullptr);
        gauge.resize(width, height);
        gauge.setProgress(progress);
        const QImage image = gauge.grab().toImage();
        ASSERT_EQ(image.size(), QSize(width, height));

        for (int x = 0; x < width; ++x) {
            EXPECT_TRUE(isBlack(image.pixel(x, 0)));
            EXPECT_TRUE(isBlack(image.pixel(x, height - 1)));
        }
        const int fieldWidth = width - 2;
        // Whole-number division rounds down. The field is 82 wide, so 1 gives 82 / 100 = 0 and no
        // bar, 42 gives 34 columns, and 99 gives 81, one short of full.
        const int filled = fieldWidth * progress / 100;
        for (int x = 1; x <= fieldWidth; ++x) {
            const bool inBar = x <= filled;
            EXPECT_EQ(isBlack(image.pixel(x, 2)), inBar) << "x " << x;
            EXPECT_EQ(isWhite(image.pixel(x, 2)), !inBar) << "x " << x;
        }
        EXPECT_TRUE(isBlack(image.pixel(0, 2)));
        EXPECT_TRUE(isBlack(image.pixel(width - 1, 2)));

        // The text: the centre holds pixels unlike its background, whether
        // that is the bar or the white field.
        const QRect centre(width / 2 - 12, height / 2 - 5, 24, 10);
        // At 0 the background is all white and at 100 all black, so there the other colour can
        // come only from the text.
        int black = 0, white = 0;
        for (int y = centre.top(); y <= centre.bottom(); ++y) {
            for (int x = centre.left(); x <= centre.right(); ++x) {
                black += isBlack(image.pixel(x, y));
                white += isWhite(image.pixel(x, y));
            }
        }
        EXPECT_GT(black, 5);
        EXPECT_GT(white, 5);
    }
}

} // namespace
