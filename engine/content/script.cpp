/*
 * Turns the JSON text of a script into a Script of setup values and ordered steps, and checks it
 * on the way. readScript fetches the file and hands its text to parseScript, which walks the
 * parsed tree and feeds each part to one Reader; the table in forms() decides which keys a step
 * may have. Mistakes are collected as lines and thrown together in one ScriptError, so a caller
 * gets a complete Script or none. Component targets are looked up in TypeRegistry while parsing,
 * so the types must be registered first. Object paths are not looked up here but later, by
 * unknownTargets, which needs scenes to search.
 */
#include "engine/content/script.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <sstream>

#include "engine/content/detail/json_file.h"
#include "engine/content/detail/json_tree.h"
#include "engine/content/detail/script_text.h"
#include "engine/core/describe.h"
#include "engine/core/read_file.h"
#include "engine/core/scene.h"
#include "engine/core/text.h"

namespace engine::content {
namespace {

using detail::inQuotes;
using detail::number;
using detail::vector3;
using detail::written;
using Node = detail::JsonValue;
using Action = ScriptStep::Action;

// A whole number as the reader takes one: signed or not, as the JSON reader gives it.
bool isWhole(const Node& j) { return j.type() == Node::Type::Integer || j.type() == Node::Type::Unsigned; }
// Call only after isWhole has passed, as whole() does: a node of another type would go to
// integer(). The result is wide so that range checks can happen before narrowing to int.
long long wholeOf(const Node& j) {
  return j.type() == Node::Type::Unsigned ? static_cast<long long>(j.whole()) : j.integer();
}
// A number as a float, converted once from what was read (not by way of a double).
float floatOf(const Node& j) {
  switch (j.type()) {
    case Node::Type::Integer: return static_cast<float>(j.integer());
    case Node::Type::Unsigned: return static_cast<float>(j.whole());
    default: return static_cast<float>(j.number());
  }
}

// What a step's "target" names.
enum class TargetKind { Object, Component, Method, Field };

// The keys one action accepts, beside "do", "at" and "after", which step() takes for any action. A
// missing required key and an unlisted key are both reported there.
struct ActionForm {
  Action action;
  std::vector<std::string> required;
  std::vector<std::string> optional;
  // Exactly one of these (none for a release, which lets go where the pointer is).
  std::vector<std::string> oneOf = {};
  // Tells key() how to read "target": Object takes a plain path, the other kinds go through
  // componentTarget. It comes last with a default, so rows about plain objects can leave it out.
  TargetKind target = TargetKind::Object;
};

// One row per step. A new step is a row here, a value of ScriptStep::Action and its case in
// the runner; keys it shares with other steps are read the same way everywhere.
const std::map<std::string, ActionForm>& forms() {
  // Built on first use and shared afterwards. Being a std::map, it yields names in alphabetical
  // order, which is the order the "unknown action" message lists them in. A row with a non-empty
  // oneOf needs two names in it, since step() puts the first two in its message.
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
      {"call", {Action::Call, {"target"}, {"arg"}, {}, TargetKind::Method}},
      {"quit", {Action::Quit, {}, {}}},
      {"press", {Action::Press, {}, {"offset", "pointer"}, {"target", "point"}}},
      {"drag", {Action::Drag, {}, {"offset", "pointer"}, {"target", "point"}}},
      {"release", {Action::Release, {}, {"target", "point", "offset", "pointer"}}},
      {"waitForLog", {Action::WaitForLog, {"text"}, {"timeout"}}},
      {"waitForActive", {Action::WaitForActive, {"target"}, {"timeout"}}},
      {"waitForInactive", {Action::WaitForInactive, {"target"}, {"timeout"}}},
      {"waitForScene", {Action::WaitForScene, {"scene"}, {"timeout"}}},
      {"expectLog", {Action::ExpectLog, {"text"}, {}}},
      {"expectNoLog", {Action::ExpectNoLog, {"text"}, {}}},
      {"expectLogCount", {Action::ExpectLogCount, {"text", "count"}, {}}},
      {"expectActive", {Action::ExpectActive, {"target"}, {"active"}}},
      {"expectEnabled", {Action::ExpectEnabled, {"target"}, {"enabled"}, {}, TargetKind::Component}},
      {"expectText", {Action::ExpectText, {"target", "text"}, {}}},
      {"expectField", {Action::ExpectField, {"target", "value"}, {"tolerance"}, {}, TargetKind::Field}},
      {"expectPosition", {Action::ExpectPosition, {"target", "value"}, {"tolerance"}}},
      {"expectScale", {Action::ExpectScale, {"target", "value"}, {"tolerance"}}},
      {"expectRotation", {Action::ExpectRotation, {"target", "value"}, {"tolerance"}}},
      {"expectTimeScale", {Action::ExpectTimeScale, {"value"}, {}}},
      {"expectScene", {Action::ExpectScene, {"scene"}, {}}},
      {"expectPlaying", {Action::ExpectPlaying, {}, {"playing"}, {"sound", "target"}}},
      {"expectListenerPaused", {Action::ExpectListenerPaused, {}, {"paused"}}},
      {"expectVibrations", {Action::ExpectVibrations, {"count"}, {}}},
      {"expectOpened", {Action::ExpectOpened, {"address"}, {}}},
      {"expectPref", {Action::ExpectPref, {"key", "value"}, {}}},
      {"expectAnalytics", {Action::ExpectAnalytics, {"event"}, {}}},
      {"expectAnalyticsInOrder", {Action::ExpectAnalyticsInOrder, {"events"}, {}}},
      {"adFill", {Action::AdFill, {"unit", "value"}, {}}},
      {"adClose", {Action::AdClose, {}, {"unit"}}},
      {"adEarn", {Action::AdEarn, {}, {"unit"}}},
      {"advanceUtc", {Action::AdvanceUtc, {"seconds"}, {}}},
      {"expectAdsShown", {Action::ExpectAdsShown, {"ads"}, {}}},
  };
  return table;
}

// Defaults of "tolerance": a hand's width, half a degree, and float noise for fields.
constexpr double kPositionTolerance = 0.01;  // metres
// Applies to expectRotation; expectScale has no constant of its own and takes the position one.
constexpr double kRotationTolerance = 0.5;   // degrees
constexpr double kFieldTolerance = 1e-4;
// Pointer numbers run from 0 to one less than this, so 9 is the highest a script may give.
constexpr int kPointers = 10;

// What the transcript shows of a step after its name: the target and what is expected.
std::string summaryOf(const ScriptStep& s) {
  // Works from the finished step, not from the JSON, so step() calls it after the keys are read
  // and the defaults are in place. Each part is added with a leading space, ready to follow the
  // step's name.
  std::string out;
  auto add = [&](const std::string& part) {
    out += ' ';
    out += part;
  };
  if (!s.target.empty()) {
    std::string t = s.target;
    // The "@" was cut off when the target was read and is put back for component targets. Target
    // "Crane", component "Spinner" and member "speed" show as "@Crane:Spinner.speed"; a plain
    // object shows its path without "@".
    if (!s.component.empty()) t = "@" + t + ":" + s.component + (s.member.empty() ? "" : "." + s.member);
    add(inQuotes(t));
  }
  if (s.point) add("at [" + number(s.point->x) + ", " + number(s.point->y) + "]");
  // Zero offsets and pointer 0 are left out, so a step that writes them explicitly reads the same
  // as one that does not.
  if (s.offset.x != 0 || s.offset.y != 0) add("offset [" + number(s.offset.x) + ", " + number(s.offset.y) + "]");
  if (s.pointer != 0) add("pointer " + std::to_string(s.pointer));
  switch (s.action) {
    case Action::PressSlider:
    case Action::ReleaseSlider:
      add(number(s.value));
      break;
    case Action::HoldSlider:
      add(number(s.value) + " for " + number(s.duration) + " s");
      break;
    case Action::HoldKey:
      add(inQuotes(s.text) + " for " + number(s.duration) + " s");
      break;
    case Action::Drive:
      add("throttle " + number(s.throttle) + ", brake " + number(s.brake) + ", steer " + number(s.steer) +
          " for " + number(s.duration) + " s");
      break;
    case Action::SetReachability:
      add(inQuotes(std::string(device::reachabilityName(s.reachability))));
      break;
    case Action::Call:
      if (s.data.kind != Value::Kind::Null) add(written(s.data));
      break;
    case Action::ExpectActive:
    case Action::ExpectEnabled:
    case Action::ExpectPlaying:
    case Action::ExpectListenerPaused:
      // Of these four actions only expectPlaying can carry text, the name given as "sound"; with a
      // "target" instead, the text is empty and the target is already shown above.
      if (!s.text.empty()) add(inQuotes(s.text));
      add(s.state ? "true" : "false");
      break;
    case Action::ExpectLogCount:
      add(inQuotes(s.text) + " = " + std::to_string(s.expected));
      break;
    case Action::ExpectPref:
      add(inQuotes(s.text) + " = " + std::to_string(s.expected));
      break;
    case Action::ExpectVibrations:
      add("= " + std::to_string(s.expected));
      break;
    case Action::ExpectField:
      add("= " + written(s.data));
      break;
    case Action::ExpectText:
      add("= " + inQuotes(s.text));
      break;
    case Action::ExpectPosition:
    case Action::ExpectScale:
    case Action::ExpectRotation:
      add("= " + vector3(s.vector) + " within " + number(s.tolerance));
      break;
    case Action::ExpectTimeScale:
      add("= " + number(s.number));
      break;
    case Action::ExpectAnalyticsInOrder:
    case Action::ExpectAdsShown:
      for (auto& e : s.events) add(inQuotes(e));
      // Reachable for "ads", where an empty array is accepted; key() refuses an empty "events".
      if (s.events.empty()) add("none");
      break;
    case Action::AdFill:
      add(inQuotes(s.text) + " = " + number(s.value));
      break;
    case Action::AdvanceUtc:
      add("by " + number(s.number) + " s");
      break;
    // Steps whose only detail is text, such as waitForLog or expectScene, end up here. A new
    // action that stores its data elsewhere needs a case above, or its summary will not show that
    // data.
    default:
      if (!s.text.empty()) add(inQuotes(s.text));
      break;
  }
  return out;
}

// Reads JSON nodes into a Script and gathers problems instead of throwing, so that one pass can
// report many mistakes. The small typed readers return false after noting a problem, and the
// caller then goes on with the next key or step. Steps with problems may still be stored in the
// Script, which is why parseScript must look at problems() before returning it.
class Reader {
 public:
  explicit Reader(std::string label) : label_(std::move(label)) {}

  // Gives lines such as: intro.json: steps[0] click: needs "target". The middle part is the step's
  // name, or a setup key such as setup.screen.
  void problem(const std::string& where, const std::string& what) {
    problems_.push_back(label_ + ": " + where + ": " + what);
  }
  const std::vector<std::string>& problems() const { return problems_; }

  // On failure `out` keeps its earlier value, so defaults set beforehand survive; text, whole,
  // boolean and numbers behave the same way.
  bool number(const Node& j, const std::string& where, double& out, double low, double high) {
    // Written as "not within the range" rather than "below or above", so that a NaN, which fails
    // both comparisons, is refused too.
    if (!j.isNumber() || !(j.number() >= low && j.number() <= high)) {
      std::ostringstream range;
      range << "expected a number from " << low << " to " << high << ", got " << detail::describe(j);
      problem(where, range.str());
      return false;
    }
    out = j.number();
    return true;
  }
  bool text(const Node& j, const std::string& where, std::string& out) {
    // Empty text is refused along with non-text. Later code relies on this: an empty string in a
    // step means the key was absent or already reported.
    if (!j.isString() || j.text().empty()) {
      problem(where, "expected text, got " + detail::describe(j));
      return false;
    }
    out = std::string(j.text());
    return true;
  }
  bool whole(const Node& j, const std::string& where, int& out, int low = std::numeric_limits<int>::min(),
             int high = std::numeric_limits<int>::max()) {
    // Compared as long long before the cast to int, so 3000000000 is refused as out of range
    // instead of wrapping to a negative number.
    if (!isWhole(j) || wholeOf(j) < low || wholeOf(j) > high) {
      // The wording follows the limits: with none it is "a whole number", with low 0 alone "a
      // whole number from 0 up", with 0 and 9 "a whole number from 0 to 9". An upper limit is not
      // mentioned when there is no lower one.
      std::string range = low == std::numeric_limits<int>::min() ? "a whole number"
                                                                  : "a whole number from " + std::to_string(low) +
                                                                        (high == std::numeric_limits<int>::max()
                                                                             ? " up"
                                                                             : " to " + std::to_string(high));
      problem(where, "expected " + range + ", got " + detail::describe(j));
      return false;
    }
    out = static_cast<int>(wholeOf(j));
    return true;
  }
  bool boolean(const Node& j, const std::string& where, bool& out) {
    if (!j.isBoolean()) {
      problem(where, "expected true or false, got " + detail::describe(j));
      return false;
    }
    out = j.boolean();
    return true;
  }
  // [x, y] or [x, y, z] of finite numbers.
  bool numbers(const Node& j, const std::string& where, float* out, std::size_t n) {
    // The size is tested first and `ok` stops the loop, so j[i] is read only in an array of
    // exactly n items.
    bool ok = j.isArray() && j.size() == n;
    for (std::size_t i = 0; ok && i < n; ++i)
      ok = j[i].isNumber() && std::isfinite(j[i].number()) && std::abs(j[i].number()) <= 1e9;
    if (!ok) {
      problem(where, std::string("expected ") + (n == 2 ? "[x, y]" : "[x, y, z]") + " numbers, got " +
                         detail::describe(j));
      return false;
    }
    // Written only once all n items have passed, so a bad third number does not leave the first
    // two changed. Callers pass the address of a vector's x, so its members must stay adjacent
    // floats in x, y, z order.
    for (std::size_t i = 0; i < n; ++i) out[i] = floatOf(j[i]);
    return true;
  }
  // A JSON scalar or array of scalars as a field value; "@Path" stays text.
  bool value(const Node& j, const std::string& where, Value& out) {
    // Decides by the JSON type alone, with no knowledge of the field's own type; a mismatch with
    // the field is not noticed here.
    if (j.isBoolean()) {
      out = Value::makeBool(j.boolean());
    } else if (j.isNumber()) {
      out = Value::makeNumber(j.number());
    } else if (j.isString()) {
      out = Value::makeString(std::string(j.text()));
    } else if (j.isNull()) {
      out = Value{};
    } else if (j.isArray()) {
      out = Value::makeArray();
      for (std::size_t i = 0; i < j.size(); ++i) {
        Value item;
        // Items go through value() again, so arrays inside arrays are accepted as well. The index
        // is added to the place, giving for example "steps[2] expectField value[1]". The first bad
        // item ends the array, with one problem noted, and `out` then holds the items before it.
        if (!value(j[i], where + "[" + std::to_string(i) + "]", item)) return false;
        out.items.push_back(std::move(item));
      }
    } else {
      problem(where, "expected a number, text, true/false, null or an array of them, got " + detail::describe(j));
      return false;
    }
    return true;
  }

  // Every key is optional. A bad one is reported and the others are still read, so `script` may be
  // partly filled when this returns.
  void setup(const Node& j, Script& script) {
    if (!j.isObject()) return problem("setup", "expected an object, got " + detail::describe(j));
    for (auto [written, value] : j.members()) {
      const std::string key(written);
      std::string where = "setup." + key;
      if (key == "scene") {
        text(value, where, script.scene);
      } else if (key == "fromMenu") {
        boolean(value, where, script.fromMenu);
      } else if (key == "screen") {
        int size[2] = {0, 0};
        bool ok = value.isArray() && value.size() == 2;
        // Each side must be 64 to 16384. whole() reports a bad side itself and `ok` then stops the
        // loop.
        for (std::size_t i = 0; ok && i < 2; ++i) ok = whole(value[i], where, size[i], 64, 16384);
        // Reports only a wrong shape. When the array does have two items, the failure came from
        // whole(), and a second message would repeat it.
        if (!ok && !(value.isArray() && value.size() == 2))
          problem(where, "expected [width, height] in pixels, got " + detail::describe(value));
        // Width and height change together or not at all: [800, 10] leaves both at their earlier
        // values.
        if (ok) script.screenWidth = size[0], script.screenHeight = size[1];
      } else if (key == "prefs") {
        if (!value.isObject()) {
          problem(where, "expected {\"key\": whole number, ...}, got " + detail::describe(value));
          continue;
        }
        for (auto [prefKey, prefValue] : value.members()) {
          int n = 0;
          // A bad entry is skipped and reported under its own name, such as setup.prefs.coins; its
          // neighbours are still taken, in the order they are read.
          if (whole(prefValue, where + "." + std::string(prefKey), n)) script.prefs.emplace_back(prefKey, n);
        }
      } else if (key == "values") {
        if (!value.isObject()) {
          problem(where, "expected {\"Name\": value, ...}, got " + detail::describe(value));
          continue;
        }
        // Stricter than value(): null and arrays are refused here.
        for (auto [name, v] : value.members()) {
          if (v.isBoolean())
            script.values.emplace_back(name, Value::makeBool(v.boolean()));
          else if (v.isNumber())
            script.values.emplace_back(name, Value::makeNumber(v.number()));
          else if (v.isString())
            script.values.emplace_back(name, Value::makeString(std::string(v.text())));
          else
            problem(where + "." + std::string(name), "expected a number, true/false or text, got " + detail::describe(v));
        }
      } else {
        problem(where, "unknown key (setup has scene, fromMenu, screen, prefs, values)");
      }
    }
    // Checked after the loop because the two keys can come in either order. A "fromMenu" of false
    // beside a scene is accepted, and so is a setup with neither.
    if (!script.scene.empty() && script.fromMenu)
      problem("setup", "give \"scene\" or \"fromMenu\", not both");
  }

  // "@Path:Type", "@Path:Type.Method" or "@Path:Type.field", checked against the registry.
  void componentTarget(const std::string& writtenTarget, const std::string& where, TargetKind kind,
                       ScriptStep& s) {
    const char* form = kind == TargetKind::Component ? "\"@Path:Type\""
                       : kind == TargetKind::Method  ? "\"@Path:Type.Method\""
                                                     : "\"@Path:Type.field\"";
    std::string_view t(writtenTarget);
    // The last colon splits path from type, so a path may itself contain colons. The dot is
    // searched for from that colon on, so dots in the path are not mistaken for the start of a
    // member.
    auto colon = t.rfind(':');
    auto dot = colon == std::string_view::npos ? colon : t.find('.', colon);
    bool wantsMember = kind != TargetKind::Component;
    // A colon at position 1 means an empty path: the "@:Type" form of prefab files has no meaning
    // in a script, which has no root of its own to start from. A method or field target needs
    // something after the dot, and a plain component target may have no dot after the colon.
    if (t.size() < 2 || t[0] != '@' || colon == std::string_view::npos || colon == 1 ||
        (wantsMember && (dot == std::string_view::npos || dot + 1 == t.size())) ||
        (!wantsMember && dot != std::string_view::npos))
      return problem(where, std::string("expected ") + form + ", got " + inQuotes(writtenTarget));
    // For "@Crane/Arm:Spinner.speed" the colon is at 10 and the dot at 18: the path is the 9
    // characters from 1, "Crane/Arm"; the type is the 18 - 10 - 1 = 7 characters from 11,
    // "Spinner"; the member is the rest from 19, "speed".
    s.target = std::string(t.substr(1, colon - 1));
    s.component = std::string(t.substr(colon + 1, (wantsMember ? dot : t.size()) - colon - 1));
    if (wantsMember) s.member = std::string(t.substr(dot + 1));
    // Only the type and its member are checked. Whether the object exists, or carries such a
    // component, cannot be told without a scene.
    const TypeInfo* info = TypeRegistry::find(s.component);
    if (!info) return problem(where, "unknown component type \"" + s.component + "\"");
    std::vector<std::string> names;
    // When the member is unknown, the message lists the names the type does have, so a misspelling
    // can be put right from the message alone.
    if (kind == TargetKind::Method && !info->method(s.member)) {
      for (auto& m : info->methods) names.push_back(m.name);
      problem(where, s.component + " has no bindable method \"" + s.member + "\" (" +
                         (names.empty() ? "it has none" : "it has " + joinComma(names)) + ")");
    } else if (kind == TargetKind::Field && !info->field(s.member)) {
      for (auto& f : info->fields) names.push_back(f.name);
      problem(where, s.component + " has no field \"" + s.member + "\" (" +
                         (names.empty() ? "it has none" : "it has " + joinComma(names)) + ")");
    }
  }

  static std::string joinComma(const std::vector<std::string>& names) {
    std::string out;
    for (auto& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
  }

  // Stores one key that step() has already found in the action's form. There is no final else: a
  // key added to forms() without a branch here would be accepted and then silently ignored.
  void key(const std::string& key, const Node& value, const std::string& at, const ActionForm& form,
           ScriptStep& s) {
    double n = 0;
    if (key == "target") {
      std::string t;
      if (!text(value, at, t)) return;
      if (form.target != TargetKind::Object) return componentTarget(t, at, form.target, s);
      // "@Path" reads as the path, as it would in a scene file.
      s.target = t[0] == '@' ? t.substr(1) : t;
      if (s.target.empty()) problem(at, "expected an object path, got " + inQuotes(t));
    } else if (key == "text" || key == "key" || key == "event" || key == "scene" || key == "sound" ||
               key == "address" || key == "file" || key == "unit") {
      // These eight keys share s.text, so a form may list only one of them; with two, the one read
      // later would replace the other.
      text(value, at, s.text);
    } else if (key == "events") {
      // An empty list is refused, as it would expect nothing. A bad item is reported with its
      // index and the rest are still read.
      if (!value.isArray() || value.size() == 0) return problem(at, "expected an array of event summaries, got " + detail::describe(value));
      for (std::size_t i = 0; i < value.size(); ++i) {
        std::string event;
        if (text(value[i], at + "[" + std::to_string(i) + "]", event)) s.events.push_back(event);
      }
    } else if (key == "ads") {
      // Unlike "events", an empty array is accepted here and stands for no ads shown. Both keys
      // fill s.events.
      if (!value.isArray()) return problem(at, "expected an array of shown ads (\"interstitial test/interstitial-1\"), got " + detail::describe(value));
      for (std::size_t i = 0; i < value.size(); ++i) {
        std::string ad;
        if (text(value[i], at + "[" + std::to_string(i) + "]", ad)) s.events.push_back(ad);
      }
    } else if (key == "seconds") {
      // Never negative, so a script can only move the time forward. s.number is shared with the
      // value of expectTimeScale.
      if (number(value, at, n, 0, 1e7)) s.number = n;
    } else if (key == "for") {
      if (number(value, at, n, 0, 1e6)) s.duration = n;
    } else if (key == "timeout") {
      if (number(value, at, n, 0, 1e6)) s.timeout = n;
    } else if (key == "tolerance") {
      if (number(value, at, n, 0, 1e6)) s.tolerance = n;
    } else if (key == "active" || key == "enabled" || key == "playing" || key == "paused") {
      // Four spellings of one flag, s.state; each form lists at most one of them.
      boolean(value, at, s.state);
    } else if (key == "throttle") {
      if (number(value, at, n, -1, 1)) s.throttle = static_cast<float>(n);
    } else if (key == "brake") {
      if (number(value, at, n, 0, 1)) s.brake = static_cast<float>(n);
    } else if (key == "steer") {
      if (number(value, at, n, -1, 1)) s.steer = static_cast<float>(n);
    } else if (key == "count") {
      // s.expected also holds the value of expectPref, but a count may not be negative while a
      // pref may.
      whole(value, at, s.expected, 0);
    } else if (key == "pointer") {
      whole(value, at, s.pointer, 0, kPointers - 1);
    } else if (key == "point") {
      // Read into a local first, so that s.point stays unset when the numbers are bad.
      Vec2 p;
      if (numbers(value, at, &p.x, 2)) s.point = p;
    } else if (key == "offset") {
      numbers(value, at, &s.offset.x, 2);
    } else if (key == "arg") {
      // Null is refused here on purpose: callArgument takes a Null s.data to mean that no "arg"
      // was given.
      if (value.isNumber() || value.isString())
        this->value(value, at, s.data);
      else
        problem(at, "expected a number or text, got " + detail::describe(value));
    } else if (key == "value") {
      valueKey(value, at, s);
    }
  }

  // "value" means what the step compares or sets.
  void valueKey(const Node& value, const std::string& at, ScriptStep& s) {
    double n = 0;
    // The action must be set in `s` before this runs, as it picks both the type expected and the
    // member filled. An action missing from the cases gets the default, a number from -1e6 to 1e6
    // in s.value.
    switch (s.action) {
      case Action::ExpectPref:
        whole(value, at, s.expected);
        break;
      case Action::SetReachability: {
        // Anything but a string skips the parser and ends in the same message as an unknown word.
        auto r = value.isString() ? device::parseReachability(std::string(value.text())) : std::nullopt;
        if (r)
          s.reachability = *r;
        else
          problem(at, "expected \"none\", \"mobile\" or \"local\", got " + detail::describe(value));
        break;
      }
      case Action::ExpectField:
        this->value(value, at, s.data);
        break;
      case Action::ExpectPosition:
      case Action::ExpectScale:
      case Action::ExpectRotation:
        numbers(value, at, &s.vector.x, 3);
        break;
      case Action::ExpectTimeScale:
        if (number(value, at, n, 0, 100)) s.number = n;
        break;
      case Action::AdFill:
        if (number(value, at, n, 0, 1)) s.value = static_cast<float>(n);
        break;
      default:
        if (number(value, at, n, -1e6, 1e6)) s.value = static_cast<float>(n);
        break;
    }
  }

  // `previousAt` is the latest "at" so far: "after" steps do not know theirs until they run.
  void step(const Node& j, std::size_t index, double& previousAt, Script& script) {
    // Counts from 0, so the first step is steps[0]. When "do" is missing or unknown, the step is
    // dropped after one problem and previousAt stays as it was, so the following steps are still
    // checked against the right time.
    std::string where = "steps[" + std::to_string(index) + "]";
    if (!j.isObject() || !j.find("do") || !j.find("do")->isString())
      return problem(where, "expected {\"do\": \"action\", ...}, got " + detail::describe(j));
    const std::string doing(j.find("do")->text());
    auto found = forms().find(doing);
    if (found == forms().end()) {
      std::string names;
      for (auto& [name, f] : forms()) names += (names.empty() ? "" : ", ") + name;
      return problem(where, "unknown action \"" + doing + "\" (the actions are " + names + ")");
    }
    const ActionForm& form = found->second;
    ScriptStep s;
    s.action = form.action;
    s.name = where + " " + doing;
    // A step without "at" takes the time of the one before. With "at" 2, then none, then 1, the
    // second step gets 2 and the third is reported as too early.
    s.at = previousAt;
    // Set before the keys are read, so that a "tolerance" in the script replaces the default.
    if (s.action == Action::ExpectPosition || s.action == Action::ExpectScale) s.tolerance = kPositionTolerance;
    if (s.action == Action::ExpectRotation) s.tolerance = kRotationTolerance;
    if (s.action == Action::ExpectField) s.tolerance = kFieldTolerance;
    where = s.name;
    const auto& req = form.required;
    const auto& opt = form.optional;
    const auto& one = form.oneOf;
    // Does not return on a missing key, so one step can report several problems at once.
    for (auto& key : req)
      if (!j.find(key)) problem(where, "needs \"" + key + "\"");
    if (!one.empty()) {
      auto given = std::count_if(one.begin(), one.end(), [&](const std::string& k) { return j.find(k) != nullptr; });
      // Finding none gives: needs either "target" or "point". Finding both adds "not both" to it.
      if (given != 1) problem(where, "needs either \"" + one[0] + "\" or \"" + one[1] + "\"" + (given ? ", not both" : ""));
    }
    // Release lists both keys as optional because it may have neither, so the oneOf check above
    // does not cover it.
    if (s.action == Action::Release && j.find("target") && j.find("point"))
      problem(where, "give \"target\" or \"point\", not both");
    if (j.find("offset") && !j.find("target")) problem(where + " offset", "an offset needs a \"target\" widget");
    if (j.find("at") && j.find("after")) problem(where, "give \"at\" or \"after\", not both");
    for (auto [written, value] : j.members()) {
      const std::string key(written);
      if (key == "do") continue;
      std::string at = where + " " + key;
      if (key == "at") {
        // The same time as the step before is allowed. The earlier time is stored even when it is
        // reported, which does no harm because the recorded problem makes parseScript throw.
        if (number(value, at, s.at, 0, 1e6) && s.at < previousAt)
          problem(at, "steps run in order, so \"at\" may not be earlier than the step before");
        continue;
      }
      if (key == "after") {
        double n = 0;
        // s.at keeps the previous step's time here, and that is also what the next step's "at" is
        // compared with.
        if (number(value, at, n, 0, 1e6)) s.after = n;
        continue;
      }
      // Through a plain reference: clang before 16 cannot capture a structured binding.
      const std::string& name = key;
      auto listed = [&](const std::vector<std::string>& keys) {
        return std::find(keys.begin(), keys.end(), name) != keys.end();
      };
      if (!listed(req) && !listed(opt) && !listed(one)) {
        std::string known;
        // Lists required keys, then alternatives, then optional ones. For press this gives: press
        // takes at, after, target, point, offset, pointer.
        for (auto* keys : {&req, &one, &opt})
          for (auto& k : *keys) known += ", " + k;
        problem(at, "unknown key (" + doing + " takes at, after" + known + ")");
        continue;
      }
      this->key(key, value, at, form, s);
    }
    // The name arrives in s.text through key(). If it is still empty, the key was missing or not
    // text and has been reported already.
    if (s.action == Action::HoldKey && !s.text.empty()) {
      if (auto k = ui::keyFromName(s.text))
        s.key = *k;
      else
        problem(where + " key", "unknown key \"" + s.text + "\" (keys: Left, Right, Up, Down, W, A, S, D, Space, Escape, Enter)");
    }
    // Must wait until the loop is done, since "arg" may be written before "target". The component
    // is empty when the target was missing or had the wrong form, which is already reported.
    if (s.action == Action::Call && !s.component.empty()) callArgument(where, s);
    previousAt = s.at;
    // Comes last so that the summary sees the final values; the step is moved away on the next
    // line.
    s.summary = summaryOf(s);
    script.steps.push_back(std::move(s));
  }

  // A call passes its argument as a button's binding would; a method that takes one needs it.
  void callArgument(const std::string& where, const ScriptStep& s) {
    // An unknown type or method returns quietly, because componentTarget has already reported it.
    const TypeInfo* info = TypeRegistry::find(s.component);
    const MethodInfo* method = info ? info->method(s.member) : nullptr;
    if (!method) return;
    bool given = s.data.kind != Value::Kind::Null;
    if (method->arg == MethodInfo::Arg::None && given)
      problem(where + " arg", s.member + " takes no argument");
    else if (method->arg != MethodInfo::Arg::None && !given)
      problem(where, "needs \"arg\" (" + s.member + " takes " + std::string(argLabel(method->arg)) + " argument)");
    else if (given)
      if (std::string err = checkArg(*method, s.data); !err.empty()) problem(where + " arg", err);
  }

 private:
  std::string label_;
  std::vector<std::string> problems_;
};

}  // namespace

// An empty object is accepted and gives a script without steps. Throws ScriptError with one line
// for each problem found.
Script parseScript(const std::string& label, const std::string& text) {
  std::vector<std::string> problems;
  // The quick reader of scene files, which leaves anything unusual to the engine's JSON
  // reader: what is accepted, and what is said about the rest, are the same.
  std::shared_ptr<const detail::JsonTree> tree = detail::JsonTree::parse(label, text, problems);
  Script script;
  script.label = label;
  Reader reader(label);
  // The tree is walked only when the JSON itself was readable; otherwise the reader's own problems
  // are all that is reported.
  if (problems.empty()) {
    const Node& doc = tree->root();
    if (!doc.isObject()) {
      problems.push_back(label + ": expected {\"setup\": {...}, \"steps\": [...]}, got " + detail::describe(doc));
    } else {
      // "setup" and "steps" may come in either order, as reading one does not depend on the other.
      for (auto [key, value] : doc.members()) {
        if (key == "setup") {
          reader.setup(value, script);
        } else if (key == "steps") {
          if (!value.isArray()) {
            reader.problem("steps", "expected an array, got " + detail::describe(value));
            continue;
          }
          // Lives outside the loop because step() updates it for the next step. A first step
          // without "at" therefore has time 0.
          double previousAt = 0;
          script.steps.reserve(value.size());
          for (std::size_t i = 0; i < value.size(); ++i) reader.step(value[i], i, previousAt, script);
        } else {
          reader.problem(std::string(key), "unknown key (a script has setup and steps)");
        }
      }
    }
  }
  problems.insert(problems.end(), reader.problems().begin(), reader.problems().end());
  if (!problems.empty()) throw ScriptError(joinLines(problems));
  return script;
}

// An empty label is replaced by the file name without its folder. A file that cannot be read gives
// a ScriptError naming the label, the full path and the reason.
Script readScript(const std::filesystem::path& file, std::string label) {
  if (label.empty()) label = file.filename().string();
  FileRead read = readRegularFile(file);
  if (!read.ok) throw ScriptError(label + ": cannot be read (" + file.string() + ": " + read.reason + ")");
  return parseScript(label, read.text);
}

// Reports steps whose target has a known root object but is itself not found. With the root
// "Crane" known, a target "Crane/Amr" that no scene has is reported, while "Boat/Wheel" passes
// silently if no root is called "Boat". The scene pointers are followed unchecked, so none may be
// null.
std::vector<std::string> unknownTargets(const Script& script, const std::vector<const Scene*>& scenes,
                                        const std::vector<std::string>& unbuiltPaths) {
  std::set<std::string, std::less<>> roots;
  for (const Scene* scene : scenes)
    for (GameObject* root : scene->roots()) roots.insert(root->name());
  // Holds views into unbuiltPaths, not copies, which is enough because that vector outlives this
  // call.
  const std::set<std::string_view> unbuilt(unbuiltPaths.begin(), unbuiltPaths.end());
  // A path without a slash is a root itself: find gives npos and substr keeps the whole text.
  // Roots of scenes that are not built thus count as known.
  for (std::string_view path : unbuilt) roots.emplace(path.substr(0, path.find('/')));
  std::vector<std::string> problems;
  for (const ScriptStep& s : script.steps) {
    if (s.target.empty()) continue;
    std::string root = s.target.substr(0, s.target.find('/'));
    if (!roots.count(root)) continue;
    // Being found in one place is enough, either among the unbuilt paths by exact text or in one
    // of the scenes. For component targets only the object's path is looked up here, not the
    // component.
    bool found = unbuilt.count(s.target) ||
                 std::any_of(scenes.begin(), scenes.end(), [&](const Scene* scene) { return scene->find(s.target); });
    if (!found) problems.push_back(script.label + ": " + s.name + " target: no object \"" + s.target + "\" in any scene");
  }
  return problems;
}

}  // namespace engine::content
