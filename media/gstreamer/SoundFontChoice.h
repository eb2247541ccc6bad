#pragma once

#include <optional>
#include <string>
#include <vector>

// Which General MIDI soundfont MIDI files play with, as the system names it.
// In each data folder in turn (the user's first, as XDG orders them):
// Debian's `default-GM` alternatives, the SF3 one before the SF2 one; then,
// where no folder names one, the font the player's package depends on; then
// any soundfont a folder holds, by name. Plain file checks, no synthesiser.
struct SoundFontChoice {
    // The file to load (links resolved by the loader, not here).
    std::string path;
    // Why this one, for the log: "default-GM.sf3 in /usr/share".
    std::string reason;
};

inline constexpr const char *kPackagedSoundFont = "sounds/sf2/TimGM6mb.sf2";

std::optional<SoundFontChoice> chooseSoundFont(const std::vector<std::string> &dataFolders);
// Every font in that order, for when the first will not load.
std::vector<SoundFontChoice> soundFontCandidates(const std::vector<std::string> &dataFolders);
