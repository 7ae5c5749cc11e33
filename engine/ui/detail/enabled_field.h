// The component's own on/off switch as a scene field named "enabled".
#pragma once

#include "engine/core/describe.h"

namespace engine::ui::detail {

template <class T>
void enabledField(TypeBuilder<T>& t) {
  t.property("enabled", static_cast<bool (T::*)() const>(&Component::enabled),
             static_cast<void (T::*)(bool)>(&Component::setEnabled));
}

}  // namespace engine::ui::detail
