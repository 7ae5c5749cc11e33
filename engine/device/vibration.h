// Vibrating the device. Headless there is no motor: each request is logged and counted.
#pragma once

namespace engine::device {

void vibrate();
// Requests made on the current engine so far.
int vibrationCount();

}  // namespace engine::device
