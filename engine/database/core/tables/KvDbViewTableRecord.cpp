#include "KvDbViewTableRecord.h"

#include <utility>

#include "KvAuditInfo.h"
#include "KvDbAbstractViewTableRecordImpl.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDwgClassMap.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbFileType.h"
#include "KvDbHostAppServices.h"
#include "KvDbMessageText.h"
#include "KvDbViewCamera.h"
#include "KvDbViewSunConversion.h"
#include "KvDbXrecord.h"
#include "KvError.h"
#include "KvResBuf.h"

namespace {

constexpr uint8_t kPaperSpaceFlag = 0x01;
const KvChar kRecordMarker[] = u"AcDbViewTableRecord";
const KvChar kRoundTripKey[] = u"ACAD_XREC_ROUNDTRIP";
const KvChar kViewInfoKey[] = u"ADSK_XREC_VTRVIEWINFO";
constexpr int32_t kRoundTripMergeStyle = 1;
constexpr int kAxisPrecision = 16;
constexpr double kPaperLens = 50.0;

constexpr int32_t kMsgLensLength = 642;
constexpr int32_t kMsgNotReal = 534;
constexpr int32_t kMsgSetToReal = 551;
constexpr int32_t kMsgPaperLens = 851;

class ViewRecordImpl : public KvDbAbstractViewTableRecordImpl {
 public:
  bool isModelSpaceView() const override { return !(flags_ & kPaperSpaceFlag); }
  bool ucsIsOptional() const override { return true; }
  void audit(KvDbObject* self, KvAuditInfo& info) override;
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;

  bool cameraPlottable = false;
  KvDbObjectId liveSectionId;
  KvDbObjectId cameraId;
};

ViewRecordImpl* implOf(const KvDbObject* record) {
  return static_cast<ViewRecordImpl*>(KvDbObjectImpl::of(record));
}

bool isPaperView(const ViewRecordImpl* r) { return (r->flags_ & kPaperSpaceFlag) != 0; }

double lensForDxf(const KvDbObject* self, const ViewRecordImpl* r) {
  if (!isPaperView(r) || r->lensLength == kPaperLens) return r->lensLength;
  KvDbHostAppServices* host = r->database_ ? r->database_->hostServices() : nullptr;
  if (host)
    host->reportWarningText(
        kvdbMessageText(self, kMsgPaperLens, kvdbObjectDescription(self).c_str(), r->lensLength));
  return kPaperLens;
}

void writeIdUnlessNull(KvDbDxfFiler& filer, int code, KvDbObjectId id) {
  if (!id.isNull() || filer.includesDefaults()) filer.writeObjectId(code, id);
}

void ViewRecordImpl::audit(KvDbObject* self, KvAuditInfo& info) {
  KvDbAbstractViewTableRecordImpl::audit(self, info);
  if (!isPaperView(this) || lensLength == kPaperLens) return;
  info.printError(self, kvdbMessageText(self, kMsgLensLength, lensLength),
                  kvdbMessageText(self, kMsgNotReal, kPaperLens),
                  kvdbMessageText(self, kMsgSetToReal, kPaperLens));
  info.addErrorsFound(1);
  if (info.isFixing()) {
    lensLength = kPaperLens;
    info.addErrorsFixed(1);
  }
}

KvDbObjectPtr openOrNull(KvDbObjectId id, KvDb::OpenMode mode) {
  KvDbObjectPtr object;
  if (id.isNull() || id.openCore(object, mode) != eOk) return KvDbObjectPtr();
  return object;
}

void ViewRecordImpl::downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) {
  KvDbAbstractViewTableRecordImpl::downgradeForSave(self, format, version);
  kvdbDowngradeSunForSave(sunId, format, version);
  KvDbHostAppServices* host = database_ ? database_->hostServices() : nullptr;
  const bool roundTrip = host ? host->fetchSAVEROUNDTRIP() : true;
  if (format != kFileTypeDwg || !roundTrip || version > KvDb::kDwgAC1018) return;
  KvResBufPtr head, tail;
  auto append = [&](KvResBufPtr item) {
    if (!head) head = item;
    if (tail) tail->linkNext(item.get());
    tail = item;
  };
  append(KvResBuf::createWithString(102, u"CAMERAPLOTTABLE"));
  append(KvResBuf::createWithInt16(70, cameraPlottable ? 1 : 0));
  if (!liveSectionId.isNull()) {
    append(KvResBuf::createWithString(102, u"LIVESECTIONID"));
    append(KvResBuf::createWithObjectId(330, liveSectionId));
  }
  if (!backgroundId.isNull()) {
    append(KvResBuf::createWithString(102, u"BACKGROUND"));
    append(KvResBuf::createWithObjectId(330, backgroundId));
  }
  if (!visualStyleId.isNull()) {
    append(KvResBuf::createWithString(102, u"VISUALSTYLE"));
    append(KvResBuf::createWithObjectId(340, visualStyleId));
  }
  const KvDbObjectPtr sun = openOrNull(sunId, KvDb::openForWriting);
  if (sun) {
    append(KvResBuf::createWithString(102, u"SUNID"));
    append(KvResBuf::createWithObjectId(360, sunId));
  }
  if (version <= KvDb::kDwgAC1014) {
    int32_t orthoType = 0;
    static_cast<KvDbViewTableRecord*>(self)->fetchOrthographicUcsType(orthoType);
    append(KvResBuf::createWithString(102, u"UCS"));
    append(KvResBuf::createWithInt16(72, ucsSaved_ ? 1 : 0));
    append(KvResBuf::createWithPoint3d(10, ucsOrigin));
    append(KvResBuf::createWithPoint3d(10, KvGePoint3d() + ucsXAxis));
    append(KvResBuf::createWithPoint3d(10, KvGePoint3d() + ucsYAxis));
    append(KvResBuf::createWithReal(146, elevation));
    if (!ucsBaseId.isNull()) append(KvResBuf::createWithObjectId(340, ucsBaseId));
    append(KvResBuf::createWithInt16(79, int16_t(orthoType)));
    append(KvResBuf::createWithString(102, u"VIEW"));
    append(KvResBuf::createWithInt8(281, int8_t(renderMode)));
  }
  const KvSmartPtr<KvDbXrecord> xrecord =
      kvdbRoundTripRecordForSave(self, kRoundTripMergeStyle);
  if (!xrecord) return;
  xrecord->appendResBufChain(head.get(), database_);
  // The older file keeps the sun inside the record's round-trip data.
  if (sun) kvdbPassSunTo(sun.get(), xrecord->id());
}

// The items of the UCS block after its marker, in their fixed order; false when one is missing.
bool takeUcsBlock(ViewRecordImpl* r, KvResBufPtr& item, KvDbDatabase* database) {
  auto next = [&item](int32_t code) -> KvResBufPtr {
    KvResBufPtr n = item ? item->nextInChain() : KvResBufPtr();
    if (!n || n->groupCode() != code) return KvResBufPtr();
    item = n;
    return n;
  };
  KvResBufPtr flag, origin, x, y, elevation, base, type;
  if (!(flag = next(72)) || !(origin = next(10)) || !(x = next(10)) || !(y = next(10)) ||
      !(elevation = next(146)))
    return false;
  base = next(340);
  if (!(type = next(79))) return false;
  r->ucsSaved_ = flag->int16Value() != 0;
  r->ucsOrigin = origin->point3dValue();
  r->ucsXAxis = x->point3dValue().asVector();
  r->ucsYAxis = y->point3dValue().asVector();
  r->elevation = elevation->doubleValue();
  r->ucsBaseId = base ? base->objectIdValue(database) : KvDbObjectId();
  r->ucsOrthoType = type->int16Value();
  return true;
}

void ViewRecordImpl::upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) {
  KvDbAbstractViewTableRecordImpl::upgradeAfterLoad(self, format, version);
  const KvDbObjectId dictionaryId = self->extensionDictionaryId();
  KvDbObjectPtr object = openOrNull(dictionaryId, KvDb::openForWriting);
  const KvDbDictionaryPtr dictionary = KvDbDictionary::castByBuiltinClass(object.get());
  const KvSmartPtr<KvDbXrecord> xrecord =
      dictionary ? KvSmartPtr<KvDbXrecord>::queryFrom(
                       dictionary->openFor(KvString(kRoundTripKey), KvDb::openForWriting).get())
                 : KvSmartPtr<KvDbXrecord>();
  if (xrecord) {
    KvResult status = eOk;
    const KvResBufPtr chain = xrecord->dataChain(database_, &status);
    KvResBufPtr keptHead, keptTail;
    auto keep = [&](const KvResBufPtr& item) {
      const KvResBufPtr copy = KvResBuf::create(item->groupCode());
      copy->assignFrom(item.get());
      if (!keptHead) keptHead = copy;
      if (keptTail) keptTail->linkNext(copy.get());
      keptTail = copy;
    };
    self->requireOpenForWrite();
    // Each pass moves past at least one item of the finite chain.
    for (KvResBufPtr item = chain; item; item = item->nextInChain()) {
      if (item->groupCode() != 102) {
        keep(item);
        continue;
      }
      const KvString marker = item->stringValue();
      const KvResBufPtr next = item->nextInChain();
      const int32_t nextCode = next ? next->groupCode() : -1;
      if (marker == KvString(u"UCS")) {
        KvResBufPtr last = item;
        if (!takeUcsBlock(this, last, database_)) {
          // A broken block is skipped up to the next marker.
          while (last->nextInChain() && last->nextInChain()->groupCode() != 102)
            last = last->nextInChain();
        }
        item = last;
      } else if (marker == KvString(u"BACKGROUND") && nextCode == 330) {
        backgroundId = next->objectIdValue(database_);
        item = next;
      } else if (marker == KvString(u"CAMERAPLOTTABLE") && nextCode == 70) {
        cameraPlottable = next->int16Value() != 0;
        item = next;
      } else if (marker == KvString(u"LIVESECTIONID") && nextCode == 330) {
        liveSectionId = next->objectIdValue(database_);
        item = next;
      } else if (marker == KvString(u"SUNID") && nextCode == 360) {
        sunId = next->objectIdValue(database_);
        if (const KvDbObjectPtr sun = openOrNull(sunId, KvDb::openForWriting))
          sun->assignOwnerId(id_);
        item = next;
      } else if (marker == KvString(u"VIEW") && nextCode == 281) {
        putRenderMode(uint8_t(next->int16Value()));
        item = next;
      } else if (marker == KvString(u"VISUALSTYLE") && nextCode == 340) {
        visualStyleId = next->objectIdValue(database_);
        item = next;
      } else {
        keep(item);
      }
    }
    if (keptHead) {
      xrecord->storeResBufChain(keptHead.get(), database_);
    } else {
      xrecord->setErased(true);
      dictionary->removeKey(KvString(kRoundTripKey));
    }
  }
  object = KvDbObjectPtr();
  self->dropEmptyExtensionDictionary();
  resolveVisualStyleAfterLoad(self, format, version);
  kvdbUpgradeSunAfterLoad(sunId, format, version);
}

// The groups that the Release 12 form shares with later ones; false for any other group, which
// the caller reads or skips.
bool readCommonViewGroup(ViewRecordImpl* r, int code, KvDbDxfFiler& filer) {
  switch (code) {
    case 2:
      r->assignName(filer.readStringValue());
      return true;
    case 10:
      filer.readPoint2d(r->viewCenter);
      return true;
    case 11:
      filer.readVector3d(r->viewDirection);
      return true;
    case 12:
      filer.readPoint3d(r->target);
      return true;
    case 40:
      r->viewHeight = filer.readDouble();
      return true;
    case 41:
      r->viewWidth_ = filer.readDouble();
      return true;
    case 42:
      r->lensLength = filer.readDouble();
      return true;
    case 43:
      r->frontClipDistance = filer.readDouble();
      return true;
    case 44:
      r->backClipDistance = filer.readDouble();
      return true;
    case 50:
      r->twistAngle = filer.readAngle();
      return true;
    case 70:
      r->flags_ = uint8_t(filer.readInt16());
      return true;
    case 71:
      r->viewModeFlags = uint8_t(filer.readInt16() ^ KvViewMode::kFrontClipAtEye);
      return true;
    default:
      return false;
  }
}

}  // namespace

KvRxClass* KvDbViewTableRecord::staticClass() {
  return kvdbBuiltinClass(KvDbBuiltinType::kViewTableRecord);
}

void KvDbViewTableRecord::registerClass() {
  kvdbRegisterBuiltinClass(KvDbBuiltinType::kViewTableRecord,
                           &KvDbViewTableRecord::pseudoConstructor,
                           KvDbAbstractViewTableRecord::staticClass());
}

void KvDbViewTableRecord::unregisterClass() {
  kvdbUnregisterBuiltinClass(KvDbBuiltinType::kViewTableRecord);
}

KvRxClass* KvDbViewTableRecord::dynamicClass() const { return staticClass(); }

KvRxObject* KvDbViewTableRecord::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, staticClass())) return own;
  return KvDbAbstractViewTableRecord::extensionFor(requested);
}

KvRxObjectPtr KvDbViewTableRecord::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbViewTableRecord(), kvAdopt);
}

KvSmartPtr<KvDbViewTableRecord> KvDbViewTableRecord::createInstance() {
  return kvdbCreateBuiltinInstanceOf<KvDbViewTableRecord>(KvDbBuiltinType::kViewTableRecord);
}

KvDbViewTableRecord::KvDbViewTableRecord() : KvDbAbstractViewTableRecord(new ViewRecordImpl()) {}

bool KvDbViewTableRecord::fetchPaperSpaceView() const {
  requireOpenForRead();
  return isPaperView(implOf(this));
}

void KvDbViewTableRecord::putPaperSpaceView(bool paper) {
  requireOpenForWrite();
  uint8_t& flags = implOf(this)->flags_;
  flags = paper ? uint8_t(flags | kPaperSpaceFlag) : uint8_t(flags & ~kPaperSpaceFlag);
}

bool KvDbViewTableRecord::fetchUcsAssociated() const {
  requireOpenForRead();
  return implOf(this)->ucsSaved_;
}

bool KvDbViewTableRecord::fetchCameraPlottable() const {
  requireOpenForRead();
  return implOf(this)->cameraPlottable;
}

void KvDbViewTableRecord::putCameraPlottable(bool plottable) {
  requireOpenForWrite();
  implOf(this)->cameraPlottable = plottable;
}

KvDbObjectId KvDbViewTableRecord::fetchLiveSectionId() const {
  requireOpenForRead();
  return implOf(this)->liveSectionId;
}

void KvDbViewTableRecord::putLiveSectionId(KvDbObjectId id) {
  requireOpenForWrite();
  implOf(this)->liveSectionId = id;
}

void KvDbViewTableRecord::beforeClose() {
  KvDbAbstractViewTableRecord::beforeClose();
  const ViewRecordImpl* r = implOf(this);
  // A version conversion opens records only to write them for another version: their cameras
  // stay as the drawing has them.
  if (!r->database_ || r->database_->isLoading() || r->database_->isConverting() ||
      !(testState0x20000Or0x80() || testState0x200()))
    return;
  if (!isMarkedErased() || isBeingUndone()) {
    const bool liveCamera = !r->cameraId.isNull() && !r->cameraId.objectErased();
    if (testState0x200() || liveCamera) kvdbSynchronizeViewCamera(this);
    return;
  }
  if (r->cameraId.isNull()) return;
  KvDbObjectPtr camera;
  if (r->cameraId.openCore(camera, KvDb::openForWriting) == eOk && camera) camera->setErased(true);
}

void KvDbViewTableRecord::beforeHandOver(KvDbObject* other) {
  KvDbAbstractViewTableRecord::beforeHandOver(other);
  // The giver is open for write (erased ones too) while its identity passes.
  const KvSmartPtr<KvDbViewTableRecord> view = query(other);
  if (!view) return;
  std::swap(implOf(this)->cameraId, implOf(view.get())->cameraId);
}

KvDbObjectId KvDbViewTableRecord::fetchCameraId() const {
  requireOpenForRead();
  return implOf(this)->cameraId;
}

void KvDbViewTableRecord::putCameraId(KvDbObjectId id) {
  requireOpenForWrite();
  implOf(this)->cameraId = id;
}

void KvDbViewTableRecord::disassociateUcs() {
  requireOpenForWrite();
  implOf(this)->ucsSaved_ = false;
}

KvDbObjectId KvDbViewTableRecord::fetchViewInfoLinkId() const {
  requireOpenForRead();
  const ViewRecordImpl* r = implOf(this);
  if (!r->database_) return KvDbObjectId();
  const KvDbObjectPtr object = openOrNull(extensionDictionaryId(), KvDb::openForReading);
  const KvDbDictionaryPtr dictionary = KvDbDictionary::castByBuiltinClass(object.get());
  if (!dictionary) return KvDbObjectId();
  const KvSmartPtr<KvDbXrecord> xrecord =
      KvSmartPtr<KvDbXrecord>::queryFrom(dictionary->openFor(KvString(kViewInfoKey)).get());
  if (!xrecord) return KvDbObjectId();
  KvResult status = eOk;
  for (KvResBufPtr b = xrecord->dataChain(r->database_, &status); b; b = b->nextInChain()) {
    if (b->groupCode() == 293) break;
    if (b->groupCode() == 330) return b->objectIdValue(r->database_);
  }
  return KvDbObjectId();
}

void KvDbViewTableRecord::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbAbstractViewTableRecord::writeDwgFields(filer);
  const ViewRecordImpl* r = implOf(this);
  const KvDb::DwgVersion version = filer.dwgVersion();
  filer.writeBool(isPaperView(r));
  if (version > KvDb::kDwgAC1014) {
    filer.writeBool(r->ucsSaved_);
    if (r->ucsSaved_) {
      r->writeDwgUcs(filer);
    }
  }
  if (version > KvDb::kDwgAC1018) {
    filer.writeBool(r->cameraPlottable);
    filer.writeSoftPointerRef(r->liveSectionId);
  }
}

void KvDbViewTableRecord::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbAbstractViewTableRecord::readDwgFields(filer);
  ViewRecordImpl* r = implOf(this);
  const KvDb::DwgVersion version = filer.dwgVersion();
  r->flags_ = filer.readBool() ? uint8_t(r->flags_ | kPaperSpaceFlag)
                               : uint8_t(r->flags_ & ~kPaperSpaceFlag);
  if (version > KvDb::kDwgAC1014) {
    r->ucsSaved_ = filer.readBool();
    if (r->ucsSaved_) {
      r->readDwgUcs(filer);
    }
  }
  if (version > KvDb::kDwgAC1018) {
    r->cameraPlottable = filer.readBool();
    filer.readSoftPointerRef(r->liveSectionId);
  }
}

void KvDbViewTableRecord::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbSymbolTableRecord::writeDxfFields(filer);
  const ViewRecordImpl* r = implOf(this);
  const KvDb::DwgVersion version = filer.dwgVersion();
  filer.writeDouble(40, r->viewHeight);
  filer.writePoint2d(10, r->viewCenter);
  filer.writeDouble(41, r->viewWidth_);
  filer.writeVector3d(11, r->viewDirection);
  if (version > KvDb::kDwgAC1004) {
    filer.writePoint3d(12, r->target);
    filer.writeDouble(42, lensForDxf(this, r));
    filer.writeDouble(43, r->frontClipDistance);
    filer.writeDouble(44, r->backClipDistance);
    filer.writeAngle(50, r->twistAngle);
  }
  if (version > KvDb::kDwgAC1021) writeIdUnlessNull(filer, 361, r->sunId);
  if (version > KvDb::kDwgAC1004)
    filer.writeInt16(71, int16_t(r->viewModeFlags ^ KvViewMode::kFrontClipAtEye));
  if (version > KvDb::kDwgAC1014) {
    filer.writeUInt8(281, r->renderMode);
    filer.writeInt16(72, r->ucsSaved_ ? 1 : 0);
  }
  if (version > KvDb::kDwgAC1018) {
    filer.writeInt16(73, r->cameraPlottable ? 1 : 0);
    writeIdUnlessNull(filer, 332, r->backgroundId);
    writeIdUnlessNull(filer, 334, r->liveSectionId);
    writeIdUnlessNull(filer, 348, r->visualStyleId);
  }
  if (version > KvDb::kDwgAC1014 && r->ucsSaved_) {
    const bool always = filer.filerKind() == KvDb::kBagFiler || filer.includesDefaults();
    if (always || r->ucsOrigin != KvGePoint3d())
      filer.writePoint3d(110, r->ucsOrigin, kAxisPrecision);
    if (always || r->ucsXAxis.lengthSqrd() != 0.0)
      filer.writeVector3d(111, r->ucsXAxis, kAxisPrecision);
    if (always || r->ucsYAxis.lengthSqrd() != 0.0)
      filer.writeVector3d(112, r->ucsYAxis, kAxisPrecision);
    filer.writeInt16(79, int16_t(r->ucsOrthoType));
    filer.writeDouble(146, r->elevation);
    writeIdUnlessNull(filer, 345, r->namedUcsId);
    writeIdUnlessNull(filer, 346, r->ucsBaseId);
  }
}

KvResult KvDbViewTableRecord::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbSymbolTableRecord::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kRecordMarker))) return eOk;
  ViewRecordImpl* r = implOf(this);
  while (!filer.atSubclassDataEnd()) {
    const int code = filer.nextGroupCode();
    if (readCommonViewGroup(r, code, filer)) continue;
    switch (code) {
      case 72:
        r->ucsSaved_ = filer.readInt16() != 0;
        break;
      case 73:
        r->cameraPlottable = filer.readInt16() != 0;
        break;
      case 281:
        r->putRenderMode(uint8_t(filer.readInt16()));
        break;
      case 332:
        filer.readObjectId(r->backgroundId);
        break;
      case 334:
        filer.readObjectId(r->liveSectionId);
        break;
      case 345:
        filer.readObjectId(r->namedUcsId);
        break;
      case 346:
        filer.readObjectId(r->ucsBaseId);
        break;
      case 348:
        filer.readObjectId(r->visualStyleId);
        break;
      case 361:
        filer.readObjectId(r->sunId);
        break;
      default:
        r->readUcsDxfGroup(filer, code);
        break;
    }
  }
  return eOk;
}

void KvDbViewTableRecord::writeR12DxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbSymbolTableRecord::writeR12DxfFields(filer);
  const ViewRecordImpl* r = implOf(this);
  filer.writeDouble(40, r->viewHeight);
  filer.writePoint2d(10, r->viewCenter);
  filer.writeDouble(41, r->viewWidth_);
  filer.writeVector3d(11, r->viewDirection);
  filer.writePoint3d(12, r->target);
  filer.writeDouble(42, lensForDxf(this, r));
  filer.writeDouble(43, r->frontClipDistance);
  filer.writeDouble(44, r->backClipDistance);
  filer.writeAngle(50, r->twistAngle);
  filer.writeInt16(71, int16_t(r->viewModeFlags ^ KvViewMode::kFrontClipAtEye));
}

KvResult KvDbViewTableRecord::readR12DxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  ViewRecordImpl* r = implOf(this);
  while (!filer.atEndOfObject() && !filer.atExtendedData()) {
    const int code = filer.nextGroupCode();
    if (readCommonViewGroup(r, code, filer)) continue;
    // A Release 12 DXF file has no render mode; a Release 12 DWG file's view record does, and
    // its reader hands the mode over under the later files' group.
    if (code == 281) r->putRenderMode(uint8_t(filer.readInt16()));
  }
  return eOk;
}
