// The per-object overrides of dimension variables: the "DSTYLE" list of an object's "ACAD"
// extended data, one (1070 DIMSTYLE group code, value) pair per variable. Other applications'
// data and "ACAD" items outside the list are left as they are. The object must be open (for
// write to change the list).
#pragma once

#include <cstdint>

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
};
