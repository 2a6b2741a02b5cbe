#ifndef KV_GE_TESS_CORE_H
#define KV_GE_TESS_CORE_H

// The tessellation algorithm written once over the two storage forms: heap contours with counted
// chain links (KvGeTess) and contours from a memory holder (KvGeTess2). Private to the regions
// folder. A Store supplies the node types and the few operations that touch memory:
//   using Contour, Vertex, Hit;
//   static Vertex* newVertex(Contour&);                 zeroed node
//   static void freeVertex(Contour&, Vertex*);
//   static Contour* newContourAfter(Contour&);           same points and 2d bit, linked after
//   static Contour* next(const Contour&);
//   static void unlinkNext(Contour&);                    drops next from the chain
//   static void linkAfter(Contour&, handle);             links a new contour after this one
//   using Kept; static Kept keep(Contour&);               holds a contour alive while kept

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "KvArray.h"
#include "KvGeContourRing.h"
#include "KvGeKernelUtilities.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"

namespace kvgetess {

inline constexpr uint32_t kPoints2d = 1;
inline constexpr uint32_t kPositive = 2;
inline constexpr uint32_t kUnresolved = 4;
inline constexpr uint32_t kHoleTrouble = 8;

// The caller's points, 2d or 3d; every contour of one chain reads the same array.
struct PointReader {
  const void* points = nullptr;
  bool is2d = true;
  KvGePoint2d at(int32_t index) const {
    if (is2d) return static_cast<const KvGePoint2d*>(points)[index];
    const KvGePoint3d& p = static_cast<const KvGePoint3d*>(points)[index];
    return KvGePoint2d(p.x, p.y);
  }
};

inline double cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

// The segment owns its start within tol but not its end point.
inline bool isInsideParam(double a, double c, double tol2) {
  if (c < 0) return c * c * a <= tol2;
  if (c < 1) return (1 - c) * (1 - c) * a > tol2;
  return false;
}

inline bool segmentHitsEdge(const KvGePoint2d& p, const KvGePoint2d& end, double a,
                            const KvGePoint2d& s, const KvGePoint2d& t, double& parameter,
                            double tol2) {
  const double dx = end.x - p.x, dy = end.y - p.y;
  const double sx = s.x - p.x, sy = s.y - p.y;
  const double c1 = dx * sy - dy * sx;
  if (c1 * c1 <= tol2) {
    // The edge's start lies on the segment's line.
    parameter = (dx * sx + dy * sy) / a;
    return isInsideParam(a, parameter, tol2);
  }
  const double ex = t.x - s.x, ey = t.y - s.y;
  const double c2 = dy * ex - dx * ey;
  if (c2 * c2 <= tol2) return false;  // parallel
  if (!isInsideParam(ex * ex + ey * ey, c1 / c2, tol2)) return false;
  const double along = (ex * sy - sx * ey) / c2;
  if (!isInsideParam(a, along, tol2)) return false;
  parameter = along;
  return true;
}

// The same with v's neighbours along its ring given: those of a ring that runs the other way
// than its links while it is turned round only in name.
template <class V>
bool isInCone(const PointReader& pts, const V* before, const V* v, const V* after, const V* w) {
  const KvGePoint2d p = pts.at(v->index);
  const KvGePoint2d r = pts.at(before->index), n = pts.at(after->index);
  const KvGePoint2d o = pts.at(w->index);
  const double ux = p.x - r.x, uy = p.y - r.y;
  const double zx = p.x - n.x, zy = p.y - n.y;
  const double qx = p.x - o.x, qy = p.y - o.y;
  if (cross(ux, uy, zx, zy) >= 0) return cross(ux, uy, qx, qy) > 0 && cross(qx, qy, zx, zy) > 0;
  return !(cross(qx, qy, ux, uy) >= 0 && cross(zx, zy, qx, qy) >= 0);
}

template <class V>
bool isInCone(const PointReader& pts, const V* v, const V* w) {
  return isInCone(pts, v->prev, v, v->next, w);
}

// Whether v is a vertex to probe from and, if so, where the probe ends.
template <class V>
bool reflexProbe(const PointReader& pts, const V* before, const V* v, const V* after, double length,
                 double tol, KvGePoint2d& probe) {
  const KvGePoint2d p = pts.at(v->index);
  const KvGePoint2d r = pts.at(before->index), n = pts.at(after->index);
  const double ax = p.x - r.x, ay = p.y - r.y;  // P - R
  const double bx = p.x - n.x, by = p.y - n.y;  // P - N
  const double la2 = ax * ax + ay * ay, lb2 = bx * bx + by * by;
  const double tol2 = tol * tol;
  if (!(la2 > tol2) || !(lb2 > tol2)) return false;
  const double la = std::sqrt(la2), lb = std::sqrt(lb2);
  const double s = cross(ax, ay, bx, by) / (la * lb);
  if (!(s <= 0.1)) return false;
  if (s > 0 && ax * bx + ay * by > 0) return false;  // a sharp spike
  double ux, uy;
  if (s < -0.2) {
    ux = ax + bx;
    uy = ay + by;
    const double l = std::sqrt(ux * ux + uy * uy);
    if (!(l > 0)) return false;
    ux /= l;
    uy /= l;
  } else {
    ux = ay / la;
    uy = -ax / la;
  }
  probe = KvGePoint2d(p.x + length * ux, p.y + length * uy);
  return true;
}

template <class V>
bool reflexProbe(const PointReader& pts, const V* v, double length, double tol,
                 KvGePoint2d& probe) {
  return reflexProbe(pts, v->prev, v, v->next, length, tol, probe);
}

template <class Store>
struct Core {
  using C = typename Store::Contour;
  using V = typename Store::Vertex;
  using Hit = typename Store::Hit;  // {edge start vertex, parameter}
  using Hits = KvArray<Hit>;

  static PointReader reader(const C& c) { return {c.points, (c.flags & kPoints2d) != 0}; }

  // Whether the segment from v's point to end crosses an edge, and where along the segment.
  struct SegmentTest {
    PointReader pts;
    KvGePoint2d p, end;
    double a = 0, tol2 = 0, lx = 0, hx = 0, ly = 0, hy = 0;
    int32_t skipA = 0, skipB = 0;
    // The ring turned round in name only, whose edge from a vertex runs to its prev.
    const C* turned = nullptr;

    SegmentTest() = default;
    SegmentTest(const PointReader& reader, const V* v, const V* w, const KvGePoint2d& to,
                double tol)
        : pts(reader), p(reader.at(v->index)), end(to) {
      const double dx = end.x - p.x, dy = end.y - p.y;
      a = dx * dx + dy * dy;
      tol2 = tol * tol;
      lx = std::min(p.x, end.x) - tol;
      hx = std::max(p.x, end.x) + tol;
      ly = std::min(p.y, end.y) - tol;
      hy = std::max(p.y, end.y) + tol;
      skipA = v->index;
      skipB = w ? w->index : v->index;
    }

    // The edge from e to f, e's neighbour along its ring (see turned).
    bool operator()(const V* e, const V* f, double& parameter) const {
      if (e->index == skipA || f->index == skipA || e->index == skipB || f->index == skipB)
        return false;
      const KvGePoint2d s = pts.at(e->index), t = pts.at(f->index);
      const bool away = (s.x < lx && t.x < lx) || (s.x > hx && t.x > hx) ||
                        (s.y < ly && t.y < ly) || (s.y > hy && t.y > hy);
      return !away && segmentHitsEdge(p, end, a, s, t, parameter, tol2);
    }
  };

  // Cells over the points' box, each listing the vertices whose edge (to the vertex's next)
  // passes through it, so that a probe or a diagonal is tested only against the edges near it
  // instead of against every edge of the chain. The crossings it finds are the scan's own: the
  // same edges, tested the same way, gathered in the order the scan walks them (contours in chain
  // order, each from its head), so the sort that follows leaves them in the same order as well.
  // Walking order comes from labels: along a ring the labels of its vertices rise from some vertex
  // on, wrapping once, so a vertex's place in the walk from the head is its label less the head's.
  // Vertices the tessellation adds take labels between those of their neighbours; a ring whose gap
  // is used up is labelled afresh. Each vertex also carries the number of its ring: a split hands
  // a fresh number to the smaller half, found by walking the two halves in step.
  // A hole that turns round keeps its entries: each names the edge it was listed for through the
  // vertex that started it then, which now ends it when the ring has turned an odd number of times
  // since. A hole walked in vain turns round once for every hole it absorbs; listing its whole
  // ring afresh each time would fill the cells past their limit and turn the index off.
  struct EdgeGrid {
    // A cell's entry: the edge of a vertex, or a run of the run tree (vertex null). For an
    // edge, run holds the vertex's turns (odd: 1) when it was listed.
    struct Node {
      V* vertex;
      int32_t next;
      int32_t run = 0;
    };
    struct Candidate {
      int64_t rank;
      uint64_t offset;
      V* edge;
      double parameter;
      bool operator<(const Candidate& other) const {
        return rank != other.rank ? rank < other.rank : offset < other.offset;
      }
    };

    EdgeGrid() = default;
    EdgeGrid(const EdgeGrid&) = delete;
    EdgeGrid& operator=(const EdgeGrid&) = delete;

    // Below this many vertices the scan costs less than the cells do.
    static constexpr int64_t kMinVertices = 64;

    bool built() const { return built_; }
    bool active() const { return active_; }

    // The hole that has turned round in name only, if any: its links and labels still run the
    // way they ran, and the ring runs the other way, from each vertex to its prev. A hole walked
    // in vain turns round once for every hole it absorbs; turning its links, attributes and
    // labels each time would cost its length again and again. Only while the cells serve.
    C* turned = nullptr;
    // Whether a crowded finest cell may be split (see listEdgeIn): while the holes are bridged,
    // whose edges come one by one into the cells where the chain's points crowd.
    bool splitCrowded = false;

    // Lists the chain from first. Not active (every query scans) when it is small or some point
    // is not finite.
    void build(C& first) {
      built_ = true;
      pts_ = reader(first);
      int64_t count = 0;
      double lx = std::numeric_limits<double>::infinity(), ly = lx, hx = -lx, hy = -lx;
      for (C* c = &first; c; c = Store::next(*c)) {
        if (!c->head) continue;
        const V* v = c->head;
        do {
          const KvGePoint2d p = pts_.at(v->index);
          if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
          lx = std::min(lx, p.x);
          hx = std::max(hx, p.x);
          ly = std::min(ly, p.y);
          hy = std::max(hy, p.y);
          ++count;
          v = v->next;
        } while (v != c->head);
      }
      if (count < kMinVertices) return;
      const double w = hx - lx, h = hy - ly;
      // About one cell per vertex, square cells; a flat box gets one row or column.
      double cell = w > 0 && h > 0 ? std::sqrt(w * h / double(count)) : std::max(w, h) / double(count);
      if (!(cell > 0) || !std::isfinite(cell)) return;
      cell = std::max({cell, w / double(count), h / double(count)});
      x0_ = lx;
      y0_ = ly;
      cell_ = cell;
      cols_ = int32_t(std::min(double(count), std::floor(w / cell) + 1));
      rows_ = int32_t(std::min(double(count), std::floor(h / cell) + 1));
      const double magnitude = std::max({std::fabs(lx), std::fabs(hx), std::fabs(ly), std::fabs(hy)});
      slop_ = 1e-6 * cell + 64 * std::numeric_limits<double>::epsilon() * magnitude;
      nodes_.reserve(size_t(count) * 4);
      nodeLimit_ = std::min(size_t(count) * 64 + 4096, size_t(INT32_MAX));
      active_ = true;
      int64_t rank = 0;
      for (C* c = &first; c; c = Store::next(*c), ++rank) {
        const int32_t ring = newRing(c, rank);
        if (!c->head) continue;
        relabel(*c, ring);
        Box& box = box_[size_t(ring)];
        const double inf = std::numeric_limits<double>::infinity();
        box = Box{inf, inf, -inf, -inf};
        const V* corner = c->head;
        do {
          ++size_[size_t(ring)];
          const KvGePoint2d q = pts_.at(corner->index);
          box.lx = std::min(box.lx, q.x);
          box.hx = std::max(box.hx, q.x);
          box.ly = std::min(box.ly, q.y);
          box.hy = std::max(box.hy, q.y);
          corner = corner->next;
        } while (corner != c->head);
        V* v = c->head;
        do {
          runVertex_.push_back(v);
          v = v->next;
        } while (v != c->head);
      }
      // The counts of the cells above are summed once the chain is listed.
      bulk_ = true;
      listRuns();
      bulk_ = false;
      if (!active_) return;
      for (size_t level = 0; level + 1 < levels_.size(); ++level) {
        const Level& l = levels_[level];
        for (int32_t row = 0; row < l.rows; ++row)
          for (int32_t col = 0; col < l.cols; ++col)
            count_[indexOf(int32_t(level) + 1, col / 2, row / 2)] +=
                count_[indexOf(int32_t(level), col, row)];
      }
    }

    // The edge of v, as it is now, is listed in every cell it passes through: on the finest level
    // whose cells are as wide as the edge is long, so in at most four. Listed on the finest level,
    // each diagonal across a finely sampled ring would take the square root of n cells, and such
    // a ring is split about n times.
    void enter(V* v) {
      if (!active_) return;
      const uint8_t turns = turnsOf(v);
      const KvGePoint2d s = pts_.at(v->index), t = pts_.at(v->next->index);
      int32_t level = 0;
      if (levels_.size() > 1) {
        const double extent = std::max(std::fabs(t.x - s.x), std::fabs(t.y - s.y)) + 2 * slop_;
        while (level + 1 < int32_t(levels_.size()) &&
               !(extent <= levels_[size_t(level)].size))
          ++level;
      }
      forEachCell(levels_[size_t(level)], s, t, slop_, [&](int32_t col, int32_t row) {
        if (level == 0)
          listEdgeIn(col, row, Node{v, -1, turns}, s, t);
        else
          listIn(level, col, row, Node{v, -1, turns});
      });
      // Many long edges would list each in many cells: past this the scan serves instead.
      if (nodes_.size() > nodeLimit_) {
        active_ = false;
        std::vector<int32_t>().swap(heads_);
        std::vector<int32_t>().swap(count_);
        std::vector<Node>().swap(nodes_);
        free_ = -1;
      }
    }
    // An edge from s to t listed in a cell of the finest level: in the cell's own list, or in
    // the parts of it the edge passes once the cell is split. Edges the tessellation adds one by
    // one crowd into few cells where the chain's points lie close together in a wide box, as a
    // long chain of small holes does: every query that passes such a cell would take them all.
    __attribute__((always_inline)) void listEdgeIn(int32_t col, int32_t row, Node node,
                                                   const KvGePoint2d& s, const KvGePoint2d& t) {
      const size_t cell = indexOf(0, col, row);
      const int32_t head = heads_[cell];
      int32_t split = -1;
      if (head <= -2) {
        split = -2 - head;
      } else if (splitCrowded && !bulk_) {
        // Counted only while the cells may be split: a count kept always costs the listing of
        // every diagonal of the decomposition a look at one more array.
        if (crowd_[cell] < kCrowded)
          ++crowd_[cell];
        else
          split = splitCell(col, row);
      }
      if (split < 0) {
        listIn(0, col, row, node);
        return;
      }
      listInParts(size_t(split), col, row, node, s, t);
    }

    // Whether the edge is short enough to be listed in the parts of a split cell, in at most four
    // of them; a longer one stays in the cell's own list.
    bool fitsPart(const KvGePoint2d& s, const KvGePoint2d& t) const {
      return std::max(std::fabs(t.x - s.x), std::fabs(t.y - s.y)) + 2 * slop_ <=
             levels_[0].size / kSplitSide;
    }

    __attribute__((noinline)) void listInParts(size_t split, int32_t col, int32_t row, Node node,
                                               const KvGePoint2d& s, const KvGePoint2d& t) {
      const Split& part = splits_[split];
      if (!node.vertex || !fitsPart(s, t)) {
        listAt(&subHeads_[part.offset + kParts], 0, col, row, node);
        return;
      }
      forEachCellFrom(part.level, part.x0, part.y0, s, t, slop_, [&](int32_t c, int32_t r) {
        listAt(&subHeads_[part.offset + size_t(r) * size_t(kSplitSide) + size_t(c)], 0, col, row,
               node);
      });
    }

    // Splits the cell into kSplitSide by kSplitSide parts and moves the short edges it lists
    // into them, each into the parts its edge as read now passes; runs and long edges go to
    // the cell's own list, which the split keeps after its parts. The cell's head then names
    // the split (-2 less its number), so that a query tells a split cell by the head it reads
    // anyway. -1 when the parts would cost more memory than the vertices allow.
    __attribute__((noinline)) int32_t splitCell(int32_t col, int32_t row) {
      if (subHeads_.size() + kParts + 1 > splitLimit_) return -1;
      const size_t cell = indexOf(0, col, row);
      const Level& finest = levels_[0];
      // Parts pay only where most of the cell's edges are short enough for them; elsewhere the
      // cell is weighed again once as many edges more have come.
      const auto edgeOf = [&](const Node& node) -> const V* {
        return node.vertex && turnsOf(node.vertex) != node.run ? node.vertex->prev : node.vertex;
      };
      int64_t listed = 0, fitting = 0;
      for (int32_t n = heads_[cell]; n >= 0; n = nodes_[size_t(n)].next) {
        ++listed;
        const V* e = edgeOf(nodes_[size_t(n)]);
        if (e && fitsPart(pts_.at(e->index), pts_.at(e->next->index))) ++fitting;
      }
      if (2 * fitting < listed) {
        crowd_[cell] = 0;
        return -1;
      }
      Split part;
      part.level = Level{kSplitSide, kSplitSide, 0, finest.size / kSplitSide};
      part.x0 = x0_ + col * finest.size;
      part.y0 = y0_ + row * finest.size;
      part.offset = subHeads_.size();
      subHeads_.resize(subHeads_.size() + kParts + 1, -1);
      const int32_t split = int32_t(splits_.size());
      splits_.push_back(part);
      int32_t n = heads_[cell];
      heads_[cell] = -2 - split;
      while (n >= 0) {
        const Node node = nodes_[size_t(n)];
        nodes_[size_t(n)].next = free_;
        free_ = n;
        n = node.next;
        if (levels_.size() > 1) addToCount(0, col, row, -1);
        const V* e = edgeOf(node);
        const KvGePoint2d s = e ? pts_.at(e->index) : KvGePoint2d();
        const KvGePoint2d t = e ? pts_.at(e->next->index) : KvGePoint2d();
        listInParts(size_t(split), col, row, node, s, t);
      }
      return split;
    }

    __attribute__((always_inline)) void listIn(int32_t level, int32_t col, int32_t row,
                                               Node node) {
      listAt(&heads_[indexOf(level, col, row)], level, col, row, node);
    }
    // Lists the node at head, in the cell (or a part of the cell) of the level given.
    __attribute__((always_inline)) void listAt(int32_t* head, int32_t level, int32_t col,
                                               int32_t row, Node node) {
      const size_t cell = indexOf(level, col, row);
      // One flat level needs no counts: its cells' lists say it all.
      if (levels_.size() > 1) {
        if (bulk_) {
          ++count_[cell];
          ++listed_[size_t(level)];
        } else {
          addToCount(level, col, row, 1);
        }
      }
      node.next = *head;
      if (free_ >= 0) {
        const int32_t n = free_;
        free_ = nodes_[size_t(n)].next;
        nodes_[size_t(n)] = node;
        *head = n;
        return;
      }
      nodes_.push_back(node);
      *head = int32_t(nodes_.size() - 1);
    }

    // A piece that will make no query through the cells needs no new edge listed for it.
    void enterUnlessRetired(V* v) {
      if (!isRetired(v->ring)) enter(v);
    }

    // The hole leaves the chain without being absorbed; it is kept whole until the grid goes,
    // so that the cells never list a freed vertex.
    void drop(C& hole) {
      if (active_ && hole.head) {
        rank_[size_t(hole.head->ring)] = -1;
        size_[size_t(hole.head->ring)] = 0;
        dropped_.push_back(Store::keep(hole));
      }
    }

    // The other ring, bridged into the ring, adds its size, the bridge's two copies and its box,
    // and no longer ranks among the holes.
    void joinRings(int32_t ring, int32_t otherRing) {
      rank_[size_t(otherRing)] = -1;
      size_[size_t(ring)] += size_[size_t(otherRing)] + 2;
      Box& box = box_[size_t(ring)];
      const Box& other = box_[size_t(otherRing)];
      box = Box{std::min(box.lx, other.lx), std::min(box.ly, other.ly), std::max(box.hx, other.hx),
                std::max(box.hy, other.hy)};
    }

    // The vertices from first up to end, end left out, now belong to the ring; how many they are.
    static int64_t takeIntoRing(V* first, V* end, int32_t ring) {
      int64_t count = 0;
      for (V* v = first; v != end; v = v->next) {
        v->ring = ring;
        ++count;
      }
      return count;
    }

    // absorbContour(a, av, b, bv) has run, with before the vertex that preceded av: the run
    // from before's next to av came from b and joins a's ring.
    void absorbed(C& a, V* before, V* av, int32_t otherRing) {
      if (!active_) return;
      const int32_t ring = a.head->ring;
      joinRings(ring, otherRing);
      const bool turnedOtherwise = turned_[size_t(otherRing)] != turned_[size_t(ring)];
      place(a, before, av, takeIntoRing(before->next, av, ring));
      // The vertices that join take their new ring's turns, so their entries from before read
      // their edges the wrong way round when the two rings had turned otherwise: they are
      // listed afresh, each ring once as it joins. So is a ring that has turned at all: a copy
      // now stands before av and before bv, and an entry that names its edge through the vertex
      // ending it names whatever edge ends there, as it would after the copies that later
      // bridges and splits put before any of its vertices. The edge into the bridge out is
      // listed again through the vertex starting it for the same reason.
      if (hasTurned_[size_t(otherRing)] || turnedOtherwise)
        for (V* v = before->next; v != av; v = v->next)
          enter(v);
      if (hasTurned_[size_t(ring)]) enter(before);
      enter(before->next);        // the bridge out, from the copy of av
      enter(av->prev);            // the bridge back, from the copy of bv
    }

    // absorbTurned(a, av, b, bv) has run on a ring turned round in name, with after the vertex
    // that followed av: the run from av's next to after came from b, its links turned to match.
    // Every edge from av up to after is listed afresh: av's own entries now read its bridge, and
    // the entries b's vertices had read their edges the way b ran before it turned.
    void absorbedTurned(C& a, V* av, V* after, int32_t otherRing) {
      if (!active_) return;
      const int32_t ring = a.head->ring;
      joinRings(ring, otherRing);
      place(a, av, after, takeIntoRing(av->next, after, ring));
      for (V* v = av; v != after; v = v->next)
        enter(v);
    }

    // The ring's vertices now run the other way: labels follow, and its entries read their
    // edges the other way round.
    void reversed(C& c) {
      if (!active_ || !c.head) return;
      turned_[size_t(c.head->ring)] ^= 1;
      hasTurned_[size_t(c.head->ring)] = 1;
      relabel(c, c.head->ring);
    }

    // splitByDiagonal(c, v, w) has run, with vp and wp the vertices before v and w: the copy of v
    // follows vp in the piece after c, the copy of w follows wp in c.
    void splitDiagonal(C& c, V* vp, V* v, V* wp, V* w) {
      if (!active_) return;
      C* piece = Store::next(c);
      vp->next->ring = v->ring;
      wp->next->ring = v->ring;
      renumberSmaller(c, *piece, 2);
      place(*piece, vp, v, 1);
      place(c, wp, w, 1);
      enterUnlessRetired(vp->next);
      enterUnlessRetired(wp->next);
    }

    // splitAtTouchingVertex has run on c: the new vertex heads c, the piece after c ends at the
    // vertex whose edge was cut short.
    void splitTouching(C& c) {
      if (!active_) return;
      C* piece = Store::next(c);
      V* h = c.head;
      V* a = piece->head->prev;
      h->ring = a->ring;
      renumberSmaller(c, *piece, 1);
      place(c, a, h->next, 1, h);
      enterUnlessRetired(h);
      enterUnlessRetired(a);
    }

    // Starts a query: an edge gathered since is not gathered again until the next one starts.
    void beginGather() const {
      if (++stamp_ == 0) {
        for (const Node& node : nodes_)
          if (node.vertex) node.vertex->mark = 0;
        for (V* v : runVertex_) v->mark = 0;
        stamp_ = 1;
      }
    }

    // The edges of the ring (whole: of the chain from c) listed where the segment from p to end,
    // widened by reach, passes, each once in the query, unordered. A run listed in a cell is
    // walked down its boxes that the segment passes: a diagonal that runs close along a finely
    // sampled arc passes cells full of its edges, but only the short runs near its ends come
    // near it. Levels of wider cells are walked down the cells that list something below them:
    // a probe across the empty inside of such a ring opens a few cells on each level, not every
    // cell on its way.
    void gatherMore(const C& c, const KvGePoint2d& p, const KvGePoint2d& end, double reach,
                    bool whole, std::vector<Candidate>& out) const {
      // Without split cells the walk of each cell is the plain one: the test for a split, never
      // met, slowed the walk of the decomposition's probes by a twentieth.
      if (splits_.empty())
        gatherFrom<false>(c, p, end, reach, whole, out);
      else
        gatherFrom<true>(c, p, end, reach, whole, out);
    }
    template <bool WithSplits>
    void gatherFrom(const C& c, const KvGePoint2d& p, const KvGePoint2d& end, double reach,
                    bool whole, std::vector<Candidate>& out) const {
      out.clear();
      const int32_t ring = c.head ? c.head->ring : -1;
      const double r = reach + 2 * slop_;
      const Sweep segment(p, end);
      // Whether the entry stays listed; a listed edge of the query's ring (whole: of a ring
      // still in the chain) is gathered.
      const auto take = [&](V * listed, bool near, int32_t turns) __attribute__((always_inline)) {
        ++walked_;
        V* e = turnsOf(listed) != turns ? listed->prev : listed;
        // Only a ring's own queries follow once the holes are bridged, and a retired ring makes
        // none: its edges leave the index for good. Left in, the edges of the many pieces a
        // finely sampled ring splits into would be walked by every later probe that passes.
        if (!whole && e->ring != ring && isRetired(e->ring)) return false;
        if (e->mark == stamp_) return true;
        // A cell wider than the finest holds edges far from the stretch: those wait for the
        // stretch they come near, whose cells list them too.
        if (!near && !passes(segment, r, boxOf(e))) return true;
        e->mark = stamp_;
        if (whole) {
          const int64_t rank = rank_[size_t(e->ring)];
          if (rank < 0) return true;
          const C* k = contour_[size_t(e->ring)];
          // Listed the way its links run, the edge of a ring turned round in name starts at the
          // listed one's next, and the ring is walked down its labels.
          if (k == turned)
            out.push_back(Candidate{rank, k->head->order - e->next->order, e->next, 0});
          else
            out.push_back(Candidate{rank, e->order - k->head->order, e, 0});
        } else if (e->ring == ring) {
          out.push_back(Candidate{0, e->order - c.head->order, e, 0});
        }
        return true;
      };
      // A run listed in more cells than one is walked once in the stretch.
      if (++gathering_ == 0) {
        std::fill(runMark_.begin(), runMark_.end(), 0);
        gathering_ = 1;
      }
      std::vector<size_t>& runs = openRuns_;
      // Whether the run still holds an edge listed.
      const auto walkRun = [&](size_t top) {
        if (runMark_[top] == gathering_) return runCount_[top] > 0;
        runMark_[top] = gathering_;
        runs.assign(1, top);
        while (!runs.empty()) {
          const size_t run = runs.back();
          runs.pop_back();
          if (runCount_[run] == 0) continue;
          ++walked_;
          if (!passes(segment, r, runBox_[run])) continue;
          if (run < leaves_) {
            runs.push_back(2 * run + 1);
            runs.push_back(2 * run);
          } else if (!take(runVertex_[run - leaves_], true, 0)) {
            for (size_t up = run; up > 0; up /= 2) --runCount_[up];
          }
        }
        return runCount_[top] > 0;
      };
      const bool stacked = levels_.size() > 1;
      // One flat level lists edges only, each near the cells it is listed in.
      const auto walkList = [&](auto flat, int32_t* link, int32_t level, int32_t col, int32_t row)
          __attribute__((always_inline)) {
        for (int32_t n = *link; n >= 0; n = *link) {
          const Node& node = nodes_[size_t(n)];
          bool kept;
          if constexpr (decltype(flat)::value)
            kept = take(node.vertex, true, node.run);
          else
            kept =
                node.vertex ? take(node.vertex, level == 0, node.run) : walkRun(size_t(node.run));
          if (kept) {
            link = &nodes_[size_t(n)].next;
            continue;
          }
          *link = nodes_[size_t(n)].next;
          nodes_[size_t(n)].next = free_;
          free_ = n;
          if (!decltype(flat)::value) addToCount(level, col, row, -1);
        }
      };
      // The parts of a split cell that the stretch passes, the stretch cut to the cell first:
      // the parts along the cell's sides take what lies beyond them, as the cells along the
      // border do. Out of line, so that the walk of the other cells stays as tight as it was.
      const auto walkSplit = [&](auto flat, int32_t head, int32_t level, int32_t col, int32_t row)
          __attribute__((noinline)) {
        const Split& part = splits_[size_t(-2 - head)];
        walkList(flat, &subHeads_[part.offset + kParts], level, col, row);
        const Open at{0, col, row};
        const Box box = boxOf(at);
        double from = 0, to = 1;
        const double lo[2] = {box.lx - r, box.ly - r}, hi[2] = {box.hx + r, box.hy + r};
        for (int axis = 0; axis < 2; ++axis) {
          if (segment.delta[axis] == 0) {
            if (segment.start[axis] < lo[axis] || segment.start[axis] > hi[axis]) return;
            continue;
          }
          double t1 = (lo[axis] - segment.start[axis]) * segment.inverse[axis];
          double t2 = (hi[axis] - segment.start[axis]) * segment.inverse[axis];
          if (t1 > t2) std::swap(t1, t2);
          from = std::max(from, t1);
          to = std::min(to, t2);
        }
        if (!(from <= to)) return;
        const auto along = [&](double t) {
          return t == 0.0   ? p
                 : t == 1.0 ? end
                            : KvGePoint2d(p.x + (end.x - p.x) * t, p.y + (end.y - p.y) * t);
        };
        forEachCellFrom(
            part.level, part.x0, part.y0, along(from), along(to), r, [&](int32_t c, int32_t rw) {
              walkList(flat, &subHeads_[part.offset + size_t(rw) * size_t(kSplitSide) + size_t(c)],
                       level, col, row);
            });
      };
      const auto walkCell = [&](auto flat, int32_t level, int32_t col, int32_t row)
          __attribute__((always_inline)) {
        int32_t* head = &heads_[indexOf(level, col, row)];
        if constexpr (WithSplits) {
          if (*head < -1) {
            walkSplit(flat, *head, level, col, row);
            return;
          }
        }
        walkList(flat, head, level, col, row);
      };
      if (!stacked) {
        forEachCell(levels_[0], p, end, r,
                    [&](int32_t col, int32_t row) { walkCell(std::true_type{}, 0, col, row); });
        return;
      }
      // The cells the segment passes on the finest level it crosses in a few cells, and on every
      // level above that lists anything; below, the cells of those it passes, as far down as
      // they list anything. A short stretch is looked up as in one flat grid.
      const double extent = std::max(std::fabs(end.x - p.x), std::fabs(end.y - p.y)) + 2 * r;
      int32_t start = 0;
      while (start + 1 < int32_t(levels_.size()) &&
             !(extent <= kSpanCells * levels_[size_t(start)].size))
        ++start;
      std::vector<Open>& open = open_;
      std::vector<Open>& above = above_;
      open.clear();
      above.clear();
      const auto openBelow = [&](const Open& at) {
        if (at.level == 0) return;
        const Level& below = levels_[size_t(at.level) - 1];
        for (int32_t row = 2 * at.row; row <= 2 * at.row + 1 && row < below.rows; ++row)
          for (int32_t col = 2 * at.col; col <= 2 * at.col + 1 && col < below.cols; ++col)
            open.push_back(Open{at.level - 1, col, row});
      };
      forEachCell(levels_[size_t(start)], p, end, r, [&](int32_t col, int32_t row) {
        const Open at{start, col, row};
        above.push_back(at);
        if (count_[indexOf(start, col, row)] == 0) return;
        ++walked_;
        openBelow(at);
        walkCell(std::false_type{}, start, col, row);
      });
      // The cells above are those holding the ones passed, each met once on its level.
      int32_t top = int32_t(levels_.size()) - 1;
      while (top > start && listed_[size_t(top)] == 0) --top;
      for (int32_t level = start + 1; level <= top; ++level) {
        size_t kept = 0;
        for (const Open& at : above) {
          const Open up{level, at.col / 2, at.row / 2};
          bool seen = false;
          for (size_t i = 0; i < kept && !seen; ++i)
            seen = above[i].col == up.col && above[i].row == up.row;
          if (!seen) above[kept++] = up;
        }
        above.resize(kept);
        if (listed_[size_t(level)] == 0) continue;
        for (const Open& at : above) {
          ++walked_;
          walkCell(std::false_type{}, at.level, at.col, at.row);
        }
      }
      while (!open.empty()) {
        const Open at = open.back();
        open.pop_back();
        if (count_[indexOf(at.level, at.col, at.row)] == 0) continue;
        ++walked_;
        if (!passes(segment, r, boxOf(at))) continue;
        openBelow(at);
        walkCell(std::false_type{}, at.level, at.col, at.row);
      }
    }

    double cellSize() const { return cell_; }
    // The cells that queries have opened and the entries they have passed over, for a test to
    // weigh the work by.
    int64_t walked() const { return walked_; }
    // The vertices that walks in vain have marked as failed, one count a mark.
    int64_t failedMarks() const { return failedMarks_; }
    void markedFailed() { ++failedMarks_; }
    // The vertices the walks of the holes have stepped over, and those whose links a hole's
    // turning round has turned, one count each time.
    int64_t holeSteps() const { return holeSteps_; }
    void steppedOver(int64_t vertices) { holeSteps_ += vertices; }

    // The piece is finished: no query is made for its ring again.
    void finished(const C& c) {
      if (active_ && c.head) size_[size_t(c.head->ring)] = 0;
    }

    // Whether the segment of that length (the part of it near c's ring) is better tested
    // against each edge of c's ring than through the cells it passes: a ring of few vertices
    // against a long segment, whose cells hold the edges of the other rings as well.
    bool scanCheaper(const C& c, bool whole, double length) const {
      if (whole || !c.head) return false;
      // A retired ring's new edges are not listed: it must scan whatever the length.
      if (isRetired(c.head->ring)) return true;
      return double(size_[size_t(c.head->ring)]) <= 4 * (std::min(length / cell_, 8.0) + 2);
    }

    // The part [from, to] of the segment from p to end that comes within reach of the box of
    // c's ring (of the whole chain's box when whole); false when none does.
    bool span(const C& c, bool whole, const KvGePoint2d& p, const KvGePoint2d& end, double reach,
              double& from, double& to) const {
      from = 0.0;
      to = 1.0;
      if (whole || !c.head) return true;
      const Box& box = box_[size_t(c.head->ring)];
      const double r = reach + slop_;
      const double lo[2] = {box.lx - r, box.ly - r}, hi[2] = {box.hx + r, box.hy + r};
      const double start[2] = {p.x, p.y}, delta[2] = {end.x - p.x, end.y - p.y};
      for (int axis = 0; axis < 2; ++axis) {
        if (delta[axis] == 0) {
          if (start[axis] < lo[axis] || start[axis] > hi[axis]) return false;
          continue;
        }
        double t1 = (lo[axis] - start[axis]) / delta[axis];
        double t2 = (hi[axis] - start[axis]) / delta[axis];
        if (t1 > t2) std::swap(t1, t2);
        from = std::max(from, t1);
        to = std::min(to, t2);
      }
      return from <= to;
    }

    mutable std::vector<Candidate> scratch;
    // The segment whose crossings are being gathered stretch by stretch.
    struct Probe {
      bool open = false;
      const C* contour = nullptr;
      bool whole = false;
      double reach = 0, next = 0, last = 1, stride = 1;
      SegmentTest test;
      std::vector<Candidate> waiting;  // tested, beyond the stretches gathered so far
      KvGePoint2d at(double t) const {
        return t == 0.0   ? test.p
               : t == 1.0 ? test.end
                          : KvGePoint2d(test.p.x + (test.end.x - test.p.x) * t,
                                        test.p.y + (test.end.y - test.p.y) * t);
      }
    };
    mutable Probe probe;

   private:
    // The times the vertex's ring has turned round since the chain was listed, odd or even.
    uint8_t turnsOf(const V* v) const { return turned_[size_t(v->ring)]; }

    int32_t newRing(C* c, int64_t rank) {
      turned_.push_back(0);
      hasTurned_.push_back(0);
      rank_.push_back(rank);
      contour_.push_back(c);
      box_.push_back(Box{});
      size_.push_back(0);
      return int32_t(rank_.size() - 1);
    }

    // Labels the ring evenly from its head, which takes the lowest.
    static void relabel(C& c, int32_t ring) {
      uint64_t n = 0;
      V* v = c.head;
      do {
        ++n;
        v = v->next;
      } while (v != c.head);
      const uint64_t step = ~uint64_t(0) / (n + 1);
      uint64_t label = step;
      do {
        v->order = label;
        v->ring = ring;
        label += step;
        v = v->next;
      } while (v != c.head);
    }

    // The count vertices after before (up to after, or from first when given) take labels in the
    // gap between before's and after's; when the gap is too narrow the ring is labelled afresh.
    static void place(C& c, V* before, V* after, int64_t count, V* first = nullptr) {
      const uint64_t gap = after->order - before->order;
      if (gap <= uint64_t(count) + 1) {
        if (first || !spread(before, uint64_t(count))) relabel(c, c.head->ring);
        return;
      }
      const uint64_t step = gap / uint64_t(count + 1);
      uint64_t label = before->order;
      for (V* v = first ? first : before->next; count > 0; v = v->next, --count) {
        label += step;
        v->order = label;
      }
    }

    // Labels the inside vertices after before afresh together with a stretch of the ring around
    // them, widened until its labels leave each room for as many more as it holds. Holes
    // bridged one to the next nest in the same gap, so relabelling the whole ring each time
    // the gap runs out would cost its length again and again. False when the stretch would be
    // the whole ring.
    static bool spread(V* before, uint64_t inside) {
      V* lo = before;
      V* hi = before->next;
      for (uint64_t i = 0; i < inside; ++i) hi = hi->next;
      if (hi == lo) return false;
      for (uint64_t want = 2 * (inside + 1);; want *= 2) {
        while (inside + 1 < want) {
          if (lo->prev == hi) return false;
          lo = lo->prev;
          ++inside;
          if (hi->next == lo) return false;
          hi = hi->next;
          ++inside;
        }
        const uint64_t room = (hi->order - lo->order) / (inside + 1);
        if (room < inside + 1) continue;
        uint64_t label = lo->order;
        for (V* v = lo->next; v != hi; v = v->next) {
          label += room;
          v->order = label;
        }
        return true;
      }
    }

    // The cells of the finest level and, when stacked, the levels above it up to one cell.
    void makeLevels(bool stacked) {
      levels_.clear();
      size_t cells = 0;
      for (Level level{cols_, rows_, 0, cell_};; level.size *= 2) {
        level.offset = cells;
        cells += size_t(level.cols) * size_t(level.rows);
        levels_.push_back(level);
        if (!stacked || (level.cols == 1 && level.rows == 1)) break;
        level.cols = (level.cols + 1) / 2;
        level.rows = (level.rows + 1) / 2;
      }
      heads_.assign(cells, -1);
      count_.assign(cells, 0);
      listed_.assign(levels_.size(), 0);
      const size_t finest = size_t(cols_) * size_t(rows_);
      crowd_.assign(finest, 0);
      splits_.clear();
      subHeads_.clear();
      splitLimit_ = 8 * finest + 4096;
    }

    // The boxes of the listed vertices' edges, as leaves in chain order under a complete binary
    // tree, each node the box of the leaves below it and the number of them still listed. An edge
    // keeps its leaf while the tessellation keeps it whole: diagonals and bridges go between
    // copies of the points, and the edge a touching split cuts short lies within its box still.
    // A leaf names its edge through its ring's turns, as a cell's entry does.
    void listRuns() {
      // The runs pay where the chain runs smoothly through its cells, many edges to one, as a
      // finely sampled arc does: there most aligned blocks of kRunEdges edges fit a cell (the
      // vertices fill the leaves from the first). Edges that zigzag or lie sparse are walked
      // faster one by one, and need no box.
      size_t blocks = 0, fitting = 0;
      for (size_t i = 0; i + kRunEdges <= runVertex_.size(); i += kRunEdges, ++blocks) {
        const KvGePoint2d first = pts_.at(runVertex_[i]->index);
        double lx = first.x, hx = first.x, ly = first.y, hy = first.y;
        for (size_t j = i; j < i + kRunEdges; ++j) {
          const KvGePoint2d q = pts_.at(runVertex_[j]->next->index);
          lx = std::min(lx, q.x);
          hx = std::max(hx, q.x);
          ly = std::min(ly, q.y);
          hy = std::max(hy, q.y);
        }
        if (std::max(hx - lx, hy - ly) <= cell_) ++fitting;
      }
      if (!(blocks > 0 && 2 * fitting >= blocks)) {
        makeLevels(false);
        for (V* v : runVertex_) enter(v);
        return;
      }
      leaves_ = 1;
      while (leaves_ < runVertex_.size()) leaves_ *= 2;
      const double inf = std::numeric_limits<double>::infinity();
      runBox_.assign(2 * leaves_, Box{inf, inf, -inf, -inf});
      runCount_.assign(2 * leaves_, 0);
      for (size_t i = 0; i < runVertex_.size(); ++i) {
        runBox_[leaves_ + i] = boxOf(runVertex_[i]);
        runCount_[leaves_ + i] = 1;
      }
      for (size_t node = leaves_ - 1; node > 0; --node) {
        const Box& a = runBox_[2 * node];
        const Box& b = runBox_[2 * node + 1];
        runBox_[node] = Box{std::min(a.lx, b.lx), std::min(a.ly, b.ly), std::max(a.hx, b.hx),
                            std::max(a.hy, b.hy)};
        runCount_[node] = runCount_[2 * node] + runCount_[2 * node + 1];
      }
      runMark_.assign(2 * leaves_, 0);
      // The largest runs of many edges that fit a cell of the finest level are listed there, in
      // the cells their box meets; the other edges are listed as they are. Where no cell is
      // crowded so, the cells are one flat level, as cheap to look up as can be: the levels
      // above serve the long diagonals and the probes across the empty inside of a finely
      // sampled ring.
      std::vector<size_t>& runs = openRuns_;
      runs.assign(1, 1);
      std::vector<size_t> listed;
      std::vector<V*> sparse;
      while (!runs.empty()) {
        const size_t run = runs.back();
        runs.pop_back();
        if (runCount_[run] == 0) continue;
        if (run >= leaves_) {
          sparse.push_back(runVertex_[run - leaves_]);
          continue;
        }
        if (size_t(runCount_[run]) < kRunEdges) {
          size_t lo = run, hi = run + 1;
          for (; lo < leaves_; lo *= 2) hi *= 2;
          for (size_t leaf = lo; leaf < hi; ++leaf)
            if (runCount_[leaf] > 0) sparse.push_back(runVertex_[leaf - leaves_]);
          continue;
        }
        const Box& box = runBox_[run];
        if (!(std::max(box.hx - box.lx, box.hy - box.ly) <= cell_)) {
          runs.push_back(2 * run + 1);
          runs.push_back(2 * run);
          continue;
        }
        listed.push_back(run);
      }
      makeLevels(true);
      const Level& finest = levels_[0];
      for (const size_t run : listed) {
        const Box& box = runBox_[run];
        const int32_t rowLo = cellOf(box.ly, y0_, finest.size, finest.rows);
        const int32_t rowHi = cellOf(box.hy, y0_, finest.size, finest.rows);
        const int32_t colLo = cellOf(box.lx, x0_, finest.size, finest.cols);
        const int32_t colHi = cellOf(box.hx, x0_, finest.size, finest.cols);
        for (int32_t row = rowLo; row <= rowHi; ++row)
          for (int32_t col = colLo; col <= colHi; ++col)
            listIn(0, col, row, Node{nullptr, -1, int32_t(run)});
      }
      for (V* v : sparse) enter(v);
    }

    // The half of fewer vertices takes a fresh ring number; the other keeps c's.
    void renumberSmaller(C& c, C& piece, int64_t added) {
      const int32_t old = c.head->ring;
      const int64_t total = size_[size_t(old)] + added;
      V* x = c.head;
      V* y = piece.head;
      for (;;) {
        x = x->next;
        if (x == c.head) break;
        y = y->next;
        if (y == piece.head) break;
      }
      C& smaller = x == c.head ? c : piece;
      C& larger = x == c.head ? piece : c;
      const int32_t ring = newRing(&smaller, 0);
      turned_[size_t(ring)] = turned_[size_t(old)];
      hasTurned_[size_t(ring)] = hasTurned_[size_t(old)];
      // The smaller half's own box: a probe from it then keeps to the cells near it.
      const double inf = std::numeric_limits<double>::infinity();
      Box& box = box_[size_t(ring)];
      box = Box{inf, inf, -inf, -inf};
      int64_t count = 0;
      V* v = smaller.head;
      do {
        v->ring = ring;
        ++count;
        const KvGePoint2d q = pts_.at(v->index);
        box.lx = std::min(box.lx, q.x);
        box.hx = std::max(box.hx, q.x);
        box.ly = std::min(box.ly, q.y);
        box.hy = std::max(box.hy, q.y);
        v = v->next;
      } while (v != smaller.head);
      contour_[size_t(old)] = &larger;
      size_[size_t(ring)] = count;
      size_[size_t(old)] = total - count;
    }

    // A ring that makes no query through the cells again: one finished or dropped (its size
    // cleared), or one so small that scanCheaper holds at any length, as it does for each piece
    // split from it.
    bool isRetired(int32_t ring) const { return size_[size_t(ring)] <= kScannedRing; }
    static constexpr int64_t kScannedRing = 8;

    // Each level halves the cells of the one below in both directions (rounding up), so a cell
    // (col, row) holds the cells (2 col, 2 row) to (2 col + 1, 2 row + 1) below it, and its
    // sides lie where theirs do: the sizes double exactly. The top level is one cell.
    struct Level {
      int32_t cols, rows;
      size_t offset;  // of its cells in heads_ and count_
      double size;
    };
    struct Open {
      int32_t level, col, row;
    };
    struct Box {
      double lx = 0, ly = 0, hx = 0, hy = 0;
    };

    __attribute__((always_inline)) size_t indexOf(int32_t level, int32_t col, int32_t row) const {
      const Level& l = levels_[size_t(level)];
      return l.offset + size_t(row) * size_t(l.cols) + size_t(col);
    }

    // The entries listed in the cell and in the cells below it change by delta.
    void addToCount(int32_t level, int32_t col, int32_t row, int32_t delta) const {
      listed_[size_t(level)] += delta;
      for (auto l = levels_.begin() + level; l != levels_.end(); ++l, col /= 2, row /= 2)
        count_[l->offset + size_t(row) * size_t(l->cols) + size_t(col)] += delta;
    }

    // The cell's sides; the cells along the border reach out without end, as cellOf clamps.
    double side(const Level& l, int32_t i, int32_t cells, double origin, bool upper) const {
      if (upper ? i == cells - 1 : i == 0)
        return upper ? std::numeric_limits<double>::infinity()
                     : -std::numeric_limits<double>::infinity();
      return origin + (upper ? i + 1 : i) * l.size;
    }

    Box boxOf(const V* e) const {
      const KvGePoint2d s = pts_.at(e->index), t = pts_.at(e->next->index);
      return Box{std::min(s.x, t.x) - slop_, std::min(s.y, t.y) - slop_,
                 std::max(s.x, t.x) + slop_, std::max(s.y, t.y) + slop_};
    }

    // The cell's box, reaching out without end along the border as cellOf clamps.
    Box boxOf(const Open& at) const {
      const Level& l = levels_[size_t(at.level)];
      return Box{side(l, at.col, l.cols, x0_, false), side(l, at.row, l.rows, y0_, false),
                 side(l, at.col, l.cols, x0_, true), side(l, at.row, l.rows, y0_, true)};
    }

    // A segment to test many boxes against, its direction inverted once.
    struct Sweep {
      double start[2], delta[2], inverse[2];
      Sweep(const KvGePoint2d& p, const KvGePoint2d& q)
          : start{p.x, p.y}, delta{q.x - p.x, q.y - p.y},
            inverse{delta[0] != 0 ? 1 / delta[0] : 0, delta[1] != 0 ? 1 / delta[1] : 0} {}
    };

    // Whether the segment, widened by r, may touch the box.
    static bool passes(const Sweep& segment, double r, const Box& box) {
      const double lo[2] = {box.lx - r, box.ly - r}, hi[2] = {box.hx + r, box.hy + r};
      const double* start = segment.start;
      double from = 0, to = 1;
      for (int axis = 0; axis < 2; ++axis) {
        if (segment.delta[axis] == 0) {
          if (start[axis] < lo[axis] || start[axis] > hi[axis]) return false;
          continue;
        }
        double t1 = (lo[axis] - start[axis]) * segment.inverse[axis];
        double t2 = (hi[axis] - start[axis]) * segment.inverse[axis];
        if (t1 > t2) std::swap(t1, t2);
        from = std::max(from, t1);
        to = std::min(to, t2);
      }
      return from <= to;
    }

    __attribute__((always_inline)) int32_t cellOf(double value, double origin, double size,
                                                  int32_t cells) const {
      const double f = std::floor((value - origin) / size);
      if (!(f > 0)) return 0;
      if (f >= double(cells - 1)) return cells - 1;
      return int32_t(f);
    }

    // Calls f(col, row) for every cell of the level that the segment from p to q, widened by r,
    // may touch.
    template <class F>
    void forEachCell(const Level& l, const KvGePoint2d& p, const KvGePoint2d& q, double r,
                     F&& f) const {
      forEachCellFrom(l, x0_, y0_, p, q, r, f);
    }
    // The same over cells whose first one starts at (x0, y0).
    template <class F>
    void forEachCellFrom(const Level& l, double ox, double oy, const KvGePoint2d& p,
                         const KvGePoint2d& q, double r, F&& f) const {
      const double dx = q.x - p.x, dy = q.y - p.y;
      const int32_t rowLo = cellOf(std::min(p.y, q.y) - r, oy, l.size, l.rows);
      const int32_t rowHi = cellOf(std::max(p.y, q.y) + r, oy, l.size, l.rows);
      for (int32_t row = rowLo; row <= rowHi; ++row) {
        // The slab of the row, widened by r, and the part of the segment inside it.
        double lo = 0, hi = 1;
        if (dy != 0 && rowLo != rowHi) {
          const double bottom =
              row == 0 ? -std::numeric_limits<double>::infinity() : oy + row * l.size - r;
          const double top = row == l.rows - 1 ? std::numeric_limits<double>::infinity()
                                               : oy + (row + 1) * l.size + r;
          double t1 = (bottom - p.y) / dy, t2 = (top - p.y) / dy;
          if (t1 > t2) std::swap(t1, t2);
          lo = std::max(0.0, t1);
          hi = std::min(1.0, t2);
          if (!(lo <= hi)) continue;
        }
        const double xa = p.x + dx * lo, xb = hi == 1 ? q.x : p.x + dx * hi;
        const int32_t colLo = cellOf(std::min(xa, xb) - r, ox, l.size, l.cols);
        const int32_t colHi = cellOf(std::max(xa, xb) + r, ox, l.size, l.cols);
        for (int32_t col = colLo; col <= colHi; ++col) f(col, row);
      }
    }

    PointReader pts_;
    bool built_ = false;
    bool active_ = false;
    double x0_ = 0, y0_ = 0, cell_ = 1, slop_ = 0;
    int32_t cols_ = 1, rows_ = 1;
    std::vector<Level> levels_;  // from the finest, whose cells are cell_ wide, up
    static constexpr double kSpanCells = 8;
    static constexpr size_t kRunEdges = 8;
    // A finest cell that has listed this many edges is split into kSplitSide by kSplitSide parts.
    static constexpr uint8_t kCrowded = 48;
    static constexpr int32_t kSplitSide = 16;
    static constexpr size_t kParts = size_t(kSplitSide) * size_t(kSplitSide);
    struct Split {
      Level level;    // the parts, as a level of their own
      double x0, y0;  // where the first part starts
      size_t offset;  // of the parts' lists in subHeads_, the cell's own list after them
    };
    // By finest cell: the edges listed in it so far, up to kCrowded.
    std::vector<uint8_t> crowd_;
    std::vector<Split> splits_;
    mutable std::vector<int32_t> subHeads_;  // the parts' lists
    size_t splitLimit_ = 0;
    // Changed by queries, which drop the edges of retired rings as they pass them.
    mutable std::vector<int32_t> heads_;
    // By cell of any level: the entries listed in it and in the cells below it, so that a query
    // opens no cell below which nothing is listed.
    mutable std::vector<int32_t> count_;
    mutable std::vector<int64_t> listed_;  // by level: the entries listed on it
    mutable std::vector<Node> nodes_;
    mutable std::vector<Open> open_;  // the cells a query has yet to open
    mutable std::vector<Open> above_;  // the cells holding those, on one level
    // The run tree of listRuns: node 1 is the root, node k holds 2 k and 2 k + 1, and the
    // leaves from leaves_ on are the vertices of runVertex_ in order.
    std::vector<V*> runVertex_;
    std::vector<Box> runBox_;
    mutable std::vector<int32_t> runCount_;
    size_t leaves_ = 1;
    mutable std::vector<size_t> openRuns_;  // the runs a query has yet to open
    mutable std::vector<uint32_t> runMark_;  // by run: the last stretch that walked it
    mutable uint32_t gathering_ = 0;
    bool bulk_ = false;  // listing the chain, before the counts above are summed
    // Slots of nodes dropped from the cells, linked through next, for enter to take again.
    mutable int32_t free_ = -1;
    std::vector<int64_t> rank_;
    std::vector<C*> contour_;
    std::vector<typename Store::Kept> dropped_;
    // By ring number: a box holding the ring. A piece split off takes its ring's box, which
    // holds it too, and a ring that absorbs another takes in that one's box.
    std::vector<Box> box_;
    // By ring number: its vertices.
    std::vector<int64_t> size_;
    // By ring number: whether it has turned round an odd number of times, and whether ever.
    std::vector<uint8_t> turned_;
    std::vector<uint8_t> hasTurned_;
    size_t nodeLimit_ = 0;
    mutable uint32_t stamp_ = 0;
    mutable int64_t walked_ = 0;
    int64_t failedMarks_ = 0;
    int64_t holeSteps_ = 0;
  };
  using Probe = typename EdgeGrid::Probe;

  static V* appendVertex(C& c, int32_t index, int32_t attribute) {
    V* v = Store::newVertex(c);
    v->owner = &c;
    v->index = index;
    v->edgeAttribute = attribute;
    if (!c.head) {
      v->next = v->prev = v;
      c.head = v;
    } else {
      V* last = c.head->prev;
      v->prev = last;
      v->next = c.head;
      last->next = v;
      c.head->prev = v;
    }
    return v;
  }

  // A copy of v (same point, attribute 0) linked just before it.
  static V* copyBefore(C& c, V* v) {
    V* copy = Store::newVertex(c);
    copy->owner = v->owner;
    copy->index = v->index;
    copy->edgeAttribute = 0;
    copy->prev = v->prev;
    copy->next = v;
    v->prev->next = copy;
    v->prev = copy;
    return copy;
  }

  static int32_t vertexCount(const C& c) {
    if (!c.head) return 0;
    int32_t n = 0;
    const V* v = c.head;
    do {
      ++n;
      v = v->next;
    } while (v != c.head);
    return n;
  }
  static bool isDegenerate(const C& c) { return hasAtMostTwoVertices(c); }
  static bool isTriangle(const C& c) { return isTriangleRing(c); }

  // v's neighbours along its ring, which runs against its links while turned round in name.
  static V* after(const V* v, const C* turned) {
    return turned && v->owner == turned ? v->prev : v->next;
  }
  static V* before(const V* v, const C* turned) {
    return turned && v->owner == turned ? v->next : v->prev;
  }
  static const C* turnedOf(const EdgeGrid* grid) { return grid ? grid->turned : nullptr; }

  static void reverse(C& c) {
    reverseLinks(c);
    c.flags ^= kPositive;
  }
  // The links and attributes of reverse, the orientation bit left.
  static void reverseLinks(C& c) {
    if (c.head) {
      V* v = c.head;
      int32_t carry = c.head->prev->edgeAttribute;
      do {
        V* oldNext = v->next;
        const int32_t own = v->edgeAttribute;
        v->edgeAttribute = carry;  // the attribute stays with its edge
        carry = own;
        std::swap(v->next, v->prev);
        v = oldNext;
      } while (v != c.head);
    }
  }

  static double signedArea(const C& c, double* bound, double t, bool relative) {
    if (!c.head) {
      if (bound) *bound = 0;
      return 0;
    }
    const PointReader pts = reader(c);
    const KvGePoint2d h = pts.at(c.head->index);
    const double a = relative ? h.x : 0.0, b = relative ? h.y : 0.0;
    double sum = 0, sumX = 0, sumY = 0, maxX = 0, maxY = 0;
    double minX = std::numeric_limits<double>::infinity(), minY = minX;
    int64_t n = 0;
    const V* v = c.head;
    do {
      const KvGePoint2d p = pts.at(v->index), q = pts.at(v->next->index);
      sum += (p.y - b) * (q.x - a) - (p.x - a) * (q.y - b);
      const double ax = std::fabs(p.x), ay = std::fabs(p.y);
      sumX += ax;
      sumY += ay;
      maxX = std::max(maxX, ax);
      maxY = std::max(maxY, ay);
      minX = std::min(minX, ax);
      minY = std::min(minY, ay);
      ++n;
      v = v->next;
    } while (v != c.head);
    if (bound) {
      const double eps = std::ldexp(1.0, -52);
      const double m = std::max(maxX, maxY);
      if (!relative) {
        const double s = maxX >= maxY ? sumY : sumX;
        *bound = std::max(t * (sumX + sumY), 2 * m * s * eps);
      } else {
        const double r = (maxX - minX) + (maxY - minY);
        *bound = std::max(t * double(n) * r, 1000 * eps * m * double(n) * r);
      }
    }
    return sum / 2;
  }

  static void classifyOne(C& c, double t) {
    double e = 0;
    const double a = signedArea(c, &e, t, false);
    if (std::fabs(a) > e) {
      c.flags = a >= 0 ? (c.flags | kPositive) : (c.flags & ~kPositive);
      return;
    }
    const double r = signedArea(c, &e, t, true);
    if (std::fabs(r) > e)
      c.flags = r >= 0 ? (c.flags | kPositive) : (c.flags & ~kPositive);
    else
      c.flags |= kUnresolved;
  }
  static void classifyOrientation(C& c, bool whole, double t) {
    for (C* k = &c; k; k = whole ? Store::next(*k) : nullptr) classifyOne(*k, t);
  }

  static void removeCoincidentVertices(C& first, double tol) {
    const PointReader pts = reader(first);
    const double tol2 = tol * tol;
    const auto same = [&](const V* a, const V* b) {
      const KvGePoint2d p = pts.at(a->index), q = pts.at(b->index);
      const double dx = p.x - q.x, dy = p.y - q.y;
      return dx * dx + dy * dy <= tol2;
    };
    const auto unlink = [](C& c, V* v) {
      v->prev->next = v->next;
      v->next->prev = v->prev;
      if (c.head == v) c.head = v->next;
      Store::freeVertex(c, v);
    };
    for (C* c = &first; c; c = Store::next(*c)) {
      if (!c->head || c->head->next == c->head) continue;
      V* v = c->head;
      for (;;) {
        V* n = v->next;
        if (n == v) {
          // Everything coincided.
          Store::freeVertex(*c, v);
          c->head = nullptr;
          break;
        }
        if (same(v, n)) {
          if (n == c->head) {
            // The last vertex and the head: the last one goes.
            V* before = v->prev;
            unlink(*c, v);
            v = before;
            if (v == c->head && v->next == v) continue;
            continue;
          }
          unlink(*c, n);
          continue;
        }
        v = n;
        if (v == c->head) break;
      }
    }
  }

  static double extentSize(const C& c) {
    if (!c.head) return 0;
    const PointReader pts = reader(c);
    KvGePoint2d p = pts.at(c.head->index);
    double lx = p.x, hx = p.x, ly = p.y, hy = p.y;
    for (const V* v = c.head->next; v != c.head; v = v->next) {
      p = pts.at(v->index);
      lx = std::min(lx, p.x);
      hx = std::max(hx, p.x);
      ly = std::min(ly, p.y);
      hy = std::max(hy, p.y);
    }
    return std::hypot(hx - lx, hy - ly);
  }

  static void absorbContour(C& a, V* av, C& b, V* bv) {
    V* a2 = copyBefore(a, av);
    V* b2 = copyBefore(b, bv);
    a2->next = bv;
    bv->prev = a2;
    b2->next = av;
    av->prev = b2;
    for (V* v = bv;; v = v->next) {
      v->owner = &a;
      if (v == b2) break;
    }
    a2->owner = &a;
    b.head = nullptr;
  }

  // absorbContour(a, av, b, bv) on a ring turned round in name, whose links are those of the
  // ring reversed: b's links must have been reversed already (reverseLinks). The result's links
  // are those of absorbContour's ring reversed; the copies are made in the same order.
  static void absorbTurned(C& a, V* av, C& b, V* bv) {
    V* p = av->next;
    V* q = bv->next;
    V* a2 = Store::newVertex(a);
    a2->owner = &a;
    a2->index = av->index;
    a2->edgeAttribute = av->edgeAttribute;
    av->edgeAttribute = 0;
    V* b2 = Store::newVertex(b);
    b2->index = bv->index;
    b2->edgeAttribute = bv->edgeAttribute;
    bv->edgeAttribute = 0;
    av->next = b2;
    b2->prev = av;
    b2->next = q;
    q->prev = b2;
    bv->next = a2;
    a2->prev = bv;
    a2->next = p;
    p->prev = a2;
    for (V* v = b2; v != a2; v = v->next)
      v->owner = &a;
    b.head = nullptr;
  }

  static void splitByDiagonal(C& c, V* v, V* w) {
    V* v2 = copyBefore(c, v);
    V* w2 = copyBefore(c, w);
    w2->next = v;
    v->prev = w2;
    v2->next = w;
    w->prev = v2;
    c.head = v;
    C* piece = Store::newContourAfter(c);
    piece->head = w;
  }

  // On the line through a and b and equal to an end or strictly between them, at 1e-10.
  static bool onSegment(const KvGePoint2d& p, const KvGePoint2d& a, const KvGePoint2d& b,
                        double& lambda) {
    const double tol = 1e-10;
    const double ex = b.x - a.x, ey = b.y - a.y;
    const double l2 = ex * ex + ey * ey;
    const double px = p.x - a.x, py = p.y - a.y;
    if (!(l2 > 0)) return false;
    const double l = std::sqrt(l2);
    if (!(std::fabs(cross(ex, ey, px, py)) / l <= tol)) return false;
    lambda = (ex * px + ey * py) / l2;
    if (p.isWithinDistance(a, tol) || p.isWithinDistance(b, tol)) return true;
    return lambda > 0 && lambda < 1;
  }

  static bool splitAtTouchingVertex(C& c) {
    if (!c.head) return false;
    const PointReader pts = reader(c);
    V* r = c.head;
    do {
      const KvGePoint2d rp = pts.at(r->index);
      for (V* a = r->next->next; a != r->prev && a != r; a = a->next) {
        V* b = a->next;
        double lambda = 0;
        if (!onSegment(rp, pts.at(a->index), pts.at(b->index), lambda)) continue;
        c.flags &= ~kUnresolved;
        V* h = b;
        if (std::fabs(lambda - 1) > 1e-10) {
          h = Store::newVertex(c);
          h->owner = r->owner;
          h->index = r->index;
          // The split edge keeps its attribute on both halves.
          h->edgeAttribute = a->edgeAttribute;
          h->prev = a;
          h->next = b;
          a->next = h;
          b->prev = h;
        }
        V* last = r->prev;
        last->next = h;
        h->prev = last;
        a->next = r;
        r->prev = a;
        c.head = h;
        C* piece = Store::newContourAfter(c);
        piece->head = r;
        return true;
      }
      r = r->next;
    } while (r != c.head);
    return false;
  }

  // Edges of the contour (or chain) crossed by the segment from v to end, sorted by parameter,
  // equal parameters in the order the scan walks the edges. Edges at the segment's ends' point
  // indices are skipped: bridge and diagonal copies of a point count as that point. Through the
  // grid only the nearest crossings are gathered at first; ensureHits gathers further along.
  static bool collect(C& c, const V* v, const V* w, const KvGePoint2d& end, Hits& hits,
                      bool whole, double tol, const EdgeGrid* grid) {
    hits.clear();
    if (grid) grid->probe.open = false;
    SegmentTest test(reader(c), v, w, end, tol);
    const C* turned = grid ? grid->turned : nullptr;
    test.turned = turned;
    // An edge the segment hits at parameter t comes within 2 tol of the segment's point at t,
    // which lies at most tol before its start, or within tol / length of that point when the
    // edge starts on its line; no edge is hit when the segment has no length.
    const double a = test.a;
    const double reach = 3 * tol + tol / std::sqrt(a);
    double from = 0.0, last = 1.0;
    if (grid && grid->active() && a > 0 && std::isfinite(reach) && std::isfinite(end.x) &&
        std::isfinite(end.y)) {
      if (!grid->span(c, whole, test.p, end, reach, from, last)) return false;
    }
    if (grid && grid->active() && a > 0 && std::isfinite(reach) && std::isfinite(end.x) &&
        std::isfinite(end.y) && !grid->scanCheaper(c, whole, (last - from) * std::sqrt(a))) {
      Probe& probe = grid->probe;
      probe.contour = &c;
      probe.whole = whole;
      probe.reach = reach;
      probe.next = from;
      probe.last = last;
      // A few cells at first, twice as far each time after: the work stays in proportion to
      // the distance to the crossings used.
      probe.stride = 2 * grid->cellSize() / std::sqrt(a);
      probe.test = test;
      probe.waiting.clear();
      probe.open = true;
      grid->beginGather();
      return ensureHits(hits, 1, grid);
    }
    for (C* k = &c; k; k = whole ? Store::next(*k) : nullptr) {
      if (!k->head) continue;
      V* e = k->head;
      do {
        double parameter = 0;
        V* f = k == turned ? e->prev : e->next;
        if (test(e, f, parameter)) hits.pushBack(Hit{e, parameter});
        e = f;
      } while (e != k->head);
    }
    if (hits.length() > 1)
      std::stable_sort(hits.beginWritable(), hits.endWritable(),
                       [](const Hit& x, const Hit& y) { return x.parameter < y.parameter; });
    return !hits.isEmpty();
  }

  // Appends the crossings of the grid's open probe along its next stretch, all those left when
  // the stretch is its last; false when the probe had none left to gather.
  static bool extendHits(Hits& hits, const EdgeGrid* grid) {
    if (!grid || !grid->probe.open) return false;
    Probe& probe = grid->probe;
    const double from = probe.next;
    // A stretch too short to move the probe on (its start past the resolution of its length)
    // takes the rest at once: every call then gathers something new or ends the probe.
    const bool final = !(from + probe.stride < probe.last) || !(from + probe.stride > from);
    const double to = final ? probe.last : from + probe.stride;
    grid->gatherMore(*probe.contour, probe.at(from), probe.at(to), probe.reach, probe.whole,
                     grid->scratch);
    const C* turned = probe.test.turned;
    for (typename EdgeGrid::Candidate& candidate : grid->scratch)
      if (probe.test(candidate.edge, after(candidate.edge, turned), candidate.parameter))
        probe.waiting.push_back(candidate);
    // Every crossing up to the stretch's end has now been seen: those are final, in order.
    const auto settled = std::partition(
        probe.waiting.begin(), probe.waiting.end(),
        [&](const typename EdgeGrid::Candidate& x) { return final || x.parameter <= to; });
    std::sort(probe.waiting.begin(), settled,
              [](const typename EdgeGrid::Candidate& x, const typename EdgeGrid::Candidate& y) {
                if (x.parameter != y.parameter) return x.parameter < y.parameter;
                return x < y;
              });
    for (auto it = probe.waiting.begin(); it != settled; ++it)
      hits.pushBack(Hit{it->edge, it->parameter});
    probe.waiting.erase(probe.waiting.begin(), settled);
    probe.next = to;
    probe.stride *= 2;
    if (final) probe.open = false;
    return true;
  }

  // Whether the hits of the last segment tested number at least n, gathering more as needed.
  static bool ensureHits(Hits& hits, int32_t n, const EdgeGrid* grid) {
    while (hits.length() < n && extendHits(hits, grid)) {
    }
    return hits.length() >= n;
  }

  // The hits are emptied and belong to no segment.
  static void clearHits(Hits& hits, const EdgeGrid* grid) {
    hits.clear();
    if (grid) grid->probe.open = false;
  }

  static bool castRay(C& c, const V* v, const KvGePoint2d& probe, Hits& hits, bool whole,
                      double tol, const EdgeGrid* grid = nullptr) {
    return collect(c, v, nullptr, probe, hits, whole, tol, grid);
  }
  static bool findDiagonalCrossings(C& c, const V* v, const V* w, Hits& hits, bool whole,
                                    double tol, const EdgeGrid* grid = nullptr) {
    return collect(c, v, w, reader(c).at(w->index), hits, whole, tol, grid);
  }

  // k supplies the tolerance and, in chain mode, the chain the diagonal is tested against.
  static V* findPartnerVertex(C& k, V* v, Hits& hits, bool chainMode,
                              const EdgeGrid* grid = nullptr) {
    const PointReader pts = reader(k);
    const double tol = k.tolerance;
    const KvGePoint2d p = pts.at(v->index);
    const auto distance2 = [&](const V* x) {
      const KvGePoint2d q = pts.at(x->index);
      return (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y);
    };
    double best = 1e300;
    const C* turned = turnedOf(grid);
    const auto inCone = [&](const V* x, const V* y) {
      return isInCone(pts, before(x, turned), x, after(x, turned), y);
    };
    V* const vNext = after(v, turned);
    V* const vPrev = before(v, turned);
    // Every round either drops a hit or lowers best strictly, so the loop ends.
    while (ensureHits(hits, 1, grid)) {
      V* h = hits[0].edge;
      V* h2 = after(h, turned);
      if (chainMode && h->owner == v->owner) return nullptr;
      const bool useH = h != vNext && inCone(h, v) && inCone(v, h);
      const bool useH2 = h2 != vPrev && inCone(h2, v) && inCone(v, h2);
      if (!useH && !useH2) {
        // The two sides of a bridge: look past the nearer one.
        if (ensureHits(hits, 2, grid)) {
          const V* e0 = hits[0].edge;
          const V* e1 = hits[1].edge;
          if (e0->index == after(e1, turned)->index && after(e0, turned)->index == e1->index) {
            hits.removeAt(0);
            continue;
          }
        }
        return nullptr;
      }
      const double gH = useH ? distance2(h) : 0, gH2 = useH2 ? distance2(h2) : 0;
      V* candidate;
      double g;
      if (useH && (!useH2 || gH < gH2)) {
        candidate = h;
        g = gH;
      } else {
        candidate = h2;
        g = gH2;
      }
      if (!(g < best) || !(g > tol)) return nullptr;
      best = g;
      if (!findDiagonalCrossings(k, v, candidate, hits, chainMode, tol, grid)) return candidate;
    }
    return nullptr;
  }

  // How many hits of the last segment tested, after the first, are on edges of c's ring. Through
  // the index they are gathered only as far as the segment passes near the ring's box, beyond
  // which none of them lies: the crossings of a probe that leaves a hole outside the outer loop
  // and runs across the whole face are not all needed.
  static int32_t countLaterHitsOn(const C& c, Hits& hits, const EdgeGrid* grid) {
    int32_t count = 0;
    if (grid && grid->active() && grid->probe.open && c.head) {
      const Probe& probe = grid->probe;
      // The first settles which of them come after it.
      ensureHits(hits, 1, grid);
      double from = 0, to = 1;
      if (probe.open && grid->span(c, false, probe.test.p, probe.test.end, probe.reach, from, to)) {
        while (probe.open && probe.next < to)
          extendHits(hits, grid);
        if (probe.open)
          for (const typename EdgeGrid::Candidate& waiting : probe.waiting)
            if (waiting.edge->owner == &c) ++count;
      }
    } else {
      ensureHits(hits, std::numeric_limits<int32_t>::max(), grid);
    }
    for (int32_t i = 1; i < hits.length(); ++i)
      if (hits[i].edge->owner == &c) ++count;
    return count;
  }

  // The contour before each of the chain, listed when a hole first absorbs another and kept as
  // contours leave: found by walking from the first contour each time, the holes that one hole
  // absorbs would each cost the chain's length.
  struct ChainLinks {
    std::unordered_map<const C*, C*> before;
    bool listed = false;

    // The first contour's next one leaves the chain.
    void unlinkNext(C& first) { unlink(first, Store::next(first)); }
    // The target leaves the chain. A hole absorbed most often follows close behind the one
    // that absorbs it, as rows of holes bridged one to the next do: a few steps find it first.
    void unlink(C& first, C* target) {
      C* prior = &first;
      for (int32_t step = 0; step < 8 && prior && Store::next(*prior) != target; ++step)
        prior = Store::next(*prior);
      if (!prior || Store::next(*prior) != target) {
        if (!listed) {
          for (C* c = &first; Store::next(*c); c = Store::next(*c))
            before[Store::next(*c)] = c;
          listed = true;
        }
        const auto it = before.find(target);
        if (it == before.end()) return;
        prior = it->second;
      }
      C* after = Store::next(*target);
      if (listed) before.erase(target);
      Store::unlinkNext(*prior);
      if (listed && after) before[after] = prior;
    }
  };

  static bool mergeHoles(C& outer, double diagonal, double t, EdgeGrid* grid = nullptr) {
    const double length = 1.1 * diagonal;
    const double tol = outer.tolerance;
    const PointReader pts = reader(outer);
    removeCoincidentVertices(outer, tol);
    classifyOrientation(outer, false, t);
    if (outer.flags & kUnresolved) return false;
    if (!(outer.flags & kPositive)) reverse(outer);
    for (C* h = Store::next(outer); h; h = Store::next(*h)) {
      classifyOne(*h, t);
      if (h->flags & kPositive) reverse(*h);
    }
    if (grid) {
      grid->build(outer);
      grid->splitCrowded = true;
    }
    Hits hits;
    hits.reserve(30);
    ChainLinks links;
    // The stretch of the first hole's ring, first to last in walking order, that its walks have
    // tried in vain since it last changed direction (through the index only; the steps called
    // one by one walk every vertex, as the test that compares the two needs). A hole that absorbs
    // another keeps every point and edge it had and gains only edges of its own, each of them
    // ending a probe or a diagonal that meets it first as an edge of the hole: so no vertex that
    // failed before bridges now, but for the one bridged from, whose previous point is now the
    // other hole's. Walked again from the head, a hole that absorbs a cluster of k holes one at a
    // time would cast some k squared probes.
    struct Tried {
      V* first = nullptr;
      V* last = nullptr;
      V* lastProbing = nullptr;  // the last of them with a probe point, if any
    } tried;
    // The same for each way round the ring, vertex by vertex: a hole walked in vain turns
    // round, and may absorb others that way and turn back, each time walked whole. Bit 2 d is
    // set on a vertex that fails while the ring runs way d (1: positive), bit 2 d + 1 when it
    // has a probe point then. Only a hole that has turned round lists any.
    std::unordered_map<const V*, uint8_t> failed;
    // By way round: whether the hole has been walked in vain that way, and the vertices it has
    // gained, or that have lost their marks, since it last was. The others keep their neighbours'
    // points, so they fail that way as they did: marking the whole ring at each turn would cost
    // its length again and again.
    bool marked[2] = {false, false};
    std::vector<V*> changed[2];
    // The same vertices by way round, ordered by their labels from the hole's head, while the
    // cells serve: the labels keep their order round the ring as vertices are added between
    // them, so the order stays valid as they change.
    V* labelsFrom = nullptr;
    struct ByLabel {
      using is_transparent = void;
      V* const* head;
      uint64_t at(const V* u) const { return u->order - (*head)->order; }
      bool operator()(const V* a, const V* b) const { return at(a) < at(b); }
      bool operator()(const V* a, uint64_t b) const { return at(a) < b; }
      bool operator()(uint64_t a, const V* b) const { return a < at(b); }
    };
    const ByLabel byLabel{&labelsFrom};
    // Sorted vectors: the vertices a bridge adds lie between two neighbours along the ring, so
    // they join as one block.
    std::vector<V*> live[2];
    std::vector<V*> block;
    const auto addLive = [&](std::vector<V*>& sorted, V* v) {
      std::sort(block.begin(), block.end(), byLabel);
      if (!block.empty()) {
        const auto at = std::lower_bound(sorted.begin(), sorted.end(), block.front(), byLabel);
        if ((at == sorted.end() || byLabel(block.back(), *at)) &&
            (at == sorted.begin() || byLabel(*(at - 1), block.front()))) {
          sorted.insert(at, block.begin(), block.end());
        } else {
          sorted.insert(sorted.end(), block.begin(), block.end());
          std::sort(sorted.begin(), sorted.end(), byLabel);
        }
      }
      const auto at = std::lower_bound(sorted.begin(), sorted.end(), v, byLabel);
      if (at == sorted.end() || *at != v) sorted.insert(at, v);
    };
    // A hole that has turned round in name (see EdgeGrid::turned) turns its links round before it
    // joins the outer loop or leaves the chain, and when the cells stop serving.
    const auto settle = [&] {
      if (!grid || !grid->turned) return;
      C* h = grid->turned;
      grid->turned = nullptr;
      reverseLinks(*h);
      grid->steppedOver(vertexCount(*h));
      grid->reversed(*h);
    };
    const auto forget = [&] {
      tried = Tried{};
      // Cleared only when it holds something: clearing costs its buckets, which a long hole
      // left many of, and most holes list nothing.
      if (!failed.empty()) failed.clear();
      for (int d = 0; d < 2; ++d) {
        marked[d] = false;
        changed[d].clear();
        live[d].clear();
      }
    };
    while (C* hole = Store::next(outer)) {
      if (!hole->head || hole->head->next == hole->head->prev) {
        if (grid) grid->drop(*hole);
        links.unlinkNext(outer);
        forget();
        continue;
      }
      // The count below reads the rays of this hole only: those a hole before it left may
      // name vertices already freed with that hole.
      clearHits(hits, grid);
      bool reversedOnce = false;
      V* start = hole->head;
      labelsFrom = hole->head;
      for (;;) {
        const C* turned = turnedOf(grid);
        bool bridged = false;
        // The last vertex of the walk with a probe point; its probe is cast again for the count
        // when it lies in the stretch passed over.
        V* lastProbing = nullptr;
        bool passedOver = false;
        const int way = 2 * ((hole->flags & kPositive) != 0);
        const auto probeOf = [&](const V* u, KvGePoint2d& probe) {
          return reflexProbe(pts, before(u, turned), u, after(u, turned), length, tol, probe);
        };
        // Whether u has failed this way round.
        const auto failedHere = [&](const V* u, bool& probing) {
          if (failed.empty()) return false;
          const auto it = failed.find(u);
          if (it == failed.end() || !(it->second >> way & 1)) return false;
          probing = (it->second >> way & 2) != 0;
          return true;
        };
        // The probe from v, which has a probe point: true when its hole has joined the outer
        // loop or taken in another hole. probingBefore() gives the last vertex with a probe
        // point that the walk passed before v.
        const auto tryBridge = [&](V* v, const KvGePoint2d& probe, auto&& probingBefore) {
          if (!castRay(outer, v, probe, hits, true, tol, grid) || hits[0].edge->owner == hole)
            return false;
          V* w = findPartnerVertex(outer, v, hits, true, grid);
          if (!w) return false;
          if (w->owner == &outer) {
            settle();
            V* prior = w->prev;
            const int32_t ring = v->ring;
            absorbContour(outer, w, *hole, v);
            if (grid) grid->absorbed(outer, prior, w, ring);
            links.unlinkNext(outer);
            forget();
            return true;
          }
          C* other = w->owner;
          V* prior = before(v, turned);
          const int32_t ring = w->ring;
          tried = v == start ? Tried{} : Tried{start, prior, probingBefore()};
          failed.erase(v);
          if (turned) {
            // The other ring turns its links to run as this one's do; it is the smaller one
            // as a rule, a hole yet to be walked.
            reverseLinks(*other);
            grid->steppedOver(vertexCount(*other));
            V* next = v->next;
            absorbTurned(*hole, v, *other, w);
            grid->absorbedTurned(*hole, v, next, ring);
            if (!grid->active()) settle();
          } else {
            absorbContour(*hole, v, *other, w);
            if (grid) grid->absorbed(*hole, prior, v, ring);
          }
          links.unlink(outer, other);
          const C* now = turnedOf(grid);
          const bool labelled = grid && grid->active();
          for (int d = 0; d < 2; ++d) {
            if (!marked[d]) continue;
            block.clear();
            for (V* u = after(prior, now);; u = after(u, now)) {
              changed[d].push_back(u);
              if (u == v) break;
              block.push_back(u);
            }
            if (labelled) addLive(live[d], v);
          }
          return true;
        };
        // The last vertex with a probe point that the walk from start passes before it reaches
        // x (all the way round when x is start), and whether it was passed over, not probed.
        const auto lastProbingBefore = [&](V* x) -> std::pair<V*, bool> {
          V* u = x;
          do {
            u = before(u, turned);
            grid->steppedOver(1);
            if (tried.first && u == tried.last) {
              if (tried.lastProbing) return {tried.lastProbing, true};
              u = tried.first;
            } else {
              bool probing = false;
              if (failedHere(u, probing)) {
                if (probing) return {u, true};
              } else {
                KvGePoint2d probe;
                if (probeOf(u, probe)) return {u, false};
              }
            }
          } while (u != start);
          return {nullptr, false};
        };
        const int d = way / 2;
        if (grid && grid->active() && marked[d]) {
          // Walked in vain this way before: only the vertices gained since, or that lost their
          // marks, may bridge now. They are tried in the walk's order, by their labels, which
          // rise along the links; the passes over the rest are found by walking back from a
          // vertex that bridges, or from the start when none does, to a vertex with a probe.
          const auto placeOf = [&](const V* u) {
            return turned ? start->order - u->order : u->order - start->order;
          };
          uint64_t lo = 1, hi = 0;
          if (tried.first) {
            lo = placeOf(tried.first);
            hi = placeOf(tried.last);
          }
          // The vertex of the set whose place along the walk is the first at least k, or null:
          // the walk runs up the labels from start's, or down them when turned round in name,
          // and on round past the head's.
          const std::vector<V*>& set = live[d];
          const uint64_t c = byLabel.at(start);
          const auto lowerBound = [&](uint64_t key) {
            return std::lower_bound(set.begin(), set.end(), key, byLabel);
          };
          const auto upperBound = [&](uint64_t key) {
            return std::upper_bound(set.begin(), set.end(), key, byLabel);
          };
          const auto firstFrom = [&](uint64_t k) -> V* {
            if (set.empty()) return nullptr;
            if (!turned) {
              const auto it = lowerBound(uint64_t(k + c));
              if (k + c >= k) {  // among those from start's label up
                if (it != set.end()) return *it;
                return byLabel.at(set.front()) < c ? set.front() : nullptr;
              }
              return it != set.end() && byLabel.at(*it) < c ? *it : nullptr;
            }
            if (k <= c) {  // among those from start's label down
              auto it = upperBound(uint64_t(c - k));
              if (it != set.begin()) return *--it;
              return byLabel.at(set.back()) > c ? set.back() : nullptr;
            }
            auto it = upperBound(uint64_t(c - k));
            if (it == set.begin()) return nullptr;
            --it;
            return byLabel.at(*it) > c ? *it : nullptr;
          };
          for (uint64_t k = 0;;) {
            V* u = firstFrom(k);
            if (!u) break;
            const uint64_t at = placeOf(u);
            if (at >= lo && at <= hi) {
              if (hi == std::numeric_limits<uint64_t>::max()) break;
              k = hi + 1;
              continue;
            }
            grid->steppedOver(1);
            bool probing = false;
            KvGePoint2d probe;
            const bool lastOne = at == std::numeric_limits<uint64_t>::max();
            k = at + 1;
            if (!failedHere(u, probing) && probeOf(u, probe) &&
                tryBridge(u, probe, [&] { return lastProbingBefore(u).first; })) {
              bridged = true;
              break;
            }
            if (lastOne) break;
          }
          if (!bridged) std::tie(lastProbing, passedOver) = lastProbingBefore(start);
        } else {
          V* v = start;
          do {
            if (grid) grid->steppedOver(1);
            if (grid && v == tried.first) {
              if (tried.lastProbing) {
                lastProbing = tried.lastProbing;
                passedOver = true;
              }
              v = after(tried.last, turned);
              if (v == start) break;
            }
            bool probing = false;
            if (failedHere(v, probing)) {
              if (probing) {
                lastProbing = v;
                passedOver = true;
              }
              v = after(v, turned);
              continue;
            }
            KvGePoint2d probe;
            if (!probeOf(v, probe)) {
              v = after(v, turned);
              continue;
            }
            V* probingBefore = lastProbing;
            lastProbing = v;
            passedOver = false;
            if (tryBridge(v, probe, [&] { return probingBefore; })) {
              bridged = true;
              break;
            }
            v = after(v, turned);
          } while (v != start);
        }
        if (bridged) break;
        tried = Tried{};
        if (passedOver) {
          // The hits the count reads are those the walk through every vertex leaves: that
          // vertex's probe, and its partner search when it met another ring first.
          KvGePoint2d probe;
          probeOf(lastProbing, probe);
          if (castRay(outer, lastProbing, probe, hits, true, tol, grid) &&
              hits[0].edge->owner != hole)
            findPartnerVertex(outer, lastProbing, hits, true, grid);
        }
        outer.flags |= kHoleTrouble;
        int32_t count = 1;
        count += countLaterHitsOn(*hole, hits, grid);
        if (count % 2 == 0 || reversedOnce) {
          settle();
          if (grid) grid->drop(*hole);
          links.unlinkNext(outer);  // the hole is dropped
          forget();
          break;
        }
        if (grid) {
          // Every vertex failed this way round.
          const auto fail = [&](V* u) {
            KvGePoint2d probe;
            uint8_t& bits = failed[u];
            bits = uint8_t((bits & ~(3 << way)) | (1 << way) | (probeOf(u, probe) ? 2 << way : 0));
            grid->markedFailed();
          };
          live[d].clear();
          if (marked[d]) {
            for (V* u : changed[d])
              fail(u);
          } else {
            V* u = hole->head;
            do {
              fail(u);
              u = u->next;
            } while (u != hole->head);
            marked[d] = true;
          }
          changed[d].clear();
        }
        if (grid && grid->active()) {
          // Turned in name: the links, attributes and labels stay as they are.
          hole->flags ^= kPositive;
          grid->turned = grid->turned ? nullptr : hole;
        } else {
          reverse(*hole);
          if (grid) {
            grid->reversed(*hole);
            grid->steppedOver(vertexCount(*hole));
          }
        }
        reversedOnce = true;
        start = after(hole->head, turnedOf(grid));
      }
    }
    if (grid) grid->splitCrowded = false;
    return true;
  }

  static void decomposeConvex(C& first, double diagonal, EdgeGrid* grid = nullptr) {
    if (grid && !grid->built()) grid->build(first);
    const double length = 1.1 * diagonal;
    const double tol = first.tolerance;
    const PointReader pts = reader(first);
    Hits hits;
    hits.reserve(30);
    for (C* c = &first; c; c = Store::next(*c)) {
      c->tolerance = tol;
      for (;;) {
        if (!c->head || isDegenerate(*c) || isTriangle(*c)) break;
        bool split = false;
        V* v = c->head;
        do {
          KvGePoint2d probe;
          if (reflexProbe(pts, v, length, tol, probe)) {
            c->flags |= kUnresolved;
            if (castRay(*c, v, probe, hits, false, tol, grid)) {
              if (V* w = findPartnerVertex(*c, v, hits, false, grid)) {
                c->flags &= ~kUnresolved;
                V* vp = v->prev;
                V* wp = w->prev;
                splitByDiagonal(*c, v, w);
                if (grid) grid->splitDiagonal(*c, vp, v, wp, w);
                split = true;
                break;
              }
            }
          }
          v = v->next;
        } while (v != c->head);
        if (split) continue;
        if (!(c->flags & kUnresolved)) break;
        if (!splitAtTouchingVertex(*c)) break;
        if (grid) grid->splitTouching(*c);
      }
      if (grid) grid->finished(*c);
    }
  }

  static double toleranceOf(double diagonal, double tol) {
    if (tol < 0) return -tol;
    if (tol > 0) return diagonal * tol;
    return diagonal * 1e-9;
  }

  // Every piece of three or more vertices as a fan from its head, records 3, a, b, c. False when
  // some piece is flagged unresolved or hole trouble; its triangles are appended all the same.
  static bool fan(const C* chain, KvArray<int32_t>& result) {
    bool clean = true;
    for (const C* c = chain; c; c = Store::next(*c)) {
      if (c->flags & (kUnresolved | kHoleTrouble)) clean = false;
      if (!c->head || isDegenerate(*c)) continue;
      const V* h = c->head;
      for (const V* p = h->next; p->next != h; p = p->next)
        for (const int32_t value : {3, h->index, p->index, p->next->index}) result.pushBack(value);
    }
    return clean;
  }

  // The face-list entry over contours from make(); see KvGeTess::triangulateFaces.
  template <class Make>
  static bool triangulateFaces(int32_t pointCount, const int32_t* list, int32_t length,
                               KvArray<int32_t>& result, double tol, Make make) {
    result.clear();
    if (!list || length <= 0) return false;
    bool clean = true;
    KvGeFaceListReader reader{list, list + length, 1, pointCount};
    while (reader.cursor < reader.end && *reader.cursor > 0) {
      auto outer = make();
      bool good = kvgeReadFaceContour(reader, *outer);
      C* last = &*outer;
      while (reader.cursor < reader.end && *reader.cursor < 0) {
        auto hole = make();
        good = kvgeReadFaceContour(reader, *hole) && good;
        Store::linkAfter(*last, hole);
        last = &*hole;
      }
      if (!good) {
        // A count past the list or an index outside the points: the face gives nothing.
        clean = false;
        continue;
      }
      auto pieces = outer->tessellate(0, tol);
      if (!fan(&*pieces, result)) clean = false;
    }
    return clean;
  }

  // Runs on the working chain, which the caller made (a copy, or the input itself).
  static void run(C& work, double diagonal, int options, double tol) {
    work.tolerance = toleranceOf(diagonal, tol);
    EdgeGrid grid;
    if (options & 4) {
      decomposeConvex(work, diagonal, &grid);
    } else if (mergeHoles(work, diagonal, tol, &grid)) {
      decomposeConvex(work, diagonal, &grid);
    }
  }
};

}  // namespace kvgetess

#endif  // KV_GE_TESS_CORE_H
