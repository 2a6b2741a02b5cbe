// The database's dimension-variable getters and setters, made from KvDbDimVarList.inc and the
// table of value checks below, and the replay of their undo records.
#include "KvDbDimVarSetters.h"

#include <cmath>
#include <iterator>
#include <limits>
#include <type_traits>
#include <utility>

#include "KvCmColor.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDimVarSet.h"
#include "KvDbHeaderSetter.h"
#include "KvDbObjectId.h"
#include "KvDbUndoFiler.h"
#include "KvError.h"
#include "KvRxEvent.h"
#include "KvString.h"
#include "KvDbSysVarCheck.h"

namespace {

namespace Kind = KvDbDimVarKind;

enum DimVarPosition : int32_t {
#define KV_DB_DIMVAR(NAME, field, kind, code, imperial, metric) k##NAME,
#include "KvDbDimVarList.inc"
  kDimVarCount
};

enum class Check : uint8_t {
  kNone,
  kIntRange,
  kRealRange,
  kNotNegative,
  kPositive,
  kLineWeight,
  kBlockRecord,
  kTextStyleRecord,
  kLinetypeRecord,
};

// What a setter accepts. A real range may admit a little more than the range its error names.
struct Rule {
  DimVarPosition position;
  Check check;
  double lower = 0;
  double upper = 0;
  double namedLower = 0;
  double namedUpper = 0;
};

constexpr Rule any(DimVarPosition p) { return {p, Check::kNone}; }
constexpr Rule ints(DimVarPosition p, int32_t lower, int32_t upper) {
  return {p, Check::kIntRange, double(lower), double(upper), double(lower), double(upper)};
}
constexpr Rule reals(DimVarPosition p, double lower, double upper) {
  return {p, Check::kRealRange, lower, upper, lower, upper};
}
constexpr Rule only(DimVarPosition p, Check check) { return {p, check}; }

constexpr double kLargestReal = std::numeric_limits<double>::max();
constexpr double kSmallestNormal = std::numeric_limits<double>::min();
constexpr double kFiveDegrees = 0.08726646259971647;
constexpr double kHalfPi = 1.5707963267948966;
// Drawings store the jog angle after unit conversions; the accepted range is widened by this
// much at both ends so that 5 degrees and a right angle read back from a file still pass.
constexpr double kJogAngleSlack = 1e-10;

// In the order of KvDbDimVarList.inc; the static_asserts below hold the two together.
constexpr Rule kRules[] = {
    ints(kDIMADEC, 0, 8),
    any(kDIMALT),
    ints(kDIMALTD, 0, 8),
    reals(kDIMALTF, kSmallestNormal, kLargestReal),
    reals(kDIMALTRND, 0, kLargestReal),
    ints(kDIMALTTD, 0, 8),
    ints(kDIMALTTZ, 0, 15),
    ints(kDIMALTU, 1, 8),
    ints(kDIMALTZ, 0, 15),
    any(kDIMAPOST),
    reals(kDIMASZ, 0, kLargestReal),
    ints(kDIMATFIT, 0, 3),
    ints(kDIMAUNIT, 0, 4),
    ints(kDIMAZIN, 0, 3),
    only(kDIMBLK, Check::kBlockRecord),
    only(kDIMBLK1, Check::kBlockRecord),
    only(kDIMBLK2, Check::kBlockRecord),
    any(kDIMCEN),
    any(kDIMCLRD),
    any(kDIMCLRE),
    any(kDIMCLRT),
    ints(kDIMDEC, 0, 8),
    reals(kDIMDLE, 0, kLargestReal),
    only(kDIMDLI, Check::kNotNegative),
    any(kDIMDSEP),
    only(kDIMEXE, Check::kNotNegative),
    only(kDIMEXO, Check::kNotNegative),
    ints(kDIMFRAC, 0, 2),
    any(kDIMGAP),
    ints(kDIMJUST, 0, 4),
    only(kDIMLDRBLK, Check::kBlockRecord),
    any(kDIMLFAC),
    any(kDIMLIM),
    ints(kDIMLUNIT, 1, 6),
    only(kDIMLWD, Check::kLineWeight),
    only(kDIMLWE, Check::kLineWeight),
    any(kDIMPOST),
    only(kDIMRND, Check::kNotNegative),
    any(kDIMSAH),
    only(kDIMSCALE, Check::kNotNegative),
    any(kDIMSD1),
    any(kDIMSD2),
    any(kDIMSE1),
    any(kDIMSE2),
    any(kDIMSOXD),
    ints(kDIMTAD, 0, 4),
    ints(kDIMTDEC, 0, 8),
    only(kDIMTFAC, Check::kPositive),
    any(kDIMTIH),
    any(kDIMTIX),
    any(kDIMTM),
    ints(kDIMTMOVE, 0, 2),
    any(kDIMTOFL),
    any(kDIMTOH),
    any(kDIMTOL),
    ints(kDIMTOLJ, 0, 2),
    any(kDIMTP),
    only(kDIMTSZ, Check::kNotNegative),
    any(kDIMTVP),
    only(kDIMTXSTY, Check::kTextStyleRecord),
    only(kDIMTXT, Check::kPositive),
    ints(kDIMTZIN, 0, 15),
    any(kDIMUPT),
    ints(kDIMZIN, 0, 15),
    any(kDIMFXL),
    ints(kDIMFXLON, 0, 1),
    {kDIMJOGANG, Check::kRealRange, kFiveDegrees - kJogAngleSlack, kHalfPi + kJogAngleSlack,
     kFiveDegrees, kHalfPi},
    ints(kDIMTFILL, 0, 2),
    any(kDIMTFILLCLR),
    ints(kDIMARCSYM, 0, 2),
    only(kDIMLTYPE, Check::kLinetypeRecord),
    only(kDIMLTEX1, Check::kLinetypeRecord),
    only(kDIMLTEX2, Check::kLinetypeRecord),
    ints(kDIMTXTDIRECTION, 0, 1),
    any(kDIMMZF),
    any(kDIMMZS),
    any(kDIMALTMZF),
    any(kDIMALTMZS),
};

static_assert(std::size(kRules) == kDimVarCount);
static_assert(kKvDbLastDimVarUndoCode - kKvDbFirstDimVarUndoCode + 1 == kDimVarCount);

constexpr bool rulesFollowTheList() {
  for (int32_t i = 0; i < kDimVarCount; ++i)
    if (kRules[i].position != i) return false;
  return true;
}
static_assert(rulesFollowTheList());

// --- value checks -------------------------------------------------------------------------------

// How wide each variable's integer is: the range checks compare in that width.
enum class Width : uint8_t { kNotInteger, kInt16, kInt8, kFlag };

template <class K>
constexpr Width widthOf() {
  if constexpr (std::is_same_v<K, Kind::Int16>) return Width::kInt16;
  if constexpr (std::is_same_v<K, Kind::Int8>) return Width::kInt8;
  if constexpr (std::is_same_v<K, Kind::Flag>) return Width::kFlag;
  return Width::kNotInteger;
}

constexpr Width kWidths[] = {
#define KV_DB_DIMVAR(NAME, field, kind, code, imperial, metric) widthOf<Kind::kind>(),
#include "KvDbDimVarList.inc"
};
static_assert(std::size(kWidths) == kDimVarCount);

// The null id passes; any other must be a record, not erased, of this database's own table.
void checkRecord(const Rule& rule, const char16_t* name, KvDbObjectId id, KvDbDatabase& database) {
  const KvDbSysVarCheck check(name, &database);
  switch (rule.check) {
    case Check::kBlockRecord:
      check.blockId(id);
      return;
    case Check::kTextStyleRecord:
      check.textStyleId(id, true);
      return;
    case Check::kLinetypeRecord:
      check.linetypeId(id, true);
      return;
    default:
      return;
  }
}

// What is not a finite number is refused by every real, with the error of its check: no
// dimension variable has a meaning for it, a NaN would never compare equal to itself in the
// unchanged test, and either would be written to files as it stands.
void checkReal(const Rule& rule, const char16_t* name, double v) {
  const KvDbSysVarCheck check(name, nullptr);
  switch (rule.check) {
    case Check::kRealRange:
      if (rule.lower == rule.namedLower && rule.upper == rule.namedUpper)
        check.doubleInRange(v, rule.lower, rule.upper);
      else
        check.doubleInRangeTol(v, rule.namedLower, rule.namedUpper);
      return;
    case Check::kNotNegative:
      check.nonNegative(v);
      return;
    case Check::kPositive:
      check.positive(v);
      return;
    default:
      if (!std::isfinite(v)) check.refuse();
      return;
  }
}

// 16-bit values compare as unsigned 16-bit numbers, 8-bit ones and the two ranged flags on
// their low byte.
void checkInteger(const Rule& rule, const char16_t* name, int32_t v) {
  const KvDbSysVarCheck check(name, nullptr);
  if (rule.check == Check::kLineWeight) check.lineWeight(v, true);
  if (rule.check != Check::kIntRange) return;
  const int32_t lower = int32_t(rule.lower);
  const int32_t upper = int32_t(rule.upper);
  switch (kWidths[rule.position]) {
    case Width::kFlag:
      check.isBool(v & 0xFF);
      return;
    case Width::kInt8:
      check.uint8InRange(uint8_t(v), uint8_t(lower), uint8_t(upper));
      return;
    default:
      check.int16InRange(int16_t(v), int16_t(lower), int16_t(upper));
      return;
  }
}

template <class K>
void checkValue(const Rule& rule, const char16_t* name, const typename K::Type& v,
                KvDbDatabase& database) {
  if constexpr (std::is_same_v<K, Kind::Real>)
    checkReal(rule, name, v);
  else if constexpr (std::is_same_v<K, Kind::Id>)
    checkRecord(rule, name, v, database);
  else if constexpr (std::is_integral_v<typename K::Type>)
    checkInteger(rule, name, int32_t(v));
}

// --- unchanged test and undo operands -----------------------------------------------------------

// Texts compare code unit by code unit, so a change of letter case is a change.
template <class T>
bool sameValue(const T& stored, const T& v) {
  if constexpr (std::is_same_v<T, KvString>)
    return stored.compareCodeUnits(v) == 0;
  else
    return stored == v;
}

// Flags and 8-bit values travel as 16-bit integers so that every byte value comes back; the
// lineweights travel whole.
template <class K>
void writeOldValue(KvDbUndoFiler& filer, const typename K::Type& v) {
  if constexpr (std::is_same_v<K, Kind::Real>) {
    filer.writeDouble(v);
  } else if constexpr (std::is_same_v<K, Kind::LineWeight>) {
    filer.writeInt32(v);
  } else if constexpr (std::is_same_v<K, Kind::Text>) {
    filer.writeString(v);
  } else if constexpr (std::is_same_v<K, Kind::Id>) {
    filer.writeObjectId(v);
  } else if constexpr (std::is_same_v<K, Kind::Color>) {
    filer.writeInt32(int32_t(v.packedColor()));
    filer.writeString(v.colorNameValue());
    filer.writeString(v.bookNameValue());
  } else {
    filer.writeInt16(int16_t(v));
  }
}

template <class K>
typename K::Type readOldValue(KvDbUndoFiler& filer) {
  if constexpr (std::is_same_v<K, Kind::Real>) {
    return filer.readDouble();
  } else if constexpr (std::is_same_v<K, Kind::LineWeight>) {
    return filer.readInt32();
  } else if constexpr (std::is_same_v<K, Kind::Text>) {
    return filer.readString();
  } else if constexpr (std::is_same_v<K, Kind::Id>) {
    return filer.readObjectId();
  } else if constexpr (std::is_same_v<K, Kind::Color>) {
    KvCmColor color;
    color.setPackedColor(uint32_t(filer.readInt32()));
    const KvString colorName = filer.readString();
    const KvString bookName = filer.readString();
    color.assignNames(colorName, bookName);
    return color;
  } else if constexpr (std::is_same_v<K, Kind::Int16>) {
    return filer.readInt16();
  } else {
    const int16_t v = filer.readInt16();
    if (v < 0 || v > 0xFF) throw KvError(eInvalidInput);
    return uint8_t(v);
  }
}

// --- the protocol -------------------------------------------------------------------------------

struct Variable {
  DimVarPosition position;
  const char16_t* lowerName;
  KvDbHeaderSetter::Variable announced;
};

// The protocol of the general setters, with the error naming the variable in lower case. The
// check is skipped while an undo puts back what was stored before, which may be a value read
// from a file that the check would refuse: refusing it would leave the undo half done. The
// will-change notifications come before the write check and the undo record, so a reactor that
// refuses the change leaves no record of a change that did not happen.
template <class K>
void assignVariable(KvDbDatabase& database, const Variable& var,
                    typename K::Type KvDbDimVarSet::*member, typename K::Type value) {
  KvDbDatabaseImpl* db = database.databaseImpl();
  if (!database.isBeingUndone() && !(db->flags_ & KvDbUndoFlags::kApplyingUndo))
    checkValue<K>(kRules[var.position], var.lowerName, value, database);
  typename K::Type& stored = db->header_.dim.*member;
  if (sameValue(stored, value)) return;
  KvDbHeaderSetter::commit(
      &database, var.announced, [&](KvDbUndoFiler& undo) { writeOldValue<K>(undo, stored); },
      [&] { stored = std::move(value); });
}

#define KV_DB_DIMVAR(NAME, field, kind, code, imperial, metric) \
  constexpr Variable kVar##NAME{                                \
      k##NAME,                                                  \
      u"" #field,                                               \
      {u"" #NAME, int16_t(kKvDbFirstDimVarUndoCode + k##NAME),  \
       &KvDbDatabaseImpl::fireWillChange##NAME, &KvDbDatabaseImpl::fireChanged##NAME}};
#include "KvDbDimVarList.inc"

using Replay = void (*)(KvDbDatabase&, KvDbUndoFiler&);

constexpr Replay kReplays[] = {
#define KV_DB_DIMVAR(NAME, field, kind, code, imperial, metric) \
  [](KvDbDatabase& database, KvDbUndoFiler& filer) {            \
    database.assign##NAME(readOldValue<Kind::kind>(filer));     \
  },
#include "KvDbDimVarList.inc"
};
static_assert(std::size(kReplays) == kDimVarCount);

}  // namespace

#define KV_DB_DIMVAR(NAME, field, kind, code, imperial, metric)                                    \
  Kind::kind::Type KvDbDatabase::fetch##NAME() const { return databaseImpl()->header_.dim.field; } \
  void KvDbDatabase::assign##NAME(Kind::kind::Type value) {                                        \
    assignVariable<Kind::kind>(*this, kVar##NAME, &KvDbDimVarSet::field, std::move(value));        \
  }
#include "KvDbDimVarList.inc"

int32_t KvDbDatabase::fetchDIMFIT() const { return databaseImpl()->header_.dim.dimfit(); }
int32_t KvDbDatabase::fetchDIMUNIT() const { return databaseImpl()->header_.dim.dimunit(); }
void KvDbDatabase::assignDIMFIT(int32_t value) { databaseImpl()->header_.dim.setDimfit(value); }
void KvDbDatabase::assignDIMUNIT(int32_t value) { databaseImpl()->header_.dim.setDimunit(value); }

bool kvdbReplayDimVarUndo(KvDbDatabase& database, int16_t code, KvDbUndoFiler& filer) {
  if (code < kKvDbFirstDimVarUndoCode || code > kKvDbLastDimVarUndoCode) return false;
  kReplays[code - kKvDbFirstDimVarUndoCode](database, filer);
  return true;
}

void kvdbCheckDimVarValue(int32_t position, const char16_t* name, double value, KvDbDatabase*) {
  if (position < 0 || position >= kDimVarCount) throw KvError(eInvalidIndex);
  checkReal(kRules[position], name, value);
}

void kvdbCheckDimVarValue(int32_t position, const char16_t* name, int32_t value, KvDbDatabase*) {
  if (position < 0 || position >= kDimVarCount) throw KvError(eInvalidIndex);
  checkInteger(kRules[position], name, value);
}

void kvdbCheckDimVarValue(int32_t position, const char16_t* name, KvDbObjectId value,
                          KvDbDatabase* database) {
  if (position < 0 || position >= kDimVarCount) throw KvError(eInvalidIndex);
  if (value.isNull()) return;
  KvDbDatabase* db = database ? database : value.owningDatabase();
  if (!db) KvDbSysVarCheck(name, nullptr).refuse();
  checkRecord(kRules[position], name, value, *db);
}
