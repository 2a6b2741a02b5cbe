#include "AcisSubtypeCores.h"

#include <cmath>

#include "AcisRecordGeometry.h"
#include "KvGeNurbSurface.h"
#include "KvGeSurface.h"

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

}  // namespace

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
  fallback.write(out);
  if (out.version() >= 21500) out.writeLogical(kLogicalTF, false);
  if (out.version() >= 201) {
    out.writeInterval(boundedInterval(made->uKnots.front(), made->uKnots.back()));
    out.writeInterval(boundedInterval(made->vKnots.front(), made->vKnots.back()));
  }
  if (out.version() >= 21200) out.writeEnum(kFallbackExtendType, 0);
}

}  // namespace ACIS
