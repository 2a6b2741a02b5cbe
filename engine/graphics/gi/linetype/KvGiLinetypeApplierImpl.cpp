#include "KvGiLinetypeApplierImpl.h"

#include <algorithm>
#include <cmath>

#include "KvGeCurve3d.h"
#include "KvGeParamInterval.h"
#include "KvRaise.h"

namespace {

constexpr double kZero = 1e-10;

// A pattern with nothing to show is given one dot; an empty one becomes this shared pattern.
const KvGiLinetype& oneDotPattern() {
  static const KvGiLinetype dot = [] {
    KvGiLinetype pattern;
    append(pattern.elements(), KvGiLinetypeElement());
    pattern.setPatternLength(0.0);
    return pattern;
  }();
  return dot;
}

bool showsNothing(const KvGiLinetypeElement& e) {
  return e.length < 0.0 || ((e.flags & KvGiLinetypeElement::kShape) && std::fabs(e.length) <= kZero);
}

bool carriesSymbol(const KvGiLinetypeElement& e) {
  return (e.flags & (KvGiLinetypeElement::kShape | KvGiLinetypeElement::kText)) != 0;
}

}  // namespace

void KvGiLinetypeApplierImpl::assignLinetype(const KvGiLinetype& linetype, double scale) {
  linetype_ = linetype;
  scale_ = scale;
  analysis_.analysed = false;
}

void KvGiLinetypeApplierImpl::setLinetype(const KvGiLinetype& linetype, double scale) {
  assignLinetype(linetype, scale);
  const KvArray<KvGiLinetypeElement>& elements = linetype_.elements();
  for (int32_t i = 0; i < elements.length(); ++i)
    if (!showsNothing(elements[i])) return;
  if (elements.isEmpty()) {
    linetype_ = oneDotPattern();
  } else {
    insertAt(linetype_.elements(), 0, KvGiLinetypeElement());
  }
  linetype_.setPatternFlags(linetype_.patternFlags() & ~KvGiLinetype::kPatternLengthValid);
}

void KvGiLinetypeApplierImpl::analyse() {
  if (analysis_.analysed) return;
  const KvArray<KvGiLinetypeElement>& elements = linetype_.elements();
  double sum = 0.0;
  bool dashed = false;
  for (int32_t i = 0; i < elements.length(); ++i) {
    sum += std::fabs(elements[i].length);
    dashed = dashed || elements[i].length < 0.0 || carriesSymbol(elements[i]);
  }
  analysis_.dashSum = sum;
  analysis_.dashed = dashed;
  const double length = linetype_.patternLength();
  analysis_.patternLength = std::fabs(length) <= kZero ? sum : length;
  analysis_.lengthDiffers = std::fabs(analysis_.patternLength - sum) > kZero;
  analysis_.analysed = true;
}

double KvGiLinetypeApplierImpl::scaledDashSum() {
  analyse();
  return analysis_.dashSum * scale_;
}

bool KvGiLinetypeApplierImpl::hasVisibleDash() const {
  const KvArray<KvGiLinetypeElement>& elements = linetype_.elements();
  for (int32_t i = 0; i < elements.length(); ++i)
    if (elements[i].length > kZero) return true;
  return false;
}

double KvGiLinetypeApplierImpl::along(double from, double length) const {
  KvGeTolerance tolerance;
  // No deviation set (0) walks at the length tolerance: a zero tolerance would never converge.
  tolerance.equalPoint = tolerance.equalVector = deviation_ > 0.0 ? deviation_ : kZero;
  return curve_->paramAtLength(from, length, true, tolerance);
}

KvGiLinetypeApplierImpl::Prepared KvGiLinetypeApplierImpl::prepare(double lower, double upper) {
  if (upper - kZero < lower) return kDoNotCut;
  analyse();
  if (!analysis_.dashed) return kDoNotCut;
  KvGeTolerance tolerance;
  const double L = curve_->length(lower, upper, tolerance);
  const double P = analysis_.patternLength * scale_;
  effectiveScale_ = scale_;
  repetitions_ = 0;
  // A curve or pattern of infinite or NaN length (from a file) cannot be counted: one dash.
  if (!std::isfinite(L) || !std::isfinite(P)) return kTooMany;
  // A negative length or scale (from a file) makes no pattern either: its repetitions would
  // count down.
  if (P <= kZero) return kDoNotCut;
  if (P > L) return kDoNotCut;
  const KvArray<KvGiLinetypeElement>& elements = linetype_.elements();
  double t = 0.0;
  if (fitPattern_) {
    t = std::floor(L / P + 0.5);
    if (t == 1.0 && elements.length() == 2)
      t = 2.0;
    else if (t > kMaxRepetitions)
      return kTooMany;
    effectiveScale_ = scale_ * L / (P * t);
    startOffset_ = 0.0;
  } else {
    t = std::floor(L / P + kZero);
    if (t > kMaxRepetitions) return kTooMany;
    const double u = effectiveScale_ * elements.checkedAt(0).length;
    const double R = L - P * t;
    if (u > 0.0) {
      startOffset_ = (R + u) / 2.0;
    } else if (u < 0.0) {
      const double w = (R + u) / 2.0;
      startOffset_ = w >= 0.0 ? w : 2.0 * u - w;
    } else {
      const double A = effectiveScale_ * elements.checkedAt(1).length;
      startOffset_ = -(R + 2.0 * std::fabs(A)) / 2.0;
    }
  }
  // A stored pattern length other than its elements' makes the cutting run pass after pass over
  // the curve, each covering only the elements: those passes count against the same limit. (A
  // pass that covers nothing ends the cutting.)
  const bool repeatsPasses =
      analysis_.lengthDiffers && (fitPattern_ || elements.checkedAt(0).length >= 0.0);
  if (repeatsPasses) {
    const double perPass = analysis_.dashSum * effectiveScale_ * t;
    if (perPass > kZero && L / perPass * t > kMaxRepetitions) return kTooMany;
  }
  // Patterns and curves come from files: the elements one cut walks are bounded too.
  if (t * double(elements.length()) > kMaxElementsCut) return kTooMany;
  repetitions_ = static_cast<int32_t>(t);
  return kCut;
}

void KvGiLinetypeApplierImpl::cut(double lower, double upper) {
  const KvArray<KvGiLinetypeElement>& elements = linetype_.elements();
  const int32_t N = elements.length();
  const double end = upper;
  double cur = lower;
  int32_t countdown = 10;
  // Passes over a stored length longer than the elements may advance by very little each: the
  // elements walked in all of them stay within the same limit as one cut.
  double walked = 0.0;
  for (;;) {
    bool again = analysis_.lengthDiffers && (fitPattern_ || elements[0].length >= 0.0);
    const double passStart = cur;
    if (++walked > kMaxElementsCut) return;
    bool leave = false;
    for (int32_t n = 0; n < repetitions_ && !leave; ++n) {
      for (int32_t i = 0; i < N; ++i) {
        if (--countdown == 0) {
          if (taker_->regenAborted()) return;
          countdown = 10;
        }
        if (++walked > kMaxElementsCut) return;
        const KvGiLinetypeElement& e = elements[i];
        double next = cur;
        bool placed = false;
        if (n == 0 && i == 0) {
          if (startOffset_ > 0.0) {
            next = std::min(along(cur, startOffset_), end);
            if (cur < next) taker_->addDash(cur, next);
            placed = true;
          } else if (e.length < 0.0 && startOffset_ < 0.0) {
            next = along(cur, -startOffset_);
            startOffset_ = -startOffset_;
            placed = true;
          }
        }
        if (!placed && n == repetitions_ - 1 && i == N - 1 && startOffset_ < 0.0) {
          leave = true;
          break;
        }
        if (!placed && n == 0 && i == 1 && startOffset_ < 0.0) {
          next = along(cur, -startOffset_);
          placed = true;
        }
        if (!placed) {
          const double D = effectiveScale_ * e.length;
          if (D > kZero) {
            next = std::min(along(cur, D), end);
            if (next <= cur + kZero) next = end;
            if (cur < next) taker_->addDash(cur, next);
          } else if (D < -kZero) {
            next = along(cur, -D);
            if (next <= cur + kZero) next = end;
          } else {
            const KvGiLinetypeElement& previous = elements[i == 0 ? N - 1 : i - 1];
            const bool suppressed =
                (n > 0 || i > 0) && effectiveScale_ * previous.length > kZero;
            if (!suppressed && end - cur >= -kZero) taker_->addDot(cur);
            next = cur;
          }
        }
        if (carriesSymbol(e) && next <= end) {
          KvGiLinetypeElement scaled = e;
          scaled.shapeScale *= effectiveScale_;
          scaled.shapeOffset.x *= effectiveScale_;
          scaled.shapeOffset.y *= effectiveScale_;
          taker_->addElement(next, scaled);
        }
        cur = next;
        if (next >= end) {
          again = false;
          leave = true;
          break;
        }
      }
    }
    // The tail of the pass: the other half of the start offset.
    if (startOffset_ > 0.0) {
      double next = along(cur, startOffset_);
      if (elements[0].length < 0.0) next = along(next, startOffset_);
      next = std::min(next, end);
      if (cur < next) taker_->addDash(cur, next);
      cur = next;
    } else if (startOffset_ < 0.0) {
      const double next = std::min(along(cur, -startOffset_), end);
      taker_->addDot(next);
      cur = next;
    }
    if (!again) return;
    // A pass that moved nothing would repeat for ever.
    if (!(cur > passStart + kZero) || cur >= end) return;
  }
}

bool KvGiLinetypeApplierImpl::applyToCurve(const KvGeCurve3d& curve, SegTaker& taker,
                                           int32_t fitMode) {
  KvGeParamInterval interval;
  curve.getInterval(interval);
  if (!interval.isBounded()) kvThrowError(eDegenerateGeometry);
  const double lower = interval.lowerBound, upper = interval.upperBound;
  curve_ = &curve;
  taker_ = &taker;
  switch (fitMode) {
    case kFitWhenClosed: fitPattern_ = curve.isClosed(); break;
    case kFitAlways: fitPattern_ = true; break;
    case kFitNever: fitPattern_ = false; break;
    default: break;
  }
  const Prepared prepared = prepare(lower, upper);
  if (prepared == kCut) {
    cut(lower, upper);
    return true;
  }
  if (prepared == kDoNotCut && !hasVisibleDash()) return false;
  if (upper - lower <= kZero)
    taker.addDot(lower);
  else
    taker.addDash(lower, upper);
  return true;
}
