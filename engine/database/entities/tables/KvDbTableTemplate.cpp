#include "KvDbTableTemplate.h"

#include "KvDbDxfFiler.h"
#include "KvDbTable.h"
#include "KvDbTableClassRegistration.h"
#include "KvError.h"

namespace {

KvRxClass* gTemplateClass = nullptr;

constexpr const KvChar* kSubclassName = u"AcDbTableTemplate";

}  // namespace

KvRxClass* KvDbTableTemplate::staticClass() { return gTemplateClass; }

void KvDbTableTemplate::registerClass() {
  kvdbRegisterTableClass(gTemplateClass, u"AcDbTableTemplate", KvDbTableContent::staticClass(),
                         &KvDbTableTemplate::pseudoConstructor);
}

void KvDbTableTemplate::unregisterClass() { kvrxUnregisterClassFrom(gTemplateClass); }

KvRxClass* KvDbTableTemplate::dynamicClass() const { return gTemplateClass; }

KvRxObject* KvDbTableTemplate::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gTemplateClass)) return own;
  return KvDbTableContent::extensionFor(requested);
}

KvRxObjectPtr KvDbTableTemplate::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbTableTemplate(), kvAdopt);
}

KvSmartPtr<KvDbTableTemplate> KvDbTableTemplate::createInstance() {
  if (!gTemplateClass) throw KvError(eNotInitializedYet);
  const KvRxObjectPtr made = gTemplateClass->newInstance();
  const KvSmartPtr<KvDbTableTemplate> result = query(made.get());
  if (!result)
    throw KvError_NotThatKindOfClass(made ? made->dynamicClass() : nullptr, gTemplateClass);
  return result;
}

KvDbTableTemplate::KvDbTableTemplate() : KvDbTableContent(new KvDbTableTemplateImpl()) {}

KvResult KvDbTableTemplate::captureTable(KvDbTable* table, uint32_t options) {
  if (!table) return eInvalidInput;
  requireOpenForWrite();
  const KvSmartPtr<KvDbTableContent> content = table->tableContent();
  if (!content) return eInvalidInput;
  resize(content->numRows(), content->numColumns());
  copyAllFrom(content.get(), options);
  return eOk;
}

KvResult KvDbTableTemplate::applyToTable(KvDbTable* table, uint32_t options) const {
  requireOpenForRead();
  if (!table) return eInvalidInput;
  table->putSize(numRows(), numColumns());
  table->copyFromTemplate(this, options);
  return eOk;
}

// --- filing ------------------------------------------------------------------------------------

void KvDbTableTemplate::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbTableContent::writeDwgFields(filer);
}

void KvDbTableTemplate::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbTableContent::readDwgFields(filer);
}

void KvDbTableTemplate::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbTableContent::writeDxfFields(filer);
  filer.writeSubclassMarker(KvString(kSubclassName));
}

KvResult KvDbTableTemplate::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult result = KvDbTableContent::readDxfFields(filer);
  // Files that end the record without the marker read as well.
  if (result == eOk) filer.atSubclassMarker(KvString(kSubclassName));
  return result;
}

// --- iterator ----------------------------------------------------------------------------------

KV_RX_DEFINE_MEMBERS(KvDbTableIterator, KvRxObject, &KvDbTableIterator::pseudoConstructor)

KvRxObjectPtr KvDbTableIterator::pseudoConstructor() {
  return KvRxObjectImpl<KvDbTableIterator>::createObject();
}
