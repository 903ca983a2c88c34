#pragma once
// What a run wrote to one of its streams (a temporary file standing in for standard output or error).
#include <cstdio>
#include <string>

namespace zorvante::testing {

inline std::string read_all(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string s;
  for (int c; (c = std::fgetc(f)) != EOF;) s += char(c);
  return s;
}

}  // namespace zorvante::testing
