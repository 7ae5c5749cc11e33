#include "engine/content/script.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>

#include "engine/content/detail/json_file.h"
#include "engine/core/text.h"

namespace engine::content {
namespace {

using detail::Json;
using Action = ScriptStep::Action;

struct ActionForm {
  Action action;
  std::vector<std::string> required;
  std::vector<std::string> optional;
};

const std::map<std::string, ActionForm>& forms() {
  static const std::map<std::string, ActionForm> table = {
      {"click", {Action::Click, {"target"}, {}}},
      {"pressSlider", {Action::PressSlider, {"target", "value"}, {}}},
      {"releaseSlider", {Action::ReleaseSlider, {"target", "value"}, {}}},
      {"holdSlider", {Action::HoldSlider, {"target", "value", "for"}, {}}},
      {"holdKey", {Action::HoldKey, {"key", "for"}, {}}},
      {"drive", {Action::Drive, {"for"}, {"throttle", "brake", "steer"}}},
      {"back", {Action::Back, {}, {}}},
      {"reachability", {Action::SetReachability, {"value"}, {}}},
      {"initAnalytics", {Action::InitAnalytics, {}, {}}},
      // A picture of the window after the next frame; a headless run notes it and goes on.
      {"screenshot", {Action::Screenshot, {"file"}, {}}},
      {"waitForLog", {Action::WaitForLog, {"text"}, {"timeout"}}},
      {"waitForActive", {Action::WaitForActive, {"target"}, {"timeout"}}},
      {"expectLog", {Action::ExpectLog, {"text"}, {}}},
      {"expectActive", {Action::ExpectActive, {"target"}, {"active"}}},
      {"expectPref", {Action::ExpectPref, {"key", "value"}, {}}},
      {"expectAnalytics", {Action::ExpectAnalytics, {"event"}, {}}},
      {"expectAnalyticsInOrder", {Action::ExpectAnalyticsInOrder, {"events"}, {}}},
  };
  return table;
}

class Reader {
 public:
  explicit Reader(std::string label) : label_(std::move(label)) {}

  void problem(const std::string& where, const std::string& what) {
    problems_.push_back(label_ + ": " + where + ": " + what);
  }
  const std::vector<std::string>& problems() const { return problems_; }

  bool number(const Json& j, const std::string& where, double& out, double low, double high) {
    if (!j.is_number() || !(j.get<double>() >= low && j.get<double>() <= high)) {
      std::ostringstream range;
      range << "expected a number from " << low << " to " << high << ", got " << detail::describe(j);
      problem(where, range.str());
      return false;
    }
    out = j.get<double>();
    return true;
  }
  bool text(const Json& j, const std::string& where, std::string& out) {
    if (!j.is_string() || j.get<std::string>().empty()) {
      problem(where, "expected text, got " + detail::describe(j));
      return false;
    }
    out = j.get<std::string>();
    return true;
  }
  bool whole(const Json& j, const std::string& where, int& out) {
    if (!j.is_number_integer() || j.get<long long>() < std::numeric_limits<int>::min() ||
        j.get<long long>() > std::numeric_limits<int>::max()) {
      problem(where, "expected a whole number, got " + detail::describe(j));
      return false;
    }
    out = j.get<int>();
    return true;
  }

  void setup(const Json& j, Script& script) {
    if (!j.is_object()) return problem("setup", "expected an object, got " + detail::describe(j));
    for (auto& [key, value] : j.items()) {
      std::string where = "setup." + key;
      if (key == "scene") {
        text(value, where, script.scene);
      } else if (key == "fromMenu") {
        if (value.is_boolean())
          script.fromMenu = value.get<bool>();
        else
          problem(where, "expected true or false, got " + detail::describe(value));
      } else if (key == "prefs") {
        if (!value.is_object()) {
          problem(where, "expected {\"key\": whole number, ...}, got " + detail::describe(value));
          continue;
        }
        for (auto& [prefKey, prefValue] : value.items()) {
          int n = 0;
          if (whole(prefValue, where + "." + prefKey, n)) script.prefs.emplace_back(prefKey, n);
        }
      } else if (key == "values") {
        if (!value.is_object()) {
          problem(where, "expected {\"Name\": value, ...}, got " + detail::describe(value));
          continue;
        }
        for (auto& [name, v] : value.items()) {
          if (v.is_boolean())
            script.values.emplace_back(name, Value::makeBool(v.get<bool>()));
          else if (v.is_number())
            script.values.emplace_back(name, Value::makeNumber(v.get<double>()));
          else if (v.is_string())
            script.values.emplace_back(name, Value::makeString(v.get<std::string>()));
          else
            problem(where + "." + name, "expected a number, true/false or text, got " + detail::describe(v));
        }
      } else {
        problem(where, "unknown key (setup has scene, fromMenu, prefs, values)");
      }
    }
    if (!script.scene.empty() && script.fromMenu)
      problem("setup", "give \"scene\" or \"fromMenu\", not both");
  }

  void step(const Json& j, std::size_t index, double previousAt, Script& script) {
    std::string where = "steps[" + std::to_string(index) + "]";
    if (!j.is_object() || !j.contains("do") || !j["do"].is_string())
      return problem(where, "expected {\"do\": \"action\", ...}, got " + detail::describe(j));
    const std::string doing = j["do"].get<std::string>();
    auto form = forms().find(doing);
    if (form == forms().end()) {
      std::string names;
      for (auto& [name, f] : forms()) names += (names.empty() ? "" : ", ") + name;
      return problem(where, "unknown action \"" + doing + "\" (the actions are " + names + ")");
    }
    ScriptStep s;
    s.action = form->second.action;
    s.name = where + " " + doing;
    s.at = previousAt;
    where = s.name;
    const auto& req = form->second.required;
    const auto& opt = form->second.optional;
    for (auto& key : req)
      if (!j.contains(key)) problem(where, "needs \"" + key + "\"");
    for (auto& [key, value] : j.items()) {
      if (key == "do") continue;
      std::string at = where + " " + key;
      if (key == "at") {
        if (number(value, at, s.at, 0, 1e6) && s.at < previousAt)
          problem(at, "steps run in order, so \"at\" may not be earlier than the step before");
        continue;
      }
      if (std::find(req.begin(), req.end(), key) == req.end() &&
          std::find(opt.begin(), opt.end(), key) == opt.end()) {
        std::string known;
        for (auto& k : req) known += ", " + k;
        for (auto& k : opt) known += ", " + k;
        problem(at, "unknown key (" + doing + " takes at" + known + ")");
        continue;
      }
      double n = 0;
      if (key == "target")
        text(value, at, s.target);
      else if (key == "text" || key == "key" || key == "event" || key == "file")
        text(value, at, s.text);
      else if (key == "events") {
        if (!value.is_array() || value.empty()) {
          problem(at, "expected an array of event summaries, got " + detail::describe(value));
        } else {
          for (std::size_t i = 0; i < value.size(); ++i) {
            std::string event;
            if (text(value[i], at + "[" + std::to_string(i) + "]", event)) s.events.push_back(event);
          }
        }
      } else if (key == "for" && number(value, at, n, 0, 1e6))
        s.duration = n;
      else if (key == "timeout" && number(value, at, n, 0, 1e6))
        s.timeout = n;
      else if (key == "active") {
        if (value.is_boolean())
          s.active = value.get<bool>();
        else
          problem(at, "expected true or false, got " + detail::describe(value));
      } else if (key == "throttle" && number(value, at, n, -1, 1))
        s.throttle = static_cast<float>(n);
      else if (key == "brake" && number(value, at, n, 0, 1))
        s.brake = static_cast<float>(n);
      else if (key == "steer" && number(value, at, n, -1, 1))
        s.steer = static_cast<float>(n);
      else if (key == "value") {
        if (s.action == Action::ExpectPref) {
          whole(value, at, s.expected);
        } else if (s.action == Action::SetReachability) {
          auto r = value.is_string() ? device::parseReachability(value.get<std::string>()) : std::nullopt;
          if (r)
            s.reachability = *r;
          else
            problem(at, "expected \"none\", \"mobile\" or \"local\", got " + detail::describe(value));
        } else if (number(value, at, n, -1e6, 1e6)) {
          s.value = static_cast<float>(n);
        }
      }
    }
    if (s.action == Action::HoldKey && !s.text.empty()) {
      if (auto k = ui::keyFromName(s.text))
        s.key = *k;
      else
        problem(where + " key", "unknown key \"" + s.text + "\" (keys: Left, Right, Up, Down, W, A, S, D, Space, Escape, Enter)");
    }
    script.steps.push_back(std::move(s));
  }

 private:
  std::string label_;
  std::vector<std::string> problems_;
};

}  // namespace

Script parseScript(const std::string& label, const std::string& text) {
  detail::JsonFile file = detail::parseJson(label, text);
  Script script;
  script.label = label;
  Reader reader(label);
  std::vector<std::string> problems = file.errors;
  if (file.ok()) {
    if (!file.doc.is_object()) {
      problems.push_back(label + ": expected {\"setup\": {...}, \"steps\": [...]}, got " +
                         detail::describe(file.doc));
    } else {
      for (auto& [key, value] : file.doc.items()) {
        if (key == "setup") {
          reader.setup(value, script);
        } else if (key == "steps") {
          if (!value.is_array()) {
            reader.problem("steps", "expected an array, got " + detail::describe(value));
            continue;
          }
          for (std::size_t i = 0; i < value.size(); ++i)
            reader.step(value[i], i, script.steps.empty() ? 0 : script.steps.back().at, script);
        } else {
          reader.problem(key, "unknown key (a script has setup and steps)");
        }
      }
    }
  }
  problems.insert(problems.end(), reader.problems().begin(), reader.problems().end());
  if (!problems.empty()) throw ScriptError(joinLines(problems));
  return script;
}

Script readScript(const std::filesystem::path& file, std::string label) {
  if (label.empty()) label = file.filename().string();
  std::ifstream in(file, std::ios::binary);
  if (!in) throw ScriptError(label + ": cannot be read (" + file.string() + ")");
  std::ostringstream text;
  text << in.rdbuf();
  return parseScript(label, text.str());
}

}  // namespace engine::content
