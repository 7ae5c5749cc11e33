#pragma once

namespace game {
void registerMaterialTypes();
}
