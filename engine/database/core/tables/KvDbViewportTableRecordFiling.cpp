// The DWG and DXF fields of VPORT records and their round trip through older DWG versions.
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbFileType.h"
#include "KvDbHostAppServices.h"
#include "KvDbViewSunConversion.h"
#include "KvDbViewportTableRecord.h"
#include "KvDbViewportTableRecordImpl.h"
#include "KvDbXrecord.h"
#include "KvError.h"
#include "KvResBuf.h"

namespace {

const KvChar kRecordMarker[] = u"AcDbViewportTableRecord";
const KvChar kRoundTripKey[] = u"ACAD_XREC_ROUNDTRIP";
const KvChar kUcsMarker[] = u"UCS";
const KvChar kViewMarker[] = u"VIEW";
constexpr int32_t kRoundTripMergeStyle = 1;
// The precision argument of the UCS groups.
constexpr int kAxisPrecision = 16;

// Values of DXF group 74.
constexpr int16_t kIconOn = 1;
constexpr int16_t kIconAtOrigin = 2;
constexpr int16_t kUcsPerViewport = 4;

double aspectOf(const KvDbViewportTableRecordImpl* r) {
  return r->viewHeight == 0.0 ? 0.0 : r->viewWidth_ / r->viewHeight;
}

int16_t iconValue(const KvDbViewportTableRecordImpl* r, bool withUcs) {
  int16_t v = 0;
  if (r->iconOn) v |= kIconOn;
  if (r->iconAtOrigin) v |= kIconAtOrigin;
  if (withUcs && r->ucsPerViewport) v |= kUcsPerViewport;
  return v;
}

void writeIdUnlessNull(KvDbDxfFiler& filer, int code, KvDbObjectId id) {
  if (!id.isNull() || filer.includesDefaults()) filer.writeObjectId(code, id);
}

// Groups 10 to 78, the same in both DXF layouts but for group 74.
void writeViewGroups(KvDbDxfFiler& filer, const KvDbViewportTableRecordImpl* r, bool withUcs) {
  filer.writePoint2d(10, r->lowerLeft);
  filer.writePoint2d(11, r->upperRight);
  filer.writePoint2d(12, r->viewCenter);
  filer.writePoint2d(13, r->snapBase);
  filer.writePoint2d(14, r->snapIncrements);
  filer.writePoint2d(15, r->gridIncrements);
  filer.writeVector3d(16, r->viewDirection);
  filer.writePoint3d(17, r->target);
  filer.writeDouble(40, r->viewHeight);
  filer.writeDouble(41, aspectOf(r));
  filer.writeDouble(42, r->lensLength);
  filer.writeDouble(43, r->frontClipDistance);
  filer.writeDouble(44, r->backClipDistance);
  filer.writeAngle(50, r->snapAngle);
  filer.writeAngle(51, r->twistAngle);
  filer.writeInt16(71, int16_t(r->viewModeFlags ^ KvViewMode::kFrontClipAtEye));
  filer.writeInt16(72, r->circleSides);
  filer.writeInt16(73, r->fastZoom ? 1 : 0);
  filer.writeInt16(74, iconValue(r, withUcs));
  filer.writeInt16(75, r->snapOn ? 1 : 0);
  filer.writeInt16(76, r->gridOn ? 1 : 0);
  filer.writeInt16(77, r->isometricSnap ? 1 : 0);
  filer.writeInt16(78, r->snapIsoPair);
}

// One group of the groups both DXF readers take; false for a code they leave alone.
bool readViewGroup(KvDbDxfFiler& filer, int code, KvDbViewportTableRecordImpl* r, bool withUcs) {
  switch (code) {
    case 2:
      r->assignName(filer.readStringValue());
      return true;
    case 10:
      filer.readPoint2d(r->lowerLeft);
      return true;
    case 11:
      filer.readPoint2d(r->upperRight);
      return true;
    case 12:
      filer.readPoint2d(r->viewCenter);
      return true;
    case 13:
      filer.readPoint2d(r->snapBase);
      return true;
    case 14:
      filer.readPoint2d(r->snapIncrements);
      return true;
    case 15:
      filer.readPoint2d(r->gridIncrements);
      return true;
    case 16:
      filer.readVector3d(r->viewDirection);
      return true;
    case 17:
      filer.readPoint3d(r->target);
      return true;
    case 40:
      r->viewHeight = filer.readDouble();
      return true;
    case 41:
      // An aspect ratio: the width follows the height held at this moment.
      r->viewWidth_ = filer.readDouble() * r->viewHeight;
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
      r->snapAngle = filer.readAngle();
      return true;
    case 51:
      r->twistAngle = filer.readAngle();
      return true;
    case 68:
      r->group68 = filer.readInt16();
      return true;
    case 69:
      r->group69 = filer.readInt16();
      return true;
    case 70:
      r->flags_ = uint8_t(filer.readInt16());
      return true;
    case 71:
      r->viewModeFlags = uint8_t(filer.readInt16() ^ KvViewMode::kFrontClipAtEye);
      return true;
    case 72:
      r->circleSides = filer.readInt16();
      return true;
    case 73:
      r->fastZoom = filer.readInt16() == 1;
      return true;
    case 74: {
      const int16_t v = filer.readInt16();
      r->iconOn = (v & kIconOn) != 0;
      r->iconAtOrigin = (v & kIconAtOrigin) != 0;
      if (withUcs) r->ucsPerViewport = (v & kUcsPerViewport) != 0;
      return true;
    }
    case 75:
      r->snapOn = filer.readInt16() == 1;
      return true;
    case 76:
      r->gridOn = filer.readInt16() == 1;
      return true;
    case 77:
      r->isometricSnap = filer.readInt16() == 1;
      return true;
    case 78:
      r->snapIsoPair = filer.readInt16();
      return true;
    default:
      return false;
  }
}

KvResBufPtr appendTo(KvResBufPtr& head, KvResBufPtr tail, KvResBufPtr item) {
  if (!head) head = item;
  if (tail) tail->linkNext(item.get());
  return item;
}

// The UCS block of the round trip, read in its fixed order; false when an item is missing or out
// of order. Nothing is stored before the whole block has been read.
struct UcsRoundTrip {
  bool perViewport = false;
  bool saved = false;
  KvGePoint3d origin;
  KvGeVector3d xAxis, yAxis;
  double elevation = 0.0;
  KvDbObjectId named, base;
  int32_t orthoType = 0;
  uint8_t renderMode = 0;
};

bool parseUcsBlock(KvResBufPtr item, KvDbDatabase* database, UcsRoundTrip& out, KvResBufPtr& last) {
  auto take = [&item](int32_t code) -> KvResBufPtr {
    item = item ? item->nextInChain() : KvResBufPtr();
    return item && item->groupCode() == code ? item : KvResBufPtr();
  };
  KvResBufPtr b;
  if (!(b = take(74))) return false;
  out.perViewport = b->int16Value() != 0;
  if (!(b = take(71))) return false;
  out.saved = b->int16Value() != 0;
  if (!(b = take(10))) return false;
  out.origin = b->point3dValue();
  if (!(b = take(10))) return false;
  out.xAxis = b->point3dValue().asVector();
  if (!(b = take(10))) return false;
  out.yAxis = b->point3dValue().asVector();
  if (!(b = take(146))) return false;
  out.elevation = b->doubleValue();
  KvResBufPtr next = item->nextInChain();
  if (next && next->groupCode() == 340) {
    out.named = next->objectIdValue(database);
    item = next;
    next = item->nextInChain();
  }
  if (next && next->groupCode() == 341) {
    out.base = next->objectIdValue(database);
    item = next;
  }
  if (!(b = take(79))) return false;
  out.orthoType = b->int16Value();
  if (!(b = take(102)) || b->stringValue() != KvString(kViewMarker)) return false;
  if (!(b = take(281))) return false;
  out.renderMode = uint8_t(b->int16Value());
  last = item;
  return true;
}

}  // namespace

// --- copy ---------------------------------------------------------------------------------------

void KvDbViewportTableRecord::assignFrom(const KvRxObject* other) {
  KvDbAbstractViewTableRecord::assignFrom(other);
  const KvSmartPtr<KvDbViewportTableRecord> source = query(other);
  if (!source) return;
  const KvDbViewportTableRecordImpl* from = KvDbViewportTableRecordImpl::of(source.get());
  KvDbViewportTableRecordImpl* r = KvDbViewportTableRecordImpl::of(this);
  r->fastZoom = from->fastZoom;
  r->iconOn = from->iconOn;
  r->iconAtOrigin = from->iconAtOrigin;
  r->gridOn = from->gridOn;
  r->snapOn = from->snapOn;
  r->isometricSnap = from->isometricSnap;
  r->ucsPerViewport = from->ucsPerViewport;
  r->lowerLeft = from->lowerLeft;
  r->upperRight = from->upperRight;
  r->snapBase = from->snapBase;
  r->snapIncrements = from->snapIncrements;
  r->gridIncrements = from->gridIncrements;
  r->snapAngle = from->snapAngle;
  r->group68 = from->group68;
  r->group69 = from->group69;
  r->circleSides = from->circleSides;
  r->snapIsoPair = from->snapIsoPair;
}

// --- DWG ----------------------------------------------------------------------------------------

void KvDbViewportTableRecord::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbAbstractViewTableRecord::writeDwgFields(filer);
  const KvDbViewportTableRecordImpl* r = KvDbViewportTableRecordImpl::of(this);
  const KvDb::DwgVersion version = filer.dwgVersion();
  filer.writePoint2d(r->lowerLeft);
  filer.writePoint2d(r->upperRight);
  filer.writeBool(r->viewModeFlags & KvViewMode::kUcsFollow);
  filer.writeInt16(r->circleSides);
  filer.writeBool(r->fastZoom);
  filer.writeBool(r->iconOn);
  filer.writeBool(r->iconAtOrigin);
  filer.writeBool(r->gridOn);
  filer.writePoint2d(r->gridIncrements);
  filer.writeBool(r->snapOn);
  filer.writeBool(r->isometricSnap);
  filer.writeInt16(r->snapIsoPair);
  if (version != KvDb::kDwgAC701a) {
    filer.writeDouble(r->snapAngle);
    filer.writePoint2d(r->snapBase);
  }
  filer.writePoint2d(r->snapIncrements);
  if (version > KvDb::kDwgAC1014) {
    filer.writeBool(r->ucsPerViewport);
    filer.writeBool(r->ucsSaved_);
    r->writeDwgUcs(filer);
  }
  if (version > KvDb::kDwgAC1018) {
    filer.writeInt16(r->gridFlags);
    filer.writeInt16(r->gridMajor);
  }
}

void KvDbViewportTableRecord::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbAbstractViewTableRecord::readDwgFields(filer);
  KvDbViewportTableRecordImpl* r = KvDbViewportTableRecordImpl::of(this);
  const KvDb::DwgVersion version = filer.dwgVersion();
  r->lowerLeft = filer.readPoint2d();
  r->upperRight = filer.readPoint2d();
  const bool follow = filer.readBool();
  r->viewModeFlags = follow ? uint8_t(r->viewModeFlags | KvViewMode::kUcsFollow)
                            : uint8_t(r->viewModeFlags & ~KvViewMode::kUcsFollow);
  r->circleSides = filer.readInt16();
  r->fastZoom = filer.readBool();
  r->iconOn = filer.readBool();
  r->iconAtOrigin = filer.readBool();
  r->gridOn = filer.readBool();
  r->gridIncrements = filer.readPoint2d();
  r->snapOn = filer.readBool();
  r->isometricSnap = filer.readBool();
  r->snapIsoPair = filer.readInt16();
  if (version != KvDb::kDwgAC701a) {
    r->snapAngle = filer.readDouble();
    r->snapBase = filer.readPoint2d();
  }
  r->snapIncrements = filer.readPoint2d();
  if (version > KvDb::kDwgAC1014) {
    r->ucsPerViewport = filer.readBool();
    r->ucsSaved_ = filer.readBool();
    r->readDwgUcs(filer);
  }
  checkCorners(this, &filer);
  if (version > KvDb::kDwgAC1018) {
    r->gridFlags = filer.readInt16();
    r->gridMajor = filer.readInt16();
  }
}

// --- DXF ----------------------------------------------------------------------------------------

void KvDbViewportTableRecord::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbSymbolTableRecord::writeDxfFields(filer);
  const KvDbViewportTableRecordImpl* r = KvDbViewportTableRecordImpl::of(this);
  const KvDb::DwgVersion version = filer.dwgVersion();
  writeViewGroups(filer, r, true);
  if (version > KvDb::kDwgAC1014) {
    filer.writeUInt8(281, r->renderMode);
    filer.writeInt16(65, r->ucsSaved_ ? 1 : 0);
    filer.writePoint3d(110, r->ucsOrigin, kAxisPrecision);
    filer.writeVector3d(111, r->ucsXAxis, kAxisPrecision);
    filer.writeVector3d(112, r->ucsYAxis, kAxisPrecision);
    writeIdUnlessNull(filer, 345, r->namedUcsId);
    if (r->ucsOrthoType != 0 && !r->ucsBaseId.isNull()) filer.writeObjectId(346, r->ucsBaseId);
    filer.writeInt16(79, int16_t(r->ucsOrthoType));
    filer.writeDouble(146, r->elevation);
  }
  if (version >= KvDb::kDwgAC701a) {
    writeIdUnlessNull(filer, 332, r->backgroundId);
    writeIdUnlessNull(filer, 348, r->visualStyleId);
    filer.writeInt16(60, r->gridFlags);
    filer.writeInt16(61, r->gridMajor);
    filer.writeBool(292, r->defaultLightingOn);
    filer.writeUInt8(282, r->defaultLightingType);
    filer.writeDouble(141, r->brightness);
    filer.writeDouble(142, r->contrast);
    r->ambientLightColor.writeDxfGroups(filer, 1);
    writeIdUnlessNull(filer, 361, r->sunId);
  }
}

KvResult KvDbViewportTableRecord::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbSymbolTableRecord::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kRecordMarker))) return eOk;
  KvDbViewportTableRecordImpl* r = KvDbViewportTableRecordImpl::of(this);
  while (!filer.atSubclassDataEnd()) {
    const int code = filer.nextGroupCode();
    if (readViewGroup(filer, code, r, true)) continue;
    switch (code) {
      case 60:
        r->gridFlags = filer.readInt16();
        break;
      case 61:
        r->gridMajor = filer.readInt16();
        break;
      case 65:
        r->ucsSaved_ = filer.readInt16() == 1;
        break;
      case 141:
        r->brightness = filer.readDouble();
        break;
      case 142:
        r->contrast = filer.readDouble();
        break;
      case 281:
        r->putRenderMode(uint8_t(filer.readInt16()));
        break;
      case 282:
        r->defaultLightingType = uint8_t(filer.readInt16());
        break;
      case 292:
        r->defaultLightingOn = filer.readBool();
        break;
      case 332:
        filer.readObjectId(r->backgroundId);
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
      case 63:
        filer.pushBackItem();
        r->ambientLightColor.readDxfGroups(filer, 1);
        break;
      default:
        r->readUcsDxfGroup(filer, code);
        break;
    }
  }
  checkCorners(this, &filer);
  return eOk;
}

void KvDbViewportTableRecord::writeR12DxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbSymbolTableRecord::writeR12DxfFields(filer);
  writeViewGroups(filer, KvDbViewportTableRecordImpl::of(this), false);
}

KvResult KvDbViewportTableRecord::readR12DxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  KvDbViewportTableRecordImpl* r = KvDbViewportTableRecordImpl::of(this);
  while (!filer.atEndOfObject() && !filer.atExtendedData()) {
    const int code = filer.nextGroupCode();
    // Release 12 knows no aspect-ratio-less records: the reader takes the same groups.
    readViewGroup(filer, code, r, false);
  }
  checkCorners(this, &filer);
  return eOk;
}

// --- version conversion -------------------------------------------------------------------------

void KvDbViewportTableRecordImpl::downgradeForSave(KvDbObject* self, int32_t format,
                                                   KvDb::DwgVersion version) {
  convertedSinceOpen = true;
  KvDbAbstractViewTableRecordImpl::downgradeForSave(self, format, version);
  kvdbDowngradeSunForSave(sunId, format, version);
  KvDbDatabase* database = database_;
  KvDbHostAppServices* host = database ? database->hostServices() : nullptr;
  const bool roundTrip = host ? host->fetchSAVEROUNDTRIP() : true;
  if (format == kFileTypeDwg && version >= KvDb::kDwgAC1010 && version <= KvDb::kDwgAC1014 &&
      roundTrip) {
    auto* record = static_cast<KvDbViewportTableRecord*>(self);
    int32_t orthoType = 0;
    record->fetchOrthographicUcsType(orthoType);
    KvResBufPtr head, tail;
    tail = appendTo(head, tail, KvResBuf::createWithString(102, kUcsMarker));
    tail = appendTo(head, tail, KvResBuf::createWithInt16(74, ucsPerViewport ? 1 : 0));
    tail = appendTo(head, tail, KvResBuf::createWithInt16(71, ucsSaved_ ? 1 : 0));
    tail = appendTo(head, tail, KvResBuf::createWithPoint3d(10, ucsOrigin));
    tail = appendTo(head, tail, KvResBuf::createWithPoint3d(10, KvGePoint3d() + ucsXAxis));
    tail = appendTo(head, tail, KvResBuf::createWithPoint3d(10, KvGePoint3d() + ucsYAxis));
    tail = appendTo(head, tail, KvResBuf::createWithReal(146, elevation));
    // The named and base UCS come back with the rest of the block.
    if (!namedUcsId.isNull())
      tail = appendTo(head, tail, KvResBuf::createWithObjectId(340, namedUcsId));
    if (!ucsBaseId.isNull())
      tail = appendTo(head, tail, KvResBuf::createWithObjectId(341, ucsBaseId));
    tail = appendTo(head, tail, KvResBuf::createWithInt16(79, int16_t(orthoType)));
    tail = appendTo(head, tail, KvResBuf::createWithString(102, kViewMarker));
    tail = appendTo(head, tail, KvResBuf::createWithInt8(281, int8_t(renderMode)));
    const KvSmartPtr<KvDbXrecord> xrecord =
        kvdbRoundTripRecordForSave(self, kRoundTripMergeStyle);
    if (xrecord) xrecord->appendResBufChain(head.get(), database);
  }
  if (database && database->fileVersion() <= KvDb::kDwgAC701a && version == KvDb::kDwgAC1021)
    ambientLightColor.setIndexColor(250);
}

void KvDbViewportTableRecordImpl::upgradeAfterLoad(KvDbObject* self, int32_t format,
                                                   KvDb::DwgVersion version) {
  convertedSinceOpen = true;
  KvDbAbstractViewTableRecordImpl::upgradeAfterLoad(self, format, version);
  const KvDbObjectId dictionaryId = self->extensionDictionaryId();
  KvDbObjectPtr object;
  if (!dictionaryId.isNull() && dictionaryId.openCore(object, KvDb::openForWriting) == eOk) {
    const KvDbDictionaryPtr dictionary = KvDbDictionary::castByBuiltinClass(object.get());
    const KvSmartPtr<KvDbXrecord> xrecord =
        dictionary ? KvSmartPtr<KvDbXrecord>::queryFrom(
                         dictionary->openFor(KvString(kRoundTripKey), KvDb::openForWriting).get())
                   : KvSmartPtr<KvDbXrecord>();
    if (xrecord) {
      KvResult status = eOk;
      KvResBufPtr head = xrecord->dataChain(database_, &status);
      KvResBufPtr before;
      KvResBufPtr marker = head;
      // The chain is a finite list made here; its length bounds the walk.
      while (marker &&
             !(marker->groupCode() == 102 && marker->stringValue() == KvString(kUcsMarker))) {
        before = marker;
        marker = marker->nextInChain();
      }
      if (marker) {
        UcsRoundTrip values;
        KvResBufPtr last;
        KvResBufPtr after;
        if (parseUcsBlock(marker, database_, values, last)) {
          self->requireOpenForWrite();
          ucsPerViewport = values.perViewport;
          ucsSaved_ = values.saved;
          ucsOrigin = values.origin;
          ucsXAxis = values.xAxis;
          ucsYAxis = values.yAxis;
          elevation = values.elevation;
          namedUcsId = values.named;
          ucsBaseId = values.base;
          ucsOrthoType = values.orthoType;
          putRenderMode(values.renderMode);
          after = last->nextInChain();
        } else {
          // A damaged block is cut out up to the next block of another kind; the load goes on.
          after = marker->nextInChain();
          while (after &&
                 !(after->groupCode() == 102 && after->stringValue() != KvString(kViewMarker)))
            after = after->nextInChain();
        }
        if (before)
          before->linkNext(after.get());
        else
          head = after;
        if (head) {
          xrecord->storeResBufChain(head.get(), database_);
        } else {
          xrecord->setErased(true);
          dictionary->removeKey(KvString(kRoundTripKey));
        }
      }
    }
    object = KvDbObjectPtr();
    self->dropEmptyExtensionDictionary();
  }
  resolveVisualStyleAfterLoad(self, format, version);
  kvdbUpgradeSunAfterLoad(sunId, format, version);
}
