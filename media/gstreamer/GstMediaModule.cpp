/*
 * Hands the caller a device it must delete, already warming up.
 */
#include "GstMediaDevice.h"
#include "MediaModule.h"

#include <memory>

extern "C" MediaDevice *player_create_media_device()
{
    auto device = std::make_unique<GstMediaDevice>();
    device->warmUp();
    return device.release();
}
