#include "KvMdSweepJoints.h"

#include <cmath>
#include <exception>
#include <numbers>

#include "KvError.h"
#include "KvGeCompositeCurve3d.h"
#include "KvGeCurvePairIntersector.h"
#include "KvGeEntityKind.h"
#include "KvGeGeometryIntersector.h"
#include "KvGeLine3d.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeParamInterval.h"
#include "KvGePlanarity.h"
#include "KvGePlane.h"
#include "KvGeSurface.h"
#include "KvGeSurfacesIntersector.h"
#include "KvGeSweepBreakCurveBuilder.h"
#include "KvMdSweepUtilities.h"

namespace {

KvGeRange openAsMarkers(const KvGeParamInterval& interval) {
  return {interval.boundedBelow ? interval.lowerBound : -1e100,
          interval.boundedAbove ? interval.upperBound : 1e100};
}

KvGeRange curveRange(const KvGeCurve3d& curve) {
  KvGeParamInterval interval;
  curve.getInterval(interval);
  return openAsMarkers(interval);
}

KvGePoint3d jointEnd(const KvGeCurve3d& pathCurve, bool atEnd) {
  return kvmdCurveEndPoint(pathCurve, atEnd);
}

void replaceSlot(SweepCurveSlot& slot, std::unique_ptr<KvGeCurve3d> curve) {
  slot = std::move(curve);
}

bool isPlane(const KvGeSurface& surface) { return surface.kind() == kPlane; }

// The index of the point nearest to j: the first, replaced only by one strictly nearer.
size_t nearestTo(const std::vector<KvGePoint3d>& points, const KvGePoint3d& j) {
  size_t best = 0;
  for (size_t i = 1; i < points.size(); ++i)
    if (points[i].distanceTo(j) < points[best].distanceTo(j)) best = i;
  return best;
}

void boundAt(KvGeCurve3d& rail, double t, bool atEnd) {
  KvGeParamInterval interval;
  rail.getInterval(interval);
  if (atEnd) {
    interval.upperBound = t;
    interval.boundedAbove = true;
  } else {
    interval.lowerBound = t;
    interval.boundedBelow = true;
  }
  rail.setInterval(interval);
}

void requireCurves(const SweepFaceCurves& curves) {
  for (const SweepCurveSlot& slot : curves)
    if (!slot) throw KvError(eInvalidInput, "SweepJointAnalyzer - invalid input");
}

// The step b - a in a parameter direction the surface closes in, taken the short way round.
double wrappedStep(double a, double b, double period) {
  double step = b - a;
  if (period <= 0.0) return step;
  step = std::remainder(step, period);
  return step;
}

int signBeyond(double step, double tol) {
  if (step > tol) return 1;
  if (step < -tol) return -1;
  return 0;
}

}  // namespace

// --- intersection records ----------------------------------------------------------------------

CurveCurveIntersection::CurveCurveIntersection(const KvGeCurve3d& c1, const KvGeCurve3d& c2,
                                               const KvGeTolerance& tol)
    : curve1(c1), curve2(c2), tolerance(tol) {
  KvGeCurvePairIntersector intersector;
  intersector.setCurve(0, &curve1, curveRange(curve1), true);
  intersector.setCurve(1, &curve2, curveRange(curve2), true);
  intersector.setTolerance(tolerance);
  // An undecided intersection gives no points; the callers report that in their own words.
  if (!intersector.run()) return;
  for (const KvGeCurvesIntersection& result : intersector.results()) {
    if (result.isOverlap) continue;
    const KvGePoint3d p1 = curve1.evalPoint(result.param0);
    const KvGePoint3d p2 = curve2.evalPoint(result.param1);
    if (p1.distanceTo(p2) > tolerance.equalPoint)
      throw KvError(eInvalidInput, "not correct result intersect Curve Curve");
    points.push_back(p1);
    params1.push_back(result.param0);
    params2.push_back(result.param1);
  }
}

CurveSurfaceIntersection::CurveSurfaceIntersection(const KvGeCurve3d& c, const KvGeSurface& s,
                                                   const KvGeTolerance& tol)
    : curve(c), surface(s), tolerance(tol) {
  const std::unique_ptr<KvGeNurbCurve3d> nurbsCurve(
      kvgeConvertCurve3dToNurbs(curve, tolerance, false));
  const std::unique_ptr<KvGeNurbSurface> nurbsSurface(
      kvgeConvertSurfaceToNurbs(surface, tolerance, false));
  // Without both NURBS forms there is no boundary to cross; the intersector below decides.
  if (nurbsCurve && nurbsSurface) {
    KvGeParamInterval u, v;
    nurbsSurface->getEnvelope(u, v);
    if (u.isBounded() && v.isBounded()) {
      const struct {
        bool constantU;
        double value;
      } borders[4] = {
          {false, v.lowerBound}, {true, u.lowerBound}, {false, v.upperBound}, {true, u.upperBound}};
      for (const auto& border : borders) {
        KvGeNurbCurve3d isoline;
        if (border.constantU)
          nurbsSurface->computeUIsoLine(border.value, isoline);
        else
          nurbsSurface->computeVIsoLine(border.value, isoline);
        KvGeCurvePairIntersector intersector;
        intersector.setCurve(0, &isoline, curveRange(isoline), true);
        intersector.setCurve(1, nurbsCurve.get(), curveRange(*nurbsCurve), true);
        intersector.setTolerance(tolerance);
        if (!intersector.run()) continue;
        for (const KvGeCurvesIntersection& result : intersector.results())
          if (!result.isOverlap) points.push_back(nurbsCurve->evalPoint(result.param1));
      }
    }
  }
  if (!points.empty()) {
    for (const KvGePoint3d& point : points)
      params.push_back(curve.parameterOf(point, tolerance));
    return;
  }
  KvGeParamInterval u, v;
  surface.getEnvelope(u, v);
  KvGeGeometryIntersector intersector;
  intersector.setCurve(&curve, curveRange(curve), true);
  intersector.setSurface(&surface, openAsMarkers(u), openAsMarkers(v), nullptr);
  intersector.setTolerance(tolerance);
  intersector.run();
  for (const KvGeCurveSurfaceIntersection& result : intersector.results()) {
    // A rail lying in the surface meets it along a range, not at one parameter.
    if (result.isOverlap()) continue;
    params.push_back(result.param);
    points.push_back(curve.evalPoint(result.param));
  }
  if (points.empty())
    throw KvError(eInvalidInput, "intersect curve with surface2 (bissector plane) not find point");
}

SweepSurfacesIntersector::SweepSurfacesIntersector(const KvGeSurface& s1, const KvGeSurface& s2,
                                                   const KvGeTolerance& tol)
    : surface1(s1), surface2(s2), tolerance(tol) {
  KvGeSurfacesIntersector intersector;
  KvGeParamInterval u, v;
  surface1.getEnvelope(u, v);
  intersector.setSurface(0, &surface1, openAsMarkers(u), openAsMarkers(v));
  surface2.getEnvelope(u, v);
  intersector.setSurface(1, &surface2, openAsMarkers(u), openAsMarkers(v));
  intersector.setTolerance(tolerance);
  if (!intersector.run()) throw KvError(eGeneralModelingFailure, "Surfaces intersector failed");
  for (const KvGeSurfacesIntersection& result : intersector.results()) {
    if (!result.isCurve()) continue;
    const KvGeRange& range = result.curveRange;
    const int kind = result.curve->kind();
    if (kind == kLine3d || kind == kLinearEnt3d) {
      curves.push_back(std::make_unique<KvGeLineSeg3d>(result.curve->evalPoint(range.lowerBound),
                                                       result.curve->evalPoint(range.upperBound)));
      continue;
    }
    std::unique_ptr<KvGeCurve3d> copy = result.curve->copyCurve();
    copy->setInterval(KvGeParamInterval(range.lowerBound, range.upperBound));
    curves.push_back(std::move(copy));
  }
}

SpecialSurfacesIntersector::SpecialSurfacesIntersector(const KvGeSurface* s1, const KvGeSurface* s2,
                                                       const KvGePoint3d* p0, const KvGePoint3d* p1,
                                                       const KvGeTolerance& tol)
    : surface1(s1), surface2(s2), tolerance(tol) {
  if (!surface1 || !surface2 || !p0 || !p1)
    throw KvError(eInvalidInput, "IntersectSurfaceSurfaceCurves in sweep - invalid input");
  railPoints[0] = *p0;
  railPoints[1] = *p1;
  KvGeSweepBreakCurveBuilder builder;
  builder.setSurface(0, surface1);
  builder.setSurface(1, surface2);
  builder.setTolerance(tolerance.equalPoint);
  builder.setEndPoint(0, railPoints[0]);
  builder.setEndPoint(1, railPoints[1]);
  builder.setUsePrediction(true);
  std::unique_ptr<KvGeCurve3d> curve;
  if (builder.run()) curve.reset(builder.takeCurve());
  if (!curve) throw KvError(eInvalidInput, "KvGeSweepBreakCurveBuilder run return fail");
  curves.push_back(std::move(curve));
}

// --- the analyzer ------------------------------------------------------------------------------

SweepJointAnalyzer::SweepJointAnalyzer(const KvGeSurface* generalA, const KvGeSurface* generalB,
                                       const KvGeSurface* sideA, const KvGeSurface* sideB,
                                       const KvGeCurve3d* pathA, const KvGeCurve3d* pathB,
                                       bool atEndA, bool atEndB, const KvGePlane* plane,
                                       SweepFaceCurves& curvesA, SweepFaceCurves& curvesB,
                                       double jointGap, const KvGeTolerance* tol)
    : generalSurfaceA(generalA),
      generalSurfaceB(generalB),
      sideSurfaceA(sideA),
      sideSurfaceB(sideB),
      pathCurveA(pathA),
      pathCurveB(pathB),
      jointAtEndA(atEndA),
      jointAtEndB(atEndB),
      bisectorPlane(plane),
      tolerance(tol) {
  if (!pathCurveA || !pathCurveB || !tolerance)
    throw KvError(eInvalidInput, "SweepJointAnalyzer - invalid input");
  requireCurves(curvesA);
  requireCurves(curvesB);
  SweepFaceCurves* arrays[2] = {&curvesA, &curvesB};
  SweepCurveSlot* sections[2] = {sectionsA, sectionsB};
  for (int side = 0; side < 2; ++side) {
    SweepFaceCurves& curves = *arrays[side];
    sections[side][0] = std::move(curves[0]);
    sections[side][1] = std::move(curves[1]);
    railsBoth[side][0] = std::move(curves[2]);
    railsBoth[side][1] = std::move(curves[3]);
  }
  // The caller's arrays get every curve back, also those an error left half done: the analyzer
  // has deleted the ones it replaced, and the caller must not hold them.
  const auto writeBack = [&]() {
    for (int side = 0; side < 2; ++side) {
      SweepFaceCurves& curves = *arrays[side];
      curves[0] = std::move(sections[side][0]);
      curves[1] = std::move(sections[side][1]);
      curves[2] = std::move(railsBoth[side][0]);
      curves[3] = std::move(railsBoth[side][1]);
    }
  };
  try {
    resolve(jointGap);
  } catch (...) {
    writeBack();
    throw;
  }
  writeBack();
}

void SweepJointAnalyzer::resolve(double jointGap) {
  const KvGeTolerance& tol = *tolerance;
  SweepCurveSlot& sectionA = sectionsA[jointAtEndA ? 1 : 0];
  SweepCurveSlot& sectionB = sectionsB[jointAtEndB ? 1 : 0];
  const auto require = [](const void* pointer) {
    if (!pointer) throw KvError(eInvalidInput, "SweepJointAnalyzer - invalid input");
  };
  const bool straightPath = pathCurveA->kind() == kLineSeg3d && pathCurveB->kind() == kLineSeg3d;
  if (straightPath || 10.0 * tol.equalPoint > jointGap) {
    require(sideSurfaceA);
    require(sideSurfaceB);
    require(bisectorPlane);
    isAnalyzeSuccess(*sideSurfaceA, *bisectorPlane, jointAtEndA, *pathCurveA, railsBoth,
                     railsBoth[0], sectionA, tol);
    isAnalyzeSuccess(*sideSurfaceB, *bisectorPlane, jointAtEndB, *pathCurveB, railsBoth,
                     railsBoth[1], sectionB, tol);
    cylinderSectionToNurbs(*sideSurfaceA, *sideSurfaceB, sectionA);
    cylinderSectionToNurbs(*sideSurfaceA, *sideSurfaceB, sectionB);
    return;
  }
  if (sideSurfaceA && sideSurfaceB && isPlane(*sideSurfaceA) && isPlane(*sideSurfaceB)) {
    resolvePlanarJoint(railsBoth[1], jointAtEndA, *pathCurveA, railsBoth[0], sectionA, tol);
    resolvePlanarJoint(railsBoth[0], jointAtEndB, *pathCurveB, railsBoth[1], sectionB, tol);
    return;
  }
  require(generalSurfaceA);
  require(generalSurfaceB);
  isAnalyzeSuccess(*generalSurfaceA, *generalSurfaceB, jointAtEndA, *pathCurveA, railsBoth,
                   railsBoth[0], sectionA, tol);
  isAnalyzeSuccess(*generalSurfaceB, *generalSurfaceA, jointAtEndB, *pathCurveB, railsBoth,
                   railsBoth[1], sectionB, tol);
  straightenCurve(sectionA, tol);
  straightenCurve(sectionB, tol);
}

void SweepJointAnalyzer::isAnalyzeSuccess(const KvGeSurface& surface1, const KvGeSurface& surface2,
                                          bool atEnd, const KvGeCurve3d& pathCurve,
                                          SweepRailBlock& railsBoth, SweepRailPair& railsToTrim,
                                          SweepCurveSlot& section, const KvGeTolerance& tol) {
  if (!section || !railsToTrim[0] || !railsToTrim[1])
    throw KvError(eInvalidInput, "SweepJointAnalyzer - invalid input");
  KvGePoint3d points[2];
  if (!isPlane(surface2)) {
    bool met = true;
    try {
      railMeetingPoints(pathCurve, railsBoth, atEnd, points, tol);
    } catch (const KvError&) {
      met = false;
    } catch (const std::exception&) {
      met = false;
    }
    // Rails that do not meet: where they cross the other side's surface serves as well.
    if (!met) railSurfacePoints(pathCurve, railsToTrim, surface2, atEnd, points, tol);
  } else {
    railSurfacePoints(pathCurve, railsToTrim, surface2, atEnd, points, tol);
  }
  trimRailsAtPoints(points, atEnd, railsToTrim, tol);
  const KvGePoint3d& p0 = points[0];
  const KvGePoint3d& p1 = points[1];
  if ((isPlane(surface1) && isPlane(surface2)) ||
      railsCoplanarWithSection(railsBoth, *section, tol)) {
    replaceSlot(section, std::make_unique<KvGeLineSeg3d>(p0, p1));
    return;
  }
  std::vector<std::unique_ptr<KvGeCurve3d>> fragments;
  if (surface1.kind() == kNurbSurface && surface2.kind() == kNurbSurface) {
    SpecialSurfacesIntersector special(&surface1, &surface2, &p0, &p1, tol);
    if (special.curves.size() != 1)
      throw KvError(eInvalidInput, "SPECIAL_SURFACES_INTERSECTOR return 0 or more 1 curve");
    const KvGeCurve3d& curve = *special.curves.front();
    const KvGePoint3d start = kvmdCurveEndPoint(curve, false);
    const KvGePoint3d end = kvmdCurveEndPoint(curve, true);
    const double t = tol.equalPoint;
    const bool forward = start.distanceTo(p0) <= t && end.distanceTo(p1) <= t;
    const bool backward = end.distanceTo(p0) < t && start.distanceTo(p1) < t;
    if (!forward && !backward)
      throw KvError(eInvalidInput,
                    "SPECIAL_SURFACES_INTERSECTOR result curve ends dist > tolerance");
    fragments = std::move(special.curves);
  } else {
    SweepSurfacesIntersector general(surface1, surface2, tol);
    fragments = std::move(general.curves);
  }
  std::unique_ptr<KvGeCurve3d> joined = joinIntersectionCurves(fragments, tol);
  const SweepParamDirection expected = sectionParamDirection(*section, surface1, tol);
  if (!orientIntersectionCurve(p0, p1, *joined, surface1, expected, tol)) {
    joined.reset();
    size_t chosen = fragments.size();
    for (size_t i = 0; i < fragments.size(); ++i)
      if (orientIntersectionCurve(p0, p1, *fragments[i], surface1, expected, tol)) chosen = i;
    if (chosen == fragments.size())
      throw KvError(eInvalidInput, "isAnalyzeSuccess - not find success curve intersect");
    joined = std::move(fragments[chosen]);
  }
  replaceSlot(section, std::move(joined));
}

void SweepJointAnalyzer::resolvePlanarJoint(const SweepRailPair& partnerRails, bool atEnd,
                                            const KvGeCurve3d& pathCurve, SweepRailPair& rails,
                                            SweepCurveSlot& section, const KvGeTolerance& tol) {
  if (!section || !rails[0] || !rails[1] || !partnerRails[0] || !partnerRails[1])
    throw KvError(eInvalidInput, "SweepJointAnalyzer - invalid input");
  const KvGePoint3d j = jointEnd(pathCurve, atEnd);
  KvGePoint3d chosen[2];
  for (int k = 0; k < 2; ++k) {
    const CurveCurveIntersection meeting(*partnerRails[k], *rails[k], tol);
    if (meeting.points.empty())
      throw KvError(eInvalidInput, "intersect curve-curve not find point");
    const size_t best = nearestTo(meeting.points, j);
    chosen[k] = meeting.points[best];
    // Only the cut end becomes bounded: the rails the face builders make are bounded at both ends
    // already, and marking an open end bounded would invent an end at whatever value it holds.
    boundAt(*rails[k], meeting.params2[best], atEnd);
  }
  replaceSlot(section, std::make_unique<KvGeLineSeg3d>(chosen[0], chosen[1]));
}

void SweepJointAnalyzer::railMeetingPoints(const KvGeCurve3d& pathCurve,
                                           const SweepRailBlock& railsBoth, bool atEnd,
                                           KvGePoint3d (&points)[2], const KvGeTolerance& tol) {
  const KvGePoint3d j = jointEnd(pathCurve, atEnd);
  for (int k = 0; k < 2; ++k) {
    if (!railsBoth[0][k] || !railsBoth[1][k])
      throw KvError(eInvalidInput, "SweepJointAnalyzer - invalid input");
    const CurveCurveIntersection meeting(*railsBoth[0][k], *railsBoth[1][k], tol);
    if (meeting.points.empty())
      throw KvError(eInvalidInput,
                    "intersect curve-curve not find point for USE_SPECIAL_SURFACES_INTERSECTOR");
    points[k] = meeting.points[nearestTo(meeting.points, j)];
  }
}

void SweepJointAnalyzer::railSurfacePoints(const KvGeCurve3d& pathCurve, const SweepRailPair& rails,
                                           const KvGeSurface& surface, bool atEnd,
                                           KvGePoint3d (&points)[2], const KvGeTolerance& tol) {
  const KvGePoint3d j = jointEnd(pathCurve, atEnd);
  for (int k = 0; k < 2; ++k) {
    if (!rails[k]) throw KvError(eInvalidInput, "SweepJointAnalyzer - invalid input");
    const KvGeCurve3d& rail = *rails[k];
    const CurveSurfaceIntersection crossing(rail, surface, tol);
    double param = crossing.params.front();
    for (size_t i = 1; i < crossing.params.size(); ++i)
      if (crossing.points[i].distanceTo(j) < rail.evalPoint(param).distanceTo(j))
        param = crossing.params[i];
    points[k] = rail.evalPoint(param);
  }
}

void SweepJointAnalyzer::trimRailsAtPoints(const KvGePoint3d (&points)[2], bool atEnd,
                                           SweepRailPair& rails, const KvGeTolerance& tol) {
  const KvGeTolerance pointTol{tol.equalPoint, tol.equalPoint};
  for (int k = 0; k < 2; ++k) {
    if (!rails[k]) throw KvError(eInvalidInput, "SweepJointAnalyzer - invalid input");
    boundAt(*rails[k], rails[k]->parameterOf(points[k], pointTol), atEnd);
  }
}

bool SweepJointAnalyzer::railsCoplanarWithSection(const SweepRailBlock& railsBoth,
                                                  const KvGeCurve3d& section,
                                                  const KvGeTolerance& tol) {
  const KvGeCurve3d* curves[5] = {railsBoth[0][0].get(), railsBoth[0][1].get(),
                                  railsBoth[1][0].get(), railsBoth[1][1].get(), &section};
  for (const KvGeCurve3d* curve : curves)
    if (!curve) return false;
  KvGePlane plane;
  return kvgeCurvesArePlanar(curves, 5, plane, tol, true) == KvGe::kOk;
}

std::unique_ptr<KvGeCurve3d> SweepJointAnalyzer::joinIntersectionCurves(
    const std::vector<std::unique_ptr<KvGeCurve3d>>& fragments, const KvGeTolerance& tol) {
  if (fragments.empty())
    throw KvError(eGeneralModelingFailure, "intersect side surface and bissector plane not found");
  for (const auto& fragment : fragments)
    if (!fragment) throw KvError(eGeneralModelingFailure, "intersect curve not found");
  std::unique_ptr<KvGeCurve3d> first = fragments.front()->copyCurve();
  if (!first) throw KvError(eGeneralModelingFailure, "intersect curve not found");
  if (fragments.size() == 1) return first;
  // Chain the fragments end to start, each taken either way round; a fragment left over means they
  // do not make one curve, and the caller then tries the fragments one by one.
  const double t = tol.equalPoint;
  std::vector<std::unique_ptr<KvGeCurve3d>> chain;
  chain.push_back(std::move(first));
  std::vector<bool> used(fragments.size(), false);
  used[0] = true;
  for (size_t placed = 1; placed < fragments.size(); ++placed) {
    const KvGePoint3d chainStart = kvmdCurveEndPoint(*chain.front(), false);
    const KvGePoint3d chainEnd = kvmdCurveEndPoint(*chain.back(), true);
    bool found = false;
    for (size_t i = 0; i < fragments.size() && !found; ++i) {
      if (used[i]) continue;
      const KvGePoint3d s = kvmdCurveEndPoint(*fragments[i], false);
      const KvGePoint3d e = kvmdCurveEndPoint(*fragments[i], true);
      const bool afterForward = s.distanceTo(chainEnd) <= t;
      const bool afterBackward = e.distanceTo(chainEnd) <= t;
      const bool beforeForward = e.distanceTo(chainStart) <= t;
      const bool beforeBackward = s.distanceTo(chainStart) <= t;
      if (!afterForward && !afterBackward && !beforeForward && !beforeBackward) continue;
      std::unique_ptr<KvGeCurve3d> copy = fragments[i]->copyCurve();
      if (!copy) throw KvError(eGeneralModelingFailure, "intersect curve not found");
      if (afterForward || afterBackward) {
        if (!afterForward) copy->reverseParam();
        chain.push_back(std::move(copy));
      } else {
        if (!beforeForward) copy->reverseParam();
        chain.insert(chain.begin(), std::move(copy));
      }
      used[i] = true;
      found = true;
    }
    if (!found) return fragments.front()->copyCurve();
  }
  std::vector<const KvGeCurve3d*> links;
  for (const auto& fragment : chain)
    links.push_back(fragment.get());
  auto joined = std::make_unique<KvGeCompositeCurve3d>();
  joined->setCurveList(links.data(), int32_t(links.size()));
  return joined;
}

SweepParamDirection SweepJointAnalyzer::sectionParamDirection(const KvGeCurve3d& curve,
                                                              const KvGeSurface& surface,
                                                              const KvGeTolerance& tol) {
  const KvGePoint3d q = curve.evalPoint(firstParamBeyondTolerance(curve, 20, tol));
  const KvGePoint3d p = kvmdCurveEndPoint(curve, false);
  const KvGePoint2d uvP = surface.paramOf(p, tol);
  const KvGePoint2d uvQ = surface.paramOf(q, tol);
  KvGeParamInterval u, v;
  surface.getEnvelope(u, v);
  // The seam matters only where the surface closes on itself; elsewhere a step from one half of
  // the box into the other is an ordinary step.
  const double uPeriod =
      u.isBounded() && surface.isClosedInU(tol) ? u.upperBound - u.lowerBound : 0.0;
  const double vPeriod =
      v.isBounded() && surface.isClosedInV(tol) ? v.upperBound - v.lowerBound : 0.0;
  SweepParamDirection d;
  d.du = signBeyond(wrappedStep(uvP.x, uvQ.x, uPeriod), tol.equalPoint);
  d.dv = signBeyond(wrappedStep(uvP.y, uvQ.y, vPeriod), tol.equalPoint);
  return d;
}

bool SweepJointAnalyzer::orientIntersectionCurve(const KvGePoint3d& p0, const KvGePoint3d& p1,
                                                 KvGeCurve3d& curve, const KvGeSurface& surface,
                                                 const SweepParamDirection& expected,
                                                 const KvGeTolerance& tol) {
  const double t = tol.equalPoint;
  const int kind = curve.kind();
  // A closed section: one full turn of the conic starting at P0. Only a conic's parameter is an
  // angle that one turn spans; another curve keeps its parameters.
  if (kind != kNurbCurve3d && p0.distanceTo(p1) < t &&
      (kind == kCircArc3d || kind == kEllipArc3d)) {
    const double start = curve.parameterOf(p0, tol);
    curve.setInterval(KvGeParamInterval(start, start + 2.0 * std::numbers::pi, 1e-12));
  }
  if (kvmdCurveEndPoint(curve, false).distanceTo(p0) > t) {
    curve.reverseParam();
  } else if (kvmdCurveEndPoint(curve, false).distanceTo(kvmdCurveEndPoint(curve, true)) < t) {
    const SweepParamDirection d = sectionParamDirection(curve, surface, tol);
    if ((expected.du != 0 && expected.du != d.du) || (expected.dv != 0 && expected.dv != d.dv))
      curve.reverseParam();
  }
  return kvmdCurveEndPoint(curve, false).distanceTo(p0) < t &&
         kvmdCurveEndPoint(curve, true).distanceTo(p1) < t;
}

void SweepJointAnalyzer::straightenCurve(SweepCurveSlot& slot, const KvGeTolerance& tol) {
  if (!slot) return;
  KvGeParamInterval interval;
  slot->getInterval(interval);
  if (!interval.isBounded()) return;
  KvGeLine3d line;
  if (!slot->isStraight(line, tol)) return;
  replaceSlot(slot, std::make_unique<KvGeLineSeg3d>(slot->evalPoint(interval.lowerBound),
                                                    slot->evalPoint(interval.upperBound)));
}

void SweepJointAnalyzer::cylinderSectionToNurbs(const KvGeSurface& sideSurfaceA,
                                                const KvGeSurface& sideSurfaceB,
                                                SweepCurveSlot& slot) {
  if (!slot || sideSurfaceA.kind() != kCylinder || sideSurfaceB.kind() != kCylinder) return;
  KvGeLine3d line;
  if (slot->isStraight(line, kvgeDefaultTolerance)) return;
  std::unique_ptr<KvGeCurve3d> nurbs(kvgeConvertCurve3dToNurbs(*slot, kvgeDefaultTolerance, false));
  // A curve the kernel cannot convert stays as the exact curve it is.
  if (nurbs) replaceSlot(slot, std::move(nurbs));
}

double SweepJointAnalyzer::firstParamBeyondTolerance(const KvGeCurve3d& curve, int n,
                                                     const KvGeTolerance& tol) {
  KvGeParamInterval interval;
  curve.getInterval(interval);
  if (n < 2 || !interval.isBounded())
    throw KvError(eInvalidInput, "firstParamBeyondTolerance - invalid input");
  const double lo = interval.lowerBound;
  const double hi = interval.upperBound;
  const double h = (hi - lo) / double(n - 1);
  const KvGePoint3d start = curve.evalPoint(lo);
  for (int k = 1; k < n - 1; ++k) {
    const double param = lo + k * h;
    if (curve.evalPoint(param).distanceTo(start) >= tol.equalPoint) return param;
  }
  // The last step lands on the upper end itself, whatever its point.
  return hi;
}
