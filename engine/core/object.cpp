#include "engine/core/object.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace engine {
namespace detail {
namespace {
// Sizes are served in steps of kGrain up to kLargest; larger ones go to the global heap.
constexpr std::size_t kGrain = 16;
constexpr std::size_t kLargest = 1024;
// Each size has slabs of its own, so objects of one type lie side by side in order of
// making, and a frame's walk over components reads no object of another kind in between.
// A size's first slab is small (a type made once costs little), later ones twice the last.
constexpr std::size_t kFirstSlab = 4 * 1024;
constexpr std::size_t kLargestSlab = 64 * 1024;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kPooled = false;  // the sanitizers watch every allocation themselves
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif
#else
constexpr bool kPooled = true;
#endif

struct FreeNode {
  FreeNode* next;
};

// Slabs are never handed back: an object may be freed on another thread than the one that
// made it, so a pool's memory must outlive its thread. What a scene once needed it keeps.
// Freed memory is handed out again first in, first out: objects destroyed in order (a scene,
// a batch of pieces) come back in the same address order, and a walk over them in order of
// creation reads memory forwards.
struct SizeClass {
  FreeNode* head = nullptr;
  FreeNode* tail = nullptr;
  char* next = nullptr;
  char* end = nullptr;
  std::size_t slab = 0;  // bytes of the last slab
};
struct Pool {
  SizeClass classes[kLargest / kGrain + 1];
};
thread_local Pool t_pool;

std::size_t classOf(std::size_t size) { return (size + kGrain - 1) / kGrain; }
}  // namespace

void* allocateObject(std::size_t size) {
  if (!kPooled || size > kLargest) return ::operator new(size);
  SizeClass& c = t_pool.classes[classOf(size)];
  if (FreeNode* n = c.head) {
    c.head = n->next;
    // The next node of the list is touched by the next object of this size made, soon in a
    // scene build; freed memory is seldom still in the cache.
    if (c.head) __builtin_prefetch(c.head, 1);
    else c.tail = nullptr;
    return n;
  }
  std::size_t bytes = classOf(size) * kGrain;
  if (static_cast<std::size_t>(c.end - c.next) < bytes) {
    c.slab = std::min(kLargestSlab, std::max(kFirstSlab, 2 * c.slab));
    c.next = static_cast<char*>(::operator new(c.slab));
    c.end = c.next + c.slab;
  }
  void* p = c.next;
  c.next += bytes;
  return p;
}

void freeObject(void* p, std::size_t size) noexcept {
  if (!p) return;
  if (!kPooled || size > kLargest) return ::operator delete(p);
  SizeClass& c = t_pool.classes[classOf(size)];
  auto* n = static_cast<FreeNode*>(p);
  n->next = nullptr;
  if (c.tail) {
    c.tail->next = n;
  } else {
    c.head = n;
  }
  c.tail = n;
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
