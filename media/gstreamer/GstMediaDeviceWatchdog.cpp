// The device's watch over the engine: a command left unanswered is told.

#include "GstMediaDevice.h"

#include "EngineCore.h"
#include "EngineLog.h"
#include "EngineSlot.h"

#include <algorithm>

void GstMediaDevice::watch()
{
    QDeadlineTimer due(sent == openNumber ? kOpenAnswerMs : kAnswerMs);
    rearm();
    // The engine carries commands out in order: none is late before one still
    // waiting ahead of it (an open waits longer than the commands after it).
    if (!watched.empty() && watched.back().due.deadlineNSecs() > due.deadlineNSecs())
        due = watched.back().due;
    watched.push_back({sent, due});
    rearm();
}

// Forgets what the engine has answered; wakes when a command still waiting
// is overdue. Once a stall was told, an answer means the engine moves again:
// what it has yet to do gets its whole wait from now.
void GstMediaDevice::rearm()
{
    const std::uint64_t done = engine->core->snapshot().done;
    bool answered = false;
    while (!watched.empty() && watched.front().number <= done) {
        watched.pop_front();
        answered = true;
    }
    if (answered && stallTold) {
        stallTold = false;
        const QDeadlineTimer fresh(kAnswerMs);
        for (Watched &left : watched)
            if (left.due.deadlineNSecs() < fresh.deadlineNSecs())
                left.due = fresh;
    }
    if (watched.empty()) {
        stallTold = false;
        return;
    }
    qint64 soonest = kOpenAnswerMs;
    for (const Watched &left : watched)
        soonest = std::min(soonest, left.due.remainingTime());
    watchdog.start(int(std::max<qint64>(0, soonest)));
}

// A command still unanswered: an open is given up as a file that did not
// open, anything else as the sound output not answering, which ends the run;
// the command still completes if the engine ever gets to it.
void GstMediaDevice::onWatchdog()
{
    rearm();
    const auto late =
        std::find_if(watched.begin(), watched.end(), [](const Watched &w) { return w.due.hasExpired(); });
    if (late == watched.end())
        return;
    const std::uint64_t overdue = late->number;
    if (overdue == openNumber && opened) {
        qCInfo(engineLog) << "open" << openNumber << "does not answer";
        onOpenFailed(openNumber, {QStringLiteral("%1: The file did not open within %2 seconds")
                                      .arg(openName)
                                      .arg(kOpenAnswerMs / 1000 - 1),
                                  false});
    } else if (!stallTold && !engine->core->runningOpen) {
        // Behind an open that does not return, a command waits on the file.
        qCInfo(engineLog) << "command" << overdue << "does not answer";
        stallTold = true;
        fail({QStringLiteral("The sound output does not answer"), true});
    }
    // Told once: whatever is overdue now is looked at again later, not told again.
    for (Watched &left : watched)
        if (left.due.hasExpired())
            left.due = QDeadlineTimer(kAnswerMs);
    rearm();
}

