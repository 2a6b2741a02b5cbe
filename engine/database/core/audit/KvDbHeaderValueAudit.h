// Short-lived checkers of one stored value each, used by the audit of the header variables and
// of dimension-variable sets. A checker copies the value and its default when it is made; a
// check that refuses the value reports one error (object text, value text, validation text,
// default text) and, only while the audit fixes, stores the default in place. The store is raw:
// no setter, no notification, no undo record. No check raises an error for a refused value.
#ifndef KV_DB_HEADER_VALUE_AUDIT_H
#define KV_DB_HEADER_VALUE_AUDIT_H

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "KvCmColor.h"
#include "KvCmEntityColor.h"
#include "KvDbMessageText.h"
#include "KvDbObjectId.h"
#include "KvString.h"

class KvAuditInfo;
class KvDbDatabase;
class KvDbObject;

// Message numbers of the audit texts in the host's message table.
namespace KvDbAuditMsg {
inline constexpr int32_t kDatabaseHeader = 500;
inline constexpr int32_t kDictionaryName = 503;
inline constexpr int32_t kLayoutId = 522;
inline constexpr int32_t kLayoutInvalidBlock = 523;
inline constexpr int32_t kLayoutNotPointedBack = 524;
inline constexpr int32_t kSystemVariable = 525;
inline constexpr int32_t kNotInTable = 529;
inline constexpr int32_t kShapeFile = 530;
inline constexpr int32_t kNotPositive = 536;
inline constexpr int32_t kNegative = 537;
inline constexpr int32_t kEqualToZero = 540;
inline constexpr int32_t kNotIntRange = 541;
inline constexpr int32_t kNotRealRange = 542;
inline constexpr int32_t kInvalid = 546;
inline constexpr int32_t kSetToReal = 551;
inline constexpr int32_t kSetToInt = 552;
inline constexpr int32_t kSetToText = 553;
inline constexpr int32_t kSetToFalse = 560;
inline constexpr int32_t kSetToTrue = 561;
inline constexpr int32_t kSetToNull = 562;
inline constexpr int32_t kRemoved = 565;
inline constexpr int32_t kRepaired = 567;
inline constexpr int32_t kColorIndex = 570;
inline constexpr int32_t kColorIndexRange = 572;
inline constexpr int32_t kBareName = 575;
inline constexpr int32_t kNamedValue = 577;
inline constexpr int32_t kReactorId = 584;
inline constexpr int32_t kExtensionDictionaryId = 585;
inline constexpr int32_t kOwnerId = 586;
inline constexpr int32_t kTransparencyByLayer = 597;
inline constexpr int32_t kMaterialByLayer = 600;
inline constexpr int32_t kEntryObject = 735;
inline constexpr int32_t kNamedWithKey = 821;
inline constexpr int32_t kInvalidClassType = 822;
inline constexpr int32_t kCannotCast = 850;
inline constexpr int32_t kAuditFailed = 854;
inline constexpr int32_t kCyclicReference = 855;
inline constexpr int32_t kAuditing = 864;
inline constexpr int32_t kDuplicateOwnership = 879;
}  // namespace KvDbAuditMsg

// True when the object derives from the class registered under the name; also true when no such
// class is registered, because then nothing can be told about it.
bool kvdbIsOfNamedClassIfKnown(const KvDbObject* object, const KvString& className);

// What every checker shares: its texts, the audit information and the report. Nearly every value
// passes, so the texts are made only when a report or a caller asks for them.
class KvDbHeaderValueAuditBase {
 public:
  // Without an owner the texts are "Database header" and System Variable "NAME"; with one, the
  // owner's description and the bare name. The owner must be open.
  KvDbHeaderValueAuditBase(KvDbDatabase* database, const KvString& name, KvAuditInfo& info,
                           const KvDbObject* owner);
  // The same for a name that outlives the checker (the audits' literal names): it becomes a
  // string only when a check needs one.
  KvDbHeaderValueAuditBase(KvDbDatabase* database, const char16_t* name, KvAuditInfo& info,
                           const KvDbObject* owner);
  KvDbHeaderValueAuditBase(const KvDbHeaderValueAuditBase&) = delete;
  KvDbHeaderValueAuditBase& operator=(const KvDbHeaderValueAuditBase&) = delete;

  const KvString& name() const;
  KvDbDatabase* database() const { return database_; }
  KvAuditInfo& auditInfo() const { return info_; }
  const KvString& objectText() const;
  const KvString& valueText() const;
  bool isFixing() const;

 protected:
  // Counts one error, prints it and, when the audit fixes, counts one fix; true when the caller
  // must store its replacement.
  bool reportInvalid(const KvString& validation, const KvString& defaultText);

  KvDbDatabase* database_;
  KvAuditInfo& info_;

 private:
  void makeTexts() const;

  mutable const char16_t* literalName_ = nullptr;
  const KvDbObject* owner_;
  mutable KvString name_;
  mutable KvString objectText_;
  mutable KvString valueText_;
  mutable bool textsMade_ = false;
};

template <class T>
class KvDbHeaderValueAudit : public KvDbHeaderValueAuditBase {
 public:
  KvDbHeaderValueAudit(KvDbDatabase* database, const KvString& name, T* value,
                       const T& defaultValue, KvAuditInfo& info, const KvDbObject* owner = nullptr)
      : KvDbHeaderValueAuditBase(database, name, info, owner),
        value_(value),
        copy_(load(value)),
        default_(defaultValue) {}
  // The name must outlive the checker.
  KvDbHeaderValueAudit(KvDbDatabase* database, const char16_t* name, T* value,
                       const T& defaultValue, KvAuditInfo& info, const KvDbObject* owner = nullptr)
      : KvDbHeaderValueAuditBase(database, name, info, owner),
        value_(value),
        copy_(load(value)),
        default_(defaultValue) {}

  // Reals. Every bound is inclusive; a NaN keeps every rule.
  void checkRange(double lower, double upper) requires std::is_same_v<T, double>;
  // The bounds widened by 1e-10; the report names the plain bounds.
  void checkRangeWithTolerance(double lower, double upper) requires std::is_same_v<T, double>;
  void checkPositive() requires std::is_same_v<T, double>;
  void checkGreaterThan(double bound) requires std::is_same_v<T, double>;
  void checkNotLessThan(double bound) requires std::is_same_v<T, double>;
  // The dimension variables' "not below 0", reported as "Not >=0".
  void checkRealNotNegative() requires std::is_same_v<T, double> { checkNotLessThan(0.0); }

  // Integers of 8, 16 and 32 bits (flags included), compared signed.
  void checkRange(int32_t lower, int32_t upper) requires(std::is_integral_v<T>);
  // 8-bit flags: 0 or 1. A bool field is read as its byte, so a damaged one is seen too.
  void checkBoolean() requires(sizeof(T) == 1 && std::is_integral_v<T>);
  // 8-bit values compared unsigned.
  void checkUInt8Range(int32_t lower,
                       int32_t upper) requires(sizeof(T) == 1 && std::is_integral_v<T>);
  // 16-bit values compared unsigned: a negative value counts as 32768 or more.
  void checkRangeUnsigned(int32_t lower,
                          int32_t upper) requires(sizeof(T) == 2 && std::is_integral_v<T>);
  void checkNotZero() requires(sizeof(T) == 2 && std::is_integral_v<T>);
  // PDMODE: a shape 0 to 4, optionally with 32, 64 or 96 added.
  void checkPointDisplayMode() requires(sizeof(T) == 2 && std::is_integral_v<T>);
  // One of the 24 standard lineweights; unless onlyStandard also ByLayer, ByBlock and Default.
  void checkLineweight(bool onlyStandard) requires std::is_same_v<T, int32_t>;

  void checkColorMethod() requires std::is_same_v<T, KvCmColor>;
  void checkTransparency() requires std::is_same_v<T, KvCmTransparency>;

  // Object ids. replacement is stored when fixing; it is computed before the report.
  void checkTextStyle(bool allowNull) requires std::is_same_v<T, KvDbObjectId>;
  void checkLayer(bool allowNull) requires std::is_same_v<T, KvDbObjectId>;
  void checkLinetype(bool allowNull) requires std::is_same_v<T, KvDbObjectId>;
  void checkDimStyle() requires std::is_same_v<T, KvDbObjectId>;
  void checkUcs() requires std::is_same_v<T, KvDbObjectId>;
  void checkMlineStyle() requires std::is_same_v<T, KvDbObjectId>;
  void checkTableStyle() requires std::is_same_v<T, KvDbObjectId>;
  void checkMLeaderStyle() requires std::is_same_v<T, KvDbObjectId>;
  void checkDetailViewStyle() requires std::is_same_v<T, KvDbObjectId>;
  void checkSectionViewStyle() requires std::is_same_v<T, KvDbObjectId>;
  void checkVisualStyle() requires std::is_same_v<T, KvDbObjectId>;
  void checkMaterial() requires std::is_same_v<T, KvDbObjectId>;
  // The dimension variables' references: DIMTXSTY (null allowed, repaired to "Standard"),
  // DIMLTYPE/DIMLTEX1/DIMLTEX2 (null allowed, repaired to ByLayer), the arrowhead blocks (null
  // allowed, repaired to null).
  void checkTextStyleRef() requires std::is_same_v<T, KvDbObjectId>;
  void checkLinetypeRef() requires std::is_same_v<T, KvDbObjectId>;
  void checkBlockRef() requires std::is_same_v<T, KvDbObjectId>;

  const T& value() const { return copy_; }

 private:
  // The report of a refused value; stores the default when fixing.
  void refuse(const KvString& validation, const KvString& defaultText) {
    if (reportInvalid(validation, defaultText)) *value_ = default_;
  }
  void refuseWith(const KvString& validation, const KvString& defaultText, const T& replacement) {
    if (reportInvalid(validation, defaultText)) *value_ = replacement;
  }
  // The report of a reference whose repair is the standard record: when fixing finds no such
  // record, the value is reported without a repair rather than counted as fixed.
  void refuseWithStandard(const KvString& validation, const KvString& defaultText,
                          const T& standard) requires std::is_same_v<T, KvDbObjectId>;
  // A damaged flag (neither 0 nor 1) must be read as its byte, never loaded as a bool.
  static T load(const T* value) {
    if constexpr (std::is_same_v<T, bool>) {
      uint8_t byte = 0;
      std::memcpy(&byte, value, 1);
      return byte != 0;
    } else {
      return *value;
    }
  }
  // Integer value of the copy, sign-extended.
  int32_t signedValue() const requires std::is_integral_v<T> {
    if constexpr (std::is_same_v<T, bool>) {
      // The stored byte itself: the copy of a flag keeps only whether it is set.
      uint8_t byte = 0;
      std::memcpy(&byte, value_, 1);
      return byte;
    } else {
      return int32_t(copy_);
    }
  }
  int32_t signedDefault() const requires std::is_integral_v<T> {
    if constexpr (std::is_same_v<T, bool>) {
      return default_ ? 1 : 0;
    } else {
      return int32_t(default_);
    }
  }
  void refuseInteger(const KvString& validation) requires std::is_integral_v<T>;

  T* value_;
  T copy_;
  T default_;
};

// The checks are defined and instantiated in KvDbHeaderValueAudit.cpp, each for the types its
// constraint admits; the members defined here are instantiated where they are used.

#endif  // KV_DB_HEADER_VALUE_AUDIT_H
