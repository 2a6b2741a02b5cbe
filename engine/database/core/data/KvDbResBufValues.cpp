#include "KvDbResBufValues.h"

#include <cstdint>

#include "KvDbDxfValueKind.h"
#include "KvError.h"
#include "KvResBuf.h"
#include "KvResult.h"

namespace {
// The last colour index that names something: 256 is by layer, 257 none.
constexpr int32_t kLastColorIndex = 257;

const KvResBuf& required(const KvResBuf* buffer) {
  if (!buffer) throw KvError(eNullObjectPointer);
  return *buffer;
}
}  // namespace

KvString kvdbStringOfResBuf(const KvResBuf* buffer) { return required(buffer).stringValue(); }

KvCmColor kvdbColorOfResBuf(const KvResBuf* buffer) {
  const KvResBuf& item = required(buffer);
  if (item.groupCode() == KvResBufCode::kColor) return item.colorValue();
  const KvDb::DxfValueKind kind = kvdbGroupCodeKind(item.groupCode());
  if (kind != KvDb::kInt16 && kind != KvDb::kInt32) throw KvError_InvalidResBuf();
  int32_t index = item.int16Value();
  if (index < 0 || index > kLastColorIndex) index = 0;
  KvCmColor color;
  color.setIndexColor(int16_t(index));
  return color;
}
