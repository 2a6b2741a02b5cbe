#include "KvDbHeaderValueAudit.h"

#include <cmath>
#include <cstdarg>

#include "KvAuditInfo.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbEnsureDefaults.h"
#include "KvDbHostAppServices.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLinetypeTableRecord.h"
#include "KvDbObject.h"
#include "KvDbProxyData.h"
#include "KvDbStandardMlineStyle.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableRecord.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvDbUCSTableRecord.h"
#include "KvError.h"
#include "KvRaise.h"
#include "KvResultMessages.h"
#include "KvRxDictionary.h"
#include "KvRxDictionaryChanges.h"
#include "KvRxDynamicLinker.h"
#include "KvSysVarValueCheck.h"
#include "KvSysvarErrors.h"

namespace M = KvDbAuditMsg;

namespace {

// The registry's entry under the name last asked about on this thread. The audits ask with one
// key string for every entity (a material's class, say): while no dictionary of the runtime
// changes, the entry found stays the registry's and stays alive, and the copy of the key shares
// its text, so the same text means the same key.
struct NamedClassFound {
  uint64_t changes = ~uint64_t{0};
  KvString key;
  bool known = false;
  const KvRxClass* entryClass = nullptr;
};

const NamedClassFound& namedClass(const KvString& className) {
  thread_local NamedClassFound last;
  const uint64_t changes = kvrxDictionaryChanges();
  if (changes == last.changes && className.c_str() == last.key.c_str()) return last;
  const KvRxDictionaryPtr classes = kvrxClassDictionary();
  const KvRxObjectPtr entry = classes ? classes->lookup(className) : KvRxObjectPtr();
  last.known = entry.get() != nullptr;
  // An entry that is no class admits nothing, as the cast to the named class finds nothing.
  last.entryClass = entry ? KvSmartPtr<KvRxClass>::queryFrom(entry.get()).get() : nullptr;
  last.key = className;
  last.changes = changes;
  return last;
}

}  // namespace

bool kvdbIsOfNamedClassIfKnown(const KvDbObject* object, const KvString& className) {
  const NamedClassFound& found = namedClass(className);
  if (!found.known) return true;
  const KvRxClass* own = object ? object->dynamicClass() : nullptr;
  return found.entryClass && own && own->derivesFrom(found.entryClass);
}

KvDbHeaderValueAuditBase::KvDbHeaderValueAuditBase(KvDbDatabase* database, const KvString& name,
                                                   KvAuditInfo& info, const KvDbObject* owner)
    : database_(database), info_(info), owner_(owner), name_(name) {
  // The owner's description needs it open: a closed owner is refused when the checker is made,
  // not only when it reports.
  if (owner) owner->requireOpenForRead();
}

KvDbHeaderValueAuditBase::KvDbHeaderValueAuditBase(KvDbDatabase* database, const char16_t* name,
                                                   KvAuditInfo& info, const KvDbObject* owner)
    : database_(database), info_(info), literalName_(name), owner_(owner) {
  if (owner) owner->requireOpenForRead();
}

const KvString& KvDbHeaderValueAuditBase::name() const {
  if (literalName_) {
    name_ = KvString(literalName_);
    literalName_ = nullptr;
  }
  return name_;
}

void KvDbHeaderValueAuditBase::makeTexts() const {
  if (textsMade_) return;
  const KvChar* name = this->name().c_str();
  if (owner_) {
    objectText_ = kvdbObjectDescription(owner_);
    valueText_ = kvdbDatabaseMessageText(database_, M::kBareName, name);
  } else {
    objectText_ = kvdbDatabaseMessageText(database_, M::kDatabaseHeader);
    valueText_ = kvdbDatabaseMessageText(database_, M::kSystemVariable, name);
  }
  textsMade_ = true;
}

const KvString& KvDbHeaderValueAuditBase::objectText() const {
  makeTexts();
  return objectText_;
}

const KvString& KvDbHeaderValueAuditBase::valueText() const {
  makeTexts();
  return valueText_;
}

bool KvDbHeaderValueAuditBase::isFixing() const { return info_.isFixing(); }

bool KvDbHeaderValueAuditBase::reportInvalid(const KvString& validation,
                                             const KvString& defaultText) {
  info_.addErrorsFound(1);
  info_.printErrorText(objectText(), valueText(), validation, defaultText);
  if (!info_.isFixing()) return false;
  info_.addErrorsFixed(1);
  return true;
}

// --- reals -------------------------------------------------------------------------------------
// A value that is not finite fails every rule: it would pass the ordered comparisons and then
// travel into files and geometry.
//
// A value is judged as the drawing's files keep it. A DXF file holds a real at 16 places at most
// and writes a smaller magnitude as 0.0, which its reader takes for 0 and refuses where 0 is out
// of range: a scale of 1e-154 that passed as above 0 came back from the saved file as 0, and the
// reader warned of it on every read. Such a magnitude counts as 0 here, so that the audit keeps
// only what reads back, DWG or DXF, as a value that keeps the rule.

namespace {

constexpr double kSmallestWrittenMagnitude = 1e-16;

// The value keeps the rule both as it is and as a DXF file gives it back.
template <class Rule>
bool keepsRule(double value, Rule rule) {
  if (!std::isfinite(value) || !rule(value)) return false;
  return std::fabs(value) >= kSmallestWrittenMagnitude || rule(0.0);
}

}  // namespace

template <class T>
void KvDbHeaderValueAudit<T>::checkRange(double lower,
                                         double upper) requires std::is_same_v<T, double> {
  if (keepsRule(copy_, [&](double v) { return !(v < lower || v > upper); })) return;
  const KvString defaultText = kvdbDatabaseMessageText(database_, M::kSetToReal, default_);
  refuse(kvdbDatabaseMessageText(database_, M::kNotRealRange, lower, upper), defaultText);
}

template <class T>
void KvDbHeaderValueAudit<T>::checkRangeWithTolerance(
    double lower, double upper) requires std::is_same_v<T, double> {
  if (keepsRule(copy_, [&](double v) { return !(v < lower - 1e-10 || v > upper + 1e-10); })) return;
  const KvString defaultText = kvdbDatabaseMessageText(database_, M::kSetToReal, default_);
  refuse(kvdbDatabaseMessageText(database_, M::kNotRealRange, lower, upper), defaultText);
}

template <class T>
void KvDbHeaderValueAudit<T>::checkPositive() requires std::is_same_v<T, double> {
  checkGreaterThan(0.0);
}

template <class T>
void KvDbHeaderValueAudit<T>::checkGreaterThan(double bound) requires std::is_same_v<T, double> {
  if (keepsRule(copy_, [&](double v) { return v > bound; })) return;
  const KvString defaultText = kvdbDatabaseMessageText(database_, M::kSetToReal, default_);
  refuse(kvdbDatabaseMessageText(database_, M::kNotPositive), defaultText);
}

template <class T>
void KvDbHeaderValueAudit<T>::checkNotLessThan(double bound) requires std::is_same_v<T, double> {
  if (keepsRule(copy_, [&](double v) { return v >= bound; })) return;
  const KvString defaultText = kvdbDatabaseMessageText(database_, M::kSetToReal, default_);
  refuse(kvdbDatabaseMessageText(database_, M::kNegative), defaultText);
}

// --- integers ----------------------------------------------------------------------------------

template <class T>
void KvDbHeaderValueAudit<T>::refuseInteger(
    const KvString& validation) requires std::is_integral_v<T> {
  const KvString defaultText = kvdbDatabaseMessageText(database_, M::kSetToInt, signedDefault());
  refuse(validation, defaultText);
}

template <class T>
void KvDbHeaderValueAudit<T>::checkRange(int32_t lower,
                                         int32_t upper) requires(std::is_integral_v<T>) {
  const int32_t v = signedValue();
  if (v >= lower && v <= upper) return;
  refuseInteger(kvdbDatabaseMessageText(database_, M::kNotIntRange, lower, upper));
}

template <class T>
void KvDbHeaderValueAudit<T>::checkBoolean() requires(sizeof(T) == 1 && std::is_integral_v<T>) {
  const int32_t v = signedValue();
  if (v == 0 || v == 1) return;
  const KvString defaultText =
      kvdbDatabaseMessageText(database_, signedDefault() == 0 ? M::kSetToFalse : M::kSetToTrue);
  refuse(kvdbDatabaseMessageText(database_, M::kInvalid), defaultText);
}

template <class T>
void KvDbHeaderValueAudit<T>::checkUInt8Range(int32_t lower,
                                              int32_t upper) requires(sizeof(T) == 1 &&
                                                                      std::is_integral_v<T>) {
  const uint32_t v = uint8_t(signedValue());
  if (v >= uint32_t(uint8_t(lower)) && v <= uint32_t(uint8_t(upper))) return;
  refuseInteger(kvdbDatabaseMessageText(database_, M::kNotIntRange, lower, upper));
}

template <class T>
void KvDbHeaderValueAudit<T>::checkRangeUnsigned(int32_t lower,
                                                 int32_t upper) requires(sizeof(T) == 2 &&
                                                                         std::is_integral_v<T>) {
  const uint32_t v = uint16_t(copy_);
  if (v >= uint32_t(uint16_t(lower)) && v <= uint32_t(uint16_t(upper))) return;
  const KvString defaultText =
      kvdbDatabaseMessageText(database_, M::kSetToInt, int(uint16_t(default_)));
  refuse(kvdbDatabaseMessageText(database_, M::kNotIntRange, int(uint16_t(lower)),
                                 int(uint16_t(upper))),
         defaultText);
}

template <class T>
void KvDbHeaderValueAudit<T>::checkNotZero() requires(sizeof(T) == 2 && std::is_integral_v<T>) {
  if (copy_ != 0) return;
  refuseInteger(kvdbDatabaseMessageText(database_, M::kEqualToZero));
}

template <class T>
void KvDbHeaderValueAudit<T>::checkPointDisplayMode() requires(sizeof(T) == 2 &&
                                                               std::is_integral_v<T>) {
  if (uint32_t(signedValue() & ~0x60) <= 4) return;
  refuseInteger(kvdbDatabaseMessageText(database_, M::kInvalid));
}

template <class T>
void KvDbHeaderValueAudit<T>::checkLineweight(
    bool onlyStandard) requires std::is_same_v<T, int32_t> {
  static constexpr int32_t kWeights[] = {0,  5,  9,  13, 15, 18,  20,  25,  30,  35,  40,  50,
                                         53, 60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211};
  for (const int32_t w : kWeights)
    if (copy_ == w) return;
  if (!onlyStandard && copy_ >= -3 && copy_ <= -1) return;
  refuseInteger(kvdbDatabaseMessageText(database_, M::kInvalid));
}

// --- colours -----------------------------------------------------------------------------------

template <class T>
void KvDbHeaderValueAudit<T>::checkColorMethod() requires std::is_same_v<T, KvCmColor> {
  if (copy_.methodCode() != KvCmEntityColor::kNone) return;
  const KvString shown = default_.displayText();
  const KvString defaultText = kvdbDatabaseMessageText(database_, M::kSetToText, shown.c_str());
  refuse(kvdbDatabaseMessageText(database_, M::kInvalid), defaultText);
}

template <class T>
void KvDbHeaderValueAudit<T>::checkTransparency() requires std::is_same_v<T, KvCmTransparency> {
  if (copy_.method() != 3) return;
  const KvString defaultText = kvdbDatabaseMessageText(database_, M::kTransparencyByLayer);
  refuse(kvdbDatabaseMessageText(database_, M::kInvalid), defaultText);
}

// --- object ids --------------------------------------------------------------------------------

namespace {

// Opens the object for read; a class it does not derive from (when that class is registered)
// raises the not-that-kind-of-class error.
KvDbObjectPtr openNamedClass(KvDbObjectId id, const char16_t* className) {
  KvDbObjectPtr object = id.openOrThrow(KvDb::openForReading);
  if (!kvdbIsOfNamedClassIfKnown(object.get(), KvString(className))) {
    const KvRxDictionaryPtr classes = kvrxClassDictionary();
    const KvRxClass* required =
        static_cast<const KvRxClass*>(classes->lookup(KvString(className)).get());
    kvrxThrowNotThatKindOfClass(object->dynamicClass(), required);
  }
  return object;
}

// The style kinds are known only by the name their module registers. A style whose class no
// module provides is read as a proxy standing for it: such a proxy is the drawing's own style,
// and refusing it would null the current style of every file that has one.
KvDbObjectPtr openRegisteredStyle(KvDbObjectId id, const char16_t* className) {
  KvDbObjectPtr object = id.openOrThrow(KvDb::openForReading);
  const KvDbProxyData* proxy = kvdbProxyDataOf(object.get());
  const KvRxClass* original = proxy ? proxy->originalClass() : nullptr;
  if (original && original->className() == KvString(className)) return object;
  const KvRxDictionaryPtr classes = kvrxClassDictionary();
  const KvRxClass* required =
      classes ? static_cast<const KvRxClass*>(classes->lookup(KvString(className)).get()) : nullptr;
  if (!required) throw KvError(eNotThatKindOfClass);
  if (!object->isKindOf(required)) kvrxThrowNotThatKindOfClass(object->dynamicClass(), required);
  return object;
}

KvDbObjectId recordNamed(KvDbObjectId tableId, const char16_t* name) {
  const KvDbObjectPtr object = tableId.open(KvDb::openForReading);
  const KvSmartPtr<KvDbSymbolTable> table = KvSmartPtr<KvDbSymbolTable>::queryFrom(object.get());
  return table ? table->fetchRecordId(KvString(name)) : KvDbObjectId();
}

KvDbObjectId entryNamed(KvDbObjectId dictionaryId, const char16_t* key) {
  const KvDbDictionaryPtr d =
      KvDbDictionary::castByBuiltinClass(dictionaryId.open(KvDb::openForReading).get());
  return d ? d->idFor(KvString(key)) : KvDbObjectId();
}

// Runs a check whose every error means a refused value.
template <class Check>
bool passes(Check&& check) {
  try {
    check();
    return true;
  } catch (const KvError&) {
    return false;
  }
}

}  // namespace

template <class T>
void KvDbHeaderValueAudit<T>::checkTextStyle(
    bool allowNull) requires std::is_same_v<T, KvDbObjectId> {
  if (allowNull && copy_.isNull()) return;
  KvString validation;
  try {
    KvSysVarValueCheck(name(), database_, copy_).requireTextStyleRecord(allowNull);
  } catch (const KvError& e) {
    // Only the refusal of the value means "not in the table"; a table that cannot be looked
    // into is told as what went wrong.
    validation = kvdbIsInvalidSysvarValueError(e)
                     ? kvdbDatabaseMessageText(database_, M::kNotInTable)
                     : e.fullText();
  }
  if (validation.isEmpty()) {
    try {
      const KvSmartPtr<KvDbTextStyleTableRecord> style =
          KvDbTextStyleTableRecord::cast(copy_.openOrThrow(KvDb::openForReading).get());
      if (style->isShapeFile()) validation = kvdbDatabaseMessageText(database_, M::kShapeFile);
    } catch (const KvError& e) {
      validation = e.fullText();
    }
  }
  if (validation.isEmpty()) return;
  const KvDbObjectId standard =
      isFixing() ? recordNamed(database_->textStyleTableId(), u"Standard") : KvDbObjectId();
  refuseWith(validation, KvString(u"Standard"), standard);
}

template <class T>
void KvDbHeaderValueAudit<T>::checkLayer(bool allowNull) requires std::is_same_v<T, KvDbObjectId> {
  if (allowNull && copy_.isNull()) return;
  if (passes([&] {
        KvSysVarValueCheck(name(), database_, copy_).requireLayerRecord(allowNull);
        KvDbLayerTableRecord::cast(copy_.openOrThrow(KvDb::openForReading).get());
      }))
    return;
  const KvDbObjectId zero =
      isFixing() ? recordNamed(database_->layerTableId(), u"0") : KvDbObjectId();
  refuseWith(kvdbDatabaseMessageText(database_, M::kInvalid), KvString(u"0"), zero);
}

template <class T>
void KvDbHeaderValueAudit<T>::checkLinetype(
    bool allowNull) requires std::is_same_v<T, KvDbObjectId> {
  if (allowNull && copy_.isNull()) return;
  if (passes([&] {
        KvSysVarValueCheck(name(), database_, copy_).requireLinetypeRecord(allowNull);
        KvDbLinetypeTableRecord::cast(copy_.openOrThrow(KvDb::openForReading).get());
      }))
    return;
  const KvDbObjectId byLayer = isFixing() ? database_->byLayerLinetypeId() : KvDbObjectId();
  refuseWith(kvdbDatabaseMessageText(database_, M::kInvalid), KvString(u"ByLayer"), byLayer);
}

template <class T>
void KvDbHeaderValueAudit<T>::refuseWithStandard(
    const KvString& validation, const KvString& defaultText,
    const T& standard) requires std::is_same_v<T, KvDbObjectId> {
  if (isFixing() && standard.isNull()) {
    info_.addErrorsFound(1);
    info_.printErrorText(objectText(), valueText(), validation, defaultText);
    return;
  }
  refuseWith(validation, defaultText, standard);
}

template <class T>
void KvDbHeaderValueAudit<T>::checkDimStyle() requires std::is_same_v<T, KvDbObjectId> {
  if (passes([&] {
        KvSysVarValueCheck(name(), database_, copy_).requireDimStyleRecord();
        openNamedClass(copy_, u"AcDbDimStyleTableRecord");
      }))
    return;
  const bool metric = database_->databaseImpl()->header_.vars.MEASUREMENT != 0;
  const char16_t* standardName = metric ? u"ISO-25" : u"Standard";
  // A drawing without a style of that name falls back on its first one, as the standard
  // records of the audit do: a null left here would be written out and refused again by the
  // audit of every later read.
  const KvDbObjectId standard =
      isFixing() ? kvdbStandardOrFirstDimStyle(database_) : KvDbObjectId();
  // The report names the style the value becomes.
  KvString defaultText(standardName);
  if (const KvDbSymbolTableRecordPtr record =
          KvDbSymbolTableRecord::query(standard.open(KvDb::openForReading).get()))
    defaultText = record->fetchName();
  refuseWithStandard(kvdbDatabaseMessageText(database_, M::kInvalid), defaultText, standard);
}

template <class T>
void KvDbHeaderValueAudit<T>::checkUcs() requires std::is_same_v<T, KvDbObjectId> {
  if (copy_.isNull()) return;
  if (passes([&] {
        KvSysVarValueCheck(name(), database_, copy_).requireUcsRecord();
        KvDbUCSTableRecord::cast(copy_.openOrThrow(KvDb::openForReading).get());
      }))
    return;
  refuseWith(kvdbDatabaseMessageText(database_, M::kInvalid),
             kvdbDatabaseMessageText(database_, M::kSetToNull), KvDbObjectId());
}

template <class T>
void KvDbHeaderValueAudit<T>::checkMlineStyle() requires std::is_same_v<T, KvDbObjectId> {
  if (passes([&] {
        KvSysVarValueCheck(name(), database_, copy_).requireMlineStyle();
        openNamedClass(copy_, u"AcDbMlineStyle");
      }))
    return;
  // The default is the "Standard" style, made (with its dictionary) when missing. While the
  // multiline style class is not loaded none can be made, and the value is reported unrepaired.
  KvDbObjectId standard;
  if (isFixing()) {
    const KvDbObjectId dictionary = database_->mlineStyleDictionaryId(true);
    if (!dictionary.isNull())
      standard = kvdbEnsureStandardMlineStyle(
          KvDbDictionary::cast(dictionary.openOrThrow(KvDb::openForReading).get()).get());
  }
  refuseWithStandard(kvdbDatabaseMessageText(database_, M::kInvalid), KvString(u"Standard"),
                     standard);
}

template <class T>
void KvDbHeaderValueAudit<T>::checkTableStyle() requires std::is_same_v<T, KvDbObjectId> {
  if (copy_.isNull()) return;
  if (passes([&] {
        KvSysVarValueCheck(name(), database_, copy_).requireTableStyle();
        openRegisteredStyle(copy_, u"AcDbTableStyle");
      }))
    return;
  refuseWith(kvdbDatabaseMessageText(database_, M::kInvalid),
             kvdbDatabaseMessageText(database_, M::kSetToNull), KvDbObjectId());
}

template <class T>
void KvDbHeaderValueAudit<T>::checkMLeaderStyle() requires std::is_same_v<T, KvDbObjectId> {
  if (copy_.isNull()) return;
  // An entry that opens is kept whatever its class: what a multileader style must hold is the
  // business of its own module and audit, and nulling the current style would lose it.
  if (passes([&] {
        KvSysVarValueCheck(name(), database_, copy_).requireMLeaderStyle();
        copy_.openOrThrow(KvDb::openForReading);
      }))
    return;
  refuseWith(kvdbDatabaseMessageText(database_, M::kInvalid),
             kvdbDatabaseMessageText(database_, M::kSetToNull), KvDbObjectId());
}

template <class T>
void KvDbHeaderValueAudit<T>::checkDetailViewStyle() requires std::is_same_v<T, KvDbObjectId> {
  if (copy_.isNull()) return;
  if (passes([&] {
        KvSysVarValueCheck(name(), database_, copy_).requireDetailViewStyle();
        openRegisteredStyle(copy_, u"AcDbDetailViewStyle");
      }))
    return;
  refuseWith(kvdbDatabaseMessageText(database_, M::kInvalid),
             kvdbDatabaseMessageText(database_, M::kSetToNull), KvDbObjectId());
}

template <class T>
void KvDbHeaderValueAudit<T>::checkSectionViewStyle() requires std::is_same_v<T, KvDbObjectId> {
  if (copy_.isNull()) return;
  if (passes([&] {
        KvSysVarValueCheck(name(), database_, copy_).requireSectionViewStyle();
        openRegisteredStyle(copy_, u"AcDbSectionViewStyle");
      }))
    return;
  refuseWith(kvdbDatabaseMessageText(database_, M::kInvalid),
             kvdbDatabaseMessageText(database_, M::kSetToNull), KvDbObjectId());
}

template <class T>
void KvDbHeaderValueAudit<T>::checkVisualStyle() requires std::is_same_v<T, KvDbObjectId> {
  if (copy_.isNull()) return;
  if (passes([&] {
        KvSysVarValueCheck(name(), database_, copy_).requireVisualStyleOrNull();
        openRegisteredStyle(copy_, u"AcDbVisualStyle");
      }))
    return;
  refuseWith(kvdbDatabaseMessageText(database_, M::kInvalid),
             kvdbDatabaseMessageText(database_, M::kSetToNull), KvDbObjectId());
}

template <class T>
void KvDbHeaderValueAudit<T>::checkMaterial() requires std::is_same_v<T, KvDbObjectId> {
  if (copy_.isNull()) return;
  if (passes([&] {
        KvSysVarValueCheck(name(), database_, copy_).requireMaterialOrNull();
        openNamedClass(copy_, u"AcDbMaterial");
      }))
    return;
  // The report says "Set to ByLayer": the repair stores the ByLayer material when the drawing
  // has one, and null (which also means by layer) only when it has none.
  KvDbObjectId byLayer;
  if (isFixing()) {
    const KvDbObjectId candidate = entryNamed(database_->materialDictionaryId(true), u"ByLayer");
    if (!candidate.isNull() && passes([&] { openNamedClass(candidate, u"AcDbMaterial"); }))
      byLayer = candidate;
  }
  refuseWith(kvdbDatabaseMessageText(database_, M::kInvalid),
             kvdbDatabaseMessageText(database_, M::kMaterialByLayer), byLayer);
}

template <class T>
void KvDbHeaderValueAudit<T>::checkTextStyleRef() requires std::is_same_v<T, KvDbObjectId> {
  if (copy_.isNull()) return;
  KvString validation;
  try {
    const KvSmartPtr<KvDbTextStyleTableRecord> style =
        KvDbTextStyleTableRecord::cast(copy_.openOrThrow(KvDb::openForReading).get());
    if (style->isShapeFile()) validation = kvdbDatabaseMessageText(database_, M::kShapeFile);
    KvSysVarValueCheck(name(), database_, copy_)
        .requireSymbolTableRecord(database_->textStyleTableId(), true);
  } catch (const KvError& e) {
    // Only the table's refusal means "not in the table"; a record of another class, or one that
    // cannot be opened, is told as what went wrong.
    validation = kvdbIsInvalidSysvarValueError(e)
                     ? kvdbDatabaseMessageText(database_, M::kNotInTable)
                     : e.fullText();
  }
  if (validation.isEmpty()) return;
  const KvDbObjectId standard =
      isFixing() ? recordNamed(database_->textStyleTableId(), u"Standard") : KvDbObjectId();
  refuseWith(validation, KvString(u"Standard"), standard);
}

template <class T>
void KvDbHeaderValueAudit<T>::checkLinetypeRef() requires std::is_same_v<T, KvDbObjectId> {
  if (passes([&] {
        KvSysVarValueCheck(name(), database_, copy_)
            .requireSymbolTableRecord(database_->linetypeTableId(), true);
        if (!copy_.isNull())
          KvDbLinetypeTableRecord::cast(copy_.openOrThrow(KvDb::openForReading).get());
      }))
    return;
  const KvDbObjectId byLayer = isFixing() ? database_->byLayerLinetypeId() : KvDbObjectId();
  refuseWith(kvdbDatabaseMessageText(database_, M::kInvalid), KvString(u"ByLayer"), byLayer);
}

template <class T>
void KvDbHeaderValueAudit<T>::checkBlockRef() requires std::is_same_v<T, KvDbObjectId> {
  if (passes([&] {
        KvSysVarValueCheck(name(), database_, copy_)
            .requireSymbolTableRecord(database_->blockTableId(), true);
        if (!copy_.isNull()) openNamedClass(copy_, u"AcDbBlockTableRecord");
      }))
    return;
  refuseWith(kvdbDatabaseMessageText(database_, M::kInvalid),
             kvdbDatabaseMessageText(database_, M::kSetToNull), KvDbObjectId());
}

// Each check is instantiated only for the types its constraint admits. Instantiating the whole
// class would also do so for the others with compilers that ignore the constraints of the members
// of an explicitly instantiated class (clang before 15).
template void KvDbHeaderValueAudit<double>::checkRange(double, double);
template void KvDbHeaderValueAudit<double>::checkRangeWithTolerance(double, double);
template void KvDbHeaderValueAudit<double>::checkPositive();
template void KvDbHeaderValueAudit<double>::checkGreaterThan(double);
template void KvDbHeaderValueAudit<double>::checkNotLessThan(double);

#define KV_HEADER_AUDIT_INTEGRAL(T)                                    \
  template void KvDbHeaderValueAudit<T>::checkRange(int32_t, int32_t); \
  template void KvDbHeaderValueAudit<T>::refuseInteger(const KvString&)
#define KV_HEADER_AUDIT_BYTE(T)                          \
  KV_HEADER_AUDIT_INTEGRAL(T);                           \
  template void KvDbHeaderValueAudit<T>::checkBoolean(); \
  template void KvDbHeaderValueAudit<T>::checkUInt8Range(int32_t, int32_t)
#define KV_HEADER_AUDIT_SHORT(T)                                               \
  KV_HEADER_AUDIT_INTEGRAL(T);                                                 \
  template void KvDbHeaderValueAudit<T>::checkRangeUnsigned(int32_t, int32_t); \
  template void KvDbHeaderValueAudit<T>::checkNotZero();                       \
  template void KvDbHeaderValueAudit<T>::checkPointDisplayMode()
KV_HEADER_AUDIT_BYTE(bool);
KV_HEADER_AUDIT_BYTE(int8_t);
KV_HEADER_AUDIT_BYTE(uint8_t);
KV_HEADER_AUDIT_SHORT(int16_t);
KV_HEADER_AUDIT_SHORT(uint16_t);
KV_HEADER_AUDIT_INTEGRAL(int32_t);
template void KvDbHeaderValueAudit<int32_t>::checkLineweight(bool);
#undef KV_HEADER_AUDIT_SHORT
#undef KV_HEADER_AUDIT_BYTE
#undef KV_HEADER_AUDIT_INTEGRAL

template void KvDbHeaderValueAudit<KvCmColor>::checkColorMethod();
template void KvDbHeaderValueAudit<KvCmTransparency>::checkTransparency();

template void KvDbHeaderValueAudit<KvDbObjectId>::checkTextStyle(bool);
template void KvDbHeaderValueAudit<KvDbObjectId>::checkLayer(bool);
template void KvDbHeaderValueAudit<KvDbObjectId>::checkLinetype(bool);
template void KvDbHeaderValueAudit<KvDbObjectId>::checkDimStyle();
template void KvDbHeaderValueAudit<KvDbObjectId>::checkUcs();
template void KvDbHeaderValueAudit<KvDbObjectId>::checkMlineStyle();
template void KvDbHeaderValueAudit<KvDbObjectId>::checkTableStyle();
template void KvDbHeaderValueAudit<KvDbObjectId>::checkMLeaderStyle();
template void KvDbHeaderValueAudit<KvDbObjectId>::checkDetailViewStyle();
template void KvDbHeaderValueAudit<KvDbObjectId>::checkSectionViewStyle();
template void KvDbHeaderValueAudit<KvDbObjectId>::checkVisualStyle();
template void KvDbHeaderValueAudit<KvDbObjectId>::checkMaterial();
template void KvDbHeaderValueAudit<KvDbObjectId>::checkTextStyleRef();
template void KvDbHeaderValueAudit<KvDbObjectId>::checkLinetypeRef();
template void KvDbHeaderValueAudit<KvDbObjectId>::checkBlockRef();
template void KvDbHeaderValueAudit<KvDbObjectId>::refuseWithStandard(const KvString&,
                                                                     const KvString&,
                                                                     const KvDbObjectId&);
