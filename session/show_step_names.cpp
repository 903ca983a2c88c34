/*
 * Translates show steps between text and number through one constant table, which parsing searches
 * by name and the reverse lookup indexes by position.
 */
#include "session/show_step_names.h"

#include <cassert>
#include <charconv>

namespace zorvante {

std::optional<int> parse_show_step(std::string_view text) {
  for (const ShowStepName& step : k_show_step_names)
    if (step.name == text) return step.number;
  int number = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The whole text must be the number: "7x" stops short of the end and "+7" fails to parse, so
  // both give nullopt.
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  if (number < k_startup_step || number > k_last_step) return std::nullopt;
  return number;
}

std::string_view show_step_name(int number) {
  assert(number >= k_startup_step && number <= k_last_step);
  // Indexing by position needs the table to stay in number order without gaps.
  return k_show_step_names[std::size_t(number - k_startup_step)].name;
}

std::string show_step_list() {
  std::string list;
  for (const ShowStepName& step : k_show_step_names) {
    if (!list.empty()) list += ", ";
    list += std::to_string(step.number) + " " + std::string(step.name);
  }
  return list;
}

}  // namespace zorvante
