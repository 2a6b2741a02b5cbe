#include "AcisSubtypeCores.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "AcisFile.h"
#include "AcisNurbsMakers.h"
#include "AcisRecordGeometry.h"
#include "KvGeNurbSurface.h"
#include "KvGeSurface.h"
#include "KvGeTolerance.h"

namespace ACIS {

namespace {

const EnumEntry kFallbackExtendWords[] = {
    {"UNEXTENDED", 0}, {"EXTENDED_G1", 1}, {"VERSION_212_G2", 2}};
const EnumTable kFallbackExtendType = {kFallbackExtendWords, 3};

// The length of an interval bounded at both ends; -1 for any other.
double boundedLength(const Interval& range) {
  return range.boundedBelow && range.boundedAbove ? range.upper - range.lower : -1.0;
}

// Moves the knots of one direction linearly from their own range onto [lower, lower + length].
void mapKnots(std::vector<double>& knots, double lower) {
  if (knots.empty()) return;
  const double shift = lower - knots.front();
  for (double& k : knots)
    k += shift;
}

// At level "summary" the approximation made from the member's fields is laid on the ranges the
// file's summary gives, when those are the same length shifted by whole periods.
void alignWithSummary(std::vector<double>& knots, const Interval& summary) {
  if (knots.size() < 2) return;
  const double length = knots.back() - knots.front();
  const double summaryLength = boundedLength(summary);
  if (std::fabs(summaryLength - length) > 1e-10 || length <= 0.0) return;
  double lower = summary.lower;
  const double target = knots.front();
  if (std::fabs(lower - target) <= 1e-10) return;
  // Whole periods towards the knots' own start, bounded so that a huge offset cannot spin.
  const double periods = std::round((target - lower) / length);
  if (!std::isfinite(periods) || std::fabs(periods) > 1e9) return;
  lower += periods * length;
  if (std::fabs(lower - target) <= 1e-10) mapKnots(knots, summary.lower);
}

// A spine degree beyond what any file holds would only multiply the knot insertions.
constexpr int32_t kMaxSweepDegree = 32;

// One row of the swept net in Cartesian form: the projections along the spine move points, not
// homogeneous coordinates.
struct SweepRow {
  std::vector<KvGePoint3d> points;
  std::vector<double> weights;
};

SweepRow sweepRowOf(const ABc_NURBSCurve& section) {
  SweepRow row;
  const AUXpPoint* c = section.controlPoints();
  for (int32_t j = 0; j < section.numControlPoints(); ++j) {
    row.points.push_back(c[j].point());
    row.weights.push_back(c[j].w);
  }
  return row;
}

bool sameSectionForm(const ABc_NURBSCurve& a, const ABc_NURBSCurve& b) {
  if (a.numControlPoints() != b.numControlPoints() || a.numKnots() != b.numKnots() ||
      a.order() != b.order())
    return false;
  const double* ka = a.knots()->knots();
  const double* kb = b.knots()->knots();
  const double tol = 1e-9 * std::max(1.0, std::fabs(a.endParam() - a.startParam()));
  for (int32_t i = 0; i < a.numKnots(); ++i)
    if (!(std::fabs(ka[i] - kb[i]) <= tol)) return false;
  return true;
}

// The plane of the polygon's corner B between the edges from A and to C: spanned by the
// triangle's normal and the bisector of the two edges, or normal to A - B where the edges run
// straight on.
KvGeVector3d sweepCornerNormal(const KvGePoint3d& a, const KvGePoint3d& b, const KvGePoint3d& c) {
  const KvGeVector3d ab = a - b, cb = c - b;
  const double lab = ab.length(), lcb = cb.length();
  if (lab > kvgeDefaultTolerance.equalPoint && lcb > kvgeDefaultTolerance.equalPoint) {
    const KvGeVector3d bisector = ab * (1.0 / lab) + cb * (1.0 / lcb);
    const KvGeVector3d normal = cb.cross(ab).cross(bisector);
    if (bisector.length() > kvgeDefaultTolerance.equalPoint &&
        normal.length() > kvgeDefaultTolerance.equalVector)
      return normal;
  }
  return ab;
}

// Every point of the row moved along the unit edge direction from a to b onto the corner plane
// at b; false where the edge is too short or runs inside the plane.
bool carryRow(const SweepRow& from, const KvGePoint3d& a, const KvGePoint3d& b,
              const KvGePoint3d& c, SweepRow& to) {
  KvGeVector3d d = b - a;
  if (!(d.length() > kvgeDefaultTolerance.equalPoint)) return false;
  d = d * (1.0 / d.length());
  const KvGeVector3d normal = sweepCornerNormal(a, b, c);
  const double along = d.dotProduct(normal);
  if (!(std::fabs(along) > kvgeDefaultTolerance.equalVector)) return false;
  to = from;
  for (KvGePoint3d& q : to.points)
    q = q + d * ((b - q).dotProduct(normal) / along);
  return true;
}

// The number of knots of the vector within the tolerance of value.
int32_t knotMultiplicity(const ABc_KnotVector& knots, double value, double tol) {
  int32_t count = 0;
  for (int32_t i = 0; i < knots.numKnots(); ++i)
    if (std::fabs(knots.knots()[i] - value) <= tol) ++count;
  return count;
}

bool validRange(const Interval& range) {
  return range.boundedBelow && range.boundedAbove && !(range.lower > range.upper);
}

}  // namespace

bool SplSurBase::rangesValid() const { return validRange(uRange) && validRange(vRange); }

void SplSurBase::checkRangesOnRead(const File* document) const {
  ABAuditInfo* sink = document ? document->auditSink() : nullptr;
  if (!sink || rangesValid()) return;
  sink->note("Spl_sur: Spl_sur - invalid interval : Object discarded");
  if (sink->strict) throw ABException(11, "spline surface with an invalid interval");
}

void SplSurBase::checkRangesOnWrite(const File* document) const {
  const ABAuditInfo* sink = document ? document->auditSink() : nullptr;
  if (sink && sink->strict && !rangesValid())
    throw ABException(11, "spline surface with an invalid interval");
}

void SplSurBase::audit(ABAuditInfo& sink, int32_t number) const {
  ++sink.checked;
  if (level == Enum::kLevelFull || level == Enum::kLevelSummary || rangesValid()) return;
  sink.reportFixable("Spl_sur: Line " + std::to_string(number) + ". Invalid interval");
}

std::unique_ptr<ABc_NURBSCurve> SplSurSubtype::crossSectionCurve(const ABc_NURBSCurve&,
                                                                 double) const {
  throw ABException(5, subtypeName(subtypeVersion) + " has no cross section");
}

std::unique_ptr<ABc_NURBSSurface> SplSurSubtype::sweepCrossSections(
    const ABc_NURBSCurve& spineIn) const {
  const ABc_KnotVector* given = spineIn.knots();
  if (!given || spineIn.numControlPoints() < 2) return nullptr;
  const int32_t p = given->order() - 1;
  if (p < 1 || p > kMaxSweepDegree) return nullptr;
  const double tol = 1e-8 * std::fabs(spineIn.endParam() - spineIn.startParam());
  std::vector<double> distinct;
  for (int32_t i = 0; i < given->numKnots(); ++i)
    if (distinct.empty() || given->knots()[i] - distinct.back() > tol)
      distinct.push_back(given->knots()[i]);
  if (distinct.size() < 2) return nullptr;

  ABc_NURBSCurve spine(spineIn);
  for (size_t k = 1; k + 1 < distinct.size(); ++k) {
    int32_t multiplicity = knotMultiplicity(*spine.knots(), distinct[k], tol);
    for (int32_t step = 0; multiplicity % p != 0 && step < p; ++step, ++multiplicity) {
      ABc_NURBSCurve refined(spine, distinct[k], spine.knots()->findSpan(distinct[k]));
      if (refined.numControlPoints() != spine.numControlPoints() + 1) return nullptr;
      spine = refined;
    }
  }
  const int32_t n = spine.numControlPoints();
  const size_t segments = distinct.size() - 1;
  // Clamped ends and every interior knot of multiplicity p: one Bezier segment per interval.
  if (n != int32_t(segments) * p + 1) return nullptr;

  std::vector<SweepRow> rows(static_cast<size_t>(n));
  std::unique_ptr<ABc_NURBSCurve> first;
  for (size_t s = 0; s <= segments; ++s) {
    std::unique_ptr<ABc_NURBSCurve> section = crossSectionCurve(spineIn, distinct[s]);
    if (!section || section->numControlPoints() < 2 || !section->knots()) return nullptr;
    if (first && !sameSectionForm(*first, *section)) return nullptr;
    rows[s * size_t(p)] = sweepRowOf(*section);
    if (!first) first = std::move(section);
  }

  const AUXpPoint* spinePoints = spine.controlPoints();
  for (size_t s = 0; s < segments && p >= 2; ++s) {
    const size_t base = s * size_t(p);
    std::vector<KvGePoint3d> poly(size_t(p) + 1);
    for (int32_t k = 0; k <= p; ++k)
      poly[size_t(k)] = spinePoints[base + size_t(k)].point();
    std::vector<SweepRow> forward(size_t(p) + 1), backward(size_t(p) + 1);
    forward[0] = rows[base];
    backward[size_t(p)] = rows[base + size_t(p)];
    for (int32_t k = 1; k <= p - 1; ++k)
      if (!carryRow(forward[size_t(k - 1)], poly[size_t(k - 1)], poly[size_t(k)],
                    poly[size_t(k + 1)], forward[size_t(k)]))
        return nullptr;
    for (int32_t k = p - 1; k >= 1; --k)
      if (!carryRow(backward[size_t(k + 1)], poly[size_t(k + 1)], poly[size_t(k)],
                    poly[size_t(k - 1)], backward[size_t(k)]))
        return nullptr;
    // A quadratic segment turns through the angle between its end tangents, which lie along
    // its first and last polygon edges.
    double weightFactor = 1.0;
    if (p == 2) {
      const KvGeVector3d t0 = poly[1] - poly[0], t1 = poly[2] - poly[1];
      if (t0.length() > 0.0 && t1.length() > 0.0) {
        const double c = std::clamp(t0.dotProduct(t1) / (t0.length() * t1.length()), -1.0, 1.0);
        weightFactor = std::cos(std::acos(c) / 2.0);
      }
    }
    const SweepRow& firstRow = rows[base];
    const SweepRow& lastRow = rows[base + size_t(p)];
    for (int32_t k = 1; k <= p - 1; ++k) {
      const double t = double(k) / double(p);
      SweepRow& row = rows[base + size_t(k)];
      const size_t m = firstRow.points.size();
      row.points.resize(m);
      row.weights.resize(m);
      for (size_t j = 0; j < m; ++j) {
        const KvGeVector3d f = forward[size_t(k)].points[j].asVector();
        const KvGeVector3d g = backward[size_t(k)].points[j].asVector();
        row.points[j] = KvGePoint3d::kOrigin + g * t + f * (1.0 - t);
        row.weights[j] = (t * lastRow.weights[j] + (1.0 - t) * firstRow.weights[j]) * weightFactor;
      }
    }
  }

  // u runs fastest in the net: row j of the spine holds the sections' points i + j·nu.
  const int32_t nu = first->numControlPoints();
  std::vector<AUXpPoint> net;
  net.reserve(size_t(nu) * size_t(n));
  for (const SweepRow& row : rows)
    for (size_t j = 0; j < row.points.size(); ++j)
      net.emplace_back(row.points[j], row.weights[j]);
  auto surface = std::make_unique<ABc_NURBSSurface>(net.data(), nu, n, first->knots()->knots(),
                                                    first->numKnots(), spine.knots()->knots(),
                                                    spine.numKnots());
  if (surface->numControlPointsU() != nu || surface->numControlPointsV() != n) return nullptr;
  return surface;
}

bool SplSurSubtype::makeNurbs(BS3_Surface& target) const {
  if (base.level != Enum::kLevelFull || base.approx.isNull()) return false;
  target = base.approx;
  return true;
}

bool SplSurSubtype::exactNurbs(KvGeNurbSurface& target) const {
  BS3_Surface form;
  if (!makeNurbs(form)) return false;
  const std::unique_ptr<KvGeSurface> surface = nurbsOfBsplineSurface(form);
  if (!surface) return false;
  target = *surface;
  return true;
}

const BS3_Surface* SplSurSubtype::surfaceApproximation() const {
  if (approximationCache_) return approximationCache_.get();
  auto made = std::make_unique<BS3_Surface>();
  if (base.level == Enum::kLevelFull && !base.approx.isNull()) {
    *made = base.approx;
  } else {
    if (!makeNurbs(*made) || made->isNull()) return nullptr;
    if (base.level == Enum::kLevelSummary) {
      alignWithSummary(made->uKnots, base.summary.range(true));
      alignWithSummary(made->vKnots, base.summary.range(false));
    }
  }
  approximationCache_ = std::move(made);
  return approximationCache_.get();
}

bool SplSurSubtype::makeFullApproximation() {
  const BS3_Surface* made = surfaceApproximation();
  if (!made) return false;
  const BS3_Surface copy = *made;
  base.approx = copy;
  base.level = Enum::kLevelFull;
  base.uClosure = copy.uForm;
  base.vClosure = copy.vForm;
  base.uSingularity = copy.uSing;
  base.vSingularity = copy.vSing;
  base.uRange = copy.range(true);
  base.vRange = copy.range(false);
  return true;
}

void SplSurSubtype::writeExactFallback(AUXStreamOut& out) {
  const BS3_Surface* made = surfaceApproximation();
  if (!made || made->uKnots.empty() || made->vKnots.empty())
    throw ABException(6, subtypeName(out.version()) + " without its approximation");
  SplSurBase fallback = base;
  fallback.level = Enum::kLevelFull;
  fallback.approx = *made;
  fallback.write(out, document_);
  if (out.version() >= 21500) out.writeLogical(kLogicalTF, false);
  if (out.version() >= 201) {
    out.writeInterval(boundedInterval(made->uKnots.front(), made->uKnots.back()));
    out.writeInterval(boundedInterval(made->vKnots.front(), made->vKnots.back()));
  }
  if (out.version() >= 21200) out.writeEnum(kFallbackExtendType, 0);
}

}  // namespace ACIS
