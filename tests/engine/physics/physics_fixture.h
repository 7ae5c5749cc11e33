// Shared by the physics tests: an event recorder and a fixture that builds boxes and bodies.
#pragma once

#include <string>
#include <vector>

#include "engine/physics/colliders.h"
#include "engine/physics/contact.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/world.h"
#include "tests/support/engine_fixture.h"

namespace physics_testing {

using namespace engine;
using namespace engine::physics;

// Writes "Object.event(Other)" for every physics event its object receives.
class Recorder : public Component {
 public:
  // The journal is held by pointer and must outlive the component.
  explicit Recorder(std::vector<std::string>* journal) : journal_(journal) {}
  void onTriggerEnter(Collider& other) override { note("enter", other); }
  void onTriggerExit(Collider& other) override { note("exit", other); }
  void onContactBegin(const Contact& c) override {
    note("begin", c.other);
    // Kept from the latest begin. An end does not clear it, so a test can still read it
    // afterwards.
    lastNormal = c.normal;
  }
  void onContactEnd(const Contact& c) override { note("end", c.other); }
  Vec3 lastNormal{};

 private:
  // The other side is named after the object that carries the collider, not after its body: a
  // wheel below a truck appears as Wheel.
  void note(const char* what, Collider& other) {
    journal_->push_back(gameObject().name() + "." + what + "(" + other.gameObject().name() + ")");
  }
  std::vector<std::string>* journal_;
};

// One physics step per frame.
class PhysicsTest : public testing_support::EngineTest {
 protected:
  PhysicsTest() : testing_support::EngineTest({.frameStep = 0.02}) {}

  // The position is in world space even when a parent is given. It is set before the collider is
  // added, so the collider starts out in place.
  GameObject& box(std::string name, Vec3 at, Vec3 size = Vec3::one(), bool trigger = false,
                  GameObject* parent = nullptr) {
    GameObject& o = make(std::move(name), parent);
    o.transform().setPosition(at);
    auto& c = o.addComponent<BoxCollider>();
    c.setSize(size);
    c.setTrigger(trigger);
    return o;
  }
  Rigidbody& body(GameObject& o, bool kinematic, float mass = 1) {
    auto& rb = o.addComponent<Rigidbody>();
    rb.setMass(mass);
    rb.setKinematic(kinematic);
    return rb;
  }
  // On an object with a rigidbody the recorder also hears the events of colliders on its children.
  void record(GameObject& o) { o.addComponent<Recorder>(&journal); }
  World& world() { return engine.system<World>(); }
};

}  // namespace physics_testing
