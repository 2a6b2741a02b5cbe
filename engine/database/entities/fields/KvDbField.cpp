#include "KvDbField.h"

#include <cinttypes>
#include <cstdio>
#include <optional>
#include <string>

#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntitiesClassTable.h"
#include "KvDbHostAppServices.h"
#include "KvDbMLeader.h"
#include "KvDbObjectFields.h"
#include "KvError.h"
#include "KvFdFieldEngine.h"
#include "KvTextIterator.h"
#include "KvThreadRegistry.h"

namespace {

KvRxClass* gFieldClass = nullptr;

const KvChar kClassName[] = u"AcDbField";
const KvChar kValueKey[] = u"ACFD_FIELD_VALUE";
const KvChar kTextEvaluator[] = u"_text";
const KvChar kObjectPropertyKey[] = u"ObjectPropertyId";
const KvChar kChecksumKey[] = u"ACFD_FIELDTEXT_CHECKSUM";
const KvChar kNoValueText[] = u"----";
// The last version that files the format beside the cached value.
constexpr KvDb::DwgVersion kLastWithFormat = KvDb::kDwgAC1018;
// DXF text groups of the code are cut into pieces of at least this many UTF-16 units.
constexpr int32_t kDxfPiece = 250;

using Text = std::u16string;

Text textOf(const KvString& s) { return Text(s.view()); }
KvString stringOf(const Text& s) { return KvString(std::u16string_view(s)); }

Text asciiText(const char* s) { return Text(s, s + std::char_traits<char>::length(s)); }

// printf into UTF-16 for the numeric reference forms, which are ASCII.
template <class... Args>
Text formatted(const char* format, Args... args) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return asciiText(buffer);
}

Text childReference(int32_t i) { return formatted("%%<\\_FldIdx %d>%%", i); }
Text objectIndexReference(int32_t i) { return formatted("%%<\\_ObjIdx %d>%%", i); }

int32_t replaceEvery(Text& text, const Text& from, const Text& to) {
  if (from.empty()) return 0;
  int32_t count = 0;
  for (size_t at = text.find(from); at != Text::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
    ++count;
  }
  return count;
}

bool startsWith(const Text& text, const char16_t* prefix) { return text.rfind(prefix, 0) == 0; }

void trimSpace(Text& text) {
  const auto space = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
  size_t begin = 0;
  while (begin < text.size() && space(text[begin]))
    ++begin;
  size_t end = text.size();
  while (end > begin && space(text[end - 1]))
    --end;
  text = text.substr(begin, end - begin);
}

// Leading decimal digits as an unsigned 64-bit number; false when there is none or it overflows.
bool leadingNumber(const Text& text, size_t at, uint64_t& number, size_t& digits) {
  number = 0;
  digits = 0;
  while (at + digits < text.size() && text[at + digits] >= u'0' && text[at + digits] <= u'9') {
    const uint64_t d = uint64_t(text[at + digits] - u'0');
    if (number > (UINT64_MAX - d) / 10) return false;
    number = number * 10 + d;
    ++digits;
  }
  return digits > 0;
}

// --- the cached value -------------------------------------------------------------------------
// The few things the field asks of its value, in one place.

// The value's display text by its own format, without changing the stored value string.
KvString displayString(const KvValue& v, KvDbDatabase* database) {
  KvValue copy(v);
  return copy.valueString(database);
}

bool isPointOrReal(const KvValue& v) {
  return v.dataType() == KvValue::dtDouble || v.dataType() == KvValue::dtPoint2d ||
         v.dataType() == KvValue::dtPoint3d;
}

KvFdFieldEvaluator* evaluatorFor(KvDbField* self, KvDbFieldImpl* f) {
  const KvSmartPtr<KvFdFieldEngine> engine = kvFdFieldEngine();
  if (!engine) return nullptr;
  if (!f->evaluatorId.isEmpty()) return engine->getEvaluator(f->evaluatorId);
  return engine->findEvaluator(self, f->evaluatorId);
}

KvDbFieldPtr openAsField(KvDbObjectId id, KvDb::OpenMode mode) {
  KvDbObjectPtr object;
  if (id.isNull() || id.openCore(object, mode) != eOk) return KvDbFieldPtr();
  return KvDbField::query(object.get());
}

// Marks an object modified if it can be opened for write; one open elsewhere is left alone.
bool markModified(KvDbObjectId id) {
  KvDbObjectPtr object;
  if (id.isNull() || id.openCore(object, KvDb::openForWriting) != eOk) return false;
  object->requireOpenForWrite();
  return true;
}

}  // namespace

// --- numbers for object references -------------------------------------------------------------

uint64_t kvdbFieldObjectNumber(KvDbObjectId id) {
  return id.isNull() ? 0 : id.handleValue().value();
}

KvDbObjectId kvdbFieldObjectFromNumber(KvDbDatabase* database, uint64_t number) {
  if (!database || number == 0) return KvDbObjectId();
  const KvDbObjectId id = database->getObjectIdByHandle(KvDbHandle(number), false);
  return !id.isNull() && id.canLoad() ? id : KvDbObjectId();
}

double kvStringChecksum(const KvString& text) {
  double sum = 0.0;
  const std::u16string_view units = text.view();
  for (size_t k = 0; k < units.size(); ++k)
    sum += double(int32_t(uint32_t(units[k]) * uint32_t(k + 1)));
  return sum;
}

// --- class ----------------------------------------------------------------------------------

KvRxClass* KvDbField::staticClass() { return gFieldClass; }

void KvDbField::registerClass() {
  kvdbRegisterEntitiesClass(gFieldClass, kClassName, KvDbObject::staticClass(), &KvDbField::pseudoConstructor);
}

void KvDbField::unregisterClass() { kvrxUnregisterClassFrom(gFieldClass); }

KvRxClass* KvDbField::dynamicClass() const { return gFieldClass; }

KvRxObject* KvDbField::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gFieldClass)) return own;
  return KvDbObject::extensionFor(requested);
}

KvRxObjectPtr KvDbField::pseudoConstructor() { return KvRxObjectPtr(new KvDbField(), kvAdopt); }

KvSmartPtr<KvDbField> KvDbField::createInstance() {
  if (!gFieldClass) throw KvError(eNotInitializedYet);
  const KvRxObjectPtr made = gFieldClass->newInstance();
  const KvDbFieldPtr field = query(made.get());
  if (!field) throw KvError_NotThatKindOfClass(made ? made->dynamicClass() : nullptr, gFieldClass);
  return field;
}

KvDbField::KvDbField() : KvDbObject(new KvDbFieldImpl()) {}

// --- code ----------------------------------------------------------------------------------

KvResult KvDbField::putFieldCode(const KvString& code, uint32_t options,
                                 const std::vector<KvSmartPtr<KvDbField>>* children) {
  requireOpenForWrite(true, true);
  KvDbFieldImpl* f = fieldImpl();
  f->fieldCode = code;
  const bool textField = (options & KvDbFieldSetOption::textField) != 0;
  if (textField) f->evaluatorId = KvString(kTextEvaluator);
  if (!(options & KvDbFieldSetOption::keepChildren)) {
    f->children.clear();
    f->heldChildren.clear();
  }
  if (!textField && !children && !code.isEmpty() && code[0] == u'\\') {
    const Text text = textOf(code);
    const size_t at = text.find(u"\\f ");
    if (at != Text::npos) {
      Text format = text.substr(at + 3);
      if (!format.empty() && format.front() == u'"') {
        format.erase(0, 1);
        if (!format.empty() && format.back() == u'"') format.pop_back();
      }
      f->format = stringOf(format);
      f->value.putFormat(f->format);
    }
  }
  for (int32_t i = f->dataSet.length() - 1; i >= 0; --i)
    if (!(f->dataSet[i].first == KvString(kObjectPropertyKey))) f->dataSet.removeAt(i);
  if (textField) putData(KvString(kChecksumKey), KvValue(0.0));
  if (children)
    for (const KvDbFieldPtr& child : *children)
      putField(KvString(), child.get());
  f->state = KvDbFieldState::compiling;
  f->compile(this);
  f->state |= KvDbFieldState::modified;
  return eOk;
}

KvString KvDbField::fetchFieldCode() const {
  requireOpenForRead();
  return fieldImpl()->fieldCode;
}

KvString KvDbField::fetchEvaluatorId() const {
  requireOpenForRead();
  return fieldImpl()->evaluatorId;
}

void KvDbField::putEvaluatorId(const KvString& id) {
  requireOpenForWrite(true, true);
  fieldImpl()->evaluatorId = id;
}

void KvDbFieldImpl::compile(KvDbField* self) {
  KvFdFieldEvaluator* evaluator = evaluatorFor(self, this);
  if (!evaluator) {
    evaluationStatus = KvDbFieldStatus::noEvaluator;
    return;
  }
  evaluator->prepareField(self);
  state = KvDbFieldState::compiling;
  KvStaticRxObject<KvFdFieldResultImpl> result;
  const KvResult r = evaluator->compileField(self, database_, &result);
  if (r != eOk || result.evaluationStatus != KvDbFieldStatus::success) {
    errorCode = result.errorCode;
    errorMessage = result.errorMessage;
  } else {
    state |= KvDbFieldState::compiled;
    bool found = false;
    convertTableObjectIds(found);
    if (!found) convertObjectPropertyId();
  }
  evaluationStatus = result.evaluationStatus;
}

void KvDbFieldImpl::convertTableObjectIds(bool& found) {
  found = false;
  Text code = textOf(fieldCode);
  const Text prefix = u"Table(%<\\_ObjId ";
  size_t at = code.find(prefix);
  if (at == Text::npos || code.find(u">%)", at + prefix.size()) == Text::npos) return;
  objectIds.clear();
  while (at != Text::npos) {
    const size_t digitsAt = at + prefix.size();
    if (code.find(u">%)", digitsAt) == Text::npos) break;
    uint64_t number = 0;
    size_t digits = 0;
    const KvDbObjectId id = database_ && leadingNumber(code, digitsAt, number, digits) && number
                                ? database_->getObjectIdByHandle(KvDbHandle(number), false)
                                : KvDbObjectId();
    if (id.isNull()) {
      fieldCode = stringOf(code);
      return;
    }
    // An object of the drawing that cannot be loaded keeps its number: the reference names it
    // again once it can be.
    if (!id.canLoad()) {
      at = code.find(prefix, digitsAt);
      continue;
    }
    int32_t index = -1;
    if (!objectIds.containsFrom(id, index)) {
      index = objectIds.length();
      objectIds.pushBack(id);
    }
    // The blank before the digits goes too: "_ObjId n" becomes "_ObjIdx i".
    code.replace(digitsAt - 1, digits + 1, formatted("x %d", index));
    at = code.find(prefix, digitsAt);
  }
  fieldCode = stringOf(code);
  found = true;
}

void KvDbFieldImpl::convertObjectPropertyId() {
  const KvString key(kObjectPropertyKey);
  const KvValue* property = nullptr;
  for (const auto& [k, v] : dataSet)
    if (k == key) {
      property = &v;
      break;
    }
  if (!property || property->dataType() != KvValue::dtObjectId) return;
  if (objectIds.isEmpty())
    objectIds.pushBack(property->objectIdValue());
  else
    objectIds.writableAt(0) = property->objectIdValue();
  Text code = textOf(fieldCode);
  const Text prefix = u"%<\\_ObjId ";
  const size_t at = code.find(prefix);
  if (at == Text::npos) return;
  const size_t end = code.find(u">%", at + prefix.size());
  if (end == Text::npos || end == at + prefix.size()) return;
  code.replace(at + prefix.size() - 1, end - (at + prefix.size()) + 1, u"x 0");
  fieldCode = stringOf(code);
}

void KvDbFieldImpl::expandChildReferences(Text& code, uint32_t childOptions,
                                          KvDbFieldWalk walk) const {
  for (int32_t i = 0; i < childCount() && walk.mayDescend(); ++i) {
    KvDbFieldPtr child;
    if (i < children.length())
      child = openAsField(children[i], KvDb::openForReading);
    else
      child = heldChildren[size_t(i - children.length())];
    if (!child) continue;
    const Text reference = childReference(i);
    if (code.find(reference) == Text::npos) continue;
    const Text text = textOf(child->composeFieldCodeAt(childOptions, walk.below()));
    // Every unit placed counts against the walk's budget; what it cannot pay for stays a
    // reference.
    for (size_t at = code.find(reference); at != Text::npos && walk.budget->units > 0;
         at = code.find(reference, at + text.size())) {
      code.replace(at, reference.size(), text);
      walk.budget->units -= int64_t(text.size()) + 1;
    }
  }
}

KvString KvDbField::composeFieldCode(uint32_t options) const {
  KvDbFieldBudget budget;
  return composeFieldCodeAt(options, {0, &budget});
}

KvString KvDbField::composeFieldCodeAt(uint32_t options, KvDbFieldWalk walk) const {
  requireOpenForRead();
  KvDbFieldImpl* f = fieldImpl();
  using O = KvDbFieldCodeOption;
  uint32_t own = options;
  uint32_t childOptions = options;
  if (options & O::childrenAsReferences) {
    childOptions = (options & ~uint32_t(O::childrenAsReferences)) | O::selfReference;
    own &= ~uint32_t(O::selfReference);
  }
  if ((own & O::childValueText) && !(own & (O::selfReference | O::childrenAsReferences)))
    childOptions = (childOptions & ~uint32_t(O::childValueText)) | O::valueText;

  Text code = textOf(f->fieldCode);
  if (f->evaluatorId == KvString(kTextEvaluator)) {
    f->expandChildReferences(code, childOptions, walk);
    return stringOf(code);
  }
  if (own & O::valueText) {
    code = textOf(f->chooseValueText(const_cast<KvDbField*>(this), own));
  } else if (own & O::selfReference) {
    code = formatted("%%<\\_FldId %" PRIu64 ">%%", kvdbFieldObjectNumber(id()));
  } else {
    if (own & O::withoutOptions) {
      replaceEvery(code, u"\\" + textOf(f->evaluatorId) + u" ", Text());
      if (const size_t at = code.find(u" \\f "); at != Text::npos) code.erase(at);
      if (const size_t at = code.find(u" \\href "); at != Text::npos) code.erase(at);
      trimSpace(code);
    }
    if ((own & O::expressionForm) && code.find(u"%<\\_ObjId ") != Text::npos) {
      char message[96];
      std::snprintf(message, sizeof message, "> in the field <%" PRIx64 ">",
                    objectHandle().value());
      throw KvError(KvString(u"Invalid code <") + f->fieldCode + KvString(message, kvCodePageUtf8));
    }
    const bool idMarkers = (own & (O::keepIdMarkers | O::childrenAsReferences)) != 0;
    for (int32_t i = 0; i < f->objectIds.length(); ++i) {
      const uint64_t number = kvdbFieldObjectNumber(f->objectIds[i]);
      replaceEvery(code, objectIndexReference(i),
                   idMarkers ? formatted("%%<\\_ObjId %" PRIu64 ">%%", number)
                             : formatted("%" PRIu64, number));
    }
    f->expandChildReferences(code, childOptions, walk);
  }
  if (own & O::wrapMarkers) {
    if ((own & O::valueText) || !(own & O::childrenAsReferences))
      if (!(code.size() >= 2 && startsWith(code, u"%<"))) code = u"%<" + code + u">%";
  } else if (!((own & O::selfReference) && !(own & O::valueText))) {
    if (startsWith(code, u"%<") && code.size() >= 4 && code.find(u">%") == code.size() - 2)
      code = code.substr(2, code.size() - 4);
  }
  return stringOf(code);
}

KvString KvDbFieldImpl::chooseValueText(KvDbField* self, uint32_t options) {
  // Threads of a drawing in multi-threading mode 2 may show one field at once: the value text
  // and the cached value it refreshes are the field's own, under its lock of the drawing's pool.
  std::optional<KvMutexPoolLock> lock;
  KvDbDatabaseImpl* db = database_ ? database_->databaseImpl() : nullptr;
  if (db && db->multiThreadMode_ == 2 && db->mutexPool_ && !id_.isNull() &&
      kvrxActiveThreads().activeCount.load() > 1)
    lock.emplace(id_.stub(), db->mutexPool_.get());
  KvString text;
  switch (evaluationStatus) {
    case KvDbFieldStatus::notYetEvaluated:
    case KvDbFieldStatus::success: {
      if (options & KvDbFieldCodeOption::expressionForm) {
        KvValue copy(value);
        text = copy.formattedText(KvValue::foExpression, database_);
        break;
      }
      KvFdFieldEvaluator* evaluator = nullptr;
      if (!evaluatorId.isEmpty())
        if (const KvSmartPtr<KvFdFieldEngine> engine = kvFdFieldEngine())
          evaluator = engine->getEvaluator(evaluatorId);
      KvString formattedText;
      if (evaluator && evaluator->formatFieldValue(self, formattedText) == eOk) {
        state |= KvDbFieldState::valueTextCurrent;
        valueText = formattedText;
      } else {
        if (value.fetchFormat().isEmpty()) completeValueFormat();
        valueText = value.valueString(database_);
      }
      text = valueText;
      break;
    }
    case KvDbFieldStatus::noEvaluator:
      text = displayString(value, database_);
      break;
    default:
      text = valueText;
      break;
  }
  return text.isEmpty() ? KvString(kNoValueText) : text;
}

void KvDbFieldImpl::takeFormatFromCode() {
  const Text code = textOf(fieldCode);
  const size_t option = code.find(u"\\f");
  if (option == Text::npos) return;
  const size_t open = code.find(u'"', option);
  if (open == Text::npos) return;
  size_t close = open;
  do {
    close = code.find(u'"', close + 1);
  } while (close != Text::npos && code[close - 1] == u'\\');
  if (close == Text::npos) return;
  format = stringOf(code.substr(open + 1, close - open - 1));
}

void KvDbFieldImpl::completeValueFormat() {
  if (format.isEmpty() && textOf(fieldCode).find(u"\\f") != Text::npos) takeFormatFromCode();
  if (value.flags() & KvValue::kFixedValueString) return;
  KvString completed = format;
  if (isPointOrReal(value) && textOf(format).find(u"%pr") == Text::npos && database_) {
    const int precision =
        value.unitType() == KvValue::utAngle ? database_->fetchAUPREC() : database_->fetchLUPREC();
    completed += stringOf(formatted("%%pr%d", precision));
  }
  value.putFormat(completed);
}

// --- evaluation ------------------------------------------------------------------------------

KvResult KvDbField::evaluate(int32_t occasions, KvDbDatabase* database, int32_t* attempts,
                             int32_t* successes) {
  requireOpenForWrite(true, true);
  KvDbFieldImpl* f = fieldImpl();
  if (attempts) ++*attempts;
  if (occasions != 0 && (occasions & f->evaluationOption) == 0) return eOk;
  if (!database) database = owningDatabase();
  KvFdFieldEvaluator* evaluator = evaluatorFor(this, f);
  if (!evaluator) {
    f->evaluationStatus = KvDbFieldStatus::noEvaluator;
    return eOk;
  }
  KvStaticRxObject<KvFdFieldResultImpl> result;
  const KvResult r = evaluator->evaluateField(this, occasions, database, &result);
  f->evaluationStatus = result.evaluationStatus;
  f->errorCode = result.errorCode;
  f->errorMessage = result.errorMessage;
  if (r == eOk && result.evaluationStatus == KvDbFieldStatus::success) {
    if (successes) ++*successes;
    f->value = KvFieldValue(result.value);
    f->state = KvDbFieldState::compiling | KvDbFieldState::compiled | KvDbFieldState::evaluated |
               KvDbFieldState::succeeded;
    if (f->format.isEmpty() && textOf(f->fieldCode).find(u"\\f") != Text::npos)
      f->takeFormatFromCode();
    if (!f->format.isEmpty()) f->state |= KvDbFieldState::valueTextCurrent;
    f->value.putFormat(f->format);
    evaluator->formatFieldValue(this, f->valueText);
    markModified(ownerObjectId());
    return eOk;
  }
  if (r == eNotImplementedYet) return r;
  if (result.evaluationStatus == KvDbFieldStatus::evaluationError ||
      !(f->state & KvDbFieldState::valueTextCurrent)) {
    KvString text;
    kvFdEvaluationErrorText(text, f->valueText);
    f->valueText = text;
    f->state = KvDbFieldState::compiling | KvDbFieldState::compiled | KvDbFieldState::evaluated |
               KvDbFieldState::valueTextCurrent;
  }
  return r;
}

// --- children --------------------------------------------------------------------------------

int32_t KvDbField::childCount() const {
  requireOpenForRead();
  return fieldImpl()->childCount();
}

KvDbObjectId KvDbField::childIdAt(int32_t index) const {
  requireOpenForRead();
  const KvDbFieldImpl* f = fieldImpl();
  if (index < 0 || index >= f->childCount()) throw KvError(eInvalidIndex);
  if (index < f->children.length()) return f->children[index];
  return f->heldChildren[size_t(index - f->children.length())]->id();
}

KvSmartPtr<KvDbField> KvDbField::openChildAt(int32_t index, KvDb::OpenMode mode) const {
  requireOpenForRead();
  const KvDbFieldImpl* f = fieldImpl();
  if (index < 0 || index >= f->childCount()) return KvDbFieldPtr();
  if (index < f->children.length()) return openAsField(f->children[index], mode);
  return f->heldChildren[size_t(index - f->children.length())];
}

KvDbObjectId KvDbField::putField(const KvString& /*key*/, KvDbObject* object) {
  requireOpenForWrite(true, true);
  if (!object) throw KvError(eInvalidInput);
  KvDbField* child = dynamic_cast<KvDbField*>(object);
  if (!child) throw KvError_NotThatKindOfClass(object->dynamicClass(), gFieldClass);
  KvDbFieldImpl* f = fieldImpl();
  KvDbDatabase* database = owningDatabase();
  if (!hasId()) {
    // The child list of a field without id holds objects; a resident child cannot join it.
    if (child->hasId()) throw KvError(eOwnerNotInDatabase);
    f->heldChildren.push_back(KvDbFieldPtr(child));
    return KvDbObjectId();
  }
  if (database && !child->hasId()) child->postToDatabase(database);
  if (!child->hasId()) throw KvError(eOwnerNotInDatabase);
  child->assignOwnerId(id());
  f->children.pushBack(child->id());
  kvdbAddToFieldList(database, child->id());
  return child->id();
}

KvResult KvDbField::removeField(KvDbObjectId childId) {
  if (childId.isNull()) return eInvalidInput;
  requireOpenForWrite(true, true);
  const KvDbObjectPtr object = childId.openOrThrow(KvDb::openForWriting);
  const KvDbFieldPtr child = query(object.get());
  if (!child) throw KvError_NotThatKindOfClass(object->dynamicClass(), gFieldClass);
  child->assignOwnerId(KvDbObjectId());
  KvDbFieldImpl* f = fieldImpl();
  f->children.remove(childId);
  for (auto it = f->heldChildren.begin(); it != f->heldChildren.end(); ++it)
    if (it->get() == child.get()) {
      f->heldChildren.erase(it);
      break;
    }
  kvdbRemoveFromFieldList(owningDatabase(), childId);
  return eOk;
}

KvResult KvDbField::postToDatabase(KvDbDatabase* database) {
  KvDbFieldBudget budget;
  return postToDatabaseAt(database, {0, &budget});
}

KvResult KvDbField::postToDatabaseAt(KvDbDatabase* database, KvDbFieldWalk walk) {
  requireOpenForRead();
  KvDbFieldImpl* f = fieldImpl();
  for (size_t i = 0; i < f->heldChildren.size() && walk.mayDescend(); ++i)
    f->heldChildren[i]->postToDatabaseAt(database, walk.below());
  for (int32_t i = 0; i < f->children.length() && walk.mayDescend(); ++i)
    if (const KvDbFieldPtr child = openAsField(f->children[i], KvDb::openForWriting))
      child->postToDatabaseAt(database, walk.below());
  if (hasId()) return eAlreadyInDb;
  if (!database) throw KvError(eNoDatabase);
  database->addObject(this);
  // The held children are resident now: the list keeps their ids, and this field owns them.
  const std::vector<KvDbFieldPtr> held = std::move(f->heldChildren);
  f->heldChildren.clear();
  for (const KvDbFieldPtr& child : held) {
    child->assignOwnerId(id());
    f->children.pushBack(child->id());
    kvdbAddToFieldList(database, child->id());
  }
  return eOk;
}

// --- plain data ------------------------------------------------------------------------------

KvResult KvDbField::fetchValue(KvValue& out) const {
  requireOpenForRead();
  if (!fieldImpl()->value.hasData()) return eNotApplicable;
  out = fieldImpl()->value;
  return eOk;
}

KvValue KvDbField::fetchValue() const {
  requireOpenForRead();
  return fieldImpl()->value;
}

void KvDbField::putValue(const KvValue& value) {
  requireOpenForWrite(true, true);
  fieldImpl()->value = KvFieldValue(value);
}

int32_t KvDbField::fetchState() const {
  requireOpenForRead();
  return fieldImpl()->state;
}

int32_t KvDbField::fetchEvaluationOptions() const {
  requireOpenForRead();
  return fieldImpl()->evaluationOption;
}

KvResult KvDbField::putEvaluationOptions(int32_t options) {
  if (options > 63) return eNotApplicable;
  requireOpenForWrite(true, true);
  fieldImpl()->evaluationOption = options;
  return eOk;
}

int32_t KvDbField::fetchEvaluationStatus() const {
  requireOpenForRead();
  return fieldImpl()->evaluationStatus;
}

KvString KvDbField::fetchFormat() const {
  requireOpenForRead();
  return fieldImpl()->format;
}

KvResult KvDbField::putFormat(const KvString& format) {
  requireOpenForWrite(true, true);
  fieldImpl()->format = format;
  fieldImpl()->value.putFormat(format);
  return eOk;
}

KvValue KvDbField::fetchData(const KvString& key) const {
  requireOpenForRead();
  for (const auto& [k, v] : fieldImpl()->dataSet)
    if (k == key) return v;
  return KvValue();
}

KvResult KvDbField::putData(const KvString& key, const KvValue& value) {
  requireOpenForWrite(true, true);
  KvArray<std::pair<KvString, KvValue>>& data = fieldImpl()->dataSet;
  int32_t at = -1;
  for (int32_t i = 0; i < data.length() && at < 0; ++i)
    if (data[i].first == key) at = i;
  if (!value.hasData()) {
    if (at >= 0) data.removeAt(at);
  } else if (at >= 0) {
    data.writableAt(at).second = value;
  } else {
    data.pushBack({key, value});
  }
  return eOk;
}

bool KvDbField::isTextFieldWithChildren() const {
  requireOpenForRead();
  return fieldImpl()->evaluatorId == KvString(kTextEvaluator) && fieldImpl()->childCount() > 0;
}

KvString KvDbField::fetchValueText() const {
  requireOpenForRead();
  return fieldImpl()->valueText;
}

// --- closing ---------------------------------------------------------------------------------

void KvDbField::beforeClose() {
  KvDbObject::beforeClose();
  KvDbDatabase* database = owningDatabase();
  if (database && (database->isLoading() || database->isConverting())) return;
  if (isBeingUndone() || !testState0x20000Or0x80() || isMarkedErased()) return;
  KvDbFieldImpl* f = fieldImpl();
  if (database && hasId() && testState0x200()) kvdbAddToFieldList(database, id());
  if (database)
    for (const KvDbObjectId& child : f->children)
      kvdbAddToFieldList(database, child);
  if (f->evaluatorId != KvString(kTextEvaluator) || f->childCount() == 0) return;
  const KvString text = composeFieldCode(KvDbFieldCodeOption::valueText);
  f->valueText = text;
  f->value.assignString(text);
  f->state = KvDbFieldState::compiling | KvDbFieldState::evaluated;
  const KvValue checksum(kvStringChecksum(text));
  KvArray<std::pair<KvString, KvValue>>& data = f->dataSet;
  bool stored = false;
  for (int32_t i = 0; i < data.length() && !stored; ++i)
    if (data[i].first == KvString(kChecksumKey)) {
      data.writableAt(i).second = checksum;
      stored = true;
    }
  if (!stored) data.pushBack({KvString(kChecksumKey), checksum});
  // The object whose text the field fills changes with it: owner ACAD_FIELD dictionary, its
  // owner the extension dictionary, its owner the object.
  KvDbObjectPtr fields;
  if (ownerObjectId().isNull() || ownerObjectId().openCore(fields, KvDb::openForReading) != eOk ||
      !KvDbDictionary::castByBuiltinClass(fields.get()))
    return;
  const KvDbObjectId xdictId = fields->ownerObjectId();
  KvDbObjectPtr xdict;
  if (xdictId.isNull() || xdictId.openCore(xdict, KvDb::openForReading) != eOk ||
      !KvDbDictionary::castByBuiltinClass(xdict.get()))
    return;
  // A multileader is not marked: its own text changes (and its block) are made by its own code.
  KvDbObjectPtr holder;
  const KvDbObjectId holderId = xdict->ownerObjectId();
  if (holderId.isNull() || holderId.openCore(holder, KvDb::openForWriting) != eOk) {
    markModified(xdictId);
    return;
  }
  if (!KvDbMLeader::query(holder.get())) holder->requireOpenForWrite();
}

// --- copies ----------------------------------------------------------------------------------

void KvDbField::cloneChildrenInto(KvDbField* source, KvDbField* target) {
  KvDbFieldBudget budget;
  cloneChildrenAt(source, target, {0, &budget});
}

void KvDbField::cloneChildrenAt(KvDbField* source, KvDbField* target, KvDbFieldWalk walk) {
  for (int32_t i = 0; i < source->childCount() && walk.mayDescend(); ++i) {
    const KvDbFieldPtr child = source->openChildAt(i, KvDb::openForWriting);
    if (!child) continue;
    const KvRxObjectPtr copied = child->duplicate();
    const KvDbFieldPtr copy = query(copied.get());
    if (!copy)
      throw KvError_NotThatKindOfClass(copied ? copied->dynamicClass() : nullptr, gFieldClass);
    target->putField(KvString(), copy.get());
    cloneChildrenAt(child.get(), copy.get(), walk.below());
  }
}

namespace {

KvDbFieldPtr duplicateField(KvDbField* source) {
  const KvRxObjectPtr copied = source->duplicate();
  const KvDbFieldPtr copy = KvDbField::query(copied.get());
  if (!copy)
    throw KvError_NotThatKindOfClass(copied ? copied->dynamicClass() : nullptr,
                                     KvDbField::staticClass());
  // The copy's children are made afresh below; the ones the copy took over are the source's.
  copy->fieldImpl()->children.clear();
  copy->fieldImpl()->heldChildren.clear();
  return copy;
}

}  // namespace

KvDbFieldPtr kvdbCloneTextFieldInto(KvDbField* source, KvDbObject* target) {
  if (!source || !target) throw KvError(eInvalidInput);
  const KvDbFieldPtr copy = duplicateField(source);
  target->putField(KvString(u"TEXT"), copy.get());
  KvDbField::cloneChildrenInto(source, copy.get());
  return copy;
}

KvDbFieldPtr kvdbCloneFieldInDatabase(KvDbField* source) {
  if (!source) throw KvError(eInvalidInput);
  KvDbDatabase* database = source->owningDatabase();
  if (!database) return KvDbFieldPtr();
  const KvDbFieldPtr copy = duplicateField(source);
  database->addObject(copy.get());
  KvDbField::cloneChildrenInto(source, copy.get());
  return copy;
}

// --- conversion for older versions -----------------------------------------------------------

void KvDbFieldImpl::downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) {
  KvDbHostAppServices* host = database_ ? database_->hostServices() : nullptr;
  const bool newObjects = !host || host->newObjectsInOlderFiles();
  if (version > KvDb::kDwgAC1009 && (newObjects || version > KvDb::kDwgAC1015)) {
    KvDbField* field = static_cast<KvDbField*>(self);
    if (!evaluatorId.isEmpty() && !(state & KvDbFieldState::valueTextCurrent)) {
      if (const KvSmartPtr<KvFdFieldEngine> engine = kvFdFieldEngine())
        if (KvFdFieldEvaluator* evaluator = engine->getEvaluator(evaluatorId)) {
          KvString text;
          if (evaluator->formatFieldValue(field, text) == eOk) {
            self->requireOpenForWrite(false, true);
            valueText = text;
            state |= KvDbFieldState::valueTextCurrent;
          }
        }
    }
    KvDbObjectImpl::downgradeForSave(self, format, version);
    return;
  }
  // Taken out of the drawing being written; the save's rollback puts it back.
  KvDbObjectPtr owner;
  const KvDbObjectId ownerId = self->ownerObjectId();
  if (!ownerId.isNull() && ownerId.openCore(owner, KvDb::openForWriting) == eOk)
    if (const KvSmartPtr<KvDbDictionary> dictionary =
            KvDbDictionary::castByBuiltinClass(owner.get()))
      if (dictionary->hasId(self->id())) dictionary->removeId(self->id());
  self->setErased(true);
}

// --- filing ----------------------------------------------------------------------------------

void KvDbField::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDwgFields(filer);
  const KvDbFieldImpl* f = fieldImpl();
  filer.writeString(f->evaluatorId);
  filer.writeString(f->fieldCode);
  // Children held as objects are not resident: they have no references to write.
  filer.writeInt32(f->children.length());
  for (const KvDbObjectId& child : f->children)
    filer.writeHardOwnerRef(child);
  filer.writeInt32(f->objectIds.length());
  for (const KvDbObjectId& id : f->objectIds)
    filer.writeSoftPointerRef(id);
  if (filer.dwgVersion() <= kLastWithFormat) filer.writeString(f->format);
  filer.writeInt32(f->evaluationOption);
  filer.writeInt32(f->filingOption);
  filer.writeInt32(f->state);
  filer.writeInt32(f->evaluationStatus);
  filer.writeInt32(f->errorCode);
  filer.writeString(f->errorMessage);
  f->value.writeDwgFields(filer);
  filer.writeString(f->valueText);
  filer.writeInt32(f->valueText.length());
  filer.writeInt32(f->dataSet.length());
  for (const auto& [key, value] : f->dataSet) {
    filer.writeString(key);
    value.writeDwgFields(filer);
  }
}

void KvDbField::readDwgFields(KvDbDwgFiler& filer) {
  KvDbObject::readDwgFields(filer);
  KvDbFieldImpl* f = fieldImpl();
  const bool copying = filer.filerKind() == KvDb::kCopyFiler;
  f->evaluatorId = filer.readString();
  f->fieldCode = filer.readString();
  // Counts come from the file: the lists grow with each entry read, and a count beyond the data
  // ends on the filer's error at the data's end.
  const int32_t childCount = filer.readInt32();
  f->children.clear();
  f->heldChildren.clear();
  for (int32_t i = 0; i < childCount; ++i) {
    KvDbObjectId child;
    filer.readHardOwnerRef(child);
    if (child.isNull() && copying) continue;
    f->children.pushBack(child);
  }
  const int32_t idCount = filer.readInt32();
  f->objectIds.clear();
  for (int32_t i = 0; i < idCount; ++i) {
    KvDbObjectId id;
    filer.readHardPointerRef(id);
    f->objectIds.pushBack(id);
  }
  const bool withFormat = filer.dwgVersion() <= kLastWithFormat;
  if (withFormat) f->format = filer.readString();
  f->evaluationOption = filer.readInt32();
  f->filingOption = filer.readInt32();
  f->state = filer.readInt32();
  f->evaluationStatus = filer.readInt32();
  f->errorCode = filer.readInt32();
  f->errorMessage = filer.readString();
  f->value.readDwgFields(filer);
  f->valueKey = KvString(kValueKey);
  if (withFormat && !f->format.isEmpty()) f->value.putFormat(f->format);
  f->valueText = filer.readString();
  filer.readInt32();  // the value text's length, which the text itself gives
  const int32_t entries = filer.readInt32();
  f->dataSet.clear();
  for (int32_t i = 0; i < entries; ++i) {
    KvString key = filer.readString();
    KvValue value;
    value.readDwgFields(filer);
    f->dataSet.pushBack({std::move(key), std::move(value)});
  }
}

void KvDbField::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDxfFields(filer);
  const KvDbFieldImpl* f = fieldImpl();
  filer.writeSubclassMarker(KvString(kClassName));
  filer.writeString(1, f->evaluatorId);
  if (f->fieldCode.length() < kDxfPiece) {
    filer.writeString(2, f->fieldCode);
  } else {
    // Whole characters up to at least the limit: no escape or control code is split.
    KvTextIterator characters(
        f->fieldCode.wideText(), f->fieldCode.length(), true,
        filer.database() ? KvCodePage(filer.database()->fetchDWGCODEPAGE()) : kvCodePageUndefined,
        nullptr, nullptr);
    KvString piece;
    for (int32_t r = characters.takeChars(kDxfPiece, piece); r != 0;
         r = characters.takeChars(kDxfPiece, piece))
      filer.writeString(r == 3 ? 3 : 2, piece);
  }
  if (filer.dwgVersion() <= kLastWithFormat && (!f->format.isEmpty() || filer.includesDefaults()))
    filer.writeString(4, f->format);
  filer.writeInt32(90, f->children.length());
  for (const KvDbObjectId& child : f->children)
    filer.writeObjectId(360, child);
  filer.writeInt32(97, f->objectIds.length());
  for (const KvDbObjectId& id : f->objectIds)
    filer.writeObjectId(331, id);
  filer.writeInt32(91, f->evaluationOption);
  filer.writeInt32(92, f->filingOption);
  filer.writeInt32(94, f->state);
  filer.writeInt32(95, f->evaluationStatus);
  filer.writeInt32(96, f->errorCode);
  filer.writeString(300, f->errorMessage);
  filer.writeInt32(93, f->dataSet.length());
  for (const auto& [key, value] : f->dataSet) {
    filer.writeString(6, key);
    value.writeDxfFields(filer);
  }
  filer.writeString(7, f->valueKey);
  f->value.writeDxfFields(filer);
  filer.writeString(301, f->valueText);
  filer.writeInt32(98, f->valueText.length());
}

KvResult KvDbField::readDxfFields(KvDbDxfFiler& filer) {
  const KvResult base = KvDbObject::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kClassName))) return eOk;
  KvDbFieldImpl* f = fieldImpl();
  f->children.clear();
  f->heldChildren.clear();
  f->objectIds.clear();
  f->dataSet.clear();
  const bool withFormat = filer.dwgVersion() <= kLastWithFormat;
  int32_t childLimit = 0;
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case 1:
        filer.readString(f->evaluatorId);
        break;
      case 2:
      case 3:
        f->fieldCode += filer.readStringValue();
        break;
      case 4:
        filer.readString(f->format);
        break;
      case 6: {
        KvString key = filer.readStringValue();
        KvValue value;
        if (value.readDxfFields(filer) == eOk)
          f->dataSet.pushBack({std::move(key), std::move(value)});
        break;
      }
      case 7: {
        KvString key = filer.readStringValue();
        KvValue value;
        if (value.readDxfFields(filer) == eOk) {
          f->value = KvFieldValue(value);
          f->valueKey = std::move(key);
          if (withFormat && !f->format.isEmpty()) f->value.putFormat(f->format);
        }
        break;
      }
      case 90:
        childLimit = filer.readInt32();
        break;
      case 91:
        f->evaluationOption = filer.readInt32();
        break;
      case 92:
        f->filingOption = filer.readInt32();
        break;
      case 94:
        f->state = filer.readInt32();
        break;
      case 95:
        f->evaluationStatus = filer.readInt32();
        break;
      case 96:
        f->errorCode = filer.readInt32();
        break;
      case 93:
      case 97:
      case 98:
        // Counts: the lists grow with the entries that follow, whatever these claim.
        filer.readInt32();
        break;
      case 300:
        filer.readString(f->errorMessage);
        break;
      case 301:
        filer.readString(f->valueText);
        break;
      case 331: {
        KvDbObjectId id;
        filer.readObjectId(id);
        f->objectIds.pushBack(id);
        break;
      }
      case 360: {
        KvDbObjectId child;
        filer.readObjectId(child);
        if (f->children.length() < childLimit) f->children.pushBack(child);
        break;
      }
      default:
        break;
    }
  }
  return eOk;
}
