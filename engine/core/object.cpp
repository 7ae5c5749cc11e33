#include "engine/core/object.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace engine {

std::string demangledTypeName(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                             std::free);
  std::string text = status == 0 && name ? std::string(name.get()) : std::string(type.name());
  // Error lines read better without the namespace noise of file-local types.
  const std::string anon = "(anonymous namespace)::";
  for (auto at = text.find(anon); at != std::string::npos; at = text.find(anon)) text.erase(at, anon.size());
  return text;
}

}  // namespace engine
