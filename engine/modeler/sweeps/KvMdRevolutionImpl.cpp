#include "KvMdRevolutionImpl.h"

#include <cmath>

#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeEntityKind.h"
#include "KvGePlane.h"
#include "KvGeSurface.h"
#include "KvMdTopology.h"
#include "KvMdTopologyFactory.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kAngleTol = 1e-10;
constexpr double kWideAxisTol = 0.000524;
// sin(0.1 degree): a chord leaning more than this against the axis leaves it.
const double kReleaseSine = std::sin(0.0017453292519943296);

}  // namespace

KvMdRevolutionImpl::KvMdRevolutionImpl(const KvMdSweepBaseData& data, const KvGePoint3d& axisPoint,
                                       const KvGeVector3d& axisVector, double startAngle,
                                       double endAngle, int32_t options)
    : KvMdSweepBaseImpl(data),
      m_axisPoint(axisPoint),
      m_axisVector(axisVector),
      m_startAngle(startAngle),
      m_endAngle(endAngle),
      m_options(options),
      m_workAxisPoint(axisPoint),
      m_workAxisVector(axisVector),
      m_workStartAngle(startAngle),
      m_workEndAngle(endAngle) {
  // Turning backwards about the axis sweeps what turning forwards about the reversed axis does.
  if (m_workStartAngle > m_workEndAngle) {
    m_workStartAngle = -m_workStartAngle;
    m_workEndAngle = -m_workEndAngle;
    m_workAxisVector = -m_workAxisVector;
  }
  if (m_workEndAngle - m_workStartAngle > kTwoPi) m_workEndAngle = m_workStartAngle + kTwoPi;
  // These builds need each contour curve whole, composites and polylines included.
  if (m_options & (kSplitFullTurn | kRevolvedSurfaces | kWideAxisTolerance))
    m_sweepBaseData.m_explodeCurves = false;
}

KvMdRevolutionImpl::~KvMdRevolutionImpl() = default;

KvResult KvMdRevolutionImpl::checkInput() {
  const KvGeSurface* surface = m_sweepBaseData.m_surface;
  if (!surface || surface->kind() != kPlane) return eInvalidInput;
  checkAngles();
  const double axisTol = axisTolerance();
  classifyContours(axisTol);
  if ((m_options & kSheet) && hasPieceOnAxis()) return eNotImplementedYet;
  markVerticesOnAxis(axisTol);
  if (m_options & kWideAxisTolerance) releaseNearAxisPieces();
  // From here on the working axis crossed with the direction points to the contours' side.
  if (!m_contoursOnPositiveSide) m_sweepBaseData.m_direction = -m_sweepBaseData.m_direction;
  buildSideGroups();
  return eOk;
}

void KvMdRevolutionImpl::checkAngles() {
  const double span = m_workEndAngle - m_workStartAngle;
  // Written so that a NaN angle fails as well.
  if (!(m_workEndAngle - kAngleTol > m_workStartAngle && span <= kTwoPi + kAngleTol))
    throw KvError(eInvalidInput, "Incorrect angles of rotation");
  m_fullRevolution = std::fabs(span - kTwoPi) <= kAngleTol;
}

double KvMdRevolutionImpl::axisTolerance() const {
  if (m_options & kWideAxisTolerance) return kWideAxisTol;
  return 0.5 * m_sweepBaseData.m_tolerance.equalPoint;
}

KvMdRevolutionImpl::AxisFrame KvMdRevolutionImpl::axisFrame() const {
  AxisFrame frame;
  frame.origin = m_workAxisPoint;
  frame.n = static_cast<const KvGePlanarEnt&>(*m_sweepBaseData.m_surface).unitNormal();
  frame.d = m_workAxisVector;
  // A zero axis, or one along the normal, is refused by the geometry library here.
  frame.u = frame.d.unitCopy();
  frame.m = frame.d.cross(frame.n).unitCopy();
  frame.matrix.makeFromOriginAndAxes(frame.origin, frame.u, frame.n, frame.m);
  return frame;
}

bool KvMdRevolutionImpl::hasPieceOnAxis() const {
  for (const KvArray<bool>& flags : m_pieceOnAxis)
    for (const bool on : flags)
      if (on) return true;
  return false;
}

void KvMdRevolutionImpl::markVerticesOnAxis(double axisTol) {
  const AxisFrame frame = axisFrame();
  // The plane through the axis perpendicular to the contour plane.
  const KvGePlane through(m_workAxisPoint, frame.d.cross(frame.n));
  const KvGeTolerance tol{m_sweepBaseData.m_tolerance.equalVector, axisTol};
  const KvArray<KvMdCurveChain>& chains = m_sweepBaseData.m_contours3d;
  m_vertexOnAxis.clear();
  m_vertexOnAxis.resize(m_pieces.length());
  for (int32_t c = 0; c < m_pieces.length(); ++c) {
    const KvArray<KvMdRevolutionPiece>& pieces = m_pieces[c];
    const int32_t n = pieces.length();
    KvArray<bool>& flags = m_vertexOnAxis.writableAt(c);
    flags.resize(n + 1, false);
    for (int32_t i = 0; i < n; ++i)
      flags.writableAt(i) =
          through.isOn(pieces[i].curve->evalPoint(pieces[i].interval.lowerBound), tol);
    if (n == 0) continue;
    if (c < chains.length() && chains[c].m_closed)
      flags.writableAt(n) = flags[0];
    else
      flags.writableAt(n) =
          through.isOn(pieces[n - 1].curve->evalPoint(pieces[n - 1].interval.upperBound), tol);
  }
}

void KvMdRevolutionImpl::releaseNearAxisPieces() {
  const AxisFrame frame = axisFrame();
  const KvArray<KvMdCurveChain>& chains = m_sweepBaseData.m_contours3d;
  for (int32_t c = 0; c < m_pieces.length(); ++c) {
    const KvArray<KvMdRevolutionPiece>& pieces = m_pieces[c];
    const int32_t n = pieces.length();
    for (int32_t i = 0; i < n; ++i) {
      if (!m_pieceOnAxis[c][i]) continue;
      const KvGePoint3d a = pieces[i].curve->evalPoint(pieces[i].interval.lowerBound);
      const KvGePoint3d b = pieces[i].curve->evalPoint(pieces[i].interval.upperBound);
      const KvGeVector3d w = (b - a).unitCopy();
      if (frame.u.cross(w).length() <= kReleaseSine) continue;
      m_pieceOnAxis.writableAt(c).writableAt(i) = false;
      // Of the two ends, the one farther along the axis no longer lies on it.
      KvArray<bool>& flags = m_vertexOnAxis.writableAt(c);
      if (frame.axial(b) < frame.axial(a)) {
        flags.writableAt(i) = false;
      } else {
        flags.writableAt(i + 1) = false;
        if (i == n - 1 && c < chains.length() && chains[c].m_closed) flags.writableAt(0) = false;
      }
    }
  }
}

void KvMdRevolutionImpl::initSpans() {
  m_spans.clear();
  m_spans.resize((m_options & kSplitFullTurn) && m_fullRevolution ? 2 : 1);
}

KvResult KvMdRevolutionImpl::createShells() {
  const int32_t contours = m_sweepBaseData.m_contours3d.length();
  m_shells.clear();
  m_contourGroupsOf.clear();
  m_contourGroupsOf.resize(contours);
  if (m_fullRevolution) {
    // Every run of pieces between pieces on the axis closes on itself: a shell of its own.
    m_shells.reserve(contours);
    for (int32_t c = 0; c < contours; ++c) {
      const auto entry = m_sideGroups.find(c);
      const int32_t count = entry == m_sideGroups.end() ? 1 : entry->second.length();
      for (int32_t g = 0; g < count; ++g) {
        m_contourGroupsOf.writableAt(c).pushBack(m_shells.length());
        m_shells.pushBack(m_factory->createEmptyShell());
      }
    }
    return eOk;
  }
  m_shells.resize(m_contourGroups.length(), nullptr);
  for (int32_t d = 0; d < m_contourGroups.length(); ++d) {
    m_shells.writableAt(d) = m_factory->createEmptyShell();
    for (const int32_t c : m_contourGroups[d])
      if (c >= 0 && c < contours) m_contourGroupsOf.writableAt(c).pushBack(d);
  }
  return eOk;
}

KvGePoint3d KvMdRevolutionImpl::rotated(const KvGePoint3d& point, double angle) const {
  KvGePoint3d out = point;
  out.applyMatrix(KvGeMatrix3d::rotationMatrix(angle, m_workAxisVector, m_workAxisPoint));
  return out;
}

KvResult KvMdRevolutionImpl::createVertices() {
  const KvArray<KvMdCurveChain>& chains = m_sweepBaseData.m_contours3d;
  const double equalPoint = m_sweepBaseData.m_tolerance.equalPoint;
  const int32_t spans = m_spans.length();
  const bool oneTurnOneSpan = m_fullRevolution && spans == 1;
  const double delta = (m_workEndAngle - m_workStartAngle) / spans;
  const int32_t contours = m_pieces.length();
  // The vertex at the end of a span, unless the point stays where it was.
  const auto endVertex = [&](KvMdVertex* start, const KvGePoint3d& point, double angle) {
    const KvGePoint3d moved = rotated(point, angle);
    if (start && moved.isEqualTo(start->point, KvGeTolerance{1e-10, equalPoint}))
      throw KvError(eDegenerateGeometry, "Points too close");
    return m_factory->createVertex(moved);
  };
  for (int32_t s = 0; s < spans; ++s) {
    KvMdSweepSpan& span = m_spans.writableAt(s);
    span.startVertices.resize(contours);
    span.endVertices.resize(contours);
    const bool lastOfTurn = m_fullRevolution && s == spans - 1;
    const double endAngle = m_workStartAngle + (s + 1) * delta;
    for (int32_t c = 0; c < contours; ++c) {
      const KvArray<KvMdRevolutionPiece>& pieces = m_pieces[c];
      const int32_t n = pieces.length();
      if (n == 0) continue;
      const bool closed = c < chains.length() && chains[c].m_closed;
      const KvArray<bool>& on = m_pieceOnAxis[c];
      const KvArray<bool>& perp = m_piecePerpendicular[c];
      const KvArray<bool>& vertexOn = m_vertexOnAxis[c];
      KvArray<KvMdVertex*>& starts = span.startVertices.writableAt(c);
      KvArray<KvMdVertex*>& ends = span.endVertices.writableAt(c);
      starts.clear();
      ends.clear();
      starts.resize(n + 1, nullptr);
      ends.resize(n + 1, nullptr);
      const auto startAt = [&](int32_t k, bool none, const KvGePoint3d& point) -> KvMdVertex* {
        if (s > 0) return m_spans[s - 1].endVertices[c][k];
        return none ? nullptr : m_factory->createVertex(rotated(point, m_workStartAngle));
      };
      const auto endAt = [&](int32_t k, const KvGePoint3d& point) -> KvMdVertex* {
        if (lastOfTurn) return s == 0 ? starts[k] : m_spans[0].startVertices[c][k];
        // A point on the axis does not move.
        if (vertexOn[k]) return starts[k];
        return endVertex(starts[k], point, endAngle);
      };
      for (int32_t k = 0; k < n; ++k) {
        const KvGePoint3d p = pieces[k].curve->evalPoint(pieces[k].interval.lowerBound);
        const bool hasPrev = k > 0 || closed;
        const int32_t prev = k > 0 ? k - 1 : n - 1;
        const bool prevOn = hasPrev && on[prev];
        const bool prevPerp = hasPrev && perp[prev];
        bool none = m_fullRevolution && on[k] && prevOn;
        // The centre of a disc swept by a segment perpendicular to the axis.
        if (oneTurnOneSpan)
          none = none || (on[k] && prevPerp) || (perp[k] && prevOn) ||
                 (!closed && k == 0 && perp[k] && vertexOn[0]);
        starts.writableAt(k) = startAt(k, none, p);
        ends.writableAt(k) = endAt(k, p);
      }
      const KvGePoint3d e = pieces[n - 1].curve->evalPoint(pieces[n - 1].interval.upperBound);
      const KvGePoint3d f = pieces[0].curve->evalPoint(pieces[0].interval.lowerBound);
      if (e.isEqualTo(f, KvGeTolerance{1e-10, equalPoint})) {
        // The chain closes on itself.
        starts.writableAt(n) = starts[0];
        ends.writableAt(n) = ends[0];
        continue;
      }
      const bool none = on[n - 1] || (oneTurnOneSpan && vertexOn[n] && perp[n - 1]);
      starts.writableAt(n) = startAt(n, none, e);
      ends.writableAt(n) = endAt(n, e);
    }
  }
  return eOk;
}
