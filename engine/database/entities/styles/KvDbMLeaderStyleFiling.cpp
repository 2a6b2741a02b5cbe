// The DWG and DXF records of the multileader style.
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbMLeaderStyle.h"
#include "KvDbMLeaderStyleFormat.h"
#include "KvError.h"

namespace {

using namespace KvDbMLeaderStyleFormat;

// Version 27 files of maintenance release 22 and later carry the text angle type and the
// align-left flag; older ones only when the style bears the version stamp.
bool hasExtendedLayout(const KvDbMLeaderStyleImpl* impl, KvDb::DwgVersion version,
                       int32_t maintenance) {
  if (version > kLastStampedVersion) return true;
  if (version == kLastStampedVersion && maintenance > kLastShortMaintenance) return true;
  return impl->hasXDataApp(KvString(kVersionStampApplication));
}

// A packed colour read from DXF: the methods a style can hold are taken, any other becomes
// by layer.
void colorFromDxf(KvCmColor& color, uint32_t packed) {
  switch (packed >> 24) {
    case KvCmEntityColor::kByLayer:
    case KvCmEntityColor::kByBlock:
    case KvCmEntityColor::kByColor:
    case KvCmEntityColor::kByACI:
    case KvCmEntityColor::kForeground:
    case KvCmEntityColor::kNone:
      try {
        color.setPackedColor(packed);
        return;
      } catch (const KvError&) {
        // An index beyond the palette: by layer as well.
      }
      break;
    default:
      break;
  }
  color = KvCmColor(KvCmEntityColor::kByLayer);
}

}  // namespace

void KvDbMLeaderStyle::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbObject::writeDwgFields(filer);
  const KvDbMLeaderStyleImpl* impl = styleImpl();
  const KvDb::DwgVersion version = filer.dwgVersion();
  if (version > kLastStampedVersion) filer.writeInt16(kFormatVersion);
  filer.writeInt16(impl->contentType);
  filer.writeInt16(impl->drawMLeaderOrder);
  filer.writeInt16(impl->drawLeaderOrder);
  filer.writeInt32(impl->maxLeaderPoints);
  filer.writeDouble(impl->firstSegmentAngle);
  filer.writeDouble(impl->secondSegmentAngle);
  filer.writeInt16(impl->leaderType);
  impl->leaderColor.writeDwg(filer);
  filer.writeHardPointerRef(impl->leaderLinetypeId);
  filer.writeInt32(impl->leaderLineweight);
  filer.writeBool(impl->landingEnabled);
  filer.writeDouble(impl->landingGap);
  filer.writeBool(impl->doglegEnabled);
  filer.writeDouble(impl->doglegLength);
  filer.writeString(impl->description);
  filer.writeHardPointerRef(impl->arrowheadId);
  filer.writeDouble(impl->arrowheadSize);
  filer.writeString(impl->defaultText);
  filer.writeHardPointerRef(impl->textStyleId);
  filer.writeInt16(impl->textLeftAttachment);
  filer.writeInt16(impl->textRightAttachment);
  filer.writeInt16(impl->textAngleType);
  filer.writeInt16(impl->textAlignmentType);
  impl->textColor.writeDwg(filer);
  filer.writeDouble(impl->textHeight);
  filer.writeBool(impl->textFrameEnabled);
  filer.writeBool(impl->textAlignAlwaysLeft);
  filer.writeDouble(impl->alignSpace);
  filer.writeHardPointerRef(impl->blockId);
  impl->blockColor.writeDwg(filer);
  filer.writeDouble(impl->blockScale.sx);
  filer.writeDouble(impl->blockScale.sy);
  filer.writeDouble(impl->blockScale.sz);
  filer.writeBool(impl->blockScaleEnabled);
  filer.writeDouble(impl->blockRotation);
  filer.writeBool(impl->blockRotationEnabled);
  filer.writeInt16(impl->blockConnectionType);
  filer.writeDouble(impl->scale);
  filer.writeBool(impl->annotative);
  filer.writeBool(impl->overwritePropertyValue);
  filer.writeDouble(impl->breakGapSize);
  if (version > kLastStampedVersion) {
    filer.writeInt16(impl->textAttachmentDirection);
    filer.writeInt16(impl->textTopAttachment);
    filer.writeInt16(impl->textBottomAttachment);
  }
  if (version > kLastWithoutExtendedLeader) filer.writeBool(impl->leaderExtendedToText);
}

void KvDbMLeaderStyle::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbObject::readDwgFields(filer);
  KvDbMLeaderStyleImpl* impl = styleImpl();
  int32_t maintenance = 0;
  const KvDb::DwgVersion version = filer.dwgVersion(&maintenance);
  // A later format of the record is kept by a proxy.
  if (version > kLastStampedVersion && filer.readInt16() != kFormatVersion)
    throw KvError(eMakeMeProxy);
  const bool extended = hasExtendedLayout(impl, version, maintenance);
  impl->contentType = filer.readInt16();
  impl->drawMLeaderOrder = filer.readInt16();
  impl->drawLeaderOrder = filer.readInt16();
  impl->maxLeaderPoints = filer.readInt32();
  impl->firstSegmentAngle = filer.readDouble();
  impl->secondSegmentAngle = filer.readDouble();
  impl->leaderType = filer.readInt16();
  impl->leaderColor.readDwg(filer);
  filer.readSoftPointerRef(impl->leaderLinetypeId);
  impl->leaderLineweight = filer.readInt32();
  impl->landingEnabled = filer.readBool();
  impl->landingGap = filer.readDouble();
  impl->doglegEnabled = filer.readBool();
  impl->doglegLength = filer.readDouble();
  impl->description = filer.readString();
  filer.readSoftPointerRef(impl->arrowheadId);
  impl->arrowheadSize = filer.readDouble();
  impl->defaultText = filer.readString();
  filer.readSoftPointerRef(impl->textStyleId);
  impl->textLeftAttachment = filer.readInt16();
  impl->textRightAttachment = filer.readInt16();
  if (extended) impl->textAngleType = filer.readInt16();
  impl->textAlignmentType = filer.readInt16();
  impl->textColor.readDwg(filer);
  impl->textHeight = filer.readDouble();
  impl->textFrameEnabled = filer.readBool();
  if (extended) impl->textAlignAlwaysLeft = filer.readBool();
  impl->alignSpace = filer.readDouble();
  filer.readSoftPointerRef(impl->blockId);
  impl->blockColor.readDwg(filer);
  const double sx = filer.readDouble();
  const double sy = filer.readDouble();
  const double sz = filer.readDouble();
  impl->blockScale = KvGeScale3d(sx, sy, sz);
  impl->blockScaleEnabled = filer.readBool();
  impl->blockRotation = filer.readDouble();
  impl->blockRotationEnabled = filer.readBool();
  impl->blockConnectionType = filer.readInt16();
  impl->scale = filer.readDouble();
  impl->annotative = filer.readBool();
  impl->overwritePropertyValue = filer.readBool();
  impl->breakGapSize = filer.readDouble();
  if (version > kLastStampedVersion) {
    impl->textAttachmentDirection = filer.readInt16();
    impl->textTopAttachment = filer.readInt16();
    impl->textBottomAttachment = filer.readInt16();
  }
  if (version > kLastWithoutExtendedLeader) impl->leaderExtendedToText = filer.readBool();
  if (filer.filerKind() == KvDb::kFileFiler) impl->propertiesChanged = true;
}

void KvDbMLeaderStyle::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbObject::writeDxfFields(filer);
  const KvDbMLeaderStyleImpl* impl = styleImpl();
  const KvDb::DwgVersion version = filer.dwgVersion();
  filer.writeSubclassMarker(KvString(kSubclassName));
  if (version > kLastStampedVersion) filer.writeInt16(179, kFormatVersion);
  filer.writeUInt16(170, uint16_t(impl->contentType));
  filer.writeInt16(171, impl->drawMLeaderOrder);
  filer.writeInt16(172, impl->drawLeaderOrder);
  filer.writeInt32(90, impl->maxLeaderPoints);
  filer.writeDouble(40, impl->firstSegmentAngle);
  filer.writeDouble(41, impl->secondSegmentAngle);
  filer.writeInt16(173, impl->leaderType);
  filer.writeInt32(91, int32_t(impl->leaderColor.packedColor()));
  filer.writeObjectId(340, impl->leaderLinetypeId);
  filer.writeInt32(92, impl->leaderLineweight);
  filer.writeBool(290, impl->landingEnabled);
  filer.writeDouble(42, impl->landingGap);
  filer.writeBool(291, impl->doglegEnabled);
  filer.writeDouble(43, impl->doglegLength);
  filer.writeTagString(3, impl->description);
  filer.writeObjectId(341, impl->arrowheadId);
  filer.writeDouble(44, impl->arrowheadSize);
  filer.writeTagString(300, impl->defaultText);
  filer.writeObjectId(342, impl->textStyleId);
  filer.writeInt16(174, impl->textLeftAttachment);
  filer.writeInt16(178, impl->textRightAttachment);
  filer.writeInt16(175, impl->textAngleType);
  filer.writeInt16(176, impl->textAlignmentType);
  filer.writeInt32(93, int32_t(impl->textColor.packedColor()));
  filer.writeDouble(45, impl->textHeight);
  filer.writeBool(292, impl->textFrameEnabled);
  filer.writeBool(297, impl->textAlignAlwaysLeft);
  filer.writeDouble(46, impl->alignSpace);
  filer.writeObjectId(343, impl->blockId);
  filer.writeInt32(94, int32_t(impl->blockColor.packedColor()));
  filer.writeDouble(47, impl->blockScale.sx);
  filer.writeDouble(49, impl->blockScale.sy);
  filer.writeDouble(140, impl->blockScale.sz);
  filer.writeBool(293, impl->blockScaleEnabled);
  filer.writeDouble(141, impl->blockRotation);
  filer.writeBool(294, impl->blockRotationEnabled);
  filer.writeInt16(177, impl->blockConnectionType);
  filer.writeDouble(142, impl->scale);
  filer.writeBool(295, impl->overwritePropertyValue);
  filer.writeBool(296, impl->annotative);
  filer.writeDouble(143, impl->breakGapSize);
  if (version > kLastStampedVersion) {
    filer.writeInt16(271, impl->textAttachmentDirection);
    filer.writeInt16(272, impl->textBottomAttachment);
    filer.writeInt16(273, impl->textTopAttachment);
  }
  if (version > kLastWithoutExtendedLeader) filer.writeBool(298, impl->leaderExtendedToText);
}

KvResult KvDbMLeaderStyle::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbObject::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kSubclassName))) return eOk;
  KvDbMLeaderStyleImpl* impl = styleImpl();
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case 179:
        if (filer.readInt16() != kFormatVersion) return eMakeMeProxy;
        break;
      case 170:
        impl->contentType = int16_t(filer.readUInt16());
        break;
      case 171:
        impl->drawMLeaderOrder = filer.readInt16();
        break;
      case 172:
        impl->drawLeaderOrder = filer.readInt16();
        break;
      case 90:
        impl->maxLeaderPoints = filer.readInt32();
        break;
      case 40:
        impl->firstSegmentAngle = filer.readDouble();
        break;
      case 41:
        impl->secondSegmentAngle = filer.readDouble();
        break;
      case 173:
        impl->leaderType = filer.readInt16();
        break;
      case 91:
        colorFromDxf(impl->leaderColor, uint32_t(filer.readInt32()));
        break;
      case 340:
        filer.readObjectId(impl->leaderLinetypeId);
        break;
      case 92:
        impl->leaderLineweight = filer.readInt32();
        break;
      case 290:
        impl->landingEnabled = filer.readBool();
        break;
      case 42:
        impl->landingGap = filer.readDouble();
        break;
      case 291:
        impl->doglegEnabled = filer.readBool();
        break;
      case 43:
        impl->doglegLength = filer.readDouble();
        break;
      case 3:
        filer.readString(impl->description);
        break;
      case 341:
        filer.readObjectId(impl->arrowheadId);
        break;
      case 44:
        impl->arrowheadSize = filer.readDouble();
        break;
      case 300:
        filer.readString(impl->defaultText);
        break;
      case 342:
        filer.readObjectId(impl->textStyleId);
        break;
      case 174:
        impl->textLeftAttachment = int16_t(filer.readUInt16());
        break;
      case 178:
        impl->textRightAttachment = int16_t(filer.readUInt16());
        break;
      case 175:
        impl->textAngleType = int16_t(filer.readUInt16());
        break;
      case 176:
        impl->textAlignmentType = filer.readInt16();
        break;
      case 93:
        colorFromDxf(impl->textColor, uint32_t(filer.readInt32()));
        break;
      case 45:
        impl->textHeight = filer.readDouble();
        break;
      case 292:
        impl->textFrameEnabled = filer.readBool();
        break;
      case 297:
        impl->textAlignAlwaysLeft = filer.readBool();
        break;
      case 46:
        impl->alignSpace = filer.readDouble();
        break;
      case 343:
        filer.readObjectId(impl->blockId);
        break;
      case 94:
        colorFromDxf(impl->blockColor, uint32_t(filer.readInt32()));
        break;
      case 47:
        impl->blockScale.sx = filer.readDouble();
        break;
      case 49:
        impl->blockScale.sy = filer.readDouble();
        break;
      case 140:
        impl->blockScale.sz = filer.readDouble();
        break;
      case 293:
        impl->blockScaleEnabled = filer.readBool();
        break;
      case 141:
        impl->blockRotation = filer.readDouble();
        break;
      case 294:
        impl->blockRotationEnabled = filer.readBool();
        break;
      case 177:
        impl->blockConnectionType = filer.readInt16();
        break;
      case 142:
        impl->scale = filer.readDouble();
        break;
      case 295:
        impl->overwritePropertyValue = filer.readBool();
        break;
      case 296:
        impl->annotative = filer.readBool();
        break;
      case 143:
        impl->breakGapSize = filer.readDouble();
        break;
      case 271:
        impl->textAttachmentDirection = filer.readInt16();
        break;
      case 272:
        impl->textBottomAttachment = filer.readInt16();
        break;
      case 273:
        impl->textTopAttachment = filer.readInt16();
        break;
      case 298:
        impl->leaderExtendedToText = filer.readBool();
        break;
      default:
        break;
    }
  }
  impl->propertiesChanged = true;
  return eOk;
}
