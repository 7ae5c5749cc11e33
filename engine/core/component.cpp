#include "engine/core/component.h"

#include "engine/core/describe.h"
#include "engine/core/engine.h"

namespace engine {

Component::~Component() = default;

void Component::setEnabled(bool enabled) {
  if (enabled_ == enabled || destroyed_) return;
  enabled_ = enabled;
  // One not yet created is still ahead of the activation walk, which reads the new flag;
  // one switched inside its own onCreate has not been enabled yet.
  if (!owner_ || !owner_->activeInHierarchy() || !created_) return;
  Engine& e = Engine::current();
  if (enabled) {
    if (!activeAndEnabled_) e.enableComponent(*this);
  } else if (activeAndEnabled_) {
    e.disableComponent(*this);
  }
}

void Component::startRoutine(Routine routine) { Engine::current().startRoutine(*this, std::move(routine)); }

void Component::stopAllRoutines() { Engine::current().stopRoutines(*this); }

std::string Component::typeName() const {
  if (const TypeInfo* info = TypeRegistry::find(typeid(*this))) return info->name;
  return demangledTypeName(typeid(*this));
}

}  // namespace engine
