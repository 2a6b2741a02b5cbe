// A polygon mesh (vertex points and a face list, with optional per-face colours and materials)
// made into planar faces bounded by straight edges, grouped into shells by shared edges and
// written into an ACIS builder: the solid-model data of a 3D solid or a surface.
#ifndef MESH_BREP_CONVERTER_H
#define MESH_BREP_CONVERTER_H

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "KvArray.h"
#include "KvCmEntityColor.h"
#include "KvGeLine3d.h"
#include "KvGePlane.h"
#include "KvGePoint3d.h"
#include "KvGiFaceData.h"
#include "KvIBrepBuilder.h"
#include "KvResult.h"
#include "KvRxObject.h"

class KvBrepBuilderHandle;

class MeshBrepConverter {
 public:
  // The face list holds the faces one after the other, each as its vertex count n followed by
  // n vertex indices. Of the face data only the true colours and the materials are read, each
  // for a face whose flag is set; the flag arrays may be shorter than the face count (a missing
  // flag is not set). The arrays are shared; the face data must outlive convert.
  MeshBrepConverter(const KvArray<KvGePoint3d>& vertices, const KvArray<int32_t>& auxiliary,
                    const KvArray<int32_t>& faceList, const KvGiFaceData* faceData,
                    const KvArray<bool>& colourFlags, const KvArray<bool>& materialFlags);
  ~MeshBrepConverter();
  MeshBrepConverter(const MeshBrepConverter&) = delete;
  MeshBrepConverter& operator=(const MeshBrepConverter&) = delete;

  // The mesh through an AcisBrepBuilderVZ (construction flag 1 for a solid, else 0, validation
  // off) into a new modeller geometry. eInvalidContext when a solid is asked for and an edge
  // has fewer than two faces; eInvalidInput for a face list drawings cannot hold (a face of
  // fewer than 3 vertices, an index outside the vertices, a count running past the list, a
  // vertex that is no finite point) and for any failure on the way.
  KvResult convert(KvRxObjectPtr& result, bool solid);
  // The same description written into the handle's builder, without building: one complex of
  // the shells. A converter describes its mesh once.
  KvResult describeInto(KvBrepBuilderHandle& handle, bool solid);

  // What the description found, for callers that report it.
  int32_t faceCount() const { return int32_t(faces_.size()); }
  int32_t edgeCount() const { return int32_t(edges_.size()); }
  int32_t shellCount() const { return shellCount_; }
  // True when the signed volume came out negative and every face was turned.
  bool isReversed() const { return reversed_; }

 private:
  struct Edge;
  struct Coedge {
    Edge* edge = nullptr;
    // The edge's start point is not the coedge's first vertex.
    bool reversed = false;
    int32_t face = -1;
  };
  struct Edge {
    KvGeLineSeg3d line;
    int32_t a = 0;
    int32_t b = 0;
    bool written = false;
    KvBrepBuilderId builderId;
    // The edge's coedges in the order the faces met it.
    std::vector<Coedge*> ring;
  };
  struct Face {
    int32_t shell = -1;
    std::unique_ptr<KvGePlane> plane;
    std::vector<Coedge*> coedges;
    uintptr_t material = 0;
    bool colorSet = false;
    KvCmEntityColor color{0xC2000000u};
  };

  void checkInput() const;
  Coedge* lookUpEdge(int32_t a, int32_t b, int32_t face);
  void makeFacePlane(Face& face) const;
  KvResult groupShells(bool solid);
  double signedVolume() const;
  void writeShells(KvBrepBuilderHandle& handle);

  KvArray<KvGePoint3d> vertices_;
  KvArray<int32_t> auxiliary_;
  KvArray<int32_t> faceList_;
  KvGiFaceData faceData_;
  KvArray<bool> colourFlags_;
  KvArray<bool> materialFlags_;
  // Keyed by the ordered vertex pair (smaller index high, larger low): one key per edge.
  std::unordered_map<uint64_t, Edge*> edgeIndex_;
  std::vector<std::unique_ptr<Edge>> edges_;
  std::vector<std::unique_ptr<Coedge>> coedges_;
  std::vector<Face> faces_;
  std::vector<std::vector<int32_t>> shells_;
  int32_t shellCount_ = 0;
  bool reversed_ = false;
  bool described_ = false;
};

#endif  // MESH_BREP_CONVERTER_H
