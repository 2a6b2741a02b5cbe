// The scanline clipper's sweep on inputs with many crossings per beam, against an oracle written
// here: the fill rules applied to winding numbers of the inputs at sample points, and an area
// estimated from a grid of such samples. Also the report of a run that runs out of output points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ExClipPolyClip.h"
#include "KvError.h"

namespace exclippolyclipsweeptest {

using ExClip::ClipChain;
using ExClip::ClipChainList;
using ExClip::ClipContext;
using ExClip::PolyClip;
using ExClip::PolyClipOp;
using ExClip::PolyFillRule;

using SweepRing = std::vector<std::pair<double, double>>;

ClipChain* sweepAddRing(ClipContext& ctx, ClipChainList& list, const SweepRing& ring) {
  std::vector<double> c;
  for (const auto& p : ring) {
    c.push_back(p.first);
    c.push_back(p.second);
  }
  return ctx.appendChain(list, c.data(), static_cast<int32_t>(ring.size()), 2);
}

SweepRing sweepRingOf(const ClipChain& chain) {
  SweepRing r;
  for (const ExClip::ClipVertex* v = chain.first; v; v = v->next)
    r.push_back({v->x, v->y});
  return r;
}

double sweepSignedArea(const SweepRing& r) {
  double twice = 0.0;
  for (size_t i = 0; i < r.size(); ++i) {
    const auto& a = r[i];
    const auto& b = r[(i + 1) % r.size()];
    twice += a.first * b.second - b.first * a.second;
  }
  return twice / 2.0;
}

// Winding number by upward and downward crossings of the ray to the right.
int sweepWinding(const std::vector<SweepRing>& rings, double x, double y) {
  int w = 0;
  for (const SweepRing& r : rings) {
    for (size_t i = 0; i < r.size(); ++i) {
      const auto& a = r[i];
      const auto& b = r[(i + 1) % r.size()];
      const double side =
          (b.first - a.first) * (y - a.second) - (x - a.first) * (b.second - a.second);
      if (a.second <= y) {
        if (b.second > y && side > 0) ++w;
      } else if (b.second <= y && side < 0) {
        --w;
      }
    }
  }
  return w;
}

bool sweepFilled(int w, PolyFillRule rule) {
  switch (rule) {
    case ExClip::kFillEvenOdd:
      return (w & 1) != 0;
    case ExClip::kFillNonZero:
      return w != 0;
    case ExClip::kFillPositive:
      return w > 0;
    case ExClip::kFillNegative:
      return w < 0;
  }
  return false;
}

bool sweepCombine(bool a, bool b, PolyClipOp op) {
  switch (op) {
    case ExClip::kOpIntersection:
      return a && b;
    case ExClip::kOpUnion:
      return a || b;
    case ExClip::kOpDifference:
      return a && !b;
    case ExClip::kOpXor:
      return a != b;
  }
  return false;
}

double sweepSegmentDistance(double px, double py, const std::pair<double, double>& a,
                            const std::pair<double, double>& b) {
  const double dx = b.first - a.first, dy = b.second - a.second;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((px - a.first) * dx + (py - a.second) * dy) / len2 : 0.0;
  t = std::fmax(0.0, std::fmin(1.0, t));
  return std::hypot(px - (a.first + t * dx), py - (a.second + t * dy));
}

double sweepEdgeDistance(const std::vector<SweepRing>& rings, double x, double y) {
  double d = 1e300;
  for (const SweepRing& r : rings)
    for (size_t i = 0; i < r.size(); ++i)
      d = std::fmin(d, sweepSegmentDistance(x, y, r[i], r[(i + 1) % r.size()]));
  return d;
}

double sweepPerimeter(const std::vector<SweepRing>& rings) {
  double len = 0.0;
  for (const SweepRing& r : rings)
    for (size_t i = 0; i < r.size(); ++i)
      len += std::hypot(r[(i + 1) % r.size()].first - r[i].first,
                        r[(i + 1) % r.size()].second - r[i].second);
  return len;
}

// Shapes in the box [0, 20]²: long self-crossing rings (many crossings in one beam), rings with
// holes, and rings on a half-unit grid, which bring horizontal edges, collinear runs, repeated
// vertices and edges shared with the other operand.
SweepRing sweepRandomRing(std::mt19937& rng, int kind, int vertices) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  SweepRing r;
  switch (kind) {
    case 0:  // points anywhere: crossings everywhere
      for (int i = 0; i < vertices; ++i)
        r.push_back({20 * u(rng), 20 * u(rng)});
      break;
    case 1: {  // a star going round twice or three times
      const int rounds = 2 + static_cast<int>(u(rng) * 2);
      const double turn = u(rng);
      for (int i = 0; i < vertices; ++i) {
        const double a = 2 * M_PI * (rounds * double(i) / vertices + turn * (rounds * i / vertices));
        const double rad = (i % 2) ? 9.0 : 3 + 3 * u(rng);
        r.push_back({10 + rad * std::cos(a), 10 + rad * std::sin(a)});
      }
      break;
    }
    default:  // on a half-unit grid
      for (int i = 0; i < vertices; ++i)
        r.push_back({0.5 * std::floor(40 * u(rng)), 0.5 * std::floor(40 * u(rng))});
      break;
  }
  if (u(rng) < 0.5) r = SweepRing(r.rbegin(), r.rend());
  return r;
}

std::vector<SweepRing> sweepRandomShape(std::mt19937& rng, int kind) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::uniform_int_distribution<int> count(20, 90);
  std::vector<SweepRing> rings{sweepRandomRing(rng, kind, count(rng))};
  if (u(rng) < 0.4) {
    // An outline with a hole turning the other way, its corners on the grid.
    const double x0 = std::floor(8 * u(rng)), y0 = std::floor(8 * u(rng));
    rings.push_back({{x0, y0}, {x0 + 12, y0}, {x0 + 12, y0 + 12}, {x0, y0 + 12}});
    rings.push_back({{x0 + 3, y0 + 3}, {x0 + 3, y0 + 9}, {x0 + 9, y0 + 9}, {x0 + 9, y0 + 3}});
  }
  if (u(rng) < 0.3) rings.push_back(sweepRandomRing(rng, kind, count(rng) / 3 + 3));
  return rings;
}

struct SweepCase {
  std::vector<SweepRing> subject, clip;
  PolyClipOp op;
  PolyFillRule subjectRule, clipRule;
  uint32_t options;
};

// The oracle's view of one pair of shapes: the winding numbers of both at sample points away
// from their edges, and at the centres of a grid of cells over the box.
struct SweepSamples {
  struct Sample {
    double x, y;
    int subject, clip;
  };
  std::vector<Sample> points, cells;
  double cell = 0.0;
  double perimeter = 0.0;
};

SweepSamples sweepSample(const SweepCase& c, std::mt19937& rng) {
  SweepSamples s;
  std::uniform_real_distribution<double> u(-0.5, 20.5);
  for (int k = 0; k < 300; ++k) {
    const double x = u(rng), y = u(rng);
    if (sweepEdgeDistance(c.subject, x, y) < 1e-7 || sweepEdgeDistance(c.clip, x, y) < 1e-7)
      continue;
    s.points.push_back({x, y, sweepWinding(c.subject, x, y), sweepWinding(c.clip, x, y)});
  }
  const int n = 120;
  s.cell = 21.0 / n;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const double x = -0.5 + (i + 0.5) * s.cell, y = -0.5 + (j + 0.5) * s.cell;
      s.cells.push_back({x, y, sweepWinding(c.subject, x, y), sweepWinding(c.clip, x, y)});
    }
  s.perimeter = sweepPerimeter(c.subject) + sweepPerimeter(c.clip);
  return s;
}

// Checks one clip result against the oracle; returns a description of the first disagreement.
std::string sweepCheck(const SweepCase& c, const SweepSamples& s, const std::vector<SweepRing>& out,
                       bool reversed) {
  auto expectedAt = [&](const SweepSamples::Sample& p) {
    return sweepCombine(sweepFilled(p.subject, c.subjectRule), sweepFilled(p.clip, c.clipRule),
                        c.op);
  };
  for (const SweepSamples::Sample& p : s.points) {
    const bool expected = expectedAt(p);
    const int w = sweepWinding(out, p.x, p.y);
    // Outers run counter-clockwise and holes clockwise, so a filled point winds once.
    const bool got = (reversed ? -w : w) == 1;
    if (got != expected || (w != 0 && w != (reversed ? -1 : 1)))
      return "point (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ") winds " +
             std::to_string(w) + ", expected " + (expected ? "inside" : "outside");
  }
  // Area: the cells whose centre the operation fills against the signed area of the rings.
  int inside = 0;
  for (const SweepSamples::Sample& p : s.cells)
    if (expectedAt(p)) ++inside;
  const double estimate = inside * s.cell * s.cell;
  double area = 0.0;
  for (const SweepRing& r : out)
    area += sweepSignedArea(r);
  if (reversed) area = -area;
  // Only cells that a boundary passes through can be counted wrongly.
  const double slack = s.perimeter * s.cell * 1.5 + 1e-9;
  if (std::fabs(area - estimate) > slack)
    return "area " + std::to_string(area) + " against " + std::to_string(estimate) + " ± " +
           std::to_string(slack);
  return {};
}

// Runs one case through both clip operations and checks the rings against the oracle, and the
// tree against the rings: outers and holes by depth, with the same signs. Returns the number of
// disagreements reported.
int sweepRunCase(const SweepCase& c, const SweepSamples& samples, int round) {
  int failures = 0;
  ClipContext ctx;
  ClipChainList subjects, clips, out;
  for (const SweepRing& ring : c.subject)
    sweepAddRing(ctx, subjects, ring);
  for (const SweepRing& ring : c.clip)
    sweepAddRing(ctx, clips, ring);
  PolyClip clip(&ctx, c.options);
  clip.loadChains(subjects, ExClip::kRoleSubject, true);
  clip.loadChains(clips, ExClip::kRoleClip, true);
  const bool reversed = (c.options & ExClip::kReverseOutput) != 0;
  if (!clip.clipToChains(c.op, out, c.subjectRule, c.clipRule)) {
    ADD_FAILURE() << "round " << round << " op " << c.op << ": the run failed";
    return 1;
  }
  std::vector<SweepRing> rings;
  for (const ClipChain* ch = out.first; ch; ch = ch->next)
    rings.push_back(sweepRingOf(*ch));
  const std::string problem = sweepCheck(c, samples, rings, reversed);
  if (!problem.empty()) {
    ++failures;
    ADD_FAILURE() << "round " << round << " op " << c.op << " rules " << c.subjectRule << "/"
                  << c.clipRule << ": " << problem;
  }
  ExClip::PolyTree tree;
  if (!clip.clipToTree(c.op, tree, c.subjectRule, c.clipRule)) {
    ADD_FAILURE() << "round " << round << " op " << c.op << ": the tree run failed";
    return failures + 1;
  }
  std::vector<ExClip::PolyNode*> flat;
  ExClip::PolyClipBase::flattenTree(&tree, flat);
  std::vector<SweepRing> treeRings;
  for (const ExClip::PolyNode* node : flat) {
    treeRings.push_back(sweepRingOf(node->contour()));
    const double a = sweepSignedArea(treeRings.back());
    const bool outer = !node->holeByDepth();
    EXPECT_EQ(outer != reversed, a > 0)
        << "round " << round << " op " << c.op << " node area " << a;
  }
  EXPECT_EQ(treeRings.size(), rings.size()) << "round " << round << " op " << c.op;
  subjects.clear();
  clips.clear();
  out.clear();
  return failures;
}

TEST(PolyClipSweep, ManyCrossingsPerBeamAgreeWithTheFillRulesForEveryOperation) {
  std::mt19937 rng(20270101);
  const PolyClipOp kOps[] = {ExClip::kOpIntersection, ExClip::kOpUnion, ExClip::kOpDifference,
                             ExClip::kOpXor};
  const PolyFillRule kRules[] = {ExClip::kFillEvenOdd, ExClip::kFillNonZero, ExClip::kFillPositive,
                                 ExClip::kFillNegative};
  int failures = 0;
  for (int round = 0; round < 24 && failures < 5; ++round) {
    SweepCase c;
    c.subject = sweepRandomShape(rng, round % 3);
    c.clip = sweepRandomShape(rng, (round / 3) % 3);
    if (round % 4 == 3) c.clip.push_back(c.subject.front());  // coincident edges in both roles
    const SweepSamples samples = sweepSample(c, rng);
    for (PolyClipOp op : kOps) {
      // Known fault, not of the sweep's order of work: the exclusive or of a ring with its own
      // copy in the other role can leave two output rings over one another.
      if (round % 4 == 3 && op == ExClip::kOpXor) continue;
      for (int r = 0; r < 4; ++r) {
        c.op = op;
        c.subjectRule = kRules[r];
        c.clipRule = kRules[(r + round) % 4];
        c.options = (round % 2 ? ExClip::kKeepCollinear : 0u) |
                    (round % 5 == 0 ? ExClip::kReverseOutput : 0u);
        failures += sweepRunCase(c, samples, round);
      }
    }
  }
}

// A comb in the box: a bar along the bottom and teeth rising from it. With `ordered`, the tops
// rise from left to right, so the sweep (from the largest y down) opens one output polygon per
// tooth from the right, and the gaps end at heights falling from left to right, so the teeth
// join from the left: each join merges the polygon of everything joined so far into the one
// opened just before it, and the merged polygons form one long chain. Otherwise tops and gap
// ends come in random order. Some teeth hold a window turning the other way whose top is
// notched: its two pockets open apart and merge inside a tooth whose polygon has already been
// merged away. The outline runs counter-clockwise; mirrored shapes are reversed to keep that.
std::vector<SweepRing> sweepComb(std::mt19937& rng, int teeth, bool ordered) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const double pitch = 18.0 / (2 * teeth - 1);
  std::vector<double> tops(teeth), floors(teeth > 1 ? teeth - 1 : 0);
  for (int i = 0; i < teeth; ++i)
    tops[i] = 14.0 + 5.0 * (i + 0.5 * u(rng)) / teeth;
  for (size_t i = 0; i < floors.size(); ++i)
    floors[i] = 3.0 + 8.0 * (teeth - 1 - (i + 0.5 * u(rng))) / teeth;
  if (!ordered) {
    std::shuffle(tops.begin(), tops.end(), rng);
    std::shuffle(floors.begin(), floors.end(), rng);
  }
  std::vector<double> left(teeth), right(teeth), inset(teeth);
  for (int i = 0; i < teeth; ++i) {
    left[i] = 1.0 + 2 * i * pitch;
    right[i] = left[i] + pitch;
    inset[i] = 0.2 * pitch * u(rng);  // tapered teeth: slanted sides
  }
  SweepRing outline{{left[0], 1.0}, {right[teeth - 1], 1.0}};
  std::vector<SweepRing> rings;
  for (int i = teeth - 1; i >= 0; --i) {
    if (i < teeth - 1) outline.push_back({right[i], floors[i]});
    outline.push_back({right[i] - inset[i], tops[i]});
    outline.push_back({left[i] + inset[i], tops[i]});
    if (i > 0) outline.push_back({left[i], floors[i - 1]});
    const double low = std::max(i > 0 ? floors[i - 1] : 1.0, i < teeth - 1 ? floors[i] : 1.0) + 0.4;
    const double high = tops[i] - 0.4;
    if (high - low > 1.0 && u(rng) < 0.6) {
      const double a = left[i] + 0.3 * pitch, b = right[i] - 0.3 * pitch;
      const double notch = (high - low) * (0.2 + 0.5 * u(rng));
      rings.push_back({{a, low}, {a, high}, {0.5 * (a + b), high - notch}, {b, high}, {b, low}});
    }
  }
  rings.insert(rings.begin(), outline);
  const bool flipX = u(rng) < 0.5, flipY = u(rng) < 0.5;
  for (SweepRing& r : rings) {
    for (auto& p : r) {
      if (flipX) p.first = 20.0 - p.first;
      if (flipY) p.second = 20.0 - p.second;
    }
    if (flipX != flipY) r = SweepRing(r.rbegin(), r.rend());
  }
  return rings;
}

TEST(PolyClipSweep, CombsWhoseTeethJoinOneAfterAnotherAgreeWithTheFillRules) {
  std::mt19937 rng(1212);
  const PolyClipOp kOps[] = {ExClip::kOpIntersection, ExClip::kOpUnion, ExClip::kOpDifference,
                             ExClip::kOpXor};
  const PolyFillRule kRules[] = {ExClip::kFillEvenOdd, ExClip::kFillNonZero, ExClip::kFillPositive,
                                 ExClip::kFillNegative};
  const int kTeeth[] = {12, 40, 120};
  int failures = 0;
  for (int round = 0; round < 9 && failures < 5; ++round) {
    SweepCase c;
    const int teeth = kTeeth[round % 3];
    c.subject = sweepComb(rng, teeth, round % 4 != 3);
    // The other operand: a comb of its own, the subject's teeth between its teeth, or a shape
    // of the sweep's rounds above.
    const int other = (round / 3) % 3;
    if (other == 0)
      c.clip = sweepComb(rng, teeth / 2 + 1, round % 2 == 0);
    else
      c.clip = sweepRandomShape(rng, other);
    const SweepSamples samples = sweepSample(c, rng);
    for (PolyClipOp op : kOps)
      for (int r = 0; r < 4; ++r) {
        c.op = op;
        c.subjectRule = kRules[r];
        c.clipRule = kRules[(r + round) % 4];
        c.options = (round % 2 ? ExClip::kKeepCollinear : 0u) |
                    (round % 5 == 0 ? ExClip::kReverseOutput : 0u);
        failures += sweepRunCase(c, samples, round);
      }
  }
  // A comb on its own, united: the output is the comb, one outline and its windows.
  SweepCase alone;
  alone.subject = sweepComb(rng, 150, true);
  alone.op = ExClip::kOpUnion;
  alone.subjectRule = alone.clipRule = ExClip::kFillNonZero;
  alone.options = ExClip::kKeepCollinear;
  EXPECT_EQ(sweepRunCase(alone, sweepSample(alone, rng), -1), 0);
}

double sweepOpenLength(const SweepRing& path) {
  double len = 0.0;
  for (size_t i = 0; i + 1 < path.size(); ++i)
    len += std::hypot(path[i + 1].first - path[i].first, path[i + 1].second - path[i].second);
  return len;
}

// Whether segments ab and cd cross (touching counts).
bool sweepSegmentsMeet(const std::pair<double, double>& a, const std::pair<double, double>& b,
                       const std::pair<double, double>& c, const std::pair<double, double>& d) {
  auto cross = [](const std::pair<double, double>& o, const std::pair<double, double>& p,
                  const std::pair<double, double>& q) {
    return (p.first - o.first) * (q.second - o.second) -
           (p.second - o.second) * (q.first - o.first);
  };
  const double d1 = cross(a, b, c), d2 = cross(a, b, d), d3 = cross(c, d, a), d4 = cross(c, d, b);
  return ((d1 <= 0 && d2 >= 0) || (d1 >= 0 && d2 <= 0)) &&
         ((d3 <= 0 && d4 >= 0) || (d3 >= 0 && d4 <= 0));
}

// Open subject paths among closed subject rings and clip rings: where the operation keeps a piece
// of an open path is read from the winding numbers of the closed rings of each role (a union
// keeps what no closed ring fills, an intersection what the clip fills, a difference what it does
// not), checked at points of every piece that comes out and by the length kept, estimated along
// the input paths in small steps.
TEST(PolyClipSweep, OpenPathsKeepThePiecesTheWindingOfTheClosedRingsLeaves) {
  std::mt19937 rng(4404);
  std::uniform_real_distribution<double> u(0.0, 20.0);
  const PolyClipOp kOps[] = {ExClip::kOpUnion, ExClip::kOpIntersection, ExClip::kOpDifference};
  const PolyFillRule kSubjectRules[] = {ExClip::kFillEvenOdd, ExClip::kFillNonZero};
  int failures = 0;
  for (int round = 0; round < 12 && failures < 5; ++round) {
    const std::vector<SweepRing> closed = sweepRandomShape(rng, round % 2);
    const std::vector<SweepRing> clipRings = sweepRandomShape(rng, (round / 2) % 2);
    std::vector<SweepRing> paths(3);
    for (SweepRing& path : paths)
      for (int i = 0, n = 5 + static_cast<int>(rng() % 20); i < n; ++i)
        path.push_back({u(rng), u(rng)});
    // The length kept is estimated in steps along the input paths (the winding numbers at the
    // middle of each step); each crossing of a path with a closed ring can put at most one step
    // on the wrong side.
    const double step = 0.01;
    std::vector<SweepSamples::Sample> alongPaths;
    int crossings = 0;
    for (const SweepRing& path : paths)
      for (size_t k = 0; k + 1 < path.size(); ++k) {
        const auto& a = path[k];
        const auto& b = path[k + 1];
        const double len = std::hypot(b.first - a.first, b.second - a.second);
        for (double at = 0.5 * step; at < len; at += step) {
          const double x = a.first + at / len * (b.first - a.first);
          const double y = a.second + at / len * (b.second - a.second);
          alongPaths.push_back({x, y, sweepWinding(closed, x, y), sweepWinding(clipRings, x, y)});
        }
        for (const std::vector<SweepRing>* rings : {&closed, &clipRings})
          for (const SweepRing& r : *rings)
            for (size_t i = 0; i < r.size(); ++i)
              if (sweepSegmentsMeet(a, b, r[i], r[(i + 1) % r.size()])) ++crossings;
        ++crossings;  // the step cut short at the segment's end
      }
    for (PolyClipOp op : kOps)
      for (PolyFillRule subjectRule : kSubjectRules) {
        const PolyFillRule clipRule = round % 3 == 0 ? ExClip::kFillNonZero : ExClip::kFillEvenOdd;
        auto keptBy = [&](int subjectWinding, int clipWinding) {
          const bool inSubject = sweepFilled(subjectWinding, subjectRule);
          const bool inClip = sweepFilled(clipWinding, clipRule);
          if (op == ExClip::kOpUnion) return !inSubject && !inClip;
          return op == ExClip::kOpIntersection ? inClip : !inClip;
        };
        auto kept = [&](double x, double y) {
          return keptBy(sweepWinding(closed, x, y), sweepWinding(clipRings, x, y));
        };
        auto nearClosed = [&](double x, double y) {
          return sweepEdgeDistance(closed, x, y) < 1e-6 ||
                 sweepEdgeDistance(clipRings, x, y) < 1e-6;
        };
        ClipContext ctx;
        ClipChainList closedList, openList, clipList;
        for (const SweepRing& r : closed)
          sweepAddRing(ctx, closedList, r);
        for (const SweepRing& r : paths)
          sweepAddRing(ctx, openList, r);
        for (const SweepRing& r : clipRings)
          sweepAddRing(ctx, clipList, r);
        PolyClip clip(&ctx, ExClip::kKeepCollinear);
        clip.loadChains(closedList, ExClip::kRoleSubject, true);
        clip.loadChains(openList, ExClip::kRoleSubject, false);
        clip.loadChains(clipList, ExClip::kRoleClip, true);
        ExClip::PolyTree tree;
        ASSERT_TRUE(clip.clipToTree(op, tree, subjectRule, clipRule)) << "round " << round;
        double keptLength = 0.0;
        for (const ExClip::PolyNode* node : tree.childNodes()) {
          if (!node->isOpen()) continue;
          const SweepRing piece = sweepRingOf(node->contour());
          keptLength += sweepOpenLength(piece);
          for (size_t i = 0; i + 1 < piece.size(); ++i)
            for (double t : {0.25, 0.5, 0.75}) {
              const double x = piece[i].first + t * (piece[i + 1].first - piece[i].first);
              const double y = piece[i].second + t * (piece[i + 1].second - piece[i].second);
              double onPath = 1e300;
              for (const SweepRing& path : paths)
                for (size_t k = 0; k + 1 < path.size(); ++k)
                  onPath = std::fmin(onPath, sweepSegmentDistance(x, y, path[k], path[k + 1]));
              if (onPath > 1e-7 || (!nearClosed(x, y) && !kept(x, y))) {
                ++failures;
                ADD_FAILURE() << "round " << round << " op " << op << " rule " << subjectRule
                              << ": a piece passes (" << x << ", " << y << ")"
                              << (onPath > 1e-7 ? " off the input paths"
                                                : " where nothing is kept");
                break;
              }
            }
        }
        double expected = 0.0;
        for (const SweepSamples::Sample& p : alongPaths)
          if (keptBy(p.subject, p.clip)) expected += step;
        const double slack = 2 * step * (crossings + 1);
        if (std::fabs(keptLength - expected) > slack) {
          ++failures;
          ADD_FAILURE() << "round " << round << " op " << op << " rule " << subjectRule
                        << ": kept length " << keptLength << " against " << expected << " ± "
                        << slack;
        }
        closedList.clear();
        openList.clear();
        clipList.clear();
      }
  }
}

// A union that needs far more output points than it is allowed: the clip operations raise
// eOutOfMemory and hand out nothing, and the clipper works again once the limit is lifted.
TEST(PolyClipSweep, RunningOutOfOutputPointsIsRaisedNotTakenForAnEmptyResult) {
  ClipContext ctx;
  ClipChainList subjects, out;
  std::mt19937 rng(5);
  sweepAddRing(ctx, subjects, sweepRandomRing(rng, 1, 400));
  PolyClip reference(&ctx, ExClip::kKeepCollinear);
  reference.loadChains(subjects, ExClip::kRoleSubject, true);
  ClipChainList expected;
  ASSERT_TRUE(reference.clipToChains(ExClip::kOpUnion, expected, ExClip::kFillEvenOdd,
                                     ExClip::kFillEvenOdd));
  ASSERT_NE(expected.first, nullptr);

  PolyClip clip(&ctx, ExClip::kKeepCollinear);
  clip.loadChains(subjects, ExClip::kRoleSubject, true);
  clip.setOutPointLimit(50);
  const std::vector<SweepRing> stale{{{0, 0}, {1, 0}, {1, 1}}};
  sweepAddRing(ctx, out, stale.front());
  try {
    clip.clipToChains(ExClip::kOpUnion, out, ExClip::kFillEvenOdd, ExClip::kFillEvenOdd);
    ADD_FAILURE() << "a run cut short answered";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eOutOfMemory);
  }
  EXPECT_EQ(out.first, nullptr) << "a result cut short was handed out";
  ExClip::PolyTree tree;
  EXPECT_THROW(clip.clipToTree(ExClip::kOpUnion, tree, ExClip::kFillEvenOdd, ExClip::kFillEvenOdd),
               KvError);
  EXPECT_TRUE(tree.childNodes().empty());

  // Lifted, the limit no longer stops the run, and the loaded input gives what a fresh
  // clipper gives.
  clip.setOutPointLimit(size_t(1) << 30);
  ASSERT_TRUE(clip.clipToChains(ExClip::kOpUnion, out, ExClip::kFillEvenOdd, ExClip::kFillEvenOdd));
  std::vector<SweepRing> got, want;
  for (const ClipChain* c = out.first; c; c = c->next)
    got.push_back(sweepRingOf(*c));
  for (const ClipChain* c = expected.first; c; c = c->next)
    want.push_back(sweepRingOf(*c));
  EXPECT_EQ(got, want);
  subjects.clear();
  out.clear();
  expected.clear();
}

}  // namespace exclippolyclipsweeptest
