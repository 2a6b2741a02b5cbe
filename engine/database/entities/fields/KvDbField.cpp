#include "KvDbField.h"

#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntitiesClassTable.h"
#include "KvError.h"

namespace {

KvRxClass* gFieldClass = nullptr;

const KvChar kClassName[] = u"AcDbField";
const KvChar kValueKey[] = u"ACFD_FIELD_VALUE";
// The last version that files the format beside the cached value.
constexpr KvDb::DwgVersion kLastWithFormat = KvDb::kDwgAC1018;
// DXF text groups of the code are cut into pieces of this many UTF-16 units.
constexpr int32_t kDxfPiece = 250;

}  // namespace

KvRxClass* KvDbField::staticClass() { return gFieldClass; }

void KvDbField::registerClass() {
  const KvDbEntitiesClassRow* row = kvdbEntitiesClassRow(KvString(kClassName));
  if (!row) throw KvError(eNotInitializedYet);
  KvRxClassDescription d;
  d.name = KvString(kClassName);
  d.parent = KvDbObject::staticClass();
  d.constructor = &KvDbField::pseudoConstructor;
  d.dwgVersion = row->dwgVersion;
  d.maintenanceVersion = row->maintenanceVersion;
  d.proxyFlags = int32_t(row->proxyFlags);
  d.dxfClassName = KvString(row->dxfName);
  d.applicationName = KvString(row->applicationName);
  d.customFlags = row->customFlags;
  kvrxRegisterClassInto(gFieldClass, d);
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
  return cast(made.get());
}

KvDbField::KvDbField() : KvDbObject(new KvDbFieldImpl()) {}

KvString KvDbField::fetchFieldCode() const {
  requireOpenForRead();
  return fieldImpl()->fieldCode;
}

void KvDbField::putFieldCode(const KvString& code) {
  requireOpenForWrite(true, true);
  fieldImpl()->fieldCode = code;
}

KvString KvDbField::fetchEvaluatorId() const {
  requireOpenForRead();
  return fieldImpl()->evaluatorId;
}

void KvDbField::putEvaluatorId(const KvString& id) {
  requireOpenForWrite(true, true);
  fieldImpl()->evaluatorId = id;
}

KvValue KvDbField::fetchValue() const {
  requireOpenForRead();
  return fieldImpl()->value;
}

void KvDbField::putValue(const KvValue& value) {
  requireOpenForWrite(true, true);
  fieldImpl()->value = value;
}

int32_t KvDbField::childCount() const {
  requireOpenForRead();
  return fieldImpl()->children.length();
}

KvDbObjectId KvDbField::childIdAt(int32_t index) const {
  requireOpenForRead();
  const KvArray<KvDbObjectId>& children = fieldImpl()->children;
  if (index < 0 || index >= children.length()) throw KvError_InvalidIndex();
  return children[index];
}

void KvDbField::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbObject::writeDwgFields(filer);
  const KvDbFieldImpl* f = fieldImpl();
  filer.writeString(f->evaluatorId);
  filer.writeString(f->fieldCode);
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
  if (withFormat && !f->format.isEmpty()) f->value.format = f->format;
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
  KvDbObject::writeDxfFields(filer);
  const KvDbFieldImpl* f = fieldImpl();
  filer.writeSubclassMarker(KvString(kClassName));
  filer.writeString(1, f->evaluatorId);
  // A long code goes in pieces: each one cut at the limit is a group 3, the rest a group 2.
  int32_t at = 0;
  while (f->fieldCode.length() - at > kDxfPiece) {
    filer.writeString(3, f->fieldCode.substring(at, kDxfPiece));
    at += kDxfPiece;
  }
  filer.writeString(2, f->fieldCode.substring(at, f->fieldCode.length() - at));
  if (filer.dwgVersion() <= kLastWithFormat &&
      (!f->format.isEmpty() || filer.includesDefaults()))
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
  filer.writeString(7, KvString(kValueKey));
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
        if (value.readDxfFields(filer) == eOk) f->dataSet.pushBack({std::move(key), std::move(value)});
        break;
      }
      case 7: {
        filer.readStringValue();
        KvValue value;
        if (value.readDxfFields(filer) == eOk) {
          f->value = std::move(value);
          if (withFormat && !f->format.isEmpty()) f->value.format = f->format;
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
