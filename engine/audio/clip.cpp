/*
 * Turns a sound description into mono float samples: each frame mixes a tone with white noise,
 * scales it by a per-note envelope and an optional tremolo, and clamps it to -1..1. A clip built
 * from a description fixes its frame count at construction and renders on the first samples()
 * call, with copies sharing the result. Both steps take the count from framesOf(), so the length
 * known early matches the samples made later.
 */
#include "engine/audio/clip.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace engine::audio {
namespace {

double wave(Wave shape, double phase) {  // phase in cycles
  double p = phase - std::floor(phase);
  switch (shape) {
    case Wave::Sine:
      return std::sin(2 * std::numbers::pi * p);
    case Wave::Square:
      return p < 0.5 ? 1.0 : -1.0;
    case Wave::Triangle:
      return p < 0.5 ? 4 * p - 1 : 3 - 4 * p;
    case Wave::Saw:
      return 2 * p - 1;
  }
  return 0;
}

// Level of the envelope `t` seconds into a note of `length` seconds.
double envelopeAt(const Envelope& e, double t, double length) {
  double level;
  // An attack or decay of 0 fails its test here, so neither division by zero is reached.
  if (t < e.attack)
    level = t / e.attack;
  else if (t < e.attack + e.decay)
    level = 1 - (1 - e.sustain) * (t - e.attack) / e.decay;
  else
    level = e.sustain;
  double untilEnd = length - t;
  if (e.release > 0 && untilEnd < e.release) level *= std::max(0.0, untilEnd / e.release);
  return level;
}

// Whole cycles over `seconds`, so a looped note ends where it began.
double wholeCycles(double hz, double seconds) {
  if (hz <= 0 || seconds <= 0) return hz;
  // 440.4 Hz over 0.5 s is 220.2 cycles, which rounds to 220 and gives 440 Hz. Anything slower
  // than one cycle is raised to one.
  return std::max(1.0, std::round(hz * seconds)) / seconds;
}

std::size_t framesOf(const ClipDesc& d) {
  return static_cast<std::size_t>(std::max(0.0, std::round(double(d.length) * Clip::kSampleRate)));
}

// The samples of a description.
std::vector<float> render(const ClipDesc& d) {
  const std::size_t frames = framesOf(d);
  std::vector<float> out(frames);
  std::size_t noteCount = std::max<std::size_t>(1, d.notes.size());
  std::size_t noteFrames = std::max<std::size_t>(1, frames / noteCount);
  double noteSeconds = double(noteFrames) / Clip::kSampleRate;
  // Fixed seed: the same description always sounds the same.
  std::uint32_t noiseState = 0x9e3779b9u;
  double phase = 0;
  double tremoloRate = d.loop ? wholeCycles(d.tremoloRate, double(frames) / Clip::kSampleRate) : d.tremoloRate;
  for (std::size_t i = 0; i < frames; ++i) {
    // Spare frames of the division go to the last note: 10 frames over 3 notes gives 3 each, and
    // frame 9 computes note 3, held to 2.
    std::size_t note = std::min(i / noteFrames, noteCount - 1);
    double t = double(i - note * noteFrames) / Clip::kSampleRate;
    if (t == 0) phase = 0;
    double tone = 0;
    if (!d.notes.empty()) {
      double from = d.notes[note], to = d.sweepTo > 0 ? d.sweepTo : from;
      if (d.loop) {
        from = wholeCycles(from, noteSeconds);
        to = wholeCycles(to, noteSeconds);
      }
      double hz = from + (to - from) * (t / noteSeconds);
      tone = wave(d.wave, phase);
      // Summing the phase step by step, instead of computing hz * t, keeps the wave continuous
      // while a sweep changes hz.
      phase += hz / Clip::kSampleRate;
    }
    noiseState = noiseState * 1664525u + 1013904223u;
    double white = double(noiseState >> 8) / double(1u << 23) - 1.0;
    double mix = (1 - d.noise) * tone + d.noise * white;
    double level = envelopeAt(d.envelope, t, noteSeconds);
    if (d.tremoloDepth > 0) {
      double wobble = 0.5 * (1 + std::sin(2 * std::numbers::pi * tremoloRate * double(i) / Clip::kSampleRate));
      level *= 1 - d.tremoloDepth * wobble;
    }
    out[i] = static_cast<float>(std::clamp(mix * level * d.volume, -1.0, 1.0));
  }
  return out;
}

}  // namespace

Clip::Clip(std::string name, std::vector<float> samples, bool loop)
    : name_(std::move(name)), frames_(samples.size()), samples_(std::move(samples)), loop_(loop) {}

Clip::Clip(std::string name, const ClipDesc& desc)
    : name_(std::move(name)),
      frames_(framesOf(desc)),
      deferred_(std::make_shared<Deferred>(desc)),
      loop_(desc.loop) {}

Clip Clip::synthesize(std::string name, const ClipDesc& desc) { return Clip(std::move(name), render(desc), desc.loop); }

const std::vector<float>& Clip::samples() const {
  if (!deferred_) return samples_;
  Deferred& d = *deferred_;
  // Concurrent first callers wait here for one render; if it throws, the flag stays unset and a
  // later call tries again.
  std::call_once(d.made, [&d] { d.samples = render(d.desc); });
  return d.samples;
}

}  // namespace engine::audio
