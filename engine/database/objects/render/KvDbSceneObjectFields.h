// Field visitors of the scene objects: a class lists its fields once, in filing order with their
// DXF group codes, and these write or read the list through a DWG filer, a DXF filer or an
// ordered DXF group reader. A float is filed as a double and narrowed on reading.
#ifndef KV_DB_SCENE_OBJECT_FIELDS_H
#define KV_DB_SCENE_OBJECT_FIELDS_H

#include <cstdint>

#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbSceneObjectSupport.h"
#include "KvString.h"

// Group codes whose values are 16-bit in every DXF form: a 32-bit field filed under one goes as
// 16 bits, so that binary DXF keeps its item sizes.
constexpr bool kvdbIsInt16GroupCode(int code) {
  return (code >= 60 && code <= 79) || (code >= 170 && code <= 179) ||
         (code >= 270 && code <= 279) || (code >= 370 && code <= 389) ||
         (code >= 400 && code <= 409) || (code >= 1060 && code <= 1070);
}

struct KvDbDwgFieldWriter {
  KvDbDwgFiler& filer;
  void operator()(int, int32_t v) const { filer.writeInt32(v); }
  void operator()(int, int16_t v) const { filer.writeInt16(v); }
  void operator()(int, uint8_t v) const { filer.writeUInt8(v); }
  void operator()(int, bool v) const { filer.writeBool(v); }
  void operator()(int, double v) const { filer.writeDouble(v); }
  void operator()(int, float v) const { filer.writeDouble(double(v)); }
  void operator()(int, const KvString& v) const { filer.writeString(v); }
};

struct KvDbDwgFieldReader {
  KvDbDwgFiler& filer;
  void operator()(int, int32_t& v) const { v = filer.readInt32(); }
  void operator()(int, int16_t& v) const { v = filer.readInt16(); }
  void operator()(int, uint8_t& v) const { v = filer.readUInt8(); }
  void operator()(int, bool& v) const { v = filer.readBool(); }
  void operator()(int, double& v) const { v = filer.readDouble(); }
  void operator()(int, float& v) const { v = float(filer.readDouble()); }
  void operator()(int, KvString& v) const { v = filer.readString(); }
};

struct KvDbDxfFieldWriter {
  KvDbDxfFiler& filer;
  void operator()(int code, int32_t v) const {
    if (kvdbIsInt16GroupCode(code))
      filer.writeInt16(code, int16_t(v));
    else
      filer.writeInt32(code, v);
  }
  void operator()(int code, int16_t v) const { filer.writeInt16(code, v); }
  void operator()(int code, uint8_t v) const { filer.writeUInt8(code, v); }
  void operator()(int code, bool v) const { filer.writeBool(code, v); }
  void operator()(int code, double v) const { filer.writeDouble(code, v); }
  void operator()(int code, float v) const { filer.writeDouble(code, double(v)); }
  void operator()(int code, const KvString& v) const { filer.writeString(code, v); }
};

// Stops taking fields at the first group out of order; the groups reader keeps the result.
struct KvDbDxfFieldReader {
  KvDbOrderedDxfGroups& groups;
  void operator()(int code, int32_t& v) const {
    int16_t narrow = int16_t(v);
    if (!kvdbIsInt16GroupCode(code))
      groups.int32(code, v);
    else if (groups.int16(code, narrow))
      v = narrow;
  }
  void operator()(int code, int16_t& v) const { groups.int16(code, v); }
  void operator()(int code, uint8_t& v) const { groups.uint8(code, v); }
  void operator()(int code, bool& v) const { groups.flag(code, v); }
  void operator()(int code, double& v) const { groups.real(code, v); }
  void operator()(int code, float& v) const { groups.real(code, v); }
  void operator()(int code, KvString& v) const { groups.text(code, v); }
};

#endif  // KV_DB_SCENE_OBJECT_FIELDS_H
