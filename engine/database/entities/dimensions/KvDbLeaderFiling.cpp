// The leader's DWG and DXF fields.
#include <algorithm>

#include "KvDbDatabase.h"
#include "KvDbDimOverrides.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbLeader.h"
#include "KvDbLeaderImpl.h"
#include "KvDbValidateNormal.h"
#include "KvError.h"
#include "KvReadAhead.h"

namespace {

const KvChar kSubclass[] = u"AcDbLeader";
// DSTYLE code of the leader's arrow block.
constexpr int16_t kDimldrblkCode = 341;
// The arrow kinds a DWG record names: a block arrow, as Release 13 and later files have it.
constexpr int16_t kArrowBlockR13 = 4;
constexpr int16_t kArrowBlockLater = 8;
// Vertices are read in batches of this many, so that a damaged count fails on the data that is
// really there before it sizes anything.
constexpr int32_t kReadBatch = 4096;

bool isFileFiler(const KvDbFiler& filer) { return filer.filerKind() == KvDb::kFileFiler; }

}  // namespace

void KvDbLeaderImpl::writeDwgData(const KvDbLeader& self, KvDbDwgFiler& filer) const {
  const KvDb::DwgVersion version = filer.dwgVersion();
  const KvDbLeaderGeometry& own = geometry_;
  filer.writeBool(false);
  filer.writeInt16(annotationType_);
  filer.writeInt16(splined_ ? 1 : 0);
  filer.writeInt32(int32_t(own.vertices.size()));
  for (const KvGePoint3d& vertex : own.vertices)
    filer.writePoint3d(vertex);
  filer.writePoint3d(planeOrigin_);
  kvdbDwgWriteNormal(filer, normal_);
  filer.writeVector3d(own.xDirection);
  filer.writeVector3d(own.blockOffset);
  if (version > KvDb::kDwgAC1012) filer.writeVector3d(own.annotationOffset);
  if (version <= KvDb::kDwgAC1014) filer.writeDouble(self.dimgap() * self.dimscale());
  if (version <= KvDb::kDwgAC1021 || !isFileFiler(filer)) {
    filer.writeDouble(textHeight_);
    filer.writeDouble(textWidth_);
  }
  filer.writeBool(own.hookLineOnXDirection);
  filer.writeBool(arrowhead_);
  const KvDbObjectId arrow = self.dimldrblk();
  if (!arrow.isNull() && KvDbDimOverrides::overrideItem(self, kDimldrblkCode))
    filer.addReference(arrow, KvDb::kHardPointerReference);
  filer.writeInt16(
      arrow.isNull() ? 0 : (version <= KvDb::kDwgAC1012 ? kArrowBlockR13 : kArrowBlockLater));
  if (version <= KvDb::kDwgAC1014) {
    filer.writeDouble(self.dimasz() * self.dimscale());
    filer.writeBool(false);
    filer.writeBool(false);
    filer.writeInt16(0);
    filer.writeInt16(byBlockColor_ == -1 ? self.fetchColorIndex() : byBlockColor_);
  }
  filer.writeBool(false);
  filer.writeBool(false);
  filer.writeHardPointerRef(annotationId_);
  filer.writeHardPointerRef(dimStyleId_);
}

void KvDbLeaderImpl::readDwgData(KvDbLeader&, KvDbDwgFiler& filer) {
  const KvDb::DwgVersion version = filer.dwgVersion();
  KvDbLeaderGeometry& own = geometry_;
  filer.readBool();
  annotationType_ = uint8_t(filer.readInt16());
  splined_ = filer.readInt16() != 0;
  const int32_t count = filer.readInt32();
  if (count < 0) kvThrowError(eDwgObjectImproperlyRead);
  own.vertices.clear();
  for (int32_t i = 0; i < count; ++i) {
    kvrxReserveReadAhead(own.vertices, i, count, kReadBatch);
    own.vertices.push_back(filer.readPoint3d());
  }
  planeOrigin_ = filer.readPoint3d();
  normal_ = kvdbDwgReadNormal(filer);
  own.xDirection = filer.readVector3d();
  own.blockOffset = filer.readVector3d();
  if (version > KvDb::kDwgAC1012) own.annotationOffset = filer.readVector3d();
  if (version <= KvDb::kDwgAC1014) filer.readDouble();
  if (version <= KvDb::kDwgAC1021 || !isFileFiler(filer)) {
    textHeight_ = filer.readDouble();
    textWidth_ = filer.readDouble();
  }
  own.hookLineOnXDirection = filer.readBool();
  arrowhead_ = filer.readBool();
  filer.readInt16();
  if (version <= KvDb::kDwgAC1014) {
    filer.readDouble();
    filer.readBool();
    filer.readBool();
    filer.readInt16();
    byBlockColor_ = filer.readInt16();
  }
  filer.readBool();
  filer.readBool();
  filer.readHardPointerRef(annotationId_);
  filer.readHardPointerRef(dimStyleId_);
  updateHookLineFlag(own);
}

void KvDbLeader::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbCurve::writeDwgFields(filer);
  leaderImpl()->writeDwgData(*this, filer);
}

void KvDbLeader::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbCurve::readDwgFields(filer);
  leaderImpl()->readDwgData(*this, filer);
}

void KvDbLeader::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbCurve::writeDxfFields(filer);
  KvDbLeaderImpl* impl = leaderImpl();
  const bool bag = filer.filerKind() == KvDb::kBagFiler;
  filer.writeSubclassMarker(KvString(kSubclass));
  filer.writeString(3, impl->dimensionStyleName());
  const KvDbLeaderGeometry& geometry = bag ? impl->currentGeometry() : impl->geometry_;
  const bool hadHookLine = impl->hasHookLine_;
  if (bag) impl->updateHookLineFlag(geometry);
  const bool hook = impl->hasHookLine_;
  if (bag) {
    filer.writeInt16(71, impl->arrowhead_ ? 1 : 0);
    filer.writeInt16(72, impl->splined_ ? 1 : 0);
    filer.writeInt16(73, impl->annotationType_);
    filer.writeInt16(74, geometry.hookLineOnXDirection ? 1 : 0);
    filer.writeInt16(75, hook ? 1 : 0);
    filer.writeDouble(40, impl->textHeight_);
    filer.writeDouble(41, impl->textWidth_);
  } else {
    filer.writeInt16IfNotDefault(71, impl->arrowhead_ ? 1 : 0, 1);
    filer.writeInt16IfNotDefault(72, impl->splined_ ? 1 : 0, 0);
    filer.writeInt16IfNotDefault(73, impl->annotationType_, 3);
    filer.writeInt16IfNotDefault(74, geometry.hookLineOnXDirection ? 1 : 0, 1);
    filer.writeInt16IfNotDefault(75, hook ? 1 : 0, 0);
    filer.writeDoubleIfNotDefault(40, impl->textHeight_, 0.0);
    filer.writeDoubleIfNotDefault(41, impl->textWidth_, 0.0);
  }
  const std::vector<KvGePoint3d>& vertices = geometry.vertices;
  filer.writeInt16(76, int16_t(int32_t(vertices.size()) + (hook ? 1 : 0)));
  for (int32_t i = 0; i < int32_t(vertices.size()); ++i) {
    if (hook && i == int32_t(vertices.size()) - 1) {
      const double side = geometry.hookLineOnXDirection ? 1.0 : -1.0;
      filer.writePoint3d(10, vertices[i] + geometry.xDirection * (side * dimasz()));
    }
    filer.writePoint3d(10, vertices[i]);
  }
  impl->hasHookLine_ = hadHookLine;
  if (impl->byBlockColor_ != -1 && dimclrd().followsBlock())
    filer.writeInt16(77, impl->byBlockColor_);
  if (bag) {
    filer.writeObjectId(340, impl->annotationId_);
    filer.writeVector3d(211, geometry.xDirection);
    filer.writeVector3d(210, impl->normal_);
    filer.writeVector3d(212, geometry.blockOffset);
    filer.writeVector3d(213, geometry.annotationOffset);
    return;
  }
  filer.writeObjectIdIfNotNull(340, impl->annotationId_);
  filer.writeVector3dIfNotDefault(211, geometry.xDirection, KvGeVector3d::kXAxis);
  filer.writeVector3dIfNotDefault(210, impl->normal_, KvGeVector3d::kZAxis);
  filer.writeVector3dIfNotDefault(212, geometry.blockOffset, KvGeVector3d::kIdentity);
  filer.writeVector3dIfNotDefault(213, geometry.annotationOffset, KvGeVector3d::kIdentity);
}

KvResult KvDbLeader::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbCurve::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kSubclass))) return eOk;
  KvDbLeaderImpl* impl = leaderImpl();
  const bool bag = filer.filerKind() == KvDb::kBagFiler;
  KvDbLeaderGeometry& geometry = bag ? impl->currentGeometry() : impl->geometry_;
  geometry.vertices.clear();
  while (!filer.atSubclassDataEnd()) {
    const int code = filer.nextGroupCode();
    switch (code) {
      case 3:
        impl->assignDimensionStyleByName(filer.readStringValue(), filer.database());
        break;
      case 10: {
        KvGePoint3d point;
        filer.readPoint3d(point);
        geometry.vertices.push_back(point);
        break;
      }
      case 40:
        impl->textHeight_ = filer.readDouble();
        break;
      case 41:
        impl->textWidth_ = filer.readDouble();
        break;
      case 71:
        impl->arrowhead_ = filer.readInt16() != 0;
        break;
      case 72:
        impl->splined_ = filer.readInt16() != 0;
        break;
      case 73:
        impl->annotationType_ = uint8_t(filer.readInt16());
        break;
      case 74:
        geometry.hookLineOnXDirection = filer.readInt16() != 0;
        break;
      case 75:
        impl->hasHookLine_ = filer.readInt16() != 0;
        break;
      case 76:
        // Only a hint: the vertices themselves say how many there are.
        filer.readInt16();
        break;
      case 77:
        impl->byBlockColor_ = filer.readInt16();
        break;
      case 210: {
        KvGeVector3d normal;
        filer.readVector3d(normal);
        impl->normal_ = kvdbValidateNormal(normal, filer.auditInfo(), impl->id_);
        break;
      }
      case 211:
        filer.readVector3d(geometry.xDirection);
        break;
      case 212:
        filer.readVector3d(geometry.blockOffset);
        break;
      case 213:
        filer.readVector3d(geometry.annotationOffset);
        break;
      case 340:
        filer.readObjectId(impl->annotationId_);
        break;
      default:
        impl->readUnknownDxfGroup(filer, code);
        break;
    }
  }
  if (impl->geometry_.vertices.empty()) return eDegenerateGeometry;
  std::vector<KvGePoint3d>& vertices = geometry.vertices;
  // The writer puts the hook point before the last vertex; it is not one of the leader's.
  if (int32_t(vertices.size()) > 2 && impl->hasHookLine_) {
    vertices[int32_t(vertices.size()) - 2] = vertices.back();
    vertices.pop_back();
  }
  if (!bag) impl->planeOrigin_ = vertices.front();
  const KvGePoint3d origin = impl->planeOrigin_;
  impl->planeOrigin_ = vertices.front();
  for (KvGePoint3d& vertex : vertices)
    vertex = impl->projectOnPlane(vertex);
  impl->planeOrigin_ = origin;
  return eOk;
}
