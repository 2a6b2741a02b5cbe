#include "KvDbHeaderSysVars.h"

#include <cstdint>
#include <type_traits>

#include "KvCmColor.h"
#include "KvDbDatabase.h"
#include "KvDbSysVarValues.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvString.h"

namespace {

// The value of each kind as the setters take it. Integers keep their sign when the setter is
// wider (MEASUREMENT, TIMEZONE, LOFTPARAM...), so a negative value reaches the setter's check
// as itself.
struct Real {
  static double read(const KvResBuf* b) { return KvDbSysVarValue::real(b); }
};
struct Int16 {
  static int16_t read(const KvResBuf* b) { return KvDbSysVarValue::int16(b); }
};
struct Int8 {
  static int8_t read(const KvResBuf* b) { return int8_t(KvDbSysVarValue::int8(b)); }
};
struct Flag {
  static uint8_t read(const KvResBuf* b) { return KvDbSysVarValue::flag(b); }
};
struct Text {
  static KvString read(const KvResBuf* b) { return KvDbSysVarValue::text(b); }
};
struct Color {
  static KvCmColor read(const KvResBuf* b) { return KvDbSysVarValue::color(b); }
};
struct Point {
  static KvGePoint2d read(const KvResBuf* b) {
    const KvGePoint3d p = KvDbSysVarValue::point(b);
    return KvGePoint2d(p.x, p.y);
  }
};

template <class Param>
using Plain = std::remove_cvref_t<Param>;

// Calls the setter with the value converted to the setter's own parameter type.
template <class Kind, class Param>
void assignFrom(KvDbDatabase* database, void (KvDbDatabase::*setter)(Param), KvResBuf* value) {
  if (!database) return;
  (database->*setter)(Plain<Param>(Kind::read(value)));
}

}  // namespace

#define KV_HV_CALLBACK(NAME, KIND)                                    \
  void kvdbSysVarSet##NAME(KvDbDatabase* database, KvResBuf* value) { \
    assignFrom<KIND>(database, &KvDbDatabase::assign##NAME, value);   \
  }
#include "KvDbHeaderSysVarList.inc"
