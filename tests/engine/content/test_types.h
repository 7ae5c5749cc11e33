// Small component types the loader tests build scenes from.
#pragma once

#include <string>
#include <vector>

#include "engine/core/describe.h"

namespace content_tests {

// Component types with described members, from which the loader tests build scenes. Spinner and
// Holder cover plain values, a named choice, references, a list and events, and their describe
// functions tie each name to a member. Recorder has nothing to set and only counts creations.
// registerTestTypes gives the types the names that scenes use, so it runs before such a scene is
// built.
enum class Mode { Slow, Fast };

struct Spinner : engine::Component {
  float speed = 0;  // degrees per second
  engine::Ref<engine::GameObject> target;
  engine::Event<> onPress;
  // Stays -1 until Take runs, so even a call with 0 shows.
  int taken = -1;
  int reversals = 0;
  void Reverse() { ++reversals; }
  void Take(int n) { taken = n; }
  static void describe(engine::TypeBuilder<Spinner>& t) {
    t.field("speed", &Spinner::speed)
        .field("target", &Spinner::target)
        .field("onPress", &Spinner::onPress)
        .method("Reverse", &Spinner::Reverse)
        .method("Take", &Spinner::Take);
  }
};

struct Holder : engine::Component {
  std::string label;
  engine::Color colour;
  Mode mode = Mode::Slow;
  engine::Ref<Spinner> spinner;
  std::vector<engine::Ref<engine::GameObject>> items;
  engine::Event<float> onValue;
  static void describe(engine::TypeBuilder<Holder>& t) {
    t.field("label", &Holder::label)
        .field("colour", &Holder::colour)
        .field("mode", &Holder::mode, {{"Slow", Mode::Slow}, {"Fast", Mode::Fast}})
        .field("spinner", &Holder::spinner)
        .field("items", &Holder::items)
        .field("onValue", &Holder::onValue);
  }
};

// Counts creation steps, to show that a failed load ran no hook.
struct Recorder : engine::Component {
  // Shared by all instances and not reset here, so compare it with its value before the load.
  static inline int created = 0;
  void onCreate() override { ++created; }
  static void describe(engine::TypeBuilder<Recorder>&) {}
};

inline void registerTestTypes() {
  engine::TypeRegistry::add<Spinner>("Spinner");
  engine::TypeRegistry::add<Holder>("Holder");
  engine::TypeRegistry::add<Recorder>("Recorder");
}

}  // namespace content_tests
