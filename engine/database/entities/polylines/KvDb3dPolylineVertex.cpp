#include "KvDb3dPolylineVertex.h"

#include <cmath>
#include <typeinfo>

#include "KvDbBuiltinClassTable.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbPolyFaceMesh.h"
#include "KvDbPolylineBase.h"
#include "KvError.h"
#include "KvGePoint2d.h"

KV_DB_DEFINE_BUILTIN_ENTITY_UNDER(KvDb3dPolylineVertex, KvDbBuiltinType::k3dPolylineVertex,
                                  KvDb3dVertexBase, nullptr)
KV_DB_DEFINE_BUILTIN_ENTITY_UNDER(KvDbPolygonMeshVertex, KvDbBuiltinType::kPolygonMeshVertex,
                                  KvDb3dVertexBase, nullptr)
KV_DB_DEFINE_BUILTIN_ENTITY_UNDER(KvDbPolyFaceMeshVertex, KvDbBuiltinType::kPolyFaceMeshVertex,
                                  KvDb3dVertexBase, nullptr)

KvDb3dVertexBase::KvDb3dVertexBase(uint8_t defaultFlags)
    : KvDbVertex(new KvDb3dPolylineVertexImpl(defaultFlags)) {}

KvDb3dPolylineVertex::KvDb3dPolylineVertex() : KvDb3dVertexBase(KvDb3dVertexFlags::k3dPolyline) {}
KvDbPolygonMeshVertex::KvDbPolygonMeshVertex()
    : KvDb3dVertexBase(KvDb3dVertexFlags::kPolygonMesh) {}
KvDbPolyFaceMeshVertex::KvDbPolyFaceMeshVertex()
    : KvDb3dVertexBase(KvDb3dVertexFlags::kPolyFaceMesh | KvDb3dVertexFlags::kPolygonMesh) {}

KvDb3dPolylineVertexImpl* KvDb3dVertexBase::vertexImpl() const {
  return static_cast<KvDb3dPolylineVertexImpl*>(KvDbEntityImpl::of(this));
}

KvGePoint3d KvDb3dVertexBase::fetchPosition() const {
  requireOpenForRead();
  return vertexImpl()->position_;
}

void KvDb3dVertexBase::putPosition(const KvGePoint3d& position) {
  requireOpenForWrite();
  vertexImpl()->position_ = position;
}

KvDb::Vertex3dType KvDb3dVertexBase::fetchVertexType() const {
  requireOpenForRead();
  const uint8_t flags = vertexImpl()->flags_;
  if (flags & KvDb3dVertexFlags::kFrame) return KvDb::k3dControlVertex;
  if (flags & KvDb3dVertexFlags::kFitted) return KvDb::k3dFitVertex;
  return KvDb::k3dSimpleVertex;
}

void KvDb3dVertexBase::putVertexType(KvDb::Vertex3dType kind) {
  if (kind < KvDb::k3dSimpleVertex || kind > KvDb::k3dFitVertex) kvThrowError(eInvalidInput);
  requireOpenForWrite();
  uint8_t& flags = vertexImpl()->flags_;
  flags &= uint8_t(~(KvDb3dVertexFlags::kFitted | KvDb3dVertexFlags::kFrame));
  if (kind == KvDb::k3dControlVertex) flags |= KvDb3dVertexFlags::kFrame;
  if (kind == KvDb::k3dFitVertex) flags |= KvDb3dVertexFlags::kFitted;
}

uint8_t KvDb3dVertexBase::fetchVertexFlags() const {
  requireOpenForRead();
  return vertexImpl()->flags_;
}

void KvDb3dVertexBase::putVertexFlags(uint8_t flags) {
  requireOpenForWrite();
  vertexImpl()->flags_ = flags;
}

void KvDb3dVertexBase::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDwgFields(filer);
  filer.writeUInt8(vertexImpl()->flags_);
  filer.writePoint3d(vertexImpl()->position_);
}

void KvDb3dVertexBase::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbEntity::readDwgFields(filer);
  vertexImpl()->flags_ = filer.readUInt8();
  vertexImpl()->position_ = filer.readPoint3d();
}

bool KvDb3dPolylineVertexImpl::addsToConversions(const KvDbObject* self) const {
  const std::type_info& kind = typeid(*self);
  return kind != typeid(KvDb3dPolylineVertex) && kind != typeid(KvDbPolygonMeshVertex) &&
         kind != typeid(KvDbPolyFaceMeshVertex);
}

void KvDb3dPolylineVertexImpl::writeDxfVertexFields(const KvDbVertex&, KvDbDxfFiler& filer) const {
  const bool bag = filer.filerKind() == KvDb::kBagFiler;
  filer.writePoint3d(10, position_);
  if (bag) {
    filer.writeDouble(40, 0.0);
    filer.writeDouble(41, 0.0);
    filer.writeDouble(42, 0.0);
  }
  filer.writeInt16IfNotDefault(70, int16_t(flags_), 0);
  if (bag) {
    filer.writeDouble(50, 0.0);
    for (int code = 71; code <= 74; ++code)
      filer.writeInt16(code, 0);
  }
}

KvResult KvDb3dPolylineVertexImpl::readDxfVertexFields(KvDbVertex&, KvDbDxfFiler& filer) {
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case 10:
        filer.readPoint3d(position_);
        break;
      case 70:
        flags_ = uint8_t(filer.readInt16());
        break;
      default:
        break;
    }
  }
  return eOk;
}

void KvDb3dVertexBase::writeR12DxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeR12DxfFields(filer);
  const KvDb3dPolylineVertexImpl* impl = vertexImpl();
  if (writesFlatR12Position() && filer.dwgVersion() < KvDb::kDwgAC1005)
    filer.writePoint2d(10, KvGePoint2d(impl->position_.x, impl->position_.y));
  else
    filer.writePoint3d(10, impl->position_);
  filer.writeInt16IfNotDefault(70, int16_t(impl->flags_), 0);
}

KvResult KvDb3dVertexBase::readR12DxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  KvDb3dPolylineVertexImpl* impl = vertexImpl();
  const bool bag = filer.filerKind() == KvDb::kBagFiler;
  double elevation = 0.0;
  bool zSeen = false;
  kvdbReadR12Groups(*impl, filer, [&](int32_t code) {
    switch (code) {
      case 10:
        if (bag) {
          filer.readPoint3d(impl->position_);
          zSeen = true;
        } else {
          impl->position_.x = filer.readDouble();
        }
        break;
      case 20:
        impl->position_.y = filer.readDouble();
        break;
      case 30:
        impl->position_.z = filer.readDouble();
        zSeen = true;
        break;
      case 38:
        elevation = filer.readDouble();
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
  });
  if (std::fabs(elevation) > 1e-10 && !zSeen) impl->position_.z = elevation;
  return eOk;
}

KvResult KvDbPolygonMeshVertex::eraseHook(bool) {
  const uint8_t flags = vertexImpl()->flags_;
  if (flags & KvDb3dVertexFlags::kFrame) return eCannotBeErasedByCaller;
  if (flags & KvDb3dVertexFlags::kFitted) return eOk;
  return eCannotBeErasedByCaller;
}

KvResult KvDbPolyFaceMeshVertex::eraseHook(bool erasing) {
  const KvDbObjectId owner = vertexImpl()->ownerId();
  if (!owner.isNull()) {
    const KvSmartPtr<KvDbPolyFaceMesh> mesh =
        KvDbPolyFaceMesh::cast(owner.open(KvDb::openForWriting, true).get());
    if (mesh) {
      KvDbPolyFaceMeshImpl* impl = mesh->meshImpl();
      if (erasing && impl->faceCount_ != 0) return eCannotBeErasedByCaller;
      mesh->requireOpenForWrite();
      impl->vertexCount_ = int16_t(impl->vertexCount_ + (erasing ? -1 : 1));
    }
  }
  return KvDbVertex::eraseHook(erasing);
}
