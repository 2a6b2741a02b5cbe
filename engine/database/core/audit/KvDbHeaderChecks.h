// The value checks of the general header-variable setters. Each check is a small value object
// called with the database, the variable's name and the proposed value; a refused value raises
// KvError_InvalidSysvarValue naming the variable (with the range for the range checks). A name
// is only turned into a string when a value is refused.
#ifndef KV_DB_HEADER_CHECKS_H
#define KV_DB_HEADER_CHECKS_H

#include <cmath>
#include <cstdint>

#include "KvCmColor.h"
#include "KvCmEntityColor.h"
#include "KvDbHeaderVariables.h"
#include "KvDbObjectId.h"
#include "KvString.h"
#include "KvSysVarValueCheck.h"

class KvDbDatabase;

namespace KvDbHeaderCheck {

using Ids = KvDbHeader::DatabaseIds;
using DictionaryOf = KvDbObjectId (KvDbDatabase::*)(bool create);

[[noreturn]] void refuse(const char16_t* name);
[[noreturn]] void refuseOutside(const char16_t* name, int32_t lower, int32_t upper);
[[noreturn]] void refuseOutside(const char16_t* name, double lower, double upper);

struct None {
  template <class T>
  void operator()(KvDbDatabase&, const char16_t*, const T&) const {}
};

// Only the bytes 0 and 1.
struct Flag {
  void operator()(KvDbDatabase&, const char16_t* name, uint8_t value) const {
    if (value > 1) refuseOutside(name, 0, 1);
  }
};

// Both bounds included, compared in the value's own signedness: a 16-bit unsigned value that a
// caller meant as negative lies above the upper bound.
struct Range {
  int32_t lower;
  int32_t upper;
  template <class T>
  void operator()(KvDbDatabase&, const char16_t* name, T value) const {
    if (int64_t(value) < lower || int64_t(value) > upper) refuseOutside(name, lower, upper);
  }
};

// Both bounds included, compared exactly.
struct RealRange {
  double lower;
  double upper;
  void operator()(KvDbDatabase&, const char16_t* name, double value) const {
    KvSysVarValueCheck::requireRealInRange(name, value, lower, upper);
  }
};

// Accepts 1e-10 beyond each bound, so that a value rounded on its way from text passes; the
// error names the plain bounds.
struct WidenedRealRange {
  double lower;
  double upper;
  void operator()(KvDbDatabase&, const char16_t* name, double value) const {
    if (!(value >= lower - 1e-10 && value <= upper + 1e-10)) refuseOutside(name, lower, upper);
  }
};

// The conditions on a double refuse what is not a finite number too: a NaN or an infinity
// passes ordered tests and would then be written to files.
struct NotNegative {
  void operator()(KvDbDatabase&, const char16_t* name, double value) const {
    if (!(value >= 0.0) || std::isinf(value)) refuse(name);
  }
};

struct Positive {
  void operator()(KvDbDatabase&, const char16_t* name, double value) const {
    if (!(value > 0.0) || std::isinf(value)) refuse(name);
  }
};

// PDMODE: a shape 0 to 4, optionally with the circle (32) and square (64) bits.
struct PointDisplayMode {
  void operator()(KvDbDatabase&, const char16_t* name, int16_t value) const {
    if (uint32_t(int32_t(value) & ~0x60) > 4) refuse(name);
  }
};

struct NonZero {
  void operator()(KvDbDatabase&, const char16_t* name, int16_t value) const {
    if (value == 0) refuse(name);
  }
};

// One of the standard lineweights or ByLayer (-1), ByBlock (-2), Default (-3).
struct LineWeight {
  void operator()(KvDbDatabase&, const char16_t* name, int32_t value) const;
};

// A record of one of this database's symbol tables: the id's owner must be the table whose id
// the database keeps. Records of another database have another owner.
struct TableRecord {
  KvDbObjectId Ids::*table;
  bool acceptNull;
  void operator()(KvDbDatabase& database, const char16_t* name, KvDbObjectId value) const;
};

// An entry of one of the database's dictionaries, which the lookup makes when it is missing.
struct DictionaryEntry {
  DictionaryOf dictionary;
  bool acceptNull;
  void operator()(KvDbDatabase& database, const char16_t* name, KvDbObjectId value) const;
};

struct ColorNotNone {
  void operator()(KvDbDatabase&, const char16_t* name, const KvCmColor& value) const {
    if (value.methodCode() == KvCmEntityColor::kNone) refuse(name);
  }
};

// Method 3 is what the text "." stands for; no entity can be given it.
struct TransparencyNotMethod3 {
  void operator()(KvDbDatabase&, const char16_t* name, KvCmTransparency value) const {
    if (value.method() == 3) refuse(name);
  }
};

// Refuses everything while the database's ANNOTATIVEDWG lock is held, else 0 or 1.
struct AnnotativeDwg {
  void operator()(KvDbDatabase& database, const char16_t* name, int8_t value) const {
    KvSysVarValueCheck::requireAnnotativeDwgValue(name, database, value);
  }
};

// One of the record checks of KvSysVarValueCheck, run on {name, this database, the id}.
using RecordRule = void (KvSysVarValueCheck::*)() const;
struct Record {
  RecordRule rule;
  void operator()(KvDbDatabase& database, const char16_t* name, KvDbObjectId value) const {
    (KvSysVarValueCheck(name, &database, value).*rule)();
  }
};

// MLEADERSCALE: not negative, and only 0 while the current multileader style is annotative.
struct MLeaderScale {
  void operator()(KvDbDatabase& database, const char16_t* name, double value) const;
};

// The spellings of the accessor list.
constexpr None none() { return {}; }
constexpr Flag flag() { return {}; }
constexpr Range range(int32_t lower, int32_t upper) { return {lower, upper}; }
constexpr RealRange realRange(double lower, double upper) { return {lower, upper}; }
constexpr WidenedRealRange widenedRealRange(double lower, double upper) { return {lower, upper}; }
constexpr NotNegative notNegative() { return {}; }
constexpr Positive positive() { return {}; }
constexpr PointDisplayMode pointDisplayMode() { return {}; }
constexpr NonZero nonZero() { return {}; }
constexpr LineWeight lineWeight() { return {}; }
constexpr TableRecord tableRecord(KvDbObjectId Ids::*table) { return {table, false}; }
constexpr TableRecord tableRecordOrNull(KvDbObjectId Ids::*table) { return {table, true}; }
constexpr DictionaryEntry dictionaryEntry(DictionaryOf d) { return {d, false}; }
constexpr DictionaryEntry dictionaryEntryOrNull(DictionaryOf d) { return {d, true}; }
constexpr ColorNotNone colorNotNone() { return {}; }
constexpr TransparencyNotMethod3 transparencyNotMethod3() { return {}; }
constexpr AnnotativeDwg annotativeDwg() { return {}; }
constexpr Record ucsRecord() { return {&KvSysVarValueCheck::requireUcsRecord}; }
constexpr Record mlineStyle() { return {&KvSysVarValueCheck::requireMlineStyle}; }
constexpr Record tableStyle() { return {&KvSysVarValueCheck::requireTableStyle}; }
constexpr Record mleaderStyle() { return {&KvSysVarValueCheck::requireMLeaderStyle}; }
constexpr Record detailViewStyle() { return {&KvSysVarValueCheck::requireDetailViewStyle}; }
constexpr Record sectionViewStyle() { return {&KvSysVarValueCheck::requireSectionViewStyle}; }
constexpr Record plotStyleNameOrNull() { return {&KvSysVarValueCheck::requirePlotStyleNameOrNull}; }
constexpr Record visualStyleOrNull() { return {&KvSysVarValueCheck::requireVisualStyleOrNull}; }
constexpr Record materialOrNull() { return {&KvSysVarValueCheck::requireMaterialOrNull}; }
constexpr MLeaderScale mleaderScale() { return {}; }

}  // namespace KvDbHeaderCheck

#endif  // KV_DB_HEADER_CHECKS_H
