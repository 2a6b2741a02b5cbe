// The per-object overrides of dimension variables: the "DSTYLE" list of an object's "ACAD"
// extended data, one (1070 DIMSTYLE group code, value) pair per variable. Other applications'
// data and "ACAD" items outside the list are left as they are. The object must be open (for
// write to change the list).
#pragma once

#include <cstdint>

#include "KvDbDimVarKind.h"
#include "KvDbObjectId.h"
#include "KvResBuf.h"

class KvDbObject;

struct KvDbDimOverrides {
  // The value item of the code's pair; null when the list lacks it.
  static KvResBufPtr overrideValue(const KvDbObject& object, int16_t code);
  // Removes the code's pair; nothing happens without one.
  static void removeOverride(KvDbObject& object, int16_t code);
  // Replaces the value of the code's pair, or inserts the pair right after "{"; an object
  // without list gets "DSTYLE", "{", the pair and "}" (and the "ACAD" application entry).
  static void writeOverrideList(KvDbObject& object, int16_t code, const KvResBufPtr& value);

  // The effective dimension variables of an object that refers to a dimension style (dimensions,
  // leaders, tolerances): its override, else the style's value, else the value of the drawing's
  // first style. A stored value of the wrong kind is reported to the host and read as zero. A
  // setter checks the value as the style record does and always writes an override.
#define KV_DB_DIMSTYLE_ACCESSOR(Suffix, NAME, field, kind)                                \
  static KvDbDimVarKind::kind::Type fetch##Suffix(const KvDbObject& object, KvDbObjectId style); \
  static void put##Suffix(KvDbObject& object, const KvDbDimVarKind::kind::Type& value);
#include "KvDbDimStyleAccessorList.inc"
};
