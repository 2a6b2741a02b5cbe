// The kind-specific part of each DIMENSION record, after the common part.
#include "KvDbDimensionKinds.h"
#include "KvDbDimensionKindsImpl.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvGePoint2d.h"

namespace {

template <class Impl>
Impl* implOf(const KvDbDimension* dimension) {
  return static_cast<Impl*>(KvDbDimensionImpl::of(dimension));
}

// Release 12 DXF of the AC1004 format and older holds some points of a dimension as x and y only.
bool flatPoints(const KvDbDxfFiler& filer) {
  return int32_t(filer.dwgVersion()) <= int32_t(KvDb::kDwgAC1004);
}

void writeR12Point(KvDbDxfFiler& filer, int32_t code, const KvGePoint3d& point, bool flat) {
  if (flat)
    filer.writePoint2d(code, KvGePoint2d(point.x, point.y));
  else
    filer.writePoint3d(code, point);
}

bool isBag(const KvDbDxfFiler& filer) { return filer.filerKind() == KvDb::kBagFiler; }

const KvGePoint3d kOrigin(0.0, 0.0, 0.0);

}  // namespace

// --- aligned ----------------------------------------------------------------------------------

void KvDbAlignedDimension::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbDimension::writeDwgFields(filer);
  const auto* impl = implOf<KvDbAlignedDimensionImpl>(this);
  filer.writePoint3d(impl->xLine1Point_);
  filer.writePoint3d(impl->xLine2Point_);
  filer.writePoint3d(impl->definitionPoint_);
  filer.writeDouble(impl->obliqueAngle_);
}

void KvDbAlignedDimension::readDwgFields(KvDbDwgFiler& filer) {
  KvDbDimension::readDwgFields(filer);
  auto* impl = implOf<KvDbAlignedDimensionImpl>(this);
  impl->xLine1Point_ = filer.readPoint3d();
  impl->xLine2Point_ = filer.readPoint3d();
  impl->definitionPoint_ = filer.readPoint3d();
  impl->obliqueAngle_ = filer.readDouble();
}

void KvDbAlignedDimension::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbDimension::writeDxfFields(filer);
  const auto* impl = implOf<KvDbAlignedDimensionImpl>(this);
  filer.writeSubclassMarker(KvString(u"AcDbAlignedDimension"));
  filer.writePoint3d(13, impl->xLine1Point_);
  filer.writePoint3d(14, impl->xLine2Point_);
  if (isBag(filer)) {
    filer.writePoint3d(15, kOrigin);
    filer.writePoint3d(16, kOrigin);
    filer.writeDouble(40, 0.0);
    filer.writeAngle(50, 0.0);
  }
}

KvResult KvDbAlignedDimension::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbDimension::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(u"AcDbAlignedDimension"))) return eOk;
  auto* impl = implOf<KvDbAlignedDimensionImpl>(this);
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case 13:
        filer.readPoint3d(impl->xLine1Point_);
        break;
      case 14:
        filer.readPoint3d(impl->xLine2Point_);
        break;
      case 52:
        impl->obliqueAngle_ = filer.readAngle();
        break;
      case 40:
      case 50:
        filer.readAngle();
        break;
      default:
        break;
    }
  }
  return eOk;
}

void KvDbAlignedDimension::writeR12DxfFields(KvDbDxfFiler& filer) const {
  KvDbDimension::writeR12DxfFields(filer);
  const auto* impl = implOf<KvDbAlignedDimensionImpl>(this);
  const bool flat = flatPoints(filer);
  writeR12Point(filer, 13, impl->xLine1Point_, flat);
  writeR12Point(filer, 14, impl->xLine2Point_, flat);
  filer.writeAngleIfNotDefault(52, impl->obliqueAngle_, 0.0);
}

KvResult KvDbAlignedDimension::readR12DxfFields(KvDbDxfFiler& filer) {
  return kvdbReadR12Dimension(*this, filer);
}

// --- rotated ----------------------------------------------------------------------------------

void KvDbRotatedDimension::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbDimension::writeDwgFields(filer);
  const auto* impl = implOf<KvDbRotatedDimensionImpl>(this);
  filer.writePoint3d(impl->xLine1Point_);
  filer.writePoint3d(impl->xLine2Point_);
  filer.writePoint3d(impl->definitionPoint_);
  filer.writeDouble(impl->obliqueAngle_);
  filer.writeDouble(impl->rotation_);
}

void KvDbRotatedDimension::readDwgFields(KvDbDwgFiler& filer) {
  KvDbDimension::readDwgFields(filer);
  auto* impl = implOf<KvDbRotatedDimensionImpl>(this);
  impl->xLine1Point_ = filer.readPoint3d();
  impl->xLine2Point_ = filer.readPoint3d();
  impl->definitionPoint_ = filer.readPoint3d();
  impl->obliqueAngle_ = filer.readDouble();
  impl->rotation_ = filer.readDouble();
}

void KvDbRotatedDimension::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbDimension::writeDxfFields(filer);
  const auto* impl = implOf<KvDbRotatedDimensionImpl>(this);
  filer.writeSubclassMarker(KvString(u"AcDbAlignedDimension"));
  filer.writePoint3d(13, impl->xLine1Point_);
  filer.writePoint3d(14, impl->xLine2Point_);
  if (isBag(filer)) {
    filer.writePoint3d(15, kOrigin);
    filer.writePoint3d(16, kOrigin);
    filer.writeDouble(40, 0.0);
    filer.writeAngle(50, impl->rotation_);
  } else {
    filer.writeAngleIfNotDefault(50, impl->rotation_, 0.0);
  }
  filer.writeSubclassMarker(KvString(u"AcDbRotatedDimension"));
}

KvResult KvDbRotatedDimension::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbDimension::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(u"AcDbAlignedDimension"))) return eOk;
  auto* impl = implOf<KvDbRotatedDimensionImpl>(this);
  while (!filer.atSubclassDataEnd()) {
    const int32_t code = filer.nextGroupCode();
    switch (code) {
      case 13:
        filer.readPoint3d(impl->xLine1Point_);
        break;
      case 14:
        filer.readPoint3d(impl->xLine2Point_);
        break;
      case 50:
        impl->rotation_ = filer.readAngle();
        break;
      case 52:
        impl->obliqueAngle_ = filer.readAngle();
        break;
      case 12:
      case 15:
      case 16: {
        KvGePoint3d dropped;
        filer.readPoint3d(dropped);
        break;
      }
      case 40:
        filer.readDouble();
        break;
      default:
        impl->readDxfCommonGroup(filer, *this, code);
        break;
    }
  }
  if (filer.atSubclassMarker(KvString(u"AcDbRotatedDimension"))) {
    while (!filer.atSubclassDataEnd())
      impl->readDxfCommonGroup(filer, *this, filer.nextGroupCode());
  }
  return eOk;
}

void KvDbRotatedDimension::writeR12DxfFields(KvDbDxfFiler& filer) const {
  KvDbDimension::writeR12DxfFields(filer);
  const auto* impl = implOf<KvDbRotatedDimensionImpl>(this);
  filer.writePoint3d(13, impl->xLine1Point_);
  filer.writePoint3d(14, impl->xLine2Point_);
  filer.writeAngleIfNotDefault(50, impl->rotation_, 0.0);
  filer.writeAngleIfNotDefault(52, impl->obliqueAngle_, 0.0);
}

KvResult KvDbRotatedDimension::readR12DxfFields(KvDbDxfFiler& filer) {
  return kvdbReadR12Dimension(*this, filer);
}

// --- 3-point angular --------------------------------------------------------------------------

void KvDb3PointAngularDimension::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbDimension::writeDwgFields(filer);
  const auto* impl = implOf<KvDb3PointAngularDimensionImpl>(this);
  filer.writePoint3d(impl->definitionPoint_);
  filer.writePoint3d(impl->xLine1Point_);
  filer.writePoint3d(impl->xLine2Point_);
  filer.writePoint3d(impl->centerPoint_);
}

void KvDb3PointAngularDimension::readDwgFields(KvDbDwgFiler& filer) {
  KvDbDimension::readDwgFields(filer);
  auto* impl = implOf<KvDb3PointAngularDimensionImpl>(this);
  impl->definitionPoint_ = filer.readPoint3d();
  impl->xLine1Point_ = filer.readPoint3d();
  impl->xLine2Point_ = filer.readPoint3d();
  impl->centerPoint_ = filer.readPoint3d();
}

void KvDb3PointAngularDimension::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbDimension::writeDxfFields(filer);
  const auto* impl = implOf<KvDb3PointAngularDimensionImpl>(this);
  filer.writeSubclassMarker(KvString(u"AcDb3PointAngularDimension"));
  filer.writePoint3d(13, impl->xLine1Point_);
  filer.writePoint3d(14, impl->xLine2Point_);
  filer.writePoint3d(15, impl->centerPoint_);
  if (isBag(filer)) {
    filer.writePoint3d(16, kOrigin);
    filer.writeDouble(40, 0.0);
    filer.writeAngle(50, 0.0);
  }
}

KvResult KvDb3PointAngularDimension::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbDimension::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(u"AcDb3PointAngularDimension"))) return eOk;
  auto* impl = implOf<KvDb3PointAngularDimensionImpl>(this);
  while (!filer.atSubclassDataEnd()) {
    const int32_t code = filer.nextGroupCode();
    switch (code) {
      case 13:
        filer.readPoint3d(impl->xLine1Point_);
        break;
      case 14:
        filer.readPoint3d(impl->xLine2Point_);
        break;
      case 15:
        filer.readPoint3d(impl->centerPoint_);
        break;
      case 16: {
        KvGePoint3d dropped;
        filer.readPoint3d(dropped);
        break;
      }
      case 40:
      case 50:
        filer.readDouble();
        break;
      default:
        impl->readDxfCommonGroup(filer, *this, code);
        break;
    }
  }
  return eOk;
}

void KvDb3PointAngularDimension::writeR12DxfFields(KvDbDxfFiler& filer) const {
  KvDbDimension::writeR12DxfFields(filer);
  const auto* impl = implOf<KvDb3PointAngularDimensionImpl>(this);
  const bool flat = flatPoints(filer);
  writeR12Point(filer, 13, impl->xLine1Point_, flat);
  writeR12Point(filer, 14, impl->xLine2Point_, flat);
  writeR12Point(filer, 15, impl->centerPoint_, flat);
}

KvResult KvDb3PointAngularDimension::readR12DxfFields(KvDbDxfFiler& filer) {
  return kvdbReadR12Dimension(*this, filer);
}

// --- 2-line angular ---------------------------------------------------------------------------

void KvDb2LineAngularDimension::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbDimension::writeDwgFields(filer);
  const auto* impl = implOf<KvDb2LineAngularDimensionImpl>(this);
  const KvGePoint3d arc = impl->arcPointToPlane();
  filer.writePoint2d(KvGePoint2d(arc.x, arc.y));
  filer.writePoint3d(impl->xLine1Point_);
  filer.writePoint3d(impl->xLine2Point_);
  filer.writePoint3d(impl->centerPoint_);
  filer.writePoint3d(impl->definitionPoint_);
}

void KvDb2LineAngularDimension::readDwgFields(KvDbDwgFiler& filer) {
  KvDbDimension::readDwgFields(filer);
  auto* impl = implOf<KvDb2LineAngularDimensionImpl>(this);
  const KvGePoint2d arc = filer.readPoint2d();
  // The file keeps no height of its own for the arc point: it lies at the text's elevation.
  impl->arcPoint_ = KvGePoint3d(arc.x, arc.y, impl->textPosition_.z);
  impl->arcPointFromPlane();
  impl->xLine1Point_ = filer.readPoint3d();
  impl->xLine2Point_ = filer.readPoint3d();
  impl->centerPoint_ = filer.readPoint3d();
  impl->definitionPoint_ = filer.readPoint3d();
}

void KvDb2LineAngularDimension::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbDimension::writeDxfFields(filer);
  const auto* impl = implOf<KvDb2LineAngularDimensionImpl>(this);
  filer.writeSubclassMarker(KvString(u"AcDb2LineAngularDimension"));
  filer.writePoint3d(13, impl->xLine1Point_);
  filer.writePoint3d(14, impl->xLine2Point_);
  filer.writePoint3d(15, impl->centerPoint_);
  if (isBag(filer)) {
    filer.writePoint3d(16, impl->arcPoint_);
    filer.writeDouble(40, 0.0);
    filer.writeAngle(50, 0.0);
  } else {
    filer.writePoint3d(16, impl->arcPointToPlane());
  }
}

KvResult KvDb2LineAngularDimension::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbDimension::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(u"AcDb2LineAngularDimension"))) return eOk;
  auto* impl = implOf<KvDb2LineAngularDimensionImpl>(this);
  const bool bag = isBag(filer);
  bool arcRead = false;
  while (!filer.atSubclassDataEnd()) {
    const int32_t code = filer.nextGroupCode();
    switch (code) {
      case 13:
        filer.readPoint3d(impl->xLine1Point_);
        break;
      case 14:
        filer.readPoint3d(impl->xLine2Point_);
        break;
      case 15:
        filer.readPoint3d(impl->centerPoint_);
        break;
      case 16:
        filer.readPoint3d(impl->arcPoint_);
        arcRead = !bag;
        break;
      case 40:
      case 50:
        filer.readDouble();
        break;
      default:
        impl->readDxfCommonGroup(filer, *this, code);
        break;
    }
  }
  if (arcRead) impl->arcPointFromPlane();
  return eOk;
}

void KvDb2LineAngularDimension::writeR12DxfFields(KvDbDxfFiler& filer) const {
  KvDbDimension::writeR12DxfFields(filer);
  const auto* impl = implOf<KvDb2LineAngularDimensionImpl>(this);
  const bool flat = flatPoints(filer);
  writeR12Point(filer, 13, impl->xLine1Point_, flat);
  writeR12Point(filer, 14, impl->xLine2Point_, flat);
  writeR12Point(filer, 15, impl->centerPoint_, flat);
  writeR12Point(filer, 16, impl->arcPointToPlane(), flat);
}

KvResult KvDb2LineAngularDimension::readR12DxfFields(KvDbDxfFiler& filer) {
  return kvdbReadR12Dimension(*this, filer);
}

// --- radial and diametric ---------------------------------------------------------------------

namespace {

void writeRadialDxf(const KvDbRadialDimensionImpl* impl, KvDbDxfFiler& filer, const KvChar* marker,
                    bool leaderBeforeAngle) {
  filer.writeSubclassMarker(KvString(marker));
  if (!isBag(filer)) {
    filer.writePoint3d(15, impl->chordPoint_);
    filer.writeDouble(40, impl->leaderLength_);
    return;
  }
  filer.writePoint3d(13, kOrigin);
  filer.writePoint3d(14, kOrigin);
  filer.writePoint3d(15, impl->chordPoint_);
  filer.writePoint3d(16, kOrigin);
  if (leaderBeforeAngle) {
    filer.writeDouble(40, impl->leaderLength_);
    filer.writeAngle(50, 0.0);
  } else {
    filer.writeAngle(50, 0.0);
    filer.writeDouble(40, impl->leaderLength_);
  }
}

void readRadialDxf(KvDbRadialDimensionImpl* impl, KvDbDimension& self, KvDbDxfFiler& filer) {
  while (!filer.atSubclassDataEnd()) {
    const int32_t code = filer.nextGroupCode();
    switch (code) {
      case 15:
        filer.readPoint3d(impl->chordPoint_);
        break;
      case 40:
        impl->leaderLength_ = filer.readDouble();
        break;
      case 13:
      case 14:
      case 16: {
        KvGePoint3d dropped;
        filer.readPoint3d(dropped);
        break;
      }
      case 50:
        filer.readDouble();
        break;
      default:
        impl->readDxfCommonGroup(filer, self, code);
        break;
    }
  }
}

void writeRadialR12(const KvDbRadialDimensionImpl* impl, KvDbDxfFiler& filer) {
  writeR12Point(filer, 15, impl->chordPoint_, flatPoints(filer));
  filer.writeDouble(40, impl->leaderLength_);
}

}  // namespace

void KvDbRadialDimension::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbDimension::writeDwgFields(filer);
  const auto* impl = implOf<KvDbRadialDimensionImpl>(this);
  filer.writePoint3d(impl->definitionPoint_);
  filer.writePoint3d(impl->chordPoint_);
  filer.writeDouble(impl->leaderLength_);
}

void KvDbRadialDimension::readDwgFields(KvDbDwgFiler& filer) {
  KvDbDimension::readDwgFields(filer);
  auto* impl = implOf<KvDbRadialDimensionImpl>(this);
  impl->definitionPoint_ = filer.readPoint3d();
  impl->chordPoint_ = filer.readPoint3d();
  impl->leaderLength_ = filer.readDouble();
}

void KvDbRadialDimension::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbDimension::writeDxfFields(filer);
  writeRadialDxf(implOf<KvDbRadialDimensionImpl>(this), filer, u"AcDbRadialDimension", true);
}

KvResult KvDbRadialDimension::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbDimension::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(u"AcDbRadialDimension"))) return eOk;
  readRadialDxf(implOf<KvDbRadialDimensionImpl>(this), *this, filer);
  return eOk;
}

void KvDbRadialDimension::writeR12DxfFields(KvDbDxfFiler& filer) const {
  KvDbDimension::writeR12DxfFields(filer);
  writeRadialR12(implOf<KvDbRadialDimensionImpl>(this), filer);
}

KvResult KvDbRadialDimension::readR12DxfFields(KvDbDxfFiler& filer) {
  return kvdbReadR12Dimension(*this, filer);
}

void KvDbDiametricDimension::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbDimension::writeDwgFields(filer);
  const auto* impl = implOf<KvDbDiametricDimensionImpl>(this);
  filer.writePoint3d(impl->chordPoint_);
  filer.writePoint3d(impl->definitionPoint_);
  filer.writeDouble(impl->leaderLength_);
}

void KvDbDiametricDimension::readDwgFields(KvDbDwgFiler& filer) {
  KvDbDimension::readDwgFields(filer);
  auto* impl = implOf<KvDbDiametricDimensionImpl>(this);
  impl->chordPoint_ = filer.readPoint3d();
  impl->definitionPoint_ = filer.readPoint3d();
  impl->leaderLength_ = filer.readDouble();
}

void KvDbDiametricDimension::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbDimension::writeDxfFields(filer);
  writeRadialDxf(implOf<KvDbDiametricDimensionImpl>(this), filer, u"AcDbDiametricDimension", false);
}

KvResult KvDbDiametricDimension::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbDimension::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(u"AcDbDiametricDimension"))) return eOk;
  readRadialDxf(implOf<KvDbDiametricDimensionImpl>(this), *this, filer);
  return eOk;
}

void KvDbDiametricDimension::writeR12DxfFields(KvDbDxfFiler& filer) const {
  KvDbDimension::writeR12DxfFields(filer);
  writeRadialR12(implOf<KvDbDiametricDimensionImpl>(this), filer);
}

KvResult KvDbDiametricDimension::readR12DxfFields(KvDbDxfFiler& filer) {
  return kvdbReadR12Dimension(*this, filer);
}

// --- ordinate ---------------------------------------------------------------------------------

void KvDbOrdinateDimension::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbDimension::writeDwgFields(filer);
  const auto* impl = implOf<KvDbOrdinateDimensionImpl>(this);
  filer.writePoint3d(impl->definitionPoint_);
  filer.writePoint3d(impl->definingPoint_);
  filer.writePoint3d(impl->leaderEndPoint_);
  filer.writeUInt8(impl->ordinateXType_ ? 1 : 0);
}

void KvDbOrdinateDimension::readDwgFields(KvDbDwgFiler& filer) {
  KvDbDimension::readDwgFields(filer);
  auto* impl = implOf<KvDbOrdinateDimensionImpl>(this);
  impl->definitionPoint_ = filer.readPoint3d();
  impl->definingPoint_ = filer.readPoint3d();
  impl->leaderEndPoint_ = filer.readPoint3d();
  impl->ordinateXType_ = (filer.readUInt8() & 1) != 0;
}

void KvDbOrdinateDimension::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbDimension::writeDxfFields(filer);
  const auto* impl = implOf<KvDbOrdinateDimensionImpl>(this);
  filer.writeSubclassMarker(KvString(u"AcDbOrdinateDimension"));
  filer.writePoint3d(13, impl->definingPoint_);
  filer.writePoint3d(14, impl->leaderEndPoint_);
  if (isBag(filer)) {
    filer.writePoint3d(15, kOrigin);
    filer.writePoint3d(16, kOrigin);
    filer.writeDouble(40, 0.0);
    filer.writeAngle(50, 0.0);
  }
}

KvResult KvDbOrdinateDimension::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbDimension::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(u"AcDbOrdinateDimension"))) return eOk;
  auto* impl = implOf<KvDbOrdinateDimensionImpl>(this);
  while (!filer.atSubclassDataEnd()) {
    const int32_t code = filer.nextGroupCode();
    switch (code) {
      case 13:
        filer.readPoint3d(impl->definingPoint_);
        break;
      case 14:
        filer.readPoint3d(impl->leaderEndPoint_);
        break;
      case 15:
      case 16: {
        KvGePoint3d dropped;
        filer.readPoint3d(dropped);
        break;
      }
      case 40:
      case 50:
        filer.readDouble();
        break;
      default:
        impl->readDxfCommonGroup(filer, *this, code);
        break;
    }
  }
  return eOk;
}

void KvDbOrdinateDimension::writeR12DxfFields(KvDbDxfFiler& filer) const {
  KvDbDimension::writeR12DxfFields(filer);
  const auto* impl = implOf<KvDbOrdinateDimensionImpl>(this);
  const bool flat = flatPoints(filer);
  writeR12Point(filer, 13, impl->definingPoint_, flat);
  writeR12Point(filer, 14, impl->leaderEndPoint_, flat);
}

KvResult KvDbOrdinateDimension::readR12DxfFields(KvDbDxfFiler& filer) {
  return kvdbReadR12Dimension(*this, filer);
}
