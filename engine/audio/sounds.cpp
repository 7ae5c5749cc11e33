/*
 * Turns the JSON text of a sound file into descriptions, makes clips from them and keeps those in
 * one process-wide table by name. Loading runs from text to checked descriptions to clips, and the
 * table is replaced only once the whole file has passed. Faults are gathered over every entry and
 * thrown together, so one run shows them all. Scene values that name a sound are resolved against
 * the same table, so a name has to be loaded or added before it is read.
 */
#include "engine/audio/sounds.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <sstream>

#include "engine/core/detail/json_file.h"
#include "engine/core/named_library.h"
#include "engine/core/text.h"

namespace engine::audio {
namespace {

using engine::detail::Json;

// Built on first use, so static initialisation order does not matter.
NamedLibrary<ClipRef>& library() {
  static NamedLibrary<ClipRef> l;
  return l;
}

// Reads the fields of one entry, noting each fault with the field's dotted name.
class EntryReader {
 public:
  // Keeps references to the entry and the error list, so both must outlive the reader; only the
  // prefix is its own copy.
  EntryReader(const Json& entry, std::string where, std::vector<std::string>& errors)
      : entry_(entry), where_(std::move(where)), errors_(errors) {}

  void number(const char* name, float& out, float min, float max) {
    number(entry_, name, name, out, min, max);
  }
  void number(const Json& object, const char* key, const std::string& name, float& out, float min,
              float max) {
    // An absent key is no fault: `out` keeps the default it came with.
    if (auto it = object.find(key); it != object.end()) value(*it, name, out, min, max);
  }
  void value(const Json& v, const std::string& name, float& out, float min, float max) {
    if (!v.is_number()) return fault(name, "expected a number, got " + shown(v));
    double n = v.get<double>();
    // Both ends are allowed. The test is on the double, before narrowing, and a fault leaves `out`
    // as it was.
    if (n < min || n > max)
      return fault(name, "expected a number from " + text(min) + " to " + text(max) + ", got " + v.dump());
    out = static_cast<float>(n);
  }
  void boolean(const char* name, bool& out) {
    auto it = entry_.find(name);
    if (it == entry_.end()) return;
    if (!it->is_boolean()) return fault(name, "expected true or false, got " + shown(*it));
    out = it->get<bool>();
  }
  void fault(const std::string& field, const std::string& what) {
    // Gives, for example, `FILE: sound "horn": field "notes[1]": expected ...`; an empty field
    // name drops the middle part, for faults of the whole entry.
    errors_.push_back(where_ + (field.empty() ? "" : ": field \"" + field + "\"") + ": " + what);
  }
  static std::string shown(const Json& j) {
    if (j.is_string()) return "the text " + j.dump();
    if (j.is_array()) return "an array";
    if (j.is_object()) return "an object";
    return j.dump();
  }
  // Streamed because std::to_string would pad the limits with zeros: 600 stays "600", not
  // "600.000000".
  static std::string text(float v) {
    std::ostringstream s;
    s << v;
    return s.str();
  }

 private:
  const Json& entry_;
  std::string where_;
  std::vector<std::string>& errors_;
};

// 22050 / 2 = 11025 Hz, the highest pitch samples at this rate can carry; a higher one would fold
// back as a lower tone.
constexpr float kNyquist = Clip::kSampleRate / 2.0f;

// Reads on after a fault, so the description returned may be partly defaults; the caller must drop
// it if any error was noted.
ClipDesc readEntry(const Json& entry, EntryReader& r) {
  static const std::vector<std::string> known{"wave",         "notes",    "sweepTo", "noise", "tremoloRate",
                                              "tremoloDepth", "envelope", "length",  "loop",  "volume"};
  ClipDesc d;
  for (auto& [key, value] : entry.items())
    if (std::find(known.begin(), known.end(), key) == known.end()) r.fault(key, "unknown field");

  if (auto it = entry.find("wave"); it != entry.end()) {
    static const std::map<std::string, Wave> waves{
        {"sine", Wave::Sine}, {"square", Wave::Square}, {"triangle", Wave::Triangle}, {"saw", Wave::Saw}};
    // Anything but a string goes straight to end(), since get<std::string>() would throw on it.
    auto w = it->is_string() ? waves.find(it->get<std::string>()) : waves.end();
    if (w == waves.end())
      r.fault("wave",
              "expected one of \"sine\" \"square\" \"triangle\" \"saw\", got " + EntryReader::shown(*it));
    else
      d.wave = w->second;
  }
  if (auto it = entry.find("notes"); it != entry.end()) {
    // A bare number is treated as a list of one: 440 becomes [440], and its faults are then named
    // "notes" without an index.
    Json notes = it->is_array() ? *it : Json::array({*it});
    if (notes.empty()) r.fault("notes", "expected at least one frequency in Hz");
    for (std::size_t i = 0; i < notes.size(); ++i) {
      float hz = 0;
      r.value(notes[i], "notes" + (it->is_array() ? "[" + std::to_string(i) + "]" : std::string()), hz, 1,
              kNyquist);
      // Still 0 only if value() refused the note, as accepted ones are at least 1.
      if (hz > 0) d.notes.push_back(hz);
    }
  }
  // The default 0 lies outside the range, so holding the pitch is asked for by leaving the field
  // out, not by writing 0.
  r.number("sweepTo", d.sweepTo, 1, kNyquist);
  r.number("noise", d.noise, 0, 1);
  r.number("tremoloRate", d.tremoloRate, 0, 100);
  r.number("tremoloDepth", d.tremoloDepth, 0, 1);
  r.number("volume", d.volume, 0, 1);
  r.boolean("loop", d.loop);
  if (auto it = entry.find("length"); it == entry.end())
    r.fault("length", "missing; give the length in seconds");
  else
    r.number("length", d.length, 0.001f, 600);
  if (auto it = entry.find("envelope"); it != entry.end()) {
    if (!it->is_object()) {
      r.fault("envelope", "expected an object {\"attack\", \"decay\", \"sustain\", \"release\"}, got " +
                              EntryReader::shown(*it));
    } else {
      for (auto& [key, value] : it->items())
        if (key != "attack" && key != "decay" && key != "sustain" && key != "release")
          r.fault("envelope." + key, "unknown field");
      r.number(*it, "attack", "envelope.attack", d.envelope.attack, 0, 600);
      r.number(*it, "decay", "envelope.decay", d.envelope.decay, 0, 600);
      r.number(*it, "sustain", "envelope.sustain", d.envelope.sustain, 0, 1);
      r.number(*it, "release", "envelope.release", d.envelope.release, 0, 600);
    }
  }
  // Skipped when "notes" was given but faulty, as that has already been reported.
  if (d.notes.empty() && d.noise <= 0 && entry.find("notes") == entry.end())
    r.fault("", "makes no sound: give \"notes\" or \"noise\"");
  return d;
}

}  // namespace

// The base is initialised before the member, so the messages are joined before the list is moved
// from.
SoundFileError::SoundFileError(std::vector<std::string> errors)
    : std::runtime_error(joinLines(errors)), errors_(std::move(errors)) {}

namespace {

// The descriptions in a sound file's text, named `where` in messages; throws SoundFileError.
std::map<std::string, ClipDesc> descriptionsIn(const std::string& where, const std::string& text) {
  // Duplicate names are errors there, so no sound silently replaces another.
  engine::detail::JsonFile parsed = engine::detail::parseJson(where, text);
  if (!parsed.ok()) throw SoundFileError(parsed.errors);
  const Json& root = parsed.doc;
  if (!root.is_object()) throw SoundFileError({where + ": expected an object of sounds by name"});
  std::vector<std::string> errors;
  std::map<std::string, ClipDesc> out;
  for (auto& [name, entry] : root.items()) {
    EntryReader reader(entry, where + ": sound \"" + name + "\"", errors);
    if (!entry.is_object()) {
      reader.fault("", "expected an object describing the sound, got " + EntryReader::shown(entry));
      continue;
    }
    out[name] = readEntry(entry, reader);
  }
  // Also discards the half-read descriptions stored above.
  if (!errors.empty()) throw SoundFileError(std::move(errors));
  return out;
}

}  // namespace

std::map<std::string, ClipDesc> Sounds::read(const std::filesystem::path& file) {
  return descriptionsIn(file.string(), engine::detail::textOrThrow<SoundFileError>(file));
}

void Sounds::load(const std::filesystem::path& file) {
  // Every run of a process (tests, replays back to back) loads the same sound file: its
  // text is read each time, but unchanged text is not parsed again, and a clip whose
  // description has not changed is made once. Clips never change once made.
  static std::mutex madeLock;
  // Keyed by sound name alone and never emptied, so these clips live until the process ends.
  static std::map<std::string, std::pair<ClipDesc, ClipRef>, std::less<>> madeBefore;
  static LastLoad<std::map<std::string, ClipRef, std::less<>>> last;
  // The table's version once it took what `last` made; a load's check and replace go
  // together.
  static std::mutex loading;
  static std::uint64_t loadedAt = 0;
  const std::string where = file.string();
  std::string text = engine::detail::textOrThrow<SoundFileError>(file);
  std::lock_guard loadLock(loading);
  // The same path and text again: the clips kept from last time serve, with no parsing.
  if (auto same = last.same(where, text)) {
    // A table that still holds these very clips stays as it is, and so do the readings of
    // it that scene builds keep.
    if (library().version() != loadedAt) loadedAt = library().replace(std::move(*same));
    return;
  }
  std::map<std::string, ClipRef, std::less<>> made;
  // Throws on a bad file before anything below runs, leaving the table and `last` as they were.
  for (auto& [name, desc] : descriptionsIn(where, text)) {
    std::lock_guard lock(madeLock);
    // A name not seen before gets an empty pair here, whose null clip forces the making below.
    auto& [oldDesc, clip] = madeBefore[name];
    if (!clip || !(oldDesc == desc)) {
      clip = std::make_shared<const Clip>(name, desc);
      oldDesc = desc;
    }
    made[name] = clip;
  }
  // Takes `made` as it stands, so this must come before the move into the table.
  last.keep(where, std::move(text), made);
  loadedAt = library().replace(std::move(made));
}

// Makes a new clip on each call, without consulting those load() has kept.
void Sounds::add(const std::string& name, const ClipDesc& desc) {
  auto clip = std::make_shared<const Clip>(name, desc);
  library().add(name, std::move(clip));
}

ClipRef Sounds::find(std::string_view name) { return library().find(name); }

std::vector<std::string> Sounds::names() { return library().names(); }

void Sounds::clear() { library().clear(); }

std::uint64_t Sounds::version() { return library().version(); }

}  // namespace engine::audio

namespace engine {
// Returns an empty string on success, otherwise the message, with `out` untouched. Null is valid
// and means no sound.
std::string ValueTraits<audio::ClipRef>::from(const Value& v, audio::ClipRef& out) {
  if (v.kind == Value::Kind::Null) {
    out.reset();
    return {};
  }
  if (v.kind != Value::Kind::String) return v.mismatch(label());
  audio::ClipRef clip = audio::Sounds::find(v.text);
  if (!clip) return "no sound named \"" + v.text + "\" is loaded (sounds come from content/sounds.json)";
  out = std::move(clip);
  return {};
}
}  // namespace engine
