// The timer: ticks from the moment it is built, on the event loop, and none
// while an error box is open.

#include "ErrorBox.h"
#include "EventDispatch.h"
#include "TickTimer.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(Timer, TicksEveryIntervalFromConstruction)
{
    TickTimer timer(nullptr, 100);
    EXPECT_EQ(timer.Interval(), 100);
    EXPECT_TRUE(timer.Enabled());
    int ticks = 0;
    timer.OnTimer = [&] { ++ticks; };
    QElapsedTimer clock;
    clock.start();
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= 3, 1000);
    EXPECT_GE(clock.elapsed(), 250);
}

TEST(Timer, NoTicksWhileAnErrorBoxIsOpen)
{
    TickTimer timer(nullptr, 10);
    int ticks = 0;
    int ticksWhileOpen = -1;
    timer.OnTimer = [&] { ++ticks; };
    // The box's own event loop runs timers, as QMessageBox::exec does.
    ErrorBox::setPresenter([&](const QString &) {
        const int before = ticks;
        QTest::qWait(200);
        ticksWhileOpen = ticks - before;
    });
    dispatchEvent([] { throw std::runtime_error("boom"); });
    ErrorBox::setPresenter({});
    EXPECT_EQ(ticksWhileOpen, 0);
    QTRY_VERIFY_WITH_TIMEOUT(ticks > 0, 1000);
}

} // namespace
