#include "KvDbSceneObjectSupport.h"

#include "KvAuditInfo.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDxfFiler.h"
#include "KvDbExtensionRecords.h"
#include "KvDbFileType.h"
#include "KvDbFiler.h"
#include "KvDbFilerController.h"
#include "KvDbHostAppServices.h"
#include "KvDbIOModule.h"
#include "KvDbObject.h"
#include "KvDbObjectId.h"
#include "KvDbXrecord.h"

namespace {

// Message table entries of the reports of damaged values.
constexpr int32_t kMsgNotRange = 541;
constexpr int32_t kMsgSetToDefault = 563;
constexpr int32_t kMsgColorMethod = 571;
constexpr int32_t kMsgNotValidMethod = 574;
constexpr int32_t kMsgNameValue = 576;

constexpr uint32_t kSceneClassFlags = 384;

KvDbHostAppServices* hostOf(KvDbFiler& filer, const KvDbObject* object) {
  KvDbDatabase* database = filer.database();
  if (!database && object) database = object->owningDatabase();
  return database ? database->hostServices() : nullptr;
}

bool isColorMethod(uint8_t method) {
  return method >= KvCmEntityColor::kByLayer && method <= KvCmEntityColor::kNone;
}

// One value left at its default: counted and printed by the audit, or told to the host.
void report(KvDbFiler& filer, const KvDbObject* object, const KvString& value,
            const KvString& validation) {
  KvDbHostAppServices* host = hostOf(filer, object);
  KvString description;
  if (object) {
    description = kvdbObjectDescription(object);
  } else if (KvDbFilerController* controller = filer.controller()) {
    description = controller->objectBeingRead().handleText();
  }
  if (KvAuditInfo* audit = filer.auditInfo()) {
    audit->printErrorText(description, value, validation,
                          host ? host->messageText(kMsgSetToDefault) : KvString());
    audit->addErrorsFound(1);
    audit->addErrorsFixed(1);
  } else if (host) {
    host->reportWarningText(description.isEmpty() ? value : description + u": " + value);
  }
}

}  // namespace

KvRxClassDescription kvdbSceneClassRow(const KvChar* name, KvRxClass* parent,
                                       KvPseudoConstructor constructor, uint16_t dwgVersion,
                                       uint16_t maintenance, int32_t proxyFlags,
                                       const KvChar* dxfName, const KvChar* application) {
  KvRxClassDescription d;
  d.name = KvString(name);
  d.parent = parent;
  d.constructor = constructor;
  d.dwgVersion = dwgVersion;
  d.maintenanceVersion = maintenance;
  d.proxyFlags = proxyFlags;
  d.dxfClassName = KvString(dxfName);
  d.applicationName = KvString(application);
  d.customFlags = kSceneClassFlags;
  return d;
}

void KvSceneOEdecomposeForSaveHandler::downgradeForSave(KvDbObject* self, int32_t format,
                                                        KvDb::DwgVersion version) {
  if (version > KvDb::kDwgAC1014) return;
  if (version > KvDb::kDwgAC1009 && kvdbSaveRoundTrip(self)) {
    if (format != kFileTypeDwg && !self->id().isNull()) kvdbSaveAsProxy(self, format, version);
    return;
  }
  self->setErased(true);
}

KvResBufPtr kvdbSceneXrecordChain(const KvDbObject* object, const KvString& key) {
  const KvDbObjectId dictionaryId = object->extensionDictionaryId();
  if (dictionaryId.isNull()) return KvResBufPtr();
  KvDbObjectPtr opened;
  if (dictionaryId.openCore(opened, KvDb::openForReading) != eOk) return KvResBufPtr();
  // A damaged drawing's extension dictionary id may name another kind of object: no settings.
  const KvDbDictionaryPtr dictionary = KvDbDictionaryPtr::queryFrom(opened.get());
  if (!dictionary) return KvResBufPtr();
  const KvDbObjectId recordId = dictionary->idFor(key);
  KvDbObjectPtr record;
  if (recordId.isNull() || recordId.openCore(record, KvDb::openForReading) != eOk)
    return KvResBufPtr();
  const KvSmartPtr<KvDbXrecord> xrecord = KvSmartPtr<KvDbXrecord>::queryFrom(record.get());
  return xrecord ? xrecord->dataChain(object->owningDatabase()) : KvResBufPtr();
}

int16_t KvDbRenderSettingsXdicHelper::readInt16(const KvDbObject* object, int code,
                                                int16_t defaultValue) const {
  for (KvResBufPtr item = kvdbSceneXrecordChain(object, xrecordKey()); item;
       item = item->nextInChain())
    if (item->groupCode() == code) return item->int16Value();
  return defaultValue;
}

bool KvDbOrderedDxfGroups::at(int code) {
  if (failed_) return false;
  if (filer_.atSubclassDataEnd()) {
    failed_ = true;
    return false;
  }
  if (filer_.nextGroupCode() != code) {
    filer_.pushBackItem();
    failed_ = true;
    return false;
  }
  return true;
}

bool KvDbOrderedDxfGroups::int32(int code, int32_t& value) {
  if (!at(code)) return false;
  value = filer_.readInt32();
  return true;
}

bool KvDbOrderedDxfGroups::int16(int code, int16_t& value) {
  if (!at(code)) return false;
  value = filer_.readInt16();
  return true;
}

bool KvDbOrderedDxfGroups::uint8(int code, uint8_t& value) {
  if (!at(code)) return false;
  value = filer_.readUInt8();
  return true;
}

bool KvDbOrderedDxfGroups::flag(int code, bool& value) {
  if (!at(code)) return false;
  value = filer_.readBool();
  return true;
}

bool KvDbOrderedDxfGroups::real(int code, double& value) {
  if (!at(code)) return false;
  value = filer_.readDouble();
  return true;
}

bool KvDbOrderedDxfGroups::real(int code, float& value) {
  if (!at(code)) return false;
  value = float(filer_.readDouble());
  return true;
}

bool KvDbOrderedDxfGroups::text(int code, KvString& value) {
  if (!at(code)) return false;
  filer_.readString(value);
  return true;
}

bool KvDbOrderedDxfGroups::objectId(int code, KvDbObjectId& value) {
  if (!at(code)) return false;
  KvDbObjectId read;
  filer_.readObjectId(read);
  // A reference to an erased object reads as no reference.
  value = read.objectErased() ? KvDbObjectId() : read;
  return true;
}

KvCmEntityColor kvdbReadFiledColor(KvDbFiler& filer, const KvDbObject* object, uint32_t packed,
                                   KvCmEntityColor fallback) {
  const uint8_t method = uint8_t(packed >> 24);
  if (isColorMethod(method)) {
    try {
      KvCmEntityColor color;
      color.assignColor(packed);
      return color;
    } catch (const KvError&) {
      // An index beyond the palette under a valid method: reported below like a bad method.
    }
  }
  KvDbHostAppServices* host = hostOf(filer, object);
  report(filer, object, host ? host->formatMessageText(kMsgColorMethod, int(method)) : KvString(),
         host ? host->messageText(kMsgNotValidMethod) : KvString());
  return fallback;
}

void kvdbReportFiledValue(KvDbFiler& filer, const KvDbObject* object, const KvString& field,
                          int32_t value, int32_t low, int32_t high) {
  KvDbHostAppServices* host = hostOf(filer, object);
  report(filer, object,
         host ? host->formatMessageText(kMsgNameValue, field.c_str(), int(value)) : KvString(),
         host ? host->formatMessageText(kMsgNotRange, int(low), int(high)) : KvString());
}
