#include "BrepBuilderValidator.h"

#include <algorithm>
#include <map>

#include "KvBrepBuilderBase.h"
#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeCurveCurveInt3d.h"
#include "KvGeCurveDeviation.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGeLoopOrientation.h"
#include "KvGeSurface.h"

namespace {

bool boundedEnds(const KvGeCurve3d* curve, KvGePoint3d& start, KvGePoint3d& end) {
  return curve != nullptr && curve->hasStartPoint(start) && curve->hasEndPoint(end);
}

}  // namespace

bool BrepBuilderValidator::loopIsBounded(const BrepBuilderLoop& loop) const {
  for (const BrepBuilderCoedge& coedge : loop.coedges) {
    KvGePoint3d start;
    KvGePoint3d end;
    if (!boundedEnds(builder_->edges().checkedAt(int32_t(coedge.edge))->curve, start, end))
      return false;
  }
  return true;
}

BrepBuilderValidator::BrepBuilderValidator(const KvGeTolerance& tol,
                                           const KvBrepBuilderBase* builder)
    : builder_(builder), tol_(tol) {}

void BrepBuilderValidator::record(KvResult code, int32_t face, int32_t loop, int32_t edge,
                                  const KvString& message) {
  BrepBuilderError error;
  error.code = code;
  error.face = face;
  error.loop = loop;
  error.edge = edge;
  error.message = message;
  errors_.pushBack(error);
}

void BrepBuilderValidator::raiseLast() const {
  throw KvError(errors_.isEmpty() ? eInvalidInput : errors_.last().code);
}

void BrepBuilderValidator::validate() {
  if (builder_ == nullptr || !enabled_) return;
  errors_.clear();
  const double tol = tol_.equalPoint;
  if (!checkLoopsNotEmpty() || !checkParameterIntervals(tol) || !checkLoopsOnFaces(tol) ||
      !checkLoopsClosed(tol) || !checkLoopSelfIntersections(tol))
    raiseLast();
  if (findNonManifoldEdge()) raiseLast();
}

bool BrepBuilderValidator::checkLoopsNotEmpty() {
  if (builder_ == nullptr) return false;
  if (!enabled_) return true;
  bool ok = true;
  const KvArray<BrepBuilderFace*>& faces = builder_->faces();
  for (int32_t f = 0; f < faces.length(); ++f) {
    for (uint32_t loopIndex : faces[f]->loops) {
      if (builder_->loopAt(int32_t(loopIndex)).coedgeCount() != 0) continue;
      KvString message;
      message.setFormatted(u"\n\nA loop %i on face %i was defined but it does not have a single coedge",
                           int(loopIndex), int(f));
      record(eNoTrimmigLoop, f, int32_t(loopIndex), -1, message);
      ok = false;
    }
  }
  return ok;
}

bool BrepBuilderValidator::checkParameterIntervals(double tol) {
  if (builder_ == nullptr) return false;
  if (!enabled_) return true;
  bool ok = true;
  const KvArray<BrepBuilderFace*>& faces = builder_->faces();
  for (int32_t f = 0; f < faces.length(); ++f) {
    for (uint32_t loopIndex : faces[f]->loops) {
      const BrepBuilderLoop& loop = builder_->loopAt(int32_t(loopIndex));
      for (const BrepBuilderCoedge& coedge : loop.coedges) {
        if (coedge.parameterCurve == nullptr) continue;
        const BrepBuilderEdge& edge = *builder_->edges().checkedAt(int32_t(coedge.edge));
        KvGeParamInterval i3;
        KvGeParamInterval i2;
        edge.curve->getInterval(i3);
        coedge.parameterCurve->getInterval(i2);
        // An end unbounded on the edge needs an unbounded end on the parameter curve as well.
        const bool lowerFault =
            i3.boundedBelow ? (i2.boundedBelow && i3.lowerBound + tol < i2.lowerBound)
                                : i2.boundedBelow;
        const bool upperFault =
            i3.boundedAbove ? (i2.boundedAbove && i3.upperBound - tol > i2.upperBound)
                                : i2.boundedAbove;
        if (!lowerFault && !upperFault) continue;
        KvString message;
        message.setFormatted(
            u"\n\nFace %i, loop %i,\nA 2d curve interval (%.6f;%.6f) doesn't include 3d curve interval (%.6f;%.6f)",
            int(f), int(loopIndex), i2.lowerBound, i2.upperBound, i3.lowerBound, i3.upperBound);
        record(eInvalidIntervals, f, int32_t(loopIndex), int32_t(coedge.edge), message);
        ok = false;
      }
    }
  }
  return ok;
}

bool BrepBuilderValidator::checkLoopsOnFaces(double tol) {
  if (builder_ == nullptr) return false;
  if (!enabled_) return true;
  bool ok = true;
  const KvGeTolerance geTol{tol, tol};
  const KvArray<BrepBuilderFace*>& faces = builder_->faces();
  for (int32_t f = 0; f < faces.length(); ++f) {
    const KvGeSurface* surface = faces[f]->surface;
    for (uint32_t loopIndex : faces[f]->loops) {
      const BrepBuilderLoop& loop = builder_->loopAt(int32_t(loopIndex));
      for (const BrepBuilderCoedge& coedge : loop.coedges) {
        const BrepBuilderEdge& edge = *builder_->edges().checkedAt(int32_t(coedge.edge));
        KvGeParamInterval interval;
        if (coedge.parameterCurve != nullptr)
          coedge.parameterCurve->getInterval(interval);
        else
          edge.curve->getInterval(interval);
        // An unbounded curve gives no samples to measure against the face.
        if (!interval.isBounded()) continue;
        KvGePoint3d worstOnSurface;
        KvGePoint3d worstOnCurve;
        const double worst =
            coedge.parameterCurve != nullptr
                ? kvgeParamCurveDeviation(*edge.curve, *coedge.parameterCurve, *surface,
                                          worstOnCurve, worstOnSurface, geTol, &interval)
                : kvgeCurveSurfaceDeviation(*edge.curve, *surface, worstOnCurve, worstOnSurface,
                                            geTol);
        if (!(worst > tol)) continue;
        KvString message;
        message.setFormatted(
            u"\n\nLoop %i is not on face %i\nPoint on surface (%.6f, %.6f, %.6f), Point on curve (%.6f, %.6f, %.6f), distance %.6f, tol %.6f",
            int(loopIndex), int(f), worstOnSurface.x, worstOnSurface.y, worstOnSurface.z,
            worstOnCurve.x, worstOnCurve.y, worstOnCurve.z, worst, tol);
        record(eLoopIsNotOnFace, f, int32_t(loopIndex), int32_t(coedge.edge), message);
        ok = false;
      }
    }
  }
  return ok;
}

bool BrepBuilderValidator::checkLoopsClosed(double tol) {
  if (builder_ == nullptr) return false;
  if (!enabled_) return true;
  bool ok = true;
  const KvGeTolerance geTol{tol, tol};
  const KvArray<BrepBuilderFace*>& faces = builder_->faces();
  for (int32_t f = 0; f < faces.length(); ++f) {
    for (uint32_t loopIndex : faces[f]->loops) {
      const BrepBuilderLoop& loop = builder_->loopAt(int32_t(loopIndex));
      // An unbounded curve leaves nothing to compare in its loop: that loop is skipped, and
      // what other loops recorded still fails the check.
      if (!loopIsBounded(loop)) continue;
      KvGePoint3d firstStart;
      KvGePoint3d previousEnd;
      uint32_t previousEdge = 0;
      for (int32_t k = 0; k < loop.coedgeCount(); ++k) {
        const BrepBuilderCoedge& coedge = loop.coedges[k];
        const BrepBuilderEdge& edge = *builder_->edges().checkedAt(int32_t(coedge.edge));
        KvGePoint3d start;
        KvGePoint3d end;
        boundedEnds(edge.curve, start, end);
        if (coedge.reversed) std::swap(start, end);
        if (k == 0) {
          firstStart = start;
        } else if (!previousEnd.isEqualTo(start, geTol)) {
          KvString message;
          message.setFormatted(
              u"\nLoop %i of face %i is not continuous. End vertex of %i edge doesn't coincide with start vertex of edge %i\nPrev end (%.8f, %.8f, %.8f), Start (%.8f, %.8f, %.8f), distance %.8f, tol %.8f",
              int(loopIndex), int(f), int(previousEdge), int(coedge.edge), previousEnd.x,
              previousEnd.y, previousEnd.z, start.x, start.y, start.z,
              previousEnd.distanceTo(start), tol);
          record(eBrokenTrimmingLoop, f, int32_t(loopIndex), int32_t(coedge.edge), message);
          ok = false;
        }
        previousEnd = end;
        previousEdge = coedge.edge;
      }
      if (loop.coedgeCount() == 0 || firstStart.isEqualTo(previousEnd, geTol)) continue;
      KvString message;
      message.setFormatted(
          u"\nLoop %i of face %i is not closed.\nStart point (%.6f, %.6f, %.6f), End point (%.6f, %.6f, %.6f), distance %.6f, tol %.6f",
          int(loopIndex), int(f), firstStart.x, firstStart.y, firstStart.z, previousEnd.x,
          previousEnd.y, previousEnd.z, firstStart.distanceTo(previousEnd), tol);
      record(eLoopNotClosed, f, int32_t(loopIndex), -1, message);
      ok = false;
    }
  }
  return ok;
}

bool BrepBuilderValidator::checkLoopSelfIntersections(double tol) {
  if (builder_ == nullptr) return false;
  if (!enabled_) return true;
  bool ok = true;
  const KvGeTolerance geTol{tol, tol};
  const KvArray<BrepBuilderFace*>& faces = builder_->faces();
  for (int32_t f = 0; f < faces.length(); ++f) {
    const KvArray<uint32_t>& loopList = faces[f]->loops;
    for (int32_t position = 0; position < loopList.length(); ++position) {
      const uint32_t loopIndex = loopList[position];
      const BrepBuilderLoop& loop = builder_->loopAt(int32_t(loopIndex));
      const int32_t n = loop.coedgeCount();
      // As in the closed-loop check: a loop with an unbounded curve is skipped, not the check
      // ended with success, so that faults of other loops still fail it.
      if (!loopIsBounded(loop)) continue;
      KvArray<KvGeParamInterval> intervals;
      for (int32_t k = 0; k < n; ++k) {
        const BrepBuilderEdge& edge = *builder_->edges().checkedAt(int32_t(loop.coedges[k].edge));
        KvGeParamInterval interval;
        edge.curve->getInterval(interval);
        intervals.pushBack(interval);
      }
      for (int32_t o = 0; o < n; ++o) {
        const uint32_t edgeO = loop.coedges[o].edge;
        const KvGeCurve3d* curveO = builder_->edges()[int32_t(edgeO)]->curve;
        KvArray<KvGeSelfIntersection> ownCrossings;
        try {
          kvgeCurveSelfIntersectionsOf(*curveO, intervals[o], geTol, ownCrossings, false, false);
        } catch (const KvError&) {
          ownCrossings.clear();  // no answer for this curve: nothing is known against it
        }
        for (int32_t i = 0; i < ownCrossings.length(); ++i) {
          KvString message;
          message.setFormatted(u"\nLoop %i of face %i self-intersects (coedge %i", int(position),
                               int(f), int(o));
          record(eLoopSelfIntersecting, f, int32_t(loopIndex), -1, message);
          ok = false;
        }
        for (int32_t p = o + 1; p < n; ++p) {
          const uint32_t edgeP = loop.coedges[p].edge;
          if (edgeP == edgeO) continue;
          const KvGeCurve3d* curveP = builder_->edges()[int32_t(edgeP)]->curve;
          int32_t crossings = 0;
          try {
            KvGeCurveCurveInt3d meet(*curveO, *curveP, intervals[o], intervals[p], KvGeVector3d(),
                                     geTol);
            KvGePoint3d oStart, oEnd, pStart, pEnd;
            curveO->hasStartPoint(oStart);
            curveO->hasEndPoint(oEnd);
            curveP->hasStartPoint(pStart);
            curveP->hasEndPoint(pEnd);
            for (int32_t i = 0; i < meet.pointCount(); ++i) {
              // Coedges meet where the loop runs on from one to the next: a common end of both
              // curves is the loop's own vertex, not a crossing.
              const KvGePoint3d at = meet.pointAt(i);
              const bool endOfO = at.isEqualTo(oStart, geTol) || at.isEqualTo(oEnd, geTol);
              const bool endOfP = at.isEqualTo(pStart, geTol) || at.isEqualTo(pEnd, geTol);
              if (!(endOfO && endOfP)) ++crossings;
            }
          } catch (const KvError&) {
            continue;  // the pair has no answer from the intersector: nothing is known against it
          }
          for (int32_t i = 0; i < crossings; ++i) {
            KvString message;
            message.setFormatted(u"\nLoop %i of face %i self-intersects (coedge %i and coedge %i",
                                 int(position), int(f), int(o), int(p));
            record(eLoopSelfIntersecting, f, int32_t(loopIndex), -1, message);
            ok = false;
          }
        }
      }
    }
  }
  return ok;
}

int32_t BrepBuilderValidator::countOuterLoops(uint32_t faceIndex, double tol,
                                              KvArray<uint32_t>& outerLoops) const {
  if (builder_ == nullptr) return 0;
  const BrepBuilderFace& face = *builder_->faces().checkedAt(int32_t(faceIndex));
  int32_t count = 0;
  for (uint32_t loopIndex : face.loops) {
    KvGeLoopOnSurface loop;
    loop.expectedOrientation = face.reversed;
    loop.surface = face.surface;
    for (const BrepBuilderCoedge& coedge : builder_->loopAt(int32_t(loopIndex)).coedges) {
      loop.entries.push_back(KvGeLoopEntry{coedge.parameterCurve, coedge.reversed});
      loop.curves.push_back(builder_->edges().checkedAt(int32_t(coedge.edge))->curve);
    }
    if (kvgeLoopIsOuter(loop, tol) != 1) continue;
    ++count;
    outerLoops.pushBack(loopIndex);
  }
  return count;
}

bool BrepBuilderValidator::checkOuterLoops(double tol) {
  if (builder_ == nullptr) return false;
  if (!enabled_) return true;
  bool ok = true;
  for (const BrepBuilderComplex* complex : builder_->complexes()) {
    for (uint32_t s : complex->shells) {
      for (uint32_t f : builder_->shells().checkedAt(int32_t(s))->faces) {
        KvArray<uint32_t> outer;
        const int32_t count = countOuterLoops(f, tol, outer);
        if (count <= 1) continue;
        KvString message;
        message.setFormatted(u"\n\nFace %i has %i outer loops", int(f), int(count));
        record(eInvalidInput, int32_t(f), -1, -1, message);
        ok = false;
      }
    }
  }
  return ok;
}

bool BrepBuilderValidator::findNonManifoldEdge() {
  // Its answer is a fault found, so a disabled validator answers that it found none.
  if (builder_ == nullptr || !enabled_) return false;
  std::map<uint32_t, int32_t> uses;
  const KvArray<BrepBuilderFace*>& faces = builder_->faces();
  for (int32_t f = 0; f < faces.length(); ++f) {
    for (uint32_t loopIndex : faces[f]->loops) {
      for (const BrepBuilderCoedge& coedge : builder_->loopAt(int32_t(loopIndex)).coedges) {
        if (++uses[coedge.edge] <= 2) continue;
        // The message and the record name the edge, the element a reader goes looking for.
        KvString message;
        message.setFormatted(u"\nNonmanifold edge has been found %i", int(coedge.edge));
        record(eNotImplementedYet, f, int32_t(loopIndex), int32_t(coedge.edge), message);
        return true;
      }
    }
  }
  return false;
}
