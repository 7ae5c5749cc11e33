// Loads a generated scene of N objects (parse, build, activate) and destroys it again, for
// 10,000 and 100,000 objects (or --objects=N). A tenth of the objects are roots with nine
// children each; every object carries a component whose field refers to its root, and
// every tenth root a tag, as level files do.
// Prints, per size:
//   RESULT objects=N load_s=... destroy_s=...
// Then loads the content folder's (or --content=DIR's) gameplay scene (or --scene=NAME) in a fresh engine, then
// again and again as a replay of one solution after another does:
//   RESULT scene=NAME first_load_ms=... load_ms=...   (load_ms: the median of later loads)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/content/register_types.h"
#include "engine/content/scene_files.h"
#include "engine/core/describe.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/panels/register.h"

using namespace engine;

namespace {

struct Marker : Component {
  float weight = 0;
  Ref<GameObject> root;
  static void describe(TypeBuilder<Marker>& t) { t.field("weight", &Marker::weight).field("root", &Marker::root); }
};

std::string sceneText(long objects) {
  std::string text = "{\"objects\": [\n";
  long roots = objects / 10;
  for (long r = 0; r < roots; ++r) {
    std::string name = "Root " + std::to_string(r);
    std::string marker = "{\"type\": \"Marker\", \"weight\": " + std::to_string(r % 7) + ", \"root\": \"@" + name + "\"}";
    text += std::string(r ? ",\n" : "") + "{\"name\": \"" + name + "\", \"position\": [" + std::to_string(r % 100) +
            ", 0, " + std::to_string(r / 100) + "]" + (r % 10 == 0 ? ", \"tag\": \"Pile\"" : "") +
            ", \"components\": [" + marker + "], \"children\": [";
    for (int c = 0; c < 9; ++c)
      text += std::string(c ? ", " : "") + "{\"name\": \"Piece " + std::to_string(c) +
              "\", \"position\": [0, " + std::to_string(c) + ", 0], \"components\": [" + marker + "]}";
    text += "]}";
  }
  return text + "\n]}\n";
}

class TextSource : public SceneSource {
 public:
  std::string text;
  std::unique_ptr<ScenePlan> prepare(const std::string& name, LoadProgress&) override {
    return files.prepareText(name + ".json", text);
  }
  content::FileSceneSource files{content::ContentFolder(".")};
};

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Milliseconds to load `name` from the content folder in a fresh engine, as each replayed
// solution does; false when it does not load.
bool timeContentScene(const std::filesystem::path& root, const std::string& name, double& ms) {
  Engine engine;
  content::useContentFolder(engine, content::ContentFolder(root));
  auto start = std::chrono::steady_clock::now();
  if (!engine.scenes().loadNow(name)) return false;
  ms = seconds(start) * 1000;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<long> sizes = {10000, 100000};
  std::string contentScene = "gameplay";
  std::filesystem::path contentRoot = content::ContentFolder::defaultRoot();
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--objects=", 10) == 0) sizes = {std::strtol(argv[i] + 10, nullptr, 10)};
    if (std::strncmp(argv[i], "--scene=", 8) == 0) contentScene = argv[i] + 8;
    if (std::strncmp(argv[i], "--content=", 10) == 0) contentRoot = argv[i] + 10;
  }
  TypeRegistry::add<Marker>("Marker");
  for (long n : sizes) {
    Engine engine;
    auto source = std::make_shared<TextSource>();
    source->text = sceneText(n);
    engine.scenes().setSource(source);
    engine.scenes().addCodeScene("Empty", [](Scene&) {});
    auto start = std::chrono::steady_clock::now();
    if (!engine.scenes().loadNow("Big")) return 1;
    double load = seconds(start);
    // Every tenth root is tagged, the first among them.
    if (engine.findWithTag("Pile").size() != static_cast<std::size_t>((n / 10 + 9) / 10)) {
      std::fprintf(stderr, "the scene did not load whole\n");
      return 1;
    }
    start = std::chrono::steady_clock::now();
    engine.scenes().loadNow("Empty");
    engine.frame();  // memory is reclaimed at the end of a frame
    double destroy = seconds(start);
    std::printf("RESULT objects=%ld load_s=%.4f destroy_s=%.4f\n", n, load, destroy);
  }

  content::registerEngineTypes();
  game::registerTypes();
  Log::clearSinks();
  double first = 0;
  std::vector<double> again(15);
  bool loaded = timeContentScene(contentRoot, contentScene, first);
  for (double& ms : again) loaded = loaded && timeContentScene(contentRoot, contentScene, ms);
  if (!loaded) {
    std::fprintf(stderr, "the scene \"%s\" did not load\n", contentScene.c_str());
    return 1;
  }
  std::nth_element(again.begin(), again.begin() + 7, again.end());
  std::printf("RESULT scene=%s first_load_ms=%.2f load_ms=%.2f\n", contentScene.c_str(), first, again[7]);
  return 0;
}
