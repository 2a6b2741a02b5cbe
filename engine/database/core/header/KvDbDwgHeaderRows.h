// The rows of the DWG header-variables record (KvDbDwgHeaderRows.inc) as data: the record's
// writer and reader walk them, and tests check them.
#ifndef KV_DB_DWG_HEADER_ROWS_H
#define KV_DB_DWG_HEADER_ROWS_H

#include <cstdint>
#include <limits>
#include <span>

// The encodings of the record's items; each fixes the filer operation on both sides.
enum class KvDbDwgHeaderCode : uint8_t {
  B,    // bit flag
  I8,   // signed byte, sign-extended into wider fields
  U8,   // unsigned byte: the low byte written, zero-extended when read
  S16,  // bit short: the low 16 bits written, sign-extended when read
  S32,  // bit long
  S64,  // bit long long
  D,    // bit double
  T,    // text
  H,    // handle
  P2,   // two doubles
  P3,   // three doubles; also the 3D vectors
  HO,   // hard owner reference
  HP,   // written as a hard pointer, read as a soft pointer
  C,    // colour: an index before the 2004 format, the full colour from it
  DT,   // date or duration: day number and milliseconds as two bit longs
};

struct KvDbDwgHeaderRow {
  // Open bounds of the versions an item is in.
  static constexpr int32_t kOldest = std::numeric_limits<int32_t>::min();
  static constexpr int32_t kNewest = std::numeric_limits<int32_t>::max();

  int16_t row;  // the item's place in the record
  const char* name;
  KvDbDwgHeaderCode code;
  int32_t after;    // the item is in versions above this one...
  int32_t through;  // ...up to and including this one

  constexpr bool inVersion(int32_t v) const { return after < v && v <= through; }
  constexpr bool isReference() const {
    return code == KvDbDwgHeaderCode::HO || code == KvDbDwgHeaderCode::HP;
  }
};

// Every item of the record in file order.
std::span<const KvDbDwgHeaderRow> kvdbDwgHeaderRows();

#endif  // KV_DB_DWG_HEADER_ROWS_H
