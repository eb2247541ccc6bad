#pragma once

#include <QString>

#include <cstdint>

class PlayerHandlers;

// What the desktop's media controls ask of the window, done the way a person
// does it: each one clicks a transport button (a disabled one ignores it, and
// an error shows in the same box), or types a path into the folder box and
// leaves it. They run from the event loop after the desktop's call has been
// answered, and not at all while a modal box blocks the window, as the
// window then takes no clicks either (Raise alone still brings it forward).
namespace WindowCommands {

enum class Button { Play, Pause, Stop, Back, Next };

void click(PlayerHandlers &player, Button button);
// Pause while playing, Play otherwise.
void playPause(PlayerHandlers &player);
void openPath(PlayerHandlers &player, const QString &path);
// Moves the open file to positionMs, or by deltaMs, as the gauge and the
// keys do.
void seekTo(PlayerHandlers &player, std::int64_t positionMs);
void seekBy(PlayerHandlers &player, std::int64_t deltaMs);
// Shows why an address cannot be opened, in the window's error box.
void refuse(PlayerHandlers &player, const QString &message);
void raise(PlayerHandlers &player);
// As the window's close button does.
void close(PlayerHandlers &player);

} // namespace WindowCommands
