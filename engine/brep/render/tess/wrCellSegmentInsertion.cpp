#include <cmath>

#include "KvGeParamInterval.h"
#include "KvGeSurface.h"
#include "wrParamDomain.h"
#include "wrParamGrid.h"

namespace {

constexpr double kRangeTol = 1e-10;
// A piece is cut at most twice by the seams (once per direction); a few more levels leave room
// for values so large that moving them by whole periods loses their precision, and stop there.
constexpr int32_t kSeamDepthBudget = 8;

// The surfaces answer parameters within the unbounded-range marker only; past it, or for a
// value that is no number, a piece has no place in any cell.
bool placeable(const wrLoopVertex& a) {
  constexpr double kLimit = KvGeParamInterval::kUnboundedParam;
  return a.u >= -kLimit && a.u <= kLimit && a.v >= -kLimit && a.v <= kLimit;
}

bool withinRangeTol(double a, double b) { return std::fabs(a - b) <= kRangeTol; }

bool samePoint(const wrLoopVertex& a, const wrLoopVertex& b) {
  return std::hypot(a.u - b.u, a.v - b.v) <= kvgeDefaultTolerance.equalPoint;
}

// floor((x - lower) / period) as a double, so that no value overflows an integer.
double periodNumber(double x, double lower, double period) {
  return std::floor((x - lower) / period);
}

bool onPeriodBoundary(double x, double lower, double period) {
  const double n = periodNumber(x, lower, period);
  return std::fabs(x - (lower + n * period)) <= kRangeTol ||
         std::fabs(x - (lower + (n + 1.0) * period)) <= kRangeTol;
}

// Both ends moved by the whole periods that bring P into [lower, upper]; when P stands on a
// period boundary and Q does not, Q's period decides, so that the piece stays on Q's side.
void bringIntoRange(double& p, double& q, double lower, double period, double rangeMin,
                    double rangeMax) {
  const auto inside = [&](double x) {
    return rangeMin - kRangeTol <= x && x <= rangeMax + kRangeTol;
  };
  if (inside(p) && inside(q)) return;
  double n = periodNumber(p, lower, period);
  if (onPeriodBoundary(p, lower, period) && !onPeriodBoundary(q, lower, period))
    n = periodNumber(q, lower, period);
  p -= n * period;
  q -= n * period;
}

}  // namespace

wrLoopVertex wrParamGrid::cutVertex(const wrLoopVertex& p, const wrLoopVertex& q, double u,
                                    double v, double fraction, bool want3d) const {
  wrLoopVertex m;
  m.u = u;
  m.v = v;
  m.sourceId = q.sourceId;
  m.vertexIndex = -1;
  if (want3d && surface) {
    const KvGePoint3d p3 = wrLoopVertexPoint3d(p, surface);
    const KvGePoint3d q3 = wrLoopVertexPoint3d(q, surface);
    m.hasPoint3d = true;
    m.onEdge = true;
    m.point3d = KvGePoint3d(p3.x + fraction * (q3.x - p3.x), p3.y + fraction * (q3.y - p3.y),
                            p3.z + fraction * (q3.z - p3.z));
  }
  return m;
}

void wrParamGrid::insertSegment(const wrLoopVertex& p, const wrLoopVertex& q, int32_t loopFlag,
                                bool want3d, int32_t loopIndex, double tolerance, int32_t cell) {
  if (cells.isEmpty()) return;
  if (!placeable(p) || !placeable(q)) return;
  if (cell == -1)
    insertWithSeams(p, q, loopFlag, want3d, loopIndex, tolerance, kSeamDepthBudget);
  else
    descend(p, q, loopFlag, want3d, loopIndex, tolerance, cell);
}

void wrParamGrid::insertWithSeams(wrLoopVertex p, wrLoopVertex q, int32_t loopFlag, bool want3d,
                                  int32_t loopIndex, double tolerance, int32_t budget) {
  if (budget <= 0 || !placeable(p) || !placeable(q)) return;
  const wrGridCell& root = cells[0];
  const wrCellBox rootBox = root.box();
  // A direction closes only with a period that can move a value; 0, -1 or NaN cannot.
  const bool closedU = domain && domain->closedU && wrUsablePeriod(domain->uPeriod);
  const bool closedV = domain && domain->closedV && wrUsablePeriod(domain->vPeriod);

  if (closedU)
    bringIntoRange(p.u, q.u, domain->uLower, domain->uPeriod, rootBox.uMin, rootBox.uMax);
  if (closedV)
    bringIntoRange(p.v, q.v, domain->vLower, domain->vPeriod, rootBox.vMin, rootBox.vMax);

  const auto crossSeam = [&](bool alongU) {
    const double period = alongU ? domain->uPeriod : domain->vPeriod;
    const double lower = alongU ? domain->uLower : domain->vLower;
    const double upper = alongU ? domain->uUpper : domain->vUpper;
    double& qc = alongU ? q.u : q.v;
    const double pc = alongU ? p.u : p.v;
    const bool inside =
        alongU ? wrInUSpan(qc, kRangeTol, rootBox) : wrInVSpan(qc, kRangeTol, rootBox);
    if (inside) return false;
    const double k = periodNumber(qc, lower, period);
    if (k == 0.0) return false;
    const double seam = k < 0.0 ? lower : upper;
    double t;
    if (std::fabs(pc - seam) <= kRangeTol)
      t = 0.0;
    else if (std::fabs(qc - seam) <= kRangeTol)
      t = 1.0;
    else {
      const double d = std::fabs(pc - seam) / std::fabs(qc - seam);
      t = d / (d + 1.0);
    }
    // The 3D end points are taken before Q moves: its point is the same on a periodic surface,
    // and an own point3d does not move.
    wrLoopVertex m = alongU ? cutVertex(p, q, seam, p.v + t * (q.v - p.v), t, want3d)
                            : cutVertex(p, q, p.u + t * (q.u - p.u), seam, t, want3d);
    qc -= k * period;
    if (!samePoint(m, p)) insertWithSeams(p, m, loopFlag, want3d, loopIndex, tolerance, budget - 1);
    (alongU ? m.u : m.v) = k < 0.0 ? upper : lower;
    if (!samePoint(m, q)) insertWithSeams(m, q, loopFlag, want3d, loopIndex, tolerance, budget - 1);
    return true;
  };
  if (closedU && crossSeam(true)) return;
  if (closedV && crossSeam(false)) return;

  // Pieces lying on a seam are kept on the side where the cells' outlines do not already run
  // the same way.
  if (closedU && withinRangeTol(p.u, q.u)) {
    if (withinRangeTol(p.u, domain->uLower) && q.v < p.v - kRangeTol)
      p.u = q.u = domain->uUpper;
    else if (withinRangeTol(p.u, domain->uUpper) && p.v < q.v - kRangeTol)
      p.u = q.u = domain->uLower;
  }
  if (closedV && withinRangeTol(p.v, q.v)) {
    if (withinRangeTol(p.v, domain->vLower) && p.u < q.u - kRangeTol)
      p.v = q.v = domain->vUpper;
    else if (withinRangeTol(p.v, domain->vUpper) && q.u < p.u - kRangeTol)
      p.v = q.v = domain->vLower;
  }
  descend(p, q, loopFlag, want3d, loopIndex, tolerance, 0);
}

void wrParamGrid::descend(wrLoopVertex p, wrLoopVertex q, int32_t loopFlag, bool want3d,
                          int32_t loopIndex, double tolerance, int32_t index) {
  // The recursion follows the tree, whose depth splitCell keeps within kMaxDepth.
  const wrGridCell& cell = cells.checkedAt(index);
  if (cell.isLeaf()) {
    cells.writableAt(index).addSegment(p, q, uint8_t(loopFlag), loopIndex, tolerance);
    return;
  }
  const bool alongU = cell.splitDir == 0;
  const double s = cell.splitValue;
  const int32_t child0 = cell.child0, child1 = cell.child1;
  double& pc = alongU ? p.u : p.v;
  double& qc = alongU ? q.u : q.v;
  const bool pOn = std::fabs(pc - s) <= tolerance;
  const bool qOn = std::fabs(qc - s) <= tolerance;
  if (pOn) pc = s;
  if (qOn) qc = s;
  const int32_t pSide = s > pc ? child0 : child1;
  const int32_t qSide = s > qc ? child0 : child1;
  if (pOn && qOn) {
    descend(p, q, loopFlag, want3d, loopIndex, tolerance, child0);
    descend(p, q, loopFlag, want3d, loopIndex, tolerance, child1);
  } else if (pOn) {
    if (!p.onEdge) insertTJunction(p, qSide, tJunctionWalkStart(p, index));
    descend(p, q, loopFlag, want3d, loopIndex, tolerance, qSide);
  } else if (qOn) {
    if (!q.onEdge) insertTJunction(q, pSide, tJunctionWalkStart(q, index));
    descend(p, q, loopFlag, want3d, loopIndex, tolerance, pSide);
  } else if (pSide != qSide) {
    const double po = alongU ? p.v : p.u, qo = alongU ? q.v : q.u;
    const double mo = std::fabs(qc - pc) <= tolerance ? po : po + (s - pc) * (qo - po) / (qc - pc);
    const double mu = alongU ? s : mo, mv = alongU ? mo : s;
    const double whole = std::hypot(q.u - p.u, q.v - p.v);
    const double fraction = whole > 0.0 ? std::hypot(mu - p.u, mv - p.v) / whole : 0.0;
    const wrLoopVertex m = cutVertex(p, q, mu, mv, fraction, want3d);
    descend(p, m, loopFlag, want3d, loopIndex, tolerance, pSide);
    descend(m, q, loopFlag, want3d, loopIndex, tolerance, qSide);
  } else {
    descend(p, q, loopFlag, want3d, loopIndex, tolerance, pSide);
  }
}
