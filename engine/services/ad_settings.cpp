/*
 * Turns ad settings JSON into an AdSettings value, or throws one AdSettingsError holding the
 * faults found. parse(), read() and fromFileText() end in fromJson(), which makes a UnitReader for
 * the top level, for the defaults and for each unit; these share one error list, so reading goes
 * on past a faulty field. The defaults are read first, because each unit starts as a copy of them.
 * The throw comes after the units are read, so a caller gets no half-read settings.
 */
#include "engine/services/ad_settings.h"

#include <algorithm>
#include <sstream>

#include "engine/core/detail/json_file.h"
#include "engine/core/named_library.h"
#include "engine/core/read_file.h"
#include "engine/core/text.h"

namespace engine::services {
namespace {

using engine::detail::Json;

constexpr double kLongestLatency = 600;  // real seconds; longer is a typing slip

// Reads one unit's fields over a starting behaviour, noting each fault with its field.
class UnitReader {
 public:
  UnitReader(std::string where, std::vector<std::string>& errors) : where_(std::move(where)), errors_(errors) {}

  // An absent field leaves b as it came in, which is how a unit inherits from the defaults. After
  // a fault b may be partly changed; fromJson() then throws, so that mixture is not returned.
  void read(const Json& entry, AdUnitBehaviour& b) {
    if (!entry.is_object()) return fault("", "expected an object of unit fields, got " + detail::describe(entry));
    static const std::vector<std::string> known{"fill",       "latency", "failure", "showFailure",
                                                "closeAfter", "watch",   "reward"};
    for (auto& [key, value] : entry.items())
      if (std::find(known.begin(), known.end(), key) == known.end()) fault(key, "unknown field");
    number(entry, "fill", b.fill, 0, 1);
    if (auto it = entry.find("latency"); it != entry.end()) {
      if (it->is_array()) {
        // These start from the inherited range because value() leaves its output alone when it
        // rejects an element. [0.5, 1.5] gives lo 0.5 and hi 1.5 and is stored; [2, 1] passes both
        // range checks but is refused as reversed. Equal ends are accepted.
        double lo = b.latencyMin, hi = b.latencyMax;
        if (it->size() != 2)
          fault("latency", "expected [min, max] in seconds, got " + detail::describe(*it));
        else if (value((*it)[0], "latency[0]", lo, 0, kLongestLatency) &&
                 value((*it)[1], "latency[1]", hi, 0, kLongestLatency) && lo > hi)
          fault("latency", "the least latency is above the most");
        else if (lo <= hi) {
          b.latencyMin = lo;
          b.latencyMax = hi;
        }
      } else if (double v = 0; value(*it, "latency", v, 0, kLongestLatency)) {
        // A single number makes a range of no width: 0.5 sets both ends to 0.5.
        b.latencyMin = b.latencyMax = v;
      }
    }
    text(entry, "failure", b.failure);
    text(entry, "showFailure", b.showFailure);
    if (auto it = entry.find("closeAfter"); it != entry.end()) {
      // Null has to clear the value rather than be skipped, since the copy taken from the defaults
      // may already hold a number. Leaving the field out keeps that number.
      if (it->is_null()) {
        b.closeAfter.reset();
      } else if (double v = 0; value(*it, "closeAfter", v, 0, kLongestLatency)) {
        b.closeAfter = v;
      }
    }
    number(entry, "watch", b.watch, 0, kLongestLatency);
    if (auto it = entry.find("reward"); it != entry.end()) {
      if (it->is_boolean())
        b.reward = it->get<bool>();
      else
        fault("reward", "expected true or false, got " + detail::describe(*it));
    }
  }

  // Builds the message from place, field and problem, such as: ads.json: unit "test/rewarded":
  // field "fill": expected a number from 0 to 1. An empty field name drops the middle part, for
  // faults of the entry as a whole.
  void fault(const std::string& field, const std::string& what) {
    errors_.push_back(where_ + (field.empty() ? "" : ": field \"" + field + "\"") + ": " + what);
  }

 private:
  void number(const Json& entry, const char* key, double& out, double min, double max) {
    if (auto it = entry.find(key); it != entry.end()) value(*it, key, out, min, max);
  }
  bool value(const Json& v, const std::string& field, double& out, double min, double max) {
    // The type is tested first, so the conversion runs on numbers alone. Both bounds are allowed:
    // a fill of 0 or 1 passes, 1.01 does not.
    if (!v.is_number() || v.get<double>() < min || v.get<double>() > max) {
      std::ostringstream range;
      range << "expected a number from " << min << " to " << max << ", got ";
      fault(field, range.str() + detail::describe(v));
      return false;
    }
    out = v.get<double>();
    return true;
  }
  void text(const Json& entry, const char* key, std::string& out) {
    auto it = entry.find(key);
    if (it == entry.end()) return;
    if (it->is_string())
      out = it->get<std::string>();
    else
      fault(key, "expected a text, got " + detail::describe(*it));
  }

  std::string where_;
  // Borrowed from the caller, so the list must outlive the reader.
  std::vector<std::string>& errors_;
};

AdSettings fromJson(const detail::JsonFile& file) {
  // A document that failed to parse has no fields worth checking, so its errors are thrown alone.
  if (!file.ok()) throw AdSettingsError(file.errors);
  const Json& root = file.doc;
  const std::string& where = file.label;
  if (!root.is_object()) throw AdSettingsError({where + ": expected an object with \"default\" and \"units\""});
  std::vector<std::string> errors;
  UnitReader top(where, errors);
  for (auto& [key, value] : root.items())
    if (key != "startLatency" && key != "default" && key != "units") top.fault(key, "unknown field");

  AdSettings s;
  if (auto it = root.find("startLatency"); it != root.end()) {
    // The message below spells out the limit as 600, so it has to change together with
    // kLongestLatency.
    if (!it->is_number() || it->get<double>() < 0 || it->get<double>() > kLongestLatency)
      top.fault("startLatency", "expected a number of seconds from 0 to 600, got " + detail::describe(*it));
    else
      s.startLatency = it->get<double>();
  }
  // Must run before the units, whatever their order in the file. A unit copied earlier would miss
  // the file's defaults.
  if (auto it = root.find("default"); it != root.end()) UnitReader(where + ": default", errors).read(*it, s.defaults);
  if (auto it = root.find("units"); it != root.end()) {
    if (!it->is_object()) {
      top.fault("units", "expected an object of units by identifier, got " + detail::describe(*it));
    } else {
      for (auto& [id, entry] : it->items()) {
        // With a default latency of 0.5, a unit that names just "fill": 0 ends with fill 0 and
        // latency 0.5.
        AdUnitBehaviour b = s.defaults;
        UnitReader(where + ": unit \"" + id + "\"", errors).read(entry, b);
        s.units.emplace(id, b);
      }
    }
  }
  if (!errors.empty()) throw AdSettingsError(std::move(errors));
  return s;
}

}  // namespace

// The result refers into this object, so it is valid no longer than the settings or the map entry.
// The map's transparent comparison lets the lookup run without building a string.
const AdUnitBehaviour& AdSettings::unit(std::string_view id) const {
  auto it = units.find(id);
  return it == units.end() ? defaults : it->second;
}

AdSettings AdSettings::parse(const std::string& label, const std::string& text) {
  return fromJson(detail::parseJson(label, text));
}

AdSettings AdSettings::read(const std::filesystem::path& file, std::string label) {
  if (label.empty()) label = file.string();
  FileRead read = readRegularFile(file);
  if (!read.ok) throw AdSettingsError({detail::unreadableMessage(label, file, read)});
  return fromFileText(file, label, std::move(read.text));
}

AdSettings AdSettings::fromFileText(const std::filesystem::path& file, const std::string& label, std::string text) {
  // Runs of one process read the same file again and again; the same text that read
  // cleanly before makes the same settings.
  static LastLoad<AdSettings> last;
  const std::string where = file.string();
  // Path and text must both match, so an edited file is parsed again. The label is not compared:
  // it matters just for error messages, and texts with errors are not kept.
  if (auto same = last.same(where, text)) return std::move(*same);
  AdSettings settings = fromJson(detail::parseJson(label, text));
  // Reached after a clean parse, as fromJson() throws otherwise. The text is moved away here, so
  // this must follow the parsing.
  last.keep(where, std::move(text), settings);
  return settings;
}

AdSettingsError::AdSettingsError(std::vector<std::string> errors)
    : std::runtime_error(joinLines(errors)), errors_(std::move(errors)) {}

}  // namespace engine::services
