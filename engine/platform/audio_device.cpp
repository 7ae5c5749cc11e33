/*
 * Gives the mixer a sound output through SDL's queued audio. openAudioDevice starts SDL's audio
 * subsystem, opens the default device and hands both to an SdlAudio, whose destructor gives them
 * back in reverse order. From then on write pushes blocks of mono float samples into SDL's queue,
 * which the device empties at its own pace.
 */
#include "engine/platform/audio_device.h"

#include <SDL.h>

#include "engine/audio/clip.h"
#include "engine/core/log.h"

namespace engine::platform {
namespace {

class SdlAudio final : public audio::Backend {
 public:
  explicit SdlAudio(SDL_AudioDeviceID device) : device_(device) {}
  ~SdlAudio() override {
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  void write(std::span<const float> samples) override {
    if (samples.empty()) return;
    // The mixer makes sound in step with the game's frames; when the game falls behind the
    // device (a stall), the backlog is dropped rather than heard late.
    constexpr Uint32 kMostQueued = audio::Clip::kSampleRate / 5 * sizeof(float);
    if (SDL_GetQueuedAudioSize(device_) > kMostQueued) SDL_ClearQueuedAudio(device_);
    SDL_QueueAudio(device_, samples.data(), static_cast<Uint32>(samples.size_bytes()));
    // SDL opens a device paused. Starting it at the first write means samples are already queued
    // when playback begins.
    if (!started_) {
      SDL_PauseAudioDevice(device_, 0);
      started_ = true;
    }
  }

 private:
  SDL_AudioDeviceID device_;
  bool started_ = false;
};

}  // namespace

std::unique_ptr<audio::Backend> openAudioDevice() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    log::info("no audio device (", SDL_GetError(), "): playing without sound");
    return nullptr;
  }
  SDL_AudioSpec want{};
  want.freq = audio::Clip::kSampleRate;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = 512;
  SDL_AudioSpec have{};
  SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device == 0) {
    log::info("no audio device (", SDL_GetError(), "): playing without sound");
    // No SdlAudio exists yet to undo the initialisation, so it is balanced here.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  return std::make_unique<SdlAudio>(device);
}

}  // namespace engine::platform
