/*
 * Passes a path from the engine thread to a streaming thread blocked in ask. One mutex guards all
 * the state, and answer or withdraw ends the wait. Once a file is taken, further answers are
 * dropped until begin.
 */
#include "HandOver.h"

void HandOver::begin()
{
    const std::lock_guard guard(lock);
    withdrawn = false;
    preparedPath.clear();
    takenPath.clear();
}

void HandOver::prepare(const QByteArray &path)
{
    const std::lock_guard guard(lock);
    takesPart = true;
    preparedPath = path;
}

QByteArray HandOver::prepared() const
{
    const std::lock_guard guard(lock);
    return preparedPath;
}

// Once a file is taken, the next question is that file's own, asked as soon
// as playbin has read it: it waits for that file's turn (begin).
bool HandOver::waitsForAnswer() const
{
    const std::lock_guard guard(lock);
    return waiting && !hasAnswer && takenPath.isEmpty();
}

void HandOver::answer(const QByteArray &path)
{
    {
        const std::lock_guard guard(lock);
        // The first answer stands: a second one before the waiter wakes changes nothing.
        if (!waiting || hasAnswer || !takenPath.isEmpty())
            return;
        hasAnswer = true;
        answerPath = path;
    }
    answered.notify_all();
}

void HandOver::withdraw()
{
    {
        const std::lock_guard guard(lock);
        withdrawn = true;
        if (waiting && !hasAnswer) {
            hasAnswer = true;
            answerPath.clear();
        }
    }
    answered.notify_all();
}

QByteArray HandOver::taken() const
{
    const std::lock_guard guard(lock);
    return takenPath;
}

QByteArray HandOver::ask()
{
    std::unique_lock guard(lock);
    if (!takesPart || withdrawn)
        return {};
    waiting = true;
    hasAnswer = false;
    // No time limit: without answer or withdraw, the streaming thread stays blocked here.
    answered.wait(guard, [this] { return hasAnswer; });
    waiting = false;
    hasAnswer = false;
    // An empty answer leaves takenPath alone, so a later question can still be answered.
    if (!answerPath.isEmpty())
        takenPath = answerPath;
    return std::exchange(answerPath, {});
}
