// How scripts and the runner write values in messages and the transcript, the way a script
// writes them: 3, "text", true, [1, 2], "@Path:Type".
#pragma once

#include <string>

#include "engine/core/math.h"
#include "engine/core/value.h"

namespace engine::content::detail {

std::string inQuotes(const std::string& s);
std::string number(double n);
std::string vector3(Vec3 v);
std::string written(const Value& v);

}  // namespace engine::content::detail
