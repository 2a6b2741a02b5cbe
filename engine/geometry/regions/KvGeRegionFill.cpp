// The fill mode of the region cutter: every inside span between two stops of the sweep is a
// trapezoid; one stays open across stops while nothing happens inside it and is written as one
// or two triangles when it must end. Afterwards the triangle edges on vertical boundary pieces
// are made visible where the boundary runs.
#include <algorithm>
#include <cmath>
#include <utility>

#include "KvGeSwLnEventCatcherImpl.h"

namespace {

bool present(double v) { return !std::isnan(v); }

// The column within t1 of x, or -1.
int32_t columnAt(const std::vector<KvGeSwLnColumn>& columns, double x, double t1) {
  auto it = std::lower_bound(columns.begin(), columns.end(), x - t1,
                             [](const KvGeSwLnColumn& c, double v) { return c.x < v; });
  if (it != columns.end() && std::fabs(it->x - x) <= t1) return int32_t(it - columns.begin());
  return -1;
}

struct Fill {
  KvGeSwLnEventCatcherImpl& c;
  const KvArray<KvGeSwLnSegment>& seg;
  double t1;
  KvGeSwLnTolerances tol;

  double startOf(int32_t lower, int32_t upper, double end) const {
    const double sL = c.openStart[size_t(lower)], sU = c.openStart[size_t(upper)];
    double start;
    if (present(sL) && present(sU)) {
      start = sU > sL + t1 ? sU : sL;
    } else if (present(sL) || present(sU)) {
      start = present(sL) ? sL : sU;
      KvGePoint2d p;
      // The trapezoid starts at the crossing, as a triangle.
      if (seg[lower].intersectWith(seg[upper], p, tol) && start < p.x - t1 && p.x < end - t1)
        start = p.x;
    } else {
      start = std::max(seg[lower].x0, seg[upper].x0);
    }
    return start;
  }

  void restart(int32_t lower, int32_t upper, double x, bool endsL, bool endsU) {
    const double none = std::nan("");
    c.openStart[size_t(lower)] = endsL ? none : x;
    c.openStart[size_t(upper)] = endsU ? none : x;
  }

  void addColumnEdge(double x, int32_t foundColumn, int32_t edge) {
    int32_t k = foundColumn >= 0 && std::fabs(c.columns[size_t(foundColumn)].x - x) <= t1
                    ? foundColumn
                    : columnAt(c.columns, x, t1);
    if (k >= 0) c.columns[size_t(k)].edges.push_back(edge);
  }

  void emitTrapezoid(double q, double r, int32_t lower, int32_t upper, int32_t columnA,
                     int32_t columnB) {
    const KvGeSwLnSegment& L = seg[lower];
    const KvGeSwLnSegment& U = seg[upper];
    // A trapezoid without width covers nothing.
    if (!(r > q + t1)) return;
    const double d = L.yAt(q), g = U.yAt(q), l = L.yAt(r), o = U.yAt(r);
    if (q < L.x0 - t1)
      q = L.x0;
    else if (q < U.x0 - t1)
      q = U.x0;
    const bool leftHasLength = std::fabs(d - g) > t1;
    const bool rightHasLength = std::fabs(l - o) > t1;
    if (!(d < g || l < o)) return;
    KvGeHatchFillShell& s = *c.shell;
    const int32_t leftLow = s.vertices.length();
    s.vertices.pushBack(KvGePoint3d(q, d, 0.0));
    int32_t leftHigh = leftLow;
    if (leftHasLength) {
      leftHigh = s.vertices.length();
      s.vertices.pushBack(KvGePoint3d(q, g, 0.0));
    }
    const int32_t rightLow = s.vertices.length();
    s.vertices.pushBack(KvGePoint3d(r, l, 0.0));
    int32_t rightHigh = rightLow;
    if (rightHasLength) {
      rightHigh = s.vertices.length();
      s.vertices.pushBack(KvGePoint3d(r, o, 0.0));
    }
    const auto triangle = [&s](int32_t a, int32_t b, int32_t e, uint8_t fa, uint8_t fb, uint8_t fe) {
      const int32_t t = s.faces.length() / 4;
      s.faces.pushBack(3);
      s.faces.pushBack(a);
      s.faces.pushBack(b);
      s.faces.pushBack(e);
      s.edgeVisible.pushBack(fa);
      s.edgeVisible.pushBack(fb);
      s.edgeVisible.pushBack(fe);
      return t;
    };
    if (leftHasLength) {
      const int32_t t = triangle(leftLow, leftHigh, rightLow, 0, rightHasLength ? 0 : 1, 1);
      addColumnEdge(q, columnA, 3 * t);
    }
    if (rightHasLength) {
      const int32_t t = triangle(rightLow, leftHigh, rightHigh, leftHasLength ? 0 : 1, 1, 0);
      addColumnEdge(r, columnB, 3 * t + 2);
    }
  }
};

// Splits a shell edge at y = m: below m it takes flagBelow, above it flagAbove.
void splitShellEdge(KvGeHatchFillShell& shell, int32_t edge, double m, uint8_t flagBelow,
                    uint8_t flagAbove) {
  const int32_t t = edge / 3, e = edge % 3;
  int32_t pa = e, pb = (e + 1) % 3;
  const auto vertex = [&](int32_t pos) { return shell.faces[4 * t + 1 + pos]; };
  if (shell.vertices[vertex(pa)].y > shell.vertices[vertex(pb)].y) std::swap(pa, pb);
  const KvGePoint3d A = shell.vertices[vertex(pa)], B = shell.vertices[vertex(pb)];
  if (m == A.y) {
    shell.edgeVisible.writableAt(edge) = flagAbove;
    return;
  }
  if (m == B.y) {
    shell.edgeVisible.writableAt(edge) = flagBelow;
    return;
  }
  const int32_t v = shell.vertices.length();
  shell.vertices.pushBack(KvGePoint3d(A.x, m, A.z));
  // The other edge at a position: edges p and p + 2 touch position p.
  const auto otherEdge = [e](int32_t pos) { return pos == e ? (pos + 2) % 3 : pos; };
  const int32_t copy = shell.faces.length() / 4;
  for (int32_t k = 0; k < 4; ++k) shell.faces.pushBack(shell.faces[4 * t + k]);
  for (int32_t k = 0; k < 3; ++k) shell.edgeVisible.pushBack(shell.edgeVisible[3 * t + k]);
  shell.faces.writableAt(4 * copy + 1 + pb) = v;
  shell.edgeVisible.writableAt(3 * copy + e) = flagBelow;
  shell.edgeVisible.writableAt(3 * copy + otherEdge(pb)) = 0;
  shell.faces.writableAt(4 * t + 1 + pa) = v;
  shell.edgeVisible.writableAt(3 * t + e) = flagAbove;
  shell.edgeVisible.writableAt(3 * t + otherEdge(pa)) = 0;
}

void fillColumnEdges(KvGeSwLnColumn& column, KvGeHatchFillShell& shell) {
  struct Record {
    double y;
    int32_t end;  // 0 start, 1 end
    int32_t edge;
  };
  std::vector<Record> records;
  records.reserve(column.edges.size() * 2);
  for (int32_t edge : column.edges) {
    const int32_t t = edge / 3, e = edge % 3;
    const double ya = shell.vertices[shell.faces[4 * t + 1 + e]].y;
    const double yb = shell.vertices[shell.faces[4 * t + 1 + (e + 1) % 3]].y;
    records.push_back({std::min(ya, yb), 0, edge});
    records.push_back({std::max(ya, yb), 1, edge});
  }
  std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
    if (a.y != b.y) return a.y < b.y;
    if (a.end != b.end) return a.end < b.end;
    return a.edge < b.edge;
  });
  struct Covered {
    double y0, y1;
    int32_t edge;
  };
  std::vector<Covered> covered;
  std::vector<int32_t> open;
  double mark = 0.0;
  for (const Record& r : records) {
    if (r.end == 0) {
      if (open.empty())
        mark = r.y;
      else if (open.size() == 1 && mark < r.y)
        covered.push_back({mark, r.y, open.front()});
      open.push_back(r.edge);
    } else {
      if (open.size() == 2)
        mark = r.y;
      else if (open.size() == 1 && mark < r.y)
        covered.push_back({mark, r.y, r.edge});
      const auto it = std::find(open.begin(), open.end(), r.edge);
      if (it != open.end()) open.erase(it);
    }
  }
  for (const Covered& c : covered) {
    const uint8_t f = shell.edgeVisible[c.edge];
    splitShellEdge(shell, c.edge, c.y0, f, 1);
    splitShellEdge(shell, c.edge, c.y1, 1, f);
  }
}

}  // namespace

void kvgeBuildColumns(std::vector<KvGeSwLnVerticalPiece>& pieces, double t1,
                      std::vector<KvGeSwLnColumn>& columns) {
  columns.clear();
  std::stable_sort(pieces.begin(), pieces.end(),
                   [](const KvGeSwLnVerticalPiece& a, const KvGeSwLnVerticalPiece& b) { return a.x < b.x; });
  for (const KvGeSwLnVerticalPiece& p : pieces) {
    if (columns.empty() || std::fabs(p.x - columns.back().x) > t1) {
      columns.emplace_back();
      columns.back().x = p.x;
    }
    columns.back().intervals.emplace_back(std::min(p.y0, p.y1), std::max(p.y0, p.y1));
  }
}

void kvgeFillSlab(KvGeSwLnEventCatcherImpl& c, const KvGeSwLnStatus& status, double x,
                  const KvGeSwLnEventQueue& queue) {
  const double t1 = c.tolerance.t1;
  const double a = c.previousX, b = x;
  if (!(a < b - t1)) return;
  Fill fill{c, *c.sweepSegments, t1, c.tolerance};
  KvArray<KvGeSwLnSpan>& spans = c.spans;
  KvArray<int32_t>& hidden = c.hidden;
  hidden.clear();
  kvgeStyleSpans(c.style, status, spans, &hidden, *c.segmentLoopOfRecord, *c.loopTypes, true);

  while (c.currentColumn < c.columns.size() && c.columns[c.currentColumn].x < a - t1) ++c.currentColumn;
  int32_t columnA = -1, columnB = -1;
  for (size_t k = c.currentColumn; k < c.columns.size() && c.columns[k].x <= b + t1; ++k) {
    if (columnA < 0 && std::fabs(c.columns[k].x - a) <= t1) columnA = int32_t(k);
    if (std::fabs(c.columns[k].x - b) <= t1) {
      columnB = int32_t(k);
      break;
    }
  }
  const KvArray<KvGeSwLnSegment>& seg = *c.sweepSegments;

  // Spans of the previous slab that are gone end where they were last recorded.
  auto& previous = c.previousSpans;
  const auto previousOf = [&previous](int32_t lower) -> KvGeSwLnEventCatcherImpl::PreviousSpan* {
    auto it = std::lower_bound(previous.begin(), previous.end(), lower,
                               [](const KvGeSwLnEventCatcherImpl::PreviousSpan& p, int32_t l) { return p.lower < l; });
    return it != previous.end() && it->lower == lower && !it->gone ? &*it : nullptr;
  };
  if (!spans.isEmpty() && !previous.empty()) {
    for (const KvGeSwLnSpan& s : spans) {
      KvGeSwLnEventCatcherImpl::PreviousSpan* p = previousOf(s.lower);
      if (p && p->upper == s.upper) p->gone = true;
    }
    for (const KvGeSwLnEventCatcherImpl::PreviousSpan& p : previous) {
      if (p.gone) continue;
      const int32_t lower = p.lower, upper = p.upper;
      const double X = p.x;
      const bool endsL = std::fabs(seg[lower].x1 - X) <= t1;
      const bool endsU = std::fabs(seg[upper].x1 - X) <= t1;
      const double start = fill.startOf(lower, upper, X);
      fill.restart(lower, upper, X, endsL, endsU);
      fill.emitTrapezoid(start, X, lower, upper, columnAt(c.columns, start, t1),
                         columnAt(c.columns, X, t1));
    }
  }
  previous.clear();
  for (const KvGeSwLnSpan& s : spans) previous.push_back({s.lower, s.upper, b});
  // One entry per lower segment, the last recorded one.
  std::stable_sort(previous.begin(), previous.end(),
                   [](const KvGeSwLnEventCatcherImpl::PreviousSpan& p,
                      const KvGeSwLnEventCatcherImpl::PreviousSpan& q) { return p.lower < q.lower; });
  size_t kept = 0;
  for (size_t k = 0; k < previous.size(); ++k) {
    if (kept > 0 && previous[kept - 1].lower == previous[k].lower)
      previous[kept - 1] = previous[k];
    else
      previous[kept++] = previous[k];
  }
  previous.resize(kept);

  // The status holds every segment once, so a span is known by its place in the list.
  std::vector<uint8_t>& cut = c.cutAtStop;
  cut.assign(size_t(spans.length()), 0);
  for (auto it = queue.begin(); it != queue.end() && std::fabs(it->first.x - b) <= t1; ++it) {
    const double ex = it->first.x, ey = it->first.y;
    for (int32_t k = 0; k < spans.length(); ++k) {
      const KvGeSwLnSpan& s = spans[k];
      if (cut[size_t(k)]) continue;
      const KvGeSwLnSegment& L = seg[s.lower];
      const KvGeSwLnSegment& U = seg[s.upper];
      const double yL = L.yAt(ex), yU = U.yAt(ex);
      const bool endsL = std::fabs(L.x1 - ex) <= t1, endsU = std::fabs(U.x1 - ex) <= t1;
      bool affected = (ey >= yL - t1 && ey <= yU + t1) || endsL || endsU;
      if (!affected && columnB >= 0)
        for (const auto& [i0, i1] : c.columns[size_t(columnB)].intervals)
          if (i0 <= yU + t1 && i1 >= yL - t1) {
            affected = true;
            break;
          }
      if (!affected) continue;
      const double start = fill.startOf(s.lower, s.upper, ex);
      fill.emitTrapezoid(start, ex, s.lower, s.upper, columnA, columnB);
      cut[size_t(k)] = 1;
      fill.restart(s.lower, s.upper, ex, endsL, endsU);
    }
  }
  // A span written up to this stop is closed; should it be gone from the next slab, closing it
  // again would write it twice.
  for (int32_t k = 0; k < spans.length(); ++k) {
    if (!cut[size_t(k)]) continue;
    KvGeSwLnEventCatcherImpl::PreviousSpan* p = previousOf(spans[k].lower);
    if (p && p->upper == spans[k].upper) p->gone = true;
  }
  for (int32_t e : hidden)
    if (present(c.openStart[size_t(e)])) c.openStart[size_t(e)] = b;
}

void kvgeFillColumns(std::vector<KvGeSwLnColumn>& columns, KvGeHatchFillShell& shell) {
  for (KvGeSwLnColumn& column : columns) fillColumnEdges(column, shell);
}
