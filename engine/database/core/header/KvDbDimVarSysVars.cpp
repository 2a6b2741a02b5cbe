#include "KvDbDimVarSysVars.h"

#include <cstdint>
#include <type_traits>

#include "KvCmColor.h"
#include "KvDbDatabase.h"
#include "KvDbDimVarSet.h"
#include "KvDbSysVarValues.h"
#include "KvString.h"
#include "KvSysvarErrors.h"

namespace {

namespace Kind = KvDbDimVarKind;

template <class K>
typename K::Type valueOf(const KvResBuf* buffer) {
  if constexpr (std::is_same_v<K, Kind::Real>) {
    return KvDbSysVarValue::real(buffer);
  } else if constexpr (std::is_same_v<K, Kind::Int16>) {
    return KvDbSysVarValue::int16(buffer);
  } else if constexpr (std::is_same_v<K, Kind::LineWeight>) {
    return int32_t(KvDbSysVarValue::int16(buffer));
  } else if constexpr (std::is_same_v<K, Kind::Int8>) {
    return KvDbSysVarValue::int8(buffer);
  } else if constexpr (std::is_same_v<K, Kind::Flag>) {
    return KvDbSysVarValue::flag(buffer);
  } else if constexpr (std::is_same_v<K, Kind::Text>) {
    return KvDbSysVarValue::text(buffer);
  } else {
    static_assert(std::is_same_v<K, Kind::Color>);
    return KvDbSysVarValue::color(buffer);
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
