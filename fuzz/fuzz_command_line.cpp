// The command-line parser on any argument list: the input's bytes split at NUL or newline into arguments.
// Whatever it is given, it answers with an action, and a refusal always says why in one line.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/options/options.h"

using namespace zorvante;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0 || data[i] == '\n') {
      args.emplace_back();
    } else {
      args.back() += char(data[i]);
    }
  }
  const std::vector<std::string_view> views(args.begin(), args.end());
  const ParsedOptions parsed = parse_options(views);
  if (parsed.action == ParsedOptions::Action::error &&
      (parsed.error.empty() || parsed.error.find('\n') != std::string::npos))
    __builtin_trap();
  return 0;
}
