// Small effects that dress the work and change nothing in a level: a splash while in
// water, a hammer's sound and sparks, a sound at every contact, and a shovel's endless
// picking and dropping.
#pragma once

#include "engine/audio/source.h"
#include "engine/core/component.h"
#include "engine/core/describe.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/render/particles.h"

namespace game {

// On an object that can go into water (volumes tagged "Water").
class waterEffect : public engine::Component {
 public:
  engine::Ref<engine::GameObject> waterSplash;

  void onTriggerEnter(engine::physics::Collider& other) override;
  void onTriggerExit(engine::physics::Collider& other) override;

  static void describe(engine::TypeBuilder<waterEffect>& t);
};

class HitEffect : public engine::Component {
 public:
  engine::Ref<engine::render::Particles> sparkPart;

  // The hammer blow, for a scene binding: the sound and the sparks, each from its start.
  void hitEffect();

  void onStart() override;

  static void describe(engine::TypeBuilder<HitEffect>& t);

 private:
  // The source on this object, taken at the start.
  engine::Ref<engine::audio::Source> hammerSound;
};

class playSound : public engine::Component {
 public:
  engine::Ref<engine::audio::Source> collisionSound;

  void onContactBegin(const engine::physics::Contact& contact) override;

  static void describe(engine::TypeBuilder<playSound>& t);
};

// Picking at 1, 3, 5, ... seconds after the start, dropping at 2, 4, 6, ...
class shovelSound : public engine::Component {
 public:
  engine::Ref<engine::audio::Source> pickingSound;
  engine::Ref<engine::audio::Source> dropingSound;

  void onStart() override;

  static void describe(engine::TypeBuilder<shovelSound>& t);

 private:
  engine::Routine shovel();
};

}  // namespace game
