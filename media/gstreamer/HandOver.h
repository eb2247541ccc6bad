#pragma once

#include <QByteArray>

#include <condition_variable>
#include <mutex>

// The file that follows the open one without a gap, agreed between the GUI
// thread and the streaming thread on which playbin asks for it
// (about-to-finish). playbin asks as soon as it has read the open file,
// which for a short file is at its very start; so the question waits for the
// engine thread's answer, given near the end, and whatever the user does until
// then counts. The question only waits once the device's user takes part
// (has prepared a file at least once), so a device used alone ends as ever.
class HandOver {
public:
    // Engine thread: a file was opened or adopted; nothing is prepared or taken.
    // A question already waiting (the adopted file's own) keeps waiting.
    void begin();
    // Engine thread: the file that would follow; empty: none.
    void prepare(const QByteArray &path);
    QByteArray prepared() const;
    bool waitsForAnswer() const;
    // Engine thread: answers the waiting question; empty: nothing follows.
    void answer(const QByteArray &path);
    // Engine thread: lets the streaming thread go on with nothing to follow, and
    // answers every question so until begin. Needed before a flushing seek or
    // a change to READY or NULL, which wait for that thread.
    void withdraw();
    // Engine thread: the file playbin was handed; empty when none.
    QByteArray taken() const;

    // Streaming thread: the file to hand playbin now; empty: none.
    QByteArray ask();

private:
    mutable std::mutex lock;
    std::condition_variable answered;
    bool takesPart = false;
    bool withdrawn = false;
    bool waiting = false;
    bool hasAnswer = false;
    QByteArray answerPath;
    QByteArray preparedPath;
    QByteArray takenPath;
};
