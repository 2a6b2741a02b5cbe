#include "KvMdRevolutionAxisContacts.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeCurvePairIntersector.h"
#include "KvGeEntityKind.h"
#include "KvGeExtents3d.h"
#include "KvGeLine3d.h"
#include "KvMdRevolutionImpl.h"

namespace {

constexpr int kUndetermined = 2;

// The side of a sample point: +1 or -1 beyond the axis tolerance, 0 within it.
int sideOf(double s, double axisTol) {
  if (s > axisTol) return 1;
  if (s < -axisTol) return -1;
  return 0;
}

}  // namespace

void kvmdRemovePointsAtOverlapEnds(KvArray<KvGeCurvesIntersection>& results,
                                   const KvGeCurve3d& curve, double distance) {
  std::vector<KvGePoint3d> ends;
  for (const KvGeCurvesIntersection& result : results) {
    if (!result.isOverlap) continue;
    ends.push_back(curve.evalPoint(result.range0.lowerBound));
    ends.push_back(curve.evalPoint(result.range0.upperBound));
  }
  if (ends.empty()) return;
  KvArray<KvGeCurvesIntersection> kept;
  kept.reserve(results.length());
  for (const KvGeCurvesIntersection& result : results) {
    bool nearEnd = false;
    if (!result.isOverlap) {
      const KvGePoint3d point = curve.evalPoint(result.param0);
      for (const KvGePoint3d& end : ends)
        if (point.distanceTo(end) < distance) nearEnd = true;
    }
    if (!nearEnd) kept.pushBack(result);
  }
  results = kept;
}

void KvMdRevolutionImpl::classifyContours(double axisTol) {
  const KvArray<KvMdCurveChain>& chains = m_sweepBaseData.m_contours3d;
  m_splitParams.clear();
  m_pieces.clear();
  m_pieces.resize(chains.length());
  m_pieceOnAxis.clear();
  m_pieceOnAxis.resize(chains.length());
  const AxisFrame frame = axisFrame();
  int running = kUndetermined;
  for (int32_t c = 0; c < chains.length(); ++c) {
    for (int32_t k = 0; k < chains[c].curvesCount(); ++k) {
      const int h = classifyCurve(c, *chains[c].getCurve(k), frame, axisTol);
      if (running == kUndetermined || running == 0)
        running = h;
      else if (h != 0 && h != running)
        throw KvError(eInvalidInput, "Input curve intersects rotation axis");
    }
  }
  if (running == 0) throw KvError(eInvalidInput, "All input curves are on axis");
  if (running == kUndetermined)
    throw KvError(eGeneralModelingFailure, "Curves location to axis not defined");
  m_contoursOnPositiveSide = running == 1;

  m_piecePerpendicular.clear();
  m_piecePerpendicular.resize(m_pieces.length());
  for (int32_t c = 0; c < m_pieces.length(); ++c) {
    KvArray<bool>& flags = m_piecePerpendicular.writableAt(c);
    for (const KvMdRevolutionPiece& piece : m_pieces[c]) {
      bool perpendicular = false;
      if (piece.curve->kind() == kLineSeg3d) {
        const KvGeVector3d w = static_cast<const KvGeLinearEnt3d*>(piece.curve)->unitDirection();
        perpendicular = std::fabs(w.dotProduct(frame.u)) <= 1e-10;
      }
      flags.pushBack(perpendicular);
    }
  }
}

int KvMdRevolutionImpl::classifyCurve(int32_t c, const KvGeCurve3d& curve, const AxisFrame& frame,
                                      double axisTol) {
  KvGeParamInterval interval;
  KvGePoint3d start;
  KvGePoint3d end;
  curve.getInterval(interval, start, end);
  // Pieces are bounded stretches of their curve; an endless curve cannot be cut into them.
  if (!interval.isBounded()) throw KvError(eInvalidInput, "Contour curve is not bounded");
  const double lower = interval.lowerBound;
  const double upper = interval.upperBound;

  std::vector<double> cuts;
  std::vector<bool> onAxis{false};
  int side = 0;
  if (curve.kind() == kLineSeg3d) {
    const double s0 = frame.side(start);
    const double s1 = frame.side(end);
    const bool startOn = std::fabs(s0) < axisTol;
    const bool endOn = std::fabs(s1) < axisTol;
    if (startOn && endOn) {
      onAxis[0] = true;
      side = 0;
    } else if (startOn) {
      side = s1 > 0.0 ? 1 : -1;
    } else if (endOn) {
      side = s0 > 0.0 ? 1 : -1;
    } else if (s0 * s1 <= 0.0) {
      throw KvError(eInvalidInput, "Line segmnet intersects axis");
    } else {
      side = s0 > 0.0 ? 1 : -1;
    }
  } else {
    const KvGeExtents3d box = curve.calcExtents(&interval, &frame.matrix);
    if (box.minPoint.z > axisTol) {
      side = 1;
    } else if (box.maxPoint.z < -axisTol) {
      side = -1;
    } else {
      // The curve comes within the tolerance of the axis line: meet it with a stretch of the
      // axis longer than the curve's box on both sides.
      const double reach = box.maxPoint.distanceTo(box.minPoint);
      const KvGeLineSeg3d axis(frame.origin + frame.u * (box.minPoint.x - 0.5 * reach),
                               frame.origin + frame.u * (box.maxPoint.x + 0.5 * reach));
      KvGeParamInterval axisInterval;
      axis.getInterval(axisInterval);
      KvGeCurvePairIntersector intersector;
      intersector.setCurve(0, &curve, KvGeRange{lower, upper}, true);
      intersector.setCurve(1, &axis, KvGeRange{axisInterval.lowerBound, axisInterval.upperBound},
                           true);
      intersector.setTolerance(KvGeTolerance{axisTol, axisTol});
      if (!intersector.run())
        throw KvError(eGeneralModelingFailure, "Curves location to axis not defined");
      KvArray<KvGeCurvesIntersection> results = intersector.results();
      kvmdRemovePointsAtOverlapEnds(results, curve, axisTol);

      bool decided = false;
      if (results.length() == 1 && results[0].isOverlap) {
        const KvGePoint3d a = curve.evalPoint(results[0].range0.lowerBound);
        const KvGePoint3d b = curve.evalPoint(results[0].range0.upperBound);
        if ((a.distanceTo(start) < axisTol && b.distanceTo(end) < axisTol) ||
            (a.distanceTo(end) < axisTol && b.distanceTo(start) < axisTol)) {
          onAxis[0] = true;
          side = 0;
          decided = true;
        }
      }
      if (!decided && results.isEmpty()) {
        // The curve passes the axis line beyond the stretch it was met with.
        side = frame.side(start) < 0.0 ? -1 : 1;
        decided = true;
      }
      if (!decided) {
        for (const KvGeCurvesIntersection& result : results) {
          if (result.isOverlap) {
            const double along = axis.evalPoint(result.range1.lowerBound)
                                     .distanceTo(axis.evalPoint(result.range1.upperBound));
            if (along > 10.0 * axisTol) {
              cuts.push_back(result.range0.lowerBound);
              cuts.push_back(result.range0.upperBound);
            }
          } else {
            cuts.push_back(result.param0);
          }
        }
        std::sort(cuts.begin(), cuts.end());
        // A contact at the curve's own end does not cut it.
        const double equalPoint = m_sweepBaseData.m_tolerance.equalPoint;
        if (!cuts.empty() && curve.evalPoint(cuts.front()).distanceTo(start) < equalPoint)
          cuts.erase(cuts.begin());
        if (!cuts.empty() && curve.evalPoint(cuts.back()).distanceTo(end) < equalPoint)
          cuts.pop_back();

        if (cuts.empty()) {
          side = sideOf(frame.side(curve.evalPoint(0.5 * (lower + upper))), axisTol);
          if (side == 0) onAxis[0] = true;
        } else {
          onAxis.assign(cuts.size() + 1, false);
          // The side of the last sample off the axis: a curve may run along the axis between
          // its two sides, and then it crosses the axis as surely as at a single contact.
          int lastOff = 0;
          const size_t count = cuts.size();
          for (size_t i = 0; i < count; ++i) {
            const double before = 0.5 * ((i == 0 ? lower : cuts[i - 1]) + cuts[i]);
            const double after = 0.5 * (cuts[i] + (i + 1 == count ? upper : cuts[i + 1]));
            const double samples[2] = {before, after};
            for (int j = 0; j < 2; ++j) {
              const int s = sideOf(frame.side(curve.evalPoint(samples[j])), axisTol);
              if (s == 0) onAxis[i + j] = true;
              if (s != 0 && lastOff != 0 && s != lastOff)
                throw KvError(eInvalidInput, "Input curve intersects rotation axis");
              if (s != 0) lastOff = s;
              side = s;
            }
          }
          m_splitParams[&curve] = KvArray<double>();
          KvArray<double>& stored = m_splitParams[&curve];
          for (const double cut : cuts)
            stored.pushBack(cut);
        }
      }
    }
  }

  KvArray<KvMdRevolutionPiece>& pieces = m_pieces.writableAt(c);
  KvArray<bool>& flags = m_pieceOnAxis.writableAt(c);
  for (size_t i = 0; i <= cuts.size(); ++i) {
    KvMdRevolutionPiece piece;
    piece.curve = &curve;
    piece.interval =
        KvGeParamInterval(i == 0 ? lower : cuts[i - 1], i == cuts.size() ? upper : cuts[i], 1e-12);
    pieces.pushBack(piece);
    flags.pushBack(onAxis[i]);
  }
  return side;
}

void KvMdRevolutionImpl::buildSideGroups() {
  const KvArray<KvMdCurveChain>& chains = m_sweepBaseData.m_contours3d;
  const AxisFrame frame = axisFrame();
  m_sideGroups.clear();
  for (int32_t c = 0; c < m_pieces.length(); ++c) {
    const KvArray<KvMdRevolutionPiece>& pieces = m_pieces[c];
    const KvArray<bool>& on = m_pieceOnAxis[c];
    const int32_t n = pieces.length();
    const bool closed = c < chains.length() && chains[c].m_closed;
    int32_t lo = -1;
    int32_t hi = -1;
    double minAxial = 0.0;
    double maxAxial = 0.0;
    bool forward = true;
    for (int32_t i = 0; i < n; ++i) {
      if (!on[i]) continue;
      const double a = frame.axial(pieces[i].curve->evalPoint(pieces[i].interval.lowerBound));
      if (lo < 0) {
        lo = hi = i;
        minAxial = maxAxial = a;
        forward = !(frame.axial(pieces[i].curve->evalPoint(pieces[i].interval.upperBound)) < a);
      } else if (a < minAxial) {
        minAxial = a;
        lo = i;
      } else if (a > maxAxial) {
        maxAxial = a;
        hi = i;
      }
    }
    if (lo < 0) continue;
    const int32_t o = forward ? lo : hi;
    const int32_t e = forward ? hi : lo;
    const int32_t walk = e >= o ? e - o + 1 : e + n + 1 - o;
    KvArray<KvArray<int32_t>> groups;
    groups.pushBack(KvArray<int32_t>());
    bool open = false;
    for (int32_t j = 0; j < walk; ++j) {
      const int32_t v = (o + j) % n;
      if (on[v]) continue;
      if (!open) {
        groups.pushBack(KvArray<int32_t>{v});
        open = true;
      } else {
        groups.lastWritable().pushBack(v);
      }
      const bool lastOfOpenChain = !closed && v == n - 1;
      if (!lastOfOpenChain && on[(v + 1) % n]) open = false;
    }
    for (int32_t j = 1; j <= n - walk; ++j)
      groups.writableAt(0).pushBack((e + j) % n);
    m_sideGroups[c] = groups;
  }
}
