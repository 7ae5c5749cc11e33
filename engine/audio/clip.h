// A sound made from a small description (tone, noise, envelope), not from a recording.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace engine::audio {

enum class Wave { Sine, Square, Triangle, Saw };

// Loudness over one note, in seconds; `sustain` is the level (0..1) held between decay and
// release.
struct Envelope {
  float attack = 0.005f;
  float decay = 0;
  float sustain = 1;
  float release = 0.01f;
  friend bool operator==(const Envelope&, const Envelope&) = default;
};

struct ClipDesc {
  Wave wave = Wave::Sine;
  // Hz. One entry is a single tone; several play one after another in equal shares of
  // `length`, each shaped by `envelope`. Empty: noise only.
  std::vector<float> notes;
  float sweepTo = 0;       // Hz each note glides to by its end; 0 holds the pitch
  float noise = 0;         // share of white noise in the mix, 0..1
  float tremoloRate = 0;   // Hz of the loudness wobble (engines, hydraulics)
  float tremoloDepth = 0;  // 0..1
  Envelope envelope;
  float length = 1;  // seconds
  // Made to repeat: pitches are nudged to whole cycles per note so the end meets the start.
  bool loop = false;
  float volume = 1;  // 0..1
  friend bool operator==(const ClipDesc&, const ClipDesc&) = default;
};

class Clip {
 public:
  static constexpr int kSampleRate = 22050;  // mono

  Clip(std::string name, std::vector<float> samples, bool loop);
  // A clip whose samples are made from `desc` the first time something asks for them: a
  // silent run only ever needs its length.
  Clip(std::string name, const ClipDesc& desc);
  // A clip whose samples are made now.
  static Clip synthesize(std::string name, const ClipDesc& desc);

  const std::string& name() const { return name_; }
  // Safe from any thread; the first call of a clip made from a description makes them.
  const std::vector<float>& samples() const;
  std::size_t frameCount() const { return frames_; }
  double length() const { return static_cast<double>(frames_) / kSampleRate; }
  bool loop() const { return loop_; }

 private:
  // Shared by copies of the clip, so the samples are made once for all of them.
  struct Deferred {
    explicit Deferred(const ClipDesc& d) : desc(d) {}
    std::once_flag made;
    ClipDesc desc;
    std::vector<float> samples;
  };
  std::string name_;
  std::size_t frames_;
  std::vector<float> samples_;          // a clip given its samples
  std::shared_ptr<Deferred> deferred_;  // a clip made from a description
  bool loop_;
};

// Clips are shared by every source that plays them and never change once made.
using ClipRef = std::shared_ptr<const Clip>;

}  // namespace engine::audio
