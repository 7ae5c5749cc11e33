#include "engine/core/object.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace engine {
namespace detail {
namespace {
// Each size has slabs of its own, so objects of one type lie side by side in order of
// making, and a frame's walk over components reads no object of another kind in between.
// A size's first slab is small (a type made once costs little), later ones twice the last.
constexpr std::size_t kFirstSlab = 4 * 1024;
constexpr std::size_t kLargestSlab = 64 * 1024;
}  // namespace

void* allocateFromSlab(SizeClass& c, std::size_t bytes) {
  if (static_cast<std::size_t>(c.end - c.next) < bytes) {
    c.slab = std::min(kLargestSlab, std::max(kFirstSlab, 2 * c.slab));
    c.next = static_cast<char*>(::operator new(c.slab));
    c.end = c.next + c.slab;
  }
  void* p = c.next;
  c.next += bytes;
  return p;
}
}  // namespace detail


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

namespace engine::detail {

void throwMissingReference(const std::type_info& type, bool destroyed) {
  throw MissingReference(std::string(destroyed ? "the " : "no ") + demangledTypeName(type) +
                         (destroyed ? " it refers to has been destroyed" : " is assigned"));
}

}  // namespace engine::detail
