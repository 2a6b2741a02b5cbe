// The data of a typed value: the payload in the variant it derives from, then data type, unit
// type, format string, the last formatted text and the state flags. Readers keep the payload's
// variant code matching the data type; the payload readers below answer the empty payload for a
// code that does not match, so that a damaged value never raises while it is written or shown.
#ifndef KV_VALUE_IMPL_H
#define KV_VALUE_IMPL_H

#include <cstdint>

#include "KvFieldVariant.h"
#include "KvString.h"
#include "KvValue.h"

class KvDbDatabase;

class KvValueImpl : public KvFieldVariant {
 public:
  KvValueImpl() = default;
  KvValueImpl(const KvValueImpl& other) = default;
  KvValueImpl& operator=(const KvValueImpl& other) = default;

  // The formatter: true on success with the text in out; on failure out is empty, except for a
  // point format without codes, which leaves what remained of the format.
  bool format(const KvString& format, KvString& out, uint32_t options,
              KvDbDatabase* database) const;

  // The payload by kind. Integers accept the narrower integer codes; the date also the 32-bit.
  int32_t longPayload() const;
  double doublePayload() const;
  KvString textPayload() const;
  int64_t datePayload() const;
  // A 2D point reads with z = 0.
  KvGePoint3d pointPayload() const;
  KvDbObjectId idPayload() const;
  KvArray<uint8_t> bufferPayload() const;
  // The payload of the data type back at its empty value (dates 0, points at the origin).
  void resetPayload();

  int32_t dataType = KvValue::dtUnknown;
  int32_t unitType = KvValue::utNone;
  KvString formatString;
  KvString valueString;
  uint32_t flags = KvValue::kNoValue | KvValue::kNewValue;
};

#endif  // KV_VALUE_IMPL_H
