#ifndef KV_GE_INTERSECTION_GRAPH_H
#define KV_GE_INTERSECTION_GRAPH_H

// What the pair intersector reads and creates of the modeller's intersection graph. The graph
// holds points, curves and surfaces found where two bodies meet; the geometry sees its elements
// only as opaque handles and reaches them through this interface, so that the graph itself can
// live above the geometry (the modeller implements it).

#include <cstdint>
#include <memory>

#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector2d.h"

class KvGeCurve2d;
class KvGeCurve3d;

// The base of every element the graph hands out. It carries nothing: the graph tells an
// element's kind and reaches its data through its own operations.
class KvGeGraphElement {
 protected:
  KvGeGraphElement() = default;
  ~KvGeGraphElement() = default;
};

class KvGeIntersectionGraph {
 public:
  static constexpr int32_t kPoint = 0;
  static constexpr int32_t kCurve = 1;
  static constexpr int32_t kSurface = 2;

  virtual ~KvGeIntersectionGraph() = default;

  // New elements belong to the graph and live as long as it does; they are not yet part of it
  // (the builder adds the ones a run reports).
  virtual KvGeGraphElement* createPoint() = 0;
  virtual KvGeGraphElement* createCurve() = 0;
  virtual KvGeGraphElement* createSurface() = 0;

  virtual void setPointPosition(KvGeGraphElement* point, const KvGePoint3d& position) = 0;
  // One parameter set of the point on the topology of side 0 or 1: (t, 0) on an edge, (u, v) on
  // a face; a point on a vertex gets none.
  virtual void addPointParameter(KvGeGraphElement* point, int32_t side,
                                 const KvGePoint2d& parameter) = 0;
  virtual void registerCurveAtPoint(KvGeGraphElement* point, KvGeGraphElement* curve) = 0;
  // The curve is shared: a curve cut into pieces hands the same object to every piece, and a
  // curve that belongs to someone else comes with a deleter that does nothing. reversed: the
  // element runs against the curve.
  virtual void setCurve3d(KvGeGraphElement* curve, std::shared_ptr<const KvGeCurve3d> geometry,
                          const KvGeRange& interval, bool reversed) = 0;
  // The element's parameter-space curve on side 0 or 1 (may be null: the side is an edge) and
  // its interval there; it is the element's first coedge on that side from then on.
  virtual void setParamCurve(KvGeGraphElement* curve, int32_t side,
                             std::shared_ptr<const KvGeCurve2d> geometry, const KvGeRange& interval,
                             bool reversed) = 0;
  // end 0 lies at the lower bound of the 3d interval, end 1 at the upper.
  virtual void setCurveEnd(KvGeGraphElement* curve, int32_t end, KvGeGraphElement* point) = 0;
  virtual void addCurveToSurface(KvGeGraphElement* surface, KvGeGraphElement* curve) = 0;
  virtual void setPointTolerance(KvGeGraphElement* point, double tolerance) = 0;

  // kPoint, kCurve or kSurface.
  virtual int32_t kind(const KvGeGraphElement* element) const = 0;
  // The point's own tolerance, or a larger one of the coedges it lies on.
  virtual double pointTolerance(const KvGeGraphElement* point) const = 0;
  virtual KvGePoint3d pointPosition(const KvGeGraphElement* point) const = 0;
  virtual int32_t pointParameterCount(const KvGeGraphElement* point, int32_t side) const = 0;
  virtual KvGePoint2d pointParameter(const KvGeGraphElement* point, int32_t side,
                                     int32_t index) const = 0;
  // Null when the element has no 3d curve yet.
  virtual const KvGeCurve3d* curve3d(const KvGeGraphElement* curve, KvGeRange& interval,
                                     bool& reversed) const = 0;
  // The coedges of the element on the face (or edge) of side 0 or 1.
  virtual int32_t coedgeCount(const KvGeGraphElement* curve, int32_t side) const = 0;
  // The coedge's parameter curve (null on an edge side), its range, its direction flag and the
  // shift added to every point of the parameter curve (a coedge drawn one period away).
  virtual const KvGeCurve2d* coedge(const KvGeGraphElement* curve, int32_t side, int32_t index,
                                    KvGeRange& range, bool& reversed,
                                    KvGeVector2d& shift) const = 0;
  // Null while that end is open.
  virtual KvGeGraphElement* curveEnd(const KvGeGraphElement* curve, int32_t end) const = 0;
  // Whether the material of side's body lies to the left (flags[0]) and to the right (flags[1])
  // of the curve's first coedge on face 0, turning from its direction in the parameter plane.
  virtual void materialSides(const KvGeGraphElement* curve, int32_t side,
                             uint8_t flags[2]) const = 0;
};

#endif  // KV_GE_INTERSECTION_GRAPH_H
