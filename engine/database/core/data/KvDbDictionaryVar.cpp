#include "KvDbDictionaryVar.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbObjectImpl.h"
#include "KvDoubleConversion.h"
#include "KvError.h"
#include "KvFormatDouble.h"
#include "KvRaise.h"
#include "KvSysvarErrors.h"

namespace {

KvRxClass* gClass = nullptr;

const KvChar kSubclassName[] = u"DictionaryVariables";
const KvChar kVariableDictionary[] = u"AcDbVariableDictionary";
constexpr int kValueGroup = 1;
constexpr int kSchemaGroup = 280;
// Values this large are refused: their fixed-point text would be over a hundred digits long.
constexpr double kMagnitudeLimit = 1e100;

class KvDbDictionaryVarImpl : public KvDbObjectImpl {
 public:
  // An 8-bit schema number, filed and never interpreted.
  uint16_t schema = 0;
  KvString value;
};

KvDbDictionaryVarImpl* implOf(const KvDbDictionaryVar* v) {
  return static_cast<KvDbDictionaryVarImpl*>(KvDbObjectImpl::of(v));
}

bool isSpace(KvChar c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// strtol-like: white space, sign, digits; saturates at the 32-bit range.
int32_t leadingInteger(const KvString& text) {
  const KvChar* p = text.c_str();
  while (isSpace(*p))
    ++p;
  bool negative = false;
  if (*p == u'+' || *p == u'-') negative = *p++ == u'-';
  int64_t magnitude = 0;
  constexpr int64_t kCap = int64_t(INT32_MAX) + 1;
  for (; *p >= u'0' && *p <= u'9'; ++p)
    if (magnitude < kCap) magnitude = std::min<int64_t>(kCap, magnitude * 10 + (*p - u'0'));
  if (negative) return int32_t(-magnitude);
  return int32_t(std::min<int64_t>(magnitude, INT32_MAX));
}

KvString fixedSix(double value) {
  KvString text;
  kvrxFormatDouble(text, value, 'f', 6, 0);
  return text;
}

}  // namespace

KvRxClass* KvDbDictionaryVar::staticClass() { return gClass; }

void KvDbDictionaryVar::registerClass() {
  KvRxClassDescription d;
  d.name = KvString(u"AcDbDictionaryVar");
  d.parent = KvDbObject::staticClass();
  d.constructor = &KvDbDictionaryVar::pseudoConstructor;
  d.dwgVersion = 20;
  d.maintenanceVersion = 0;
  d.proxyFlags = 0;
  d.dxfClassName = KvString(u"DICTIONARYVAR");
  d.applicationName = KvString(u"ObjectDBX Classes");
  d.customFlags = 0x180;
  kvrxRegisterClassInto(gClass, d);
}

void KvDbDictionaryVar::unregisterClass() { kvrxUnregisterClassFrom(gClass); }

KvRxClass* KvDbDictionaryVar::dynamicClass() const { return gClass; }

KvRxObject* KvDbDictionaryVar::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gClass)) return own;
  return KvDbObject::extensionFor(requested);
}

KvRxObjectPtr KvDbDictionaryVar::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbDictionaryVar(), kvAdopt);
}

KvSmartPtr<KvDbDictionaryVar> KvDbDictionaryVar::createInstance() {
  if (!gClass) kvThrowError(eNotInitializedYet);
  const KvRxObjectPtr created = gClass->newInstance();
  if (!created) return KvSmartPtr<KvDbDictionaryVar>();
  return cast(created.get());
}

KvDbDictionaryVar::KvDbDictionaryVar() : KvDbObject(new KvDbDictionaryVarImpl()) {}

KvDbDictionaryVar::~KvDbDictionaryVar() = default;

KvString KvDbDictionaryVar::valueText() const {
  requireOpenForRead();
  return implOf(this)->value;
}

void KvDbDictionaryVar::setValueText(const KvString& value) {
  requireOpenForWrite();
  implOf(this)->value = value;
}

uint8_t KvDbDictionaryVar::schema() const {
  requireOpenForRead();
  return uint8_t(implOf(this)->schema);
}

void KvDbDictionaryVar::setSchema(uint8_t schema) {
  requireOpenForWrite();
  implOf(this)->schema = schema;
}

bool KvDbDictionaryVar::readString(KvString& value) const {
  value = valueText();
  return true;
}

bool KvDbDictionaryVar::readInt(int32_t& value) const {
  const KvString text = valueText();
  if (text.isEmpty()) return false;
  value = leadingInteger(text);
  return true;
}

bool KvDbDictionaryVar::readBool(bool& value) const {
  int32_t number = 0;
  const bool read = readInt(number);
  value = number != 0;
  return read;
}

bool KvDbDictionaryVar::readDouble(double& value) const {
  const KvString text = valueText();
  if (text.isEmpty()) return false;
  value = kvrxStringToDouble(text);
  return true;
}

bool KvDbDictionaryVar::takeLeadingNumber(KvString& text, double& value) {
  const KvChar* start = text.c_str();
  const KvChar* end = start;
  value = kvrxWcsToDouble(start, &end);
  if (end == start) return false;
  const int32_t used = int32_t(end - start);
  // The separator after the number goes with it, whatever character it is.
  text = used + 1 >= text.length() ? KvString() : text.substring(used + 1);
  return true;
}

bool KvDbDictionaryVar::readPoint2d(KvGePoint2d& value) const {
  KvString text = valueText();
  return takeLeadingNumber(text, value.x) && takeLeadingNumber(text, value.y);
}

void KvDbDictionaryVar::writeInt(int32_t value) {
  KvString text;
  text.setFormatted(u"%d", value);
  setValueText(text);
}

void KvDbDictionaryVar::writeBool(bool value) { setValueText(KvString(value ? u"1" : u"0")); }

void KvDbDictionaryVar::writeDouble(double value) {
  if (std::fabs(value) >= kMagnitudeLimit) throwInvalidValue();
  setValueText(fixedSix(value));
}

void KvDbDictionaryVar::writePoint2d(const KvGePoint2d& value) {
  if (std::fabs(value.x) >= kMagnitudeLimit || std::fabs(value.y) >= kMagnitudeLimit)
    throwInvalidValue();
  setValueText(fixedSix(value.x) + KvString(u";") + fixedSix(value.y));
}

void KvDbDictionaryVar::throwInvalidValue() const {
  KvDbDatabase* database = hasId() ? id().database() : nullptr;
  if (!database) kvThrowError(eInvalidInput);
  const KvDbDictionaryPtr named =
      KvDbDictionary::cast(database->namedObjectsDictionaryId().openOrThrow().get());
  if (!named) kvrxThrowNotThatKindOfClass(nullptr, KvDbDictionary::staticClass());
  const KvDbObjectId variablesId = named->idFor(KvString(kVariableDictionary));
  KvDbDictionaryPtr variables;
  if (!variablesId.isNull()) variables = KvDbDictionary::cast(variablesId.openOrThrow().get());
  // A variable kept outside the variable dictionary has no key to name: the error then carries
  // an empty name rather than some other variable's.
  const KvString key = variables ? variables->keyOfId(id()) : KvString();
  throw kvdbInvalidSysvarValueError(key);
}

void KvDbDictionaryVar::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDwgFields(filer);
  const KvDbDictionaryVarImpl* impl = implOf(this);
  filer.writeUInt8(uint8_t(impl->schema));
  filer.writeString(impl->value);
}

void KvDbDictionaryVar::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbObject::readDwgFields(filer);
  const uint8_t schema = filer.readUInt8();
  KvString value = filer.readString();
  KvDbDictionaryVarImpl* impl = implOf(this);
  impl->schema = schema;
  impl->value = std::move(value);
}

void KvDbDictionaryVar::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDxfFields(filer);
  const KvDbDictionaryVarImpl* impl = implOf(this);
  filer.writeSubclassMarker(KvStaticString(kSubclassName));
  filer.writeUInt8(kSchemaGroup, uint8_t(impl->schema));
  filer.writeString(kValueGroup, impl->value);
}

KvResult KvDbDictionaryVar::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbObject::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kSubclassName))) return eOk;
  KvDbDictionaryVarImpl* impl = implOf(this);
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case kValueGroup:
        filer.readString(impl->value);
        break;
      case kSchemaGroup:
        impl->schema = filer.readUInt8();
        break;
      default:
        break;
    }
  }
  return eOk;
}

void KvDbDictionaryVar::writeR12DxfFields(KvDbDxfFiler&) const { requireOpenForRead(); }

KvResult KvDbDictionaryVar::readR12DxfFields(KvDbDxfFiler&) { return eNotApplicable; }
