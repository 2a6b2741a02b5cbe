#include "wrParamGrid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "KvGeEntityKind.h"
#include "KvGeParamInterval.h"
#include "KvGeSurface.h"
#include "wrDrawContext.h"
#include "wrParamDomain.h"

namespace {

constexpr double kSplitTol = 1e-10;

bool nearValue(double a, double b) { return std::fabs(a - b) <= kSplitTol; }

wrGridCell makeCell(double uMin, double vMin, double uMax, double vMax, int32_t c0, int32_t c1,
                    int32_t c2, int32_t c3, int32_t depth, int32_t uncounted, int32_t parent) {
  wrGridCell cell;
  cell.parent = parent;
  cell.uMin = uMin;
  cell.vMin = vMin;
  cell.uMax = uMax;
  cell.vMax = vMax;
  cell.corner0 = c0;
  cell.corner1 = c1;
  cell.corner2 = c2;
  cell.corner3 = c3;
  cell.depth = depth;
  cell.uncountedLevels = uncounted;
  return cell;
}

}  // namespace

int32_t wrCellVertexIndex::findNear(const KvArray<wrLoopVertex>& vertices, double u, double v,
                                    double tolerance) {
  const int32_t n = vertices.length();
  if (!(tolerance > 0.0) || !std::isfinite(u) || !std::isfinite(v)) return -1;
  if (!std::isfinite(tolerance)) {
    for (int32_t i = n - 1; i >= 0; --i)
      if (std::hypot(vertices[i].u - u, vertices[i].v - v) < tolerance) return i;
    return -1;
  }
  if (indexed_ > n) {
    byUV_.clear();
    indexed_ = 0;
  }
  for (; indexed_ < n; ++indexed_) {
    const wrLoopVertex& vertex = vertices[indexed_];
    if (std::isfinite(vertex.u) && std::isfinite(vertex.v))
      byUV_.emplace(std::make_pair(vertex.u, vertex.v), indexed_);
  }
  // Within the window of u, each run of one u is entered at the window's v and left past it.
  constexpr double kAbove = std::numeric_limits<double>::infinity();
  const double vLow = v - tolerance, vHigh = v + tolerance;
  int32_t best = -1;
  auto it = byUV_.lower_bound({u - tolerance, -kAbove});
  while (it != byUV_.end() && it->first.first <= u + tolerance) {
    ++examined_;
    const double runU = it->first.first;
    if (it->first.second < vLow) {
      it = byUV_.lower_bound({runU, vLow});
      continue;
    }
    if (it->first.second > vHigh) {
      it = byUV_.upper_bound({runU, kAbove});
      continue;
    }
    const wrLoopVertex& vertex = vertices[it->second];
    if (it->second > best && std::hypot(vertex.u - u, vertex.v - v) < tolerance) best = it->second;
    ++it;
  }
  return best;
}

int32_t wrGridCell::findOrAddVertex(const wrLoopVertex& point, double tolerance) {
  const int32_t found = vertexIndex.findNear(vertices, point.u, point.v, tolerance);
  if (found >= 0) return found;
  const bool atUMin = nearValue(point.u, uMin), atUMax = nearValue(point.u, uMax);
  const bool atVMin = nearValue(point.v, vMin), atVMax = nearValue(point.v, vMax);
  int32_t corner = -1;
  if (atUMin && atVMin)
    corner = corner0;
  else if (atUMin && atVMax)
    corner = corner1;
  else if (atUMax && atVMax)
    corner = corner2;
  else if (atUMax && atVMin)
    corner = corner3;
  wrLoopVertex copy = point;
  copy.vertexIndex = corner;
  vertices.append(copy);
  starts.append(-1);
  return vertices.length() - 1;
}

void wrGridCell::addSegment(const wrLoopVertex& p, const wrLoopVertex& q, uint8_t loopFlag,
                            int32_t loopIndex, double tolerance) {
  if (std::hypot(q.u - p.u, q.v - p.v) <= kvgeDefaultTolerance.equalPoint) return;
  // A piece running counter-clockwise along the cell's outline lies on the side the outline
  // walk of the closing step already covers.
  if (nearValue(p.u, uMin) && nearValue(q.u, uMin) && q.v < p.v) return;
  if (nearValue(p.u, uMax) && nearValue(q.u, uMax) && q.v > p.v) return;
  if (nearValue(p.v, vMin) && nearValue(q.v, vMin) && q.u > p.u) return;
  if (nearValue(p.v, vMax) && nearValue(q.v, vMax) && q.u < p.u) return;
  const int32_t s = findOrAddVertex(p, tolerance);
  const int32_t e = findOrAddVertex(q, tolerance);
  if (s == e) return;
  wrCellSegment segment;
  segment.startVertex = s;
  segment.endVertex = e;
  segment.loopFlag = loopFlag;
  segment.loopIndex = loopIndex;
  segment.sourceId = q.sourceId;
  segments.append(segment);
  starts.writableAt(s) = segments.length() - 1;
}

void wrParamGrid::build(const KvGeParamInterval& uRange, const KvGeParamInterval& vRange,
                        const wrDrawContext* drawContext, int32_t preSplitDir,
                        wrDeviationSource* renderer, const KvGiCommonDraw* worldDraw,
                        KvArray<int8_t>* record, const KvArray<int8_t>* replay) {
  cells.clear();
  points.clear();
  const double uLo = uRange.lowerBound, uHi = uRange.upperBound;
  const double vLo = vRange.lowerBound, vHi = vRange.upperBound;
  points.append(KvGePoint2d(uLo, vLo));
  points.append(KvGePoint2d(uLo, vHi));
  points.append(KvGePoint2d(uHi, vHi));
  points.append(KvGePoint2d(uHi, vLo));
  cells.append(makeCell(uLo, vLo, uHi, vHi, 0, 1, 2, 3, 0, 0, -1));
  if (!drawContext) return;

  // Each cell waits with what its parent's test evaluated that its own test meets again.
  struct Waiting {
    int32_t cell;
    wrCellSamples samples;
  };
  std::vector<Waiting> stack;
  std::vector<int32_t> starts;
  if (preSplitDir == 0 || preSplitDir == 1) {
    const double lower = preSplitDir == 0 ? uLo : vLo;
    const double upper = preSplitDir == 0 ? uHi : vHi;
    if (splitCell(0, preSplitDir, (lower + upper) / 2.0) < 0) return;
    if (splitCell(1, preSplitDir, 0.75 * lower + 0.25 * upper) < 0) return;
    if (splitCell(2, preSplitDir, 0.25 * lower + 0.75 * upper) < 0) return;
    starts = {3, 4, 5, 6};
  } else {
    starts = {0};
  }
  // Halving alone cuts a direction into a power of two pieces, up to twice what its bend needs:
  // each direction is first cut into the odd number of pieces that, halved as far as the cells'
  // tests ask, comes nearest the need. The factors are the record's first two entries, so that a
  // replay cuts alike without testing anything.
  int32_t replayed = 0;
  int32_t factors[2] = {1, 1};
  // A sphere's or a ring torus's cut and the halvings of its bands come from its own distance for
  // both directions together, and its cells then need no test of the deviation: the cell test's
  // samples stand off along the normals, further than the triangles lie from the surface, and
  // would halve cells that hold it. A sphere's latitude is never pre-split (it does not close). The
  // record marks such a cut by the sign of its second count, so that a replay that ends early
  // goes on as the build did.
  bool settled = false;
  std::vector<int32_t> bandHalvings;
  // Along the pre-split the pieces divide a quarter.
  const wrCellBox first = cells[starts.front()].box();
  const KvGeParamInterval firstU(first.uMin, first.uMax), firstV(first.vMin, first.vMax);
  const int32_t levelsLeft = kMaxDepth - cells[starts.front()].countedDepth();
  const auto deviation = [&] {
    if (!surface || surface->kind() == kPlane) return 1.0;
    return renderer ? renderer->currentDeviation(worldDraw) : drawContext->deviation;
  };
  // A torus's bands run along its tube, through the quarters of the pre-split when the tube is
  // pre-split, and round its major circle as a sphere's round its axis.
  std::vector<KvGeParamInterval> bandSpans;
  if (surface && surface->kind() == kTorus && preSplitDir == 0) {
    for (const int32_t start : starts)
      bandSpans.emplace_back(cells[start].uMin, cells[start].uMax);
  } else {
    bandSpans.push_back(uRange);
  }
  const auto firstCut = [&](double h, int32_t counts[2]) {
    const KvGeParamInterval& across = preSplitDir == 1 ? firstV : vRange;
    if (surface && surface->kind() == kTorus)
      return wrTorusFirstCut(surface, bandSpans, across, h, levelsLeft, counts, bandHalvings);
    return preSplitDir != 0 &&
           wrSphereFirstCut(surface, uRange, across, h, levelsLeft, counts, bandHalvings);
  };
  if (replay && replay->length() >= 2) {
    settled = (*replay)[1] < 0;
    for (int32_t d = 0; d < 2; ++d)
      factors[d] = std::clamp(std::abs(int32_t((*replay)[replayed++])), 1, kMostExactPieces);
  } else {
    const double h = deviation();
    settled = firstCut(h, factors);
    for (int32_t d = 0; d < 2 && !settled; ++d)
      factors[d] = d == preSplitDir ? wrOddPieceFactor(surface, firstU, firstV, d, h)
                                    : wrOddPieceFactor(surface, uRange, vRange, d, h);
  }
  if (record) {
    record->pushBack(int8_t(factors[0]));
    record->pushBack(int8_t(settled ? -factors[1] : factors[1]));
  }
  // How often a cell of the sphere's cut is still to be halved along v for its band: -1 for a
  // cell its test decides (one split along u, or halved past its band's count for the edge
  // length). A replay that ends early finds the bands' counts again as the build did.
  const double vSpan = preSplitDir == 1 ? firstV.upperBound - firstV.lowerBound : vHi - vLo;
  const auto halvingsLeft = [&](const wrCellBox& box) {
    if (bandHalvings.empty()) {
      int32_t again[2] = {0, 0};
      if (!firstCut(deviation(), again) || again[0] != factors[0] || again[1] != factors[1]) {
        settled = false;
        return -1;
      }
    }
    const int32_t nu = factors[0];
    const double middleU = 0.5 * (box.uMin + box.uMax);
    size_t span = 0;
    while (span + 1 < bandSpans.size() && !(middleU < bandSpans[span].upperBound))
      ++span;
    const double from = bandSpans[span].lowerBound, to = bandSpans[span].upperBound;
    const int32_t band = std::clamp(int32_t((middleU - from) / (to - from) * nu), 0, nu - 1);
    // The band's bounds as the cut made them.
    if (box.uMin != (band == 0 ? from : from + (to - from) * (double(band) / nu)) ||
        box.uMax != (band + 1 == nu ? to : from + (to - from) * (double(band + 1) / nu)) ||
        span * size_t(nu) + size_t(band) >= bandHalvings.size())
      return -1;
    const double piece = vSpan / factors[1], width = box.vMax - box.vMin;
    const int32_t done = int32_t(std::lround(std::log2(piece / width)));
    if (!(done >= 0) || !(std::fabs(std::ldexp(width, done) - piece) <= 1e-9 * piece)) return -1;
    const int32_t halvings = bandHalvings[span * size_t(nu) + size_t(band)];
    return done <= halvings ? halvings - done : -1;
  };
  for (int32_t d = 0; d < 2; ++d) {
    if (factors[d] < 2) continue;
    const double lower = d == 0 ? uLo : vLo, upper = d == 0 ? uHi : vHi;
    // The depth limit bounds how fine halving may go: counted whole, the up to four levels an
    // odd cut of fewer than sixteen pieces takes would leave its pieces fewer halvings than
    // halving alone has, and at a fine deviation the cells would stop short of it, too coarse
    // and open beside the faces they share edges with. The limit counts a piece of the cut at
    // the level of the largest power of two not above the factor, so the pieces are never wider
    // than halving alone would reach, and the leaves stay under twice as many per direction.
    int32_t levels = 0;
    while ((2 << levels) <= factors[d])
      ++levels;
    std::vector<int32_t> cut;
    for (const int32_t start : starts) {
      const int32_t startDepth = cells[start].depth;
      // Within a quarter of the pre-split the pieces take the quarter's bounds.
      const wrCellBox b = cells[start].box();
      const double from = d == preSplitDir ? (d == 0 ? b.uMin : b.vMin) : lower;
      const double to = d == preSplitDir ? (d == 0 ? b.uMax : b.vMax) : upper;
      struct Part {
        int32_t cell, first, count;
      };
      std::vector<Part> parts{{start, 0, factors[d]}};
      // Every cut takes a part of more than one piece into two smaller ones: at most
      // factors[d] - 1 cuts.
      while (!parts.empty()) {
        const Part part = parts.back();
        parts.pop_back();
        if (part.count == 1) {
          cut.push_back(part.cell);
          continue;
        }
        const int32_t below = part.count / 2;
        const double at = from + (to - from) * (double(part.first + below) / factors[d]);
        // A cut past the levels the piece counts for is uncounted as it is made, so that the
        // depth limit never refuses a cut the pieces are counted as having had.
        if (cells[part.cell].depth - startDepth >= levels)
          ++cells.writableAt(part.cell).uncountedLevels;
        const int32_t child0 = splitCell(part.cell, d, at);
        if (child0 < 0) {
          cut.push_back(part.cell);
          continue;
        }
        parts.push_back({child0 + 1, part.first + below, part.count - below});
        parts.push_back({child0, part.first, below});
      }
    }
    starts = cut;
  }
  for (const int32_t start : starts)
    stack.push_back({start, {}});
  // Every split adds two cells one level deeper and no cell goes below kMaxDepth; the odd cuts
  // leave under twice as many cells per direction as their levels count, so the stack empties
  // after at most 2^(kMaxDepth + 3) cells.
  while (!stack.empty()) {
    const int32_t index = stack.back().cell;
    wrCellSamples samples = stack.back().samples;
    stack.pop_back();
    // The box alone: the cell itself moves when the split appends its halves.
    const wrCellBox box = cells.checkedAt(index).box();
    if (cells[index].countedDepth() > kMaxDepth - 1) continue;
    int32_t dir = -1;
    if (replay && replayed < replay->length()) {
      dir = int32_t((*replay)[replayed++]);
    } else {
      const KvGeParamInterval cellU(box.uMin, box.uMax), cellV(box.vMin, box.vMax);
      const int32_t halvings = settled ? halvingsLeft(box) : -1;
      dir = halvings > 0    ? 1
            : halvings == 0 ? wrCellEdgeSplitDirection(surface, cellU, cellV, drawContext)
                            : wrCellSplitDirection(surface, cellU, cellV, drawContext, renderer,
                                                   worldDraw, samples);
    }
    if (record) record->pushBack(int8_t(dir));
    if (dir != 0 && dir != 1) continue;
    const double middle = dir == 0 ? (box.uMin + box.uMax) / 2.0 : (box.vMin + box.vMax) / 2.0;
    const int32_t child0 = splitCell(index, dir, middle);
    if (child0 < 0) continue;
    stack.push_back({child0, wrCellSamples::ofHalf(samples, dir, 0)});
    stack.push_back({child0 + 1, wrCellSamples::ofHalf(samples, dir, 1)});
  }
}

int32_t wrParamGrid::splitCell(int32_t index, int32_t dir, double value) {
  // What the halves take of the cell, copied: the cell moves when they are appended.
  struct {
    bool leaf;
    int32_t depth, uncounted, corner0, corner1, corner2, corner3;
    double uMin, vMin, uMax, vMax;
  } cell;
  {
    const wrGridCell& c = cells.checkedAt(index);
    cell = {c.isLeaf(), c.depth,   c.uncountedLevels,
            c.corner0,  c.corner1, c.corner2,
            c.corner3,  c.uMin,    c.vMin,
            c.uMax,     c.vMax};
  }
  if (!cell.leaf || cell.depth - cell.uncounted >= kMaxDepth || (dir != 0 && dir != 1)) return -1;
  const double lower = dir == 0 ? cell.uMin : cell.vMin;
  const double upper = dir == 0 ? cell.uMax : cell.vMax;
  // Written so that a value or a bound that is no number refuses the split as well.
  if (!(std::fabs(value - lower) > kSplitTol && std::fabs(value - upper) > kSplitTol)) return -1;
  const int32_t child0 = cells.length();
  const int32_t g = points.length();
  if (dir == 0) {
    points.append(KvGePoint2d(value, cell.vMax));
    points.append(KvGePoint2d(value, cell.vMin));
    cells.pushBack(makeCell(cell.uMin, cell.vMin, value, cell.vMax, cell.corner0, cell.corner1, g,
                            g + 1, cell.depth + 1, cell.uncounted, index));
    cells.pushBack(makeCell(value, cell.vMin, cell.uMax, cell.vMax, g + 1, g, cell.corner2,
                            cell.corner3, cell.depth + 1, cell.uncounted, index));
  } else {
    points.append(KvGePoint2d(cell.uMax, value));
    points.append(KvGePoint2d(cell.uMin, value));
    cells.pushBack(makeCell(cell.uMin, cell.vMin, cell.uMax, value, cell.corner0, g + 1, g,
                            cell.corner3, cell.depth + 1, cell.uncounted, index));
    cells.pushBack(makeCell(cell.uMin, value, cell.uMax, cell.vMax, g + 1, cell.corner1,
                            cell.corner2, g, cell.depth + 1, cell.uncounted, index));
  }
  wrGridCell& split = cells.writableAt(index);
  split.splitValue = value;
  split.splitDir = dir;
  split.child0 = child0;
  split.child1 = child0 + 1;
  return child0;
}

int32_t wrParamGrid::leafAt(double u, double v) const {
  if (cells.isEmpty() || std::isnan(u) || std::isnan(v)) return -1;
  int32_t index = 0;
  // Each step goes one level down, so the walk ends within the cell count.
  for (int32_t steps = 0; steps < cells.length(); ++steps) {
    const wrGridCell& cell = cells[index];
    if (cell.isLeaf()) return index;
    const double at = cell.splitDir == 0 ? u : v;
    const int32_t next = at < cell.splitValue ? cell.child0 : cell.child1;
    if (next <= index || next >= cells.length()) return -1;
    index = next;
  }
  return -1;
}

void wrParamGrid::propagateTJunctions() {
  const int32_t count = cells.length();
  if (count < 2) return;
  const wrGridCell& root = cells[0];
  const double rootUMin = root.uMin, rootUMax = root.uMax;
  const double rootVMin = root.vMin, rootVMax = root.vMax;
  const bool wrapU =
      domain && domain->closedU && std::fabs(domain->uPeriod - (rootUMax - rootUMin)) <= kSplitTol;
  const bool wrapV =
      domain && domain->closedV && std::fabs(domain->vPeriod - (rootVMax - rootVMin)) <= kSplitTol;
  // Each split line gives two points and each point walks the tree once, so every cell is
  // visited at most twice per split cell.
  for (int32_t i = 1; i < count; ++i) {
    const wrGridCell& cell = cells[i];
    if (cell.isLeaf()) continue;
    const double s = cell.splitValue;
    const wrGridCell& c0 = cells.checkedAt(cell.child0);
    wrLoopVertex a, b;
    a.sourceId = b.sourceId = 0;
    if (cell.splitDir == 1) {
      a.u = cell.uMin, a.v = s, a.vertexIndex = c0.corner1;
      b.u = cell.uMax, b.v = s, b.vertexIndex = c0.corner2;
      if (wrapU && nearValue(cell.uMin, rootUMin)) a.u = rootUMax, a.vertexIndex = -1;
      if (wrapU && nearValue(cell.uMax, rootUMax)) b.u = rootUMin, b.vertexIndex = -1;
    } else {
      a.u = s, a.v = cell.vMin, a.vertexIndex = c0.corner3;
      b.u = s, b.v = cell.vMax, b.vertexIndex = c0.corner2;
      if (wrapV && nearValue(cell.vMin, rootVMin)) a.v = rootVMax, a.vertexIndex = -1;
      if (wrapV && nearValue(cell.vMax, rootVMax)) b.v = rootVMin, b.vertexIndex = -1;
    }
    insertTJunction(a, i, tJunctionWalkStart(a, i));
    insertTJunction(b, i, tJunctionWalkStart(b, i));
  }
}

int32_t wrParamGrid::tJunctionWalkStart(const wrLoopVertex& point, int32_t cell) const {
  // Each step goes one level up, so the walk ends within the tree's depth.
  for (int32_t steps = 0; cell > 0 && cell < cells.length() && steps < cells.length(); ++steps) {
    const wrGridCell& c = cells[cell];
    // The walk from the root tests a child's box widened by the tolerance: a point this far
    // inside the cell fails that test on every cell beside it, and so on every cell beside one
    // of its ancestors.
    if (point.u > c.uMin + kSplitTol && point.u < c.uMax - kSplitTol &&
        point.v > c.vMin + kSplitTol && point.v < c.vMax - kSplitTol)
      return cell;
    cell = c.parent;
  }
  return 0;
}

void wrParamGrid::insertTJunction(const wrLoopVertex& point, int32_t skipCell, int32_t start) {
  // A walk down the tree with a stack of its own: each cell has one parent, so each is reached
  // at most once per point, however deep a tree was split.
  std::vector<int32_t>& stack = walk_;
  stack.assign(1, start);
  while (!stack.empty()) {
    const int32_t index = stack.back();
    stack.pop_back();
    if (index == skipCell) continue;
    const wrGridCell& cell = cells.checkedAt(index);
    if (cell.isLeaf()) {
      const bool onU = nearValue(point.u, cell.uMin) || nearValue(point.u, cell.uMax);
      const bool onV = nearValue(point.v, cell.vMin) || nearValue(point.v, cell.vMax);
      if (onU != onV) cells.writableAt(index).tJunctions.append(point);
      continue;
    }
    for (const int32_t child : {cell.child1, cell.child0}) {
      const wrGridCell& c = cells.checkedAt(child);
      if (point.u >= c.uMin - kSplitTol && point.u <= c.uMax + kSplitTol &&
          point.v >= c.vMin - kSplitTol && point.v <= c.vMax + kSplitTol)
        stack.push_back(child);
    }
  }
}
