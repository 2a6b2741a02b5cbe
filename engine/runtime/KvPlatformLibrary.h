// Shared libraries of the system that only some conversions need (font rendering, image
// decoding, signatures), opened the first time one of their functions is called instead of at
// the program's start: a drawing that never asks for them neither maps nor binds them.
#ifndef KV_PLATFORM_LIBRARY_H
#define KV_PLATFORM_LIBRARY_H

#include <cstddef>

// One function of a library: its exported name, and the table member its address goes to, with
// the store that gives the address the member's own function type.
struct KvPlatformFunction {
  const char* name;
  void* slot;
  void (*store)(void* slot, void* address);
};

template <class Function>
KvPlatformFunction kvrxPlatformFunction(const char* name, Function*& slot) {
  return {name, &slot, [](void* member, void* address) {
            *static_cast<Function**>(member) = reinterpret_cast<Function*>(address);
          }};
}

// Opens the library by its soname ("libfreetype.so.6") and stores the address of each function
// in its member. Called once per library, from the function that holds its table. A library that
// cannot be opened, or lacks one of the functions, throws KvError (eLoadFailed) whose text names
// the library, what the engine wanted it for (purpose: "TrueType fonts") and the loader's reason;
// the members are then left as they were.
void kvrxBindPlatformLibrary(const char* soname, const char* purpose,
                             const KvPlatformFunction* functions, size_t count);

// The entry of one table member, whose name is the library's name of the function.
#define KV_PLATFORM_FUNCTION(table, name) kvrxPlatformFunction(#name, (table).name)

#endif  // KV_PLATFORM_LIBRARY_H
