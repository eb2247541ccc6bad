#pragma once

#include "FakeMediaDevice.h"
#include "QtPrinters.h"
#include "TForm1.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// The real window over a scripted device, started in a folder of its own
// with the given (empty) files, shown offscreen. Error boxes are recorded
// instead of shown. The timer is off unless asked for: tests tick themselves.
class FormFixture {
public:
    enum class Clock { Off, Running };
    explicit FormFixture(const QStringList &files, Clock clock = Clock::Off);
    ~FormFixture();

    QString path(const QString &name) const { return folder.filePath(name); }
    void clickRow(int row);
    void clickButton(class TSpeedButton *button);
    void pressKey(Qt::Key key);
    // Runs a handler as a control does, so its error is shown.
    void run(void (TForm1::*handler)(QObject *), QObject *sender);
    // One timer tick, as the timer delivers it.
    void tick();
    // Pause, Play, Stop enabled flags as "011"-style text.
    QString transportFlags() const;

    QTemporaryDir folder;
    FakeMediaDevice *device = nullptr;
    std::unique_ptr<TForm1> form;
    QStringList shownErrors;

private:
    QString previousDirectory;
};
