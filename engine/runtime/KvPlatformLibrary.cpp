#include "KvPlatformLibrary.h"

#include <dlfcn.h>

#include <string>
#include <vector>

#include "KvError.h"

namespace {

[[noreturn]] void failToBind(const char* soname, const char* purpose, const char* reason) {
  throw KvError(eLoadFailed, "The system library %s, needed for %s, could not be loaded: %s",
                soname, purpose, reason ? reason : "no reason given");
}

}  // namespace

void kvrxBindPlatformLibrary(const char* soname, const char* purpose,
                             const KvPlatformFunction* functions, size_t count) {
  // The handle is never closed: the addresses handed out stay valid to the end of the process,
  // and a library already loaded (a test linked with it) is shared, not loaded twice.
  void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!library) failToBind(soname, purpose, dlerror());
  // Resolve everything before storing anything, so a library of the wrong version leaves the
  // table empty instead of half filled.
  std::vector<void*> found(count);
  for (size_t n = 0; n < count; ++n) {
    dlerror();
    void* address = dlsym(library, functions[n].name);
    if (!address) {
      const std::string reason = std::string("it has no function ") + functions[n].name;
      failToBind(soname, purpose, reason.c_str());
    }
    found[n] = address;
  }
  for (size_t n = 0; n < count; ++n)
    functions[n].store(functions[n].slot, found[n]);
}
