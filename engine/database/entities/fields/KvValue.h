// The typed value that a field caches and keeps in its data set: one payload with its data type,
// a unit type, a format and the last formatted text, and the forms in which DWG and DXF files
// carry it. Formatting by the format string is not done here.
#pragma once

#include <cstdint>

#include "KvArray.h"
#include "KvDbObjectId.h"
#include "KvResult.h"
#include "KvString.h"

class KvDbDwgFiler;
class KvDbDxfFiler;

class KvValue {
 public:
  enum DataType : int32_t {
    dtUnknown = 0,
    dtLong = 1,
    dtDouble = 2,
    dtString = 4,
    dtDate = 8,
    dtPoint2d = 16,
    dtPoint3d = 32,
    dtObjectId = 64,
    dtGeneral = 512,
  };
  // Bits of the state flags.
  static constexpr uint32_t kNoValue = 0x1;
  static constexpr uint32_t kNewValue = 0x2;
  static constexpr uint32_t kFixedValueString = 0x4;

  // The payload of the data type back at its empty value.
  void resetPayload();

  // Files from version 26 (AC701a) on carry flags, unit type, format and value string, and
  // leave the payload out while kNoValue is set; older ones only data type and payload, dates
  // as seconds from 1970 where the newer carry a 16-byte date record.
  void writeDwgFields(KvDbDwgFiler& filer) const;
  void readDwgFields(KvDbDwgFiler& filer);
  void writeDxfFields(KvDbDxfFiler& filer) const;
  // eInvalidResBuf when a binary chunk comes for a value that is no date (reading goes on).
  KvResult readDxfFields(KvDbDxfFiler& filer);

  bool operator==(const KvValue& other) const;

  int32_t dataType = dtUnknown;
  uint32_t flags = kNoValue | kNewValue;
  int32_t unitType = 0;
  KvString format;
  KvString valueString;
  // The payload: the member of the data type (dtUnknown keeps the 32 bits a DWG file gives it).
  int32_t longValue = 0;
  double doubleValue = 0.0;
  KvString text;
  // The Julian day in the high 32 bits, the milliseconds since midnight in the low 32 bits.
  int64_t date = 0;
  double point[3] = {0.0, 0.0, 0.0};
  KvDbObjectId objectId;
  KvArray<uint8_t> buffer;
};
