// The revolution's edges, faces, loops and body, built on the spans, shells and vertices that
// the first construction steps left.
#include <cmath>
#include <memory>

#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurve3d.h"
#include "KvGeEntityKind.h"
#include "KvGeMatrix3d.h"
#include "KvGePlane.h"
#include "KvGeSurface.h"
#include "KvMdRevolutionImpl.h"
#include "KvMdSideSurfaces.h"
#include "KvMdTopology.h"
#include "KvMdTopologyFactory.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kAngleTol = 1e-10;

KvGeParamInterval boundedInterval(double from, double to) {
  KvGeParamInterval interval(from, to, 1e-12);
  return interval;
}

KvGeParamInterval ownIntervalOf(const KvGeCurve3d& curve) {
  KvGeParamInterval interval;
  interval.tolerance = 1e-12;
  curve.getInterval(interval);
  return interval;
}

KvMdCoedge* coedgeOn(KvMdTopologyFactory& factory, KvMdEdge* edge, bool reversed) {
  KvMdCoedge* coedge = factory.createCoedgeDefault(edge, reversed ? 1 : 0, 0);
  if (!coedge) throw KvError(eGeneralModelingFailure, "Error creating co edge");
  return coedge;
}

}  // namespace

std::unique_ptr<KvGeCurve3d> kvmdRotatedCurveCopy(const KvGeCurve3d& curve,
                                                  const KvGeParamInterval& pieceInterval,
                                                  const KvGePoint3d& axisPoint,
                                                  const KvGeVector3d& axisVector, double angle,
                                                  const KvGeTolerance& tol,
                                                  KvGeParamInterval& outInterval) {
  const KvGeMatrix3d rotation = KvGeMatrix3d::rotationMatrix(angle, axisVector, axisPoint);
  std::unique_ptr<KvGeCurve3d> copy = curve.copyCurve();
  if (!copy) throw KvError(eGeneralModelingFailure, "Curve copy failed");
  outInterval = pieceInterval;
  if (copy->kind() == kCircArc3d) {
    auto& arc = static_cast<KvGeCircArc3d&>(*copy);
    KvGeParamInterval own = ownIntervalOf(arc);
    KvGePoint3d start, end;
    const bool closedCircle =
        own.isBounded() &&
        std::fabs(own.upperBound - own.lowerBound - kTwoPi) < 1000.0 * tol.equalVector &&
        arc.hasStartPoint(start) && arc.hasEndPoint(end) && start.distanceTo(end) < tol.equalPoint;
    if (closedCircle) {
      // The piece of a full circle may wrap past the circle's own start; parametrising the
      // turned copy from its start lets the piece's interval run on without a break.
      KvGePoint3d q = curve.evalPoint(pieceInterval.lowerBound);
      q.applyMatrix(rotation);
      const KvGePoint3d centre = arc.center();
      arc.set(centre, arc.normal(), (start - centre).unitCopy(), arc.radius(), 0.0, kTwoPi);
      arc.setInterval(boundedInterval(0.0, kTwoPi));
      arc.transformBy(rotation);
      const double f = arc.paramOf(q, boundedInterval(0.0, kTwoPi), tol);
      outInterval = boundedInterval(f, f + (pieceInterval.upperBound - pieceInterval.lowerBound));
      if (!arc.setInterval(outInterval))
        throw KvError(eGeneralModelingFailure, "Curve interval refused");
      return copy;
    }
  }
  copy->transformBy(rotation);
  return copy;
}

bool KvMdRevolutionImpl::circleOfPoint(const KvGePoint3d& point,
                                       std::unique_ptr<KvGeCurve3d>& out) const {
  const KvGeVector3d offset = point - m_workAxisPoint;
  const KvGeVector3d axis = m_workAxisVector.unitCopy();
  const KvGeVector3d radial = offset - axis * offset.dotProduct(axis);
  // Measured before the direction is made unit: a point on the axis has none.
  const double r = radial.length();
  if (!(r >= m_sweepBaseData.m_tolerance.equalPoint)) return false;
  const KvGeVector3d w = radial * (1.0 / r);
  out = std::make_unique<KvGeCircArc3d>(point - w * r, m_workAxisVector, w, r, 0.0, kTwoPi);
  return true;
}

bool KvMdRevolutionImpl::arcOfPoint(const KvGePoint3d& start, const KvGePoint3d& end,
                                    double angleFrom, double angleTo,
                                    std::unique_ptr<KvGeCurve3d>& out) const {
  if (std::fabs(angleTo - angleFrom - kTwoPi) <= kAngleTol) return circleOfPoint(start, out);
  const KvGePoint3d middle = rotated(start, 0.5 * (angleTo - angleFrom));
  if (middle.isEqualTo(start, kvgeDefaultTolerance)) return false;
  out = std::make_unique<KvGeCircArc3d>(start, middle, end);
  return true;
}

KvResult KvMdRevolutionImpl::createEdges() {
  const int32_t spans = m_spans.length();
  const bool oneTurnOneSpan = m_fullRevolution && spans == 1;
  const double delta = (m_workEndAngle - m_workStartAngle) / spans;
  const int32_t contours = m_pieces.length();
  const auto lateralEdge = [&](KvMdVertex* start, KvMdVertex* end, double from,
                               double to) -> KvMdEdge* {
    // Only a boundary on the axis lacks a vertex; flags that disagree are a fault of ours, not a
    // bad edge request, so this is no factory's "vertex pointer is null" (eInvalidInput).
    if (!start || !end) throw KvError(eGeneralModelingFailure, "No side edge created");
    std::unique_ptr<KvGeCurve3d> curve;
    const bool made = oneTurnOneSpan ? circleOfPoint(start->point, curve)
                                     : arcOfPoint(start->point, end->point, from, to, curve);
    if (!made) throw KvError(eDegenerateGeometry, "Cannot rotate point close to axis");
    const KvGeParamInterval interval = ownIntervalOf(*curve);
    return m_factory->createEdge(curve.release(), false, interval, start, end);
  };
  const auto rotatedEdge = [&](const KvMdRevolutionPiece& piece, double angle, KvMdVertex* start,
                               KvMdVertex* end) {
    KvGeParamInterval interval;
    std::unique_ptr<KvGeCurve3d> copy =
        kvmdRotatedCurveCopy(*piece.curve, piece.interval, m_workAxisPoint, m_workAxisVector, angle,
                             m_sweepBaseData.m_tolerance, interval);
    return m_factory->createEdge(copy.release(), false, interval, start, end);
  };
  for (int32_t s = 0; s < spans; ++s) {
    KvMdSweepSpan& span = m_spans.writableAt(s);
    span.startEdges.resize(contours);
    span.endEdges.resize(contours);
    span.lateralEdges.resize(contours);
    const bool lastOfTurn = m_fullRevolution && s == spans - 1;
    const double from = m_workStartAngle + s * delta;
    const double to = m_workStartAngle + (s + 1) * delta;
    for (int32_t c = 0; c < contours; ++c) {
      const KvArray<KvMdRevolutionPiece>& pieces = m_pieces[c];
      const int32_t n = pieces.length();
      KvArray<KvMdEdge*>& starts = span.startEdges.writableAt(c);
      KvArray<KvMdEdge*>& ends = span.endEdges.writableAt(c);
      KvArray<KvMdEdge*>& laterals = span.lateralEdges.writableAt(c);
      starts.clear();
      ends.clear();
      laterals.clear();
      starts.resize(n, nullptr);
      ends.resize(n, nullptr);
      laterals.resize(n + 1, nullptr);
      if (n == 0) continue;
      const KvArray<KvMdVertex*>& startVertices = span.startVertices[c];
      const KvArray<KvMdVertex*>& endVertices = span.endVertices[c];
      for (int32_t k = 0; k < n; ++k) {
        const KvMdRevolutionPiece& piece = pieces[k];
        const bool on = m_pieceOnAxis[c][k];
        if (s > 0) {
          starts.writableAt(k) = m_spans[s - 1].endEdges[c][k];
        } else if (on) {
          // A piece on the axis stays where it is: one edge serves both profiles.
          if (!m_fullRevolution) {
            std::unique_ptr<KvGeCurve3d> copy = piece.curve->copyCurve();
            starts.writableAt(k) = m_factory->createEdge(copy.release(), false, piece.interval,
                                                         startVertices[k], startVertices[k + 1]);
          }
        } else if (!(oneTurnOneSpan && m_piecePerpendicular[c][k])) {
          starts.writableAt(k) =
              rotatedEdge(piece, m_workStartAngle, startVertices[k], startVertices[k + 1]);
        }
        if (lastOfTurn)
          ends.writableAt(k) = m_spans[0].startEdges[c][k];
        else if (on)
          ends.writableAt(k) = starts[k];
        else
          ends.writableAt(k) = rotatedEdge(piece, to, endVertices[k], endVertices[k + 1]);
        if (!m_vertexOnAxis[c][k])
          laterals.writableAt(k) = lateralEdge(startVertices[k], endVertices[k], from, to);
      }
      // An open chain's last boundary sweeps an edge of its own; a closed one's is boundary 0.
      // A last boundary without a vertex keeps no edge rather than borrowing boundary 0's: it
      // ends a piece on the axis or lies on the axis itself, so no loop asks for it, and one that
      // did would get "No side edge created" instead of a circle somewhere else.
      if (startVertices[n] == startVertices[0])
        laterals.writableAt(n) = laterals[0];
      else if (startVertices[n] && !m_vertexOnAxis[c][n])
        laterals.writableAt(n) = lateralEdge(startVertices[n], endVertices[n], from, to);
    }
  }
  return eOk;
}

KvResult KvMdRevolutionImpl::createFaces() {
  // Open contours have no region to close a partial turn with: any option word lets them through
  // as a sheet, and caps on their open profiles would leave loops that never close.
  const bool caps = !m_fullRevolution && !(m_options & kSheet) && m_contoursClosed;
  const KvGeSurface& surface = *m_sweepBaseData.m_surface;
  const int32_t spans = m_spans.length();
  const double delta = (m_workEndAngle - m_workStartAngle) / spans;
  if (caps) {
    const KvGeMatrix3d toStart =
        KvGeMatrix3d::rotationMatrix(m_workStartAngle, m_workAxisVector, m_workAxisPoint);
    const KvGeMatrix3d toEnd =
        KvGeMatrix3d::rotationMatrix(m_workEndAngle, m_workAxisVector, m_workAxisPoint);
    std::unique_ptr<KvGeSurface> start(kvgeCopySurface(surface));
    std::unique_ptr<KvGeSurface> end(kvgeCopySurface(surface));
    if (!start || !end) throw KvError(eGeneralModelingFailure, "Surface copy failed");
    start->transformBy(toStart);
    end->transformBy(toEnd);
    KvGeExtents2d box = m_paramExtents;
    const KvGeVector3d normal = static_cast<const KvGePlanarEnt&>(surface).unitNormal();
    if (normal.dotProduct(m_sweepBaseData.m_direction) < 0.0 && box.isValidExtents()) {
      // The contours' box was measured on the plane turned over; carry its corners to the
      // start cap's own parameters.
      std::unique_ptr<KvGeSurface> turned(kvgeCopySurface(surface));
      turned->flipNormal();
      KvGePoint3d a = turned->evalPoint(box.minPoint);
      KvGePoint3d b = turned->evalPoint(box.maxPoint);
      a.applyMatrix(toStart);
      b.applyMatrix(toStart);
      const KvGePoint2d pa = start->paramOf(a);
      const KvGePoint2d pb = start->paramOf(b);
      box = KvGeExtents2d();
      box.minPoint = KvGePoint2d(std::fmin(pa.x, pb.x), std::fmin(pa.y, pb.y));
      box.maxPoint = KvGePoint2d(std::fmax(pa.x, pb.x), std::fmax(pa.y, pb.y));
    }
    // An empty box (nothing measured) would set an inverted envelope; the caps stay unbounded.
    if (box.isValidExtents()) {
      const KvGeParamInterval uRange = boundedInterval(box.minPoint.x, box.maxPoint.x);
      const KvGeParamInterval vRange = boundedInterval(box.minPoint.y, box.maxPoint.y);
      start->setEnvelope(uRange, vRange);
      end->setEnvelope(uRange, vRange);
    }
    // Every start cap shares one surface, every end cap the other.
    KvGeSurface* startShared = start.release();
    KvGeSurface* endShared = end.release();
    for (int32_t g = 0; g < m_contourGroups.length(); ++g) {
      KvMdFace* startCap = m_factory->createFace(startShared, !m_contoursOnPositiveSide);
      m_startCaps.pushBack(startCap);
      m_factory->addFaceToShell(startCap, m_shells[g]);
      KvMdFace* endCap = m_factory->createFace(endShared, m_contoursOnPositiveSide);
      m_endCaps.pushBack(endCap);
      m_factory->addFaceToShell(endCap, m_shells[g]);
    }
  }
  const int32_t contours = m_pieces.length();
  for (int32_t s = 0; s < spans; ++s) {
    KvMdSweepSpan& span = m_spans.writableAt(s);
    span.sideFaces.resize(contours);
    const double from = m_workStartAngle + s * delta;
    const double to = m_workStartAngle + (s + 1) * delta;
    for (int32_t c = 0; c < contours; ++c) {
      const KvArray<KvMdRevolutionPiece>& pieces = m_pieces[c];
      KvArray<KvMdFace*>& faces = span.sideFaces.writableAt(c);
      faces.clear();
      faces.resize(pieces.length(), nullptr);
      KvArray<KvArray<int32_t>> groups;
      const auto entry = m_sideGroups.find(c);
      if (m_fullRevolution && entry != m_sideGroups.end()) {
        groups = entry->second;
      } else {
        KvArray<int32_t> all;
        for (int32_t k = 0; k < pieces.length(); ++k)
          if (!m_pieceOnAxis[c][k]) all.pushBack(k);
        groups.pushBack(all);
      }
      for (int32_t g = 0; g < groups.length(); ++g) {
        KvMdShell* shell = m_shells[m_contourGroupsOf[c][g]];
        for (const int32_t k : groups[g]) {
          const KvMdRevolutionPiece& piece = pieces[k];
          bool sense = true;
          std::unique_ptr<KvGeSurface> side;
          if (m_options & kRevolvedSurfaces) {
            side = kvmdMakeRevolvedSideSurface(
                *piece.curve, m_contourForward[c], m_workAxisPoint, m_workAxisVector, from, to,
                m_sweepBaseData.m_tolerance, sense, (m_options & kWideAxisTolerance) != 0);
          } else {
            const bool split = m_splitParams.count(piece.curve) != 0;
            side = kvmdMakeRevolutionSideSurface(
                *piece.curve, m_contourForward[c], m_workAxisPoint, m_workAxisVector, from, to,
                m_sweepBaseData.m_tolerance, sense, split ? &piece.interval : nullptr);
          }
          if (!side) throw KvError(eGeneralModelingFailure, "No side face created");
          KvMdFace* face = m_factory->createFace(side.release(), !sense);
          faces.writableAt(k) = face;
          m_factory->addFaceToShell(face, shell);
        }
      }
    }
  }
  return eOk;
}

KvResult KvMdRevolutionImpl::createLoops() {
  const bool caps = !m_fullRevolution && !(m_options & kSheet) && m_contoursClosed;
  const int32_t spans = m_spans.length();
  if (caps) {
    const KvMdSweepSpan& first = m_spans[0];
    const KvMdSweepSpan& last = m_spans[spans - 1];
    for (const KvArray<int32_t>& group : m_contourGroups) {
      for (const int32_t c : group) {
        const bool r = !m_contourForward[c];
        const int32_t g0 = m_contourGroupsOf[c][0];
        const int32_t n = m_pieces[c].length();
        // The end cap's loop runs the other way round the contour from the start cap's.
        KvMdLoop* startLoop = m_factory->createEmptyLoop();
        for (int32_t j = 0; j < n; ++j)
          m_factory->addCoedgeToLoop(
              coedgeOn(*m_factory, first.startEdges[c][r ? n - 1 - j : j], r), startLoop);
        m_factory->addLoopToFace(startLoop, m_startCaps[g0]);
        KvMdLoop* endLoop = m_factory->createEmptyLoop();
        for (int32_t j = 0; j < n; ++j)
          m_factory->addCoedgeToLoop(coedgeOn(*m_factory, last.endEdges[c][r ? j : n - 1 - j], !r),
                                     endLoop);
        m_factory->addLoopToFace(endLoop, m_endCaps[g0]);
      }
    }
  }
  const bool oneTurnOneSpan = m_fullRevolution && spans == 1;
  const KvGeVector3d outwards = m_workAxisVector.cross(m_sweepBaseData.m_direction);
  for (int32_t c = 0; c < m_pieces.length(); ++c) {
    const KvArray<KvMdRevolutionPiece>& pieces = m_pieces[c];
    const bool forward = m_contourForward[c];
    for (int32_t k = 0; k < pieces.length(); ++k) {
      if (m_pieceOnAxis[c][k]) continue;
      for (int32_t s = 0; s < spans; ++s) {
        const KvMdSweepSpan& span = m_spans[s];
        KvMdFace* face = span.sideFaces[c][k];
        if (!face) throw KvError(eGeneralModelingFailure, "No side face created");
        const int32_t a = forward ? k : k + 1;
        const int32_t b = forward ? k + 1 : k;
        const bool disc = oneTurnOneSpan && m_piecePerpendicular[c][k];
        const auto lateralAt = [&](int32_t boundary) {
          KvMdEdge* edge = span.lateralEdges[c][boundary];
          if (!edge) throw KvError(eGeneralModelingFailure, "No side edge created");
          return edge;
        };
        KvMdCoedge* c1 = disc ? nullptr : coedgeOn(*m_factory, span.startEdges[c][k], forward);
        KvMdCoedge* c2 = m_vertexOnAxis[c][a] ? nullptr : coedgeOn(*m_factory, lateralAt(a), false);
        KvMdCoedge* c3 = disc ? nullptr : coedgeOn(*m_factory, span.endEdges[c][k], !forward);
        KvMdCoedge* c4 = m_vertexOnAxis[c][b] ? nullptr : coedgeOn(*m_factory, lateralAt(b), true);
        if (!disc) {
          KvMdLoop* loop = m_factory->createEmptyLoop();
          for (KvMdCoedge* coedge : {c1, c2, c3, c4})
            if (coedge) m_factory->addCoedgeToLoop(coedge, loop);
          m_factory->addLoopToFace(loop, face);
          continue;
        }
        if (!c2 && !c4)
          throw KvError(eGeneralModelingFailure, "No side co edges for segment orthogonal to axis");
        if (c2 && c4) {
          // An annulus: the outer circle's loop first.
          const KvMdRevolutionPiece& piece = pieces[k];
          const KvGeVector3d along = piece.curve->evalPoint(piece.interval.upperBound) -
                                     piece.curve->evalPoint(piece.interval.lowerBound);
          const bool out = along.dotProduct(outwards) > 0.0;
          const bool outerIsC4 = out == forward;
          KvMdLoop* outer = m_factory->createEmptyLoop();
          m_factory->addCoedgeToLoop(outerIsC4 ? c4 : c2, outer);
          m_factory->addLoopToFace(outer, face);
          KvMdLoop* inner = m_factory->createEmptyLoop();
          m_factory->addCoedgeToLoop(outerIsC4 ? c2 : c4, inner);
          m_factory->addLoopToFace(inner, face);
          continue;
        }
        KvMdLoop* loop = m_factory->createEmptyLoop();
        m_factory->addCoedgeToLoop(c2 ? c2 : c4, loop);
        m_factory->addLoopToFace(loop, face);
      }
    }
  }
  return eOk;
}

KvMdBody* KvMdRevolutionImpl::assembleBody() {
  KvArray<KvMdComplex*> complexes;
  if (m_fullRevolution) {
    if (m_pieces.length() != m_contourGroupsOf.length())
      throw KvError(eGeneralModelingFailure, "Invalid number of shells");
    // A contour touching the axis in several runs brings several shells: the outer one and the
    // walls of its cavities.
    for (const KvArray<int32_t>& group : m_contourGroups) {
      KvArray<KvMdShell*> shells;
      for (const int32_t c : group)
        for (const int32_t i : m_contourGroupsOf[c])
          shells.pushBack(m_shells[i]);
      complexes.pushBack(m_factory->createComplex(shells));
    }
  } else {
    for (KvMdShell* shell : m_shells)
      complexes.pushBack(m_factory->createComplexFromShell(shell));
  }
  return m_factory->createBody(complexes, false, kvgeDefaultTolerance);
}
