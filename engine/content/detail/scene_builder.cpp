#include "engine/content/detail/scene_builder.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <set>
#include <typeindex>

#include "engine/content/content_folder.h"
#include "engine/core/engine.h"
#include "engine/core/text.h"
#include "engine/physics/collider.h"

namespace engine::content::detail {
namespace {

const std::vector<std::string> kObjectKeys = {"name",     "tag",   "active",     "position",
                                              "rotation", "scale", "components", "children"};
const std::vector<std::string> kInstanceKeys = {"prefab",   "name",  "tag",       "active",     "position",
                                                "rotation", "scale", "overrides", "components", "children"};

std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (auto& w : words) out += (out.empty() ? "" : ", ") + w;
  return out;
}

std::string vectorText(Vec3 v) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "[%g, %g, %g]", v.x, v.y, v.z);
  return buf;
}

// Prefab names an object tree uses, its own instances and those of its children.
void prefabsUsedBy(const Json& object, std::vector<std::string>& out) {
  if (!object.is_object()) return;
  if (auto p = object.find("prefab"); p != object.end() && p->is_string())
    out.push_back(p->get<std::string>());
  if (auto c = object.find("children"); c != object.end() && c->is_array())
    for (auto& child : *c) prefabsUsedBy(child, out);
}

std::vector<std::string> prefabsUsedByFile(const JsonFile& file, bool isPrefab) {
  std::vector<std::string> out;
  if (isPrefab) {
    prefabsUsedBy(file.doc, out);
  } else if (file.doc.is_object()) {
    if (auto objects = file.doc.find("objects"); objects != file.doc.end() && objects->is_array())
      for (auto& o : *objects) prefabsUsedBy(o, out);
  }
  return out;
}

class Builder {
 public:
  Builder(const PreparedFiles& files, Scene& scene) : files_(files), scene_(scene) {}

  std::vector<std::string> run() {
    const JsonFile& main = files_.main;
    if (!main.ok()) return main.errors;
    // A prefab file that cannot be read or parsed speaks first, once, however many objects
    // use it; its users add no line of their own.
    for (auto& [name, prefab] : files_.prefabs)
      if (!prefab.ok()) errors_.insert(errors_.end(), prefab.errors.begin(), prefab.errors.end());
    Place place{&main, nullptr};
    if (files_.mainIsPrefab) {
      stack_.push_back(files_.mainName);
      object(main.doc, nullptr, place, "the prefab's root", true, files_.mainName);
    } else if (!main.doc.is_object() || !main.doc.contains("objects") || !main.doc["objects"].is_array()) {
      errors_.push_back(main.label + ": expected {\"objects\": [...]}, got " + describe(main.doc));
    } else {
      for (auto& [key, value] : main.doc.items())
        if (key != "objects")
          errors_.push_back(main.label + ": unknown key \"" + key + "\" (a scene file has \"objects\")");
      const Json& objects = main.doc["objects"];
      for (std::size_t i = 0; i < objects.size(); ++i)
        object(objects[i], nullptr, place, "objects[" + std::to_string(i) + "]", false, {});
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
    const JsonFile* file;
    GameObject* scope;
  };
  struct PendingField {
    Place place;
    GameObject* object;
    Component* component;
    const TypeInfo* type;
    const FieldInfo* field;
    const Json* value;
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
  GameObject* object(const Json& j, GameObject* parent, Place place, const std::string& where,
                     bool startsScope, const std::string& defaultName, const std::string& instanceName = {}) {
    if (!j.is_object()) {
      error(place, where, "expected an object, got " + describe(j));
      return nullptr;
    }
    const bool instance = j.contains("prefab");
    std::string name = defaultName;
    if (auto n = j.find("name"); n != j.end()) {
      if (n->is_string() && !n->get<std::string>().empty())
        name = n->get<std::string>();
      else
        error(place, where, "name: expected a name, got " + describe(*n));
    } else if (!instance && name.empty()) {
      error(place, where, "an object needs a \"name\"");
    }

    if (!instanceName.empty()) name = instanceName;

    GameObject* obj = nullptr;
    if (instance) {
      obj = instantiate(j["prefab"], parent, place, where, name);
      if (!obj) return nullptr;
    } else {
      obj = &scene_.createObject(name.empty() ? "(unnamed)" : name, parent);
    }
    if (startsScope) place.scope = obj;
    origin_[obj] = place.file;
    const std::string path = obj->path();

    const auto& allowed = instance ? kInstanceKeys : kObjectKeys;
    for (auto& [key, value] : j.items())
      if (std::find(allowed.begin(), allowed.end(), key) == allowed.end())
        error(place, path,
              "unknown key \"" + key + "\" (" + (instance ? "a prefab instance" : "an object") + " has " +
                  joined(allowed) + ")");

    if (auto t = j.find("tag"); t != j.end()) {
      if (t->is_string() && !t->get<std::string>().empty())
        obj->setTag(t->get<std::string>());
      else
        error(place, path, "tag: expected a tag, got " + describe(*t));
    }
    if (auto a = j.find("active"); a != j.end()) {
      if (a->is_boolean())
        obj->setActive(a->get<bool>());
      else
        error(place, path, "active: expected true or false, got " + describe(*a));
    }
    Transform& tf = obj->transform();
    vector(j, "position", place, path, [&](Vec3 v) { tf.setLocalPosition(v); });
    vector(j, "rotation", place, path, [&](Vec3 v) { tf.setLocalEulerAngles(v); });
    vector(j, "scale", place, path, [&](Vec3 v) { tf.setLocalScale(v); });

    if (auto c = j.find("components"); c != j.end()) components(*c, *obj, place);
    // After the prefab's own fields, which were queued while it was built.
    if (auto o = j.find("overrides"); instance && o != j.end()) overrides(*o, *obj, place);
    if (auto c = j.find("children"); c != j.end()) {
      if (!c->is_array()) {
        error(place, path, "children: expected an array of objects, got " + describe(*c));
      } else {
        for (std::size_t i = 0; i < c->size(); ++i)
          object((*c)[i], obj, place, path + "/children[" + std::to_string(i) + "]", false, {});
      }
    }
    return obj;
  }

  // Checks that need the whole tree: sibling names that make paths ambiguous, and colliders
  // flattened by a zero scale on their object or an ancestor.
  void checkTree(const std::vector<GameObject*>& siblings, GameObject* parent) {
    std::set<std::string> names;
    for (GameObject* o : siblings) {
      const Place place{origin(*o), nullptr};
      if (!names.insert(o->name()).second)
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
      checkTree(o->children(), o);
    }
  }
  const JsonFile* origin(const GameObject& o) const {
    auto it = origin_.find(&o);
    return it == origin_.end() ? &files_.main : it->second;
  }

  GameObject* instantiate(const Json& prefab, GameObject* parent, const Place& place,
                          const std::string& where, const std::string& instanceName) {
    if (!prefab.is_string()) {
      error(place, where, "prefab: expected a prefab name, got " + describe(prefab));
      return nullptr;
    }
    const std::string name = prefab.get<std::string>();
    if (std::string bad = ContentFolder::checkName(name); !bad.empty()) {
      error(place, where, "prefab: " + bad);
      return nullptr;
    }
    if (std::find(stack_.begin(), stack_.end(), name) != stack_.end()) {
      std::string chain;
      for (auto& s : stack_) chain += s + " > ";
      error(place, where, "prefab \"" + name + "\" contains itself (" + chain + name + ")");
      return nullptr;
    }
    auto found = files_.prefabs.find(name);
    if (found == files_.prefabs.end()) {
      error(place, where, "prefab \"" + name + "\" cannot be used");
      return nullptr;
    }
    if (!found->second.ok()) return nullptr;  // its own errors are already listed
    stack_.push_back(name);
    GameObject* root = object(found->second.doc, parent, Place{&found->second, nullptr}, "the prefab's root",
                              true, name, instanceName);
    stack_.pop_back();
    return root;
  }

  template <class Apply>
  void vector(const Json& j, const char* key, const Place& place, const std::string& path, Apply apply) {
    auto it = j.find(key);
    if (it == j.end()) return;
    Value v;
    Vec3 out;
    std::string err = toValue(*it, nullptr, v, false);
    if (err.empty()) err = ValueTraits<Vec3>::from(v, out);
    if (err.empty())
      apply(out);
    else
      error(place, path, fieldMessage(key, err));
  }

  void components(const Json& list, GameObject& obj, const Place& place) {
    if (!list.is_array()) {
      error(place, obj.path(), "components: expected an array, got " + describe(list));
      return;
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
      const Json& c = list[i];
      std::string where = obj.path() + " components[" + std::to_string(i) + "]";
      auto type = c.is_object() ? c.find("type") : c.end();
      if (!c.is_object() || type == c.end() || !type->is_string()) {
        error(place, where, "expected {\"type\": \"Name\", fields...}, got " + describe(c));
        continue;
      }
      const std::string typeName = type->get<std::string>();
      const TypeInfo* info = TypeRegistry::find(typeName);
      if (!info) {
        error(place, obj.path() + " [" + typeName + "]", "unknown component type \"" + typeName + "\"");
        continue;
      }
      Component* made = nullptr;
      try {
        made = &info->addTo(obj);
      } catch (const std::exception& e) {
        error(place, at(obj, *info), std::string("cannot be added: ") + e.what());
        continue;
      }
      fields(c, *made, *info, obj, place, true);
    }
  }

  void fields(const Json& j, Component& c, const TypeInfo& info, GameObject& obj, const Place& place,
              bool hasType) {
    for (auto& [key, value] : j.items()) {
      if (hasType && key == "type") continue;
      const FieldInfo* f = info.field(key);
      if (!f && key == "enabled") {
        if (value.is_boolean())
          c.setEnabled(value.get<bool>());
        else
          error(place, at(obj, info) + " enabled", "expected true or false, got " + describe(value));
        continue;
      }
      if (!f) {
        std::vector<std::string> names;
        for (auto& field : info.fields) names.push_back(field.name);
        error(place, at(obj, info) + " " + key,
              "unknown field (" + info.name + (names.empty() ? " has no fields" : " has " + joined(names)) +
                  ")");
        continue;
      }
      pending_.push_back(PendingField{place, &obj, &c, &info, f, &value, errors_.size()});
      errors_.emplace_back();
    }
  }

  void overrides(const Json& j, GameObject& instance, const Place& place) {
    if (!j.is_object()) {
      error(place, instance.path(),
            "overrides: expected {\"Type\" or \"Path:Type\": {fields}}, got " + describe(j));
      return;
    }
    for (auto& [key, value] : j.items()) {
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
      if (!value.is_object()) {
        error(place, where, "expected an object of fields, got " + describe(value));
        continue;
      }
      fields(value, *c, *TypeRegistry::find(type), *target, place, false);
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
        } catch (const std::exception& e) {
          err = e.what();
        }
      }
      const std::string where = at(*p.object, *p.type) + " " + fieldMessage(p.field->name, err);
      if (!err.empty() && !repeatsPrefabError(p.place, where, {}))
        errors_[p.errorSlot] = p.place.file->label + ": " + where;
    }
  }

  // JSON to a field value; references are resolved when `refs` is set. "" or what is wrong.
  std::string toValue(const Json& j, GameObject* scope, Value& out, bool refs) {
    switch (j.type()) {
      case Json::value_t::null:
        out = Value{};
        return {};
      case Json::value_t::boolean:
        out = Value::makeBool(j.get<bool>());
        return {};
      case Json::value_t::number_integer:
      case Json::value_t::number_unsigned:
      case Json::value_t::number_float:
        out = Value::makeNumber(j.get<double>());
        return {};
      case Json::value_t::string: {
        const std::string& s = j.get_ref<const std::string&>();
        if (s.rfind("@@", 0) == 0)
          out = Value::makeString(s.substr(1));
        else if (refs && !s.empty() && s[0] == '@')
          return reference(s, scope, out);
        else
          out = Value::makeString(s);
        return {};
      }
      case Json::value_t::array: {
        out = Value::makeArray();
        for (std::size_t i = 0; i < j.size(); ++i) {
          Value item;
          std::string err = toValue(j[i], scope, item, refs);
          if (!err.empty()) return "item " + std::to_string(i) + ": " + err;
          out.items.push_back(std::move(item));
        }
        return {};
      }
      case Json::value_t::object:
        if (j.contains("call")) return binding(j, scope, out);
        return "expected a value, got an object (a binding is {\"call\": \"@Path:Type.Method\", \"arg\": "
               "...})";
      default:
        return "expected a value, got " + describe(j);
    }
  }

  // "@Path" or "@Path:Type".
  std::string reference(const std::string& written, GameObject* scope, Value& out) {
    std::string_view text = std::string_view(written).substr(1);
    auto colon = text.rfind(':');
    std::string err;
    GameObject* o = findObject(text.substr(0, colon), scope, err);
    if (!o) return err + " (written \"" + written + "\")";
    if (colon == std::string_view::npos) {
      out = Value::makeRef(o);
      return {};
    }
    Component* c = findComponent(*o, text.substr(colon + 1), err);
    if (!c) return err + " (written \"" + written + "\")";
    out = Value::makeRef(c);
    return {};
  }

  // {"call": "@Path:Type.Method", "arg": value}.
  std::string binding(const Json& j, GameObject* scope, Value& out) {
    for (auto& [key, value] : j.items())
      if (key != "call" && key != "arg") return "a binding has \"call\" and \"arg\", not \"" + key + "\"";
    const Json& call = j["call"];
    const std::string form = "write a binding's \"call\" as \"@Path:Type.Method\"";
    if (!call.is_string()) return form + ", got " + describe(call);
    const std::string& written = call.get_ref<const std::string&>();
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
    const TypeInfo* info = TypeRegistry::find(type);
    const MethodInfo* method = info->method(methodName);
    if (!method) {
      std::vector<std::string> names;
      for (auto& m : info->methods) names.push_back(m.name);
      return type + " has no bindable method \"" + methodName + "\" (" +
             (names.empty() ? "it has none" : "it has " + joined(names)) + ")";
    }
    auto invocation = std::make_shared<Invocation>(Invocation{c, method, {}});
    if (auto arg = j.find("arg"); arg != j.end()) {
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
    const TypeInfo* info = TypeRegistry::find(type);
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

  const PreparedFiles& files_;
  Scene& scene_;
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
  std::map<std::string, std::vector<GameObject*>, std::less<>> rootsByName_;
  std::vector<PendingField> pending_;
  std::vector<std::string> stack_;  // prefabs being built, outermost first
  std::set<std::string> prefabErrors_;  // see repeatsPrefabError
  std::map<const GameObject*, const JsonFile*> origin_;  // the file each object was written in
};

}  // namespace

void readPrefabs(PreparedFiles& files, const std::filesystem::path& contentRoot,
                 const std::function<void(float)>& onProgress) {
  std::deque<std::string> queue;
  std::set<std::string> found;
  auto enqueue = [&](const JsonFile& file, bool isPrefab) {
    for (auto& n : prefabsUsedByFile(file, isPrefab))
      if (found.insert(n).second && ContentFolder::checkName(n).empty()) queue.push_back(n);
  };
  enqueue(files.main, files.mainIsPrefab);
  std::size_t read = 0;
  while (!queue.empty()) {
    std::string name = std::move(queue.front());
    queue.pop_front();
    JsonFile& file = files.prefabs[name] =
        readJson(ContentFolder::prefabLabel(name), contentRoot / ContentFolder::prefabLabel(name));
    enqueue(file, true);
    ++read;
    if (onProgress) onProgress(static_cast<float>(read) / static_cast<float>(read + queue.size()));
  }
}

void buildInto(const PreparedFiles& files, Scene& scene) {
  std::vector<std::string> errors = Builder(files, scene).run();
  if (errors.empty()) return;
  throw SceneLoadError(joinLines(errors));
}

}  // namespace engine::content::detail
