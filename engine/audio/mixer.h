// Per-engine mixer: advances the playing sources in real time after the late update and
// hands the mix to a backend (the headless one is silent).
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "engine/audio/source.h"
#include "engine/core/system.h"

namespace engine::audio {

// Receives each frame's mix: mono samples at Clip::kSampleRate, in -1..1.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual void write(std::span<const float> samples) = 0;
  // False when nothing is ever heard: the sources then only move on through their clips.
  virtual bool hears() const { return true; }
};

class SilentBackend final : public Backend {
 public:
  void write(std::span<const float>) override {}
  bool hears() const override { return false; }
};

class Mixer final : public System {
 public:
  Mixer();

  void setBackend(std::unique_ptr<Backend> backend);
  bool paused() const { return paused_; }
  void setPaused(bool paused) { paused_ = paused; }

  void afterLateUpdate() override;

 private:
  friend class Source;
  void track(Source& source);
  // Adds the next `frames` of `source` into the mix.
  void advance(Source& source, std::size_t frames);
  // Moves `source` on by `frames` as advance() does, without mixing them.
  static void skip(Source& source, std::size_t frames);

  std::unique_ptr<Backend> backend_;
  bool hears_ = false;  // the backend's, asked once
  std::vector<Ref<Source>> sources_;  // played since the last pass, in order of play
  std::vector<float> mix_;
  double pendingFrames_ = 0;  // real time not yet turned into whole frames
  bool paused_ = false;
};

}  // namespace engine::audio
