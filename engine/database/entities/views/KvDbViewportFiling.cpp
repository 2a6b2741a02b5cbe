// DWG and DXF forms of the paper-space viewport. Release 13 and 14 DWG hold only the outline
// (centre, width, height and the VX record); the rest travels in the MVIEW extended data and the
// round-trip records (KvDbViewportConversion.cpp).
#include <cstdint>

#include "KvDbDatabase.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbIdArrayFiling.h"
#include "KvDbViewport.h"
#include "KvDbViewportImpl.h"
#include "KvGePoint2d.h"

namespace {

bool isLive(const KvDbObjectId& id) { return !id.isNull() && !id.objectErased(); }

// Rows 4 and 21: the VX record only for a viewport of the active paper space.
KvDbObjectId vxRecordToWrite(const KvDbViewport& viewport, const KvDbViewportImpl* impl) {
  const KvDbDatabase* database = impl->database_;
  if (!database || viewport.ownerObjectId() != database->paperSpaceBlockId()) return {};
  return impl->vxRecordId;
}

// A status 0 read from a file means the viewport of the active paper space is switched off.
// Both DXF encodings are file filers here.
void applyFileStatus(KvDbViewport& viewport, KvDbViewportImpl* impl, KvDbDxfFiler& filer) {
  if (filer.filerKind() != KvDb::kFileFiler || !impl->database_) return;
  if (impl->fileStatus == 0 && viewport.ownerObjectId() == impl->database_->paperSpaceBlockId())
    impl->putStatus(KvDbViewport::kViewportOff, true);
}

// No row refers to the sun before the 2007 format; announcing it keeps it in the file.
void announceSun(KvDbDwgFiler& filer, const KvDbViewportImpl* impl, KvDb::DwgVersion version) {
  if (version >= KvDb::kDwgAC1010 && version < KvDb::kDwgAC701a && !impl->sunId.isNull())
    filer.addReference(impl->sunId, KvDb::kHardOwnershipRef);
}

}  // namespace

// ---- DWG ------------------------------------------------------------------------------------

void KvDbViewport::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDwgFields(filer);
  const KvDbViewportImpl* impl = KvDbViewportImpl::of(this);
  const KvDb::DwgVersion version = filer.dwgVersion();
  filer.writePoint3d(impl->centerPoint);
  filer.writeDouble(impl->width);
  filer.writeDouble(impl->height);
  if (version <= KvDb::kDwgAC1014) {
    filer.writeHardPointerRef(vxRecordToWrite(*this, impl));
    announceSun(filer, impl, version);
    return;
  }
  filer.writePoint3d(impl->target);
  filer.writeVector3d(impl->viewDirection);
  filer.writeDouble(impl->twistAngle);
  filer.writeDouble(impl->viewHeight);
  filer.writeDouble(impl->lensLength);
  filer.writeDouble(impl->frontClipDistance);
  filer.writeDouble(impl->backClipDistance);
  const bool preRelease2007 = version == KvDb::kDwgAC701a;
  if (!preRelease2007) filer.writeDouble(impl->snapAngle);
  filer.writePoint2d(impl->viewCenter);
  if (!preRelease2007) filer.writePoint2d(impl->snapBase);
  filer.writeVector2d(impl->snapSpacing);
  filer.writeVector2d(impl->gridSpacing);
  filer.writeInt16(impl->circleZoomPercent);
  if (version >= KvDb::kDwgAC701a) filer.writeInt16(impl->gridMajor);
  // From the 2004 format soft pointers, before it hard pointers.
  if (version >= KvDb::kDwgAC1018Early)
    kvdbWriteIdArraySoft(filer, impl->frozenLayerIds);
  else
    kvdbWriteIdArrayHard(filer, impl->frozenLayerIds);
  filer.writeHardPointerRef(impl->clipEntityId);
  if (version <= KvDb::kDwgAC1015) filer.writeHardPointerRef(vxRecordToWrite(*this, impl));
  filer.writeHardPointerRef(impl->namedUcsId);
  filer.writeHardPointerRef(impl->ucsBaseId);
  filer.writeInt32(int32_t(impl->statusFlags));
  filer.writeString(impl->plotStyleSheet);
  filer.writeUInt8(impl->renderMode);
  filer.writeBool(impl->ucsIconAtUcsOrigin);
  filer.writeBool(impl->ucsSavedWithViewport);
  filer.writePoint3d(impl->ucsOrigin);
  filer.writeVector3d(impl->ucsXAxis);
  filer.writeVector3d(impl->ucsYAxis);
  filer.writeDouble(impl->elevation);
  filer.writeInt16(int16_t(impl->ucsOrthoType));
  if (version >= KvDb::kDwgAC1018Early) filer.writeInt16(impl->shadePlotMode);
  if (version >= KvDb::kDwgAC701a) {
    filer.writeSoftPointerRef(impl->backgroundId);
    filer.writeHardPointerRef(impl->visualStyleId);
    filer.writeSoftPointerRef(impl->shadePlotId);
    filer.writeBool(impl->defaultLightingOn);
    filer.writeUInt8(impl->defaultLightingType);
    filer.writeDouble(impl->brightness);
    filer.writeDouble(impl->contrast);
    impl->ambientLightColor.writeDwg(filer);
    filer.writeHardOwnerRef(impl->sunId);
  } else {
    announceSun(filer, impl, version);
  }
  // The graphics-view link is not filed: no filer here reports the kind that would carry it, and a
  // pointer cut to 32 bits could not be restored on a 64-bit host.
}

void KvDbViewport::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite(true, true);
  KvDbEntity::readDwgFields(filer);
  KvDbViewportImpl* impl = KvDbViewportImpl::of(this);
  const KvDb::DwgVersion version = filer.dwgVersion();
  impl->centerPoint = filer.readPoint3d();
  impl->width = filer.readDouble();
  impl->height = filer.readDouble();
  impl->frozenLayerIds.clear();
  if (version <= KvDb::kDwgAC1014) {
    filer.readHardPointerRef(impl->vxRecordId);
    return;
  }
  impl->target = filer.readPoint3d();
  impl->viewDirection = filer.readVector3d();
  impl->twistAngle = filer.readDouble();
  impl->viewHeight = filer.readDouble();
  impl->lensLength = filer.readDouble();
  impl->frontClipDistance = filer.readDouble();
  impl->backClipDistance = filer.readDouble();
  const bool preRelease2007 = version == KvDb::kDwgAC701a;
  if (!preRelease2007) impl->snapAngle = filer.readDouble();
  impl->viewCenter = filer.readPoint2d();
  if (!preRelease2007) impl->snapBase = filer.readPoint2d();
  impl->snapSpacing = filer.readVector2d();
  impl->gridSpacing = filer.readVector2d();
  impl->circleZoomPercent = filer.readInt16();
  if (version >= KvDb::kDwgAC701a) impl->gridMajor = filer.readInt16();
  // The list grows only as references are actually read.
  if (version >= KvDb::kDwgAC1018Early)
    kvdbReadIdArraySoft(filer, impl->frozenLayerIds);
  else
    kvdbReadIdArrayHard(filer, impl->frozenLayerIds);
  filer.readHardPointerRef(impl->clipEntityId);
  if (version <= KvDb::kDwgAC1015) filer.readHardPointerRef(impl->vxRecordId);
  filer.readHardPointerRef(impl->namedUcsId);
  filer.readHardPointerRef(impl->ucsBaseId);
  impl->statusFlags = uint32_t(filer.readInt32());
  impl->plotStyleSheet = filer.readString();
  impl->putRenderMode(filer.readUInt8());
  impl->ucsIconAtUcsOrigin = filer.readBool();
  impl->ucsSavedWithViewport = filer.readBool();
  impl->ucsOrigin = filer.readPoint3d();
  impl->ucsXAxis = filer.readVector3d();
  impl->ucsYAxis = filer.readVector3d();
  impl->elevation = filer.readDouble();
  impl->ucsOrthoType = filer.readInt16();
  if (version >= KvDb::kDwgAC1018Early) impl->shadePlotMode = filer.readInt16();
  if (version >= KvDb::kDwgAC701a) {
    filer.readSoftPointerRef(impl->backgroundId);
    filer.readHardPointerRef(impl->visualStyleId);
    filer.readSoftPointerRef(impl->shadePlotId);
    impl->defaultLightingOn = filer.readBool();
    impl->defaultLightingType = filer.readUInt8();
    impl->brightness = filer.readDouble();
    impl->contrast = filer.readDouble();
    impl->ambientLightColor.readDwg(filer);
    filer.readHardOwnerRef(impl->sunId);
  }
}

// ---- DXF ------------------------------------------------------------------------------------

void KvDbViewport::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDxfFields(filer);
  const KvDbViewportImpl* impl = KvDbViewportImpl::of(this);
  const KvDb::DwgVersion version = filer.dwgVersion();
  const int16_t status = activeNumber();
  filer.writeSubclassMarker(KvString(u"AcDbViewport"));
  // Release 13 files may also carry the status right after the marker; one copy after the height
  // is enough, as readers take it in either place.
  filer.writePoint3d(10, impl->centerPoint);
  filer.writeDouble(40, impl->width);
  filer.writeDouble(41, impl->height);
  if (version <= KvDb::kDwgAC1014 || status != 0 || filer.includesDefaults())
    filer.writeInt16(68, status);
  filer.writeInt16(69, viewportNumber());
  if (version <= KvDb::kDwgAC1014) return;
  filer.writePoint2d(12, impl->viewCenter);
  filer.writePoint2d(13, impl->snapBase);
  filer.writeVector2d(14, impl->snapSpacing);
  filer.writeVector2d(15, impl->gridSpacing);
  filer.writeVector3d(16, impl->viewDirection);
  filer.writePoint3d(17, impl->target);
  filer.writeDouble(42, impl->lensLength);
  filer.writeDouble(43, impl->frontClipDistance);
  filer.writeDouble(44, impl->backClipDistance);
  filer.writeDouble(45, impl->viewHeight);
  filer.writeAngle(50, impl->snapAngle);
  filer.writeAngle(51, impl->twistAngle);
  filer.writeInt16(72, impl->circleZoomPercent);
  const int frozenCode = version >= KvDb::kDwgAC1018Early ? 331 : 341;
  for (const KvDbObjectId& id : impl->frozenLayerIds)
    if (isLive(id)) filer.writeObjectId(frozenCode, id);
  filer.writeInt32(90, int32_t(impl->statusFlags));
  const bool defaults = filer.includesDefaults();
  if (!impl->clipEntityId.isNull() || defaults) filer.writeObjectId(340, impl->clipEntityId);
  filer.writeString(1, impl->plotStyleSheet);
  filer.writeUInt8(281, impl->renderMode);
  filer.writeInt16(71, impl->ucsSavedWithViewport ? 1 : 0);
  filer.writeInt16(74, impl->ucsIconAtUcsOrigin ? 1 : 0);
  filer.writePoint3d(110, impl->ucsOrigin, 16);
  filer.writeVector3d(111, impl->ucsXAxis, 16);
  filer.writeVector3d(112, impl->ucsYAxis, 16);
  if (!impl->namedUcsId.isNull() || defaults) filer.writeObjectId(345, impl->namedUcsId);
  if (!impl->ucsBaseId.isNull() || defaults) filer.writeObjectId(346, impl->ucsBaseId);
  filer.writeInt16(79, int16_t(impl->ucsOrthoType));
  filer.writeDouble(146, impl->elevation, 16);
  if (version >= KvDb::kDwgAC1018Early) filer.writeInt16(170, impl->shadePlotMode);
  if (version < KvDb::kDwgAC701a) return;
  filer.writeInt16(61, impl->gridMajor);
  if (!impl->backgroundId.isNull() || defaults) filer.writeObjectId(332, impl->backgroundId);
  if (!impl->shadePlotId.isNull() || defaults) filer.writeObjectId(333, impl->shadePlotId);
  if (!impl->visualStyleId.isNull() || defaults) filer.writeObjectId(348, impl->visualStyleId);
  filer.writeBool(292, impl->defaultLightingOn);
  filer.writeUInt8(282, impl->defaultLightingType);
  filer.writeDouble(141, impl->brightness);
  filer.writeDouble(142, impl->contrast);
  impl->ambientLightColor.writeDxfGroups(filer, 1);
  if (!impl->sunId.isNull() || defaults) filer.writeObjectId(361, impl->sunId);
}

KvResult KvDbViewport::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite(true, true);
  const KvResult base = KvDbEntity::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(u"AcDbViewport"))) return eOk;
  KvDbViewportImpl* impl = KvDbViewportImpl::of(this);
  impl->frozenLayerIds.clear();
  impl->fileStatus = -1;
  impl->fileViewportId = -1;
  while (!filer.atSubclassDataEnd()) {
    const int32_t code = filer.nextGroupCode();
    switch (code) {
      case 1:
        filer.readString(impl->plotStyleSheet);
        break;
      case 10:
        filer.readPoint3d(impl->centerPoint);
        break;
      case 12:
        filer.readPoint2d(impl->viewCenter);
        break;
      case 13:
        filer.readPoint2d(impl->snapBase);
        break;
      case 14:
        filer.readVector2d(impl->snapSpacing);
        break;
      case 15:
        filer.readVector2d(impl->gridSpacing);
        break;
      case 16:
        filer.readVector3d(impl->viewDirection);
        break;
      case 17:
        filer.readPoint3d(impl->target);
        break;
      case 40:
        impl->width = filer.readDouble();
        break;
      case 41:
        impl->height = filer.readDouble();
        break;
      case 42:
        impl->lensLength = filer.readDouble();
        break;
      case 43:
        impl->frontClipDistance = filer.readDouble();
        break;
      case 44:
        impl->backClipDistance = filer.readDouble();
        break;
      case 45:
        impl->viewHeight = filer.readDouble();
        break;
      case 50:
        impl->snapAngle = filer.readAngle();
        break;
      case 51:
        impl->twistAngle = filer.readAngle();
        break;
      case 61:
        impl->gridMajor = filer.readInt16();
        break;
      case 63:
        filer.pushBackItem();
        impl->ambientLightColor.readDxfGroups(filer, 1);
        break;
      case 68:
        impl->fileStatus = filer.readInt16();
        break;
      case 69:
        impl->fileViewportId = filer.readInt16();
        break;
      case 71:
        impl->ucsSavedWithViewport = filer.readInt16() != 0;
        break;
      case 74:
        impl->ucsIconAtUcsOrigin = filer.readInt16() != 0;
        break;
      case 72:
        impl->circleZoomPercent = filer.readInt16();
        break;
      case 79:
        impl->ucsOrthoType = filer.readInt16();
        break;
      case 90:
        impl->statusFlags = uint32_t(filer.readInt32());
        break;
      case 110:
        filer.readPoint3d(impl->ucsOrigin);
        break;
      case 111:
        filer.readVector3d(impl->ucsXAxis);
        break;
      case 112:
        filer.readVector3d(impl->ucsYAxis);
        break;
      case 141:
        impl->brightness = filer.readDouble();
        break;
      case 142:
        impl->contrast = filer.readDouble();
        break;
      case 146:
        impl->elevation = filer.readDouble();
        break;
      case 170:
        impl->shadePlotMode = filer.readInt16();
        break;
      case 281:
        impl->putRenderMode(filer.readUInt8());
        break;
      case 282:
        impl->defaultLightingType = filer.readUInt8();
        break;
      case 292:
        impl->defaultLightingOn = filer.readBool();
        break;
      case 331:
      case 341: {
        KvDbObjectId layer;
        filer.readObjectId(layer);
        if (!layer.isNull()) impl->frozenLayerIds.pushBack(layer);
        break;
      }
      case 332:
        filer.readObjectId(impl->backgroundId);
        break;
      case 333:
        filer.readObjectId(impl->shadePlotId);
        break;
      case 340:
        filer.readObjectId(impl->clipEntityId);
        break;
      case 345:
        filer.readObjectId(impl->namedUcsId);
        break;
      case 346:
        filer.readObjectId(impl->ucsBaseId);
        break;
      case 348:
        filer.readObjectId(impl->visualStyleId);
        break;
      case 361:
        filer.readObjectId(impl->sunId);
        break;
      default:
        impl->readDxfCommonGroup(filer, *this, code);
        break;
    }
  }
  applyFileStatus(*this, impl, filer);
  return eOk;
}

void KvDbViewport::writeR12DxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeR12DxfFields(filer);
  const KvDbViewportImpl* impl = KvDbViewportImpl::of(this);
  const KvDb::DwgVersion version = filer.dwgVersion();
  if (version >= KvDb::kDwgAC1005)
    filer.writePoint3d(10, impl->centerPoint);
  else
    filer.writePoint2d(10, KvGePoint2d(impl->centerPoint.x, impl->centerPoint.y));
  filer.writeDouble(40, impl->width);
  filer.writeDouble(41, impl->height);
  if (version >= KvDb::kDwgAC1007) filer.writeInt16(68, activeNumber());
  filer.writeInt16(69, viewportNumber());
}

KvResult KvDbViewport::readR12DxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite(true, true);
  KvDbViewportImpl* impl = KvDbViewportImpl::of(this);
  if (!impl->database_ && filer.database()) impl->database_ = filer.database();
  // Release 12 viewports keep no UCS of their own.
  if (filer.filerKind() == KvDb::kFileFiler) impl->ucsSavedWithViewport = false;
  while (!filer.atEndOfObject() && !filer.atExtendedData()) {
    const int32_t code = filer.nextGroupCode();
    switch (code) {
      case 10:
        impl->centerPoint.x = filer.readDouble();
        break;
      case 20:
        impl->centerPoint.y = filer.readDouble();
        break;
      case 30:
        impl->centerPoint.z = filer.readDouble();
        break;
      case 40:
        impl->width = filer.readDouble();
        break;
      case 41:
        impl->height = filer.readDouble();
        break;
      case 68:
        impl->fileStatus = filer.readInt16();
        break;
      case 69:
        impl->fileViewportId = filer.readInt16();
        break;
      default:
        impl->readDxfCommonGroup(filer, *this, code);
        break;
    }
  }
  applyFileStatus(*this, impl, filer);
  return eOk;
}
