#include "KvDbSysVarValues.h"

#include "KvCmColor.h"
#include "KvDbDimVarSet.h"
#include "KvDbDxfValueKind.h"
#include "KvError.h"
#include "KvGePoint3d.h"
#include "KvResBuf.h"
#include "KvString.h"
#include "KvSysvarErrors.h"

namespace {

const KvResBuf& present(const KvResBuf* buffer) {
  if (!buffer) throw KvError_InvalidResBuf();
  return *buffer;
}

}  // namespace

double KvDbSysVarValue::real(const KvResBuf* buffer) { return present(buffer).doubleValue(); }

int16_t KvDbSysVarValue::int16(const KvResBuf* buffer) { return present(buffer).int16Value(); }

uint8_t KvDbSysVarValue::int8(const KvResBuf* buffer) { return present(buffer).int8Value(); }

uint8_t KvDbSysVarValue::flag(const KvResBuf* buffer) {
  return present(buffer).boolValue() ? 1 : 0;
}

uint8_t KvDbSysVarValue::boolByte(const KvResBuf* buffer) {
  const KvResBuf& value = present(buffer);
  if (kvdbGroupCodeKind(value.groupCode()) != KvDb::kBool) return value.boolValue() ? 1 : 0;
  const KvResBufPtr copy = KvResBuf::create(value.groupCode());
  copy->assignFrom(&value);
  copy->changeTypeCode(280);  // same storage: the byte is kept
  return copy->int8Value();
}

KvString KvDbSysVarValue::text(const KvResBuf* buffer) { return present(buffer).stringValue(); }

KvGePoint3d KvDbSysVarValue::point(const KvResBuf* buffer) {
  return present(buffer).point3dValue();
}

KvCmColor KvDbSysVarValue::color(const KvResBuf* buffer) {
  const KvResBuf& b = present(buffer);
  if (b.groupCode() == KvResBufCode::kColor) return b.colorValue();
  // A colour index outside 0 (ByBlock) to 257 (none) is a mistake of the caller, not ByBlock:
  // the whole value is tested, so 65537 is not taken as 1 either.
  const KvDb::DxfValueKind kind = kvdbGroupCodeKind(b.groupCode());
  if (kind == KvDb::kInt16 || kind == KvDb::kInt32) {
    const int32_t index = b.intValue();
    if (index < 0 || index > 257) throw kvdbInvalidSysvarIntRangeError(KvString(), 0, 257);
  }
  KvCmColor color;
  if (!kvdbReadColorValue(color, &b)) throw KvError_InvalidResBuf();
  return color;
}
