#include "KvDbSysVarValues.h"

#include "KvCmColor.h"
#include "KvDbDimVarSet.h"
#include "KvError.h"
#include "KvGePoint3d.h"
#include "KvResBuf.h"
#include "KvString.h"

namespace {

const KvResBuf& present(const KvResBuf* buffer) {
  if (!buffer) throw KvError(eInvalidResBuf);
  return *buffer;
}

}  // namespace

double KvDbSysVarValue::real(const KvResBuf* buffer) { return present(buffer).doubleValue(); }

int16_t KvDbSysVarValue::int16(const KvResBuf* buffer) { return present(buffer).int16Value(); }

uint8_t KvDbSysVarValue::int8(const KvResBuf* buffer) { return present(buffer).int8Value(); }

uint8_t KvDbSysVarValue::flag(const KvResBuf* buffer) {
  return present(buffer).boolValue() ? 1 : 0;
}

KvString KvDbSysVarValue::text(const KvResBuf* buffer) { return present(buffer).stringValue(); }

KvGePoint3d KvDbSysVarValue::point(const KvResBuf* buffer) {
  return present(buffer).point3dValue();
}

KvCmColor KvDbSysVarValue::color(const KvResBuf* buffer) {
  const KvResBuf& b = present(buffer);
  if (b.groupCode() == KvResBufCode::kColor) return b.colorValue();
  KvCmColor color;
  if (!kvdbReadColorValue(color, &b)) throw KvError(eInvalidResBuf);
  return color;
}
