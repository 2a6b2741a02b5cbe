// The kind of value that a DXF group code carries.
#ifndef KV_DB_DXF_VALUE_KIND_H
#define KV_DB_DXF_VALUE_KIND_H

#include <cstdint>

namespace KvDb {

// The numbers are shared with result buffers, which choose their value storage by them.
enum DxfValueKind : int32_t {
  kNone = 0,             // no value known to the filers
  kSymbolName = 1,       // text naming a symbol table record
  kString = 2,           // text
  kBool = 3,             // boolean
  kInt8 = 4,             // 8-bit integer
  kInt16 = 5,            // 16-bit integer
  kInt32 = 6,            // 32-bit integer
  kReal = 7,             // double
  kAngle = 8,            // double, an angle: radians in memory, degrees in files
  kPoint = 9,            // 3D point or vector; Y and Z follow under code + 10 and code + 20
  kBinaryChunk = 10,     // byte array
  kXDataLayerName = 11,  // text: a layer name in extended data
  kHandleText = 12,      // handle written as hexadecimal text
  kObjectRef = 13,       // object reference
  kSoftPointerRef = 14,  // soft pointer reference
  kHardPointerRef = 15,  // hard pointer reference
  kSoftOwnerRef = 16,    // soft ownership reference
  kHardOwnerRef = 17,    // hard ownership reference
  kInt64 = 18,           // 64-bit integer
};

}  // namespace KvDb

// The value kind of a group code; kNone for every code outside the known ranges.
KvDb::DxfValueKind kvdbGroupCodeKind(int code) noexcept;

// Text kinds that filers read and write as strings: symbol names, text, extended-data layer
// names and handle text.
constexpr bool kvdbIsTextKind(KvDb::DxfValueKind kind) noexcept {
  return kind == KvDb::kSymbolName || kind == KvDb::kString || kind == KvDb::kXDataLayerName ||
         kind == KvDb::kHandleText;
}

// Object reference kinds, from kObjectRef to kHardOwnerRef.
constexpr bool kvdbIsReferenceKind(KvDb::DxfValueKind kind) noexcept {
  return kind >= KvDb::kObjectRef && kind <= KvDb::kHardOwnerRef;
}

// The two kinds through which an object owns the object it references.
constexpr bool kvdbIsOwnershipKind(KvDb::DxfValueKind kind) noexcept {
  return kind == KvDb::kSoftOwnerRef || kind == KvDb::kHardOwnerRef;
}

#endif  // KV_DB_DXF_VALUE_KIND_H
