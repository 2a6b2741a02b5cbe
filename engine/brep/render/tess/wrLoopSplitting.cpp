#include "wrLoopSplitting.h"

#include <cmath>
#include <vector>

#include "KvGeLineSeg2d.h"
#include "KvGeTolerance.h"
#include "wrParamDomain.h"
#include "wrVertexMerger.h"

namespace {

// Below this many vertices every pair of segments is tested; from it on only the pairs whose
// boxes meet in a spatial index.
constexpr int32_t kIndexedSplitVertexCount = 100;

KvGePoint2d uvOf(const wrLoopVertex& v) { return KvGePoint2d(v.u, v.v); }

bool sameUv(const wrLoopVertex& a, const wrLoopVertex& b) {
  return uvOf(a).isEqualTo(uvOf(b), kvgeDefaultTolerance);
}

class wrCrossingRecorder {
 public:
  wrCrossingRecorder(wrCrossingTable& table, std::vector<wrCrossingRecords>& records)
      : table_(table), records_(records) {}

  // False, nothing recorded, when the crossing's position or parameters overflowed: the sets are
  // ordered by parameter and hold numbers only.
  bool record(int32_t newId, int32_t n, int32_t a, const KvGeLineSeg2d& segA, int32_t b,
              const KvGeLineSeg2d& segB, const KvGePoint2d& p) {
    wrCrossingRecords entry;
    const int32_t segs[2] = {a, b};
    const double params[2] = {segA.paramOf(p), segB.paramOf(p)};
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(params[0]) ||
        !std::isfinite(params[1]))
      return false;
    for (int32_t side = 0; side < 2; ++side) {
      wrSegIntersection r;
      r.param = params[side];
      r.u = p.x;
      r.v = p.y;
      r.newId = newId;
      r.otherSegment = segs[1 - side];
      auto [it, inserted] = table_[segs[side]].insert(r);
      entry.segment[side] = segs[side];
      entry.at[side] = it;
      entry.held[side] = inserted;
    }
    const size_t slot = static_cast<size_t>(newId - n);
    if (records_.size() <= slot) records_.resize(slot + 1);
    records_[slot] = entry;
    return true;
  }

 private:
  wrCrossingTable& table_;
  std::vector<wrCrossingRecords>& records_;
};

// Owns the segments of one loop as 2D lines and, on request, as index entities.
struct wrSplitSegments {
  explicit wrSplitSegments(const wrLoopVertices& loop) : n(loop.length()) {
    lines.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
      lines.emplace_back(uvOf(loop[i]), uvOf(loop[(i + 1) % n]));
  }
  int32_t n;
  std::vector<KvGeLineSeg2d> lines;
};

}  // namespace

namespace SrfTess {

void SegIntersectionFinder::acceptEntity(KvSiEntity* entity, bool) {
  if (exhausted) return;
  const int32_t n = static_cast<int32_t>(vertexCount);
  const int32_t b = static_cast<KvSiEntitySegment*>(entity)->index;
  const int32_t c = current;
  if (b < 0 || b >= n || c < 0 || c >= n) return;
  if (b == c || b == (c + 1) % n || c == (b + 1) % n) return;
  const wrLoopVertices& l = *loop;
  const wrLoopVertex& c0 = l[c];
  const wrLoopVertex& c1 = l[(c + 1) % n];
  const wrLoopVertex& b0 = l[b];
  const wrLoopVertex& b1 = l[(b + 1) % n];
  if (sameUv(c0, b0) || sameUv(c0, b1) || sameUv(c1, b0) || sameUv(c1, b1)) return;
  if (++pairTests > kSplitMaxPairTests) {
    exhausted = true;
    return;
  }
  const KvGeLineSeg2d& segC = lines[c];
  const KvGeLineSeg2d& segB = lines[b];
  KvGePoint2d p;
  if (!segC.intersectWith(segB, p, kvgeDefaultTolerance)) return;
  const auto own = table->find(c);
  if (own != table->end())
    for (const wrSegIntersection& r : own->second)
      if (r.otherSegment == b) return;
  if (crossingCount >= kSplitMaxCrossings) {
    exhausted = true;
    return;
  }
  if (!wrCrossingRecorder(*table, *records).record(n + crossingCount, n, c, segC, b, segB, p)) {
    exhausted = true;
    return;
  }
  ++crossingCount;
}

bool splitSelfIntersectingLoop(const wrLoopVertices& loop, wrLoopVertexLoops& outLoops,
                               const KvGeParamInterval&, const KvGeParamInterval&,
                               const wrParamDomain& domain) {
  const int32_t n = loop.length();
  if (n < 4) return false;
  for (int32_t i = 0; i < n; ++i) {
    const wrLoopVertex& a = loop[i];
    // A coordinate that is no finite number gives no segment to cross.
    if (!std::isfinite(a.u) || !std::isfinite(a.v)) return false;
    const wrLoopVertex& b = loop[(i + 1) % n];
    if (domain.closedU && std::fabs(b.u - a.u) >= domain.seamJumpU) return false;
    if (domain.closedV && std::fabs(b.v - a.v) >= domain.seamJumpV) return false;
  }

  const wrSplitSegments segments(loop);
  wrCrossingTable table;
  std::vector<wrCrossingRecords> records;
  int32_t crossings = 0;
  if (n < kIndexedSplitVertexCount) {
    const KvGeTolerance pairTolerance{1e-10, 1e-10};
    wrCrossingRecorder recorder(table, records);
    for (int32_t e = 0; e + 2 < n; ++e) {
      for (int32_t f = e + 2; f < n; ++f) {
        if (e == 0 && f == n - 1) continue;
        KvGePoint2d p;
        const KvGeLineSeg2d& segE = segments.lines[static_cast<size_t>(e)];
        const KvGeLineSeg2d& segF = segments.lines[static_cast<size_t>(f)];
        if (!segE.intersectWith(segF, p, pairTolerance)) continue;
        const wrLoopVertex& e0 = loop[e];
        const wrLoopVertex& e1 = loop[e + 1];
        const wrLoopVertex& f0 = loop[f];
        const wrLoopVertex& f1 = loop[(f + 1) % n];
        if (sameUv(e0, f0) || sameUv(e1, f0) || sameUv(e0, f1) || sameUv(e1, f1)) continue;
        if (!recorder.record(n + crossings, n, e, segE, f, segF, p)) return false;
        ++crossings;
      }
    }
  } else {
    KvArray<KvSiEntitySegment> entities;
    entities.resize(n);
    KvSiEntitySegment* items = entities.beginWritable();
    KvSiSpatialIndexPtr index = kvsiCreateIndex(0, n, 30, 30, 1e-10);
    for (int32_t i = 0; i < n; ++i) {
      const wrLoopVertex& a = loop[i];
      const wrLoopVertex& b = loop[(i + 1) % n];
      setToUnion(items[i].box, KvGePoint3d(a.u, a.v, 0.0), KvGePoint3d(b.u, b.v, 0.0));
      items[i].index = i;
      index->addEntity(&items[i]);
    }
    SegIntersectionFinder finder;
    finder.vertexCount = static_cast<uint32_t>(n);
    finder.loop = &loop;
    finder.table = &table;
    finder.lines = segments.lines.data();
    finder.records = &records;
    for (int32_t j = 0; j < n && !finder.exhausted; ++j) {
      finder.current = j;
      index->visitEntities(items[j], finder);
    }
    index.release();
    if (finder.exhausted) return false;
    crossings = finder.crossingCount;
  }
  if (crossings == 0) return false;

  // The walk. The loop is cut at its vertices and crossings into pieces; a piece ends at a vertex
  // (the walk goes on along the next segment) or at a crossing (it turns onto the other segment and
  // goes on forward from the crossing there). That pairing is one-to-one, so every piece belongs to
  // exactly one closed walk: each loop is followed until it comes back to the piece it started
  // from, and every piece is used once. The branch not taken at a crossing passed for the first
  // time is queued as a further start. A crossing recorded on one side only (its param repeated
  // another's there: three segments through one point) leaves no such pairing: not split.
  for (const wrCrossingRecords& r : records)
    if (!r.held[0] || !r.held[1]) return false;
  std::vector<int32_t> pieceBase(static_cast<size_t>(n) + 1, 0);
  std::vector<std::vector<const wrSegIntersection*>> along(static_cast<size_t>(n));
  for (const auto& [segment, set] : table)
    for (const wrSegIntersection& r : set)
      along[size_t(segment)].push_back(&r);
  for (int32_t i = 0; i < n; ++i)
    pieceBase[size_t(i) + 1] = pieceBase[size_t(i)] + 1 + int32_t(along[size_t(i)].size());
  // Where each crossing sits along each of its segments: 1 for the first crossing of a segment.
  std::vector<std::pair<int32_t, int32_t>> positionOn(records.size(), {0, 0});
  for (int32_t i = 0; i < n; ++i) {
    const auto& list = along[size_t(i)];
    for (size_t k = 0; k < list.size(); ++k) {
      const size_t slot = size_t(list[k]->newId - n);
      if (records[slot].segment[0] == i)
        positionOn[slot].first = int32_t(k) + 1;
      else
        positionOn[slot].second = int32_t(k) + 1;
    }
  }
  auto positionOf = [&](int32_t newId, int32_t segment) {
    const size_t slot = size_t(newId - n);
    return records[slot].segment[0] == segment ? positionOn[slot].first : positionOn[slot].second;
  };
  std::vector<uint8_t> used(static_cast<size_t>(pieceBase[size_t(n)]), 0);
  std::vector<uint8_t> passed(records.size(), 0);
  struct PendingStart {
    int32_t segment;
    int32_t position;
  };
  std::vector<PendingStart> stack;
  stack.push_back({0, 0});
  wrLoopVertexLoops result;
  const int64_t pieceCount = pieceBase[size_t(n)];
  int64_t steps = 0;
  while (!stack.empty()) {
    const PendingStart start = stack.back();
    stack.pop_back();
    if (used[size_t(pieceBase[size_t(start.segment)] + start.position)]) continue;
    int32_t s = start.segment;
    int32_t p = start.position;
    wrLoopVertices piece;
    for (;;) {
      // Every step uses a piece not used before, so the walks together take pieceCount steps.
      if (++steps > pieceCount) return false;
      used[size_t(pieceBase[size_t(s)] + p)] = 1;
      if (p == 0) {
        piece.pushBack(loop[s]);
      } else {
        const wrSegIntersection& r = *along[size_t(s)][size_t(p) - 1];
        wrLoopVertex x;
        x.u = r.u;
        x.v = r.v;
        x.vertexIndex = -1;
        piece.pushBack(x);
      }
      const auto& list = along[size_t(s)];
      if (p < int32_t(list.size())) {
        const wrSegIntersection& ahead = *list[size_t(p)];
        const size_t slot = size_t(ahead.newId - n);
        if (!passed[slot]) {
          passed[slot] = 1;
          stack.push_back({s, p + 1});
          for (int32_t side = 0; side < 2; ++side)
            records[slot].at[side]->visited = true;
        }
        const int32_t t = ahead.otherSegment;
        p = positionOf(ahead.newId, t);
        s = t;
      } else {
        s = (s + 1) % n;
        p = 0;
      }
      if (s == start.segment && p == start.position) break;
      if (used[size_t(pieceBase[size_t(s)] + p)]) return false;
    }
    result.pushBack(piece);
  }
  outLoops = result;
  return true;
}

}  // namespace SrfTess
