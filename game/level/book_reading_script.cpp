#include "game/level/book_reading_script.h"

#include <cstddef>

#include "engine/core/clock.h"
#include "engine/core/game_object.h"
#include "engine/ui/text.h"
#include "game/level/game_play_references.h"

namespace game {

namespace {
engine::ui::Text& label(engine::GameObject& object) {
  return *engine::Ref<engine::ui::Text>(object.getComponent<engine::ui::Text>());
}

// Bytes of the UTF-8 character starting with `lead`.
std::size_t characterBytes(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}
}  // namespace

void BookReadingScript::onEnable() {
  label(gameObject()).text.clear();
  i = GamePlayReferences::Instance->sl;
  startRoutine(typing());
}

// The pace is one step per 16-bit text unit, so a character outside the basic plane takes
// two steps; it is shown whole at its first, so the label never holds half a character.
engine::Routine BookReadingScript::typing() {
  co_await engine::realSeconds(waitTime1);
  engine::ui::Text& text = label(gameObject());
  text.text.clear();
  const std::string& entry = story.at(i);
  for (std::size_t at = 0; at < entry.size();) {
    std::size_t bytes = characterBytes(static_cast<unsigned char>(entry[at]));
    text.text.append(entry, at, bytes);
    at += bytes;
    co_await engine::realSeconds(waitTime2);
    if (bytes == 4) co_await engine::realSeconds(waitTime2);
  }
}

void BookReadingScript::describe(engine::TypeBuilder<BookReadingScript>& t) {
  t.field("story", &BookReadingScript::story)
      .field("waitTime1", &BookReadingScript::waitTime1)
      .field("waitTime2", &BookReadingScript::waitTime2);
}

}  // namespace game
