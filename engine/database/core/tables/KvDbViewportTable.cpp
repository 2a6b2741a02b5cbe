#include "KvDbViewportTable.h"

#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "KvAuditInfo.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbBuiltinTableImpl.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDxfFiler.h"
#include "KvDbDxfObjectFormat.h"
#include "KvDbFilerController.h"
#include "KvDbHostAppServices.h"
#include "KvDbMessageText.h"
#include "KvDbViewSunConversion.h"
#include "KvDbViewportTableRecord.h"
#include "KvDbViewportTableRecordImpl.h"
#include "KvDbXrecord.h"
#include "KvError.h"
#include "KvResBuf.h"

namespace {

const KvChar kActiveName[] = u"*Active";
const KvChar kRoundTripKey[] = u"ACAD_XREC_ROUNDTRIP";
constexpr int32_t kRoundTripMergeStyle = 1;
constexpr int32_t kMsgEmptyRecordName = 666;
constexpr int32_t kMsgInvalid = 546;
constexpr int32_t kMsgIgnored = 695;

// The newer values of each viewport that R14 to R2004 files carry in the table's round trip.
enum class Key {
  kBackground,
  kVisualStyle,
  kGridDisplay,
  kGridMajor,
  kLighting,
  kLightingType,
  kBrightness,
  kContrast,
  kSun
};
struct KeyRow {
  Key key;
  const KvChar* name;
  int32_t code;
};
constexpr KeyRow kKeys[] = {
    {Key::kBackground, u"BACKGROUND", 330},
    {Key::kVisualStyle, u"VISUALSTYLE", 340},
    {Key::kGridDisplay, u"GRIDDISPLAY", 70},
    {Key::kGridMajor, u"GRIDMAJOR", 70},
    {Key::kLighting, u"DEFAULTLIGHTING", 280},
    {Key::kLightingType, u"DEFAULTLIGHTINGTYPE", 70},
    {Key::kBrightness, u"BRIGHTNESS", 141},
    {Key::kContrast, u"CONTRAST", 142},
    {Key::kSun, u"SUNID", 360},
};

// "VTR_<llx>_<lly>_<urx>_<ury>_" with three decimals and a point whatever the locale.
KvString keyPrefix(const KvDbViewportTableRecordImpl* r) {
  char text[160];
  std::snprintf(text, sizeof(text), "VTR_%04.3f_%04.3f_%04.3f_%04.3f_", r->lowerLeft.x,
                r->lowerLeft.y, r->upperRight.x, r->upperRight.y);
  std::u16string s;
  for (const char* c = text; *c; ++c)
    s.push_back(*c == ',' ? u'.' : char16_t(*c));
  return KvString(std::u16string_view(s));
}

bool opens(KvDbObjectId id) {
  KvDbObjectPtr object;
  return !id.isNull() && id.openCore(object, KvDb::openForReading) == eOk;
}

void giveSunTo(KvDbObjectId sun, KvDbObjectId owner) {
  KvDbObjectPtr object;
  if (sun.isNull() || sun.openCore(object, KvDb::openForWriting) != eOk) return;
  kvdbPassSunTo(object.get(), owner);
}

class ViewportTableImpl : public KvDbBuiltinTableImpl {
 public:
  ViewportTableImpl() : KvDbBuiltinTableImpl(KvDbBuiltinType::kViewportTableRecord, u"VPORT") {}
  bool needsUniqueName(const KvDbObject*) const override { return false; }

  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;

  // Set by a version conversion, taken by the next close, as for the records.
  bool convertedSinceOpen = false;
};

bool roundTripOn(KvDbDatabase* database) {
  KvDbHostAppServices* host = database ? database->hostServices() : nullptr;
  return host ? host->fetchSAVEROUNDTRIP() : true;
}

void ViewportTableImpl::downgradeForSave(KvDbObject* self, int32_t format,
                                         KvDb::DwgVersion version) {
  convertedSinceOpen = true;
  KvDbBuiltinTableImpl::downgradeForSave(self, format, version);
  if (version < KvDb::kDwgAC1014 || version > KvDb::kDwgAC1018 || !roundTripOn(database_)) return;
  auto* table = static_cast<KvDbViewportTable*>(self);
  KvResBufPtr head, tail;
  auto append = [&](KvResBufPtr item) {
    if (!head) head = item;
    if (tail) tail->linkNext(item.get());
    tail = item;
  };
  KvSmartPtr<KvDbXrecord> xrecord;
  std::set<std::u16string> seen;
  for (auto it = table->newIterator(); !it->done(); it->step()) {
    const KvDbSymbolTableRecordPtr record = it->openRecord();
    if (!KvDbViewportTableRecord::query(record.get())) continue;
    const KvDbViewportTableRecordImpl* r = KvDbViewportTableRecordImpl::of(record.get());
    const KvString prefix = keyPrefix(r);
    // The first record with these corners wins.
    if (!seen.insert(std::u16string(prefix.c_str())).second) continue;
    for (const KeyRow& row : kKeys) {
      KvResBufPtr value;
      switch (row.key) {
        case Key::kBackground:
          if (opens(r->backgroundId)) value = KvResBuf::createWithObjectId(330, r->backgroundId);
          break;
        case Key::kVisualStyle:
          if (opens(r->visualStyleId)) value = KvResBuf::createWithObjectId(340, r->visualStyleId);
          break;
        case Key::kGridDisplay:
          value = KvResBuf::createWithInt16(70, r->gridFlags);
          break;
        case Key::kGridMajor:
          value = KvResBuf::createWithInt16(70, r->gridMajor);
          break;
        case Key::kLighting:
          value = KvResBuf::createWithInt8(280, r->defaultLightingOn ? 1 : 0);
          break;
        case Key::kLightingType:
          value = KvResBuf::createWithInt16(70, r->defaultLightingType);
          break;
        case Key::kBrightness:
          value = KvResBuf::createWithReal(141, r->brightness);
          break;
        case Key::kContrast:
          value = KvResBuf::createWithReal(142, r->contrast);
          break;
        case Key::kSun:
          if (opens(r->sunId)) {
            value = KvResBuf::createWithObjectId(360, r->sunId);
            if (!xrecord)
              xrecord = kvdbRoundTripRecordForSave(self, kRoundTripMergeStyle);
            if (xrecord) giveSunTo(r->sunId, xrecord->id());
          }
          break;
      }
      if (!value) continue;
      append(KvResBuf::createWithString(102, prefix + row.name));
      append(value);
    }
  }
  if (!head) return;
  if (!xrecord) xrecord = kvdbRoundTripRecordForSave(self, kRoundTripMergeStyle);
  if (xrecord) xrecord->appendResBufChain(head.get(), database_);
}

void ViewportTableImpl::upgradeAfterLoad(KvDbObject* self, int32_t format,
                                         KvDb::DwgVersion version) {
  convertedSinceOpen = true;
  KvDbBuiltinTableImpl::upgradeAfterLoad(self, format, version);
  const KvDbObjectId dictionaryId = self->extensionDictionaryId();
  KvDbObjectPtr object;
  if (dictionaryId.isNull() || dictionaryId.openCore(object, KvDb::openForWriting) != eOk) return;
  const KvDbDictionaryPtr dictionary = KvDbDictionary::castByBuiltinClass(object.get());
  if (!dictionary) return;
  const KvSmartPtr<KvDbXrecord> xrecord = KvSmartPtr<KvDbXrecord>::queryFrom(
      dictionary->openFor(KvString(kRoundTripKey), KvDb::openForWriting).get());
  if (!xrecord) return;
  KvResult status = eOk;
  KvResBufPtr head = xrecord->dataChain(database_, &status);
  auto* table = static_cast<KvDbViewportTable*>(self);
  for (auto it = table->newIterator(); head && !it->done(); it->step()) {
    const KvDbSymbolTableRecordPtr record = it->openRecord(KvDb::openForWriting);
    if (!KvDbViewportTableRecord::query(record.get())) continue;
    KvDbViewportTableRecordImpl* r = KvDbViewportTableRecordImpl::of(record.get());
    const KvString prefix = keyPrefix(r);
    for (const KeyRow& row : kKeys) {
      if (!head) break;
      const KvString wanted = prefix + row.name;
      KvResBufPtr before;
      KvResBufPtr marker = head;
      while (marker && !(marker->groupCode() == 102 && marker->stringValue() == wanted)) {
        before = marker;
        marker = marker->nextInChain();
      }
      if (!marker) continue;
      const KvResBufPtr value = marker->nextInChain();
      KvResBufPtr after = value;
      if (value && value->groupCode() == row.code) {
        after = value->nextInChain();
        switch (row.key) {
          case Key::kBackground:
            r->backgroundId = value->objectIdValue(database_);
            break;
          case Key::kVisualStyle:
            r->visualStyleId = value->objectIdValue(database_);
            break;
          case Key::kGridDisplay:
            r->gridFlags = value->int16Value();
            break;
          case Key::kGridMajor:
            r->gridMajor = value->int16Value();
            break;
          case Key::kLighting:
            r->defaultLightingOn = value->int16Value() != 0;
            break;
          case Key::kLightingType:
            r->defaultLightingType = uint8_t(value->int16Value());
            break;
          case Key::kBrightness:
            r->brightness = value->doubleValue();
            break;
          case Key::kContrast:
            r->contrast = value->doubleValue();
            break;
          case Key::kSun:
            r->sunId = value->objectIdValue(database_);
            giveSunTo(r->sunId, r->id_);
            kvdbUpgradeSunAfterLoad(r->sunId, format, version);
            break;
        }
      }
      if (before)
        before->linkNext(after.get());
      else
        head = after;
    }
  }
  if (head) {
    xrecord->storeResBufChain(head.get(), database_);
  } else {
    xrecord->setErased(true);
    dictionary->removeKey(KvString(kRoundTripKey));
  }
  object = KvDbObjectPtr();
  self->dropEmptyExtensionDictionary();
}

}  // namespace

KvRxClass* KvDbViewportTable::staticClass() {
  return kvdbBuiltinClass(KvDbBuiltinType::kViewportTable);
}

void KvDbViewportTable::registerClass() {
  kvdbRegisterBuiltinClass(KvDbBuiltinType::kViewportTable, &KvDbViewportTable::pseudoConstructor,
                           KvDbSymbolTable::staticClass());
}

void KvDbViewportTable::unregisterClass() {
  kvdbUnregisterBuiltinClass(KvDbBuiltinType::kViewportTable);
}

KvRxClass* KvDbViewportTable::dynamicClass() const { return staticClass(); }

KvRxObject* KvDbViewportTable::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, staticClass())) return own;
  return KvDbAbstractViewTable::extensionFor(requested);
}

KvRxObjectPtr KvDbViewportTable::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbViewportTable(), kvAdopt);
}

KvSmartPtr<KvDbViewportTable> KvDbViewportTable::createInstance() {
  return kvdbCreateBuiltinInstanceOf<KvDbViewportTable>(KvDbBuiltinType::kViewportTable);
}

KvDbViewportTable::KvDbViewportTable() : KvDbAbstractViewTable(new ViewportTableImpl()) {}

bool kvdbIsActiveName(const KvString& name) {
  return kvdbCompareRecordNames(name, KvString(kActiveName)) == 0;
}

KvDbObjectId KvDbViewportTable::activeViewportId() const {
  requireOpenForRead();
  for (auto it = newIterator(); !it->done(); it->step()) {
    const KvDbObjectId id = it->recordId();
    if (kvdbIsActiveName(kvdbRecordNameOf(id))) return id;
  }
  return KvDbObjectId();
}

void KvDbViewportTable::makeActiveViewport(KvDbObjectId recordId) {
  if (activeViewportId() == recordId) return;
  if (!containsId(recordId)) throw KvError(eKeyNotFound);
  const KvDbObjectPtr object = recordId.openOrThrow(KvDb::openForWriting);
  if (!KvDbViewportTableRecord::query(object.get()))
    throw KvError_NotThatKindOfClass(object->dynamicClass(),
                                     KvDbViewportTableRecord::staticClass());
  requireOpenForWrite();
  moveRecordToFront(recordId);
}

KvDbObjectId KvDbViewportTable::addRecord(KvDbSymbolTableRecord* record) {
  if (record && !KvDbViewportTableRecord::query(record))
    throw KvError_NotThatKindOfClass(record->dynamicClass(),
                                     KvDbViewportTableRecord::staticClass());
  if (!record) throw KvError(eNullObjectPointer);
  requireOpenForWrite();
  KvDbSymbolTableImpl* t = tableImpl();
  const KvString name = record->fetchName();
  if (name.isEmpty()) throw KvError(eEmptyRecordName);
  int32_t position = 0;
  t->findName(name, true, position);
  KvDbObjectId id = KvDbObjectImpl::of(record)->id_;
  if (!id.isNull()) {
    record->assignOwnerId(t->id_);
  } else {
    if (!t->database_) throw KvError(eNoDatabase);
    id = t->database_->addObject(record, t->id_);
  }
  t->insertItem(id, position);
  return id;
}

KvResult KvDbViewportTable::readDxf(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult fields = KvDbObject::readDxf(filer);
  if (fields != eOk) return fields;
  KvDbDatabase* database = filer.database() ? filer.database() : tableImpl()->database_;
  // Every pass consumes at least the group 0 of one object, so the file's end ends the loop.
  for (;;) {
    if (filer.nextGroupCode() != KvDbDxfFormat::kCodeRecordName) kvThrowError(eBadDxfSequence);
    const KvString objectName = filer.readStringValue();
    if (objectName == KvString(KvDbDxfFormat::kEndTable.text)) return eOk;
    filer.pushBackItem();
    KvDbFilerController* controller = filer.controller();
    if (!controller) kvThrowError(eNotApplicable);
    const KvDbObjectPtr object = controller->loadDxfObject(filer);
    const KvDbSymbolTableRecordPtr record = KvDbSymbolTableRecord::query(object.get());
    if (!record)
      throw KvError_NotThatKindOfClass(object ? object->dynamicClass() : nullptr,
                                       KvDbSymbolTableRecord::staticClass());
    if (containsId(KvDbObjectImpl::of(record.get())->id_) &&
        !KvDbObjectImpl::of(record.get())->id_.isNull())
      continue;
    if (!record->recordImpl()->name_.isEmpty()) {
      addRecord(record.get());
      continue;
    }
    if (KvAuditInfo* audit = filer.auditInfo()) {
      audit->addErrorsFound(1);
      audit->addErrorsFixed(1);
      audit->printError(record.get(), kvdbMessageText(record.get(), kMsgEmptyRecordName),
                        kvdbMessageText(record.get(), kMsgInvalid),
                        kvdbMessageText(record.get(), kMsgIgnored));
    } else if (KvDbHostAppServices* host = database ? database->hostServices() : nullptr) {
      host->reportWarningText(objectName + u": " +
                              kvdbMessageText(record.get(), kMsgEmptyRecordName) + u" - " +
                              kvdbMessageText(record.get(), kMsgIgnored));
    }
    // The record stays resident but belongs to no table.
    record->setErased(true);
  }
}

void KvDbViewportTable::beforeClose() {
  KvDbAbstractViewTable::beforeClose();
  auto* impl = static_cast<ViewportTableImpl*>(tableImpl());
  if (!kvdbViewportCloseReachesDrawing(this, std::exchange(impl->convertedSinceOpen, false)) ||
      !impl->database_->fetchTILEMODE())
    return;
  const KvDbObjectId activeId = activeViewportId();
  KvDbObjectPtr active;
  if (activeId.isNull() || activeId.openCore(active, KvDb::openForWriting) != eOk) return;
  if (const KvSmartPtr<KvDbViewportTableRecord> record =
          KvDbViewportTableRecord::query(active.get()))
    KvDbViewportTableRecord::applyUcsToDrawing(record.get(), false);
}
