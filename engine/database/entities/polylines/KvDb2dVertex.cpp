#include "KvDb2dVertex.h"

#include <cmath>

#include "KvDb2dPolyline.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbExtensionRecords.h"
#include "KvDbPolylineBase.h"
#include "KvError.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint2d.h"
#include "KvRaise.h"
#include "KvResBuf.h"

namespace {

constexpr int32_t kR2007 = KvDb::kDwgAC1021;
const KvChar* const kRoundTripKey = u"ACAD_XREC_ROUNDTRIP";
const KvChar* const kIdentifierTag = u"VERTEXIDENTIFIER";

// The owning 2D polyline, open for read: eOwnerNotInDatabase without one.
KvSmartPtr<KvDb2dPolyline> ownerPolyline(const KvDbVertex& vertex) {
  const KvDbObjectId owner = KvDbObjectImpl::of(&vertex)->ownerId();
  if (owner.isNull()) kvThrowError(eOwnerNotInDatabase);
  const KvSmartPtr<KvDbObject> object = owner.openOrThrow(KvDb::openForReading, true);
  KvSmartPtr<KvDb2dPolyline> polyline = KvDb2dPolyline::cast(object.get());
  if (!polyline) kvrxThrowNotThatKindOfClass(object->dynamicClass(), KvDb2dPolyline::staticClass());
  return polyline;
}

}  // namespace

KV_DB_DEFINE_BUILTIN_ENTITY_UNDER(KvDb2dVertex, KvDbBuiltinType::k2dVertex, KvDbVertex, nullptr)

KvDb2dVertex::KvDb2dVertex() : KvDbVertex(new KvDb2dVertexImpl()) {}

KvDb2dVertexImpl* KvDb2dVertex::vertexImpl() const {
  return static_cast<KvDb2dVertexImpl*>(KvDbEntityImpl::of(this));
}

KvGePoint3d KvDb2dVertex::fetchPosition() const {
  requireOpenForRead();
  return vertexImpl()->position_;
}

void KvDb2dVertex::putPosition(const KvGePoint3d& position) {
  requireOpenForWrite();
  vertexImpl()->position_ = position;
}

KvDb::Vertex2dType KvDb2dVertex::fetchVertexType() const {
  requireOpenForRead();
  const uint8_t flags = vertexImpl()->flags_;
  if (flags & KvDb2dVertexFlags::kSplineFrame) return KvDb::k2dSplineCtlVertex;
  if (flags & KvDb2dVertexFlags::kSplineFit) return KvDb::k2dSplineFitVertex;
  if (flags & KvDb2dVertexFlags::kCurveFit) return KvDb::k2dCurveFitVertex;
  return KvDb::k2dVertex;
}

void KvDb2dVertex::putVertexType(KvDb::Vertex2dType kind) {
  if (kind < KvDb::k2dVertex || kind > KvDb::k2dCurveFitVertex) kvThrowError(eInvalidInput);
  requireOpenForWrite();
  uint8_t& flags = vertexImpl()->flags_;
  flags &= uint8_t(~(KvDb2dVertexFlags::kCurveFit | KvDb2dVertexFlags::kSplineFit |
                     KvDb2dVertexFlags::kSplineFrame));
  if (kind == KvDb::k2dSplineCtlVertex) flags |= KvDb2dVertexFlags::kSplineFrame;
  if (kind == KvDb::k2dSplineFitVertex) flags |= KvDb2dVertexFlags::kSplineFit;
  if (kind == KvDb::k2dCurveFitVertex) flags |= KvDb2dVertexFlags::kCurveFit;
}

double KvDb2dVertex::fetchStartWidth() const {
  requireOpenForRead();
  return vertexImpl()->startWidth_;
}

void KvDb2dVertex::putStartWidth(double width) {
  requireOpenForWrite();
  vertexImpl()->startWidth_ = width;
}

double KvDb2dVertex::fetchEndWidth() const {
  requireOpenForRead();
  return vertexImpl()->endWidth_;
}

void KvDb2dVertex::putEndWidth(double width) {
  requireOpenForWrite();
  vertexImpl()->endWidth_ = width;
}

double KvDb2dVertex::fetchBulge() const {
  requireOpenForRead();
  return vertexImpl()->bulge_;
}

void KvDb2dVertex::putBulge(double bulge) {
  requireOpenForWrite();
  vertexImpl()->bulge_ = bulge;
}

double KvDb2dVertex::fetchTangent() const {
  requireOpenForRead();
  return vertexImpl()->tangent_;
}

void KvDb2dVertex::putTangent(double tangent) {
  requireOpenForWrite();
  vertexImpl()->tangent_ = tangent;
}

bool KvDb2dVertex::fetchTangentUsed() const {
  requireOpenForRead();
  return (vertexImpl()->flags_ & KvDb2dVertexFlags::kTangentUsed) != 0;
}

void KvDb2dVertex::clearTangentUsed() {
  requireOpenForWrite();
  vertexImpl()->flags_ &= uint8_t(~KvDb2dVertexFlags::kTangentUsed);
}

int32_t KvDb2dVertex::fetchVertexIdentifier() const {
  requireOpenForRead();
  return vertexImpl()->identifier_;
}

void KvDb2dVertex::putVertexIdentifier(int32_t identifier) {
  requireOpenForWrite();
  vertexImpl()->identifier_ = identifier;
}

uint8_t KvDb2dVertex::fetchVertexFlags() const {
  requireOpenForRead();
  return vertexImpl()->flags_;
}

void KvDb2dVertex::putVertexFlags(uint8_t flags) {
  requireOpenForWrite();
  vertexImpl()->flags_ = flags;
}

void KvDb2dVertexImpl::transform(const KvGeMatrix3d& matrix, double scale, bool mirrored) {
  position_.applyMatrix(matrix);
  startWidth_ *= scale;
  endWidth_ *= scale;
  if (mirrored) bulge_ = -bulge_;
  if (flags_ & KvDb2dVertexFlags::kTangentUsed) {
    KvGeVector3d direction(std::cos(tangent_), std::sin(tangent_), 0.0);
    direction.applyMatrix(matrix);
    tangent_ = std::atan2(direction.y, direction.x);
  }
}

KvResult KvDb2dVertex::transformBy(const KvGeMatrix3d& matrix) {
  requireOpenForWrite();
  if (!matrix.isUniformOrthogonal()) return eCannotScaleNonUniformly;
  vertexImpl()->transform(matrix, matrix.largestAxisScale(), matrix.determinant3x3() < 0.0);
  transformXData(matrix);
  return eOk;
}

// --- filing ------------------------------------------------------------------------------------

void KvDb2dVertex::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDwgFields(filer);
  const KvDb2dVertexImpl* impl = vertexImpl();
  filer.writeUInt8(impl->flags_);
  filer.writePoint3d(impl->position_);
  // A file stores equal non-zero widths once, as the negated magnitude.
  if (filer.filerKind() == KvDb::kFileFiler && impl->startWidth_ != 0.0 &&
      impl->startWidth_ == impl->endWidth_) {
    filer.writeDouble(-std::fabs(impl->startWidth_));
  } else {
    filer.writeDouble(std::fabs(impl->startWidth_));
    filer.writeDouble(impl->endWidth_);
  }
  filer.writeDouble(impl->bulge_);
  if (filer.dwgVersion() > kR2007) filer.writeInt32(impl->identifier_);
  filer.writeDouble(impl->tangent_);
}

void KvDb2dVertex::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbEntity::readDwgFields(filer);
  KvDb2dVertexImpl* impl = vertexImpl();
  impl->flags_ = filer.readUInt8();
  impl->position_ = filer.readPoint3d();
  const double start = filer.readDouble();
  if (start < 0.0) {
    impl->startWidth_ = impl->endWidth_ = -start;
  } else {
    impl->startWidth_ = start;
    impl->endWidth_ = filer.readDouble();
  }
  impl->bulge_ = filer.readDouble();
  if (filer.dwgVersion() > kR2007) impl->identifier_ = filer.readInt32();
  impl->tangent_ = filer.readDouble();
}

void KvDb2dVertexImpl::writeDxfVertexFields(const KvDbVertex& self, KvDbDxfFiler& filer) const {
  const KvSmartPtr<KvDb2dPolyline> owner = ownerPolyline(self);
  const KvDb2dPolylineImpl* poly = owner->polylineImpl();
  const bool bag = filer.filerKind() == KvDb::kBagFiler;
  filer.writePoint3d(10, KvGePoint3d(position_.x, position_.y, poly->elevation_));
  if (bag) {
    filer.writeDouble(40, startWidth_);
    filer.writeDouble(41, endWidth_);
    filer.writeDouble(42, bulge_);
  } else {
    filer.writeDoubleIfNotDefault(40, startWidth_, poly->defaultStartWidth_);
    filer.writeDoubleIfNotDefault(41, endWidth_, poly->defaultEndWidth_);
    filer.writeDoubleIfNotDefault(42, bulge_, 0.0);
  }
  if (filer.dwgVersion() > kR2007 && identifier_ != 0) filer.writeInt32(91, identifier_);
  if (bag) {
    filer.writeInt16(70, int16_t(flags_));
    filer.writeAngle(50, tangent_);
  } else {
    filer.writeInt16IfNotDefault(70, int16_t(flags_), 0);
    filer.writeAngleIfNotDefault(50, tangent_, 0.0);
  }
}

KvResult KvDb2dVertexImpl::readDxfVertexFields(KvDbVertex&, KvDbDxfFiler& filer) {
  // Unset widths take the polyline's defaults once the list is read.
  if (filer.filerKind() != KvDb::kBagFiler) startWidth_ = endWidth_ = -1.0;
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case 10:
        filer.readPoint3d(position_);
        break;
      case 40:
        startWidth_ = filer.readDouble();
        break;
      case 41:
        endWidth_ = filer.readDouble();
        break;
      case 42:
        bulge_ = filer.readDouble();
        break;
      case 50:
        tangent_ = filer.readAngle();
        break;
      case 70:
        flags_ = uint8_t(filer.readInt16());
        break;
      case 91:
        identifier_ = filer.readInt32();
        break;
      default:
        break;
    }
  }
  return eOk;
}

void KvDb2dVertex::writeR12DxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeR12DxfFields(filer);
  const KvDb2dVertexImpl* impl = vertexImpl();
  const KvSmartPtr<KvDb2dPolyline> owner = ownerPolyline(*this);
  const KvDb2dPolylineImpl* poly = owner->polylineImpl();
  if (filer.dwgVersion() < KvDb::kDwgAC1005)
    filer.writePoint2d(10, KvGePoint2d(impl->position_.x, impl->position_.y));
  else
    filer.writePoint3d(10, KvGePoint3d(impl->position_.x, impl->position_.y, poly->elevation_));
  filer.writeDoubleIfNotDefault(40, impl->startWidth_, poly->defaultStartWidth_);
  filer.writeDoubleIfNotDefault(41, impl->endWidth_, poly->defaultEndWidth_);
  filer.writeDoubleIfNotDefault(42, impl->bulge_, 0.0);
  filer.writeInt16IfNotDefault(70, int16_t(impl->flags_), 0);
  filer.writeAngleIfNotDefault(50, impl->tangent_, 0.0);
}

KvResult KvDb2dVertex::readR12DxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  KvDb2dVertexImpl* impl = vertexImpl();
  if (!impl->database_ && filer.database()) impl->database_ = filer.database();
  const bool bag = filer.filerKind() == KvDb::kBagFiler;
  if (!bag) impl->startWidth_ = impl->endWidth_ = -1.0;
  if (filer.atEndOfObject()) return eOk;
  while (!filer.atExtendedData() && !filer.atEndOfObject()) {
    const int32_t code = filer.nextGroupCode();
    switch (code) {
      case 10:
        if (bag)
          filer.readPoint3d(impl->position_);
        else
          impl->position_.x = filer.readDouble();
        break;
      case 20:
        impl->position_.y = filer.readDouble();
        break;
      case 30:
        impl->position_.z = filer.readDouble();
        break;
      case 40:
        impl->startWidth_ = filer.readDouble();
        break;
      case 41:
        impl->endWidth_ = filer.readDouble();
        break;
      case 42:
        impl->bulge_ = filer.readDouble();
        break;
      case 50:
        impl->tangent_ = filer.readAngle();
        break;
      case 67:
        filer.readInt16();
        break;
      case 70:
        impl->flags_ = uint8_t(filer.readInt16());
        break;
      default:
        impl->readDxfCommonGroup(filer, *this, code);
        break;
    }
  }
  return eOk;
}

// --- identifier round trip ---------------------------------------------------------------------

void KvDb2dVertexImpl::writeIdentifierRoundTrip(KvDbObject* self) {
  const KvSmartPtr<KvDbXrecord> record = kvdbExtensionRecord(self, KvString(kRoundTripKey), true);
  if (!record) return;
  const KvResBufPtr head = KvResBuf::createWithString(102, kIdentifierTag);
  head->linkNext(KvResBuf::newWithInt32(90, identifier_).get());
  record->storeResBufChain(head.get(), database_);
}

void KvDb2dVertexImpl::readIdentifierRoundTrip(KvDbObject* self) {
  if (self->extensionDictionaryId().isNull()) return;
  const KvSmartPtr<KvDbXrecord> record = kvdbExtensionRecord(self, KvString(kRoundTripKey), false);
  if (!record) return;
  KvResult status = eOk;
  const KvResBufPtr head = record->dataChain(database_, &status);
  if (head && head->groupCode() == 102 && head->stringValue() == KvString(kIdentifierTag)) {
    const KvResBufPtr value = head->nextInChain();
    if (value && value->groupCode() == 90) identifier_ = value->intValue();
  }
  kvdbRemoveExtensionRecord(self, KvString(kRoundTripKey));
}

void KvDb2dVertexImpl::downgradeForSave(KvDbObject* self, int32_t format,
                                        KvDb::DwgVersion version) {
  KvDbEntityImpl::downgradeForSave(self, format, version);
  // Only identifiers that are set travel: an xrecord per vertex would swell every drawing.
  if (version > KvDb::kDwgAC1009 && version <= kR2007 && identifier_ != 0 &&
      kvdbSaveRoundTrip(self) && self->isOpenForWrite())
    writeIdentifierRoundTrip(self);
}

void KvDb2dVertexImpl::upgradeAfterLoad(KvDbObject* self, int32_t format,
                                        KvDb::DwgVersion version) {
  KvDbEntityImpl::upgradeAfterLoad(self, format, version);
  if (self->isOpenForWrite()) readIdentifierRoundTrip(self);
}
