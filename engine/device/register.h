#pragma once

namespace engine::device {
// Registers the device components for scene files. The device offers services, not
// components, so there are none yet; the call keeps every module alike for the loader.
void registerTypes();
}  // namespace engine::device
