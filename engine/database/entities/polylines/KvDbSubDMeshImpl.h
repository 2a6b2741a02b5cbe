// The data of the subdivision mesh and the operations its public class and its filing share.
#ifndef KV_DB_SUB_DMESH_IMPL_H
#define KV_DB_SUB_DMESH_IMPL_H

#include <cstdint>
#include <vector>

#include "KvArray.h"
#include "KvDbEntityImpl.h"
#include "KvDbSubDMesh.h"
#include "KvDbSubDivision.h"
#include "KvGiFaceData.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvDbDwgFiler;
class KvDbDxfFiler;
class KvGeExtents3d;
class KvGeMatrix3d;
class KvGiSubEntityTraits;
class KvGiWorldDraw;

// The extension-dictionary keys of the per-vertex data in files.
inline constexpr KvChar kvdbSubDVertexTexCoordsKey[] = u"ADSK_XREC_SUBDVERTEXTEXCOORDS";
inline constexpr KvChar kvdbSubDVertexNormalsKey[] = u"ADSK_XREC_SUBDVERTEXNORMALS";
inline constexpr KvChar kvdbSubDVertexColorsKey[] = u"ADSK_XREC_SUBDVERTEXCOLORS";

// Face lists and edges come from files: reads drop the faces and edges that name no vertex, and
// every walk over them still checks its indices (a face whose count is below 1 or runs past the
// end ends the faces).
class KvDbSubDMeshImpl : public KvDbEntityImpl {
 public:
  using OverrideProperty = KvDbSubDMeshOverrideProperty;
  using SubentityOverride = KvDbSubDMeshSubentityOverride;

  static constexpr uint8_t kClosedUnknown = 255;

  KvDbSubDMeshImpl();
  ~KvDbSubDMeshImpl() override;

  static KvDbSubDMeshImpl* of(const KvDbSubDMesh* mesh);

  // Every field back to its value after construction.
  void clear();

  // Each gives eInvalidContext without vertices.
  KvResult faceCount(int32_t& count) const;
  // The sum of the faces' vertex counts; the corner count is the same sum.
  KvResult faceVertexTotal(int32_t& count) const;
  KvResult faceCornerCount(int32_t& count) const { return faceVertexTotal(count); }
  KvResult getSubentityColor(int32_t type, int32_t index, KvCmColor& color) const;
  KvResult getExtents(KvGeExtents3d& extents) const;
  KvResult isClosed(bool& closed);
  KvResult transformBy(const KvGeMatrix3d& matrix);

  // After a read: the faces whose corners name no vertex, and the rest of a face list whose
  // count runs past its end or is below 1, are dropped, and so are the edges that name no vertex
  // with their creases; the host hears of it. Answers how many faces and edges went.
  int32_t dropInvalidFaces();
  void reportDroppedFaces(int32_t dropped) const;
  // For a mesh with vertices but no edges: the edges of the faces, each undirected edge once in
  // order of first appearance, with creases 0.
  void buildMissingEdges();

  // Calls fn(first, count) for each face, first being the position of its first corner in the
  // face list, up to the first face that breaks the list.
  template <class Fn>
  void forEachFace(Fn&& fn) const {
    const int32_t size = faceList_.length();
    for (int32_t at = 0; at < size;) {
      const int32_t count = faceList_[at];
      if (count < 1 || count > size - at - 1) return;
      fn(at + 1, count);
      at += count + 1;
    }
  }

  // What the shell of a shaded drawing gets per control face: its selection marker, and its
  // colour, material and transparency, each array empty until an override of its property is
  // met, then one entry per face, the traits' value where no override says otherwise.
  struct FaceTraits {
    KvCmEntityColor defaultColor;
    KvGiObjectId defaultMaterial = nullptr;
    KvCmTransparency defaultTransparency;
    std::vector<intptr_t> markers;
    std::vector<KvCmEntityColor> colors;
    std::vector<KvGiObjectId> materials;
    std::vector<KvCmTransparency> transparencies;
  };
  // The face traits from the traits in force and the face overrides.
  void collectFaceTraits(const KvGiSubEntityTraits& traits, FaceTraits& faceTraits) const;
  // The control mesh at level 0 or with vertex colours (which the smoothing does not carry).
  bool drawsControlMesh() const;
  // The mesh a pass draws: the control mesh's valid faces, or the mesh smoothed to its level;
  // a level beyond the smoothing's bound raises eNotImplementedYet.
  KvDbSubdividedMesh prepareShell() const;
  // The override colour of the control edge as a true colour, else the fallback.
  KvCmEntityColor edgeColor(int32_t edge, const KvCmEntityColor& fallback) const;
  // Shaded kinds (3, 4, 5) draw one shell, wireframe kinds (2, 6, 7) the edges; other kinds
  // nothing. Failures raise, and the entity then draws its default.
  void drawWorld(KvGiWorldDraw* worldDraw);
  void drawShaded(KvGiWorldDraw* worldDraw);
  void drawWireframe(KvGiWorldDraw* worldDraw);

  // Filing (KvDbSubDMeshFiling.cpp).
  void readDwgData(KvDbDwgFiler& filer);
  void writeDwgData(KvDbDwgFiler& filer) const;
  KvResult readDxfData(KvDbDxfFiler& filer);
  // The overrides after their count (group 90), when the count is not 0.
  KvResult readDxfOverrides(KvDbDxfFiler& filer, int32_t count);
  void writeDxfData(KvDbDxfFiler& filer) const;
  // Before a save of Release 13 or later: the per-vertex data into the extension dictionary's
  // xrecords, one per array that has entries; the xrecord of an empty array is removed, so that
  // data the mesh no longer has does not come back from the file.
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  // After a load: the per-vertex data from those xrecords, which stay in the dictionary.
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;

  bool blendCrease_ = false;
  uint8_t subdivisionLevel_ = 0;
  // The cached answer of isClosed: kClosedUnknown, 0 open or 1 closed.
  uint8_t closedState_ = kClosedUnknown;
  KvArray<KvGePoint3d> vertices_;
  KvArray<int32_t> faceList_;
  KvArray<int32_t> edges_;
  KvArray<double> creases_;
  KvArray<SubentityOverride> overrides_;
  KvArray<KvGePoint3d> vertexTexCoords_;
  KvArray<KvGeVector3d> vertexNormals_;
  KvArray<uint32_t> vertexColors_;
};

#endif  // KV_DB_SUB_DMESH_IMPL_H
