// The content module reads its files through the engine's JSON reader.
#pragma once

#include "engine/core/detail/json_file.h"

namespace engine::content::detail {
using engine::detail::describe;
using engine::detail::Json;
using engine::detail::JsonFile;
using engine::detail::parseJson;
using engine::detail::readJson;
}  // namespace engine::content::detail
