/*
 * Routes the static Prefs calls to the one store held by the current engine, which is in memory
 * until use() replaces it. A replacement is whole: the old store is destroyed and its values are
 * not copied to the new one.
 */
#include "engine/device/prefs.h"

#include "engine/core/engine.h"
#include "engine/device/data_dir.h"
#include "engine/device/file_prefs.h"

namespace engine::device {
namespace {
// Each engine has its own store, so one test's preferences never leak into the next.
struct PrefsHolder : System {
  std::unique_ptr<PrefsStore> store = std::make_unique<MemoryPrefs>();
};
PrefsHolder& holder() { return Engine::current().system<PrefsHolder>(); }
}  // namespace

int MemoryPrefs::getInt(std::string_view key) {
  auto it = values_.find(key);
  return it == values_.end() ? 0 : it->second;
}

void MemoryPrefs::setInt(std::string_view key, int value) {
  values_.insert_or_assign(std::string(key), value);
}

int Prefs::getInt(std::string_view key) { return store().getInt(key); }
void Prefs::setInt(std::string_view key, int value) { store().setInt(key, value); }
void Prefs::setInts(const std::vector<std::pair<std::string, int>>& values) { store().setInts(values); }
void Prefs::save() { store().save(); }

void Prefs::use(std::unique_ptr<PrefsStore> store) { holder().store = std::move(store); }
void Prefs::useDataFolder() { use(std::make_unique<FilePrefs>(DataDir::path())); }
// The reference is good until the next use(), which must not be given null, as the pointer is
// dereferenced unchecked.
PrefsStore& Prefs::store() { return *holder().store; }

}  // namespace engine::device
