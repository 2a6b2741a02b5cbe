// Repairs of one parameter-space loop on surfaces with seams and singular sides: runs of nodes
// on a pole line collapse to one segment along it, corner nodes move to the seam copy the loop
// continues on, steps between seam copies are routed along the seam, coincident nodes merge
// and diagonal steps across both seams of a torus detour through the corners.
#include <cmath>

#include "KvGeTolerance.h"
#include "wrFaceTessellator.h"
#include "wrParamDomain.h"

namespace {

constexpr double kOnLine = 1e-10;

double& coordinate(KvGePoint2d& p, int32_t axis) { return axis == 0 ? p.x : p.y; }
double coordinate(const KvGePoint2d& p, int32_t axis) { return axis == 0 ? p.x : p.y; }

bool within(double a, double b, double t) { return std::fabs(a - b) <= t; }

bool equalWithin(const KvGePoint2d& a, const KvGePoint2d& b, double t) {
  return a.isEqualTo(b, KvGeTolerance{t, t});
}

bool isSeamSample(const stNode* n) { return (n->sample.flags & wrEdgeSample::kSeam) != 0; }

int32_t nextIndex(int32_t i, int32_t n) { return i + 1 == n ? 0 : i + 1; }
int32_t previousIndex(int32_t i, int32_t n) { return i == 0 ? n - 1 : i - 1; }

// The multiple of the period from lower nearest to value, for a usable period.
double nearestBound(double value, double lower, double period) {
  if (!wrUsablePeriod(period) || !std::isfinite(value)) return value;
  return lower + period * std::floor((value - lower) / period + 0.5);
}

struct PoleCornerPass {
  bool needs;
  KvGePoint2d corner;
  int32_t lineAxis;  // the coordinate constant on the pole line
  double lineValue;
  double alternative;  // the value the other coordinate may take
  bool senseWhenOffOn;
  bool senseWhenNotOff;
};

}  // namespace

void stLoop2d::collapsePoleRun(double lineValue, int32_t axis, int32_t otherAxis,
                               wrNodePool& pool) {
  int32_t n = nodes.length();
  if (n < 3) return;
  auto on = [&](int32_t i) { return within(coordinate(nodes[i]->uv, axis), lineValue, kOnLine); };
  int32_t start = -1;
  for (int32_t i = 0; i < n && start < 0; ++i)
    if (!on(i)) start = i;
  if (start < 0) return;
  int32_t current = start;
  // Every round takes one run and moves past it, and runs do not overlap: the original node
  // count bounds the rounds.
  for (int32_t round = 0, rounds = n + 2; round < rounds; ++round) {
    int32_t u = current;
    while (!on(u)) {
      u = nextIndex(u, n);
      if (u == start) return;
    }
    int32_t last = u;
    for (int32_t k = nextIndex(last, n); k != start && on(k); k = nextIndex(k, n))
      last = k;
    int32_t out = nextIndex(last, n);
    if (out == 0) return;
    if (u == last || nodes[u] == nodes[last]) {
      stNode* twin = pool.allocateNode(nodes[u]->uv, nodes[u]->sample);
      if (u == last) {
        nodes.insertAtIndex(out, twin);
        if (start >= out) ++start;
        last = out;
        ++out;
        ++n;
        if (out == n) out = 0;
      } else {
        nodes.writableAt(last) = twin;
      }
    }
    stNode* first = nodes[u];
    stNode* end = nodes[last];
    coordinate(first->uv, otherAxis) = coordinate(nodes[previousIndex(u, n)]->uv, otherAxis);
    coordinate(end->uv, otherAxis) = coordinate(nodes[out]->uv, otherAxis);
    coordinate(first->uv, axis) = lineValue;
    coordinate(end->uv, axis) = lineValue;
    // start lies outside the run, so it keeps its node when the indices before it shift.
    if (u < last) {
      const int32_t removed = last - u - 1;
      if (removed > 0) nodes.eraseRange(u + 1, last);
      if (start > u) start -= removed;
      n = nodes.length();
      current = nextIndex(u + 1, n);
    } else {
      // The run wraps past the end: its last node is now first.
      if (u + 1 < n) nodes.eraseRange(u + 1, n);
      if (last > 0) nodes.eraseRange(0, last);
      start -= last;
      n = nodes.length();
      current = n > 1 ? 1 : 0;
    }
    if (current == start) return;
  }
}

void stLoop2d::fixPoleCorners(const wrParamDomain& d, bool sense, double t) {
  const int32_t n = nodes.length();
  if (n == 0) return;
  const PoleCornerPass passes[] = {
      {d.singularAtVUpper && d.closedU, {d.uLower, d.vUpper}, 1, d.vUpper, d.uUpper, true, false},
      {d.singularAtVUpper && d.closedU, {d.uUpper, d.vUpper}, 1, d.vUpper, d.uLower, false, true},
      {d.singularAtVLower && d.closedU, {d.uLower, d.vLower}, 1, d.vLower, d.uUpper, false, true},
      {d.singularAtVLower && d.closedU, {d.uUpper, d.vLower}, 1, d.vLower, d.uLower, true, false},
      {d.singularAtULower && d.closedV, {d.uLower, d.vUpper}, 0, d.uLower, d.vLower, false, true},
      {d.singularAtULower && d.closedV, {d.uLower, d.vLower}, 0, d.uLower, d.vUpper, true, false},
      {d.singularAtUUpper && d.closedV, {d.uUpper, d.vUpper}, 0, d.uUpper, d.vLower, true, false},
      {d.singularAtUUpper && d.closedV, {d.uUpper, d.vLower}, 0, d.uUpper, d.vUpper, false, true},
  };
  for (const PoleCornerPass& pass : passes) {
    if (!pass.needs) continue;
    const int32_t moving = 1 - pass.lineAxis;
    auto onLine = [&](const stNode* m) {
      return within(coordinate(m->uv, pass.lineAxis), pass.lineValue, t);
    };
    auto atAlternative = [&](const stNode* m) {
      return within(coordinate(m->uv, moving), pass.alternative, t);
    };
    for (int32_t i = 0; i < n; ++i) {
      stNode* node = nodes[i];
      if (!equalWithin(node->uv, pass.corner, t)) continue;
      const stNode* before = nodes[previousIndex(i, n)];
      const stNode* after = nodes[nextIndex(i, n)];
      const bool beforeOff = !onLine(before) || atAlternative(before);
      const bool afterOn = onLine(after) && !atAlternative(after);
      if ((beforeOff && afterOn && sense == pass.senseWhenOffOn) ||
          (!beforeOff && sense == pass.senseWhenNotOff))
        coordinate(node->uv, moving) = pass.alternative;
    }
  }
  if (!(d.closedU && d.closedV)) return;
  const KvGePoint2d corners[] = {
      {d.uLower, d.vLower}, {d.uLower, d.vUpper}, {d.uUpper, d.vUpper}, {d.uUpper, d.vLower}};
  auto atCorner = [&](const stNode* m) {
    for (const KvGePoint2d& c : corners)
      if (equalWithin(m->uv, c, t)) return true;
    return false;
  };
  for (int32_t i = 0; i < n; ++i) {
    stNode* node = nodes[i];
    if (!atCorner(node) || isSeamSample(node)) continue;
    const stNode* reference = nullptr;
    if (i > 0) {
      reference = nodes[i - 1];
    } else {
      for (int32_t k = n - 1; k > 0 && reference == nullptr; --k)
        if (!atCorner(nodes[k])) reference = nodes[k];
    }
    if (reference == nullptr) continue;
    node->uv.x = nearestBound(reference->uv.x, d.uLower, d.uPeriod);
    node->uv.y = nearestBound(reference->uv.y, d.vLower, d.vPeriod);
  }
}

void stLoop2d::resolveSeamSides(const wrParamDomain& d, double t, wrNodePool&) {
  const int32_t n = nodes.length();
  if (n == 0) return;
  const double su = d.closedU ? std::fmin(t, d.seamJumpU / 50) : 0.0;
  const double sv = d.closedV ? std::fmin(t, d.seamJumpV / 50) : 0.0;
  int32_t start = -1;
  for (int32_t i = 0; i < n && start < 0; ++i)
    if (!onSeamBound(d, nodes[i]->uv, t)) start = i;

  if ((flags & kDegenerate) != 0) {
    if (start < 0) return;
    // Flips the pair's ends from one seam copy to the other until the step no longer jumps:
    // the second end first, then the first, each at most once.
    auto flipPair = [](double& a, double& b, double lower, double upper, double snap, double jump) {
      bool bFlipped = false;
      for (int f = 0; f < 2 && std::fabs(a - b) >= jump; ++f) {
        if (!bFlipped && within(b, upper, snap)) {
          b = lower;
          bFlipped = true;
        } else if (!bFlipped && within(b, lower, snap)) {
          b = upper;
          bFlipped = true;
        } else if (within(a, upper, snap)) {
          a = lower;
          break;
        } else if (within(a, lower, snap)) {
          a = upper;
          break;
        } else {
          break;
        }
      }
    };
    for (int32_t k = 0; k + 1 < n; ++k) {
      stNode* a = nodes[(start + k) % n];
      stNode* b = nodes[(start + k + 1) % n];
      if (d.closedU && std::fabs(a->uv.x - b->uv.x) >= d.seamJumpU)
        flipPair(a->uv.x, b->uv.x, d.uLower, d.uUpper, su, d.seamJumpU);
      if (d.closedV && std::fabs(a->uv.y - b->uv.y) >= d.seamJumpV)
        flipPair(a->uv.y, b->uv.y, d.vLower, d.vUpper, sv, d.seamJumpV);
    }
    return;
  }

  const bool clockwise = (flags & kClockwise) != 0;
  const bool counterClockwise = (flags & kCounterClockwise) != 0;
  const bool wraps = start >= 0;
  if (!wraps) start = 0;
  int32_t i = start;
  int32_t j = nextIndex(i, n);
  // Each step moves i or j on by one node; two rounds of the loop cover every pair.
  for (int32_t step = 0, steps = 2 * n + 2; step < steps; ++step) {
    if (wraps ? j == start : j == 0) break;
    KvGePoint2d& a = nodes[i]->uv;
    KvGePoint2d& b = nodes[j]->uv;
    if (equalWithin(a, b, t)) {
      j = nextIndex(j, n);
      continue;
    }
    const bool aOnU = onUSeam(d, a, t), bOnU = onUSeam(d, b, t);
    const bool aOnV = onVSeam(d, a, t), bOnV = onVSeam(d, b, t);
    if (bOnU && !aOnU && std::fabs(a.x - b.x) >= d.seamJumpU)
      b.x = within(b.x, d.uLower, t) ? d.uUpper : d.uLower;
    if (bOnV && !aOnV && std::fabs(a.y - b.y) >= d.seamJumpV)
      b.y = within(b.y, d.vLower, t) ? d.vUpper : d.vLower;
    if (aOnU && bOnU && !aOnV && !bOnV) {
      if (std::fabs(a.y - b.y) >= d.seamJumpV) {
        b.x = a.x;
      } else if (std::fabs(a.x - b.x) <= t) {
        b.x = a.x;
      } else {
        const bool lower = (clockwise && a.y < b.y) || (counterClockwise && b.y < a.y);
        a.x = b.x = lower ? d.uLower : d.uUpper;
      }
    }
    if (aOnV && bOnV && !aOnU && !bOnU) {
      if (std::fabs(a.x - b.x) >= d.seamJumpU) {
        b.y = a.y;
      } else if (std::fabs(a.y - b.y) <= t) {
        b.y = a.y;
      } else {
        const bool upper = (clockwise && a.x < b.x) || (counterClockwise && b.x < a.x);
        a.y = b.y = upper ? d.vUpper : d.vLower;
      }
    }
    i = nextIndex(i, n);
    j = nextIndex(i, n);
  }

  auto atCorner = [&](const stNode* m) { return onUSeam(d, m->uv, t) && onVSeam(d, m->uv, t); };
  for (int32_t k = 0; k < n; ++k) {
    stNode* node = nodes[k];
    if (!atCorner(node)) continue;
    const stNode* reference = nullptr;
    if (k + 1 < n) {
      for (int32_t r = k + 1; r < n && reference == nullptr; ++r)
        if (!atCorner(nodes[r])) reference = nodes[r];
    } else {
      for (int32_t r = k - 1; r >= 0 && reference == nullptr; --r)
        if (!atCorner(nodes[r])) reference = nodes[r];
    }
    if (reference == nullptr) continue;
    if (std::fabs(node->uv.x - reference->uv.x) > d.seamJumpU && wrUsablePeriod(d.uPeriod))
      node->uv.x += reference->uv.x < node->uv.x ? -d.uPeriod : d.uPeriod;
    if (std::fabs(node->uv.y - reference->uv.y) > d.seamJumpV && wrUsablePeriod(d.vPeriod))
      node->uv.y += reference->uv.y < node->uv.y ? -d.vPeriod : d.vPeriod;
  }
}

void stLoop2d::routeAlongSeam(const wrParamDomain& d, double t, wrNodePool& pool, bool sense) {
  if (nodes.length() < 2 || (flags & kDegenerate) != 0) return;
  if (((flags & kClockwise) != 0) == sense) return;
  if (!d.closedU && !d.closedV) return;
  auto onBounds = [t](double x, double lower, double upper) {
    return within(x, lower, t) || within(x, upper, t);
  };
  const int32_t original = nodes.length();
  int32_t i = 0;
  for (int32_t visited = 0; visited < original; ++visited) {
    stNode* node = nodes[i];
    for (int32_t pass = 0; pass < 2; ++pass) {
      const bool alongV = pass == 0;
      if (alongV ? !d.closedV : !d.closedU) continue;
      const stNode* next = nodes[nextIndex(i, nodes.length())];
      const int32_t fixed = alongV ? 1 : 0;
      const int32_t other = 1 - fixed;
      const double lower = alongV ? d.vLower : d.uLower;
      const double upper = alongV ? d.vUpper : d.uUpper;
      const double a = coordinate(node->uv, fixed), b = coordinate(next->uv, fixed);
      if (onBounds(a, lower, upper) && onBounds(b, lower, upper) && std::fabs(a - b) > t &&
          std::fabs(coordinate(node->uv, other) - coordinate(next->uv, other)) > t) {
        nodes.insertAtIndex(i, pool.allocateNode(node->uv, wrEdgeSample()));
        ++i;
        coordinate(node->uv, fixed) = b;
      }
    }
    ++i;
  }
}

void stLoop2d::mergeCoincidentNodes(double t, wrNodePool&) {
  auto coincide = [t](const stNode* a, const stNode* b) {
    return equalWithin(a->uv, b->uv, t) || a->uv.isEqualTo(b->uv, kvgeDefaultTolerance);
  };
  auto merge = [](stNode* kept, stNode* dropped) {
    if (kept == dropped) return;
    kept->absorb(dropped);
    releaseNode(dropped);
  };
  // Every removal shortens the loop, which bounds both walks.
  while (!nodes.isEmpty() && !isSeamSample(nodes.last()) && coincide(nodes.last(), nodes[0])) {
    merge(nodes[0], nodes.last());
    nodes.removeLast();
  }
  int32_t k = 0, j = 1;
  while (j < nodes.length()) {
    stNode* a = nodes[k];
    stNode* b = nodes[j];
    if (!coincide(a, b) || (isSeamSample(a) && isSeamSample(b))) {
      ++k;
      ++j;
      continue;
    }
    const bool dropFirst = isSeamSample(b) && !isSeamSample(a);
    stNode* kept = dropFirst ? b : a;
    stNode* dropped = dropFirst ? a : b;
    if ((dropped->sample.flags & wrEdgeSample::kGrid) != 0)
      kept->sample.auxIndex = dropped->sample.auxIndex;
    merge(kept, dropped);
    nodes.removeAt(dropFirst ? k : j);
  }
  if (nodes.length() == 1) {
    releaseNode(nodes[0]);
    nodes.clear();
  }
}

void stLoop2d::insertCornerDetours(const wrParamDomain& d, wrNodePool& pool) {
  auto nearest = [](double x, double lower, double upper) {
    return std::fabs(upper - x) <= std::fabs(lower - x) ? upper : lower;
  };
  int32_t i = 0;
  // An insertion leaves the pairs at the node it was made for without a diagonal step; at most
  // one insertion per original node.
  for (int32_t step = 0, steps = 4 * nodes.length() + 4; step < steps && i < nodes.length();
       ++step) {
    const int32_t n = nodes.length();
    const stNode* h = nodes[previousIndex(i, n)];
    const stNode* c = nodes[i];
    if (!(std::fabs(h->uv.x - c->uv.x) > d.seamJumpU &&
          std::fabs(h->uv.y - c->uv.y) > d.seamJumpV)) {
      ++i;
      continue;
    }
    const KvGePoint2d p(nearest(h->uv.x, d.uLower, d.uUpper), nearest(h->uv.y, d.vLower, d.vUpper));
    const KvGePoint2d q(nearest(c->uv.x, d.uLower, d.uUpper), nearest(c->uv.y, d.vLower, d.vUpper));
    const KvGePoint2d r(q.x, p.y);
    if (h->uv.isEqualTo(p, kvgeDefaultTolerance)) {
      const wrEdgeSample s = h->sample;
      if (!c->uv.isEqualTo(q, kvgeDefaultTolerance))
        nodes.insertAtIndex(i, pool.allocateNode(q, s));
      nodes.insertAtIndex(i, pool.allocateNode(r, s));
      nodes.insertAtIndex(i, pool.allocateNode(r, s));
    } else if (c->uv.isEqualTo(q, kvgeDefaultTolerance)) {
      const wrEdgeSample s = c->sample;
      nodes.insertAtIndex(i, pool.allocateNode(r, s));
      nodes.insertAtIndex(i, pool.allocateNode(r, s));
      nodes.insertAtIndex(i, pool.allocateNode(p, s));
    } else {
      ++i;
    }
  }
}
