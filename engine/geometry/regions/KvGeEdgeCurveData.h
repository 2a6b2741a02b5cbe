#ifndef KV_GE_EDGE_CURVE_DATA_H
#define KV_GE_EDGE_CURVE_DATA_H

// The geometry of one B-rep edge with everything that can define it: its 3D curve over its
// domain and, per face meeting at the edge, the face's surface with the coedge's curve in that
// surface's parameter space. The curves of a modelled body come from different computations and
// agree only approximately; the record says how the exact edge is obtained (its type) and how far
// the stored curves may stray from it (its tolerance). The record points to geometry and owns
// none of it: KvGeEdgeCurve (curves/KvGeEdgeCurve.h) owns what its ownership bits say.

#include <cstdint>
#include <functional>

#include "KvGeNewtonIteration.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector2d.h"
#include "KvGeVector3d.h"

class KvGeCurve2d;
class KvGeCurve3d;
class KvGeExtents3d;
class KvGeParamInterval;
class KvGeSurface;

// Scoped so that the short names meet no other enumeration's; the values convert to int32_t.
struct KvGeEdgeCurveType {
  enum : int32_t {
    kUnknown = 0,       // not classified: the 3D curve
    kExact = 1,         // the 3D curve lies on the surfaces within 1e-11; tolerance 0
    kIntersection = 2,  // the intersection of both link surfaces, refined from the stored curves
    kOnSurface = 3,     // one link's UV curve on its surface (kOnSecondSurface chooses link 1)
    kTolerant = 4,      // the 3D curve, valid within the tolerance
  };
};

struct KvGeEdgeCurveFlags {
  enum : int32_t {
    kOnSecondSurface = 0x1,
    // N0 x N1 points against the edge direction: the exact tangent is negated.
    kIntersectReverse = 0x2,
    // kClosed and kNonManifold are facts the modeller states; classification keeps them.
    kClosed = 0x4,
    kNonManifold = 0x8,
    // At that end the surfaces are tangent or a parametrisation degenerates.
    kSingularityAtStart = 0x10,
    kSingularityAtEnd = 0x20,
  };
};

// One side of the edge. Bounds beyond 1e99 in magnitude are unbounded; reversed: edge parameter
// t corresponds to UV parameter lower + upper - t.
struct KvGeEdgeFaceLink {
  KvGeSurface* surface = nullptr;
  KvGeCurve2d* uvCurve = nullptr;
  double lower = 1e100;
  double upper = -1e100;
  bool reversed = false;
};

// A surface's point, first derivatives and normal at a uv, as the edge and vertex solvers
// compare them.
struct KvGeSurfaceFrame {
  KvGePoint3d p;
  KvGeVector3d su, sv, normal;
};
KvGeSurfaceFrame kvgeSurfaceFrameAt(const KvGeSurface& surface, const KvGePoint2d& uv);

struct KvGeEdgeCurveData {
  KvGeCurve3d* curve3d = nullptr;
  double lower = 1e100;
  double upper = -1e100;
  KvGeEdgeFaceLink links[2];
  int32_t type = KvGeEdgeCurveType::kUnknown;
  int32_t flags = 0;
  // -1.0 while not known.
  double tolerance = -1.0;

  // The classification and the 3D curve cleared; the domains and links stay.
  void reset();
  void setFaceLink(int32_t side, const KvGeEdgeFaceLink& link);
  void addFlags(int32_t bits) { flags |= bits; }
  void setClassification(int32_t newType, int32_t newFlags, double newTolerance);
  void setCurve3d(KvGeCurve3d* curve, double newLower, double newUpper);

  // The UV parameter of link side at edge parameter t (the mirror only for a reversed link with
  // a UV curve), the smaller difference subtracted so that the ends map exactly.
  double linkParam(int32_t side, double t) const;

  // The exact point and count derivatives at t into results[0..count] (results[0] the point);
  // uv0 / uv1, when given, receive count + 1 vectors of that link's (u, v) and derivatives.
  // True when the answer is exact in the sense of the type; false answers come from the stored
  // curves. Never raises for numerical trouble; a parameter that is not usable, a missing 3D
  // curve where the stored curves are needed or a negative count raise KvError eInvalidInput.
  bool evaluate(double t, int32_t count, KvGeVector3d* results, KvGeVector2d* uv0 = nullptr,
                KvGeVector2d* uv1 = nullptr) const;
  // The stored curves only: curve3d at t, each requested link's UV curve at its own parameter
  // with the odd derivatives of a reversed link negated.
  void evaluateApproximations(double t, double t0, double t1, int32_t count,
                              KvGeVector3d* results, KvGeVector2d* uv0, KvGeVector2d* uv1) const;
  // The edge parameter of the point into t; true when it was refined on the exact geometry (an
  // exact edge answers true with the 3D curve's parameter, a tolerant one false).
  bool paramOf(const KvGePoint3d& point, double& t) const;
  // The 3D box of the edge over the interval (null: the domain).
  void extents(KvGeExtents3d& box, const KvGeParamInterval* interval = nullptr) const;
};

// The tolerances of classification and fitting.
struct KvGeEdgeCurveTolerances {
  double base = 1e-6;
  // Negative: 0.1 x base.
  double accept = -1.0;
  // Negative: 1000 x base.
  double rebuild = -1.0;
  bool preferTolerant = false;
};
KvGeEdgeCurveTolerances kvgeEdgeCurveTolerancesWithDefaults(const KvGeEdgeCurveTolerances& tol);

// The settings of every edge-curve Newton problem, sized by the reference point.
KvGeNewtonSettings kvgeEdgeNewtonSettings(const KvGePoint3d& reference);

// The residual Newton loop on 1, 4 or 6 unknowns. evaluate(x, squaredResidual, step) answers 0
// or kNewtonEvalError; the step is subtracted. unknowns start the run and receive the best ones
// seen; bestResidual the residual norm there. Returns the KvGeNewtonStatus bits; another count
// raises KvError eInvalidInput.
using KvGeEdgeNewtonEvaluate = std::function<uint32_t(const double*, double&, double*)>;
uint32_t kvgeEdgeNewtonSolve(int32_t count, double* unknowns, double& bestResidual,
                             const KvGeNewtonSettings& settings,
                             const KvGeEdgeNewtonEvaluate& evaluate);
// kNewtonEvalFailed or kNewtonStopped.
inline bool kvgeEdgeNewtonFailed(uint32_t status) {
  return (status & (kNewtonEvalFailed | kNewtonStopped)) != 0;
}

#endif  // KV_GE_EDGE_CURVE_DATA_H
