#ifndef KV_RUNTIME_TYPES_H
#define KV_RUNTIME_TYPES_H

#include <cstdint>

// One UTF-16 code unit, as stored in the drawing formats. Nothing may depend on the width of
// wchar_t, which is 32 bits on Linux.
using KvChar = char16_t;

// The engine's number of a character encoding: a row 0..45 of the code page table, or
// kvCodePageSystem for the code page of the installed system services.
enum KvCodePage : int32_t {
  kvCodePageUndefined = 0,
  kvCodePageAnsi1252 = 30,
  kvCodePageUtf8 = 45,
  kvCodePageSystem = 46,
};

#endif  // KV_RUNTIME_TYPES_H
