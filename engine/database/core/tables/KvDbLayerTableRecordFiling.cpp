// What a layer record writes to and reads from DWG and DXF filers after the record base.
#include "KvAuditInfo.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbFilerController.h"
#include "KvDbHostAppServices.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLayerTableRecordImpl.h"
#include "KvDbLineWeight.h"
#include "KvDbLinetypeDxfLoadResolver.h"
#include "KvDbSymbolTable.h"
#include "KvError.h"

namespace {

const KvChar kRecordMarker[] = u"AcDbLayerTableRecord";
const KvChar kByLayer[] = u"ByLayer";

// Bits of the packed flags word of AC1500 and later files; the lineweight index fills bits 5 to
// 9.
constexpr uint16_t kPackedFrozen = 0x01;
constexpr uint16_t kPackedOff = 0x02;
constexpr uint16_t kPackedFrozenInNewViewports = 0x04;
constexpr uint16_t kPackedLocked = 0x08;
constexpr uint16_t kPackedPlottable = 0x10;
constexpr int kLineweightShift = 5;
constexpr uint16_t kLineweightMask = 0x1F;
// The index that stands for ByLayer; a value the list lacks is filed as this one.
constexpr int8_t kByLayerIndex = 29;

constexpr int16_t kDefaultColorIndex = 7;

// Host message numbers of the repairs.
constexpr int32_t kMsgInvalid = 546;
constexpr int32_t kMsgSetToInt = 552;
constexpr int32_t kMsgSetToDefaultLinetype = 557;
constexpr int32_t kMsgColorIndex = 570;
constexpr int32_t kMsgNotOneTo255 = 573;
constexpr int32_t kMsgLinetypeId = 581;

KvDbHostAppServices* hostOf(const KvDbFiler& filer, const KvDbObjectImpl* impl) {
  KvDbDatabase* database = filer.database() ? filer.database() : impl->database_;
  return database ? database->hostServices() : nullptr;
}

KvString message(KvDbHostAppServices* host, int32_t id) {
  return host ? host->messageText(id) : KvString();
}

uint16_t packedFlags(const KvDbLayerTableRecordImpl* r) {
  const int8_t index =
      r->lineweightIndex_ < 0 || r->lineweightIndex_ > 31 ? kByLayerIndex : r->lineweightIndex_;
  uint16_t packed = uint16_t(uint16_t(index & kLineweightMask) << kLineweightShift);
  if (r->isPlottable()) packed |= kPackedPlottable;
  if (r->flags_ & KvDbLayerFlags::kLocked) packed |= kPackedLocked;
  if (r->flags_ & KvDbLayerFlags::kFrozenInNewViewports) packed |= kPackedFrozenInNewViewports;
  if (r->off_) packed |= kPackedOff;
  if (r->flags_ & KvDbLayerFlags::kFrozen) packed |= kPackedFrozen;
  return packed;
}

void setFlag(KvDbLayerTableRecordImpl* r, uint8_t bit, bool on) {
  r->flags_ = on ? uint8_t(r->flags_ | bit) : uint8_t(r->flags_ & ~bit);
}

// A DXF 62 value: negative means off.
void readColorIndex(KvDbDxfFiler& filer, KvDbLayerTableRecordImpl* r, const KvDbObject* self) {
  int16_t index = filer.readInt16();
  r->off_ = index < 0;
  if (index < 0) index = int16_t(-index);
  kvdbCheckLayerColorIndex(index, filer, self);
  r->color_.setIndexColor(index);
}

// The linetype the name stands for in the filer's database; null when it is missing or the
// database has no linetype table that opens.
// The database's linetype table open for read; null when it does not open and mustOpen is
// clear.
KvDbSymbolTablePtr linetypeTableOf(KvDbDatabase* database, bool mustOpen) {
  if (!database) {
    if (mustOpen) throw KvError(eNoDatabase);
    return nullptr;
  }
  const KvDbObjectId tableId = database->linetypeTableId();
  KvDbObjectPtr object;
  if (mustOpen) {
    object = tableId.openOrThrow();
  } else if (tableId.isNull() || tableId.openCore(object, KvDb::openForReading) != eOk) {
    return nullptr;
  }
  KvDbSymbolTablePtr table = KvDbSymbolTable::query(object.get());
  if (!table)
    throw KvError_NotThatKindOfClass(object->dynamicClass(), KvDbSymbolTable::staticClass());
  return table;
}

KvDbObjectId linetypeByName(const KvDbFiler& filer, const KvDbObjectImpl* r, const KvString& name,
                            bool mustOpen) {
  const KvDbSymbolTablePtr table =
      linetypeTableOf(filer.database() ? filer.database() : r->database_, mustOpen);
  return table ? table->fetchRecordId(name) : KvDbObjectId();
}

// Group 6 of a file whose linetype table comes later (or not at all): the name waits for the
// end of the load when a loader collects resolvers, and is dropped otherwise.
void readLinetypeName(KvDbDxfFiler& filer, KvDbLayerTableRecordImpl* r) {
  const KvString name = filer.readStringValue();
  if (const KvDbSymbolTablePtr table =
          linetypeTableOf(filer.database() ? filer.database() : r->database_, false)) {
    r->putLinetypeIdImpl(table->fetchRecordId(name));
    return;
  }
  KvDbFilerController* controller = filer.controller();
  if (controller && controller->asDxfLoader())
    controller->addDxfLoadResolver(LinetypeDxfLoadResolver::createInstance(r->id_, name));
}

}  // namespace

void kvdbCheckLayerColorIndex(int16_t& index, KvDbFiler& filer, const KvDbObject* record) {
  if (index >= 1 && index <= 255) return;
  KvDbHostAppServices* host = record ? hostOf(filer, KvDbObjectImpl::of(record)) : nullptr;
  if (!host && filer.database()) host = filer.database()->hostServices();
  const KvString value =
      host ? host->formatMessageText(kMsgColorIndex, int32_t(index)) : KvString();
  if (KvAuditInfo* audit = filer.auditInfo()) {
    audit->printError(
        record, value, message(host, kMsgNotOneTo255),
        host ? host->formatMessageText(kMsgSetToInt, int32_t(kDefaultColorIndex)) : KvString());
    audit->addErrorsFound(1);
    audit->addErrorsFixed(1);
  } else if (host) {
    host->reportWarningText(kvdbObjectDescription(record) + u": " + value);
  }
  index = kDefaultColorIndex;
}

// --- DWG ----------------------------------------------------------------------------------------

void KvDbLayerTableRecord::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbSymbolTableRecord::writeDwgFields(filer);
  KvDbLayerTableRecordImpl* r = layerImpl();
  const KvDb::DwgVersion version = filer.dwgVersion();
  if (version <= KvDb::kDwgAC1014) {
    filer.writeBool((r->flags_ & KvDbLayerFlags::kFrozen) != 0);
    filer.writeBool(r->off_);
    filer.writeBool((r->flags_ & KvDbLayerFlags::kFrozenInNewViewports) != 0);
    filer.writeBool((r->flags_ & KvDbLayerFlags::kLocked) != 0);
  } else {
    filer.writeInt16(int16_t(packedFlags(r)));
    filer.writeHardPointerRef(r->plotStyleNameId());
  }
  r->color_.writeDwg(filer);
  if (version >= KvDb::kDwgAC701a) filer.writeHardPointerRef(r->materialIdImpl());
  filer.writeHardPointerRef(r->linetypeIdImpl());
  if (version > KvDb::kDwgAC1024) filer.writeHardPointerRef(r->auxiliaryObjectId_);
}

void KvDbLayerTableRecord::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbSymbolTableRecord::readDwgFields(filer);
  KvDbLayerTableRecordImpl* r = layerImpl();
  r->dropTransparencyCache();
  const KvDb::DwgVersion version = filer.dwgVersion();
  if (version <= KvDb::kDwgAC1014) {
    setFlag(r, KvDbLayerFlags::kFrozen, filer.readBool());
    r->off_ = filer.readBool();
    setFlag(r, KvDbLayerFlags::kFrozenInNewViewports, filer.readBool());
    setFlag(r, KvDbLayerFlags::kLocked, filer.readBool());
  } else {
    const uint16_t packed = uint16_t(filer.readInt16());
    setFlag(r, KvDbLayerFlags::kFrozen, (packed & kPackedFrozen) != 0);
    r->off_ = (packed & kPackedOff) != 0;
    setFlag(r, KvDbLayerFlags::kFrozenInNewViewports, (packed & kPackedFrozenInNewViewports) != 0);
    setFlag(r, KvDbLayerFlags::kLocked, (packed & kPackedLocked) != 0);
    r->plottable_ = (packed & kPackedPlottable) != 0;
    r->lineweightIndex_ = int8_t((packed >> kLineweightShift) & kLineweightMask);
    filer.readHardPointerRef(r->plotStyleNameId_);
  }
  r->color_.readDwg(filer);
  if (r->color_.followsBlock() || (r->color_.isIndexed() && r->color_.indexValue() == 0))
    r->color_.setIndexColor(kDefaultColorIndex);
  if (version >= KvDb::kDwgAC701a) filer.readHardPointerRef(r->materialId_);
  KvDbObjectId linetype;
  filer.readHardPointerRef(linetype);
  if (linetype.isNull()) {
    KvDbHostAppServices* host = hostOf(filer, r);
    if (KvAuditInfo* audit = filer.auditInfo()) {
      audit->printError(
          this,
          host ? host->formatMessageText(kMsgLinetypeId,
                                         kvdbHandleInParentheses(KvDbHandle()).wideText())
               : KvString(),
          message(host, kMsgInvalid),
          host ? host->formatMessageText(kMsgSetToDefaultLinetype, kByLayer) : KvString());
      audit->addErrorsFound(1);
      audit->addErrorsFixed(1);
    } else if (host) {
      host->reportWarningText(kvdbObjectDescription(this) + u": " +
                              host->messageText(eUndefinedLineType));
    }
    KvDbDatabase* database = filer.database() ? filer.database() : r->database_;
    if (database) linetype = database->databaseImpl()->header_.ids.byLayerLinetype;
  }
  r->putLinetypeIdImpl(linetype);
  if (version > KvDb::kDwgAC1024) filer.readHardPointerRef(r->auxiliaryObjectId_);
}

// --- DXF ----------------------------------------------------------------------------------------

void KvDbLayerTableRecord::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbSymbolTableRecord::writeDxfFields(filer);
  KvDbLayerTableRecordImpl* r = layerImpl();
  const KvDb::DwgVersion version = filer.dwgVersion();
  filer.writeInt16(62, r->signedColorIndex(true));
  if (version > KvDb::kDwgAC1015 && r->color_.isRgb()) {
    filer.writeInt32(420, int32_t(r->color_.packedColor() & 0xFFFFFF));
    if (!r->color_.colorNameValue().isEmpty()) filer.writeString(430, r->color_.namedColorKey());
  }
  filer.writeString(6, r->linetypeName());
  if (version > KvDb::kDwgAC1014) {
    if (filer.filerKind() == KvDb::kBagFiler)
      filer.writeBool(290, r->isPlottable());
    else
      filer.writeBoolIfNotDefault(290, r->isPlottable(), true);
    filer.writeInt16(370, int16_t(kvdbLineWeightFromIndex(r->lineweightIndex_)));
    filer.writeObjectId(390, r->plotStyleNameId());
  }
  if (version > KvDb::kDwgAC1018) filer.writeObjectId(347, r->materialIdImpl());
  if (version > KvDb::kDwgAC1024) filer.writeObjectId(348, r->auxiliaryObjectId_);
}

KvResult KvDbLayerTableRecord::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbSymbolTableRecord::readDxfFields(filer);
  if (base != eOk) return base;
  KvDbLayerTableRecordImpl* r = layerImpl();
  r->dropTransparencyCache();
  if (!filer.atSubclassMarker(KvString(kRecordMarker))) return eOk;
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case 2:
        r->assignName(filer.readStringValue());
        break;
      case 6:
        readLinetypeName(filer, r);
        break;
      case 62:
        readColorIndex(filer, r, this);
        break;
      case 70:
        r->putFlagBits(uint8_t(filer.readInt16()));
        break;
      case 290:
        r->plottable_ = filer.readBool();
        break;
      case 347:
        filer.readObjectId(r->materialId_);
        break;
      case 348:
        filer.readObjectId(r->auxiliaryObjectId_);
        break;
      case 370:
        r->lineweightIndex_ = int8_t(kvdbLineWeightIndex(filer.readInt16()));
        break;
      case 390:
        filer.readObjectId(r->plotStyleNameId_);
        break;
      case 420:
        filer.pushBackItem();
        r->color_.readDxfGroups(filer, 0);
        break;
      default:
        break;
    }
  }
  return eOk;
}

void KvDbLayerTableRecord::writeR12DxfFields(KvDbDxfFiler& filer) const {
  KvDbSymbolTableRecord::writeR12DxfFields(filer);
  KvDbLayerTableRecordImpl* r = layerImpl();
  filer.writeInt16(62, r->signedColorIndex(true));
  filer.writeString(6, r->linetypeName());
}

KvResult KvDbLayerTableRecord::readR12DxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  KvDbLayerTableRecordImpl* r = layerImpl();
  r->dropTransparencyCache();
  while (!filer.atEndOfObject() && !filer.atExtendedData()) {
    switch (filer.nextGroupCode()) {
      case 2:
        r->assignName(filer.readStringValue());
        break;
      case 6:
        r->putLinetypeIdImpl(linetypeByName(filer, r, filer.readStringValue(), true));
        break;
      case 62:
        readColorIndex(filer, r, this);
        break;
      case 70:
        r->putFlagBits(uint8_t(filer.readInt16()));
        break;
      default:
        break;
    }
  }
  return eOk;
}

// --- deferred linetypes -------------------------------------------------------------------------

std::unique_ptr<DxfLoadResolver> LinetypeDxfLoadResolver::createInstance(
    KvDbObjectId layer, const KvString& linetypeName) {
  return std::make_unique<LinetypeDxfLoadResolver>(layer, linetypeName);
}

void LinetypeDxfLoadResolver::resolve(KvDbDatabase*) {
  if (layer_.isNull()) return;
  const KvDbObjectPtr object = layer_.openOrThrow(KvDb::openForWriting);
  const KvDbLayerTableRecordPtr layer = KvDbLayerTableRecord::query(object.get());
  if (!layer)
    throw KvError_NotThatKindOfClass(object->dynamicClass(), KvDbLayerTableRecord::staticClass());
  KvDbLayerTableRecordImpl* r = layer->layerImpl();
  const KvDbSymbolTablePtr table = linetypeTableOf(r->database_, false);
  r->putLinetypeIdImpl(table ? table->fetchRecordId(linetypeName_) : KvDbObjectId());
}
