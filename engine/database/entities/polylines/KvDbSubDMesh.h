// The subdivision mesh (MESH, "AcDbSubDMesh"): a control mesh of vertices and polygonal faces,
// its edges with a crease value each, a smoothing level, property overrides of single faces,
// edges or vertices, and optional per-vertex colours, normals and texture coordinates.
//
// Subentities are a type (face 1, edge 2, vertex 3) and a zero-based index; the selection marker
// of one is type + 8 * index. Files never hold the per-vertex data in the mesh's own record: a
// save puts it into xrecords of the extension dictionary and a load takes it back from there.
// Release 12 has no such entity: its saves get the mesh's explode (see writeDxf).
#ifndef KV_DB_SUB_DMESH_H
#define KV_DB_SUB_DMESH_H

#include <cstdint>
#include <variant>

#include "KvArray.h"
#include "KvCmColor.h"
#include "KvDbEntity.h"
#include "KvDbObjectId.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvGeExtents3d;
class KvGeMatrix3d;

namespace KvDbSubDMeshSubentity {
inline constexpr int32_t kFace = 1;
inline constexpr int32_t kEdge = 2;
inline constexpr int32_t kVertex = 3;
}  // namespace KvDbSubDMeshSubentity

// One property of a subentity override. Kind 0 holds a colour, kind 1 a material, kind 2 a
// transparency; kind 3, and any other kind a file names, holds no value. The factories keep the
// kind and the value together.
struct KvDbSubDMeshOverrideProperty {
  enum Kind : int32_t { kColor = 0, kMaterial = 1, kTransparency = 2, kNoValue = 3 };

  static KvDbSubDMeshOverrideProperty color(const KvCmColor& value) { return {kColor, value}; }
  static KvDbSubDMeshOverrideProperty material(KvDbObjectId value) { return {kMaterial, value}; }
  static KvDbSubDMeshOverrideProperty transparency(uint32_t value) {
    return {kTransparency, value};
  }
  // A kind without a value: 3, or a kind above 3 read from a file.
  static KvDbSubDMeshOverrideProperty withoutValue(int32_t kind) { return {kind, {}}; }

  bool operator==(const KvDbSubDMeshOverrideProperty& other) const = default;

  int32_t kind = kNoValue;
  std::variant<std::monostate, KvCmColor, KvDbObjectId, uint32_t> value;
};

// The property overrides of one subentity, named by its selection marker.
struct KvDbSubDMeshSubentityOverride {
  bool operator==(const KvDbSubDMeshSubentityOverride& other) const = default;

  int32_t marker = 0;
  KvArray<KvDbSubDMeshOverrideProperty> properties;
};

class KvDbSubDMeshImpl;

class KvDbSubDMesh : public KvDbEntity {
 public:
  // Registered as "AcDbSubDMesh" with the DXF name "MESH"; a second registration raises
  // eExtendedError, unregistering without one eNotInitializedYet.
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbSubDMesh> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbSubDMesh>::fromObject(object);
  }
  static KvSmartPtr<KvDbSubDMesh> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbSubDMesh>::queryFrom(object);
  }
  static KvRxObjectPtr pseudoConstructor();
  // eNotInitializedYet while the class is not registered.
  static KvSmartPtr<KvDbSubDMesh> createInstance();

  KvDbSubDMesh();
  ~KvDbSubDMesh() override;

  // Wide enough for any index an edge list read from a file can hold.
  static constexpr intptr_t selectionMarkerOf(int32_t type, int32_t index) {
    return intptr_t(type) + 8 * intptr_t(index);
  }

  // The control mesh. The face list holds, for each face in turn, its corner count and that many
  // vertex indices; the edges two vertex indices per edge, with one crease per edge (0 smooth, a
  // positive value the number of subdivision steps the edge stays sharp, negative always sharp).
  KvArray<KvGePoint3d> fetchVertices() const;
  KvArray<int32_t> fetchFaceList() const;
  KvArray<int32_t> fetchEdges() const;
  KvArray<double> fetchCreases() const;
  // Replaces the control mesh: the edges are those of the faces (each once, creases 0); the
  // overrides and the per-vertex data, which belong to the old mesh, are dropped. eInvalidInput,
  // and nothing changes, for a face list with a count below 1 or running past its end, or with an
  // index that names no vertex.
  KvResult putControlMesh(const KvArray<KvGePoint3d>& vertices, const KvArray<int32_t>& faceList);
  // eInvalidInput, nothing changed, for an odd number of entries, an index that names no vertex
  // or a crease count other than the edge count.
  KvResult putEdges(const KvArray<int32_t>& edges, const KvArray<double>& creases);
  // eInvalidIndex for an edge the mesh does not have.
  KvResult putCrease(int32_t edge, double crease);

  // Smoothing steps used when drawing; 0 to 255 (eInvalidInput otherwise).
  int32_t fetchSubdivisionLevel() const;
  KvResult putSubdivisionLevel(int32_t level);
  // Stored and filed only.
  bool fetchBlendCrease() const;
  void putBlendCrease(bool blend);

  // Per-vertex data: empty, or one entry per vertex (eInvalidInput otherwise). Colours are packed
  // true colours (method byte 0xC2 above red, green and blue); another method is eInvalidInput.
  KvArray<KvGePoint3d> fetchVertexTexCoords() const;
  KvResult putVertexTexCoords(const KvArray<KvGePoint3d>& texCoords);
  KvArray<KvGeVector3d> fetchVertexNormals() const;
  KvResult putVertexNormals(const KvArray<KvGeVector3d>& normals);
  KvArray<uint32_t> fetchVertexColors() const;
  KvResult putVertexColors(const KvArray<uint32_t>& colors);

  // The overrides as they are stored, in order; putOverrides takes them unchecked.
  KvArray<KvDbSubDMeshSubentityOverride> fetchOverrides() const;
  void putOverrides(const KvArray<KvDbSubDMeshSubentityOverride>& overrides);
  // Sets the property on the subentity, replacing one of the same kind: eWrongSubentityType for a
  // type other than face, edge or vertex, eInvalidIndex for an index the mesh does not have,
  // eInvalidInput for a property without a value of its kind.
  KvResult putSubentityProperty(int32_t type, int32_t index,
                                const KvDbSubDMeshOverrideProperty& property);

  // Queries; each gives eInvalidContext for a mesh without vertices. A face whose count is below 1
  // or runs past the list's end ends the faces.
  KvResult faceCount(int32_t& count) const;
  // The sum of the faces' vertex counts (each face's corners once).
  KvResult faceVertexTotal(int32_t& count) const;
  KvResult faceCornerCount(int32_t& count) const;
  // The first colour of the first override of the subentity; eKeyNotFound without one.
  KvResult getSubentityColor(int32_t type, int32_t index, KvCmColor& color) const;
  // Closed when every edge of the faces is used by at least two face sides; no faces: open.
  KvResult isClosed(bool& closed) const;
  // The box of the vertices.
  KvResult geometricExtents(KvGeExtents3d& extents) const override;

  // A subentity of a mesh: its id, type and index.
  struct SubentityPath {
    bool operator==(const SubentityPath& other) const = default;
    KvDbObjectId id;
    int32_t type = 0;
    int32_t index = 0;
  };
  // Appends the marker of the path's subentity; eWrongSubentityType for another type.
  KvResult selectionMarkersAtPath(const SubentityPath& path, KvArray<intptr_t>& markers) const;
  // Appends the path of the marker when it belongs to a subentity of the type;
  // eWrongSubentityType otherwise.
  KvResult pathsAtSelectionMarker(int32_t type, intptr_t marker,
                                  KvArray<SubentityPath>& paths) const;

  // Vertices move as points; normals follow the surface (the inverse transpose of the matrix, or
  // the matrix itself when it has no inverse) and stay of unit length. Texture coordinates,
  // colours, creases and overrides do not change. eInvalidContext without vertices.
  KvResult transformBy(const KvGeMatrix3d& matrix);
  // The public transform (transformEntity) of the entity base lands here.
  KvResult transformByMatrix(const KvGeMatrix3d& matrix) override { return transformBy(matrix); }

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  // eBadDxfSequence for a record without the mesh's subclass, with a group the mesh does not know
  // or without a group that must follow; what was read so far stays.
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  // Release 12 has no mesh: the save's conversion puts its explode (the polyface mesh of the
  // faces it draws) in its place. A mesh that reaches a Release 12 record all the same is left
  // out, with a warning to the host naming it.
  void writeDxf(KvDbDxfFiler& filer) const override;

 protected:
  uint32_t onApplyTraits(KvGiDrawableTraits* traits) const override;
  // Nothing without vertices. Shaded kinds (3, 4, 5; the explode draws as 5) get one shell of
  // the mesh smoothed to its level, its faces marked, coloured, given materials and
  // transparencies by the control faces they come from, with draw flag 4 while the shell of a
  // closed mesh is drawn and 1 for an open one. Wireframe kinds (2, 6, 7) draw, at level 0, the
  // control edges (marker 8i + 2, the edge's override colour) and, except for kinds 5 to 7, the
  // vertices as picking points (marker 8j + 3); smoothed, the halves of the control edges
  // marked by edge number + 1. Vertex colours keep the control mesh, which then takes its
  // vertex data along. A failure, such as a level beyond the smoothing's bound, leaves the
  // entity's default drawing.
  bool onDrawWorld(KvGiWorldDraw* worldDraw) const override;

 public:
  // The faces of the polyface meshes the mesh draws into when drawn as an explode (its shaded
  // shell): eCannotExplodeEntity when that drawing gives anything else.
  KvResult explodeDefault(KvArray<KvDbObjectPtr>& pieces) const override;

 private:
  KvDbSubDMeshImpl* meshImpl() const;
};

using KvDbSubDMeshPtr = KvSmartPtr<KvDbSubDMesh>;

#endif  // KV_DB_SUB_DMESH_H
