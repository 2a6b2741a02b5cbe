// The vertices of 3D polylines (type 11), polygon meshes (type 12) and polyface meshes (type 13):
// a world position and the flag byte of the VERTEX record. The three classes share one
// implementation and differ in their default flags, their class and the Release 12 form of the
// position.
#ifndef KV_DB3D_POLYLINE_VERTEX_H
#define KV_DB3D_POLYLINE_VERTEX_H

#include <cstdint>

#include "KvDbBuiltinEntityMembers.h"
#include "KvDbVertex.h"

namespace KvDb {
enum Vertex3dType : int32_t {
  k3dSimpleVertex = 0,
  k3dControlVertex = 1,
  k3dFitVertex = 2,
};
}  // namespace KvDb

// Vertex flag bits (group 70 of a 3D VERTEX record).
namespace KvDb3dVertexFlags {
inline constexpr uint8_t kFitted = 0x08;
inline constexpr uint8_t kFrame = 0x10;
inline constexpr uint8_t k3dPolyline = 0x20;
inline constexpr uint8_t kPolygonMesh = 0x40;
inline constexpr uint8_t kPolyFaceMesh = 0x80;
}  // namespace KvDb3dVertexFlags

class KvDb3dPolylineVertexImpl : public KvDbVertexImpl {
 public:
  explicit KvDb3dPolylineVertexImpl(uint8_t flags) : flags_(flags) {}
  KvResult readDxfVertexFields(KvDbVertex& self, KvDbDxfFiler& filer) override;
  void writeDxfVertexFields(const KvDbVertex& self, KvDbDxfFiler& filer) const override;
  // The three vertex kinds convert as every entity does: a mesh's thousands of vertices need
  // no write open each in a save or a load that leaves them as they are.
  bool addsToConversions(const KvDbObject* self) const override;

  uint8_t flags_;
};

// What the three classes share; not a class of its own in the class map.
class KvDb3dVertexBase : public KvDbVertex {
 public:
  KvGePoint3d fetchPosition() const;
  void putPosition(const KvGePoint3d& position);
  KvDb::Vertex3dType fetchVertexType() const;
  // eInvalidInput (raised, nothing changed) for a kind outside 0 to 2.
  void putVertexType(KvDb::Vertex3dType kind);
  uint8_t fetchVertexFlags() const;
  void putVertexFlags(uint8_t flags);

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeR12DxfFields(KvDbDxfFiler& filer) const override;
  KvResult readR12DxfFields(KvDbDxfFiler& filer) override;

  KvDb3dPolylineVertexImpl* vertexImpl() const;

 protected:
  explicit KvDb3dVertexBase(uint8_t defaultFlags);
  // Below AC1005 the mesh vertices write their position as a 2D point.
  virtual bool writesFlatR12Position() const { return false; }
};

class KvDb3dPolylineVertex : public KvDb3dVertexBase {
  KV_DB_DECLARE_BUILTIN_ENTITY(KvDb3dPolylineVertex)
  KvDb3dPolylineVertex();
};

class KvDbPolygonMeshVertex : public KvDb3dVertexBase {
  KV_DB_DECLARE_BUILTIN_ENTITY(KvDbPolygonMeshVertex)
  KvDbPolygonMeshVertex();
  // Only fitted vertices may be erased (or un-erased): eCannotBeErasedByCaller for the others.
  KvResult eraseHook(bool erasing) override;

 protected:
  bool writesFlatR12Position() const override { return true; }
};

class KvDbPolyFaceMeshVertex : public KvDb3dVertexBase {
  KV_DB_DECLARE_BUILTIN_ENTITY(KvDbPolyFaceMeshVertex)
  KvDbPolyFaceMeshVertex();
  // Keeps the owning mesh's vertex count; refused while the mesh has faces.
  KvResult eraseHook(bool erasing) override;

 protected:
  bool writesFlatR12Position() const override { return true; }
};

using KvDb3dPolylineVertexPtr = KvSmartPtr<KvDb3dPolylineVertex>;
using KvDbPolygonMeshVertexPtr = KvSmartPtr<KvDbPolygonMeshVertex>;
using KvDbPolyFaceMeshVertexPtr = KvSmartPtr<KvDbPolyFaceMeshVertex>;

#endif  // KV_DB3D_POLYLINE_VERTEX_H
