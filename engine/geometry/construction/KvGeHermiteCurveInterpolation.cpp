#include "KvGeHermiteCurveInterpolation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "KvError.h"
#include "KvGeAnalyticSurfaceSupport.h"
#include "KvGeAllocator.h"
#include "KvGeLightNurbCurve.h"
#include "KvGePeriodicParams.h"

namespace KvGeHermiteCurveInterpolation {

namespace {

constexpr double kNoParameter = -1e100;

bool isSaneValue(double x) { return std::isfinite(x) && std::fabs(x) < 1e300; }

}  // namespace

template <int N>
void Sample<N>::setEvaluated(const double* newValues, const double* newDerivatives) {
  std::memcpy(values, newValues, sizeof(values));
  std::memcpy(derivatives, newDerivatives, sizeof(derivatives));
  needsEvaluation = false;
  justEvaluated = true;
}

template <int N>
bool SourceCurve2<N>::getComponentPeriod(int32_t, KvGeParamInterval& range, bool& periodic) const {
  range = KvGeParamInterval();
  range.tolerance = 1e-12;
  periodic = false;
  return false;
}

template <int N>
int32_t SourceCurve<N>::evaluateSample(Sample<N>& sample, const double* prediction,
                                       const Sample<N>* previous, const Sample<N>*) {
  if (!sample.needsEvaluation && (sample.samePrevious || !dependsOnPrevious())) return 0;
  setPrevious(previous, previous ? previous->values : nullptr);
  double buffer[2 * N];
  if (const int32_t result = evaluate(sample.parameter, buffer, prediction)) return result;
  sample.setEvaluated(buffer, buffer + N);
  return 0;
}

template <int N>
int32_t SourceCurve<N>::estimateSampleError(Sample<N>& sample, double& error,
                                            const double* prediction, const Sample<N>* previous,
                                            const Sample<N>*) {
  bool ready = !(sample.needsEvaluation || (!sample.samePrevious && dependsOnPrevious()));
  const bool wasReady = ready;
  double buffer[2 * N];
  if (ready) {
    std::memcpy(buffer, sample.values, sizeof(sample.values));
    std::memcpy(buffer + N, sample.derivatives, sizeof(sample.derivatives));
  }
  setPrevious(previous, previous ? previous->values : nullptr);
  const int32_t result = estimateError(sample.parameter, error, prediction, ready, buffer);
  if (result == 0 && ready && !wasReady) sample.setEvaluated(buffer, buffer + N);
  return result;
}

template <int N>
Interpolator<N>::Interpolator() {
  for (int k = 0; k < N; ++k) {
    periodic_[k] = false;
    lo_[k] = 0.0;
    hi_[k] = 0.0;
  }
}

template <int N>
void Interpolator<N>::setSource(SourceCurve2<N>* source) {
  source_ = source;
  if (!source) return;
  KvGeParamInterval interval;
  source->getInterval(interval);
  lower_ = interval.boundedBelow ? interval.lowerBound : -1e100;
  upper_ = interval.boundedAbove ? interval.upperBound : 1e100;
  for (int k = 0; k < N; ++k) {
    KvGeParamInterval range;
    range.tolerance = 1e-12;
    bool periodic = false;
    source->getComponentPeriod(k, range, periodic);
    lo_[k] = range.boundedBelow ? range.lowerBound : -1e100;
    hi_[k] = range.boundedAbove ? range.upperBound : 1e100;
    periodic_[k] = periodic;
  }
}

template <int N>
void Interpolator<N>::wrapIntoPeriod(double* values) const {
  for (int k = 0; k < N; ++k)
    if (periodic_[k]) values[k] = kvgeWrapIntoPeriodRange(values[k], lo_[k], hi_[k]);
}

template <int N>
void Interpolator<N>::unwrapTowards(const double* reference, double* values) const {
  for (int k = 0; k < N; ++k)
    if (periodic_[k]) values[k] = kvgeWrapPeriodic(values[k], reference[k], hi_[k] - lo_[k]);
}

template <int N>
typename Interpolator<N>::Position Interpolator<N>::findPending(double t) const {
  for (int32_t i = pending_.length() - 1; i >= 0; --i)
    if (pending_[i].parameter >= t) return {i, pending_[i].parameter == t};
  return {-1, false};
}

template <int N>
Sample<N> Interpolator<N>::prepareSample(double t, const Sample<N>* previous,
                                         Position& position) const {
  position = findPending(t);
  Sample<N> record;
  if (position.exact) {
    record = pending_[position.index];
    record.needsEvaluation = false;
    record.justEvaluated = false;
    record.samePrevious = previous && record.previousParameter == previous->parameter;
    return record;
  }
  std::memset(static_cast<void*>(&record), 0, sizeof(record));
  record.parameter = t;
  record.previousParameter = previous ? previous->parameter : kNoParameter;
  record.needsEvaluation = true;
  return record;
}

template <int N>
bool Interpolator<N>::storeSample(int32_t sourceStatus, const Sample<N>* previous,
                                  Sample<N>& record, Position& position) {
  if (sourceStatus != 0) {
    status_ = sourceStatus;
    return false;
  }
  if (record.needsEvaluation) return false;
  if (record.justEvaluated)
    record.previousParameter = previous ? previous->parameter : kNoParameter;
  if (position.index >= 0 && pending_[position.index].parameter == record.parameter) {
    pending_[position.index] = record;
  } else {
    pending_.insertAt(position.index + 1, record);
    ++position.index;
  }
  return true;
}

template <int N>
bool Interpolator<N>::evaluateKnot(double t, const double* prediction, const Sample<N>* previous,
                                   const Sample<N>* next) {
  Position position;
  Sample<N> record = prepareSample(t, previous, position);
  const int32_t result = source_->evaluateSample(record, prediction, previous, next);
  record.isKnot = true;
  return storeSample(result, previous, record, position);
}

template <int N>
int32_t Interpolator<N>::topPendingKnot() const {
  for (int32_t i = pending_.length() - 1; i >= 0; --i)
    if (pending_[i].isKnot) return i;
  return -1;
}

template <int N>
void Interpolator<N>::acceptPending() {
  while (pending_.length() > 0) {
    const Sample<N> record = pending_[pending_.length() - 1];
    pending_.resize(pending_.length() - 1);
    accepted_.pushBack(record);
    if (record.isKnot) break;
  }
  if (accepted_.length() > 0) wrapIntoPeriod(accepted_[accepted_.length() - 1].values);
}

template <int N>
bool Interpolator<N>::checkPoint(double t, const Sample<N>& a, const Sample<N>& b,
                                 double* prediction, bool keep) {
  wrapIntoPeriod(prediction);
  Position position;
  Sample<N> record = prepareSample(t, &a, position);
  double error = 1e20;
  const int32_t result = source_->estimateSampleError(record, error, prediction, &a, &b);
  if (keep) {
    storeSample(result, &a, record, position);
  } else if (result != 0) {
    status_ = result;
  }
  if (result != 0) return false;
  // A NaN error, which no comparison exceeds, fails too: nothing shows the segment is close.
  return error <= 1.0;
}

template <int N>
bool Interpolator<N>::checkSegment(const Sample<N>& a, const Sample<N>& b, double* midPrediction) {
  const double ta = a.parameter, tb = b.parameter;
  const double h = tb - ta, g = h / 3.0;
  double b0[N], b1[N], b2[N], b3[N], slope[N];
  for (int k = 0; k < N; ++k) {
    b0[k] = a.values[k];
    b1[k] = a.values[k] + g * a.derivatives[k];
    b2[k] = b.values[k] - g * b.derivatives[k];
    b3[k] = b.values[k];
    slope[k] = (3.0 / h) * (b.values[k] - a.values[k]) - (a.derivatives[k] + b.derivatives[k]);
  }
  const double mid = (ta + tb) / 2.0;
  for (int k = 0; k < N; ++k) {
    midPrediction[k] = (b0[k] + 3.0 * b1[k] + 3.0 * b2[k] + b3[k]) / 8.0;
    midPrediction[N + k] = (a.derivatives[k] + 2.0 * slope[k] + b.derivatives[k]) / 4.0;
  }
  double prediction[2 * N];
  std::memcpy(prediction, midPrediction, sizeof(prediction));
  if (!checkPoint(mid, a, b, prediction)) return false;
  std::memcpy(midPrediction, prediction, sizeof(prediction));
  for (int k = 0; k < N; ++k) {
    prediction[k] = (b0[k] + 9.0 * b1[k] + 27.0 * b2[k] + 27.0 * b3[k]) / 64.0;
    prediction[N + k] = (a.derivatives[k] + 6.0 * slope[k] + 9.0 * b.derivatives[k]) / 16.0;
  }
  if (!checkPoint((tb + mid) / 2.0, a, b, prediction)) return false;
  for (int k = 0; k < N; ++k) {
    prediction[k] = (27.0 * b0[k] + 27.0 * b1[k] + 9.0 * b2[k] + b3[k]) / 64.0;
    prediction[N + k] = (9.0 * a.derivatives[k] + 6.0 * slope[k] + b.derivatives[k]) / 16.0;
  }
  if (!checkPoint((ta + mid) / 2.0, a, b, prediction)) return false;
  const double width = upper_ - lower_;
  const double grid = double(gridSize_);
  // The margins keep grid points that coincide with the segment's ends out.
  const double first = std::ceil((ta - lower_) / width * grid + 1e-9);
  const double last = std::floor((tb - lower_) / width * grid - 1e-9);
  for (double j = first; j <= last; j += 1.0) {
    const double s = j / grid;
    const double t = (1.0 - s) * lower_ + s * upper_;
    const double u = (t - ta) / h, w = 1.0 - u;
    for (int k = 0; k < N; ++k) {
      prediction[k] =
          w * w * w * b0[k] + 3.0 * u * w * w * b1[k] + 3.0 * u * u * w * b2[k] + u * u * u * b3[k];
      prediction[N + k] =
          w * w * a.derivatives[k] + 2.0 * u * w * slope[k] + u * u * b.derivatives[k];
    }
    if (!checkPoint(t, a, b, prediction)) return false;
  }
  // The count is capped so that a wild setting cannot make one segment cost without bound.
  const int32_t probes = std::min(segmentProbes_, int32_t(256));
  for (int32_t j = 1; j < probes; ++j) {
    if ((4 * j) % probes == 0) continue;  // a quarter point, checked above
    const double u = double(j) / probes, w = 1.0 - u;
    for (int k = 0; k < N; ++k) {
      prediction[k] =
          w * w * w * b0[k] + 3.0 * u * w * w * b1[k] + 3.0 * u * u * w * b2[k] + u * u * u * b3[k];
      prediction[N + k] =
          w * w * a.derivatives[k] + 2.0 * u * w * slope[k] + u * u * b.derivatives[k];
    }
    if (!checkPoint(ta + u * h, a, b, prediction, false)) return false;
  }
  return true;
}

template <int N>
void Interpolator<N>::dropAuxiliarySamples() {
  int32_t kept = 0;
  for (int32_t i = 0; i < accepted_.length(); ++i)
    if (accepted_[i].isKnot) accepted_[kept++] = accepted_[i];
  accepted_.resize(kept);
}

template <int N>
void Interpolator<N>::normalizePeriodicComponents() {
  double shift[N];
  bool any = false;
  for (int k = 0; k < N; ++k) {
    shift[k] = 0.0;
    if (!periodic_[k]) continue;
    double least = 1e100, most = -1e100;
    for (int32_t i = 0; i < accepted_.length(); ++i) {
      least = std::fmin(least, accepted_[i].values[k]);
      most = std::fmax(most, accepted_[i].values[k]);
    }
    // A point a little below the middle of the values (or of one period when they spread
    // wider) decides by how many periods the whole set moves.
    const double reference = least + std::fmin(hi_[k] - lo_[k], most - least) * 0.4798462645147567;
    if (reference < lo_[k] || reference > hi_[k])
      shift[k] = kvgeWrapIntoPeriodRange(reference, lo_[k], hi_[k]) - reference;
    any = true;
  }
  if (!any || accepted_.length() == 0) return;
  for (int32_t i = 0; i < accepted_.length(); ++i)
    for (int k = 0; k < N; ++k)
      accepted_[i].values[k] += shift[k];
}

template <int N>
int32_t Interpolator<N>::run() {
  if (!source_) kvgeRaiseWithText(eInvalidInput, "source not set");
  if (!std::isfinite(lower_) || !std::isfinite(upper_) || std::fabs(lower_) > 1e100 ||
      std::fabs(upper_) > 1e100 || !(lower_ < upper_))
    kvgeRaiseWithText(eInvalidInput, "Invalid interpolation interval");
  status_ = kHermiteOk;
  // An end the source reports as done yet leaves unevaluated is no sample: refused rather than
  // a success without knots.
  if (!evaluateKnot(lower_, nullptr, nullptr, nullptr)) {
    if (status_ != 0) return status_;
    kvgeRaiseWithText(eInvalidInput, "Invalid interpolation sample");
  }
  const Sample<N> first = pending_[0];
  if (!evaluateKnot(upper_, nullptr, &first, nullptr)) {
    if (status_ != 0) return status_;
    kvgeRaiseWithText(eInvalidInput, "Invalid interpolation sample");
  }
  // A source whose ends are not numbers would pass every check (no comparison with NaN fails)
  // or split until the step gives out; it is refused before the loop.
  for (int32_t i = 0; i < pending_.length(); ++i)
    for (int k = 0; k < N; ++k)
      if (!isSaneValue(pending_[i].values[k]) || !isSaneValue(pending_[i].derivatives[k]))
        kvgeRaiseWithText(eInvalidInput, "Invalid interpolation sample");
  acceptPending();
  while (pending_.length() > 0) {
    if (uint64_t(pending_.length()) + uint64_t(accepted_.length()) > sampleLimit_) {
      pending_.clear();
      accepted_.clear();
      return kHermiteTooManySamples;
    }
    const Sample<N> front = accepted_[accepted_.length() - 1];
    const int32_t target = topPendingKnot();
    if (target < 0) break;
    const double ta = front.parameter;
    const double tb = pending_[target].parameter;
    double prediction[2 * N];
    for (int k = 0; k < N; ++k) {
      prediction[k] = front.values[k] + (tb - ta) * front.derivatives[k];
      prediction[N + k] = front.derivatives[k];
    }
    if (!evaluateKnot(tb, prediction, &front, nullptr)) {
      if (status_ != 0) return status_;
    }
    Sample<N> next = pending_[topPendingKnot()];
    unwrapTowards(front.values, next.values);
    if ((tb - ta) / (upper_ - lower_) <= 1e-12) {
      status_ = kHermiteStepTooSmall;
      return status_;
    }
    double midPrediction[2 * N];
    if (checkSegment(front, next, midPrediction)) {
      acceptPending();
      std::memcpy(accepted_[accepted_.length() - 1].values, next.values, sizeof(next.values));
    } else if (status_ == 0) {
      const double mid = (ta + tb) / 2.0;
      if (!(ta < mid && mid < tb)) return kHermiteStepTooSmall;
      evaluateKnot(mid, midPrediction, &front, &next);
    }
    if (status_ != 0) return status_;
  }
  dropAuxiliarySamples();
  normalizePeriodicComponents();
  return kHermiteOk;
}

template <int N>
int32_t Interpolator<N>::getResult(KvGeLightNurbCurve& curve, int32_t c0, int32_t c1,
                                   int32_t c2) const {
  curve.clear();
  if (!curve.allocator) curve.allocator = &kvgeTheArrayBufferAllocator;
  const int32_t n = accepted_.length();
  if (n < 2) return -1;
  const auto component = [](const double* data, int32_t c) {
    return c >= 0 && c < N ? data[c] : 0.0;
  };
  // Written straight into the blocks of the curve's allocator, which releaseToNurbCurve3d can
  // then hand to the public curve as they are.
  const KvGeLightNurbCurve::Arrays arrays = curve.allocateArrays(2 * n + 4, 2 * n, 0);
  double* knots = arrays.knots;
  std::fill_n(knots, 4, accepted_[0].parameter);
  for (int32_t j = 1; j + 1 < n; ++j)
    std::fill_n(knots + 2 * j + 2, 2, accepted_[j].parameter);
  std::fill_n(knots + 2 * n, 4, accepted_[n - 1].parameter);
  KvGePoint3d* points = arrays.controlPoints;
  const auto pointOf = [&](int32_t j) {
    const double* v = accepted_[j].values;
    return KvGePoint3d(component(v, c0), component(v, c1), component(v, c2));
  };
  const auto derivativeOf = [&](int32_t j) {
    const double* d = accepted_[j].derivatives;
    return KvGeVector3d(component(d, c0), component(d, c1), component(d, c2));
  };
  points[0] = pointOf(0);
  for (int32_t j = 1; j < n; ++j) {
    const double third = (accepted_[j].parameter - accepted_[j - 1].parameter) / 3.0;
    points[2 * j - 1] = pointOf(j - 1) + derivativeOf(j - 1) * third;
    points[2 * j] = pointOf(j) - derivativeOf(j) * third;
  }
  points[2 * n - 1] = pointOf(n - 1);
  return 0;
}

template struct Sample<3>;
template struct Sample<5>;
template struct Sample<9>;
template class SourceCurve2<3>;
template class SourceCurve2<5>;
template class SourceCurve2<9>;
template class SourceCurve<3>;
template class SourceCurve<5>;
template class SourceCurve<9>;
template class Interpolator<3>;
template class Interpolator<5>;
template class Interpolator<9>;

}  // namespace KvGeHermiteCurveInterpolation
