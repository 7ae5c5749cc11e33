/*
 * Logs the request and passes it to the current engine's requestQuit().
 */
#include "engine/device/quit.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace engine::device {

void quit() {
  log::info("device: quit");
  Engine::current().requestQuit();
}

}  // namespace engine::device
