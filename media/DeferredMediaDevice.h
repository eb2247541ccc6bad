#pragma once

#include "MediaDevice.h"

#include <QString>
#include <QStringList>

#include <memory>

// The player's media device, loaded from the media module on first need.
// Loading GStreamer's libraries with the program would delay the window's
// first paint, so start-up loads the module once the window shows, and a
// file opened before that loads it there and then.
//
// Until the module is loaded no file can be open, so the questions a timer
// tick asks are answered without loading it. A module that cannot be loaded
// is reported by open, with the loader's reason, every time it is tried.
class DeferredMediaDevice : public MediaDevice {
public:
    // modulePaths: where to look for the module, in turn.
    explicit DeferredMediaDevice(QStringList modulePaths);
    ~DeferredMediaDevice() override;

    // The module's places for this program: installed beside the other
    // libraries, or, in the build tree, beside the program itself.
    static QStringList installedModulePaths();

    // Loads the module now, if it is not yet; a failure waits for open.
    void load() noexcept;

    void open(const QString &path) override;
    void close() override;
    bool isOpen() const override;
    void play() override;
    void pause() override;
    void stop() override;
    void seek(std::int32_t positionMs) override;
    MediaMode mode() const override;
    std::int32_t positionMs() const override;
    std::int32_t lengthMs() const override;
    bool hasEnded() const override;
    std::optional<PlaybackError> takePlaybackError() override;
    void setEndListener(std::function<void()> listener) override;
    void setFailureListener(std::function<void(const PlaybackError &)> listener) override;
    bool settling() const override;
    void prepareNext(const QString &path) override;
    void setVideoOutput(VideoOutput *output) override;

private:
    MediaDevice &loaded();
    // The loaded device; with none loaded no file is open, which it raises.
    MediaDevice &withFileOpen() const;
    bool tryLoad();

    QStringList modulePaths;
    std::unique_ptr<MediaDevice> device;
    QString loadError;
    std::function<void()> endListener;
    std::function<void(const PlaybackError &)> failureListener;
    // The last file prepared before the module loaded, handed on at load.
    std::optional<QString> prepared;
    // Handed on at load.
    VideoOutput *videoOutput = nullptr;
};
