// One shaded render of a B-rep: every face tessellated in its parameter space and handed to the
// graphics interface as a shell, to the render cache, or to both. The renderer builds one for each
// shaded operation, calls render once and drops it. Per face the driver chooses the standard path
// (a graph refined by the surface's steps and cut by a parameter grid) or, with a view-dependent
// context, the cell tree of the parameter domain; it sets the face's material, fill, mapper and
// selection marker and puts them back afterwards.
#ifndef WR_RENDER_BREP_H
#define WR_RENDER_BREP_H

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <tuple>

#include "KvArray.h"
#include "KvCmEntityColor.h"
#include "KvGeLineSeg2d.h"
#include "wrDrawBrep.h"
#include "stGraph.h"
#include "wrDeviationSource.h"
#include "wrDrawContext.h"
#include "wrLoopVertex.h"

class KvBrBrep;
class KvBrFace;
class KvBrepRendererImpl;
class KvGeExtents2d;
class KvGeMatrix3d;
class KvGiCommonDraw;
class wrBrepTopology;
class wrFaceFilter;
class wrFaceTable;
struct wrFaceEntry;
class wrFaceTessellator;
class wrRenderCache;
class wrSurface;
struct stLoop2d;
struct wrParamDomain;

class wrRenderBrep : public wrBaseRender, public wrDeviationSource {
 public:
  // A cache slot holding null gets a new, empty cache.
  wrRenderBrep(const wrDrawContext& context, const void* materialSource,
               std::unique_ptr<wrRenderCache>* cacheSlot, wrFaceFilter* faceFilter);
  ~wrRenderBrep() override;
  wrRenderBrep(const wrRenderBrep&) = delete;
  wrRenderBrep& operator=(const wrRenderBrep&) = delete;

  // Without a draw the meshes go to the cache only. True when the body was drawn from the cache
  // or has nothing to draw; otherwise the result says nothing.
  bool render(const KvBrBrep& brep, KvGiCommonDraw* draw, bool edgeColors);

  // The chord deviation of this render, worked out by the renderer on first use when one is set.
  double currentDeviation(const KvGiCommonDraw* draw) override;

  // True when the cache fits the context and, with a draw, has been drawn.
  bool reuseCache(const KvBrBrep& brep, KvGiCommonDraw* draw, bool withEdgeColors);
  void transformCache(const KvGeMatrix3d& matrix, bool cacheOnly);

  // The face's loops read, repaired, oriented and nested in the tessellator; false skips the face.
  bool prepareFaceLoops(wrFaceTessellator& tessellator, const KvBrFace& face,
                        const wrBrepTopology& topology, wrEdgePool& edgePool, wrNodePool& nodePool,
                        bool& loopsFlipped, KvGeExtents2d& extents, bool& faceEmpty);
  static void moveSeamLoops(const wrParamDomain& domain, wrLoopVertexLoops& loops,
                            KvArray<int32_t>& loopFlags, double tolerance);

  int32_t option = 0;
  wrDrawContext context;
  std::unique_ptr<wrRenderCache>* cacheSlot = nullptr;
  KvGeLineSeg2d lineScratch;
  const void* materialSource = nullptr;
  wrFaceFilter* faceFilter = nullptr;
  double deviation = 0.0;
  KvBrepRendererImpl* renderer = nullptr;

 private:
  wrRenderCache* cache() const;
  void renderFace(const KvBrFace& face, KvGiCommonDraw* draw, bool edgeColors, wrFaceTable& faces,
                  wrBrepTopology& topology, wrEdgePool& edges, wrNodePool& nodes);
  void renderFaceStandard(wrFaceTessellator& tessellator, const KvBrFace& face,
                          wrSurface& surface, KvGiCommonDraw* draw, int32_t marker);
  void renderFaceViewDependent(wrFaceTessellator& tessellator, const KvBrFace& face,
                               wrSurface& surface, KvGiCommonDraw* draw, int32_t marker,
                               bool faceEmpty, bool loopsFlipped, const KvGeExtents2d& loopBox);

  // Before any face is drawn on the view-dependent path: the chords of edges that two faces
  // share are split until none is longer, on any face along it, than the cells of that face's
  // tree where it runs. Their cuts by the cells are taken out again in the assembly so that
  // the faces meet on the same points; a chord across several cells would leave a triangle
  // beside it that reaches over them, beyond the deviation.
  void splitSharedChordsToCells(const KvBrBrep& brep, wrFaceTable& faces, wrBrepTopology& topology,
                                wrEdgePool& edges, wrNodePool& nodes, KvGiCommonDraw* draw);
  // The splitting for one face prepared in the tessellator: its tree built as its drawing
  // builds it.
  void splitFaceChords(wrFaceEntry& entry, const wrFaceTessellator& tessellator,
                       const KvGeExtents2d& loopBox, wrBrepTopology& topology,
                       KvGiCommonDraw* draw);
  bool onFreeEdge(const wrLoopVertex& a, const wrLoopVertex& b) const;

  // The tree a face's chord splitting built, kept for the face's drawing: the same box gives the
  // same tree without testing its cells again.
  struct CellTreeRecord {
    double uLower = 0.0, uUpper = 0.0, vLower = 0.0, vUpper = 0.0;
    int32_t presplit = -1;
    KvArray<int8_t> splits;
  };
  std::map<int64_t, CellTreeRecord> cellTrees_;
  std::map<int32_t, KvCmEntityColor> edgeColorMap_;
  // The sample points of edges that bound one face only: a loop piece between two of them has
  // no neighbour face to stay welded to.
  std::set<std::tuple<double, double, double>> freeEdgePoints_;
};

#endif  // WR_RENDER_BREP_H
