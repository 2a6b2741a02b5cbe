// Section types of a device's cache file above the filer's header, shared by the writer and the
// reader of the device and view records.
#ifndef KV_GS_DEVICE_STATE_FORMAT_H
#define KV_GS_DEVICE_STATE_FORMAT_H

#include <cstdint>

namespace kvgsdevicestate {

// The name of the module that made the device, without its folder.
constexpr int32_t kModuleNameSection = 2;
// Palette, background colour, output rectangle and the device's client section.
constexpr int32_t kDeviceSection = 3;
constexpr int32_t kDeviceClientSection = 4;
// One view: its index in the device, then its record.
constexpr int32_t kViewSection = 5;
// A view's client state, inside its record.
constexpr int32_t kViewClientSection = 6;
// One model: its key, the ids of the roots it caches, then its record.
constexpr int32_t kModelSection = 7;
// The device's client state written after everything else.
constexpr int32_t kLateClientSection = 15;

// What one root of a view record takes at least: id, node key, extents, value and an end mark.
constexpr uint64_t kMinimumRootBytes = 8 + 4 + 48 + 4 + 4;

}  // namespace kvgsdevicestate

#endif  // KV_GS_DEVICE_STATE_FORMAT_H
