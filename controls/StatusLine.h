#pragma once

#include <QString>
#include <QWidget>

#include <functional>

// What the window tells a screen reader in words, drawn nowhere: a status
// bar whose name is the transport's state, read whenever asked (Orca's
// "speak the status bar", or any assistive program), and inside it a
// notification that speaks each change once. Qt 6.4 has no announcement
// event; Orca presents a notification that is shown, and one inside a
// status bar by its name alone. Changes told in one turn of the event loop
// are one change: only the last is spoken.
class StatusLine : public QWidget {
    Q_OBJECT
public:
    explicit StatusLine(QWidget *parent);

    // The transport's state in words, asked each time it is read.
    void setStateText(std::function<QString()> state) { stateText = std::move(state); }
    QString state() const { return stateText ? stateText() : QString(); }
    // The state may have changed: a screen reader that keeps the status
    // bar's name (for its flat review of the window) is told its new name.
    void stateMayHaveChanged();

    // Speaks message once the current turn of the event loop is over,
    // unless another message replaces it before then.
    void tell(const QString &message);
    // The message spoken last (the notification's name).
    QString told() const;

    QWidget *notification() const { return note; }

signals:
    // A message was spoken, once per change.
    void spoke(const QString &message);

private:
    void speakPending();

    std::function<QString()> stateText;
    QWidget *note;
    QString pending;
    bool queued = false;
    QString stateTold;
};
