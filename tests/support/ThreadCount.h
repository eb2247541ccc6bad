#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QTest>

// The threads this process runs now, as the kernel counts them.
inline int threadsOfThisProcess()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    while (!status.atEnd()) {
        const QByteArray line = status.readLine();
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    }
    return -1;
}

// Runs the event loop until no more threads run than `count` (those a test
// started have all returned), then hands out what they posted; false when
// they have not within the time.
inline bool waitForThreadsBackTo(int count, int timeoutMs = 10000)
{
    const bool back = QTest::qWaitFor([count] { return threadsOfThisProcess() <= count; }, timeoutMs);
    QCoreApplication::sendPostedEvents();
    return back;
}
