/*
 * Gathers the MIDI fonts a list of data folders offers, best first, by looking at the file system
 * only. Three passes run over the folders, so the kind of match outranks the folder's place in the
 * list. The single choice is simply the front of the full list, and the two cannot disagree.
 */
#include "SoundFontChoice.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A regular file (through its links) that can be read: a dangling
// alternative, a folder or an unreadable file is passed over.
bool usable(const fs::path &path)
{
    std::error_code error;
    // With an error code passed, a missing path gives false instead of an exception.
    return fs::is_regular_file(path, error) && ::access(path.c_str(), R_OK) == 0;
}

bool isSoundFontName(const fs::path &path)
{
    std::string extension = path.extension().string();
    // Lower case first, so "FONT.SF2" counts; the unsigned char keeps bytes above 127 from
    // reaching tolower as negative numbers.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension == ".sf2" || extension == ".sf3";
}

// Any soundfont in a data folder, the first by name: a machine whose only
// font came without the alternatives still plays.
std::optional<fs::path> anyIn(const fs::path &folder)
{
    std::vector<fs::path> found;
    for (const char *kind : {"sounds/sf3", "sounds/sf2"}) {
        std::error_code error;
        for (fs::directory_iterator it(folder / kind, error), end; !error && it != end; it.increment(error))
            if (isSoundFontName(it->path()) && usable(it->path()))
                found.push_back(it->path());
        // Directory order is arbitrary, so sorting makes the pick repeatable. Only one kind is
        // ever in the list here: sf2 is reached when sf3 gave nothing.
        std::sort(found.begin(), found.end());
        if (!found.empty())
            return found.front();
    }
    return std::nullopt;
}

} // namespace

std::vector<SoundFontChoice> soundFontCandidates(const std::vector<std::string> &dataFolders)
{
    std::vector<SoundFontChoice> found;
    for (const std::string &folder : dataFolders)
        for (const char *alternative : {"sounds/sf3/default-GM.sf3", "sounds/sf2/default-GM.sf2"})
            if (const fs::path path = fs::path(folder) / alternative; usable(path))
                found.push_back({path.string(), fs::path(alternative).filename().string() + " in " + folder});
    for (const std::string &folder : dataFolders)
        if (const fs::path path = fs::path(folder) / kPackagedSoundFont; usable(path))
            found.push_back({path.string(), "the packaged font in " + folder});
    // A font may be listed twice: a folder with only the packaged font gives it here again.
    for (const std::string &folder : dataFolders)
        if (const std::optional<fs::path> path = anyIn(folder))
            found.push_back({path->string(), "the first font by name in " + folder});
    return found;
}

std::optional<SoundFontChoice> chooseSoundFont(const std::vector<std::string> &dataFolders)
{
    std::vector<SoundFontChoice> found = soundFontCandidates(dataFolders);
    if (found.empty())
        return std::nullopt;
    return found.front();
}
