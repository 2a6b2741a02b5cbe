#ifndef KV_MD_INTERSECTION_ELEMENTS_H
#define KV_MD_INTERSECTION_ELEMENTS_H

// The elements of an intersection graph: points, curves and surfaces where the topologies of two
// sides meet, each with the pair of topologies that generated it and its representations on the
// topologies of both sides. Elements are made and owned by their graph (KvMdIntersectionGraph);
// the topologies, edge curves and coedge curves they point to are never theirs.

#include <bit>
#include <cstdint>

#include "KvArray.h"
#include "KvGeIntersectionGraph.h"
#include "KvGePoint3d.h"

class KvGeCurve2d;
class KvGeCurve3d;
class KvMdCoedge;
class KvMdTopology;

// Unused parameter words hold all-ones bytes, never zero: a reader that forgets to look at the
// base's type meets a NaN rather than a plausible parameter.
inline double kvmdUnusedGraphParam() { return std::bit_cast<double>(~uint64_t(0)); }

// The header every element starts with. elemId is the element's index among the elements of its
// kind ever made by the graph; -1 marks an element removed from the graph (it keeps its slot).
// elemType is the kind letter ('p', 'c', 's') and the type letters of topo1 and topo2, "???"
// until the graph creates it under a topology pair.
class KvMdIntersectionElement : public KvGeGraphElement {
 public:
  KvMdIntersectionElement(const KvMdIntersectionElement&) = delete;
  KvMdIntersectionElement& operator=(const KvMdIntersectionElement&) = delete;
  virtual ~KvMdIntersectionElement() = default;

  char kind() const { return elemType[0]; }
  bool isRemoved() const { return elemId < 0; }
  // The generator of side 0 (topo1) or 1 (topo2).
  KvMdTopology* generatorOf(int32_t side) const { return side == 0 ? topo1 : topo2; }
  char typeLetterOf(int32_t side) const { return elemType[1 + side]; }

  int32_t elemId = -1;
  char elemType[4] = {'?', '?', '?', '\0'};
  uint32_t flags = 0;
  KvMdTopology* topo1 = nullptr;
  KvMdTopology* topo2 = nullptr;
  double tolerance = 0.0;

 protected:
  KvMdIntersectionElement() = default;
};

// A point's parameters on one topology: none on a vertex, the edge curve's parameter first on
// an edge, (u, v) of the surface on a face.
struct KvMdPointParamRep {
  KvMdTopology* base = nullptr;
  double params[2] = {kvmdUnusedGraphParam(), kvmdUnusedGraphParam()};
};

// The point on a coedge's parameter-space curve.
struct KvMdPointCoedgeRep {
  KvMdCoedge* coedge = nullptr;
  double uvCurveParam = 0.0;
  double tolerance = 0.0;
};

class KvMdIntersectionPoint : public KvMdIntersectionElement {
 public:
  KvMdIntersectionPoint() = default;

  KvArray<KvMdPointParamRep>& params(int32_t side) { return side == 0 ? param1 : param2; }
  const KvArray<KvMdPointParamRep>& params(int32_t side) const {
    return side == 0 ? param1 : param2;
  }
  KvArray<KvMdPointCoedgeRep>& coedges(int32_t side) { return side == 0 ? coedge1 : coedge2; }
  const KvArray<KvMdPointCoedgeRep>& coedges(int32_t side) const {
    return side == 0 ? coedge1 : coedge2;
  }

  KvGePoint3d position{0.0, 0.0, 0.0};
  KvArray<KvMdPointParamRep> param1;
  KvArray<KvMdPointParamRep> param2;
  KvArray<KvMdPointCoedgeRep> coedge1;
  KvArray<KvMdPointCoedgeRep> coedge2;
  // The curve elements that end here.
  KvArray<KvMdIntersectionElement*> incident;
};

// A curve on one topology: on a face its parameter-space curve (held by the graph, or a coedge's
// own) over range, drawn displacement[0] u periods and displacement[1] v periods away; on an edge
// no curve and the range on the edge's curve. A range of {1e100, -1e100} is unset.
struct KvMdCurveParamRep {
  KvMdTopology* base = nullptr;
  const KvGeCurve2d* curve2d = nullptr;
  double range[2] = {1e100, -1e100};
  bool reversed = false;
  int32_t displacement[2] = {0, 0};
};

class KvMdIntersectionCurve : public KvMdIntersectionElement {
 public:
  KvMdIntersectionCurve() = default;

  KvArray<KvMdCurveParamRep>& params(int32_t side) { return side == 0 ? param1 : param2; }
  const KvArray<KvMdCurveParamRep>& params(int32_t side) const {
    return side == 0 ? param1 : param2;
  }

  // A generating edge's curve or one of the graph's own curves; null until set.
  const KvGeCurve3d* curve3d = nullptr;
  double range[2] = {1e100, -1e100};
  // The element runs against its 3D curve.
  bool reversed = false;
  KvArray<KvMdCurveParamRep> param1;
  KvArray<KvMdCurveParamRep> param2;
  // Start and end point elements, null where the curve has no point.
  KvMdIntersectionPoint* endpoints[2] = {nullptr, nullptr};
};

// The common area of two overlapping faces, known by the curves and points that bound it.
class KvMdIntersectionSurface : public KvMdIntersectionElement {
 public:
  KvMdIntersectionSurface() = default;

  KvArray<KvMdIntersectionElement*> boundary;
};

#endif  // KV_MD_INTERSECTION_ELEMENTS_H
