// The filler's collection phase: the body walked into plain records, with the geometry taken over
// and normalised and the topology a builder cannot take completed. Private to the filler's
// folder; the tests reach the geometry and topology steps through it.
#ifndef KV_BREP_FILLER_COLLECTOR_H
#define KV_BREP_FILLER_COLLECTOR_H

#include <cstdint>
#include <map>
#include <memory>
#include <set>

#include "KvArray.h"
#include "KvBrEntity.h"
#include "KvBrepBuilderFiller.h"
#include "KvCmEntityColor.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeNurbCurve2d.h"
#include "KvGePoint3d.h"
#include "KvGeSurface.h"
#include "KvGiMapper.h"
#include "KvResult.h"

class KvBrLoopEdgeTraverser;
class KvBrLoop;
class KvBrShell;
class KvBrComplex;

using KvBrepFillerCurve = std::shared_ptr<KvGeCurve3d>;
using KvBrepFillerParamCurve = std::shared_ptr<KvGeCurve2d>;
using KvBrepFillerSurface = std::shared_ptr<KvGeSurface>;

constexpr int32_t kBrepFillerNoVertex = -5;

struct KvBrepFillerEdgeRecord {
  KvBrepFillerCurve curve;
  int32_t startVertex = kBrepFillerNoVertex;
  int32_t endVertex = kBrepFillerNoVertex;
  bool hasTag = false;
  uint32_t tag = 0;
  bool hasColor = false;
  KvCmEntityColor color{0xC8000000u};
};

struct KvBrepFillerCoedgeRecord {
  int32_t edgeIndex = 0;
  // The coedge runs against its edge's curve.
  bool reversed = false;
  KvBrepFillerParamCurve paramCurve;
};

using KvBrepFillerLoop = KvArray<KvBrepFillerCoedgeRecord>;

struct KvBrepFillerFaceRecord {
  KvBrepFillerSurface surface;
  // 1 when the face normal is opposite to the surface normal.
  int32_t reversed = 0;
  KvArray<KvBrepFillerLoop> loops;
  uintptr_t material = 0;
  bool hasMaterialMapping = false;
  KvGiMapper materialMapping;
  bool hasColor = false;
  KvCmEntityColor color{0xC8000000u};
  bool hasTag = false;
  uint32_t tag = 0;
};

using KvBrepFillerShell = KvArray<KvBrepFillerFaceRecord>;
using KvBrepFillerComplex = KvArray<KvBrepFillerShell>;

struct KvBrepFillerModel {
  KvArray<KvGePoint3d> vertices;
  KvArray<KvBrepFillerEdgeRecord> edges;
  KvArray<KvBrepFillerComplex> complexes;
};

// A generated boundary edge of a loopless face, found again by its parameter length and samples.
struct KvBrepFillerBoundaryEdge {
  const KvGeCurve3d* curve = nullptr;
  int32_t edgeIndex = 0;
  KvArray<KvGePoint3d> samples;
  // -1 when the curve's interval is unbounded.
  double length = -1;
};

// Surfaces of these kinds take parameter curves as the builder computes them.
bool kvbrIsAnalyticSurfaceKind(int32_t kind);

class KvBrepFillerCollector {
 public:
  KvBrepFillerCollector(const KvBrepBuilderFillerParams& params, KvIMaterialAndColorHelper* helper)
      : params(params), helper(helper) {}

  // The whole body into the model; 0 or the first failure's code.
  KvResult collectBody(const KvBrBrep& brep);

  // --- geometry take-over ---
  KvBrepFillerSurface takeFaceSurface(const KvBrFace& face) const;
  // Raises KvError eNotImplementedYet for a degenerate elliptical cylinder or cone.
  void normalizeSurface(KvBrepFillerSurface& surface) const;
  KvBrepFillerCurve takeEdgeCurve(const KvBrEdge& edge) const;
  KvResult prepareEdgeCurve(const KvBrEdge& edge, KvBrepFillerCurve& curve);
  std::shared_ptr<KvGeNurbCurve2d> takeParamCurve(const KvBrLoopEdgeTraverser& coedges) const;
  // The parameter curve a coedge takes to the model: from the source, fitted, or projected.
  KvResult collectParamCurve(const KvBrLoopEdgeTraverser& coedges, const KvGeSurface& surface,
                             const KvBrepFillerCurve& curve, KvBrepFillerParamCurve& out);
  KvBrepFillerParamCurve projectToParamSpace(const KvGeCurve3d& curve, const KvGeSurface& surface,
                                             double tolerance) const;
  KvResult projectParamCurve(const KvGeSurface& surface, const KvGeCurve3d& curve,
                             KvBrepFillerParamCurve& out) const;
  KvResult fitParamCurve(const KvGeSurface& surface, const KvGeCurve3d& curve,
                         KvBrepFillerParamCurve& p) const;
  // A 2D NURBS curve re-parameterised to [a, b]; eNotImplementedYet for another kind.
  static KvResult reparameterize(KvBrepFillerParamCurve& p, double a, double b);
  // A 2D NURBS curve on the surface made to run between the ends of a modified 3D curve.
  KvResult adjustParamCurve(const KvGeSurface& surface, const KvGeCurve3d& curve,
                            KvBrepFillerParamCurve& p) const;
  // The point moved by whole periods of the surface towards the box of the curve's samples;
  // only in a closed direction with a bounded period above zero tolerance.
  KvGePoint2d intoPeriodicRange(const KvGeSurface& surface, const KvGeCurve2d& p,
                                KvGePoint2d point) const;

  // --- topology completion ---
  KvResult collectApexLoop(const KvBrLoop& loop, KvBrepFillerFaceRecord& face);
  KvResult closeLoopLessFace(KvBrepFillerFaceRecord& face);
  // Once the face's loops are all collected: a face with more than one outer loop keeps the
  // first and gives each further outer loop a face of its own; every hole goes with the outer
  // loop that contains it. outerCount receives the number of outer loops.
  KvResult checkOuterLoops(KvBrepFillerFaceRecord& face, KvBrepFillerShell& shellFaces,
                           int32_t& outerCount) const;
  void groupFaces(const KvBrepFillerShell& faces, KvArray<KvBrepFillerShell>& groups) const;

  const KvBrepBuilderFillerParams& params;
  KvIMaterialAndColorHelper* helper = nullptr;
  KvBrepFillerModel model;
  std::map<uint64_t, int32_t> edgeIndexByKey;
  std::map<uint64_t, int32_t> vertexIndexByKey;
  std::set<const KvGeCurve3d*> modifiedCurves;
  std::multimap<double, KvBrepFillerBoundaryEdge> boundaryEdges;
  double zeroTolerance = 1e-9;
  double pointTolerance = 0.001;
  double fitTolerance = 1e-6;
  double matchTolerance = 1e-6;

 private:
  KvResult collectComplex(const KvBrComplex& complex);
  KvResult collectShell(const KvBrShell& shell, KvBrepFillerComplex& into);
  KvResult collectFace(const KvBrFace& face, KvBrepFillerShell& faces);
  KvResult collectLoop(const KvBrLoop& loop, KvBrepFillerFaceRecord& face);
  int32_t vertexIndex(const KvBrVertex& vertex);
  KvResult correctArc(const KvBrEdge& edge, KvBrepFillerCurve& curve, bool elliptical);
  KvResult correctNurbs(const KvBrEdge& edge, KvBrepFillerCurve& curve);
  // 1 nothing to correct, 0 go on with S and E, -1 the curve is unbounded at an end.
  int32_t startCheck(const KvBrEdge& edge, const KvGeCurve3d& curve, KvGePoint3d& s,
                     KvGePoint3d& e) const;
  void alignClosedArc(KvBrepFillerCurve& curve, const KvGePoint3d& s);
  void normalizeEllipticalArc(KvBrepFillerCurve& curve);
};

#endif  // KV_BREP_FILLER_COLLECTOR_H
