// The fuzz targets of one test-build program, found by name. Each target's entry points are
// renamed after it when its file is compiled into the program (see kv_add_fuzz).
#ifndef KV_FUZZ_TARGETS_H
#define KV_FUZZ_TARGETS_H

#include <cstddef>
#include <cstdint>

struct KvFuzzTarget {
  const char* name;
  int (*run)(const uint8_t* data, size_t size);
  // Optional: the characters that matter to the target's parser, joined in one string.
  const char* (*alphabet)();
};

// Ends with a row whose name is null.
extern const KvFuzzTarget kvFuzzTargets[];

#endif  // KV_FUZZ_TARGETS_H
