// Loads a generated scene of N objects (parse, build, activate) and destroys it again, for
// 10,000 and 100,000 objects (or --objects=N). A tenth of the objects are roots with nine
// children each; every object carries a component whose field refers to its root, and
// every tenth root a tag, as level files do.
// Prints, per size:
//   RESULT objects=N load_s=... destroy_s=...
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/content/scene_files.h"
#include "engine/core/describe.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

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

}  // namespace

int main(int argc, char** argv) {
  std::vector<long> sizes = {10000, 100000};
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--objects=", 10) == 0) sizes = {std::strtol(argv[i] + 10, nullptr, 10)};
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
    if (engine.findWithTag("Pile").size() != static_cast<std::size_t>(n / 100)) {
      std::fprintf(stderr, "the scene did not load whole\n");
      return 1;
    }
    start = std::chrono::steady_clock::now();
    engine.scenes().loadNow("Empty");
    engine.frame();  // memory is reclaimed at the end of a frame
    double destroy = seconds(start);
    std::printf("RESULT objects=%ld load_s=%.4f destroy_s=%.4f\n", n, load, destroy);
  }
  return 0;
}
