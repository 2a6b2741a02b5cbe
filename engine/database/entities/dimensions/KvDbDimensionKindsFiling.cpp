// The kind-specific part of each DIMENSION record, after the common part.
#include <functional>
#include <initializer_list>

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

struct PointValue {
  int32_t code;
  KvGePoint3d point;
};

// The kind's subclass with its own points. A bag lists every point group up to 16 and the values
// 40 and 50 of every kind, so those the kind does not use follow as placeholders.
void writeKindDxf(KvDbDxfFiler& filer, const KvChar* marker, std::initializer_list<PointValue> points,
                  double bagAngle = 0.0) {
  filer.writeSubclassMarker(KvString(marker));
  int32_t next = 13;
  for (const PointValue& value : points) {
    filer.writePoint3d(value.code, value.point);
    next = value.code + 1;
  }
  if (!isBag(filer)) return;
  for (; next <= 16; ++next) filer.writePoint3d(next, kOrigin);
  filer.writeDouble(40, 0.0);
  filer.writeAngle(50, bagAngle);
}

void writeKindR12(KvDbDxfFiler& filer, std::initializer_list<PointValue> points, bool flat) {
  for (const PointValue& value : points) writeR12Point(filer, value.code, value.point, flat);
}

struct PointTarget {
  int32_t code;
  KvGePoint3d* point;
};

// Reads the groups of a kind's subclass into the kind's points; `own` takes the kind's other
// values first and says whether it did. The points and values other kinds use (a bag's
// placeholders, or groups other programs write for every kind) are read and dropped, and any
// other group is a common entity group out of its place.
template <class Own>
void readKindDxf(KvDbDimensionImpl* impl, KvDbDimension& self, KvDbDxfFiler& filer,
                 std::initializer_list<PointTarget> points, Own&& own) {
  while (!filer.atSubclassDataEnd()) {
    const int32_t code = filer.nextGroupCode();
    if (own(code)) continue;
    const PointTarget* target = nullptr;
    for (const PointTarget& candidate : points)
      if (candidate.code == code) target = &candidate;
    if (target) {
      filer.readPoint3d(*target->point);
    } else if (code >= 12 && code <= 16) {
      KvGePoint3d dropped;
      filer.readPoint3d(dropped);
    } else if (code == 40 || code == 50) {
      filer.readDouble();
    } else {
      impl->readDxfCommonGroup(filer, self, code);
    }
  }
}

void readKindDxf(KvDbDimensionImpl* impl, KvDbDimension& self, KvDbDxfFiler& filer,
                 std::initializer_list<PointTarget> points) {
  readKindDxf(impl, self, filer, points, [](int32_t) { return false; });
}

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
  writeKindDxf(filer, u"AcDbAlignedDimension", {{13, impl->xLine1Point_}, {14, impl->xLine2Point_}});
}

KvResult KvDbAlignedDimension::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbDimension::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(u"AcDbAlignedDimension"))) return eOk;
  auto* impl = implOf<KvDbAlignedDimensionImpl>(this);
  readKindDxf(impl, *this, filer, {{13, &impl->xLine1Point_}, {14, &impl->xLine2Point_}},
              [&](int32_t code) {
                if (code != 52) return false;
                impl->obliqueAngle_ = filer.readAngle();
                return true;
              });
  return eOk;
}

void KvDbAlignedDimension::writeR12DxfFields(KvDbDxfFiler& filer) const {
  KvDbDimension::writeR12DxfFields(filer);
  const auto* impl = implOf<KvDbAlignedDimensionImpl>(this);
  writeKindR12(filer, {{13, impl->xLine1Point_}, {14, impl->xLine2Point_}}, flatPoints(filer));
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
  writeKindDxf(filer, u"AcDbAlignedDimension", {{13, impl->xLine1Point_}, {14, impl->xLine2Point_}},
               impl->rotation_);
  if (!isBag(filer)) filer.writeAngleIfNotDefault(50, impl->rotation_, 0.0);
  filer.writeSubclassMarker(KvString(u"AcDbRotatedDimension"));
}

KvResult KvDbRotatedDimension::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbDimension::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(u"AcDbAlignedDimension"))) return eOk;
  auto* impl = implOf<KvDbRotatedDimensionImpl>(this);
  readKindDxf(impl, *this, filer, {{13, &impl->xLine1Point_}, {14, &impl->xLine2Point_}},
              [&](int32_t code) {
                if (code == 50)
                  impl->rotation_ = filer.readAngle();
                else if (code == 52)
                  impl->obliqueAngle_ = filer.readAngle();
                else
                  return false;
                return true;
              });
  if (filer.atSubclassMarker(KvString(u"AcDbRotatedDimension"))) {
    while (!filer.atSubclassDataEnd())
      impl->readDxfCommonGroup(filer, *this, filer.nextGroupCode());
  }
  return eOk;
}

void KvDbRotatedDimension::writeR12DxfFields(KvDbDxfFiler& filer) const {
  KvDbDimension::writeR12DxfFields(filer);
  const auto* impl = implOf<KvDbRotatedDimensionImpl>(this);
  // Unlike its aligned sibling, a rotated dimension keeps 3D points even in the oldest versions.
  writeKindR12(filer, {{13, impl->xLine1Point_}, {14, impl->xLine2Point_}}, false);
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
  writeKindDxf(filer, u"AcDb3PointAngularDimension",
               {{13, impl->xLine1Point_}, {14, impl->xLine2Point_}, {15, impl->centerPoint_}});
}

KvResult KvDb3PointAngularDimension::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbDimension::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(u"AcDb3PointAngularDimension"))) return eOk;
  auto* impl = implOf<KvDb3PointAngularDimensionImpl>(this);
  readKindDxf(impl, *this, filer,
              {{13, &impl->xLine1Point_}, {14, &impl->xLine2Point_}, {15, &impl->centerPoint_}});
  return eOk;
}

void KvDb3PointAngularDimension::writeR12DxfFields(KvDbDxfFiler& filer) const {
  KvDbDimension::writeR12DxfFields(filer);
  const auto* impl = implOf<KvDb3PointAngularDimensionImpl>(this);
  writeKindR12(filer, {{13, impl->xLine1Point_}, {14, impl->xLine2Point_}, {15, impl->centerPoint_}},
               flatPoints(filer));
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
  // A bag holds the arc point in world coordinates as the scale in effect shows it, a file the
  // dimension's own in its plane.
  writeKindDxf(filer, u"AcDb2LineAngularDimension",
               {{13, impl->xLine1Point_},
                {14, impl->xLine2Point_},
                {15, impl->centerPoint_},
                {16, isBag(filer) ? fetchArcPoint() : impl->arcPointToPlane()}});
}

KvResult KvDb2LineAngularDimension::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbDimension::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(u"AcDb2LineAngularDimension"))) return eOk;
  auto* impl = implOf<KvDb2LineAngularDimensionImpl>(this);
  const bool bag = isBag(filer);
  bool arcRead = false;
  readKindDxf(impl, *this, filer,
              {{13, &impl->xLine1Point_}, {14, &impl->xLine2Point_}, {15, &impl->centerPoint_}},
              [&](int32_t code) {
                if (code != 16) return false;
                if (bag) {
                  KvGePoint3d point;
                  filer.readPoint3d(point);
                  putArcPoint(point);
                } else {
                  filer.readPoint3d(impl->arcPoint_);
                  arcRead = true;
                }
                return true;
              });
  if (arcRead) impl->arcPointFromPlane();
  return eOk;
}

void KvDb2LineAngularDimension::writeR12DxfFields(KvDbDxfFiler& filer) const {
  KvDbDimension::writeR12DxfFields(filer);
  const auto* impl = implOf<KvDb2LineAngularDimensionImpl>(this);
  writeKindR12(filer,
               {{13, impl->xLine1Point_},
                {14, impl->xLine2Point_},
                {15, impl->centerPoint_},
                {16, impl->arcPointToPlane()}},
               flatPoints(filer));
}

KvResult KvDb2LineAngularDimension::readR12DxfFields(KvDbDxfFiler& filer) {
  return kvdbReadR12Dimension(*this, filer);
}

// --- radial and diametric ---------------------------------------------------------------------

namespace {

// A bag carries the chord point as the scale in effect shows it (bagChord).
void writeRadialDxf(const KvDbRadialDimensionImpl* impl, KvDbDxfFiler& filer, const KvChar* marker,
                    bool leaderBeforeAngle, const KvGePoint3d& bagChord) {
  filer.writeSubclassMarker(KvString(marker));
  if (!isBag(filer)) {
    filer.writePoint3d(15, impl->chordPoint_);
    filer.writeDouble(40, impl->leaderLength_);
    return;
  }
  filer.writePoint3d(13, kOrigin);
  filer.writePoint3d(14, kOrigin);
  filer.writePoint3d(15, bagChord);
  filer.writePoint3d(16, kOrigin);
  if (leaderBeforeAngle) {
    filer.writeDouble(40, impl->leaderLength_);
    filer.writeAngle(50, 0.0);
  } else {
    filer.writeAngle(50, 0.0);
    filer.writeDouble(40, impl->leaderLength_);
  }
}

// putBagChord, when given, takes a bag's chord point (the point of the scale in effect).
void readRadialDxf(KvDbRadialDimensionImpl* impl, KvDbDimension& self, KvDbDxfFiler& filer,
                   const std::function<void(const KvGePoint3d&)>& putBagChord = nullptr) {
  const bool throughSetter = putBagChord && isBag(filer);
  readKindDxf(impl, self, filer, {{15, &impl->chordPoint_}}, [&](int32_t code) {
    if (code == 15 && throughSetter) {
      KvGePoint3d point;
      filer.readPoint3d(point);
      putBagChord(point);
      return true;
    }
    if (code != 40) return false;
    impl->leaderLength_ = filer.readDouble();
    return true;
  });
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
  writeRadialDxf(implOf<KvDbRadialDimensionImpl>(this), filer, u"AcDbRadialDimension", true,
                 isBag(filer) ? fetchChordPoint() : kOrigin);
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
  writeRadialDxf(implOf<KvDbDiametricDimensionImpl>(this), filer, u"AcDbDiametricDimension", false,
                 isBag(filer) ? fetchChordPoint() : kOrigin);
}

KvResult KvDbDiametricDimension::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbDimension::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(u"AcDbDiametricDimension"))) return eOk;
  readRadialDxf(implOf<KvDbDiametricDimensionImpl>(this), *this, filer,
                [this](const KvGePoint3d& point) { putChordPoint(point); });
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
  writeKindDxf(filer, u"AcDbOrdinateDimension",
               {{13, impl->definingPoint_},
                {14, isBag(filer) ? fetchLeaderEndPoint() : impl->leaderEndPoint_}});
}

KvResult KvDbOrdinateDimension::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbDimension::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(u"AcDbOrdinateDimension"))) return eOk;
  auto* impl = implOf<KvDbOrdinateDimensionImpl>(this);
  const bool bag = isBag(filer);
  readKindDxf(impl, *this, filer, {{13, &impl->definingPoint_}, {14, &impl->leaderEndPoint_}},
              [&](int32_t code) {
                if (code != 14 || !bag) return false;
                KvGePoint3d point;
                filer.readPoint3d(point);
                putLeaderEndPoint(point);
                return true;
              });
  return eOk;
}

void KvDbOrdinateDimension::writeR12DxfFields(KvDbDxfFiler& filer) const {
  KvDbDimension::writeR12DxfFields(filer);
  const auto* impl = implOf<KvDbOrdinateDimensionImpl>(this);
  writeKindR12(filer, {{13, impl->definingPoint_}, {14, impl->leaderEndPoint_}}, flatPoints(filer));
}

KvResult KvDbOrdinateDimension::readR12DxfFields(KvDbDxfFiler& filer) {
  return kvdbReadR12Dimension(*this, filer);
}
