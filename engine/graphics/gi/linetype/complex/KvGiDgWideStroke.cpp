#include "KvGiDgWideStroke.h"

#include <cmath>
#include <new>
#include <numbers>

#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeParamInterval.h"
#include "KvGiDgCurveOps.h"
#include "KvGiDgLinetypeRecord.h"
#include "KvRaise.h"

namespace {
constexpr double kDgWidthTol = 1e-5;
constexpr double kDgLenTol = 1e-10;
// Round caps sampled by the deviation: a bound that keeps a tiny deviation on a wide stroke from
// asking for unbounded points.
constexpr int32_t kDgMaxRoundCapPoints = 256;

int32_t dgRoundCapSamples(int32_t kind, double h, double sweep, double deviation) {
  switch (kind) {
    case 3:
      return 16;
    case 4:
      return 8;
    case 5:
      return 10;
    default:
      break;
  }
  // No deviation, or one as large as the cap itself, leaves nothing to measure by: the coarser
  // fixed round cap stands in.
  if (!(deviation > 0.0) || !(std::fabs(h) > deviation)) return 8;
  const double step = 2.0 * std::acos(1.0 - deviation / std::fabs(h));
  if (!(step > 0.0)) return kDgMaxRoundCapPoints;
  const double count = std::ceil(sweep / step) + 1.0;
  return int32_t(std::fmin(std::fmax(count, 3.0), double(kDgMaxRoundCapPoints)));
}
}  // namespace

void kvgiDgAddStrokeCap(const KvGiDgStrokeFrame& frame, KvArray<KvGePoint3d>& outline,
                        const KvGiDgLinetypeStroke& stroke, const KvGePoint3d& N,
                        const KvGePoint3d& F, double h, const KvGeVector3d& p, bool rightOn,
                        bool leftOn, bool bothSides, bool atEnd) {
  const KvGeVector3d& n = frame.normal;
  const KvGeVector3d T =
      atEnd ? kvgiDgUnitDirection(N - F, -p, n) : kvgiDgUnitDirection(F - N, -p, n);
  const int32_t kind = stroke.capKind;
  if (kind == 2) {
    if (atEnd) {
      outline.append(rightOn ? N + T * h - p * h : N + T * h);
      outline.append(leftOn ? N + T * h + p * h : N + T * h);
    } else {
      outline.append(leftOn ? N - T * h + p * h : N - T * h);
      outline.append(rightOn ? N - T * h - p * h : N - T * h);
    }
    return;
  }
  if (kind != 3 && kind != 4 && kind != 5 && kind != 30) return;
  const double sweep = bothSides ? std::numbers::pi : std::numbers::pi / 2.0;
  KvGeVector3d ref;
  if (atEnd)
    ref = rightOn ? -p : T;
  else
    ref = leftOn ? p : -T;
  const int32_t count = dgRoundCapSamples(kind, h, sweep, frame.deviation);
  const bool startSideOff = atEnd ? !rightOn : !leftOn;
  const bool endSideOff = atEnd ? !leftOn : !rightOn;
  for (int32_t i = 0; i < count; ++i) {
    if (i == 0 && !startSideOff) continue;
    if (i == count - 1 && !endSideOff) continue;
    KvGeVector3d dir = ref;
    dir.turnBy(sweep * double(i) / double(count - 1), n);
    outline.append(N + dir * h);
  }
}

void kvgiDgBuildWideStroke(const KvGiDgStrokeFrame& frame, KvArray<KvGePoint3d>& points,
                           KvArray<double>& params, const KvGiDgLinetypeStroke& stroke, double ws,
                           double we, bool worldWidths, bool closed) {
  kvgiDgRemoveDuplicatePoints(points, params);
  const int32_t e = points.length();
  if (e < 2) return;
  if (params.length() != e) kvrxThrowInvalidIndex();
  KvArray<KvGePoint3d> work;
  try {
    work.reserve(3 * e);
  } catch (const std::bad_alloc&) {
    kvThrowError(eOutOfMemory);
  }
  const KvArray<KvGePoint3d> P = points;
  points.clear();
  const bool rightOn = stroke.widthSides == 2 || stroke.widthSides == 3;
  const bool leftOn = stroke.widthSides == 1 || stroke.widthSides == 3;

  const double scale = worldWidths ? 1.0 : frame.linetypeScale;
  const double h0 = ws / 2.0 * scale;
  double h1 = we / 2.0 * scale;
  const bool modifiersWiden = frame.modifiers && frame.modifiers->isActive() &&
                              frame.modifiers->widthMode != KvGiDgLinetypeModifiers::kWidthNone;
  if (!modifiersWiden) {
    if ((we < ws && (stroke.flags & 0x40) == 0) || (we > ws && (stroke.flags & 0x20) == 0)) h1 = h0;
  }

  double spanStart = params[0], spanEnd = params[e - 1];
  if (stroke.capKind == 2) {
    kvgiDgChordParameters(frame.curveKind, P, params);
    spanStart = params[0];
    spanEnd = params[e - 1];
    if (std::fabs(h0) > kDgLenTol) spanStart -= h0;
    if (std::fabs(h1) > kDgLenTol) spanEnd += h1;
  }
  const double span = spanEnd - spanStart;
  const KvGeVector3d& n = frame.normal;

  KvArray<KvGePoint3d> right, left;
  right.reserve(e);
  left.reserve(e);
  KvGeVector3d pStart = kvgiDgSidePerpendicular(P[0], P[1], n);
  KvGeVector3d pEnd = kvgiDgSidePerpendicular(P[e - 2], P[e - 1], n);
  if (closed && e > 2) {
    // The seam joins the last and the first segment like any interior vertex.
    const KvGeVector3d m = kvgiDgMiterVector(pEnd, pStart, n, P[e - 1] - P[e - 2]);
    if (!m.isNotLongerThan(kDgLenTol)) pStart = pEnd = m;
  }
  auto side = [&](const KvGePoint3d& at, const KvGeVector3d& dir, double h, bool threshold) {
    if (threshold && !(std::fabs(h) > kDgWidthTol)) {
      left.append(at);
      right.append(at);
      return;
    }
    left.append(leftOn ? at + dir * h : at);
    right.append(rightOn ? at - dir * h : at);
  };
  side(P[0], pStart, h0, true);
  KvGeVector3d previous = pStart;
  for (int32_t i = 1; i + 1 < e; ++i) {
    const KvGeVector3d q = kvgiDgSidePerpendicular(P[i], P[i + 1], n);
    const KvGeVector3d m = kvgiDgMiterVector(
        i == 1 ? kvgiDgSidePerpendicular(P[0], P[1], n) : previous, q, n, P[i] - P[i - 1]);
    const double h = span != 0.0 ? h0 + (params[i] - spanStart) / span * (h1 - h0) : h0;
    side(P[i], m, h, false);
    previous = q;
  }
  side(P[e - 1], pEnd, h1, true);

  const bool bothSides = rightOn && leftOn;
  for (const KvGePoint3d& r : right)
    work.append(r);
  const bool endCap = std::fabs(h1) > kDgWidthTol;
  if (endCap)
    kvgiDgAddStrokeCap(frame, work, stroke, P[e - 1], P[e - 2], h1, pEnd, rightOn, leftOn,
                       bothSides, true);
  for (int32_t i = endCap ? e - 1 : e - 2; i >= 0; --i)
    work.append(left[i]);
  if (std::fabs(h0) > kDgWidthTol)
    kvgiDgAddStrokeCap(frame, work, stroke, P[0], P[1], h0, pStart, rightOn, leftOn, bothSides,
                       false);
  points = work;
}

bool kvgiDgZeroLengthStroke(const KvGiDgStrokeFrame& frame, const KvGeCurve3d& curve, double param,
                            KvGePoint3d ends[2]) {
  const KvGiDgLinetypeModifierState* state = frame.modifiers;
  if (state == nullptr || !state->isActive()) return false;
  const KvGiDgLinetypeModifiers& m = state->modifiers;
  const bool world = (m.flags & 0x80) != 0;
  double width = 0.0;
  if (state->widthMode == KvGiDgLinetypeModifiers::kWidthConstant) {
    if (std::fabs(m.startWidth) <= kDgLenTol) return false;
    width = world ? m.startWidth * state->worldScale : m.startWidth;
  } else if (state->widthMode == KvGiDgLinetypeModifiers::kWidthTapered) {
    if ((std::fabs(m.startWidth) <= kDgLenTol && std::fabs(m.endWidth) <= kDgLenTol) ||
        std::fabs(state->curveLength) <= kDgLenTol)
      return false;
    const double ws = world ? m.startWidth * state->worldScale : m.startWidth;
    const double we = world ? m.endWidth * state->worldScale : m.endWidth;
    KvGeParamInterval range;
    curve.getInterval(range);
    // The taper is read off the length from the curve's start, which only a stroke at or after
    // that start has; any other is a dot rather than a raise.
    if (!(std::isfinite(param) && param >= range.lowerBound)) return false;
    const double along = curve.length(range.lowerBound, param);
    width = ws + (we - ws) * (along / state->curveLength);
  } else {
    return false;
  }
  if (!world) width *= frame.linetypeScale;
  KvGeVector3d d[1];
  const KvGePoint3d at = curve.evaluate(param, 1, d);
  const KvGeVector3d half = kvgiDgScaledDirection(d[0], width / 2.0);
  ends[0] = at - half;
  ends[1] = at + half;
  return true;
}

KvGeVector3d kvgiDgOrientNormal(const KvGeVector3d* nodeNormal) {
  if (nodeNormal == nullptr) return KvGeVector3d(0.0, 0.0, 1.0);
  return nodeNormal->z < -kDgLenTol ? -*nodeNormal : *nodeNormal;
}
