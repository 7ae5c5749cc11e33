/*
 * Checks built scenes and prefabs against the game's rules and collects each breach as a line of
 * text. checkGameContent builds the files, leaves out those that fail, and hands the rest to
 * Rules. Rules first looks at each file alone and notes which machines have all their level slots;
 * it then compares those machines with the cards and pictures, which may sit in other files. That
 * second step relies on what the first has gathered, so the order matters.
 */
#include "game/panels/content_rules.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "engine/content/check.h"
#include "engine/content/scene_files.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/ui/button.h"
#include "game/level/book_reading_script.h"
#include "game/level/game_play_references.h"
#include "game/level/level.h"
#include "game/screens/level_selection.h"
#include "game/screens/load_screen.h"
#include "game/screens/machine_selection.h"

namespace game {
namespace {

using engine::GameObject;

constexpr int kMachineSelection = 1;
constexpr int kSlots = GamePlayReferences::kLevelsPerMachine;

// A scene or prefab built off to the side, where no hook runs, and how the check names it.
struct Built {
  std::string label;  // "scenes/gameplay.json"
  // Stays -1 for prefabs and for scenes that the build list does not name.
  int buildIndex = -1;
  const engine::Scene* scene;
};

void walk(GameObject& o, const std::function<void(GameObject&)>& f) {
  f(o);
  for (GameObject* c : o.children()) walk(*c, f);
}

// Calls f for every T on every object of the file, parents before children; an object carrying two
// of them is visited twice.
template <class T, class F>
void each(const Built& b, F f) {
  for (GameObject* root : b.scene->roots())
    walk(*root, [&](GameObject& o) {
      for (T* c : o.getComponents<T>()) f(o, *c);
    });
}

// Builds the start shared by all problem lines: file label, object path, component in brackets,
// then field. Callers append only the complaint, so the order of the parts is fixed here.
std::string at(const Built& b, const GameObject& o, const char* type, const char* field) {
  return b.label + ": " + o.path() + " [" + type + "] " + field + ": ";
}

// Only adds an s: 1 gives "1 time", 0 gives "0 times". Words such as entry and story change their
// ending, so their callers spell out both forms.
std::string plural(std::size_t n, const char* one) { return std::to_string(n) + " " + one + (n == 1 ? "" : "s"); }

// Numbers each place as sceneToLoad counts them, from 0: a list of "menu" and an empty name reads
// "0 menu, 1 (none yet)".
std::string buildListText(const std::vector<std::string>& list) {
  std::string out;
  for (std::size_t i = 0; i < list.size(); ++i)
    out += (i ? ", " : "") + std::to_string(i) + " " + (list[i].empty() ? "(none yet)" : list[i]);
  return out;
}

// Carries the findings from file to file: slots() fills shipped_, gameplay_ and registry_, and
// cards() reads them. The two references are borrowed, so the build list and the built files must
// outlive the object.
class Rules {
 public:
  Rules(const std::vector<std::string>& buildList, std::vector<Built>& built) : buildList_(buildList), built_(built) {}

  // The loop must finish before cards() runs, because the registry may be in a later file than the
  // cards. The problems are moved out at the end, so an object is good for one run.
  std::vector<std::string> run() {
    for (auto& b : built_) {
      loadScreens(b);
      slots(b);
      levels(b);
      stories(b);
    }
    cards();
    return std::move(problems_);
  }

 private:
  void loadScreens(const Built& b) {
    each<LoadScreen>(b, [&](GameObject& o, LoadScreen& ls) {
      const int i = ls.sceneToLoad;
      // The two range tests come first, so the name is looked up only with a valid index. An empty
      // name is a place kept for a scene to come, and leading there counts as a problem too.
      if (i < 0 || i >= static_cast<int>(buildList_.size()) || buildList_[static_cast<std::size_t>(i)].empty())
        problems_.push_back(at(b, o, "LoadScreen", "sceneToLoad") + std::to_string(i) +
                            " is not a scene of the build list (build.json: " + buildListText(buildList_) + ")");
      const std::pair<const char*, bool> parts[] = {
          {"videoAd", bool(ls.videoAd)}, {"loadingImage", bool(ls.loadingImage)}, {"loadingBar", bool(ls.loadingBar)}};
      for (auto [field, set] : parts)
        if (!set) problems_.push_back(at(b, o, "LoadScreen", field) + "a loading screen shows it, so it must be set");
    });
  }

  // A machine's five slots are all set in the three lists (it is in the game) or all empty
  // (null: its levels are not in the game yet); anything between is a mistake.
  void slots(const Built& b) {
    each<GamePlayReferences>(b, [&](GameObject& o, GamePlayReferences& refs) {
      struct List {
        const char* name;
        std::vector<bool> set;
      };
      // Reduces a list of any reference type to set or not set, so that the three lists, whose
      // element types may differ, can be checked by the same loops.
      auto list = [](const char* name, const auto& v) {
        List l{name, {}};
        for (const auto& entry : v) l.set.push_back(bool(entry));
        return l;
      };
      List lists[] = {list("Players", refs.Players), list("PlayerPos", refs.PlayerPos), list("Levels", refs.Levels)};
      for (const List& l : lists)
        if (l.set.size() % kSlots != 0)
          problems_.push_back(at(b, o, "GamePlayReferences", l.name) + std::to_string(l.set.size()) +
                              (l.set.size() == 1 ? " entry" : " entries") +
                              "; every machine has five level slots, so it needs a multiple of five");
      if (lists[0].set.size() != lists[1].set.size() || lists[0].set.size() != lists[2].set.size())
        problems_.push_back(at(b, o, "GamePlayReferences", "Players") + "Players, PlayerPos and Levels differ in length (" +
                            std::to_string(lists[0].set.size()) + ", " + std::to_string(lists[1].set.size()) + ", " +
                            std::to_string(lists[2].set.size()) + "); each slot needs all three");
      // Only whole machines present in all three lists are examined, which keeps every index below
      // in range. Lengths of 10, 10 and 7 give 7 / 5 = 1 machine; the uneven rest has been
      // reported by the length checks above.
      std::size_t machines = std::min({lists[0].set.size(), lists[1].set.size(), lists[2].set.size()}) / kSlots;
      for (std::size_t m = 0; m < machines; ++m) {
        std::size_t setCount = 0;
        for (const List& l : lists)
          for (std::size_t k = m * kSlots; k < (m + 1) * kSlots; ++k) setCount += l.set[k];
        // Three lists of five slots make 15 set entries for a finished machine. A count of 0
        // passes silently below, and 1 to 14 leads to a line for each empty entry; machine 1, for
        // example, owns entries 5 to 9.
        if (setCount == 3 * kSlots) {
          shipped_.insert(static_cast<int>(m));
          continue;
        }
        if (setCount == 0) continue;
        for (const List& l : lists)
          for (std::size_t k = m * kSlots; k < (m + 1) * kSlots; ++k)
            if (!l.set[k])
              problems_.push_back(at(b, o, "GamePlayReferences", l.name) + "entry " + std::to_string(k) + " (level slot " +
                                  std::to_string(k) + ") names no object, while machine " + std::to_string(m) +
                                  " has other slots set");
      }
      // Kept for the wording in cards(). With several registries the last one visited gives the
      // names, while shipped_ gathers machines from all of them.
      gameplay_ = b.label;
      registry_ = at(b, o, "GamePlayReferences", "Players");
    });
  }

  std::string shippedText() const {
    if (shipped_.empty()) return "no machine has them";
    std::string out = "machines with their slots: ";
    // The heading ends in a space, so the first number gets no comma: machines 0 and 2 read
    // "machines with their slots: 0, 2".
    for (int m : shipped_) out += (out.back() == ' ' ? "" : ", ") + std::to_string(m);
    return out;
  }

  void levels(const Built& b) {
    each<Level>(b, [&](GameObject& o, Level& level) {
      // Spare times are accepted; only a cut-scene without a time is a problem.
      if (level.cutSceneTime.size() < level.cutScenes.size())
        problems_.push_back(at(b, o, "Level", "cutSceneTime") + plural(level.cutSceneTime.size(), "time") + " for " +
                            plural(level.cutScenes.size(), "cut-scene") + "; every cut-scene needs its time");
      if (!level.tasks.empty() && level.taskTexts.empty())
        problems_.push_back(at(b, o, "Level", "taskTexts") + "no text for the first task");
    });
  }

  // The story panel types the story of the slot being played, so a scene's stories cover
  // every slot of its registry; a slot past the end would stop the typing with an error.
  void stories(const Built& b) {
    // Takes the longest Players list in this file. Without a registry the count stays 0, and no
    // story list can be shorter than that, so prefabs and other scenes pass.
    std::size_t slotCount = 0;
    each<GamePlayReferences>(b, [&](GameObject&, GamePlayReferences& refs) { slotCount = std::max(slotCount, refs.Players.size()); });
    each<BookReadingScript>(b, [&](GameObject& o, BookReadingScript& script) {
      if (script.story.size() < slotCount)
        problems_.push_back(at(b, o, "BookReadingScript", "story") + std::to_string(script.story.size()) +
                            (script.story.size() == 1 ? " story" : " stories") + " for " +
                            plural(slotCount, "level slot") + "; every slot needs its story");
    });
  }

  // Cards of machine selection: what each one passes to machSelected is a machine index
  // that the gameplay scene and the machine pictures must know.
  void cards() {
    // Keyed by machine index, so it serves to find duplicate cards, machines without a card and,
    // further down, missing pictures.
    std::map<int, std::string> cardOf;  // machine index -> card path
    std::string selection;              // the machine-selection scene's file
    for (const Built& b : built_) {
      if (b.buildIndex != kMachineSelection) continue;
      selection = b.label;
      each<engine::ui::Button>(b, [&](GameObject& o, engine::ui::Button& button) {
        if (o.tag() != "Center") return;
        int index = -1;
        // Looks for the binding by target type, method name and the presence of an argument. If
        // several match, the last one counts; a negative argument is treated like a missing call.
        for (auto& bound : button.onClick.bindings())
          if (dynamic_cast<const machineSelection*>(bound.target) && bound.name == "machSelected" && bound.arg)
            index = static_cast<int>(bound.arg->number);
        const std::string where = at(b, o, "Button", "onClick");
        if (index < 0) {
          problems_.push_back(where + "a card calls machineSelection.machSelected with its machine index");
          return;
        }
        // emplace leaves an existing entry alone, so the first card keeps the machine and the
        // later one is reported with the first card's path.
        if (auto [it, added] = cardOf.emplace(index, o.path()); !added) {
          problems_.push_back(where + "machine " + std::to_string(index) + " has a card already (" + it->second + ")");
          return;
        }
        if (!shipped_.count(index))
          problems_.push_back(where + "machine " + std::to_string(index) + " has no five level slots in " +
                              (gameplay_.empty() ? std::string("the gameplay scene (none found)") : gameplay_) + " (" +
                              shippedText() + ")");
      });
    }
    // A machine whose five levels are in place is offered to the player.
    if (!selection.empty())
      for (int m : shipped_)
        if (!cardOf.count(m))
          problems_.push_back(registry_ + "machine " + std::to_string(m) + " has its five level slots but no card in " +
                              selection);
    // A fresh pass over all files, since pictures may be in a file that comes before the selection
    // scene and cardOf is complete only now.
    for (const Built& b : built_) {
      auto pictures = [&](GameObject& o, const char* type, const char* field, std::size_t count) {
        // Indexes start at 0, so three pictures serve machines 0 to 2 and a card for machine 3 is
        // reported. Negative indexes never enter cardOf, which makes the cast sound.
        for (auto& [index, card] : cardOf)
          if (static_cast<std::size_t>(index) >= count)
            problems_.push_back(at(b, o, type, field) + "no entry for machine " + std::to_string(index) + " (the card " +
                                card + ")");
      };
      each<changeRenderer>(b, [&](GameObject& o, changeRenderer& c) {
        pictures(o, "changeRenderer", "images", c.images.size());
      });
      each<LevelSelection>(b, [&](GameObject& o, LevelSelection& s) {
        pictures(o, "LevelSelection", "machineImages", s.machineImages.size());
        if (s.Levels.size() != static_cast<std::size_t>(kSlots))
          problems_.push_back(at(b, o, "LevelSelection", "Levels") + plural(s.Levels.size(), "button") +
                              "; a machine has five levels");
      });
    }
  }

  const std::vector<std::string>& buildList_;
  std::vector<Built>& built_;
  std::vector<std::string> problems_;
  std::set<int> shipped_;  // machines whose five slots are all set
  std::string gameplay_;
  std::string registry_;  // how problems name the gameplay scene's slot lists
};

}  // namespace

// Returns an empty list both when all rules hold and when the build list cannot be read, so an
// empty result alone does not prove that the rules were applied.
std::vector<std::string> checkGameContent(engine::Engine& engine, const engine::content::ContentFolder& folder) {
  std::vector<std::string> buildList;
  try {
    buildList = folder.buildList();
  } catch (const std::exception&) {
    return {};  // the content check reports the build list itself
  }
  engine::content::FileSceneSource source(folder);
  // The scene pointers stored in built come from here, so this object has to stay in scope until
  // the rules have run.
  engine::content::ScenesAside aside(engine);
  std::vector<Built> built;
  // Files that do not load are the content check's to report; the rules read the rest.
  auto add = [&](std::string label, int index, auto prepare) {
    try {
      if (!aside.build(*prepare(), label).empty()) return;
    } catch (const std::exception&) {
      return;
    }
    built.push_back(Built{std::move(label), index, aside.scenes().back()});
  };
  for (const std::string& name : folder.sceneNames()) {
    // The position in the build list becomes the build index; cards() uses it to recognise the
    // machine-selection scene, at index 1.
    auto it = std::find(buildList.begin(), buildList.end(), name);
    add(engine::content::ContentFolder::sceneLabel(name),
        it == buildList.end() ? -1 : static_cast<int>(it - buildList.begin()), [&] { return source.prepare(name); });
  }
  for (const std::string& name : folder.prefabNames())
    add(engine::content::ContentFolder::prefabLabel(name), -1, [&] { return source.preparePrefab(name); });
  return Rules(buildList, built).run();
}

void registerContentRules() { engine::content::addContentRule("game", checkGameContent); }

}  // namespace game
