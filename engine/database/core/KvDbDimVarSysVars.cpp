#include "KvDbDimVarSysVars.h"

#include <cstdint>
#include <type_traits>

#include "KvCmColor.h"
#include "KvDbDatabase.h"
#include "KvDbDimVarSet.h"
#include "KvError.h"
#include "KvResBuf.h"
#include "KvString.h"
#include "KvSysvarErrors.h"

namespace {

namespace Kind = KvDbDimVarKind;

template <class K>
typename K::Type valueOf(const KvResBuf* buffer) {
  if (!buffer) throw KvError(eInvalidResBuf);
  if constexpr (std::is_same_v<K, Kind::Real>) {
    return buffer->doubleValue();
  } else if constexpr (std::is_same_v<K, Kind::Int16>) {
    return buffer->int16Value();
  } else if constexpr (std::is_same_v<K, Kind::LineWeight>) {
    return int32_t(buffer->int16Value());
  } else if constexpr (std::is_same_v<K, Kind::Int8>) {
    return buffer->int8Value();
  } else if constexpr (std::is_same_v<K, Kind::Flag>) {
    return uint8_t(buffer->boolValue() ? 1 : 0);
  } else if constexpr (std::is_same_v<K, Kind::Text>) {
    return buffer->stringValue();
  } else {
    static_assert(std::is_same_v<K, Kind::Color>);
    if (buffer->groupCode() == KvResBufCode::kColor) return buffer->colorValue();
    KvCmColor color;
    if (!kvdbReadColorValue(color, buffer)) throw KvError(eInvalidResBuf);
    return color;
  }
}

}  // namespace

#define KV_DB_DIMVAR_CALLBACK(NAME, kind)                             \
  void kvdbSysVarSet##NAME(KvDbDatabase* database, KvResBuf* value) { \
    if (database) database->assign##NAME(valueOf<Kind::kind>(value)); \
  }
#define KV_DB_DIMVAR_CALLBACK_Real(NAME) KV_DB_DIMVAR_CALLBACK(NAME, Real)
#define KV_DB_DIMVAR_CALLBACK_Int16(NAME) KV_DB_DIMVAR_CALLBACK(NAME, Int16)
#define KV_DB_DIMVAR_CALLBACK_Int8(NAME) KV_DB_DIMVAR_CALLBACK(NAME, Int8)
#define KV_DB_DIMVAR_CALLBACK_Flag(NAME) KV_DB_DIMVAR_CALLBACK(NAME, Flag)
#define KV_DB_DIMVAR_CALLBACK_LineWeight(NAME) KV_DB_DIMVAR_CALLBACK(NAME, LineWeight)
#define KV_DB_DIMVAR_CALLBACK_Text(NAME) KV_DB_DIMVAR_CALLBACK(NAME, Text)
#define KV_DB_DIMVAR_CALLBACK_Color(NAME) KV_DB_DIMVAR_CALLBACK(NAME, Color)
#define KV_DB_DIMVAR_CALLBACK_Id(NAME)
#define KV_DB_DIMVAR(NAME, field, kind, code, imperial, metric) KV_DB_DIMVAR_CALLBACK_##kind(NAME)
#include "KvDbDimVarList.inc"

void kvdbSysVarSetDIMADECChecked(KvDbDatabase* database, KvResBuf* value) {
  if (!database) return;
  int16_t v = valueOf<Kind::Int16>(value);
  if (v < -1 || v > 8) throw kvdbInvalidSysvarIntRangeError(u"dimadec", -1, 8);
  if (v == -1) v = database->fetchDIMDEC();
  database->assignDIMADEC(v);
}
