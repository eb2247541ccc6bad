#include "SoundFontBank.h"

#include "SoundFontChoice.h"

#include <QLoggingCategory>

#include <glib.h>

#include <dlfcn.h>
#include <malloc.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Which font plays and how long it took to load; on with
// QT_LOGGING_RULES="player.media.soundfont.info=true".
Q_LOGGING_CATEGORY(soundFontLog, "player.media.soundfont", QtWarningMsg)

namespace soundfontbank {
namespace {

// What every synthesiser plays at, whatever the file.
constexpr double kRate = 44100;
constexpr int kPolyphony = 256;
// fluidsynth decodes and checks a font's samples on one thread per core;
// its helpers live as long as the thread that loads, which ends with the
// load. Eight load MuseScore General Lite (an SF3) about as fast as 14.
constexpr int kLoadingThreads = 8;

struct Bank {
    std::once_flag started;
    std::mutex lock;
    std::condition_variable loaded;
    bool finished = false;
    fluid_settings_t *settings = nullptr;
    // Owned by the first synthesiser, which loaded it, and added to the
    // others; never unloaded, so no synthesiser outlives it.
    fluid_sfont_t *font = nullptr;
    // The first synthesiser, which loaded the font and owns it; it plays
    // nothing.
    fluid_synth_t *owner = nullptr;
    int inUse = 0;
};

// Never freed: synthesisers may still be given back while the process ends.
Bank &bank()
{
    static Bank *the = new Bank;
    return *the;
}

void toLog(int level, const char *message, void *)
{
    if (level <= FLUID_ERR)
        qCWarning(soundFontLog, "fluidsynth: %s", message);
    else
        qCDebug(soundFontLog, "fluidsynth: %s", message);
}

std::vector<std::string> dataFolders()
{
    std::vector<std::string> folders{g_get_user_data_dir()};
    for (const gchar *const *folder = g_get_system_data_dirs(); *folder; ++folder)
        folders.emplace_back(*folder);
    return folders;
}

fluid_synth_t *newSynth(fluid_settings_t *settings)
{
    fluid_synth_t *synth = new_fluid_synth(settings);
    if (!synth)
        return nullptr;
    fluid_synth_chorus_on(synth, -1, TRUE);
    fluid_synth_reverb_on(synth, -1, TRUE);
    fluid_synth_set_polyphony(synth, kPolyphony);
    return synth;
}

// The OpenMP runtime fluidsynth is built with, when it is: the size of the
// team that loads the font.
void limitLoadingThreads()
{
    using SetThreads = void (*)(int);
    if (auto set = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "omp_set_num_threads")))
        set(std::min<int>(kLoadingThreads, int(std::max(1u, std::thread::hardware_concurrency()))));
}

void load(Bank &the)
{
    const auto began = std::chrono::steady_clock::now();
    fluid_settings_t *settings = new_fluid_settings();
    fluid_synth_t *first = nullptr;
    fluid_sfont_t *font = nullptr;
    if (settings) {
        fluid_settings_setnum(settings, "synth.sample-rate", kRate);
        // All samples in memory once: none loaded or dropped as programs
        // change, which would be done by each synthesiser for itself.
        fluid_settings_setint(settings, "synth.dynamic-sample-loading", 0);
        first = newSynth(settings);
    }
    // The system's font, or the next where it will not load (a link to a
    // damaged file, say).
    const std::vector<SoundFontChoice> candidates = soundFontCandidates(dataFolders());
    if (candidates.empty())
        qCInfo(soundFontLog, "no General MIDI soundfont in the data folders");
    if (first && !candidates.empty())
        limitLoadingThreads();
    for (const SoundFontChoice &choice : candidates) {
        if (!first || font)
            break;
        const int id = fluid_synth_sfload(first, choice.path.c_str(), TRUE);
        font = id == FLUID_FAILED ? nullptr : fluid_synth_get_sfont_by_id(first, id);
        const auto tookMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count();
        if (font) {
            gchar *resolved = realpath(choice.path.c_str(), nullptr);
            qCInfo(soundFontLog, "MIDI plays with %s (%s, %s), loaded in %lld ms", resolved ? resolved : "?",
                   choice.path.c_str(), choice.reason.c_str(), static_cast<long long>(tookMs));
            free(resolved);
        } else {
            qCWarning(soundFontLog, "the soundfont %s (%s) could not be loaded", choice.path.c_str(),
                      choice.reason.c_str());
        }
    }
    std::lock_guard<std::mutex> guard(the.lock);
    the.settings = settings;
    if (font) {
        the.font = font;
        the.owner = first;
    } else if (first) {
        delete_fluid_synth(first);
    }
    the.finished = true;
    the.loaded.notify_all();
}

} // namespace

void startLoading()
{
    Bank &the = bank();
    std::call_once(the.started, [&the] {
        for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
            fluid_set_log_function(level, toLog, nullptr);
        // The settings probe no sound output: the synthesisers only render.
        const char *noDrivers[] = {nullptr};
        fluid_audio_driver_register(noDrivers);
        std::thread([&the] { load(the); }).detach();
    });
}

bool waitUntilLoaded()
{
    startLoading();
    Bank &the = bank();
    std::unique_lock<std::mutex> guard(the.lock);
    the.loaded.wait(guard, [&the] { return the.finished; });
    return the.font != nullptr;
}

fluid_synth_t *take(double gain)
{
    if (!waitUntilLoaded())
        return nullptr;
    Bank &the = bank();
    fluid_synth_t *synth = newSynth(the.settings);
    if (!synth)
        return nullptr;
    // Only a new synthesiser starts from the very same state every time
    // (a reset one keeps its chorus's phase), so a file sounds the same
    // at every play, and its measure hears it as it plays.
    fluid_synth_add_sfont(synth, the.font);
    fluid_synth_set_gain(synth, float(gain));
    std::lock_guard<std::mutex> guard(the.lock);
    ++the.inUse;
    return synth;
}

void giveBack(fluid_synth_t *synth)
{
    if (!synth)
        return;
    Bank &the = bank();
    // Taken out first: the font outlives every synthesiser that plays it.
    fluid_synth_remove_sfont(synth, the.font);
    delete_fluid_synth(synth);
    // Each synthesiser is made on whichever streaming thread readies its
    // element, in that thread's malloc arena; what it leaves free there is
    // handed back, else every arena keeps a few megabytes per file.
    malloc_trim(0);
    std::lock_guard<std::mutex> guard(the.lock);
    --the.inUse;
}

int synthesisersInUse()
{
    Bank &the = bank();
    std::lock_guard<std::mutex> guard(the.lock);
    return the.inUse;
}

} // namespace soundfontbank
