// The persistent handle of a database object and its hexadecimal text form.
#ifndef KV_DB_HANDLE_H
#define KV_DB_HANDLE_H

#include <compare>
#include <cstdint>
#include <string_view>

#include "KvRuntimeTypes.h"

class KvString;

// An unsigned 64-bit number, unique within one database; 0 is the null handle.
// Handles order as unsigned 64-bit numbers.
class KvDbHandle {
 public:
  constexpr KvDbHandle() noexcept = default;
  constexpr KvDbHandle(uint64_t value) noexcept : value_(value) {}  // NOLINT: handles are numbers

  constexpr uint64_t value() const noexcept { return value_; }
  constexpr bool isNull() const noexcept { return value_ == 0; }
  constexpr explicit operator uint64_t() const noexcept { return value_; }
  constexpr auto operator<=>(const KvDbHandle&) const noexcept = default;

  constexpr KvDbHandle& operator++() noexcept {
    ++value_;
    return *this;
  }
  constexpr KvDbHandle operator+(uint64_t n) const noexcept { return KvDbHandle(value_ + n); }

  // Upper-case hexadecimal without leading zeros; the null handle gives "0".
  KvString toHexText() const;
  // The same into `buffer`, which holds at least kMaxHexTextLength + 1 characters; returns the
  // number of digits written before the terminating zero.
  int writeHexText(KvChar* buffer) const noexcept;
  int writeHexText(char* buffer) const noexcept;

  // Leading blanks and tabs are skipped, then hexadecimal digits of either case are read (a text
  // longer than 16 digits keeps its low digits). Any other character, like an empty or null text,
  // gives the null handle: callers treat it as "no handle".
  static KvDbHandle fromHexText(const KvChar* text) noexcept;
  static KvDbHandle fromHexText(const char* text) noexcept;
  static KvDbHandle fromHexText(std::u16string_view text) noexcept;
  static KvDbHandle fromHexText(std::string_view text) noexcept;

  static constexpr int kMaxHexTextLength = 16;

  // Whether a database holding this handle can still number new objects above it. The all-ones
  // handle is never given out (one above it is the null handle), so the two highest handles
  // leave no room: a reader treats them as invalid and gives the object a handle of its own.
  constexpr bool leavesRoomAbove() const noexcept { return value_ < ~uint64_t(0) - 1; }

 private:
  uint64_t value_ = 0;
};

// 0-9 for '0'-'9', 10-15 for 'A'-'F' and 'a'-'f', 0 for any other character.
constexpr int kvdbHexDigitValue(KvChar c) noexcept {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return 0;
}

#endif  // KV_DB_HANDLE_H
