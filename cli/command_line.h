#pragma once
// What every command-line tool of the project does with its arguments: --help and --version, unknown options
// refused with status 2 and a usage line, "--" before an argument that starts with a dash.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#ifndef ZORVANTE_VERSION
#error "ZORVANTE_VERSION is set by the build"
#endif

namespace zorvante {

struct ToolInfo {
  const char* name;       // "zorvante-sheets"
  const char* arguments;  // "DATAFILE DIR"
  const char* help;       // what it does and its options, after the usage line; ends with a newline
};

inline constexpr int k_status_usage = 2;

[[noreturn]] inline void usage_error(const ToolInfo& tool, const std::string& problem) {
  std::fprintf(stderr, "%s: %s\nusage: %s %s (see %s --help)\n", tool.name, problem.c_str(), tool.name,
               tool.arguments, tool.name);
  std::exit(k_status_usage);
}

// Answers --help and --version; returns the other arguments, options (the caller's own, "--name" or
// "--name=value") and operands in order. With `known_options` empty, any option is refused.
inline std::vector<std::string> tool_arguments(const ToolInfo& tool, int argc, char** argv,
                                               const std::vector<std::string_view>& known_options = {}) {
  std::vector<std::string> rest;
  bool operands_only = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (operands_only || arg == "-" || arg.empty() || arg[0] != '-') {
      rest.push_back(arg);
    } else if (arg == "--") {
      operands_only = true;
    } else if (arg == "--help" || arg == "-h") {
      std::printf("usage: %s %s\n%s", tool.name, tool.arguments, tool.help);
      std::exit(0);
    } else if (arg == "--version") {
      std::printf("%s %s\n", tool.name, ZORVANTE_VERSION);
      std::exit(0);
    } else {
      const std::string_view name = std::string_view(arg).substr(0, arg.find('='));
      bool known = false;
      for (const std::string_view k : known_options) known = known || k == name;
      if (!known) usage_error(tool, "unknown option " + std::string(name));
      rest.push_back(arg);
    }
  }
  return rest;
}

// The operands only, exactly `count` of them (or from `count` to `most`).
inline std::vector<std::string> tool_operands(const ToolInfo& tool, int argc, char** argv, std::size_t count,
                                              std::size_t most = 0) {
  std::vector<std::string> operands = tool_arguments(tool, argc, argv);
  if (most < count) most = count;
  if (operands.size() < count) usage_error(tool, "missing arguments");
  if (operands.size() > most) usage_error(tool, "too many arguments");
  return operands;
}

}  // namespace zorvante
