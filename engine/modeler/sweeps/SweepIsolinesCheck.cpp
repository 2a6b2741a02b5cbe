#include "SweepIsolinesCheck.h"

#include <limits>
#include <utility>

#include "KvError.h"
#include "KvGeCoincidence.h"
#include "KvGeLine3d.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeParamInterval.h"
#include "KvGeSurface.h"

namespace {

// The coincidence test's own steps (interval comparisons); distances use the sweep's tolerance.
constexpr double kStepTolerance = 1e-9;
constexpr KvGeTolerance kUnitTolerance{1e-300, 1e-300};
constexpr KvGeTolerance kLengthTolerance{1e-10, 1e-10};

bool isStraightWithin(const KvGeCurve3d& curve, double tol) {
  KvGeLine3d line;
  return curve.isStraight(line, KvGeTolerance{tol, tol});
}

bool parallelByDefault(const KvGeVector3d& a, const KvGeVector3d& b) {
  KvGe::ErrorCondition status = KvGe::kOk;
  return a.parallelWithin(b, kvgeDefaultTolerance, status);
}

struct StartFrame {
  KvGePoint3d point;
  KvGeVector3d tangent;
  KvGeVector3d normal;
};

// The curve's start frame scaled by its length; false for a straight curve (or one without a
// start, which the caller has refused already).
bool startFrameOf(const KvGeCurve3d& curve, double tol, StartFrame& frame) {
  if (!curve.startPointIfBounded(frame.point)) return false;
  KvGeParamInterval interval;
  curve.getInterval(interval);
  const double lower = interval.lowerBound;
  KvGeVector3d derivatives[2];
  curve.evaluate(lower, 2, derivatives);
  const KvGeVector3d tangent = derivatives[0];
  KvGeVector3d bend = derivatives[1];
  if (!(bend.length() > tol)) {
    // No curvature at the start (an inflection, or a straight stretch): the direction in which
    // the curve leaves its tangent a third of the way along stands in for it.
    const double upper = interval.boundedAbove ? interval.upperBound : lower + 1.0;
    KvGeVector3d later[1];
    const KvGePoint3d q = curve.evaluate(lower + (upper - lower) / 3.0, 1, later);
    bend = later[0];
    if (parallelByDefault(tangent, later[0]) && q.distanceTo(frame.point) > tol) {
      bend = q - frame.point;
      if (parallelByDefault(tangent, bend)) return false;
    }
  }
  KvGeVector3d normal = tangent.cross(bend).cross(tangent);
  // A bend along the tangent leaves no plane to turn in: the start is straight.
  if (!(normal.length() > kUnitTolerance.equalVector)) return false;
  const double length = curve.length(kLengthTolerance);
  frame.tangent = tangent.unitCopy(kUnitTolerance) * length;
  frame.normal = normal.unitCopy(kUnitTolerance) * length;
  return true;
}

std::unique_ptr<KvGeNurbCurve3d> isolineAt(const KvGeNurbSurface& surface, bool constantU,
                                           double value) {
  auto curve = std::make_unique<KvGeNurbCurve3d>();
  if (constantU)
    surface.computeUIsoLine(value, *curve);
  else
    surface.computeVIsoLine(value, *curve);
  return curve;
}

}  // namespace

KvArray<KvGeMatrix3d> kvmdFrameAlignments(const KvGeCurve3d& curve1, const KvGeCurve3d& curve2,
                                          const KvGeTolerance& tol) {
  KvArray<KvGeMatrix3d> alignments;
  // Both curves need a start before either is looked at for straightness: a straight first
  // curve must not let an unbounded second one pass.
  KvGePoint3d start;
  for (const KvGeCurve3d* curve : {&curve1, &curve2})
    if (!curve->startPointIfBounded(start)) throw KvError(eInvalidInput, "infinity curve");
  StartFrame from, to;
  if (!startFrameOf(curve1, tol.equalPoint, from) || !startFrameOf(curve2, tol.equalPoint, to))
    return alignments;
  KvGeMatrix3d same, flipped;
  same.makeAlignment(from.point, from.tangent, from.normal, from.tangent.cross(from.normal),
                     to.point, to.tangent, to.normal, to.tangent.cross(to.normal));
  flipped.makeAlignment(from.point, from.tangent, from.normal, from.tangent.cross(from.normal),
                        to.point, to.tangent, -to.normal, to.tangent.cross(-to.normal));
  alignments.pushBack(same);
  alignments.pushBack(flipped);
  return alignments;
}

SweepIsolinesCheck::SweepIsolinesCheck(KvArray<KvGeSurface*>& surfaces,
                                       const KvArray<const KvGeCurve3d*>& contour,
                                       const KvGeTolerance& tol, int32_t n, int32_t m)
    : surfaces_(&surfaces) {
  // The check owns the surfaces from here on, also when it cannot be made.
  try {
    if (surfaces.length() != contour.length())
      throw KvError(eInvalidInput, "iSurfaces.size() == iContour.size()");
    // The samples are spaced by the box divided by n - 1.
    if (n < 2) throw KvError(eInvalidInput, "iNumSamples >= 2");
    // Every record reads its contour curve, the straight ones too.
    for (int32_t i = 0; i < contour.length(); ++i)
      if (!contour[i]) throw KvError(eInvalidInput, "iContour[i] is null");
    compute(contour, tol, n, m);
  } catch (...) {
    rows_.clear();
    releaseSurfaces();
    throw;
  }
}

SweepIsolinesCheck::~SweepIsolinesCheck() {
  rows_.clear();
  releaseSurfaces();
}

SweepIsolineRows SweepIsolinesCheck::takeRows() { return std::exchange(rows_, {}); }

void SweepIsolinesCheck::releaseSurfaces() {
  if (!surfaces_) return;
  for (int32_t i = 0; i < surfaces_->length(); ++i)
    delete (*surfaces_)[i];
  surfaces_->clear();
  surfaces_ = nullptr;
}

void SweepIsolinesCheck::compute(const KvArray<const KvGeCurve3d*>& contour,
                                 const KvGeTolerance& tol, int32_t n, int32_t m) {
  const int32_t count = contour.length();
  const double pointTol = tol.equalPoint;
  // Every record exists from the start, so that the records an early end leaves alone read as
  // never compared.
  rows_.resize(n);
  for (auto& row : rows_) {
    row.reserve(count);
    for (int32_t i = 0; i < count; ++i)
      row.push_back(std::make_unique<SweepIsolineRecord>());
  }
  // The NURBS form of each surface, made on first use and the same for every sample.
  std::vector<std::unique_ptr<KvGeNurbSurface>> nurbs(count);
  for (int32_t s = 0; s < n; ++s) {
    for (int32_t i = 0; i < count; ++i) {
      SweepIsolineRecord& record = *rows_[s][i];
      const KvGeCurve3d& curve = *contour[i];
      if (isStraightWithin(curve, pointTol)) {
        record.matched = true;
        continue;
      }
      const KvGeSurface* surface = (*surfaces_)[i];
      if (!nurbs[i] && surface) nurbs[i].reset(kvgeConvertSurfaceToNurbs(*surface, tol, false));
      if (!nurbs[i]) {
        // No NURBS form to take isolines from: the record cannot match.
        record.deviation = std::numeric_limits<double>::infinity();
        continue;
      }
      KvGeParamInterval u, v;
      nurbs[i]->getEnvelope(u, v);
      const double us = u.lowerBound + (u.upperBound - u.lowerBound) / (n - 1) * s;
      const double vs = v.lowerBound + (v.upperBound - v.lowerBound) / (n - 1) * s;
      const std::unique_ptr<KvGeNurbCurve3d> vIso = isolineAt(*nurbs[i], false, vs);
      const std::unique_ptr<KvGeNurbCurve3d> uIso = isolineAt(*nurbs[i], true, us);
      for (int32_t pass = 0; pass < 2 && !record.matched; ++pass) {
        KvGeNurbCurve3d v1(*vIso), v2(*vIso), u1(*uIso), u2(*uIso);
        if (pass == 1) {
          v1.reverseParam();
          v2.reverseParam();
          u1.reverseParam();
          u2.reverseParam();
        }
        const KvArray<KvGeMatrix3d> a = isStraightWithin(v1, pointTol)
                                            ? KvArray<KvGeMatrix3d>()
                                            : kvmdFrameAlignments(v1, curve, tol);
        const KvArray<KvGeMatrix3d> b = isStraightWithin(u1, pointTol)
                                            ? KvArray<KvGeMatrix3d>()
                                            : kvmdFrameAlignments(u1, curve, tol);
        if (a.isEmpty() && b.isEmpty()) return;
        record.deviation = std::numeric_limits<double>::infinity();
        struct Candidate {
          const KvGeNurbCurve3d* curve;
          const KvGeMatrix3d* alignment;
          const KvGeNurbCurve3d* source;
        };
        std::vector<Candidate> candidates;
        if (!a.isEmpty()) {
          candidates.push_back({&v1, &a[0], vIso.get()});
          candidates.push_back({&v2, &a[1], vIso.get()});
        }
        if (!b.isEmpty()) {
          candidates.push_back({&u1, &b[0], uIso.get()});
          candidates.push_back({&u2, &b[1], uIso.get()});
        }
        for (const Candidate& c : candidates) {
          if (record.matched) break;
          KvGeNurbCurve3d aligned(*c.curve);
          aligned.transformBy(*c.alignment);
          record.isoline = std::make_unique<KvGeNurbCurve3d>(*c.source);
          record.matched = kvgeCurves3dCoincide(&aligned, &curve, nullptr, kStepTolerance, tol,
                                                false, m, nullptr, nullptr, &record.deviation);
        }
      }
    }
  }
}
