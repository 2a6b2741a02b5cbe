#include "KvMdRevolutionImpl.h"

#include <cmath>

#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeEntityKind.h"
#include "KvGePlane.h"
#include "KvGeSurface.h"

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

void KvMdRevolutionImpl::initSpans() {}

KvResult KvMdRevolutionImpl::createShells() { return eNotImplementedYet; }

KvResult KvMdRevolutionImpl::createVertices() { return eNotImplementedYet; }

KvResult KvMdRevolutionImpl::createEdges() { return eNotImplementedYet; }

KvResult KvMdRevolutionImpl::createFaces() { return eNotImplementedYet; }

KvResult KvMdRevolutionImpl::createLoops() { return eNotImplementedYet; }

KvMdBody* KvMdRevolutionImpl::assembleBody() { return nullptr; }
