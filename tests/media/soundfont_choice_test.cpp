// Which General MIDI soundfont the player chooses, over data folders laid out
// as Debian lays them out: the default-GM alternatives (links), the packaged
// font, other fonts, and broken or missing links.

#include "SoundFontChoice.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Layout {
    const char *name;
    // Files made, relative to data folder "a" or "b"; a link is "path -> target".
    std::vector<std::string> entries;
    // The path chosen, relative to the temporary root, or empty for none.
    std::string chosen;
};

void make(const fs::path &root, const std::string &entry)
{
    const auto arrow = entry.find(" -> ");
    const fs::path path = root / entry.substr(0, arrow);
    fs::create_directories(path.parent_path());
    if (arrow == std::string::npos) {
        std::ofstream(path) << "RIFF";
        return;
    }
    fs::create_symlink(root / entry.substr(arrow + 4), path);
}

class SoundFontChoiceTest : public testing::TestWithParam<Layout> {};

TEST_P(SoundFontChoiceTest, ChoosesAsTheSystemNamesIt)
{
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    for (const std::string &entry : GetParam().entries)
        make(root, entry);
    const std::optional<SoundFontChoice> choice = chooseSoundFont({(root / "a").string(), (root / "b").string()});
    if (GetParam().chosen.empty()) {
        EXPECT_FALSE(choice) << choice->path;
        return;
    }
    ASSERT_TRUE(choice);
    EXPECT_EQ(fs::path(choice->path), root / GetParam().chosen) << choice->reason;
    EXPECT_FALSE(choice->reason.empty());
}

const Layout kLayouts[] = {
    {"NothingInstalled", {"a/sounds/sf2/README"}, ""},
    {"OnlyTheAlternativeOfSf2",
     {"a/sounds/sf2/TimGM6mb.sf2", "a/sounds/sf2/FluidR3_GM.sf2",
      "a/sounds/sf2/default-GM.sf2 -> a/sounds/sf2/FluidR3_GM.sf2"},
     "a/sounds/sf2/default-GM.sf2"},
    // Installed alongside, fluid-soundfont-gm comes first in a folder's
    // listing; the alternatives say which font is the system's.
    {"Sf3AlternativeBeforeSf2",
     {"a/sounds/sf2/FluidR3_GM.sf2", "a/sounds/sf3/MuseScore_General_Lite.sf3",
      "a/sounds/sf2/default-GM.sf2 -> a/sounds/sf2/FluidR3_GM.sf2",
      "a/sounds/sf3/default-GM.sf3 -> a/sounds/sf3/MuseScore_General_Lite.sf3"},
     "a/sounds/sf3/default-GM.sf3"},
    {"AnEarlierFolderWins",
     {"a/sounds/sf2/default-GM.sf2 -> a/sounds/sf2/Own.sf2", "a/sounds/sf2/Own.sf2",
      "b/sounds/sf3/default-GM.sf3 -> b/sounds/sf3/MuseScore_General_Lite.sf3",
      "b/sounds/sf3/MuseScore_General_Lite.sf3"},
     "a/sounds/sf2/default-GM.sf2"},
    {"ADanglingAlternativeIsPassedOver",
     {"a/sounds/sf3/default-GM.sf3 -> a/sounds/sf3/Removed.sf3",
      "b/sounds/sf2/default-GM.sf2 -> b/sounds/sf2/TimGM6mb.sf2", "b/sounds/sf2/TimGM6mb.sf2"},
     "b/sounds/sf2/default-GM.sf2"},
    {"ThePackagedFontWithoutAlternatives", {"b/sounds/sf2/Zzz.sf2", "b/sounds/sf2/TimGM6mb.sf2"},
     "b/sounds/sf2/TimGM6mb.sf2"},
    {"AnyFontByNameAsALastResort", {"b/sounds/sf2/Zzz.SF2", "b/sounds/sf2/Mine.sf2", "b/sounds/sf2/notes.txt"},
     "b/sounds/sf2/Mine.sf2"},
    {"AFolderNamedLikeAFontIsNone", {"a/sounds/sf2/default-GM.sf2/inside"}, ""},
};

INSTANTIATE_TEST_SUITE_P(Layouts, SoundFontChoiceTest, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<Layout> &info) { return std::string(info.param.name); });

} // namespace
