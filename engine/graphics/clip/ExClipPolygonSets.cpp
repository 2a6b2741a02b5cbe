// Planar polygon sets: contours merged into a clean set of outers and holes by the clip space's
// scanline clipper, and the point-in-contour tests the polygon routines share.
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "ExClipPolyClip.h"
#include "ExClipSpace.h"
#include "KvGeTolerance.h"

namespace ExClip {

namespace {

using LF = ClipLogFormat::Opcode;

// Cached geometry does not survive a change of vertices.
constexpr uint32_t kCachedGeometry = ChainBody::kConvexityKnown | ChainBody::kConvex |
                                     ChainBody::kNormalKnown | ChainBody::kExtentsKnown |
                                     ChainBody::kOrientationKnown | ChainBody::kAgainstAxis |
                                     ChainBody::kInteriorKnown | ChainBody::kAreaKnown;

// The common plane of the contours: world axes moved to the centre of their extents, or turned
// so that the averaged normal becomes z.
struct SetFrame {
  KvGePoint3d origin;
  KvGeVector3d u{1, 0, 0}, v{0, 1, 0}, n{0, 0, 1};
  bool translationOnly = true;

  KvGePoint3d into(double x, double y, double z) const {
    const KvGeVector3d d(x - origin.x, y - origin.y, z - origin.z);
    if (translationOnly) return {d.x, d.y, d.z};
    return {u.dotProduct(d), v.dotProduct(d), n.dotProduct(d)};
  }
  KvGePoint3d outOf(double x, double y, double z) const {
    if (translationOnly) return {origin.x + x, origin.y + y, origin.z + z};
    return origin + u * x + v * y + n * z;
  }
};

// Restores the clipper's ring splitting and tolerances however the merge ends.
struct ClipperState {
  ClipperState(PolyClip& c) : clip(c), tolerances(c.tolerances()), simple(c.setSimpleRings(true)) {}
  ~ClipperState() {
    clip.clear();
    clip.setSimpleRings(simple);
    clip.setTolerances(tolerances);
  }
  PolyClip& clip;
  ToleranceBlock tolerances;
  bool simple;
};

}  // namespace

int containsPoint(const ChainBody& contour, double x, double y, double e) {
  int answer = 0;
  for (const ClipVertex* q = contour.first; q; q = q->next) {
    const ClipVertex* r = q->next ? q->next : contour.first;
    if (std::fabs(r->y - y) <= e) {
      if (std::fabs(r->x - x) <= e) return -1;
      if (std::fabs(q->y - y) <= e && ((q->x < x && x < r->x) || (r->x <= x && x <= q->x)))
        return -1;
    }
    if ((q->y > y) == (r->y > y)) continue;
    if (q->x >= x - e) {
      if (r->x > x) {
        answer = 1 - answer;
        continue;
      }
    } else if (r->x <= x) {
      continue;
    }
    const double f = (q->x - x) * (r->y - y) - (r->x - x) * (q->y - y);
    if (std::fabs(f) <= 4 * e) return -1;
    if ((q->y < r->y) == (f > e)) answer = 1 - answer;
  }
  return answer;
}

namespace {

// Counts the contours holding the point; with a contour given, only those larger than it by
// more than e (their areas are computed and cached on the way).
template <class Chain>
bool countedInside(Chain* first, const ClipChain* end, double x, double y, double e,
                   const ChainBody* smaller) {
  int outers = 0, holes = 0;
  for (Chain* c = first; c && c != end; c = c->next) {
    if constexpr (!std::is_const_v<Chain>) {
      if (smaller) {
        computeArea(*c);
        if (!(std::fabs(c->area) > std::fabs(smaller->area) + e)) continue;
      }
    }
    if (containsPoint(*c, x, y, e) == 0) continue;
    if (c->flags & ChainBody::kContinuation)
      ++holes;
    else
      ++outers;
  }
  return outers > holes;
}

}  // namespace

bool isInsidePolygon(const ClipChain* first, const ClipChain* end, double x, double y, double e) {
  return countedInside(first, end, x, y, e, nullptr);
}

bool isContourInsidePolygon(ClipChain* first, const ClipChain* end, ChainBody& contour, double e,
                            bool recomputeInterior) {
  if (recomputeInterior) contour.flags &= ~ChainBody::kInteriorKnown;
  computeInteriorPoint(contour);
  computeArea(contour);
  return countedInside(first, end, contour.interior[0], contour.interior[1], e, &contour);
}

bool ClipSpace::normalizePolygons(ClipChainList& list, int32_t mode, bool copyAttributes,
                                  const KvGeVector3d* normal, const KvGeTolerance* tolerance) {
  if (ClipLogger* l = activeLogger()) {
    l->opcode(LF::kNormalizePolygons);
    l->chains(list);
    l->int32(mode);
    l->boolean(copyAttributes);
    l->boolean(normal != nullptr);
    if (normal) l->vector(*normal);
    l->boolean(tolerance != nullptr);
    if (tolerance) {
      l->real(tolerance->equalVector);
      l->real(tolerance->equalPoint);
    }
  }
  PolyClip* clip = polyClip();
  if (!clip || list.isEmpty()) return false;

  // The frame: the averaged normal and the centre of the union of the extents.
  KvGeVector3d sum(0, 0, 0);
  int32_t count = 0;
  double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  for (ClipChain* c = list.first; c; c = c->next) {
    if (normal) {
      sum = sum + *normal;
    } else {
      computeNormal(*c);
      sum = sum + KvGeVector3d(c->normal[0], c->normal[1], c->normal[2]);
    }
    computeExtents(*c);
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::fmin(lo[k], c->extentsMin[k]);
      hi[k] = std::fmax(hi[k], c->extentsMax[k]);
    }
    ++count;
  }
  if (count > 1) sum = sum * (1.0 / count);
  const double length = sum.length();
  const double e = kvgeDefaultTolerance.equalVector;
  if (!(length > e) || !std::isfinite(length)) return false;
  SetFrame frame;
  frame.n = sum * (1.0 / length);
  frame.origin = KvGePoint3d((lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2);
  frame.translationOnly = std::fabs(frame.n.x) <= e && std::fabs(frame.n.y) <= e;
  if (frame.translationOnly) {
    frame.n = KvGeVector3d(0, 0, 1);
  } else {
    frame.u = frame.n.anyPerpendicular();
    frame.u = frame.u * (1.0 / frame.u.length());
    frame.v = frame.n.cross(frame.u);
  }

  // The contours in the frame, as copies: the input stays as it is until the merge succeeds.
  ClipChainList inFrame;
  struct Release {
    ClipChainList& a;
    ~Release() { a.clear(); }
  } releaseInFrame{inFrame};
  // The extents' centre is off the contours' plane unless it faces an axis: the contours lie at
  // one height in the frame, which they are flattened to and given back at. The clipper gives a
  // crossing of two clip edges no height of its own, so the height is not left to it.
  double magnitude = 0.0, heights = 0.0;
  int64_t vertices = 0;
  for (ClipChain* c = list.first; c; c = c->next) {
    ClipChain* copy = copyChain(*c, kCachedGeometry);
    for (ClipVertex* w = copy->first; w; w = w->next) {
      const KvGePoint3d p = frame.into(w->x, w->y, w->z);
      w->x = p.x;
      w->y = p.y;
      w->z = 0.0;
      if (std::isfinite(p.z)) {
        heights += p.z;
        ++vertices;
      }
    }
    inFrame.append(copy);
  }
  const double height = vertices > 0 ? heights / static_cast<double>(vertices) : 0.0;
  for (int corner = 0; corner < 8; ++corner) {
    const KvGePoint3d p = frame.into(corner & 1 ? hi[0] : lo[0], corner & 2 ? hi[1] : lo[1],
                                     corner & 4 ? hi[2] : lo[2]);
    magnitude = std::fmax(magnitude, std::fmax(std::fabs(p.x), std::fmax(std::fabs(p.y), std::fabs(p.z))));
  }

  ToleranceBlock block;
  // A tolerance that is not a finite positive length would leave every comparison of the sweep
  // undecided: the one the geometry asks for is taken instead.
  if (tolerance && std::isfinite(tolerance->equalPoint) && tolerance->equalPoint > 0) {
    const double t = tolerance->equalPoint;
    block.base = t;
    block.twice = 2 * t;
    block.fourTimes = 4 * t;
    block.squared = 8 * t;
    block.clamped = 1e-10;
  } else {
    computeToleranceBlock(block, magnitude, nullptr, 10.0);
  }
  if (count == 1) mode = kNormalizeEvenOdd;

  ClipChainList results;
  struct ReleaseResults {
    ClipChainList& a;
    ~ReleaseResults() { a.clear(); }
  } releaseResults{results};
  std::vector<bool> holes;
  {
    ClipperState state(*clip);
    clip->setTolerances(block);
    PolyTree tree;
    auto collect = [&]() {
      std::vector<PolyNode*> flat;
      PolyClipBase::flattenTree(&tree, flat);
      for (PolyNode* node : flat) {
        if (!node->contour().first) continue;
        ClipChain* chain = copyChain(node->contour(), ~0u);
        results.append(chain);
        holes.push_back(node->holeByDepth());
      }
      tree.clear();
    };
    if (mode == kNormalizeEvenOdd) {
      clip->clear();
      clip->loadChains(inFrame, kRoleSubject, true);
      if (!clip->clipToTree(kOpXor, tree, kFillEvenOdd, kFillEvenOdd)) return false;
      collect();
    } else {
      const bool firstHole = (list.first->flags & ChainBody::kContinuation) != 0;
      clip->clear();
      clip->loadChain(*inFrame.first, kRoleSubject, true);
      const ClipChain* source = list.first->next;
      for (ClipChain* c = inFrame.first->next; c; c = c->next, source = source->next) {
        if (!results.isEmpty()) {
          clip->loadChains(results, kRoleSubject, true);
          results.clear();
          holes.clear();
        }
        clip->loadChain(*c, kRoleClip, true);
        const bool sameKind = ((source->flags & ChainBody::kContinuation) != 0) == firstHole;
        if (!clip->clipToTree(sameKind ? kOpUnion : kOpDifference, tree, kFillEvenOdd,
                              kFillEvenOdd))
          return false;
        collect();
        clip->clear();
      }
    }
  }

  // Attributes: of the last input contour holding the result, searching back from the end.
  const ClipChain* firstInput = list.first;
  const bool firstContinuation = (firstInput->flags & ChainBody::kContinuation) != 0;
  size_t index = 0;
  for (ClipChain* r = results.first; r; r = r->next, ++index) {
    const ClipChain* from = firstInput;
    if (count > 1 && copyAttributes) {
      computeInteriorPoint(*r);
      const ClipChain* source = list.last;
      for (const ClipChain* f = inFrame.last; f; f = f->prev, source = source->prev)
        if (containsPoint(*f, r->interior[0], r->interior[1], block.base) > 0) {
          from = source;
          break;
        }
    }
    r->copyAttributes(*from, kCachedGeometry);
    if (holes[index] != firstContinuation)
      r->flags |= ChainBody::kContinuation;
    else
      r->flags &= ~ChainBody::kContinuation;
    for (ClipVertex* w = r->first; w; w = w->next) {
      const KvGePoint3d p = frame.outOf(w->x, w->y, height);
      w->x = p.x;
      w->y = p.y;
      w->z = p.z;
    }
  }
  list.clear();
  results.transferAll(list);
  return true;
}

}  // namespace ExClip
