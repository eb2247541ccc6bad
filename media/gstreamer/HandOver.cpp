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

bool HandOver::waitsForAnswer() const
{
    const std::lock_guard guard(lock);
    return waiting && !hasAnswer;
}

void HandOver::answer(const QByteArray &path)
{
    {
        const std::lock_guard guard(lock);
        if (!waiting || hasAnswer)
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
    answered.wait(guard, [this] { return hasAnswer; });
    waiting = false;
    hasAnswer = false;
    if (!answerPath.isEmpty())
        takenPath = answerPath;
    return std::exchange(answerPath, {});
}
