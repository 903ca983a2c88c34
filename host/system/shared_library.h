#pragma once
// Shared libraries opened at run time, for the ones only some runs need (the window's, the video writer's):
// the dynamic loader maps and relocates every linked library at each start, even for a run that never calls
// it. Never closed: their functions stay in use until the program ends.
#include <cassert>
#include <span>
#include <string>
#include <vector>

namespace zorvante {

// A set of functions looked up once, and why that failed when it did.
template <typename Functions>
struct LoadedFunctions {
  Functions functions;
  bool ok = false;
  std::string error;
  // The functions, or nullptr and `why` when they could not be loaded.
  const Functions* get(std::string& why) const {
    if (!ok) {
      why = error;
      return nullptr;
    }
    return &functions;
  }
  // The functions, which must have loaded.
  const Functions& loaded() const {
    assert(ok);
    return functions;
  }
};

class SharedLibraries {
 public:
  // Opens each by its soname; false and `error` (naming `what` and the library) for the first that fails.
  bool open(std::span<const char* const> sonames, const std::string& what, std::string& error);
  // The function `name` from the first library that has it; nullptr and `error` when none has it.
  void* function(const char* name, const std::string& what, std::string& error) const;

 private:
  std::vector<void*> handles_;
};

// Opens every library of `sonames` and fills the functions with `find(libraries, functions, error)`, which
// looks each one up and returns false at the first that is missing (`error` then says which).
template <typename Functions, typename Find>
LoadedFunctions<Functions> load_functions(std::span<const char* const> sonames, const std::string& what,
                                          Find find) {
  LoadedFunctions<Functions> loaded;
  SharedLibraries libraries;
  if (libraries.open(sonames, what, loaded.error))
    loaded.ok = find(libraries, loaded.functions, loaded.error);
  return loaded;
}

}  // namespace zorvante
