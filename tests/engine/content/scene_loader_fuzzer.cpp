// libFuzzer entry for the scene loader: any bytes as a scene file must either load or fail
// with a load error, never crash; and wherever the quick reader of scene files answers, the
// JSON library must read the same values and report the same repeated keys. scripts/test runs it briefly; for a longer hunt:
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DGROUNDWORK_FUZZ=ON
//   ninja -C build-fuzz scene_loader_fuzzer && mkdir -p build-fuzz/corpus
//   build-fuzz/tests/engine/content/scene_loader_fuzzer build-fuzz/corpus tests/engine/content/fuzz_corpus
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/content/check.h"
#include "engine/content/detail/json_tree.h"
#include "engine/content/register_types.h"
#include "engine/content/scene_files.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "tests/engine/content/test_types.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static engine::Engine* engine = [] {
    engine::Log::clearSinks();
    content_tests::registerTestTypes();
    engine::content::registerEngineTypes();  // colliders, bodies, widgets and their checks
    return new engine::Engine;
  }();
  static engine::content::FileSceneSource source{engine::content::ContentFolder(CONTENT_TEST_FILES)};
  const std::string text(reinterpret_cast<const char*>(data), size);
  using engine::content::detail::JsonTree;
  std::vector<std::string> quickErrors, slowErrors;
  if (auto quick = JsonTree::parseQuickly("fuzz.json", text, quickErrors)) {
    auto slow = JsonTree::parseSlowly("fuzz.json", text, slowErrors);
    if (!slow || !JsonTree::same(quick->root(), slow->root()) || quickErrors != slowErrors) __builtin_trap();
  }
  auto plan = source.prepareText("fuzz.json", text);
  engine::content::tryBuild(*engine, *plan, "fuzz");
  engine->frame();  // reclaims what the attempt made
  return 0;
}
