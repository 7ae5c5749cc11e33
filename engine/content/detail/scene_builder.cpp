#include "engine/content/detail/scene_builder.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <mutex>
#include <set>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>

#include "engine/content/content_folder.h"
#include "engine/content/detail/read_tree.h"
#include "engine/core/engine.h"
#include "engine/core/text.h"
#include "engine/physics/collider.h"

namespace engine::content::detail {
namespace {

const std::vector<std::string_view> kObjectKeys = {"name",     "tag",   "active",     "position",
                                                   "rotation", "scale", "components", "children"};
const std::vector<std::string_view> kInstanceKeys = {"prefab",   "name",  "tag",       "active",     "position",
                                                     "rotation", "scale", "overrides", "components", "children"};

template <class Words>
std::string joined(const Words& words) {
  std::string out;
  for (auto& w : words) {
    if (!out.empty()) out += ", ";
    out += w;
  }
  return out;
}

std::string vectorText(Vec3 v) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "[%g, %g, %g]", v.x, v.y, v.z);
  return buf;
}

// Prefab names an object tree uses, its own instances and those of its children.
void prefabsUsedBy(const JsonValue& object, std::vector<std::string>& out) {
  // One pass over the members; the prefab comes before the children, as a build meets them.
  const JsonValue* children = nullptr;
  for (auto [key, value] : object.members()) {
    if (key == "prefab" && value.isString()) out.emplace_back(value.text());
    else if (key == "children" && value.isArray()) children = &value;
  }
  if (children)
    for (auto& child : children->items()) prefabsUsedBy(child, out);
}

std::vector<std::string> prefabsUsedByTree(const JsonValue& doc, bool isPrefab) {
  std::vector<std::string> out;
  if (isPrefab) {
    prefabsUsedBy(doc, out);
  } else if (auto objects = doc.find("objects"); objects && objects->isArray()) {
    for (auto& o : objects->items()) prefabsUsedBy(o, out);
  }
  return out;
}

// The prefab names of each kept tree, found once: every load of a scene prepares the same
// trees again, and a walk over a large level's objects costs more than the rest of it.
class PrefabLists {
 public:
  std::shared_ptr<const std::vector<std::string>> of(const TreeFile& file, bool isPrefab) {
    if (!file.kept) return std::make_shared<const std::vector<std::string>>(prefabsUsedByTree(file.doc(), isPrefab));
    const Key key{file.tree.get(), isPrefab};
    {
      std::lock_guard lock(mutex_);
      auto it = lists_.find(key);
      // A tree let go may leave its address to a new one.
      if (it != lists_.end() && !it->second.tree.expired()) return it->second.names;
    }
    auto names = std::make_shared<const std::vector<std::string>>(prefabsUsedByTree(file.doc(), isPrefab));
    std::lock_guard lock(mutex_);
    if (lists_.size() >= kTidyAt) std::erase_if(lists_, [](const auto& entry) { return entry.second.tree.expired(); });
    lists_[key] = Entry{file.tree, names};
    return names;
  }

 private:
  // Past this many lists, those of trees let go are dropped.
  static constexpr std::size_t kTidyAt = 256;
  struct Key {
    const JsonTree* tree;
    bool isPrefab;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const { return std::hash<const JsonTree*>{}(k.tree) ^ k.isPrefab; }
  };
  struct Entry {
    std::weak_ptr<const JsonTree> tree;
    std::shared_ptr<const std::vector<std::string>> names;
  };
  std::mutex mutex_;
  std::unordered_map<Key, Entry, KeyHash> lists_;
};

std::shared_ptr<const std::vector<std::string>> prefabsUsedByFile(const TreeFile& file, bool isPrefab) {
  static PrefabLists lists;
  return lists.of(file, isPrefab);
}

// What a clean build into an empty scene did, step by step: the same files build again
// from it without their trees being walked, looked up and checked again (a replay of
// solutions loads the same scenes dozens of times). References are kept as positions in
// the list of objects and components made, in the order they were made.
struct Recipe {
  struct Step {
    enum class Kind : std::uint8_t { Object, Tag, Active, Position, Rotation, Scale, Component, Enabled };
    Kind kind;
    int target;  // an Object's parent (-1: a root); else the object or component it changes
    std::string text;  // an Object's name, a Tag's tag
    bool flag = false;
    Vec3 vector{};
    const TypeInfo* type = nullptr;  // a Component's
  };
  struct Field {
    int component;
    const FieldInfo* field;
    Value value;  // references as positions (`number`), see Recorder::portable
    bool refers;  // holds a reference or a binding
    // The value read once, for fields that can take it so (FieldInfo::prepare); else empty.
    FieldInfo::Setter setter;
    // The version of the table the setter's value was found in (FieldInfo::tableVersion).
    std::uint64_t tableVersion = 0;
  };
  std::vector<Step> steps;
  std::vector<Field> fields;
  // The trees it was made from, held so that the same tree means the same text.
  std::shared_ptr<const JsonTree> main;
  bool mainIsPrefab = false;
  std::string mainName;
  std::vector<std::pair<std::string, std::shared_ptr<const JsonTree>>> prefabs;

  bool madeFrom(const PreparedFiles& files) const {
    if (files.main.tree != main || files.mainIsPrefab != mainIsPrefab || files.mainName != mainName ||
        files.prefabs.size() != prefabs.size())
      return false;
    auto kept = prefabs.begin();
    for (const auto& [name, file] : files.prefabs) {
      if (name != kept->first || file.tree != kept->second || !file.ok()) return false;
      ++kept;
    }
    return true;
  }
};

// Notes each step of a build as it is taken; gives up on a reference it cannot place.
class Recorder {
 public:
  // Each thing made takes the next position, even one made before (a component type that
  // keeps one per object hands back the same one), as the replay's list does.
  void made(Object& thing) { index_.emplace(&thing, count_++); }
  int indexOf(const Object* thing) const {
    auto it = index_.find(thing);
    return it == index_.end() ? -1 : it->second;
  }
  void step(Recipe::Step s) { recipe_.steps.push_back(std::move(s)); }
  void field(const Component& c, const FieldInfo& f, const Value& v) {
    Value kept = v;
    bool refers = false;
    if (!portable(kept, refers)) usable_ = false;
    FieldInfo::Setter setter;
    // Taken first: a table changed while the value is read is then seen as changed.
    const std::uint64_t version = f.tableVersion ? f.tableVersion() : 0;
    if (!refers && f.prepare && !f.prepare(v, setter).empty()) setter = nullptr;
    recipe_.fields.push_back(Recipe::Field{indexOf(&c), &f, std::move(kept), refers, std::move(setter), version});
  }
  // The recipe, for files that built without a problem.
  std::shared_ptr<Recipe> finish(const PreparedFiles& files) {
    if (!usable_) return nullptr;
    auto out = std::make_shared<Recipe>(std::move(recipe_));
    out->main = files.main.tree;
    out->mainIsPrefab = files.mainIsPrefab;
    out->mainName = files.mainName;
    for (const auto& [name, file] : files.prefabs) out->prefabs.emplace_back(name, file.tree);
    return out;
  }

 private:
  // References and bindings to positions in the made list; false for one outside it.
  bool portable(Value& v, bool& refers) const {
    if (v.kind == Value::Kind::Ref || v.kind == Value::Kind::Call) {
      refers = true;
      const Object* target = v.kind == Value::Kind::Ref ? v.ref : v.call->target;
      int at = indexOf(target);
      if (at < 0) return false;
      v.number = at;
      if (v.kind == Value::Kind::Ref) {
        v.ref = nullptr;
      } else {
        v.call = std::make_shared<Invocation>(*v.call);
        // A build that follows the recipe makes the same path, so the label is made once.
        if (!v.call->targetLabel)
          v.call->targetLabel =
              std::make_shared<const std::string>(engine::detail::describeTarget(*v.call->target, v.call->method->name));
        v.call->target = nullptr;
      }
    }
    for (Value& item : v.items)
      if (!portable(item, refers)) return false;
    return true;
  }

  std::unordered_map<const Object*, int> index_;
  int count_ = 0;
  Recipe recipe_;
  bool usable_ = true;
};

class Builder {
 public:
  // `recorder`, when given, hears every step.
  Builder(const PreparedFiles& files, Scene& scene, Recorder* recorder = nullptr)
      : files_(files), scene_(scene), rec_(recorder) {}

  std::vector<std::string> run() {
    const TreeFile& main = files_.main;
    if (!main.ok()) return main.errors;
    const JsonValue& doc = main.doc();
    // A prefab file that cannot be read or parsed speaks first, once, however many objects
    // use it; its users add no line of their own.
    for (auto& [name, prefab] : files_.prefabs)
      if (!prefab.ok()) errors_.insert(errors_.end(), prefab.errors.begin(), prefab.errors.end());
    Place place{&main, nullptr};
    if (files_.mainIsPrefab) {
      stack_.push_back(files_.mainName);
      object(doc, nullptr, place, Slot{kPrefabRoot}, true, files_.mainName);
    } else if (!doc.find("objects") || !doc.find("objects")->isArray()) {
      errors_.push_back(main.label + ": expected {\"objects\": [...]}, got " + describe(doc));
    } else {
      for (auto [key, value] : doc.members())
        if (key != "objects")
          errors_.push_back(main.label + ": unknown key \"" + std::string(key) + "\" (a scene file has \"objects\")");
      const JsonValue& objects = *doc.find("objects");
      for (std::size_t i = 0; i < objects.size(); ++i) object(objects[i], nullptr, place, Slot{nullptr, nullptr, i}, false, {});
    }
    resolveFields();
    checkTree(scene_.roots(), nullptr);
    // A prefab used many times repeats its problems only where the lines differ.
    std::vector<std::string> unique;
    std::set<std::string> seen;
    for (auto& e : errors_)
      if (!e.empty() && seen.insert(e).second) unique.push_back(e);
    return unique;
  }

 private:
  // The file some text came from, and the object its references start at (null: the scene).
  struct Place {
    const TreeFile* file;
    GameObject* scope;
  };
  // Where an object is written, for messages about it before it exists; the text is made
  // only for a message.
  static constexpr const char* kPrefabRoot = "the prefab's root";
  struct Slot {
    const char* fixed = nullptr;  // as kPrefabRoot
    GameObject* parent = nullptr;  // else its children[index], or the scene's objects[index]
    std::size_t index = 0;
    std::string text() const {
      if (fixed) return fixed;
      std::string item = "[" + std::to_string(index) + "]";
      return parent ? parent->path() + "/children" + item : "objects" + item;
    }
  };
  struct PendingField {
    Place place;
    GameObject* object;
    Component* component;
    const TypeInfo* type;
    const FieldInfo* field;
    const JsonValue* value;
    std::size_t errorSlot;  // keeps its message, if any, in file order among the others
  };

  void error(const Place& place, const std::string& where, const std::string& message) {
    if (repeatsPrefabError(place, where, message)) return;
    errors_.push_back(place.file->label + ": " + where + ": " + message);
  }
  // Whether the same problem was reported already for another copy of the same prefab: a
  // fault in a prefab's file is one fault, however many machines use it.
  bool repeatsPrefabError(const Place& place, const std::string& where, const std::string& message) {
    if (!place.scope || place.file == &files_.main) return false;
    const std::string root = place.scope->path();
    const std::string inside = where.starts_with(root) ? where.substr(root.size()) : where;
    return !prefabErrors_.insert(place.file->label + '\n' + inside + '\n' + message).second;
  }
  static std::string at(const GameObject& o, const TypeInfo& type) {
    return o.path() + " [" + type.name + "]";
  }

  // Builds one object and its subtree; null when nothing could be made of it.
  // A prefab's root takes `instanceName` when one is given, else its own, else `defaultName`.
  GameObject* object(const JsonValue& j, GameObject* parent, Place place, const Slot& where, bool startsScope,
                     std::string_view defaultName, std::string_view instanceName = {}) {
    if (!j.isObject()) {
      error(place, where.text(), "expected an object, got " + describe(j));
      return nullptr;
    }
    const Keys keys = keysOf(j);
    const JsonValue* prefab = keys.prefab;
    const bool instance = prefab != nullptr;
    std::string_view name = defaultName;
    if (auto n = keys.name) {
      if (n->isString() && !n->text().empty())
        name = n->text();
      else
        error(place, where.text(), "name: expected a name, got " + describe(*n));
    } else if (!instance && name.empty()) {
      error(place, where.text(), "an object needs a \"name\"");
    }

    if (!instanceName.empty()) name = instanceName;

    GameObject* obj = nullptr;
    if (instance) {
      obj = instantiate(*prefab, parent, place, where, name);
      if (!obj) return nullptr;
    } else {
      std::string made = name.empty() ? std::string("(unnamed)") : std::string(name);
      if (rec_) rec_->step({Recipe::Step::Kind::Object, rec_->indexOf(parent), made});
      obj = &scene_.createObject(std::move(made), parent);
      if (rec_) rec_->made(*obj);
    }
    if (startsScope) place.scope = obj;
    if (place.file != &files_.main) origin_[obj] = place.file;

    const auto& allowed = instance ? kInstanceKeys : kObjectKeys;
    if (keys.unknown || (!instance && keys.overrides)) {
      for (auto [key, value] : j.members())
        if (std::find(allowed.begin(), allowed.end(), key) == allowed.end())
          error(place, obj->path(),
                "unknown key \"" + std::string(key) + "\" (" + (instance ? "a prefab instance" : "an object") +
                    " has " + joined(allowed) + ")");
    }

    if (auto t = keys.tag) {
      if (t->isString() && !t->text().empty()) {
        obj->setTag(std::string(t->text()));
        if (rec_) rec_->step({Recipe::Step::Kind::Tag, rec_->indexOf(obj), std::string(t->text())});
      } else {
        error(place, obj->path(), "tag: expected a tag, got " + describe(*t));
      }
    }
    if (auto a = keys.active) {
      if (a->isBoolean()) {
        obj->setActive(a->boolean());
        if (rec_) rec_->step({Recipe::Step::Kind::Active, rec_->indexOf(obj), {}, a->boolean()});
      } else {
        error(place, obj->path(), "active: expected true or false, got " + describe(*a));
      }
    }
    Transform& tf = obj->transform();
    auto noted = [&](Recipe::Step::Kind kind, Vec3 v) {
      if (rec_) rec_->step({kind, rec_->indexOf(obj), {}, false, v});
    };
    vector(keys.position, "position", place, *obj, [&](Vec3 v) {
      tf.setLocalPosition(v);
      noted(Recipe::Step::Kind::Position, v);
    });
    vector(keys.rotation, "rotation", place, *obj, [&](Vec3 v) {
      tf.setLocalEulerAngles(v);
      noted(Recipe::Step::Kind::Rotation, v);
    });
    vector(keys.scale, "scale", place, *obj, [&](Vec3 v) {
      tf.setLocalScale(v);
      noted(Recipe::Step::Kind::Scale, v);
    });

    if (auto c = keys.components) components(*c, *obj, place);
    // After the prefab's own fields, which were queued while it was built.
    if (auto o = keys.overrides; instance && o) overrides(*o, *obj, place);
    if (auto c = keys.children) {
      if (!c->isArray()) {
        error(place, obj->path(), "children: expected an array of objects, got " + describe(*c));
      } else {
        for (std::size_t i = 0; i < c->size(); ++i) object((*c)[i], obj, place, Slot{nullptr, obj, i}, false, {});
      }
    }
    return obj;
  }

  // Checks that need the whole tree: sibling names that make paths ambiguous, and colliders
  // flattened by a zero scale on their object or an ancestor.
  // The roots when `parent` is null, else the parent's children.
  void checkTree(const std::vector<GameObject*>& roots, GameObject* parent) {
    const std::size_t count = parent ? parent->childCount() : roots.size();
    auto sibling = [&](std::size_t i) { return parent ? &parent->child(i) : roots[i]; };
    // Most objects have a few children, compared in place; a set only for many.
    std::unordered_set<std::string_view> names;
    auto seenBefore = [&](std::size_t i) {
      const std::string& name = sibling(i)->name();
      if (count <= kFewSiblings) {
        for (std::size_t k = 0; k < i; ++k)
          if (sibling(k)->name() == name) return true;
        return false;
      }
      return !names.insert(name).second;
    };
    for (std::size_t i = 0; i < count; ++i) {
      GameObject* o = sibling(i);
      const Place place{origin(*o), nullptr};
      if (seenBefore(i))
        error(place, o->path(),
              std::string("another ") + (parent ? "child of \"" + parent->path() + "\"" : "root object") +
                  " has this name, so a path to either is ambiguous; rename one");
      if (o->getComponent<physics::Collider>()) {
        for (GameObject* a = o; a; a = a->parent()) {
          Vec3 s = a->transform().localScale();
          if (s.x == 0 || s.y == 0 || s.z == 0)
            error(Place{origin(*a), nullptr}, a->path(),
                  "scale: " + vectorText(s) + " has a zero, which flattens the collider of \"" +
                      o->path() + "\"");
        }
      }
      checkTree(roots, o);
    }
  }
  static constexpr std::size_t kFewSiblings = 16;
  const TreeFile* origin(const GameObject& o) const {
    auto it = origin_.find(&o);
    return it == origin_.end() ? &files_.main : it->second;
  }

  GameObject* instantiate(const JsonValue& prefab, GameObject* parent, const Place& place, const Slot& where,
                          std::string_view instanceName) {
    if (!prefab.isString()) {
      error(place, where.text(), "prefab: expected a prefab name, got " + describe(prefab));
      return nullptr;
    }
    const std::string name(prefab.text());
    if (std::string bad = ContentFolder::checkName(name); !bad.empty()) {
      error(place, where.text(), "prefab: " + bad);
      return nullptr;
    }
    if (std::find(stack_.begin(), stack_.end(), name) != stack_.end()) {
      std::string chain;
      for (auto& s : stack_) chain += s + " > ";
      error(place, where.text(), "prefab \"" + name + "\" contains itself (" + chain + name + ")");
      return nullptr;
    }
    auto found = files_.prefabs.find(name);
    if (found == files_.prefabs.end()) {
      error(place, where.text(), "prefab \"" + name + "\" cannot be used");
      return nullptr;
    }
    if (!found->second.ok()) return nullptr;  // its own errors are already listed
    stack_.push_back(name);
    GameObject* root = object(found->second.doc(), parent, Place{&found->second, nullptr}, Slot{kPrefabRoot}, true,
                              name, instanceName);
    stack_.pop_back();
    return root;
  }

  // The members an object may have, found in one pass over what was written.
  struct Keys {
    const JsonValue *prefab = nullptr, *name = nullptr, *tag = nullptr, *active = nullptr, *position = nullptr,
                    *rotation = nullptr, *scale = nullptr, *overrides = nullptr, *components = nullptr,
                    *children = nullptr;
    bool unknown = false;  // a key no object has
  };
  static Keys keysOf(const JsonValue& j) {
    Keys k;
    for (auto [key, value] : j.members()) {
      const JsonValue** slot = nullptr;
      if (key == "name") slot = &k.name;
      else if (key == "position") slot = &k.position;
      else if (key == "components") slot = &k.components;
      else if (key == "children") slot = &k.children;
      else if (key == "prefab") slot = &k.prefab;
      else if (key == "rotation") slot = &k.rotation;
      else if (key == "scale") slot = &k.scale;
      else if (key == "tag") slot = &k.tag;
      else if (key == "active") slot = &k.active;
      else if (key == "overrides") slot = &k.overrides;
      if (slot)
        *slot = &value;
      else
        k.unknown = true;
    }
    return k;
  }

  template <class Apply>
  void vector(const JsonValue* written, const char* key, const Place& place, const GameObject& obj, Apply apply) {
    if (!written) return;
    // Three numbers that fit a float, as nearly every object writes them, need no Value.
    if (written->isArray() && written->size() == 3) {
      auto items = written->items();
      if (std::all_of(items.begin(), items.end(),
                      [](const JsonValue& n) { return n.isNumber() && fitsIn<float>(n.number()); })) {
        apply(Vec3{static_cast<float>(items[0].number()), static_cast<float>(items[1].number()),
                   static_cast<float>(items[2].number())});
        return;
      }
    }
    Value v;
    Vec3 out;
    std::string err = toValue(*written, nullptr, v, false);
    if (err.empty()) err = ValueTraits<Vec3>::from(v, out);
    if (err.empty())
      apply(out);
    else
      error(place, obj.path(), fieldMessage(key, err));
  }

  void components(const JsonValue& list, GameObject& obj, const Place& place) {
    if (!list.isArray()) {
      error(place, obj.path(), "components: expected an array, got " + describe(list));
      return;
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
      const JsonValue& c = list[i];
      const JsonValue* type = c.find("type");
      if (!type || !type->isString()) {
        error(place, obj.path() + " components[" + std::to_string(i) + "]",
              "expected {\"type\": \"Name\", fields...}, got " + describe(c));
        continue;
      }
      const std::string_view typeName = type->text();
      const TypeInfo* info = typeNamed(typeName);
      if (!info) {
        const std::string written(typeName);
        error(place, obj.path() + " [" + written + "]", "unknown component type \"" + written + "\"");
        continue;
      }
      Component* made = nullptr;
      try {
        if (rec_) rec_->step({Recipe::Step::Kind::Component, rec_->indexOf(&obj), {}, false, {}, info});
        made = &info->addTo(obj);
        if (rec_) rec_->made(*made);
      } catch (const std::exception& e) {
        error(place, at(obj, *info), std::string("cannot be added: ") + e.what());
        continue;
      }
      fields(c, *made, *info, obj, place, true);
    }
  }

  void fields(const JsonValue& j, Component& c, const TypeInfo& info, GameObject& obj, const Place& place,
              bool hasType) {
    for (auto [key, value] : j.members()) {
      if (hasType && key == "type") continue;
      const FieldInfo* f = info.field(key);
      if (!f && key == "enabled") {
        if (value.isBoolean()) {
          c.setEnabled(value.boolean());
          if (rec_) rec_->step({Recipe::Step::Kind::Enabled, rec_->indexOf(&c), {}, value.boolean()});
        } else {
          error(place, at(obj, info) + " enabled", "expected true or false, got " + describe(value));
        }
        continue;
      }
      if (!f) {
        std::vector<std::string> names;
        for (auto& field : info.fields) names.push_back(field.name);
        error(place, at(obj, info) + " " + std::string(key),
              "unknown field (" + info.name + (names.empty() ? " has no fields" : " has " + joined(names)) +
                  ")");
        continue;
      }
      pending_.push_back(PendingField{place, &obj, &c, &info, f, &value, errors_.size()});
      errors_.emplace_back();
    }
  }

  void overrides(const JsonValue& j, GameObject& instance, const Place& place) {
    if (!j.isObject()) {
      error(place, instance.path(),
            "overrides: expected {\"Type\" or \"Path:Type\": {fields}}, got " + describe(j));
      return;
    }
    for (auto [written, value] : j.members()) {
      const std::string key(written);
      auto colon = key.rfind(':');
      std::string path = colon == std::string::npos ? "" : key.substr(0, colon);
      std::string type = colon == std::string::npos ? key : key.substr(colon + 1);
      std::string where = instance.path() + " overrides \"" + key + "\"";
      GameObject* target = path.empty() ? &instance : instance.find(path);
      if (!target) {
        error(place, where, "the prefab has no object \"" + path + "\"");
        continue;
      }
      std::string err;
      Component* c = findComponent(*target, type, err);
      if (!c) {
        error(place, where, err);
        continue;
      }
      if (!value.isObject()) {
        error(place, where, "expected an object of fields, got " + describe(value));
        continue;
      }
      fields(value, *c, *typeNamed(type), *target, place, false);
    }
  }

  void resolveFields() {
    rootsByName_.clear();
    for (GameObject* root : scene_.roots()) rootsByName_[root->name()].push_back(root);
    for (auto& p : pending_) {
      Value v;
      std::string err = toValue(*p.value, p.place.scope, v, true);
      if (err.empty()) {
        try {
          err = p.field->set(*p.component, v);
          if (err.empty() && rec_) rec_->field(*p.component, *p.field, v);
        } catch (const std::exception& e) {
          err = e.what();
        }
      }
      if (err.empty()) continue;
      const std::string where = at(*p.object, *p.type) + " " + fieldMessage(p.field->name, err);
      if (!repeatsPrefabError(p.place, where, {})) errors_[p.errorSlot] = p.place.file->label + ": " + where;
    }
  }

  // JSON to a field value; references are resolved when `refs` is set. "" or what is wrong.
  std::string toValue(const JsonValue& j, GameObject* scope, Value& out, bool refs) {
    switch (j.type()) {
      case JsonValue::Type::Null:
        out = Value{};
        return {};
      case JsonValue::Type::Boolean:
        out = Value::makeBool(j.boolean());
        return {};
      case JsonValue::Type::Integer:
      case JsonValue::Type::Unsigned:
      case JsonValue::Type::Float:
        out = Value::makeNumber(j.number());
        return {};
      case JsonValue::Type::String: {
        const std::string_view s = j.text();
        if (s.starts_with("@@"))
          out = Value::makeString(std::string(s.substr(1)));
        else if (refs && s.starts_with('@'))
          return reference(s, scope, out);
        else
          out = Value::makeString(std::string(s));
        return {};
      }
      case JsonValue::Type::Array: {
        out = Value::makeArray();
        out.items.reserve(j.size());
        for (std::size_t i = 0; i < j.size(); ++i) {
          Value item;
          std::string err = toValue(j[i], scope, item, refs);
          if (!err.empty()) return "item " + std::to_string(i) + ": " + err;
          out.items.push_back(std::move(item));
        }
        return {};
      }
      case JsonValue::Type::Object:
        if (j.find("call")) return binding(j, scope, out);
        return "expected a value, got an object (a binding is {\"call\": \"@Path:Type.Method\", \"arg\": "
               "...})";
    }
    return "expected a value, got " + describe(j);
  }

  // "@Path" or "@Path:Type".
  std::string reference(std::string_view written, GameObject* scope, Value& out) {
    std::string_view text = written.substr(1);
    auto colon = text.rfind(':');
    std::string err;
    GameObject* o = findObject(text.substr(0, colon), scope, err);
    if (!o) return err + " (written \"" + std::string(written) + "\")";
    if (colon == std::string_view::npos) {
      out = Value::makeRef(o);
      return {};
    }
    Component* c = findComponent(*o, text.substr(colon + 1), err);
    if (!c) return err + " (written \"" + std::string(written) + "\")";
    out = Value::makeRef(c);
    return {};
  }

  // {"call": "@Path:Type.Method", "arg": value}.
  std::string binding(const JsonValue& j, GameObject* scope, Value& out) {
    for (auto [key, value] : j.members())
      if (key != "call" && key != "arg")
        return "a binding has \"call\" and \"arg\", not \"" + std::string(key) + "\"";
    const JsonValue& call = *j.find("call");
    const std::string form = "write a binding's \"call\" as \"@Path:Type.Method\"";
    if (!call.isString()) return form + ", got " + describe(call);
    const std::string written(call.text());
    std::string_view text(written);
    auto colon = text.rfind(':');
    auto dot = colon == std::string_view::npos ? colon : text.find('.', colon);
    if (text.empty() || text[0] != '@' || dot == std::string_view::npos)
      return form + ", got \"" + written + "\"";
    std::string type(text.substr(colon + 1, dot - colon - 1));
    std::string methodName(text.substr(dot + 1));
    std::string err;
    GameObject* o = findObject(text.substr(1, colon - 1), scope, err);
    Component* c = o ? findComponent(*o, type, err) : nullptr;
    if (!c) return err + " (in the binding \"" + written + "\")";
    const TypeInfo* info = typeNamed(type);
    const MethodInfo* method = info->method(methodName);
    if (!method) {
      std::vector<std::string> names;
      for (auto& m : info->methods) names.push_back(m.name);
      return type + " has no bindable method \"" + methodName + "\" (" +
             (names.empty() ? "it has none" : "it has " + joined(names)) + ")";
    }
    auto invocation = std::make_shared<Invocation>(Invocation{c, method, {}});
    if (auto arg = j.find("arg")) {
      Value a;
      if (std::string argErr = toValue(*arg, scope, a, false); !argErr.empty()) return "arg: " + argErr;
      invocation->args.push_back(std::move(a));
    }
    out = Value{};
    out.kind = Value::Kind::Call;
    out.call = std::move(invocation);
    return {};
  }

  GameObject* findObject(std::string_view path, GameObject* scope, std::string& err) {
    if (scope) {
      if (path.empty()) return scope;
      if (GameObject* o = scope->find(path)) return o;
      err = "no object \"" + std::string(path) + "\" in the prefab";
      return nullptr;
    }
    if (path.empty()) {
      err = "a reference needs a path from a root object, as \"@Root/Child\"";
      return nullptr;
    }
    if (GameObject* o = findInScene(path)) return o;
    err = "no object \"" + std::string(path) + "\" in the scene";
    return nullptr;
  }

  Component* findComponent(GameObject& o, std::string_view type, std::string& err) {
    const TypeInfo* info = typeNamed(type);
    if (!info) {
      err = "unknown component type \"" + std::string(type) + "\"";
      return nullptr;
    }
    for (auto& c : o.components()) {
      Component& candidate = *c;
      if (std::type_index(typeid(candidate)) == info->type) return &candidate;
    }
    err = "\"" + o.path() + "\" has no " + info->name + " component";
    return nullptr;
  }

  // A scene names the same few types again and again; the registry is asked once for each.
  const TypeInfo* typeNamed(std::string_view name) {
    auto it = types_.find(name);
    if (it == types_.end()) it = types_.emplace(std::string(name), TypeRegistry::find(name)).first;
    return it->second;
  }
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };

  const PreparedFiles& files_;
  Scene& scene_;
  Recorder* rec_;
  std::unordered_map<std::string, const TypeInfo*, TextHash, std::equal_to<>> types_;
  // As Scene::find, through an index of the roots by name: a large scene refers to its
  // roots many times, and references are resolved once every object is made.
  GameObject* findInScene(std::string_view path) {
    auto slash = path.find('/');
    auto it = rootsByName_.find(path.substr(0, slash));
    if (it == rootsByName_.end()) return nullptr;
    for (GameObject* root : it->second) {
      if (slash == std::string_view::npos) return root;
      if (GameObject* found = root->find(path.substr(slash + 1))) return found;
    }
    return nullptr;
  }

  std::vector<std::string> errors_;
  std::unordered_map<std::string_view, std::vector<GameObject*>> rootsByName_;
  std::vector<PendingField> pending_;
  std::vector<std::string> stack_;  // prefabs being built, outermost first
  std::set<std::string> prefabErrors_;  // see repeatsPrefabError
  // The file each object was written in, where that is not the main file.
  std::unordered_map<const GameObject*, const TreeFile*> origin_;
};

}  // namespace

namespace {

// The prefab files one walk from a main tree read, in order, with the trees they gave and
// how many names were still queued after each. Every load of a level walks the same
// dozens of prefabs: while each file gives the same tree again, the walk finds the same
// names, so it is retraced without finding, checking and spelling them again.
struct Walk {
  struct Read {
    std::string name, label, path;
    std::shared_ptr<const JsonTree> tree;
    std::size_t queued;
  };
  std::shared_ptr<const JsonTree> main;
  bool mainIsPrefab = false;
  std::string root;
  std::vector<Read> reads;
};

// The last few things made from files (walks, recipes), shared by the loads of every thread:
// a handful covers every scene of a game.
template <class T>
class Shelf {
 public:
  template <class Matches>
  std::shared_ptr<const T> find(Matches matches) {
    std::lock_guard lock(mutex_);
    for (auto& k : kept_)
      if (matches(*k)) return k;
    return nullptr;
  }
  // Replaces what `same` says `made` stands in for; past the limit the oldest goes.
  template <class Same>
  void keep(std::shared_ptr<const T> made, Same same) {
    std::lock_guard lock(mutex_);
    std::erase_if(kept_, [&](const auto& k) { return same(*k, *made); });
    if (kept_.size() >= kLimit) kept_.erase(kept_.begin());
    kept_.push_back(std::move(made));
  }

 private:
  static constexpr std::size_t kLimit = 8;
  std::mutex mutex_;
  std::vector<std::shared_ptr<const T>> kept_;
};

bool sameStart(const Walk& a, const Walk& b) {
  return a.main == b.main && a.mainIsPrefab == b.mainIsPrefab && a.root == b.root;
}

Shelf<Walk>& walks() {
  static Shelf<Walk> shelf;
  return shelf;
}

// Reads `walk`'s files again into `files`; false, with `files.prefabs` emptied, as soon as
// one gives another tree than it did.
bool retrace(const Walk& walk, PreparedFiles& files, ReadBatch& batch,
             const std::function<void(float)>& onProgress) {
  std::size_t read = 0;
  for (const Walk::Read& r : walk.reads) {
    TreeFile file = readTree(r.label, r.path, {}, kSettlingSeconds, &batch);
    if (file.tree != r.tree || !file.kept || !file.ok()) {
      files.prefabs.clear();
      return false;
    }
    files.prefabs[r.name] = std::move(file);
    ++read;
    if (onProgress) onProgress(static_cast<float>(read) / static_cast<float>(read + r.queued));
  }
  return true;
}

}  // namespace

void readPrefabs(PreparedFiles& files, const std::filesystem::path& contentRoot, ReadBatch& batch,
                 const std::function<void(float)>& onProgress) {
  const std::string& root = contentRoot.native();
  // Only walks over kept trees are kept: the same tree then means the same text.
  const bool keepable = files.main.kept && files.main.tree;
  if (keepable)
    if (auto walk = walks().find([&](const Walk& w) {
          return w.main == files.main.tree && w.mainIsPrefab == files.mainIsPrefab && w.root == root;
        }))
      if (retrace(*walk, files, batch, onProgress)) return;
  auto walk = std::make_shared<Walk>();
  bool keepWalk = keepable;
  std::deque<std::string> queue;
  std::set<std::string> found;
  auto enqueue = [&](const TreeFile& file, bool isPrefab) {
    const auto names = prefabsUsedByFile(file, isPrefab);
    for (auto& n : *names)
      if (found.insert(n).second && ContentFolder::checkName(n).empty()) queue.push_back(n);
  };
  enqueue(files.main, files.mainIsPrefab);
  // The files' paths as `contentRoot / label` spells them, made as text: a level uses dozens
  // of prefabs, and each path object made by joining parses the whole path again.
  const bool plainRoot = !root.empty() && root.back() != '/';
  std::size_t read = 0;
  while (!queue.empty()) {
    std::string name = std::move(queue.front());
    queue.pop_front();
    std::string label = ContentFolder::prefabLabel(name);
    std::string path = plainRoot ? root + '/' + label : (contentRoot / label).string();
    TreeFile& file = files.prefabs[name] = readTree(label, path, {}, kSettlingSeconds, &batch);
    enqueue(file, true);
    ++read;
    if (keepWalk && file.kept && file.ok())
      walk->reads.push_back({name, std::move(label), std::move(path), file.tree, queue.size()});
    else
      keepWalk = false;
    if (onProgress) onProgress(static_cast<float>(read) / static_cast<float>(read + queue.size()));
  }
  if (!keepWalk) return;
  walk->main = files.main.tree;
  walk->mainIsPrefab = files.mainIsPrefab;
  walk->root = root;
  walks().keep(std::move(walk), sameStart);
}

namespace {

// Recipes of the files built lately; a handful covers every scene of a game. Only files
// read from the content folder get one: text built once (a test's, a generated scene)
// would only pay for the recording.
Shelf<Recipe>& recipes() {
  static Shelf<Recipe> shelf;
  return shelf;
}

std::shared_ptr<const Recipe> recipeFor(const PreparedFiles& files) {
  return recipes().find([&](const Recipe& r) { return r.madeFrom(files); });
}

// A reference or binding of a recipe, pointed at what this build made.
void placeRefs(Value& v, const std::vector<Object*>& made) {
  if (v.kind == Value::Kind::Ref) {
    v.ref = made.at(static_cast<std::size_t>(v.number));
  } else if (v.kind == Value::Kind::Call) {
    // From the objects' free lists, as the events that take these bindings keep theirs.
    v.call = std::allocate_shared<Invocation>(engine::detail::ObjectAllocator<Invocation>{}, *v.call);
    v.call->target = static_cast<Component*>(made.at(static_cast<std::size_t>(v.number)));
  }
  for (Value& item : v.items) placeRefs(item, made);
}

// Builds `recipe` into the empty `scene`; false when a step no longer works as it did
// (a field whose value names a sound or material that is gone), leaving objects behind.
bool follow(const Recipe& recipe, Scene& scene) {
  using Kind = Recipe::Step::Kind;
  std::vector<Object*> made;
  made.reserve(recipe.steps.size());
  auto object = [&](int at) -> GameObject& { return *static_cast<GameObject*>(made[static_cast<std::size_t>(at)]); };
  try {
    for (const Recipe::Step& s : recipe.steps) {
      switch (s.kind) {
        case Kind::Object:
          made.push_back(&scene.createObject(s.text, s.target < 0 ? nullptr : &object(s.target)));
          break;
        case Kind::Tag: object(s.target).setTag(s.text); break;
        case Kind::Active: object(s.target).setActive(s.flag); break;
        case Kind::Position: object(s.target).transform().setLocalPosition(s.vector); break;
        case Kind::Rotation: object(s.target).transform().setLocalEulerAngles(s.vector); break;
        case Kind::Scale: object(s.target).transform().setLocalScale(s.vector); break;
        case Kind::Component: made.push_back(&s.type->addTo(object(s.target))); break;
        case Kind::Enabled: static_cast<Component*>(made[static_cast<std::size_t>(s.target)])->setEnabled(s.flag); break;
      }
    }
    for (const Recipe::Field& f : recipe.fields) {
      Component& c = *static_cast<Component*>(made[static_cast<std::size_t>(f.component)]);
      // A name found in a table of content is found again once the table has changed.
      if (f.setter && (!f.field->tableVersion || f.field->tableVersion() == f.tableVersion)) {
        f.setter(c);
        continue;
      }
      auto set = [&]() -> std::string {
        if (!f.refers) return f.field->set(c, f.value);
        // Most references are one object or component: no copy of the recipe's value to place.
        if (f.value.kind == Value::Kind::Ref)
          return f.field->set(c, Value::makeRef(made.at(static_cast<std::size_t>(f.value.number))));
        Value v = f.value;
        placeRefs(v, made);
        return f.field->set(c, v);
      };
      if (!set().empty()) return false;
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

}  // namespace

std::optional<std::vector<std::string>> keptObjectPaths(const PreparedFiles& files) {
  if (!files.main.kept) return std::nullopt;
  std::shared_ptr<const Recipe> recipe = recipeFor(files);
  if (!recipe) return std::nullopt;
  using Kind = Recipe::Step::Kind;
  std::vector<std::string> paths;
  // By position in the made list, as the steps count it: where the object's path is in
  // `paths` (components take a position too, and have none).
  std::vector<std::size_t> pathOf;
  for (const Recipe::Step& s : recipe->steps) {
    if (s.kind == Kind::Object) {
      pathOf.push_back(paths.size());
      paths.push_back(s.target < 0 ? s.text : paths[pathOf[static_cast<std::size_t>(s.target)]] + "/" + s.text);
    } else if (s.kind == Kind::Component) {
      pathOf.push_back(0);
    }
  }
  return paths;
}

void buildInto(const PreparedFiles& files, Scene& scene) {
  // Only a build into an empty scene is the same every time: references and names may
  // otherwise meet what the scene held before.
  const bool repeatable = scene.roots().empty() && files.main.kept;
  if (repeatable) {
    if (auto recipe = recipeFor(files)) {
      if (follow(*recipe, scene)) return;
      // Built the long way, for the messages of what failed.
      std::vector<GameObject*> left = scene.roots();
      for (GameObject* root : left) destroy(*root);
    }
  }
  Recorder recorder;
  std::vector<std::string> errors = Builder(files, scene, repeatable ? &recorder : nullptr).run();
  if (errors.empty()) {
    if (repeatable)
      if (auto recipe = recorder.finish(files)) recipes().keep(std::move(recipe), [](const Recipe& a, const Recipe& b) { return a.main == b.main; });
    return;
  }
  throw SceneLoadError(joinLines(errors));
}

}  // namespace engine::content::detail
