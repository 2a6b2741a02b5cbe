#include "KvGeCurvePairIntersector2d.h"

#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"

KvGeCurvePairIntersector2d::KvGeCurvePairIntersector2d() = default;
KvGeCurvePairIntersector2d::~KvGeCurvePairIntersector2d() = default;

void KvGeCurvePairIntersector2d::setCurve(int32_t index, const KvGeCurve2d* curve,
                                          const KvGeRange& range, bool useAsGiven) {
  if (index != 0 && index != 1) return;
  curves_[index] = curve;
  embedded_[index].reset();
  // A curve whose class cannot embed itself, or whose query raises, is left out here and turns
  // the run into an undecided answer: setting up never throws either.
  try {
    if (curve) embedded_[index].reset(curve->makeEmbedded3dCurve());
    intersector_.setCurve(index, embedded_[index].get(), range, useAsGiven);
  } catch (...) {
    embedded_[index].reset();
    intersector_.setCurve(index, nullptr, range, true);
  }
}

bool KvGeCurvePairIntersector2d::run() {
  if (!embedded_[0] || !embedded_[1]) {
    intersector_.results().clear();
    return false;
  }
  return intersector_.run();
}
