/*
 * Forwards media calls to a device that a separately loaded module creates, on the first open() or
 * an earlier load(). Until then, calls that need an open file throw, close() and seek() do
 * nothing, and state queries such as mode() answer as if no file were open. Listeners, the video
 * output and the next path can be given early: they are kept here and handed over as soon as the
 * device exists.
 */
#include "DeferredMediaDevice.h"

#include "MediaModule.h"
#include "PlayerError.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

DeferredMediaDevice::DeferredMediaDevice(QStringList modulePaths) : modulePaths(std::move(modulePaths)) {}

DeferredMediaDevice::~DeferredMediaDevice() = default;

QStringList DeferredMediaDevice::installedModulePaths()
{
    const QString programDir = QCoreApplication::applicationDirPath();
    const QString file = QStringLiteral(PLAYER_MEDIA_MODULE_FILE);
    // Order matters: loading takes the first path that works, so the module's own directory wins
    // over a copy beside the program.
    return {QFileInfo(programDir + QStringLiteral("/" PLAYER_MEDIA_MODULE_DIR "/") + file).absoluteFilePath(),
            programDir + QLatin1Char('/') + file};
}

// A failure is not reported here: the device stays null, and the next open() tries again and
// throws if that fails too.
void DeferredMediaDevice::load() noexcept
{
    if (!device)
        tryLoad();
}

bool DeferredMediaDevice::tryLoad()
{
    using Entry = MediaDevice *(*)();
    QStringList reasons;
    for (const QString &path : modulePaths) {
        if (!QFileInfo(path).isFile()) {
            reasons << QStringLiteral("%1 is missing").arg(path);
            continue;
        }
        // Never unloaded: GStreamer stays in the process once started.
        QLibrary module(path);
        // Binds all symbols at load time, so an unresolved one fails here, with a reason to
        // report, and not in the middle of playback.
        module.setLoadHints(QLibrary::ResolveAllSymbolsHint);
        auto entry = reinterpret_cast<Entry>(module.resolve(kMediaModuleEntry));
        if (!entry) {
            reasons << module.errorString();
            continue;
        }
        device.reset(entry());
        if (endListener)
            device->setEndListener(endListener);
        if (failureListener)
            device->setFailureListener(failureListener);
        if (videoOutput)
            device->setVideoOutput(videoOutput);
        // Runs before open() reaches the device. Only the last early path counts: after
        // prepareNext("a") and prepareNext("b"), just "b" is passed on.
        if (prepared)
            device->prepareNext(*prepared);
        return true;
    }
    // Holds one reason per path tried: with two files absent, "(X is missing; Y is missing)".
    loadError = QStringLiteral("The player's media module cannot be loaded (%1); reinstall the player")
                    .arg(reasons.join(QStringLiteral("; ")));
    return false;
}

MediaDevice &DeferredMediaDevice::loaded()
{
    if (!device && !tryLoad())
        throw PlayerError(loadError);
    return *device;
}

void DeferredMediaDevice::open(const QString &path) { loaded().open(path); }

void DeferredMediaDevice::close()
{
    if (device)
        device->close();
}

bool DeferredMediaDevice::isOpen() const { return device && device->isOpen(); }

// Checks only that the module is loaded; a loaded device without a file receives the call and
// answers for itself.
MediaDevice &DeferredMediaDevice::withFileOpen() const
{
    if (!device)
        throw PlayerError(QString::fromLatin1(kNoDeviceOpen));
    return *device;
}

void DeferredMediaDevice::play() { withFileOpen().play(); }

void DeferredMediaDevice::pause() { withFileOpen().pause(); }

void DeferredMediaDevice::stop() { withFileOpen().stop(); }

// With no module loaded no file is open: nothing moves.
void DeferredMediaDevice::seek(std::int32_t positionMs)
{
    if (device)
        device->seek(positionMs);
}

// With no module loaded no file is open, which is what these report.
MediaMode DeferredMediaDevice::mode() const { return device ? device->mode() : MediaMode::NotReady; }

std::int32_t DeferredMediaDevice::positionMs() const { return device ? device->positionMs() : 0; }

std::int32_t DeferredMediaDevice::lengthMs() const { return withFileOpen().lengthMs(); }

bool DeferredMediaDevice::hasEnded() const { return device && device->hasEnded(); }

std::optional<PlaybackError> DeferredMediaDevice::takePlaybackError()
{
    return device ? device->takePlaybackError() : std::nullopt;
}

void DeferredMediaDevice::setEndListener(std::function<void()> listener)
{
    endListener = std::move(listener);
    if (device)
        device->setEndListener(endListener);
}

void DeferredMediaDevice::prepareNext(const QString &path)
{
    if (device)
        device->prepareNext(path);
    else
        prepared = path;
}

void DeferredMediaDevice::setVideoOutput(VideoOutput *output)
{
    // Only the pointer is kept, so the output must stay valid until the load, or be replaced by
    // null, which the load skips.
    videoOutput = output;
    if (device)
        device->setVideoOutput(output);
}

void DeferredMediaDevice::setFailureListener(std::function<void(const PlaybackError &)> listener)
{
    failureListener = std::move(listener);
    if (device)
        device->setFailureListener(failureListener);
}

bool DeferredMediaDevice::settling() const { return device && device->settling(); }
