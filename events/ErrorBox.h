#pragma once

#include <QString>

#include <functional>

class QWidget;

// How an error reaches the user: a box captioned with the application's
// title, modal to the main window, one at a time.
namespace ErrorBox {

// The text the box shows: the message with "." appended unless it already
// ends with "." or with a character that sorts before ".".
QString displayText(const QString &message);

// Opens the box and returns at once, without an event loop of its own, so
// whoever caused the error (a click, an assistive program, a desktop
// command) has its answer at once. The box blocks the main window until it
// is closed. A message raised while a box is open waits and opens once that
// box has closed: boxes never pile up.
void show(const QString &message);

// True while a box is open or waiting. Timer ticks and the user's input do
// nothing then.
bool isOpen();

// The window every box belongs to, whichever window has the focus (none, say,
// when a file arrives from the desktop). Unset, a box sits on the active window.
void setMainWindow(QWidget *window);

// Replaces the box, for tests that check what would be shown: the presenter
// runs at once, and a box counts as open while it runs. An empty function
// brings the real box back.
void setPresenter(std::function<void(const QString &text)> presenter);

} // namespace ErrorBox
