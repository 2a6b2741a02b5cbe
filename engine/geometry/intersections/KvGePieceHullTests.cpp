#include "KvGePieceHullTests.h"

#include <cmath>

#include "KvGeAllocator.h"
#include "KvGeCurve3d.h"
#include "KvGeCurvePiece.h"
#include "KvGeParamBoxRoutines.h"
#include "KvGePoint3d.h"
#include "KvGeSurface.h"
#include "KvGeSurfacePiece.h"
#include "KvGeVector3d.h"

namespace {

// Shorter axes are numerical noise of parallel or coincident directions and separate nothing.
constexpr double kShortestCurveAxis = 1e-15;
constexpr double kShortestNetAxis = 1e-300;

// A piece's polygon for the length of one test: returned to the allocator when it was made for
// an exact piece.
class PiecePolygon {
 public:
  PiecePolygon(const KvGeCurvePiece& piece, const KvGeCurve3d& curve, KvGeAllocator& allocator)
      : allocator_(allocator), owned_(piece.isExact()) {
    built_ = piece.getPolygon(curve, points_, count_, allocator) && count_ > 0;
  }
  ~PiecePolygon() {
    if (built_ && owned_) allocator_.release(const_cast<KvGePoint3d*>(points_));
  }
  PiecePolygon(const PiecePolygon&) = delete;
  PiecePolygon& operator=(const PiecePolygon&) = delete;

  bool built() const { return built_; }
  const KvGePoint3d* points() const { return points_; }
  int32_t count() const { return count_; }
  const KvGePoint3d& first() const { return points_[0]; }
  const KvGePoint3d& last() const { return points_[count_ - 1]; }

 private:
  KvGeAllocator& allocator_;
  const KvGePoint3d* points_ = nullptr;
  int32_t count_ = 0;
  bool owned_ = false;
  bool built_ = false;
};

class PieceNet {
 public:
  PieceNet(const KvGeSurfacePiece& piece, const KvGeSurface& surface, KvGeAllocator& allocator)
      : allocator_(allocator), owned_(piece.isExact()) {
    built_ = piece.getControlNet(surface, points_, count_, allocator, &rows_, &columns_) &&
             rows_ > 0 && columns_ > 0 && count_ >= rows_ * columns_;
  }
  ~PieceNet() {
    if (built_ && owned_) allocator_.release(const_cast<KvGePoint3d*>(points_));
  }
  PieceNet(const PieceNet&) = delete;
  PieceNet& operator=(const PieceNet&) = delete;

  bool built() const { return built_; }
  const KvGePoint3d* points() const { return points_; }
  int32_t count() const { return count_; }
  const KvGePoint3d& at(int32_t i, int32_t j) const { return points_[int64_t(i) * columns_ + j]; }
  int32_t rows() const { return rows_; }
  int32_t columns() const { return columns_; }

 private:
  KvGeAllocator& allocator_;
  const KvGePoint3d* points_ = nullptr;
  int32_t count_ = 0, rows_ = 0, columns_ = 0;
  bool owned_ = false;
  bool built_ = false;
};

KvGeVector3d unitOrAsIs(const KvGeVector3d& v, double shortest) {
  const double length = v.length();
  return length > shortest ? v * (1.0 / length) : v;
}

// Appends v normalised when it is longer than the shortest axis.
void keepAxis(const KvGeVector3d& v, KvGeVector3d* axes, int32_t& count) {
  const double length = v.length();
  if (length > kShortestCurveAxis) axes[count++] = v * (1.0 / length);
}

}  // namespace

bool kvgeCurveHullsSeparated(const KvGeCurvePiece& pieceA, const KvGeCurvePiece& pieceB,
                             const KvGeCurve3d& curveA, const KvGeCurve3d& curveB,
                             const KvGeTolerance& tol, KvGeAllocator& allocator) {
  const PiecePolygon a(pieceA, curveA, allocator);
  if (!a.built()) return false;
  const PiecePolygon b(pieceB, curveB, allocator);
  if (!b.built()) return false;
  const KvGeVector3d tA = unitOrAsIs(a.last() - a.first(), kShortestCurveAxis);
  const KvGeVector3d tB = unitOrAsIs(b.last() - b.first(), kShortestCurveAxis);
  const KvGeVector3d w = b.first() - a.first();
  const KvGeVector3d wBack = a.first() - b.first();
  // Curves of the XY plane: their chords' cross product is the plane's normal, on which every
  // end projects to 0, so it can never separate them.
  const bool planar = a.first().z == 0.0 && a.last().z == 0.0 && b.first().z == 0.0 &&
                      b.last().z == 0.0;
  KvGeVector3d axes[4];
  int32_t count = 0;
  if (!planar) keepAxis(tA.cross(tB), axes, count);
  keepAxis(w - tA * w.dotProduct(tA), axes, count);
  keepAxis(wBack - tB * wBack.dotProduct(tB), axes, count);
  const KvGeVector3d connections[4] = {a.first() - b.first(), a.first() - b.last(),
                                       a.last() - b.first(), a.last() - b.last()};
  int32_t shortest = 0;
  for (int32_t i = 1; i < 4; ++i)
    if (connections[i].lengthSqrd() < connections[shortest].lengthSqrd()) shortest = i;
  keepAxis(connections[shortest], axes, count);
  return kvgeSeparatedByAxes(a.points(), a.count(), b.points(), b.count(), axes, count,
                             tol.equalPoint);
}

bool kvgeSurfaceHullsSeparated(const KvGeSurfacePiece& pieceA, const KvGeSurfacePiece& pieceB,
                               const KvGeSurface& surfaceA, const KvGeSurface& surfaceB,
                               const KvGeTolerance& tol, KvGeAllocator& allocator) {
  const PieceNet a(pieceA, surfaceA, allocator);
  if (!a.built()) return false;
  const PieceNet b(pieceB, surfaceB, allocator);
  if (!b.built()) return false;
  // The mean sides of a net in u and in v and its mean normal.
  struct Frame {
    KvGeVector3d du, dv, n;
  };
  const auto frameOf = [](const PieceNet& net) {
    const int32_t m = net.rows() - 1, n = net.columns() - 1;
    const KvGePoint3d &p00 = net.at(0, 0), &p0n = net.at(0, n), &pm0 = net.at(m, 0),
                      &pmn = net.at(m, n);
    Frame frame;
    frame.du = ((pm0 - p00) + (pmn - p0n)) * 0.5;
    frame.dv = ((p0n - p00) + (pmn - pm0)) * 0.5;
    frame.n = frame.dv.cross(frame.du);
    return frame;
  };
  const Frame f = frameOf(a), g = frameOf(b);
  KvGeVector3d axes[10] = {f.n,           g.n,           f.dv.cross(f.n), g.dv.cross(g.n),
                           f.du.cross(f.n), g.du.cross(g.n), f.dv.cross(g.dv), f.dv.cross(g.du),
                           f.du.cross(g.dv), f.du.cross(g.du)};
  for (KvGeVector3d& axis : axes) axis = unitOrAsIs(axis, kShortestNetAxis);
  return kvgeSeparatedByAxes(a.points(), a.count(), b.points(), b.count(), axes, 10,
                             tol.equalPoint);
}

bool kvgeSurfaceCurveHullsSeparated(const KvGeSurfacePiece& surfacePiece,
                                    const KvGeCurvePiece& curvePiece, const KvGeCurve3d& curve,
                                    const KvGeSurface& surface, const KvGeTolerance& tol,
                                    KvGeAllocator& allocator) {
  // A real test rather than a bare "never separated": without it a curve running beside a surface
  // along a tangent contact is subdivided down to the boxes' scale.
  const PieceNet net(surfacePiece, surface, allocator);
  if (!net.built()) return false;
  const PiecePolygon polygon(curvePiece, curve, allocator);
  if (!polygon.built()) return false;
  const int32_t m = net.rows() - 1, n = net.columns() - 1;
  const KvGePoint3d &p00 = net.at(0, 0), &p0n = net.at(0, n), &pm0 = net.at(m, 0),
                    &pmn = net.at(m, n);
  const KvGeVector3d du = ((pm0 - p00) + (pmn - p0n)) * 0.5;
  const KvGeVector3d dv = ((p0n - p00) + (pmn - pm0)) * 0.5;
  const KvGeVector3d normal = dv.cross(du);
  const KvGeVector3d chord = polygon.last() - polygon.first();
  const KvGeVector3d candidates[6] = {normal,         dv.cross(normal), du.cross(normal),
                                      chord.cross(du), chord.cross(dv),  chord.cross(normal)};
  KvGeVector3d axes[6];
  int32_t count = 0;
  for (const KvGeVector3d& c : candidates)
    keepAxis(c, axes, count);
  return kvgeSeparatedByAxes(net.points(), net.count(), polygon.points(), polygon.count(), axes,
                             count, tol.equalPoint);
}

int32_t kvgeCurvePiecesCoincide(const KvGeCurvePiece& pieceA, const KvGeCurve3d& curveA,
                                const KvGeCurvePiece& pieceB, const KvGeCurve3d& curveB,
                                const KvGeTolerance& tol, double paramTolerance, int32_t n,
                                bool endTest) {
  if (n < 2) n = 2;
  if (endTest) {
    const KvGePoint3d a0 = pieceA.endPoint(curveA, false), a1 = pieceA.endPoint(curveA, true);
    const KvGePoint3d b0 = pieceB.endPoint(curveB, false), b1 = pieceB.endPoint(curveB, true);
    // Squared distances against the squared tolerance: set against the tolerance itself they
    // would let ends 1e-5 apart match under a tolerance of 1e-10.
    const double limit = tol.equalPoint * tol.equalPoint;
    const auto within = [&](const KvGePoint3d& p, const KvGePoint3d& q, const KvGePoint3d& r,
                            const KvGePoint3d& s) {
      return std::fmax((p - q).lengthSqrd(), (r - s).lengthSqrd()) <= limit;
    };
    if (!within(a0, b0, a1, b1) && !within(a0, b1, a1, b0)) return 0;
  }
  double kept = 0.0;
  const KvGeCurvePiece* pieces[2] = {&pieceA, &pieceB};
  const KvGeCurve3d* curves[2] = {&curveA, &curveB};
  for (int32_t pass = 0; pass < 2; ++pass) {
    const KvGeCurvePiece& sample = *pieces[pass];
    const KvGeCurvePiece& target = *pieces[1 - pass];
    const KvGeCurve3d& sampleCurve = *curves[pass];
    const KvGeCurve3d& targetCurve = *curves[1 - pass];
    const double lower = sample.lower(), upper = sample.upper();
    double param = 0.0;
    for (int32_t k = 1; k < n; ++k) {
      const double f = double(k) / n;
      const double t = (1.0 - f) * lower + f * upper;
      KvGeVector3d at[2];
      if (!sample.evaluate(sampleCurve, t, at, 2, paramTolerance)) return 0;
      const KvGePoint3d point = KvGePoint3d::kOrigin + at[0];
      if (!target.closestParam(targetCurve, point, tol, param, -1)) return 0;
      KvGeVector3d there[2];
      const bool inside = param >= target.lower() - paramTolerance &&
                          param <= target.upper() + paramTolerance &&
                          target.evaluate(targetCurve, param, there, 2, paramTolerance);
      const double dot = inside ? at[1].dotProduct(there[1]) : 0.0;
      if (std::fabs(dot) > std::fabs(kept)) kept = dot;
    }
  }
  return kept < 0.0 ? -1 : 1;
}
