#pragma once

#include <QString>

#include <functional>

// How an error reaches the user: one modal box at a time, captioned with the
// application's title.
namespace ErrorBox {

// The text the box shows: the message with "." appended unless it already
// ends with "." or with a character that sorts before ".".
QString displayText(const QString &message);

// Shows the box and returns once the user has closed it.
void show(const QString &message);

// True while a box is open. Timer ticks do nothing then, so boxes never pile up.
bool isOpen();

// Replaces the modal box, for tests that check what would be shown. An empty
// function brings the real box back.
void setPresenter(std::function<void(const QString &text)> presenter);

} // namespace ErrorBox
