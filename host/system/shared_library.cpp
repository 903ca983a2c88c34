/*
 * Opens shared libraries in the order given and looks functions up across them, the first match
 * winning; open() must come before function(), which searches the handles kept so far.
 */
#include "host/system/shared_library.h"

#include <dlfcn.h>

namespace zorvante {

bool SharedLibraries::open(std::span<const char* const> sonames, const std::string& what,
                           std::string& error) {
  for (const char* soname : sonames) {
    // RTLD_NOW makes an unresolved symbol fail here, not at a later call.
    void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* why = dlerror();
      error = "cannot load " + what + " " + soname + " (" + (why ? why : "not found") + ")";
      return false;
    }
    handles_.push_back(handle);
  }
  return true;
}

void* SharedLibraries::function(const char* name, const std::string& what, std::string& error) const {
  for (void* handle : handles_)
    if (void* f = dlsym(handle, name)) return f;
  error = what + " lacks " + name;
  return nullptr;
}

}  // namespace zorvante
