// Where one path curve of a sweep ends and the next begins at an angle, the side faces of the two
// path curves overlap or leave a gap. The joint analyzer finds the curve along which the two
// side faces of one contour curve meet, puts it in place of both section curves at the joint and
// trims the four rail curves there.
//
// Path curve A is the one that starts at the joint, B the one that ends there. For each of them
// the analyzer takes the four curves of one side face: [0] the section at the start of the path
// curve, [1] the section at its end, [2] the rail through the contour curve's start point, [3]
// the rail through its end point.
#ifndef KV_MD_SWEEP_JOINTS_H
#define KV_MD_SWEEP_JOINTS_H

#include <memory>
#include <vector>

#include "KvGeCurve3d.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"

class KvGePlane;
class KvGeSurface;

using SweepCurveSlot = std::unique_ptr<KvGeCurve3d>;
// The four curves of one side face, in the order above.
using SweepFaceCurves = SweepCurveSlot[4];
// The two rails of one side face: through the contour curve's start point, then its end point.
using SweepRailPair = SweepCurveSlot[2];
// A's rails, then B's.
using SweepRailBlock = SweepCurveSlot[2][2];

// The points where two curves meet, each curve over its own interval. KvError eInvalidInput
// "not correct result intersect Curve Curve" when the two curves' points of a result are farther
// apart than the tolerance's point value. An intersector that cannot decide gives no points.
class CurveCurveIntersection {
 public:
  CurveCurveIntersection(const KvGeCurve3d& curve1, const KvGeCurve3d& curve2,
                         const KvGeTolerance& tol);
  const KvGeCurve3d& curve1;
  const KvGeCurve3d& curve2;
  KvGeTolerance tolerance;
  // On curve 1.
  std::vector<KvGePoint3d> points;
  std::vector<double> params1;
  std::vector<double> params2;
};

// The points where a curve meets a surface. Where the curve crosses the boundary of the surface's
// NURBS form, those crossings are taken; otherwise the curve-surface intersector decides, and no
// point raises KvError eInvalidInput "intersect curve with surface2 (bissector plane) not find
// point".
class CurveSurfaceIntersection {
 public:
  CurveSurfaceIntersection(const KvGeCurve3d& curve, const KvGeSurface& surface,
                           const KvGeTolerance& tol);
  const KvGeCurve3d& curve;
  const KvGeSurface& surface;
  KvGeTolerance tolerance;
  std::vector<KvGePoint3d> points;
  // On the given curve.
  std::vector<double> params;
};

// The curves where two surfaces meet over their parameter boxes; lines come out as the segments
// over their result ranges, other curves as copies bounded to theirs. KvError
// eGeneralModelingFailure "Surfaces intersector failed" when the intersector cannot decide.
class SweepSurfacesIntersector {
 public:
  SweepSurfacesIntersector(const KvGeSurface& surface1, const KvGeSurface& surface2,
                           const KvGeTolerance& tol);
  const KvGeSurface& surface1;
  const KvGeSurface& surface2;
  KvGeTolerance tolerance;
  std::vector<std::unique_ptr<KvGeCurve3d>> curves;
};

// The curve where two swept NURBS surfaces meet from P0 to P1. KvError eInvalidInput
// "IntersectSurfaceSurfaceCurves in sweep - invalid input" for a missing surface or point, and
// "KvGeSweepBreakCurveBuilder run return fail" when no curve comes out.
class SpecialSurfacesIntersector {
 public:
  SpecialSurfacesIntersector(const KvGeSurface* surface1, const KvGeSurface* surface2,
                             const KvGePoint3d* p0, const KvGePoint3d* p1,
                             const KvGeTolerance& tol);
  const KvGeSurface* surface1;
  const KvGeSurface* surface2;
  KvGePoint3d railPoints[2];
  KvGeTolerance tolerance;
  std::vector<std::unique_ptr<KvGeCurve3d>> curves;
};

// The signs (-1, 0, +1) of the steps a curve takes from its start in the surface's parameters.
struct SweepParamDirection {
  int du = 0;
  int dv = 0;
};

class SweepJointAnalyzer {
 public:
  // Does the whole resolution. The surfaces, path curves, plane and tolerance are the caller's
  // and not kept; the curves are taken from the two arrays and put back when the analyzer has
  // finished, also when an error stops it: what was trimmed or replaced before the error stays.
  // The general surfaces are the NURBS side surfaces of the two path curves, the side surfaces
  // the ones their face builders made, and jointGap the gap of the path chain at the joint.
  SweepJointAnalyzer(const KvGeSurface* generalSurfaceA, const KvGeSurface* generalSurfaceB,
                     const KvGeSurface* sideSurfaceA, const KvGeSurface* sideSurfaceB,
                     const KvGeCurve3d* pathCurveA, const KvGeCurve3d* pathCurveB, bool jointAtEndA,
                     bool jointAtEndB, const KvGePlane* bisectorPlane, SweepFaceCurves& curvesA,
                     SweepFaceCurves& curvesB, double jointGap, const KvGeTolerance* tolerance);
  SweepJointAnalyzer(const SweepJointAnalyzer&) = delete;
  SweepJointAnalyzer& operator=(const SweepJointAnalyzer&) = delete;

  // One side of the joint: the rails to trim cut where they meet the other side (surface 2 or
  // its rails), and the section slot given the curve where surface 1 meets surface 2.
  static void isAnalyzeSuccess(const KvGeSurface& surface1, const KvGeSurface& surface2, bool atEnd,
                               const KvGeCurve3d& pathCurve, SweepRailBlock& railsBoth,
                               SweepRailPair& railsToTrim, SweepCurveSlot& section,
                               const KvGeTolerance& tol);
  // Two plane side faces: each rail cut where it meets its partner rail nearest the joint, the
  // section the segment between the two meeting points.
  static void resolvePlanarJoint(const SweepRailPair& partnerRails, bool atEnd,
                                 const KvGeCurve3d& pathCurve, SweepRailPair& rails,
                                 SweepCurveSlot& section, const KvGeTolerance& tol);

  // The points where A's rail k meets B's rail k, nearest the joint end J of the path curve.
  static void railMeetingPoints(const KvGeCurve3d& pathCurve, const SweepRailBlock& railsBoth,
                                bool atEnd, KvGePoint3d (&points)[2], const KvGeTolerance& tol);
  // The points where rail k meets the surface, nearest J.
  static void railSurfacePoints(const KvGeCurve3d& pathCurve, const SweepRailPair& rails,
                                const KvGeSurface& surface, bool atEnd, KvGePoint3d (&points)[2],
                                const KvGeTolerance& tol);
  // Rail k bounded at the parameter of point k: above when atEnd, else below.
  static void trimRailsAtPoints(const KvGePoint3d (&points)[2], bool atEnd, SweepRailPair& rails,
                                const KvGeTolerance& tol);
  static bool railsCoplanarWithSection(const SweepRailBlock& railsBoth, const KvGeCurve3d& section,
                                       const KvGeTolerance& tol);
  // One curve from the fragments: a single fragment copied; fragments that chain end to end (either
  // way round) joined into one composite curve; otherwise a copy of the first fragment, which the
  // caller accepts only when it joins the rail points. KvError eGeneralModelingFailure
  // "intersect side surface and bissector plane not found" for no fragment.
  static std::unique_ptr<KvGeCurve3d> joinIntersectionCurves(
      const std::vector<std::unique_ptr<KvGeCurve3d>>& fragments, const KvGeTolerance& tol);
  // Where the curve heads from its start over the surface. In a direction in which the surface
  // closes on itself, the step is taken the short way round, across the seam when that is
  // shorter.
  static SweepParamDirection sectionParamDirection(const KvGeCurve3d& curve,
                                                   const KvGeSurface& surface,
                                                   const KvGeTolerance& tol);
  // Makes the curve run from P0 to P1: a closed conic re-parameterised over one turn from P0, the
  // curve reversed when it starts away from P0 or, when closed, heads against the expected
  // direction. True when it then starts at P0 and ends at P1.
  static bool orientIntersectionCurve(const KvGePoint3d& p0, const KvGePoint3d& p1,
                                      KvGeCurve3d& curve, const KvGeSurface& surface,
                                      const SweepParamDirection& expected,
                                      const KvGeTolerance& tol);
  // A curve straight within tol replaced by the segment between its interval's ends.
  static void straightenCurve(SweepCurveSlot& slot, const KvGeTolerance& tol);
  // Between two cylinders, a curved joint section becomes a NURBS curve.
  static void cylinderSectionToNurbs(const KvGeSurface& sideSurfaceA,
                                     const KvGeSurface& sideSurfaceB, SweepCurveSlot& slot);
  // The first of n evenly spaced parameters after the lower end of the bounded interval whose
  // point is at least tol from the start point; the upper end when none is, after n - 1 steps.
  // KvError eInvalidInput for n below 2 or an unbounded interval.
  static double firstParamBeyondTolerance(const KvGeCurve3d& curve, int n,
                                          const KvGeTolerance& tol);

  const KvGeSurface* generalSurfaceA;
  const KvGeSurface* generalSurfaceB;
  const KvGeSurface* sideSurfaceA;
  const KvGeSurface* sideSurfaceB;
  const KvGeCurve3d* pathCurveA;
  const KvGeCurve3d* pathCurveB;
  bool jointAtEndA;
  bool jointAtEndB;
  const KvGePlane* bisectorPlane;
  const KvGeTolerance* tolerance;
  // [0] A's rails, [1] B's: handed on whole where both sides' rails are needed.
  SweepRailBlock railsBoth;
  SweepCurveSlot sectionsA[2];
  SweepCurveSlot sectionsB[2];

 private:
  void resolve(double jointGap);
};

#endif  // KV_MD_SWEEP_JOINTS_H
