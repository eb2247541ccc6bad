#include "GstMediaDevice.h"

#include "Pipeline.h"

GstMediaDevice::GstMediaDevice(MediaSinks sinks) : pipeline(std::make_unique<Pipeline>(std::move(sinks))) {}

GstMediaDevice::~GstMediaDevice()
{
    pipeline->close();
}

void GstMediaDevice::warmUp()
{
    if (!pipeline->built())
        pipeline->build();
}

void GstMediaDevice::open(const QString &path) { pipeline->open(path); }
void GstMediaDevice::close() { pipeline->close(); }
bool GstMediaDevice::isOpen() const { return pipeline->isOpen(); }
void GstMediaDevice::play() { pipeline->play(); }
void GstMediaDevice::pause() { pipeline->pause(); }
void GstMediaDevice::stop() { pipeline->stop(); }
MediaMode GstMediaDevice::mode() const { return pipeline->mode(); }
std::int32_t GstMediaDevice::positionMs() const { return pipeline->positionMs(); }
std::int32_t GstMediaDevice::lengthMs() const { return pipeline->lengthMs(); }
bool GstMediaDevice::hasEnded() const { return pipeline->hasEnded(); }
std::optional<PlaybackError> GstMediaDevice::takePlaybackError() { return pipeline->takePlaybackError(); }

void GstMediaDevice::setEndListener(std::function<void()> listener)
{
    pipeline->setEndListener(std::move(listener));
}

void GstMediaDevice::prepareNext(const QString &path) { pipeline->prepareNext(path); }

void GstMediaDevice::setVideoOutput(VideoOutput *output)
{
    warmUp();
    pipeline->useVideoOutput(output);
}
