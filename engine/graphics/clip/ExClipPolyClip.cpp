#include "ExClipPolyClip.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ExClip {

namespace {

constexpr double kHorizontal = -1e40;
constexpr int32_t kNoOutput = -1;
constexpr int32_t kSkipEdge = -2;
constexpr int32_t kLeft = 1;
constexpr int32_t kRight = 2;

bool finitePoint(const ClipVertex& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Beyond this the sweep's slopes and cross products overflow (a slope of 1e300 / 1e-10, a
// product of two such lengths), edges fall out of order and the sweep never ends; no drawing
// reaches it.
constexpr double kLargestCoordinate = 1e150;

bool sweepablePoint(const ClipVertex& v) {
  return finitePoint(v) && std::fabs(v.x) <= kLargestCoordinate &&
         std::fabs(v.y) <= kLargestCoordinate;
}

}  // namespace

void PolyEdge::resetRecord() {
  bottom.reset();
  current = SweepPoint{};
  top.reset();
  slope = 0.0;
  role = kRoleSubject;
  side = kLeft;
  windingStep = windingCount = otherWindingCount = 0;
  outputIndex = kNoOutput;
  next = prev = nextInBound = aelNext = aelPrev = selNext = selPrev = nullptr;
  active = nullptr;
  aelSlot = -1;
  pairQueued = false;
  reversed = false;
}

void PolyEdgeBlock::resetRecord() {
  edges.clear();
  role = kRoleSubject;
  open = false;
  next = prev = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Tree

PolyNode::~PolyNode() { resetNode(); }

PolyNode::PolyNode() { resetNode(); }

// A node's outline starts with no cached values and empty extents, also when its record is
// reused for another run.
void PolyNode::resetNode() {
  outline.resetBody();
  for (int k = 0; k < 3; ++k) {
    outline.extentsMin[k] = 1e20;
    outline.extentsMax[k] = -1e20;
  }
  children.clear();
  parent = nullptr;
  indexInParent = 0;
  openPath = false;
}

bool PolyNode::holeByDepth() const {
  bool hole = true;
  for (const PolyNode* p = parent; p; p = p->parent)
    hole = !hole;
  return hole;
}

void PolyNode::attachChild(PolyNode* child) {
  child->parent = this;
  child->indexInParent = static_cast<int32_t>(children.size());
  children.push_back(child);
}

PolyTree::~PolyTree() { clear(); }

void PolyTree::clear() {
  for (PolyNodeRecord* n : nodeList)
    n->loader->release(n);
  nodeList.clear();
  children.clear();
}

void PolyClipBase::flattenTree(PolyNode* node, std::vector<PolyNode*>& list) {
  if (!node) return;
  std::vector<PolyNode*> kids;
  kids.swap(node->children);
  if (!node->openPath && node->outline.first && !node->holeByDepth()) {
    // An outer boundary: all its holes first, then what each hole holds.
    for (PolyNode* c : kids)
      list.push_back(c);
    for (PolyNode* c : kids)
      flattenTree(c, list);
    return;
  }
  for (PolyNode* c : kids) {
    if (c->openPath || !c->outline.first) continue;
    list.push_back(c);
    flattenTree(c, list);
  }
}

// ---------------------------------------------------------------------------------------------
// Loading

PolyClipBase::PolyClipBase(ClipContext* context) : userContext_(context) {
  if (!context) ownContext_ = std::make_unique<ClipContext>();
  pools_ = context ? context : ownContext_.get();
}

PolyClipBase::~PolyClipBase() { PolyClipBase::clear(); }

void PolyClipBase::fail(const char* message) const {
  if (userContext_) ClipException::raise(message);
  throw KvError(eInvalidContext);
}

void PolyClipBase::setTolerances(const ToleranceBlock& block) {
  double* target = tolerance_.target;
  tolerance_ = block;
  tolerance_.target = target;
  if (target) *target = tolerance_.base;
}

void PolyClipBase::releaseBlock(PolyEdgeBlock* block) {
  ScanlineStorage& s = pools().scanlineStorage();
  for (PolyEdge* e : block->edges)
    s.edges.release(e);
  s.edgeBlocks.release(block);
}

void PolyClipBase::clear() {
  ScanlineStorage& s = pools().scanlineStorage();
  for (PolyLocalMinimum* m = minimaFirst_; m;) {
    PolyLocalMinimum* n = m->next;
    s.minima.release(m);
    m = n;
  }
  minimaFirst_ = minimaLast_ = currentMinimum_ = nullptr;
  for (PolyEdgeBlock* b = blocksFirst_; b;) {
    PolyEdgeBlock* n = b->next;
    releaseBlock(b);
    b = n;
  }
  blocksFirst_ = blocksLast_ = nullptr;
  largestMagnitude_ = 0.0;
  openInput_ = false;
}

void PolyClipBase::appendMinimum(PolyLocalMinimum* m) {
  m->next = nullptr;
  m->prev = minimaLast_;
  if (minimaLast_)
    minimaLast_->next = m;
  else
    minimaFirst_ = m;
  minimaLast_ = m;
}

void PolyClipBase::reverseHorizontal(PolyEdge& e) {
  const double yb = e.bottom.y, yt = e.top.y;
  if (userContext_) {
    std::swap(e.bottom, e.top);
    e.bottom.y = yb;
    e.top.y = yt;
  } else {
    std::swap(e.bottom.x, e.top.x);
    std::swap(e.bottom.z, e.top.z);
  }
  e.reversed = !e.reversed;
}

void PolyClipBase::finishEdge(PolyEdge& e, const ClipVertex& here, const ClipVertex& there) {
  const double t = tolerance_.base;
  if (there.y > here.y + t) {
    e.top = VertexPoint(here);
    e.bottom = VertexPoint(there);
  } else {
    e.bottom = VertexPoint(here);
    e.top = VertexPoint(there);
    // Within the tolerance band a nearly horizontal edge is put the way a horizontal runs.
    if (e.bottom.y < e.top.y && e.bottom.x > e.top.x) std::swap(e.bottom.y, e.top.y);
  }
  e.reversed = false;
  const double dx = e.dx(), dy = e.dy();
  e.slope = std::abs(dy) <= t ? kHorizontal : dx / dy;
}

PolyEdge* PolyClipBase::findNextLocalMinimum(PolyEdge* e, size_t bound) {
  // Every step moves along a ring of `bound` edges; a ring that yields no minimum in a few rounds
  // is degenerate beyond what the tolerances resolve.
  size_t steps = 0;
  const size_t limit = 4 * bound + 16;
  for (;;) {
    while (!samePoint(e->bottom, e->prev->bottom) || samePoint(e->current, e->top)) {
      e = e->next;
      if (++steps > limit) return nullptr;
    }
    if (!isHorizontal(*e) && !isHorizontal(*e->prev)) break;
    while (isHorizontal(*e->prev)) {
      e = e->prev;
      if (++steps > limit) return nullptr;
    }
    PolyEdge* e2 = e;
    while (isHorizontal(*e)) {
      e = e->next;
      if (++steps > limit) return nullptr;
    }
    if (std::abs(e->top.y - e->prev->bottom.y) <= tolerance_.base) continue;
    if (e2->prev->bottom.x < e->bottom.x) e = e2;
    break;
  }
  return e;
}

bool PolyClipBase::continuesBound(const PolyEdge& e, bool forward) const {
  const PolyEdge& neighbour = forward ? *e.next : *e.prev;
  const SweepPoint& shared = forward ? e.next->current : e.current;
  return std::abs(neighbour.bottom.y - shared.y) <= tolerance_.base;
}

PolyEdge* PolyClipBase::processBound(PolyEdge* e, bool forward) {
  PolyEdge* result = e;
  const double t = tolerance_.base;
  if (e->outputIndex == kSkipEdge) {
    if (forward) {
      while (std::abs(e->top.y - e->next->bottom.y) <= t && e->next != result)
        e = e->next;
      while (e != result && isHorizontal(*e))
        e = e->prev;
    } else {
      while (std::abs(e->top.y - e->prev->bottom.y) <= t && e->prev != result)
        e = e->prev;
      while (e != result && isHorizontal(*e))
        e = e->next;
    }
    if (e == result) return forward ? e->next : e->prev;
    e = forward ? result->next : result->prev;
    PolyLocalMinimum* m = pools().scanlineStorage().minima.acquire();
    m->y = e->bottom.y;
    m->leftBound = nullptr;
    m->rightBound = e;
    e->windingStep = 0;
    result = processBound(e, forward);
    appendMinimum(m);
    return result;
  }
  if (isHorizontal(*e)) {
    PolyEdge* before = forward ? e->prev : e->next;
    if (before->outputIndex != kSkipEdge) {
      if (isHorizontal(*before)) {
        if (before->bottom.x != e->bottom.x && before->top.x != e->bottom.x) reverseHorizontal(*e);
      } else if (before->bottom.x != e->bottom.x) {
        reverseHorizontal(*e);
      }
    }
  }
  PolyEdge* start = e;
  if (forward) {
    while (continuesBound(*result, true) && result->next->outputIndex != kSkipEdge &&
           result->next != start)
      result = result->next;
    if (isHorizontal(*result) && result->next->outputIndex != kSkipEdge) {
      PolyEdge* h = result;
      while (isHorizontal(*h->prev) && h->prev != result)
        h = h->prev;
      if (h->prev->top.x > result->next->top.x + t) result = h->prev;
    }
    while (e != result) {
      e->nextInBound = e->next;
      if (isHorizontal(*e) && e != start && std::abs(e->bottom.x - e->prev->top.x) > t)
        reverseHorizontal(*e);
      e = e->next;
    }
    if (isHorizontal(*e) && e != start && std::abs(e->bottom.x - e->prev->top.x) > t)
      reverseHorizontal(*e);
    return result->next;
  }
  while (continuesBound(*result, false) && result->prev->outputIndex != kSkipEdge &&
         result->prev != start)
    result = result->prev;
  if (isHorizontal(*result) && result->prev->outputIndex != kSkipEdge) {
    PolyEdge* h = result;
    while (isHorizontal(*h->next) && h->next != result)
      h = h->next;
    if (std::abs(h->next->top.x - result->prev->top.x) <= t || h->next->top.x > result->prev->top.x)
      result = h->next;
  }
  while (e != result) {
    e->nextInBound = e->prev;
    if (isHorizontal(*e) && e != start && std::abs(e->bottom.x - e->next->top.x) > t)
      reverseHorizontal(*e);
    e = e->prev;
  }
  if (isHorizontal(*e) && e != start && std::abs(e->bottom.x - e->next->top.x) > t)
    reverseHorizontal(*e);
  return result->prev;
}

bool PolyClipBase::loadChain(const ClipChain& chain, PolyRole role, bool closed) {
  if (!closed && role == kRoleClip) fail("Open paths must be a subject.");
  std::vector<const ClipVertex*> pts;
  for (const ClipVertex* v = chain.first; v; v = v->next) {
    // Hostile coordinates never reach the sweep.
    if (!sweepablePoint(*v)) return false;
    pts.push_back(v);
  }
  const double t0 = tolerance_.base;
  auto same = [&](const ClipVertex* a, const ClipVertex* b) {
    return std::abs(a->x - b->x) <= t0 && std::abs(a->y - b->y) <= t0;
  };
  int64_t high = static_cast<int64_t>(pts.size()) - 1;
  if (closed)
    while (high > 0 && same(pts[high], pts[0]))
      --high;
  while (high > 0 && same(pts[high], pts[high - 1]))
    --high;
  if ((closed && high < 2) || (!closed && high < 1)) return false;

  if (adaptiveTolerance_ && userContext_) {
    for (int64_t i = 0; i <= high; ++i) {
      const double m = std::max(std::abs(pts[i]->x), std::abs(pts[i]->y));
      if (m > largestMagnitude_) {
        largestMagnitude_ = m;
        const ToleranceSetting s;
        computeToleranceBlock(tolerance_, m, &s, 10.0);
      }
    }
  }
  const double t = tolerance_.base;

  ScanlineStorage& s = pools().scanlineStorage();
  PolyEdgeBlock* block = s.edgeBlocks.acquire();
  block->role = role;
  block->open = !closed;
  const size_t n = static_cast<size_t>(high + 1);
  block->edges.resize(n);
  for (size_t i = 0; i < n; ++i) {
    PolyEdge* e = s.edges.acquire();
    e->current = SweepPoint{pts[i]->x, pts[i]->y};
    e->aelSlot = static_cast<int32_t>(i);
    e->outputIndex = kNoOutput;
    e->role = role;
    block->edges[i] = e;
  }
  for (size_t i = 0; i < n; ++i) {
    block->edges[i]->next = block->edges[(i + 1) % n];
    block->edges[i]->prev = block->edges[(i + n - 1) % n];
  }
  auto dropBlock = [&] {
    releaseBlock(block);
    return false;
  };

  // Duplicate vertices go, and for a closed ring collinear ones; with keepCollinear only those
  // that turn back (spikes).
  PolyEdge* start = block->edges[0];
  PolyEdge* e = start;
  PolyEdge* stop = start;
  auto strictlyBetween = [&](const SweepPoint& a, const SweepPoint& b, const SweepPoint& c) {
    if (samePoint(a, c) || samePoint(a, b) || samePoint(c, b)) return false;
    if (std::abs(a.x - c.x) > t) return (b.x > a.x) == (b.x < c.x);
    return (b.y > a.y) == (b.y < c.y);
  };
  auto unlinkEdge = [](PolyEdge* x) {
    x->prev->next = x->next;
    x->next->prev = x->prev;
    PolyEdge* r = x->next;
    x->prev = nullptr;
    return r;
  };
  for (size_t guard = 0; guard < 4 * n + 8; ++guard) {
    if (samePoint(e->current, e->next->current) && (closed || e->next != start)) {
      if (e == e->next) break;
      if (e == start) start = e->next;
      e = unlinkEdge(e);
      stop = e;
      continue;
    }
    if (e->prev == e->next) break;
    const SweepPoint& a = e->prev->current;
    const SweepPoint& b = e->current;
    const SweepPoint& c = e->next->current;
    if (closed &&
        std::abs((a.y - b.y) * (b.x - c.x) - (b.y - c.y) * (a.x - b.x)) <= tolerance_.squared &&
        (!keepCollinear_ || !strictlyBetween(a, b, c))) {
      if (e == start) start = e->next;
      e = unlinkEdge(e);
      e = e->prev;
      stop = e;
      continue;
    }
    e = e->next;
    if (e == stop || (!closed && e->next == start)) break;
  }
  if ((!closed && e == e->next) || (closed && e->prev == e->next)) return dropBlock();
  if (!closed) {
    openInput_ = true;
    start->prev->outputIndex = kSkipEdge;
  }
  bool flat = true;
  e = start;
  do {
    finishEdge(*e, *pts[e->aelSlot], *pts[e->next->aelSlot]);
    e = e->next;
    if (flat && std::abs(e->current.y - start->current.y) > t) flat = false;
  } while (e != start);
  for (PolyEdge* x : block->edges)
    x->aelSlot = -1;

  if (flat) {
    if (closed) return dropBlock();
    // The closing edge is not turned first: turned when it runs left to right, it would turn
    // every edge of a leftward path and leave the bound in pieces that no longer meet.
    e->prev->outputIndex = kSkipEdge;
    PolyLocalMinimum* m = s.minima.acquire();
    m->y = e->bottom.y;
    m->leftBound = nullptr;
    m->rightBound = e;
    e->side = kRight;
    e->windingStep = 0;
    for (size_t guard = 0; guard < n + 2; ++guard) {
      if (std::abs(e->bottom.x - e->prev->top.x) > t) reverseHorizontal(*e);
      if (e->next->outputIndex == kSkipEdge) break;
      e->nextInBound = e->next;
      e = e->next;
    }
    appendMinimum(m);
    block->prev = blocksLast_;
    if (blocksLast_)
      blocksLast_->next = block;
    else
      blocksFirst_ = block;
    blocksLast_ = block;
    return true;
  }

  block->prev = blocksLast_;
  if (blocksLast_)
    blocksLast_->next = block;
  else
    blocksFirst_ = block;
  blocksLast_ = block;

  if (samePoint(e->prev->bottom, e->prev->top)) e = e->next;
  PolyEdge* first = nullptr;
  for (size_t guard = 0; guard < 2 * n + 4; ++guard) {
    e = findNextLocalMinimum(e, n);
    if (!e || e == first) break;
    if (!first) first = e;
    PolyLocalMinimum* m = s.minima.acquire();
    m->y = e->bottom.y;
    bool leftForward;
    if (e->slope < e->prev->slope) {
      m->leftBound = e->prev;
      m->rightBound = e;
      leftForward = false;
    } else {
      m->leftBound = e;
      m->rightBound = e->prev;
      leftForward = true;
    }
    m->leftBound->side = kLeft;
    m->rightBound->side = kRight;
    if (!closed)
      m->leftBound->windingStep = 0;
    else if (m->leftBound->next == m->rightBound)
      m->leftBound->windingStep = -1;
    else
      m->leftBound->windingStep = 1;
    m->rightBound->windingStep = -m->leftBound->windingStep;
    e = processBound(m->leftBound, leftForward);
    if (e->outputIndex == kSkipEdge) e = processBound(e, leftForward);
    PolyEdge* e2 = processBound(m->rightBound, !leftForward);
    if (e2->outputIndex == kSkipEdge) e2 = processBound(e2, !leftForward);
    if (m->leftBound->outputIndex == kSkipEdge)
      m->leftBound = nullptr;
    else if (m->rightBound->outputIndex == kSkipEdge)
      m->rightBound = nullptr;
    appendMinimum(m);
    if (!leftForward) e = e2;
  }
  return true;
}

bool PolyClipBase::loadChains(const ClipChainList& list, PolyRole role, bool closed) {
  bool any = false;
  for (const ClipChain* c = list.first; c; c = c->next)
    if (loadChain(*c, role, closed)) any = true;
  return any;
}

void PolyClipBase::removeRole(PolyRole role) {
  ScanlineStorage& s = pools().scanlineStorage();
  for (PolyLocalMinimum* m = minimaFirst_; m;) {
    PolyLocalMinimum* n = m->next;
    if ((m->leftBound && m->leftBound->role == role) ||
        (m->rightBound && m->rightBound->role == role)) {
      if (m->prev)
        m->prev->next = m->next;
      else
        minimaFirst_ = m->next;
      if (m->next)
        m->next->prev = m->prev;
      else
        minimaLast_ = m->prev;
      s.minima.release(m);
    }
    m = n;
  }
  currentMinimum_ = nullptr;
  bool open = false;
  for (PolyEdgeBlock* b = blocksFirst_; b;) {
    PolyEdgeBlock* n = b->next;
    if (b->role == role) {
      if (b->prev)
        b->prev->next = b->next;
      else
        blocksFirst_ = b->next;
      if (b->next)
        b->next->prev = b->prev;
      else
        blocksLast_ = b->prev;
      releaseBlock(b);
    } else {
      open = open || b->open;
    }
    b = n;
  }
  openInput_ = open;
}

void PolyClipBase::detachInput(PolyClipInput& h) {
  auto appendList = [](auto*& firstT, auto*& lastT, auto*& firstS, auto*& lastS) {
    if (!firstS) return;
    if (lastT) {
      lastT->next = firstS;
      firstS->prev = lastT;
    } else {
      firstT = firstS;
    }
    lastT = lastS;
    firstS = lastS = nullptr;
  };
  appendList(h.blocksFirst, h.blocksLast, blocksFirst_, blocksLast_);
  appendList(h.minimaFirst, h.minimaLast, minimaFirst_, minimaLast_);
  currentMinimum_ = nullptr;
  h.tolerances = tolerance_;
  h.tolerances.target = nullptr;
  h.openInput = h.openInput || openInput_;
  openInput_ = false;
  if (h.target) *h.target = tolerance_.base;
}

void PolyClipBase::attachInput(PolyClipInput& h) {
  auto appendList = [](auto*& firstT, auto*& lastT, auto*& firstS, auto*& lastS) {
    if (!firstS) return;
    if (lastT) {
      lastT->next = firstS;
      firstS->prev = lastT;
    } else {
      firstT = firstS;
    }
    lastT = lastS;
    firstS = lastS = nullptr;
  };
  appendList(blocksFirst_, blocksLast_, h.blocksFirst, h.blocksLast);
  appendList(minimaFirst_, minimaLast_, h.minimaFirst, h.minimaLast);
  openInput_ = openInput_ || h.openInput;
  h.openInput = false;
  setTolerances(h.tolerances);
}

void PolyClipBase::rewind() {
  // Sorted by decreasing y; a stable sort keeps load order among equal heights and is
  // O(n log n) whatever the input order.
  std::vector<PolyLocalMinimum*> all;
  for (PolyLocalMinimum* m = minimaFirst_; m; m = m->next)
    all.push_back(m);
  std::stable_sort(
      all.begin(), all.end(),
      [](const PolyLocalMinimum* a, const PolyLocalMinimum* b) { return a->y > b->y; });
  minimaFirst_ = minimaLast_ = nullptr;
  for (PolyLocalMinimum* m : all)
    appendMinimum(m);
  currentMinimum_ = minimaFirst_;
  for (PolyLocalMinimum* m = minimaFirst_; m; m = m->next) {
    if (PolyEdge* lb = m->leftBound) {
      lb->current = {lb->bottom.x, lb->bottom.y};
      lb->side = kLeft;
      lb->outputIndex = kNoOutput;
    }
    if (PolyEdge* rb = m->rightBound) {
      rb->current = {rb->bottom.x, rb->bottom.y};
      rb->side = kRight;
      rb->outputIndex = kNoOutput;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The sweep

PolyClip::PolyClip(ClipContext* context, uint32_t options) : PolyClipBase(context) {
  reverseOutput_ = (options & kReverseOutput) != 0;
  simpleRings_ = (options & kSimpleRings) != 0;
  keepCollinear_ = (options & kKeepCollinear) != 0;
  adaptiveTolerance_ = (options & kAdaptiveTolerance) != 0;
}

PolyClip::~PolyClip() {
  releaseOutput();
  releaseJoins(joins_);
  releaseJoins(pendingJoins_);
  ScanlineStorage& s = pools().scanlineStorage();
  for (PolyIntersection* i : intersections_)
    s.intersections.release(i);
  intersections_.clear();
  PolyClipBase::clear();
}

void PolyClip::rewind() {
  PolyClipBase::rewind();
  beams_.clear();
  ael_ = nullptr;
  sel_ = nullptr;
  // A run that failed leaves its edges linked; membership of the active list is read from the
  // links, so every run starts with none.
  for (const PolyEdgeBlock* b = blocksFirst_; b; b = b->next)
    for (PolyEdge* e : b->edges) {
      e->aelNext = e->aelPrev = e->selNext = e->selPrev = nullptr;
      e->pairQueued = false;
      e->active = nullptr;
      e->aelSlot = -1;
    }
  aelIndex_.clear();
  activeStates_.clear();
  freeStates_.clear();
  // The role channels are counted only from the first entering edge that a short walk does not
  // serve: with one role and closed paths only, or edges of the roles well mixed, none is.
  roleChannels_ = false;
  pairChecks_.clear();
  topChecks_.clear();
  lingering_.clear();
  queuedPairs_.clear();
  ++beamSerial_;
  for (PolyLocalMinimum* m = minimaFirst_; m; m = m->next)
    pushBeam(m->y);
}

void PolyClip::pushBeam(double y) {
  beams_.push_back(y);
  std::push_heap(beams_.begin(), beams_.end());
}

bool PolyClip::popBeam(double& y) {
  if (beams_.empty()) return false;
  y = beams_.front();
  std::pop_heap(beams_.begin(), beams_.end());
  beams_.pop_back();
  while (!beams_.empty() && y - beams_.front() <= tolerance_.base) {
    std::pop_heap(beams_.begin(), beams_.end());
    beams_.pop_back();
  }
  return true;
}

double PolyClip::xAtY(const PolyEdge& e, double y) const {
  if (std::abs(y - e.top.y) <= tolerance_.base) return e.top.x;
  return e.bottom.x + e.slope * (y - e.bottom.y);
}

bool PolyClip::slopesEqual(const PolyEdge& a, const PolyEdge& b) const {
  return std::abs(a.dy() * b.dx() - a.dx() * b.dy()) <= tolerance_.squared;
}

bool PolyClip::collinear(const VertexPoint& a, const VertexPoint& b, const VertexPoint& c) const {
  return std::abs((a.y - b.y) * (b.x - c.x) - (b.y - c.y) * (a.x - b.x)) <= tolerance_.squared;
}

PolyFillRule PolyClip::ownRule(const PolyEdge& e) const {
  return e.role == kRoleSubject ? subjectRule_ : clipRule_;
}

PolyFillRule PolyClip::otherRule(const PolyEdge& e) const {
  return e.role == kRoleSubject ? clipRule_ : subjectRule_;
}

bool PolyClip::insertsBefore(const PolyEdge& a, const PolyEdge& e) const {
  if (std::abs(e.current.x - a.current.x) <= tolerance_.base) {
    if (e.top.y > a.top.y) return e.top.x < xAtY(a, e.top.y);
    return a.top.x > xAtY(e, a.top.y);
  }
  return e.current.x < a.current.x;
}

void PolyClip::insertIntoAel(PolyEdge* e, PolyEdge* start) {
  if (isActive(*e)) fail("Intersections processing error.");
  takeActiveState(e);
  // The edge enters at its bottom: its `current` is set for this beam.
  setCurrentNow(e);
  if (!ael_) {
    e->aelPrev = e->aelNext = nullptr;
    ael_ = e;
  } else if (!start && insertsBefore(*sweepTo(ael_), *e)) {
    e->aelPrev = nullptr;
    e->aelNext = ael_;
    ael_->aelPrev = e;
    ael_ = e;
  } else {
    if (!start) {
      // Every edge standing left of e by more than the tolerance fails the test below, and the
      // list is in x order at the scanline: those are passed over through the index. The
      // margin keeps the edges that rounding left out of order with their neighbours in the
      // walk, which then decides exactly as a walk from the head would.
      const double t = tolerance_.base;
      const double bound = e->current.x - 16 * t -
                           4 * std::numeric_limits<double>::epsilon() * std::abs(e->current.x);
      start = aelIndex_.lastWhere([&](PolyEdge* a) { return sweepTo(a)->current.x < bound; });
      if (!start) start = ael_;
    }
    while (start->aelNext && !insertsBefore(*sweepTo(start->aelNext), *e))
      start = start->aelNext;
    e->aelNext = start->aelNext;
    if (start->aelNext) start->aelNext->aelPrev = e;
    e->aelPrev = start;
    start->aelNext = e;
  }
  aelIndex_.insertAfter(e->aelPrev, e, indexMarks(*e));
  labelInsert(e);
  becameActive(e);
  queuePair(e->aelPrev);
  queuePair(e);
}

void PolyClip::deleteFromAel(PolyEdge* e) {
  PolyEdge* p = e->aelPrev;
  PolyEdge* n = e->aelNext;
  if (!p && !n && e != ael_) return;
  if (p)
    p->aelNext = n;
  else
    ael_ = n;
  if (n) n->aelPrev = p;
  e->aelNext = e->aelPrev = nullptr;
  aelIndex_.erase(e);
  giveActiveState(e);
  queuePair(p);
}

void PolyClip::deleteFromSel(PolyEdge* e) {
  PolyEdge* p = e->selPrev;
  PolyEdge* n = e->selNext;
  if (!p && !n && e != sel_) return;
  if (p)
    p->selNext = n;
  else
    sel_ = n;
  if (n) n->selPrev = p;
  e->selNext = e->selPrev = nullptr;
}

void PolyClip::pushSel(PolyEdge* e) {
  e->selPrev = nullptr;
  e->selNext = sel_;
  if (sel_) sel_->selPrev = e;
  sel_ = e;
}

namespace {

// Swaps two edges in one of the doubly linked edge lists (the active or the sorted one), named
// by its link members and its head; neighbours and non-neighbours alike.
template <PolyEdge* PolyEdge::*Next, PolyEdge* PolyEdge::*Prev>
void swapLinkedEdges(PolyEdge* a, PolyEdge* b, PolyEdge*& head) {
  if (a->*Next == b || b->*Next == a) {
    PolyEdge* first = a->*Next == b ? a : b;
    PolyEdge* second = first == a ? b : a;
    PolyEdge* n = second->*Next;
    if (n) n->*Prev = first;
    PolyEdge* p = first->*Prev;
    if (p) p->*Next = second;
    second->*Prev = p;
    second->*Next = first;
    first->*Prev = second;
    first->*Next = n;
  } else {
    PolyEdge* n = a->*Next;
    PolyEdge* p = a->*Prev;
    a->*Next = b->*Next;
    if (a->*Next) (a->*Next)->*Prev = a;
    a->*Prev = b->*Prev;
    if (a->*Prev) (a->*Prev)->*Next = a;
    b->*Next = n;
    if (b->*Next) (b->*Next)->*Prev = b;
    b->*Prev = p;
    if (b->*Prev) (b->*Prev)->*Next = b;
  }
  if (!(a->*Prev))
    head = a;
  else if (!(b->*Prev))
    head = b;
}

}  // namespace

void PolyClip::swapInAel(PolyEdge* a, PolyEdge* b) {
  // An edge that has already left the list has neither neighbour.
  if ((!a->aelNext && !a->aelPrev && a != ael_) || (!b->aelNext && !b->aelPrev && b != ael_))
    return;
  swapLinkedEdges<&PolyEdge::aelNext, &PolyEdge::aelPrev>(a, b, ael_);
  // The labels stay with the places in the list.
  std::swap(a->active->order, b->active->order);
  aelIndex_.exchange(a, b);
  queuePair(a->aelPrev);
  queuePair(a);
  queuePair(b->aelPrev);
  queuePair(b);
}

void PolyClip::swapInSel(PolyEdge* a, PolyEdge* b) {
  if (!a->selNext && !a->selPrev) return;
  if (!b->selNext && !b->selPrev) return;
  swapLinkedEdges<&PolyEdge::selNext, &PolyEdge::selPrev>(a, b, sel_);
}

void PolyClip::countRoles() {
  if (roleChannels_) return;
  roleChannels_ = true;
  aelIndex_.remark([&](const PolyEdge* x) { return indexMarks(*x); });
}

void PolyClip::computeWinding(PolyEdge& e) {
  // p is the nearest closed edge of e's role before e. Every closed edge between the two is of
  // the other role, and the other count goes on from p's over them. Mostly p stands a step or
  // two before e and a short walk finds it; past that the index finds it and counts the edges
  // between, and their steps, without walking the list.
  const int own = e.role == kRoleClip ? 1 : 0;
  const int other = 1 - own;
  constexpr int kShortWalk = 8;
  int64_t crossed = 0, rising = 0;
  PolyEdge* p = e.aelPrev;
  for (int steps = 0; p && (p->role != e.role || p->windingStep == 0); p = p->aelPrev) {
    if (++steps > kShortWalk) {
      countRoles();
      int64_t beforeE[kIndexChannels], beforeP[kIndexChannels] = {};
      p = aelIndex_.lastMarkedBefore(&e, kClosedChannel + own);
      aelIndex_.countBefore(&e, beforeE);
      if (p) aelIndex_.countBefore(p, beforeP);
      crossed = beforeE[kClosedChannel + other] - beforeP[kClosedChannel + other];
      rising = beforeE[kRisingChannel + other] - beforeP[kRisingChannel + other];
      break;
    }
    if (p->windingStep != 0) {
      ++crossed;
      if (p->windingStep > 0) ++rising;
    }
  }
  if (!p) {
    e.windingCount = e.windingStep == 0 ? 1 : e.windingStep;
    e.otherWindingCount = 0;
  } else if (e.windingStep == 0 && op_ != kOpUnion) {
    e.windingCount = 1;
    e.otherWindingCount = p->otherWindingCount;
  } else if (ownRule(e) == kFillEvenOdd) {
    if (e.windingStep == 0) {
      // Inside when an even number of closed edges of the role stand before p.
      countRoles();
      const bool inside = aelIndex_.markedBefore(p, kClosedChannel + own) % 2 == 0;
      e.windingCount = inside ? 0 : 1;
    } else {
      e.windingCount = e.windingStep;
    }
    e.otherWindingCount = p->otherWindingCount;
  } else {
    if (p->windingCount * p->windingStep < 0) {
      if (std::abs(p->windingCount) > 1) {
        e.windingCount =
            p->windingStep * e.windingStep < 0 ? p->windingCount : p->windingCount + e.windingStep;
      } else {
        e.windingCount = e.windingStep == 0 ? 1 : e.windingStep;
      }
    } else if (e.windingStep == 0) {
      e.windingCount = p->windingCount < 0 ? p->windingCount - 1 : p->windingCount + 1;
    } else if (p->windingStep * e.windingStep < 0) {
      e.windingCount = p->windingCount;
    } else {
      e.windingCount = p->windingCount + e.windingStep;
    }
    e.otherWindingCount = p->otherWindingCount;
  }
  if (otherRule(e) == kFillEvenOdd) {
    // Each crossed edge toggles the count between 0 and 1: the first sets it to one of the
    // two, the rest only by their parity.
    if (crossed > 0) {
      e.otherWindingCount = e.otherWindingCount == 0 ? 1 : 0;
      if (crossed % 2 == 0) e.otherWindingCount = e.otherWindingCount == 0 ? 1 : 0;
    }
  } else {
    // Steps of +1 and -1: the rising ones counted, the sum is rising - (crossed - rising).
    e.otherWindingCount += static_cast<int32_t>(2 * rising - crossed);
  }
}

bool PolyClip::edgeContributes(const PolyEdge& e) const {
  switch (ownRule(e)) {
    case kFillEvenOdd:
      if (e.windingStep == 0 && e.windingCount != 1) return false;
      break;
    case kFillNonZero:
      if (std::abs(e.windingCount) != 1) return false;
      break;
    case kFillPositive:
      if (e.windingCount != 1) return false;
      break;
    case kFillNegative:
      if (e.windingCount != -1) return false;
      break;
  }
  const PolyFillRule r2 = otherRule(e);
  const int32_t w2 = e.otherWindingCount;
  auto asIntersection = [&] {
    switch (r2) {
      case kFillPositive:
        return w2 > 0;
      case kFillNegative:
        return w2 < 0;
      default:
        return w2 != 0;
    }
  };
  auto asUnion = [&] {
    switch (r2) {
      case kFillPositive:
        return w2 <= 0;
      case kFillNegative:
        return w2 >= 0;
      default:
        return w2 == 0;
    }
  };
  switch (op_) {
    case kOpIntersection:
      return asIntersection();
    case kOpUnion:
      return asUnion();
    case kOpDifference:
      return e.role == kRoleSubject ? asUnion() : asIntersection();
    case kOpXor:
      return e.windingStep == 0 ? asUnion() : true;
  }
  return true;
}

void PolyClip::activateMinima(double y) {
  while (currentMinimum_ && std::abs(currentMinimum_->y - y) <= tolerance_.base) {
    PolyEdge* lb = currentMinimum_->leftBound;
    PolyEdge* rb = currentMinimum_->rightBound;
    currentMinimum_ = currentMinimum_->next;
    PolyOutPoint* op = nullptr;
    if (!lb) {
      insertIntoAel(rb, nullptr);
      computeWinding(*rb);
      if (edgeContributes(*rb)) op = appendOutPoint(rb, rb->bottom);
    } else if (!rb) {
      insertIntoAel(lb, nullptr);
      computeWinding(*lb);
      if (edgeContributes(*lb)) op = appendOutPoint(lb, lb->bottom);
      pushBeam(lb->top.y);
    } else {
      insertIntoAel(lb, nullptr);
      insertIntoAel(rb, lb);
      computeWinding(*lb);
      rb->windingCount = lb->windingCount;
      rb->otherWindingCount = lb->otherWindingCount;
      if (edgeContributes(*lb)) op = openOutPolygon(lb, rb, lb->bottom);
      pushBeam(lb->top.y);
    }
    if (rb) {
      if (isHorizontal(*rb))
        pushSel(rb);
      else
        pushBeam(rb->top.y);
    }
    if (!lb || !rb) continue;
    if (op && isHorizontal(*rb) && !pendingJoins_.empty() && rb->windingStep != 0) {
      for (PolyJoin* j : pendingJoins_) {
        double a1 = j->first->point.x, a2 = j->offset.x, b1 = rb->bottom.x, b2 = rb->top.x;
        if (a1 > a2) std::swap(a1, a2);
        if (b1 > b2) std::swap(b1, b2);
        if (a1 < b2 && b1 < a2) recordJoin(j->first, op, j->offset);
      }
    }
    PolyEdge* lp = lb->aelPrev;
    if (op && lb->outputIndex >= 0 && lp && sweepTo(lp)->current.x == lb->bottom.x &&
        lp->outputIndex >= 0 &&
        slopesEqual(*lp, *lb) && lb->windingStep != 0 && lp->windingStep != 0) {
      PolyOutPoint* op2 = appendOutPoint(lp, lb->bottom);
      recordJoin(op, op2, lb->top);
    }
    if (lb->aelNext != rb) {
      PolyEdge* rp = rb->aelPrev;
      if (op && rb->outputIndex >= 0 && rp && rp->outputIndex >= 0 && slopesEqual(*rp, *rb) &&
          rb->windingStep != 0 && rp->windingStep != 0) {
        PolyOutPoint* op2 = appendOutPoint(rp, rb->bottom);
        recordJoin(op, op2, rb->top);
      }
      PolyEdge* e = lb->aelNext;
      while (e && e != rb) {
        VertexPoint pt = currentPoint(*lb);
        crossEdges(rb, e, pt);
        e = e->aelNext;
      }
    }
  }
}

PolyEdge* PolyClip::maximumPartner(PolyEdge* e) const {
  PolyEdge* r = nullptr;
  if (samePoint(e->next->top, e->top) && !e->next->nextInBound)
    r = e->next;
  else if (samePoint(e->prev->top, e->top) && !e->prev->nextInBound)
    r = e->prev;
  if (r &&
      (r->outputIndex == kSkipEdge || (r->aelNext == r->aelPrev && r != ael_ && !isHorizontal(*r))))
    return nullptr;
  return r;
}

PolyEdge* PolyClip::updateEdgeIntoAel(PolyEdge* e) {
  if (!e->nextInBound) fail("updateEdgeIntoAEL invalid call.");
  PolyEdge* n = e->nextInBound;
  if (isActive(*n)) fail("updateEdgeIntoAEL invalid call.");
  n->outputIndex = e->outputIndex;
  PolyEdge* p = e->aelPrev;
  PolyEdge* x = e->aelNext;
  if (p)
    p->aelNext = n;
  else
    ael_ = n;
  if (x) x->aelPrev = n;
  n->side = e->side;
  n->windingStep = e->windingStep;
  n->windingCount = e->windingCount;
  n->otherWindingCount = e->otherWindingCount;
  n->current = {n->bottom.x, n->bottom.y};
  takeActiveState(n);
  setCurrentNow(n);
  n->aelPrev = p;
  n->aelNext = x;
  n->active->order = e->active->order;
  giveActiveState(e);
  e->aelPrev = e->aelNext = nullptr;
  aelIndex_.replace(e, n, indexMarks(*n));
  becameActive(n);
  queuePair(p);
  queuePair(n);
  noteCarrier(n);
  if (!isHorizontal(*n)) pushBeam(n->top.y);
  return n;
}

void PolyClip::sweepHorizontals(bool atTop) {
  for (size_t swept = 0; sel_; ++swept) {
    if (swept > edgeBound_) fail("Intersections processing error.");
    PolyEdge* e = sel_;
    deleteFromSel(e);
    sweepHorizontal(e, atTop);
  }
}

void PolyClip::sweepHorizontal(PolyEdge* h, bool atTop) {
  const double t = tolerance_.base;
  auto direction = [&](bool& leftToRight, double& left, double& right) {
    if (h->bottom.x < h->top.x) {
      leftToRight = true;
      left = h->bottom.x;
      right = h->top.x;
    } else {
      leftToRight = false;
      left = h->top.x;
      right = h->bottom.x;
    }
  };
  bool ltr;
  double left, right;
  direction(ltr, left, right);
  PolyEdge* last = h;
  for (size_t run = 0; last->nextInBound && isHorizontal(*last->nextInBound); ++run) {
    if (run > edgeBound_) fail("Intersections processing error.");
    last = last->nextInBound;
  }
  PolyEdge* partner = last->nextInBound ? nullptr : maximumPartner(last);
  // Edges whose ends are not finite can leave the list out of order; a walk that comes back to
  // the horizontal itself, or outlasts every edge loaded, stops the run.
  size_t horizontals = 0;
  for (;;) {
    if (++horizontals > edgeBound_) fail("Intersections processing error.");
    const bool isLast = h == last;
    PolyEdge* e = ltr ? h->aelNext : h->aelPrev;
    size_t walked = 0;
    while (e) {
      if (e == h || ++walked > edgeBound_) fail("Intersections processing error.");
      sweepTo(e);
      if (std::abs(e->current.x - h->top.x) <= t && h->nextInBound &&
          e->slope < h->nextInBound->slope)
        break;
      PolyEdge* en = ltr ? e->aelNext : e->aelPrev;
      if ((ltr && e->current.x > right + t) || (!ltr && e->current.x < left - t)) break;
      if (e == partner && isLast) {
        if (h->outputIndex >= 0) {
          PolyOutPoint* op1 = appendOutPoint(h, h->top);
          for (PolyEdge* s = sel_; s; s = s->selNext) {
            if (s->outputIndex < 0) continue;
            double a1 = h->bottom.x, a2 = h->top.x, b1 = s->bottom.x, b2 = s->top.x;
            if (a1 > a2) std::swap(a1, a2);
            if (b1 > b2) std::swap(b1, b2);
            if (a1 < b2 && b1 < a2) recordJoin(appendOutPoint(s, s->bottom), op1, s->top);
          }
          recordPendingJoin(op1, h->bottom);
          closeOutPolygon(h, partner, h->top);
        }
        deleteFromAel(h);
        deleteFromAel(partner);
        return;
      }
      VertexPoint pt(e->current.x, sweepTo(h)->current.y, 0.0);
      if (ltr)
        crossEdges(h, e, pt);
      else
        crossEdges(e, h, pt);
      swapInAel(h, e);
      e = en;
    }
    if (h->nextInBound && isHorizontal(*h->nextInBound)) {
      h = updateEdgeIntoAel(h);
      if (h->outputIndex >= 0) appendOutPoint(h, h->bottom);
      direction(ltr, left, right);
    } else {
      break;
    }
  }
  if (h->nextInBound) {
    if (h->outputIndex >= 0) {
      PolyOutPoint* op1 = appendOutPoint(h, h->top);
      if (atTop) recordPendingJoin(op1, h->bottom);
      h = updateEdgeIntoAel(h);
      if (h->windingStep == 0) return;
      PolyEdge* p = h->aelPrev;
      PolyEdge* n = h->aelNext;
      auto joinable = [&](PolyEdge* q) {
        return q && samePoint(sweepTo(q)->current, h->bottom) && q->windingStep != 0 &&
               q->outputIndex >= 0 && q->current.y > q->top.y && slopesEqual(*h, *q);
      };
      if (joinable(p)) {
        recordJoin(op1, appendOutPoint(p, h->bottom), h->top);
      } else if (joinable(n)) {
        recordJoin(op1, appendOutPoint(n, h->bottom), h->top);
      }
    } else {
      updateEdgeIntoAel(h);
    }
  } else {
    if (h->outputIndex >= 0) appendOutPoint(h, h->top);
    deleteFromAel(h);
  }
}

void PolyClip::intersectionPoint(const PolyEdge& e1, const PolyEdge& e2, VertexPoint& ip) const {
  const double t = tolerance_.base;
  ip = VertexPoint();
  if (std::abs(e1.slope - e2.slope) <= t) {
    ip.y = e1.current.y;
    ip.x = xAtY(e1, ip.y);
    return;
  }
  if (std::abs(e1.dx()) <= t) {
    ip.x = e1.bottom.x;
    ip.y = isHorizontal(e2) ? e2.bottom.y : e2.bottom.y - e2.bottom.x / e2.slope + ip.x / e2.slope;
  } else if (std::abs(e2.dx()) <= t) {
    ip.x = e2.bottom.x;
    ip.y = isHorizontal(e1) ? e1.bottom.y : e1.bottom.y - e1.bottom.x / e1.slope + ip.x / e1.slope;
  } else {
    const double b1 = e1.bottom.x - e1.bottom.y * e1.slope;
    const double b2 = e2.bottom.x - e2.bottom.y * e2.slope;
    ip.y = (b2 - b1) / (e1.slope - e2.slope);
    ip.x = std::abs(e1.slope) < std::abs(e2.slope) ? e1.slope * ip.y + b1 : e2.slope * ip.y + b2;
  }
  if (ip.y < e1.top.y || ip.y < e2.top.y) {
    ip.y = std::max(e1.top.y, e2.top.y);
    ip.x = std::abs(e1.slope) < std::abs(e2.slope) ? xAtY(e1, ip.y) : xAtY(e2, ip.y);
  }
  if (ip.y > e1.current.y) {
    ip.y = e1.current.y;
    ip.x = std::abs(e2.slope) < std::abs(e1.slope) ? xAtY(e2, ip.y) : xAtY(e1, ip.y);
  }
}

void PolyClip::setIntersectionData(VertexPoint& pt, const PolyEdge& e1, const PolyEdge& e2) {
  if (e1.role == kRoleClip && e2.role == kRoleClip) {
    assignRef(pt.crossing, e1.bottom.crossing);
    return;
  }
  const PolyEdge& s = e1.role == kRoleSubject ? e1 : e2;
  if (samePoint(pt, s.bottom)) {
    pt = s.bottom;
    return;
  }
  if (samePoint(pt, s.top)) {
    pt = s.top;
    return;
  }
  const double len = std::hypot(s.top.x - s.bottom.x, s.top.y - s.bottom.y);
  const double f = len > 0.0 ? std::hypot(pt.x - s.bottom.x, pt.y - s.bottom.y) / len : 0.0;
  if (userContext_) {
    ClipVertex target, a, b;
    a.x = s.bottom.x, a.y = s.bottom.y, a.z = s.bottom.z, a.data = s.bottom.data;
    b.x = s.top.x, b.y = s.top.y, b.z = s.top.z, b.data = s.top.data;
    pools().interpolateVertex(target, a, b, f, false, true, true);
    pt.z = target.z;
    if (target.data) {
      // The interpolated record came with one reference, which pt takes over.
      releaseRef(pt.data);
      pt.data = target.data;
      target.data = nullptr;
    }
    a.data = b.data = nullptr;
    if (!pt.crossing) {
      ClipCrossing* c = pools().crossingPool().acquire();
      c->flags |= ClipCrossing::kMadeAtCrossing;
      assignRef(pt.crossing, c);
    }
  } else {
    pt.z = s.bottom.z + f * (s.top.z - s.bottom.z);
  }
}

void PolyClip::crossEdges(PolyEdge* e1, PolyEdge* e2, VertexPoint& pt) {
  const bool c1 = e1->outputIndex >= 0;
  const bool c2 = e2->outputIndex >= 0;
  setIntersectionData(pt, *e1, *e2);
  if (e1->windingStep == 0 || e2->windingStep == 0) {
    if (e1->windingStep == 0 && e2->windingStep == 0) return;
    if (e1->role == e2->role && e1->windingStep != e2->windingStep && op_ == kOpUnion) {
      if (e1->windingStep == 0) {
        if (c2) {
          appendOutPoint(e1, pt);
          if (c1) setOutputIndex(e1, kNoOutput);
        }
      } else if (c1) {
        appendOutPoint(e2, pt);
        if (c2) setOutputIndex(e2, kNoOutput);
      }
    } else if (e1->role != e2->role) {
      if (e1->windingStep == 0 && std::abs(e2->windingCount) == 1 &&
          (op_ != kOpUnion || e2->otherWindingCount == 0)) {
        appendOutPoint(e1, pt);
        if (c1) setOutputIndex(e1, kNoOutput);
      } else if (e2->windingStep == 0 && std::abs(e1->windingCount) == 1 &&
                 (op_ != kOpUnion || e1->otherWindingCount == 0)) {
        appendOutPoint(e2, pt);
        if (c2) setOutputIndex(e2, kNoOutput);
      }
    }
    return;
  }
  if (e1->role == e2->role) {
    if (ownRule(*e1) == kFillEvenOdd) {
      std::swap(e1->windingCount, e2->windingCount);
    } else {
      if (e1->windingCount + e2->windingStep == 0)
        e1->windingCount = -e1->windingCount;
      else
        e1->windingCount += e2->windingStep;
      if (e2->windingCount - e1->windingStep == 0)
        e2->windingCount = -e2->windingCount;
      else
        e2->windingCount -= e1->windingStep;
    }
  } else {
    if (ownRule(*e2) != kFillEvenOdd)
      e1->otherWindingCount += e2->windingStep;
    else
      e1->otherWindingCount = e1->otherWindingCount == 0 ? 1 : 0;
    if (ownRule(*e1) != kFillEvenOdd)
      e2->otherWindingCount -= e1->windingStep;
    else
      e2->otherWindingCount = e2->otherWindingCount == 0 ? 1 : 0;
  }
  auto through = [](PolyFillRule r, int32_t w) {
    switch (r) {
      case kFillPositive:
        return w;
      case kFillNegative:
        return -w;
      default:
        return w < 0 ? -w : w;
    }
  };
  const int32_t w1 = through(ownRule(*e1), e1->windingCount);
  const int32_t w2 = through(ownRule(*e2), e2->windingCount);
  auto small = [](int32_t w) { return w == 0 || w == 1; };
  auto exchange = [&] {
    swapSides(*e1, *e2);
    const int32_t index1 = e1->outputIndex;
    setOutputIndex(e1, e2->outputIndex);
    setOutputIndex(e2, index1);
    noteCarrier(e1);
    noteCarrier(e2);
  };
  if (c1 && c2) {
    if (!small(w1) || !small(w2) || (e1->role != e2->role && op_ != kOpXor)) {
      closeOutPolygon(e1, e2, pt);
    } else {
      appendOutPoint(e1, pt);
      appendOutPoint(e2, pt);
      exchange();
    }
  } else if (c1) {
    if (small(w2)) {
      appendOutPoint(e1, pt);
      exchange();
    }
  } else if (c2) {
    if (small(w1)) {
      appendOutPoint(e2, pt);
      exchange();
    }
  } else if (small(w1) && small(w2)) {
    const int32_t w1o = through(otherRule(*e1), e1->otherWindingCount);
    const int32_t w2o = through(otherRule(*e2), e2->otherWindingCount);
    if (e1->role != e2->role) {
      openOutPolygon(e1, e2, pt);
    } else if (w1 == 1 && w2 == 1) {
      switch (op_) {
        case kOpIntersection:
          if (w1o > 0 && w2o > 0) openOutPolygon(e1, e2, pt);
          break;
        case kOpUnion:
          if (w1o <= 0 && w2o <= 0) openOutPolygon(e1, e2, pt);
          break;
        case kOpDifference:
          if ((e1->role == kRoleClip && w1o > 0 && w2o > 0) ||
              (e1->role == kRoleSubject && w1o <= 0 && w2o <= 0))
            openOutPolygon(e1, e2, pt);
          break;
        case kOpXor:
          openOutPolygon(e1, e2, pt);
          break;
      }
    } else {
      swapSides(*e1, *e2);
    }
  }
}

void PolyClip::buildIntersections(double topY) {
  ScanlineStorage& s = pools().scanlineStorage();
  flushPairs();
  // Two edges out of order at the top make at least one pair of neighbours out of order, and
  // each pair of neighbours is looked at only from the height on which it could be.
  std::vector<PolyEdge*>& descents = beamEdges_;
  descents.clear();
  while (!pairChecks_.empty() && pairChecks_.front().dueAt >= topY) {
    std::pop_heap(pairChecks_.begin(), pairChecks_.end(),
                  [](const PairCheck& a, const PairCheck& b) { return a.dueAt < b.dueAt; });
    const PairCheck c = pairChecks_.back();
    pairChecks_.pop_back();
    PolyEdge* a = c.left;
    if (!isActive(*a) || a->active->pairStamp != c.stamp || a->aelNext != c.right) continue;
    if (xAtY(*c.right, topY) < xAtY(*a, topY))
      descents.push_back(a);
    else
      queuePair(a);  // close but in order: looked at again from here down
  }
  if (descents.empty()) return;
  std::sort(descents.begin(), descents.end(), [](const PolyEdge* a, const PolyEdge* b) {
    return a->active->order < b->active->order;
  });
  // Each pair out of order grows into a run of neighbours that no edge outside it is out of
  // order with: its neighbours lie at or beyond its least and greatest x, and each run's
  // greatest x is at or left of the next run's least (between runs the list is in order).
  // Sorting the runs one by one in list order swaps the same pairs in the same order as a sort
  // of the whole list would.
  windows_.clear();
  size_t grown = 0;
  for (PolyEdge* a : descents) {
    if (!windows_.empty() && a->active->order <= windows_.back().last->active->order) continue;
    SortWindow w{a, a->aelNext, 0.0, 0.0};
    const double xa = xAtY(*a, topY), xb = xAtY(*w.last, topY);
    w.low = std::min(xa, xb);
    w.high = std::max(xa, xb);
    for (bool grew = true; grew;) {
      grew = false;
      while (w.first->aelPrev) {
        const double x = xAtY(*w.first->aelPrev, topY);
        if (!(x > w.low)) break;
        if (++grown > 2 * edgeBound_) fail("Intersections processing error.");
        w.first = w.first->aelPrev;
        w.high = std::max(w.high, x);
        grew = true;
      }
      while (w.last->aelNext) {
        const double x = xAtY(*w.last->aelNext, topY);
        if (!(x < w.high)) break;
        if (++grown > 2 * edgeBound_) fail("Intersections processing error.");
        w.last = w.last->aelNext;
        w.low = std::min(w.low, x);
        grew = true;
      }
      // A run reaching into the one before, or holding an x left of that one's greatest,
      // is one run with it.
      if (!windows_.empty() && (w.first->active->order <= windows_.back().last->active->order ||
                                w.low < windows_.back().high)) {
        const SortWindow& before = windows_.back();
        if (before.first->active->order < w.first->active->order) w.first = before.first;
        w.low = std::min(w.low, before.low);
        w.high = std::max(w.high, before.high);
        windows_.pop_back();
        grew = true;
      }
    }
    windows_.push_back(w);
  }
  copyWindowsToSel(true);
  for (const SortWindow& w : windows_) {
    for (PolyEdge* e = w.first;; e = e->aelNext) {
      e->active->sweepX = xAtY(*e, topY);
      sweepTo(e);  // the crossing points read the height each edge stands at
      if (e == w.last) break;
    }
  }
  // Sorting by swapping neighbours swaps each crossing pair exactly once, whichever such sort
  // it is; more swaps mean the list has lost its order. An insertion sort moves each edge back
  // only past the edges it crosses.
  const size_t most = edgeBound_ * edgeBound_;
  for (const SortWindow& w : windows_) {
    PolyEdge* head = w.first;
    for (PolyEdge* e = head->selNext; e;) {
      PolyEdge* next = e->selNext;
      while (e->selPrev && e->active->sweepX < e->selPrev->active->sweepX) {
        PolyEdge* left = e->selPrev;
        if (intersections_.size() > most) fail("Intersections processing error.");
        PolyIntersection* rec = s.intersections.acquire();
        rec->edge1 = left;
        rec->edge2 = e;
        intersectionPoint(*left, *e, rec->point);
        intersections_.push_back(rec);
        swapLinkedEdges<&PolyEdge::selNext, &PolyEdge::selPrev>(left, e, head);
      }
      e = next;
    }
  }
  copyWindowsToSel(false);
  sel_ = nullptr;
}

void PolyClip::copyWindowsToSel(bool link) {
  for (const SortWindow& w : windows_) {
    for (PolyEdge* e = w.first;; e = e->aelNext) {
      if (link) {
        e->selPrev = e == w.first ? nullptr : e->aelPrev;
        e->selNext = e == w.last ? nullptr : e->aelNext;
      } else {
        e->selPrev = e->selNext = nullptr;
      }
      if (e == w.last) break;
    }
  }
}

bool PolyClip::fixIntersectionOrder() {
  // The crossings found lie inside the sorted runs; a copy of the runs' order stands for the
  // copy of the whole list.
  copyWindowsToSel(true);
  // A stable sort by decreasing y, not the in-place partition sort with the last record as
  // pivot: that sort is quadratic when many crossings share a height, and a beam may hold
  // thousands; crossings at one height keep the order they were found in instead.
  std::stable_sort(
      intersections_.begin(), intersections_.end(),
      [](const PolyIntersection* a, const PolyIntersection* b) { return a->point.y > b->point.y; });
  const size_t n = intersections_.size();
  auto adjacent = [](const PolyIntersection* r) {
    return r->edge1->selNext == r->edge2 || r->edge1->selPrev == r->edge2;
  };
  PolyEdge* head = nullptr;
  bool ok = true;
  for (size_t i = 0; i < n && ok; ++i) {
    if (!adjacent(intersections_[i])) {
      size_t j = i + 1;
      while (j < n && !adjacent(intersections_[j]))
        ++j;
      if (j == n) {
        ok = false;
        break;
      }
      std::swap(intersections_[i], intersections_[j]);
    }
    swapLinkedEdges<&PolyEdge::selNext, &PolyEdge::selPrev>(intersections_[i]->edge1,
                                                           intersections_[i]->edge2, head);
  }
  copyWindowsToSel(false);
  return ok;
}

bool PolyClip::resolveCrossings(double topY) {
  if (!ael_) return true;
  ScanlineStorage& s = pools().scanlineStorage();
  auto releaseAll = [&] {
    for (PolyIntersection* r : intersections_)
      s.intersections.release(r);
    intersections_.clear();
  };
  try {
    buildIntersections(topY);
    if (intersections_.empty()) return true;
    if (intersections_.size() > 1 && !fixIntersectionOrder()) {
      sel_ = nullptr;
      releaseAll();
      return false;
    }
    sel_ = nullptr;
    for (PolyIntersection* r : intersections_) {
      VertexPoint pt = r->point;
      crossEdges(r->edge1, r->edge2, pt);
      swapInAel(r->edge1, r->edge2);
    }
  } catch (const KvError& error) {
    sel_ = nullptr;
    releaseAll();
    // Running out of records is not a fault of the input: it reaches the caller as it is.
    if (error.resultCode() == eOutOfMemory) throw;
    fail("Intersections processing error.");
  } catch (...) {
    sel_ = nullptr;
    releaseAll();
    fail("Intersections processing error.");
  }
  sel_ = nullptr;
  releaseAll();
  return true;
}

void PolyClip::closeMaximum(PolyEdge* e) {
  PolyEdge* m = maximumPartner(e);
  if (!m) {
    if (e->outputIndex >= 0) appendOutPoint(e, e->top);
    deleteFromAel(e);
    return;
  }
  PolyEdge* n = e->aelNext;
  size_t walked = 0;
  while (n && n != m) {
    if (n == e || ++walked > edgeBound_) fail("Maxima calculation error.");
    VertexPoint pt = e->top;
    crossEdges(e, n, pt);
    swapInAel(e, n);
    n = e->aelNext;
  }
  if (e->outputIndex == kNoOutput && m->outputIndex == kNoOutput) {
    deleteFromAel(e);
    deleteFromAel(m);
  } else if (e->outputIndex >= 0 && m->outputIndex >= 0) {
    closeOutPolygon(e, m, e->top);
    deleteFromAel(e);
    deleteFromAel(m);
  } else if (e->windingStep == 0) {
    if (e->outputIndex >= 0) {
      appendOutPoint(e, e->top);
      setOutputIndex(e, kNoOutput);
    }
    deleteFromAel(e);
    if (m->outputIndex >= 0) {
      appendOutPoint(m, e->top);
      setOutputIndex(m, kNoOutput);
    }
    deleteFromAel(m);
  } else {
    fail("Maxima calculation error.");
  }
}

void PolyClip::takeTopsDue(double topY, std::vector<PolyEdge*>& into) {
  const double t = tolerance_.base;
  auto later = [](const TopCheck& a, const TopCheck& b) { return a.y < b.y; };
  while (!topChecks_.empty() && topChecks_.front().y >= topY - t) {
    std::pop_heap(topChecks_.begin(), topChecks_.end(), later);
    const TopCheck c = topChecks_.back();
    topChecks_.pop_back();
    if (!isActive(*c.edge) || c.edge->active->activeStamp != c.stamp) continue;
    if (std::abs(c.y - topY) <= t)
      into.push_back(c.edge);
    else
      lingering_.push_back(c);
  }
}

void PolyClip::beamTopAtEdge(PolyEdge*& e, double topY) {
  const double t = tolerance_.base;
  if (std::abs(e->top.y - topY) <= t && e->nextInBound && isHorizontal(*e->nextInBound)) {
    e = updateEdgeIntoAel(e);
    if (e->outputIndex >= 0) appendOutPoint(e, e->bottom);
    pushSel(e);
  }
}

void PolyClip::processBeamTop(double topY) {
  const double t = tolerance_.base;
  // From here every edge of the list stands at topY, each moved there when it is next read.
  ++beamSerial_;
  beamY_ = topY;
  // Most beams hold an edge or two: sorted in place, those cost no call into the general sort.
  auto sortByOrder = [](std::vector<PolyEdge*>& edges) {
    if (edges.size() > 16) {
      std::sort(edges.begin(), edges.end(), [](const PolyEdge* a, const PolyEdge* b) {
        return a->active->order < b->active->order;
      });
      return;
    }
    for (size_t i = 1; i < edges.size(); ++i) {
      PolyEdge* e = edges[i];
      size_t j = i;
      for (; j > 0 && edges[j - 1]->active->order > e->active->order; --j)
        edges[j] = edges[j - 1];
      edges[j] = e;
    }
  };
  // The edges whose top lies at this beam: only they end or go on into their bound's next edge.
  beamEdges_.clear();
  size_t kept = 0;
  for (const TopCheck& c : lingering_) {
    if (!isActive(*c.edge) || c.edge->active->activeStamp != c.stamp) continue;
    if (std::abs(c.y - topY) <= t)
      beamEdges_.push_back(c.edge);
    else
      lingering_[kept++] = c;
  }
  lingering_.resize(kept);
  takeTopsDue(topY, beamEdges_);
  size_t steps = 0;
  auto isMaximum = [&](PolyEdge* e) {
    if (!(std::abs(e->top.y - topY) <= t) || e->nextInBound) return false;
    PolyEdge* m = maximumPartner(e);
    return !m || !isHorizontal(*m);
  };
  if (simpleRings_) {
    // Rings touching themselves are looked for between every two neighbours, so the walk
    // visits the whole list.
    PolyEdge* e = ael_;
    while (e) {
      if (++steps > 2 * edgeBound_) fail("Maxima calculation error.");
      if (isMaximum(e)) {
        PolyEdge* p = e->aelPrev;
        closeMaximum(e);
        e = p ? p->aelNext : ael_;
        continue;
      }
      beamTopAtEdge(e, topY);
      PolyEdge* p = e->aelPrev;
      if (e->outputIndex >= 0 && e->windingStep != 0 && p && p->outputIndex >= 0 &&
          p->windingStep != 0 && std::abs(sweepTo(p)->current.x - sweepTo(e)->current.x) <= t) {
        VertexPoint pt = currentPoint(*e);
        setIntersectionData(pt, *p, *e);
        PolyOutPoint* a = appendOutPoint(p, pt);
        PolyOutPoint* b = appendOutPoint(e, pt);
        recordJoin(a, b, pt);
      }
      e = e->aelNext;
    }
  } else {
    // Taken in list order, as a walk along the list would meet them: closing a maximum moves
    // only that edge, rightwards, before it leaves, so the order of the others holds. Every
    // edge ending here is taken, also when the edge before a maximum left with it: a walk that
    // went on from that edge's successor would stop there and leave the rest of the beam's
    // maxima in the list below their tops.
    sortByOrder(beamEdges_);
    for (PolyEdge* e : beamEdges_) {
      if (++steps > 2 * edgeBound_) fail("Maxima calculation error.");
      if (!isActive(*e)) continue;
      if (isMaximum(e)) {
        closeMaximum(e);
        continue;
      }
      beamTopAtEdge(e, topY);
    }
  }
  sweepHorizontals(true);
  // Intermediate vertices at this beam, among them those of edges that came in since: only an
  // edge whose top lies at this beam has work here, so these in list order stand for a walk
  // along the whole list.
  laterEdges_.clear();
  takeTopsDue(topY, laterEdges_);
  for (PolyEdge* e : beamEdges_)
    if (isActive(*e)) laterEdges_.push_back(e);
  sortByOrder(laterEdges_);
  steps = 0;
  for (PolyEdge* e : laterEdges_) {
    if (++steps > edgeBound_) fail("Maxima calculation error.");
    if (!isActive(*e) || !(std::abs(e->top.y - topY) <= t && e->nextInBound)) continue;
    PolyOutPoint* op = e->outputIndex >= 0 ? appendOutPoint(e, e->top) : nullptr;
    e = updateEdgeIntoAel(e);
    if (!op) continue;
    auto joinable = [&](PolyEdge* q) {
      return q && samePoint(sweepTo(q)->current, e->bottom) && q->outputIndex >= 0 &&
             q->current.y > q->top.y && slopesEqual(*e, *q) && e->windingStep != 0 &&
             q->windingStep != 0;
    };
    if (joinable(e->aelPrev))
      recordJoin(op, appendOutPoint(e->aelPrev, e->bottom), e->top);
    else if (joinable(e->aelNext))
      recordJoin(op, appendOutPoint(e->aelNext, e->bottom), e->top);
  }
  // An edge whose top the beam reached without work for it (its partner a horizontal still to
  // come) is looked at again at every beam while it stays.
  for (PolyEdge* e : laterEdges_)
    if (isActive(*e)) lingering_.push_back(TopCheck{e->top.y, e, e->active->activeStamp});
}

bool PolyClip::runSweep() {
  bool ok = true;
  try {
    rewind();
    edgeBound_ = 2;
    for (const PolyEdgeBlock* b = blocksFirst_; b; b = b->next) edgeBound_ += b->edges.size();
    double botY = 0.0, topY = 0.0;
    if (!minimaFirst_ || !popBeam(botY)) return true;
    beamY_ = botY;
    // Each beam is the height of a vertex or of an edge's top: a sweep taking more beams than
    // that is going round without end (ends that are not finite), and the run stops.
    size_t beams = 0;
    for (;;) {
      if (++beams > 4 * edgeBound_ + 8) fail("Intersections processing error.");
      activateMinima(botY);
      releaseJoins(pendingJoins_);
      sweepHorizontals(false);
      if (beams_.empty()) break;
      popBeam(topY);
      if (!resolveCrossings(topY)) {
        ok = false;
        break;
      }
      processBeamTop(topY);
      botY = topY;
      if (beams_.empty() && !currentMinimum_) break;
    }
  } catch (const KvError& error) {
    ok = false;
    if (error.resultCode() == eOutOfMemory) outOfMemory_ = true;
  }
  if (ok) {
    try {
      for (PolyOutPolygon* p : output_) {
        if (!p->ring || p->open) continue;
        if ((p->hole != reverseOutput_) == (ringArea(p->ring) > 0)) reverseRing(p->ring);
      }
      if (!joins_.empty()) mergeSharedEdges();
      for (size_t i = 0; i < output_.size(); ++i) {
        PolyOutPolygon* p = output_[i];
        if (!p->ring) continue;
        if (p->open)
          cleanOutPolyline(p);
        else
          cleanOutPolygon(p);
      }
      if (simpleRings_) splitSelfTouching();
    } catch (const KvError& error) {
      if (error.resultCode() != eOutOfMemory) {
        releaseJoins(joins_);
        releaseJoins(pendingJoins_);
        ael_ = sel_ = nullptr;
        throw;
      }
      ok = false;
      outOfMemory_ = true;
    }
  }
  releaseJoins(joins_);
  releaseJoins(pendingJoins_);
  ael_ = sel_ = nullptr;
  return ok;
}

PolyEdge* PolyClip::sweepTo(PolyEdge* e) {
  // Only edges in the list are swept; one that has left keeps where it last stood.
  if (!e->active) return e;
  if (e->active->currentBeam != beamSerial_) {
    e->current.x = xAtY(*e, beamY_);
    e->current.y = beamY_;
    e->active->currentBeam = beamSerial_;
  }
  return e;
}

void PolyClip::becameActive(PolyEdge* e) {
  e->active->activeStamp = ++stamps_;
  topChecks_.push_back(TopCheck{e->top.y, e, e->active->activeStamp});
  std::push_heap(topChecks_.begin(), topChecks_.end(),
                 [](const TopCheck& a, const TopCheck& b) { return a.y < b.y; });
}

void PolyClip::queuePair(PolyEdge* left) {
  if (!left || left->pairQueued) return;
  left->pairQueued = true;
  queuedPairs_.push_back(left);
}

void PolyClip::flushPairs() {
  // Measured from a little above the scanline: beams closer than the tolerance may come back
  // up by as much.
  const double yNow = beamY_ + 2 * tolerance_.base;
  for (PolyEdge* a : queuedPairs_) {
    a->pairQueued = false;
    if (!isActive(*a) || !a->aelNext) continue;
    a->active->pairStamp = ++stamps_;
    const double due = pairDueAt(*a, *a->aelNext, yNow);
    if (due == -std::numeric_limits<double>::infinity()) continue;
    pairChecks_.push_back(PairCheck{due, a, a->aelNext, a->active->pairStamp});
    std::push_heap(pairChecks_.begin(), pairChecks_.end(),
                   [](const PairCheck& x, const PairCheck& y) { return x.dueAt < y.dueAt; });
  }
  queuedPairs_.clear();
}

double PolyClip::pairDueAt(const PolyEdge& a, const PolyEdge& b, double yNow) const {
  // The sweep finds a's right neighbour b out of order at a height y when xAtY(b, y) <
  // xAtY(a, y) in floating point. Both are the lines x = bottom.x + slope (y - bottom.y) but
  // for rounding and the snap to top.x within the tolerance of the top; bounding both lets
  // the gap between the lines, which changes linearly, say from which height on the test can
  // first come out true (or that it never can while both edges last). The bound is generous:
  // a pair looked at too early costs a test, one looked at too late a wrong result.
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr double kEps = std::numeric_limits<double>::epsilon();
  if (isHorizontal(a) || isHorizontal(b)) return kInf;
  const double t = tolerance_.base;
  const double yEnd = std::max(a.top.y, b.top.y) - 2 * t;
  if (!(yEnd < yNow)) return kInf;
  auto slack = [&](const PolyEdge& e) {
    const double s = std::abs(e.slope);
    const double span = std::max(std::abs(yNow - e.bottom.y), std::abs(yEnd - e.bottom.y));
    return 8 * kEps * (std::abs(e.bottom.x) + s * span + std::abs(e.top.x)) + 2 * s * t;
  };
  const double margin = 2 * (slack(a) + slack(b)) + t;
  const double gap = (b.bottom.x + b.slope * (yNow - b.bottom.y)) -
                     (a.bottom.x + a.slope * (yNow - a.bottom.y));
  if (!(gap > margin)) return kInf;  // NaN falls here too
  const double rate = b.slope - a.slope;
  if (!(rate > 0)) return -kInf;  // the gap only widens as the sweep goes down
  const double y = yNow - (gap - margin) / rate;
  const double due = y + (std::abs(y) + std::abs(yNow)) * 1e-12 + t;
  if (!std::isfinite(due)) return kInf;
  return due < yEnd ? -kInf : due;
}

void PolyClip::labelInsert(PolyEdge* e) {
  constexpr uint64_t kSpan = uint64_t(1) << 62;
  const uint64_t low = e->aelPrev ? e->aelPrev->active->order : 0;
  const uint64_t high = e->aelNext ? e->aelNext->active->order : kSpan;
  if (high > low + 1) {
    e->active->order = low + (high - low) / 2;
    return;
  }
  relabelAround(e);
}

void PolyClip::relabelAround(PolyEdge* e) {
  // Widens a run of neighbours round e, doubling it, until the labels it may use leave a gap
  // of at least its length after each, then spreads them evenly: a run relabelled is as long
  // as the insertions that filled it, so each insertion pays a constant share on average.
  constexpr uint64_t kSpan = uint64_t(1) << 62;
  PolyEdge* left = e;
  PolyEdge* right = e;
  size_t count = 1;
  for (size_t want = 16;; want *= 2) {
    while (count < want) {
      bool grew = false;
      if (left->aelPrev) {
        left = left->aelPrev;
        ++count;
        grew = true;
      }
      if (count < want && right->aelNext) {
        right = right->aelNext;
        ++count;
        grew = true;
      }
      if (!grew) break;
    }
    const uint64_t low = left->aelPrev ? left->aelPrev->active->order : 0;
    const uint64_t high = right->aelNext ? right->aelNext->active->order : kSpan;
    const bool whole = !left->aelPrev && !right->aelNext;
    const uint64_t step = (high - low) / (count + 1);
    if (whole || step >= want) {
      uint64_t label = low;
      for (PolyEdge* x = left;; x = x->aelNext) {
        label += step;
        x->active->order = label;
        if (x == right) break;
      }
      return;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Output polygons

PolyOutPolygon* PolyClip::newOutPolygon() {
  PolyOutPolygon* p = pools().scanlineStorage().outPolygons.acquire();
  p->index = static_cast<int32_t>(output_.size());
  output_.push_back(p);
  return p;
}

PolyOutPoint* PolyClip::newOutPoint(const VertexPoint& pt, int32_t index) {
  if (outPoints_.size() >= outPointLimit_) throw KvError(eOutOfMemory);
  PolyOutPoint* op = pools().scanlineStorage().outPoints.acquire();
  op->point = pt;
  op->index = index;
  outPoints_.push_back(op);
  return op;
}

PolyOutPolygon* PolyClip::outPolygonOf(int32_t index) const {
  PolyOutPolygon* p = output_[static_cast<size_t>(index)];
  // Merged polygons lead to the one that absorbed them, which leads to itself.
  for (size_t guard = output_.size(); p != output_[static_cast<size_t>(p->index)] && guard > 0;
       --guard)
    p = output_[static_cast<size_t>(p->index)];
  return p;
}

void PolyClip::setHoleState(PolyEdge* e, PolyOutPolygon* polygon) {
  // The edges before e that carry a closed output: their count's parity says whether e opens a
  // hole, the nearest of them the polygon around it.
  if (PolyEdge* q = aelIndex_.lastMarkedBefore(e, kHoleChannel))
    if (!polygon->enclosing) polygon->enclosing = output_[static_cast<size_t>(q->outputIndex)];
  if (aelIndex_.markedBefore(e, kHoleChannel) % 2 == 1) polygon->hole = true;
}

PolyOutPoint* PolyClip::appendOutPoint(PolyEdge* e, const VertexPoint& pt) {
  if (e->outputIndex < 0) {
    PolyOutPolygon* p = newOutPolygon();
    p->open = e->windingStep == 0;
    PolyOutPoint* op = newOutPoint(pt, p->index);
    op->next = op->prev = op;
    p->ring = op;
    if (!p->open) setHoleState(e, p);
    setOutputIndex(e, p->index);
    noteCarrier(e);
    return op;
  }
  PolyOutPolygon* p = output_[static_cast<size_t>(e->outputIndex)];
  PolyOutPoint* first = p->ring;
  const bool front = e->side == kLeft;
  if (front && samePoint(pt, first->point)) return first;
  if (!front && samePoint(pt, first->prev->point)) return first->prev;
  PolyOutPoint* op = newOutPoint(pt, p->index);
  op->next = first;
  op->prev = first->prev;
  op->prev->next = op;
  first->prev = op;
  if (front) p->ring = op;
  return op;
}

void PolyClip::noteCarrier(PolyEdge* e) {
  if (e->outputIndex < 0 || static_cast<size_t>(e->outputIndex) >= output_.size()) return;
  PolyOutPolygon* p = output_[static_cast<size_t>(e->outputIndex)];
  if (p->carriers[0] == e || p->carriers[1] == e) return;
  auto stale = [&](const PolyEdge* c) {
    return !c || !isActive(*c) || c->outputIndex != e->outputIndex;
  };
  if (stale(p->carriers[0]))
    p->carriers[0] = e;
  else if (stale(p->carriers[1]))
    p->carriers[1] = e;
  else
    p->carriers[0] = e;
}

PolyOutPoint* PolyClip::openOutPolygon(PolyEdge* e1, PolyEdge* e2, const VertexPoint& pt) {
  PolyOutPoint* op;
  PolyEdge* e;
  PolyEdge* p;
  // Two flat edges meeting at a shared start leave e2 on the left of e1 in the list, so e2 takes
  // the left side; giving it to e1 swapped the sides and wound the ring the wrong way round.
  if (isHorizontal(*e2) ? !isHorizontal(*e1) : e2->slope < e1->slope) {
    op = appendOutPoint(e1, pt);
    setOutputIndex(e2, e1->outputIndex);
    noteCarrier(e2);
    e1->side = kLeft;
    e2->side = kRight;
    e = e1;
    p = e->aelPrev == e2 ? e2->aelPrev : e->aelPrev;
  } else {
    op = appendOutPoint(e2, pt);
    setOutputIndex(e1, e2->outputIndex);
    noteCarrier(e1);
    e1->side = kRight;
    e2->side = kLeft;
    e = e2;
    p = e->aelPrev == e1 ? e1->aelPrev : e->aelPrev;
  }
  if (p && p->outputIndex >= 0 && std::abs(xAtY(*p, pt.y) - xAtY(*e, pt.y)) <= tolerance_.base &&
      slopesEqual(*e, *p) && e->windingStep != 0 && p->windingStep != 0) {
    PolyOutPoint* op2 = appendOutPoint(p, pt);
    recordJoin(op, op2, e->top);
  }
  return op;
}

void PolyClip::closeOutPolygon(PolyEdge* e1, PolyEdge* e2, const VertexPoint& pt) {
  appendOutPoint(e1, pt);
  if (e2->windingStep == 0) appendOutPoint(e2, pt);
  if (e1->outputIndex == e2->outputIndex || e2->outputIndex < 0 || e1->outputIndex < 0) {
    setOutputIndex(e1, kNoOutput);
    setOutputIndex(e2, kNoOutput);
  } else if (e1->outputIndex < e2->outputIndex) {
    mergePolygons(e1, e2);
  } else {
    mergePolygons(e2, e1);
  }
}

PolyOutPolygon* PolyClip::firstWithPoints(PolyOutPolygon* p) {
  // A polygon without points never gets them back, and its link leads on to the polygon that
  // absorbed it (or, for one cleaned away, to the one around it). Every such polygon passed here
  // is pointed straight at the answer, so that a polygon absorbed at the end of a long run of
  // merges is passed in one step by the next search; no search reads where these links led
  // before, only the first polygon with points they reach.
  PolyOutPolygon* found = p;
  for (size_t guard = output_.size(); found && !found->ring && guard > 0; --guard)
    found = found->enclosing;
  for (size_t guard = output_.size(); p && p != found && !p->ring && guard > 0; --guard) {
    PolyOutPolygon* up = p->enclosing;
    p->enclosing = found;
    p = up;
  }
  return found;
}

PolyOutPolygon* PolyClip::enclosingOther(PolyOutPolygon* p1, PolyOutPolygon* p2) {
  // The chains of polygons with points around p1 and around p2 are walked in step, each
  // polygon passed marked with the side that passed it. The chains run to the roots of a forest,
  // so they share everything from the first polygon they have in common on, and nothing before:
  // the first polygon one side finds marked by the other is that one. It is p2 exactly when p2
  // lies on p1's chain, p1 exactly when p1 lies on p2's; otherwise neither lies on the other's.
  // Chains around merging polygons meet soon, where walking either to its root would pass every
  // polygon opened to the left of it.
  const uint64_t first = (++searchStamp_) * 2, second = first + 1;
  p1->searchMark = first;
  p2->searchMark = second;
  PolyOutPolygon* a = p1;
  PolyOutPolygon* b = p2;
  for (size_t guard = 2 * output_.size() + 2; (a || b) && guard > 0; --guard) {
    for (int side = 0; side < 2; ++side) {
      PolyOutPolygon*& walker = side == 0 ? a : b;
      if (!walker) continue;
      walker = firstWithPoints(walker->enclosing);
      if (!walker) continue;
      const uint64_t mine = side == 0 ? first : second, theirs = side == 0 ? second : first;
      if (walker->searchMark == theirs) return walker == p2 ? p2 : walker == p1 ? p1 : nullptr;
      if (walker->searchMark == mine) {
        walker = nullptr;  // a chain that runs round in a loop reaches nothing new
        continue;
      }
      walker->searchMark = mine;
    }
  }
  return nullptr;
}

void PolyClip::mergePolygons(PolyEdge* a, PolyEdge* b) {
  PolyOutPolygon* p1 = output_[static_cast<size_t>(a->outputIndex)];
  PolyOutPolygon* p2 = output_[static_cast<size_t>(b->outputIndex)];
  PolyOutPolygon* h = enclosingOther(p1, p2);
  if (!h) h = lowestPolygon(p1, p2);
  // The joined ring holds the points of both, so its lowest point is the lower of their two;
  // finding it again would walk the whole ring at the next join, and a ring that grows by many
  // joins would be walked again and again (each ring is walked once, when it first joins).
  PolyOutPoint* const lowest = lowestPolygon(p1, p2)->lowestPoint;
  PolyOutPoint* l1 = p1->ring;
  PolyOutPoint* r1 = l1->prev;
  PolyOutPoint* l2 = p2->ring;
  PolyOutPoint* r2 = l2->prev;
  if (a->side == kLeft) {
    if (b->side == kLeft) {
      reverseRing(l2);
      l2->next = l1;
      l1->prev = l2;
      r1->next = r2;
      r2->prev = r1;
      p1->ring = r2;
    } else {
      r2->next = l1;
      l1->prev = r2;
      l2->prev = r1;
      r1->next = l2;
      p1->ring = l2;
    }
  } else {
    if (b->side == kRight) {
      reverseRing(l2);
      r1->next = r2;
      r2->prev = r1;
      l2->next = l1;
      l1->prev = l2;
    } else {
      r1->next = l2;
      l2->prev = r1;
      l1->prev = r2;
      r2->next = l1;
    }
  }
  p1->lowestPoint = lowest;
  if (h == p2) {
    if (p2->enclosing != p1) p1->enclosing = p2->enclosing;
    p1->hole = p2->hole;
  }
  p2->ring = nullptr;
  p2->lowestPoint = nullptr;
  p2->enclosing = p1;
  const int32_t keep = a->outputIndex;
  const int32_t obsolete = b->outputIndex;
  setOutputIndex(a, kNoOutput);
  setOutputIndex(b, kNoOutput);
  // The first active edge still carrying the absorbed index takes the kept one.
  PolyEdge* carrier = nullptr;
  for (PolyEdge* c : p2->carriers)
    if (c && isActive(*c) && c->outputIndex == obsolete &&
        (!carrier || c->active->order < carrier->active->order))
      carrier = c;
  if (!carrier)
    for (PolyEdge* e = ael_; e && !carrier; e = e->aelNext)
      if (e->outputIndex == obsolete) carrier = e;
  if (carrier) {
    setOutputIndex(carrier, keep);
    carrier->side = a->side;
    noteCarrier(carrier);
  }
  p2->index = p1->index;
}

bool PolyClip::firstIsBottomPoint(PolyOutPoint* a, PolyOutPoint* b) const {
  const double t = tolerance_.base;
  auto steep = [&](const PolyOutPoint* from, const PolyOutPoint* to) {
    const double dy = to->point.y - from->point.y;
    return std::abs(dy) <= t ? 1e40 : std::abs((to->point.x - from->point.x) / dy);
  };
  auto values = [&](PolyOutPoint* x, double& before, double& after) {
    PolyOutPoint* p = x->prev;
    while (samePoint(p->point, x->point) && p != x)
      p = p->prev;
    before = steep(x, p);
    p = x->next;
    while (samePoint(p->point, x->point) && p != x)
      p = p->next;
    after = steep(x, p);
  };
  double a1, a2, b1, b2;
  values(a, a1, a2);
  values(b, b1, b2);
  return (a1 >= b1 - t && a1 >= b2 - t) || (a2 >= b1 - t && a2 >= b2 - t);
}

PolyOutPoint* PolyClip::bottomPoint(PolyOutPoint* pp) {
  const double t = tolerance_.base;
  PolyOutPoint* dups = nullptr;
  PolyOutPoint* p = pp->next;
  while (p != pp) {
    if (pp->point.y < p->point.y) {
      pp = p;
      dups = nullptr;
    } else if (std::abs(p->point.y - pp->point.y) <= t && p->point.x <= pp->point.x + t) {
      if (p->point.x < pp->point.x && p->point.y >= pp->point.y) {
        dups = nullptr;
        pp = p;
      } else if (p->point.x >= pp->point.x && p->next != pp && p->prev != pp) {
        dups = p;
      }
    }
    p = p->next;
  }
  if (dups) {
    // Points within the tolerance of one another need not all be within it of the one chosen
    // last, so the walk to the next of them also stops where it began: once round the ring.
    while (dups != p) {
      if (!firstIsBottomPoint(p, dups)) pp = dups;
      dups = dups->next;
      while (dups != p && !samePoint(dups->point, pp->point))
        dups = dups->next;
    }
  }
  return pp;
}

PolyOutPolygon* PolyClip::lowestPolygon(PolyOutPolygon* p1, PolyOutPolygon* p2) {
  if (!p1->lowestPoint) p1->lowestPoint = bottomPoint(p1->ring);
  if (!p2->lowestPoint) p2->lowestPoint = bottomPoint(p2->ring);
  PolyOutPoint* b1 = p1->lowestPoint;
  PolyOutPoint* b2 = p2->lowestPoint;
  if (b1->point.y > b2->point.y) return p1;
  if (b1->point.y < b2->point.y) return p2;
  if (b1->point.x < b2->point.x) return p1;
  if (b1->point.x > b2->point.x) return p2;
  if (b1->next == b1) return p2;
  if (b2->next == b2) return p1;
  return firstIsBottomPoint(b1, b2) ? p1 : p2;
}

void PolyClip::recordJoin(PolyOutPoint* a, PolyOutPoint* b, const VertexPoint& offset) {
  PolyJoin* j = pools().scanlineStorage().joins.acquire();
  j->first = a;
  j->second = b;
  j->offset = offset;
  joins_.push_back(j);
}

void PolyClip::recordPendingJoin(PolyOutPoint* a, const VertexPoint& offset) {
  PolyJoin* j = pools().scanlineStorage().joins.acquire();
  j->first = a;
  j->second = nullptr;
  j->offset = offset;
  pendingJoins_.push_back(j);
}

void PolyClip::releaseJoins(std::vector<PolyJoin*>& list) {
  ScanlineStorage& s = pools().scanlineStorage();
  for (PolyJoin* j : list)
    s.joins.release(j);
  list.clear();
}

void PolyClip::reverseRing(PolyOutPoint* p) {
  if (!p) return;
  PolyOutPoint* q = p;
  do {
    std::swap(q->next, q->prev);
    q = q->prev;
  } while (q != p);
}

double PolyClip::ringArea(PolyOutPoint* ring) const {
  if (!ring) return 0.0;
  double a = 0.0;
  PolyOutPoint* p = ring;
  do {
    a += (p->prev->point.x + p->point.x) * (p->prev->point.y - p->point.y);
    p = p->next;
  } while (p != ring);
  return a * 0.5;
}

PolyOutPoint* PolyClip::duplicateOutPoint(PolyOutPoint* p, bool after) {
  PolyOutPoint* r = newOutPoint(p->point, p->index);
  if (after) {
    r->next = p->next;
    r->prev = p;
    p->next->prev = r;
    p->next = r;
  } else {
    r->prev = p->prev;
    r->next = p;
    p->prev->next = r;
    p->prev = r;
  }
  return r;
}

bool PolyClip::joinHorizontals(PolyOutPoint* op1, PolyOutPoint* op1b, PolyOutPoint* op2,
                               PolyOutPoint* op2b, const VertexPoint& joint, bool discardLeft) {
  const double t = tolerance_.base;
  const bool rtl1 = op1->point.x > op1b->point.x;
  const bool rtl2 = op2->point.x > op2b->point.x;
  if (rtl1 == rtl2) return false;
  const size_t guard = outPoints_.size() + 2;
  auto walk = [&](PolyOutPoint*& op, PolyOutPoint*& opb, bool rtl) {
    size_t g = guard;
    if (!rtl) {
      while (op->next->point.x <= joint.x + t && op->next->point.x >= op->point.x - t &&
             std::abs(op->next->point.y - joint.y) <= t && op->next != op && g-- > 0)
        op = op->next;
      if (discardLeft && std::abs(op->point.x - joint.x) > t) op = op->next;
      opb = duplicateOutPoint(op, !discardLeft);
      if (!samePoint(opb->point, joint)) {
        op = opb;
        op->point = joint;
        opb = duplicateOutPoint(op, !discardLeft);
      }
    } else {
      while (op->next->point.x >= joint.x - t && op->next->point.x <= op->point.x + t &&
             std::abs(op->next->point.y - joint.y) <= t && op->next != op && g-- > 0)
        op = op->next;
      if (!discardLeft && std::abs(op->point.x - joint.x) > t) op = op->next;
      opb = duplicateOutPoint(op, discardLeft);
      if (!samePoint(opb->point, joint)) {
        op = opb;
        op->point = joint;
        opb = duplicateOutPoint(op, discardLeft);
      }
    }
  };
  walk(op1, op1b, rtl1);
  walk(op2, op2b, rtl2);
  if (!rtl1 == discardLeft) {
    op1->prev = op2;
    op2->next = op1;
    op1b->next = op2b;
    op2b->prev = op1b;
  } else {
    op1->next = op2;
    op2->prev = op1;
    op1b->prev = op2b;
    op2b->next = op1b;
  }
  return true;
}

bool PolyClip::joinPoints(PolyJoin* j, PolyOutPolygon* p1, PolyOutPolygon* p2) {
  const double t = tolerance_.base;
  PolyOutPoint* op1 = j->first;
  PolyOutPoint* op2 = j->second;
  PolyOutPoint* op1b;
  PolyOutPoint* op2b;
  const bool horizontal = std::abs(op1->point.y - j->offset.y) <= t;
  auto crossLink = [&](bool reverse1) {
    if (reverse1) {
      op1b = duplicateOutPoint(op1, false);
      op2b = duplicateOutPoint(op2, true);
      op1->prev = op2;
      op2->next = op1;
      op1b->next = op2b;
      op2b->prev = op1b;
    } else {
      op1b = duplicateOutPoint(op1, true);
      op2b = duplicateOutPoint(op2, false);
      op1->next = op2;
      op2->prev = op1;
      op1b->prev = op2b;
      op2b->next = op1b;
    }
    j->first = op1;
    j->second = op1b;
    return true;
  };
  if (horizontal && samePoint(j->offset, op1->point) && samePoint(j->offset, op2->point)) {
    if (p1 != p2) return false;
    op1b = op1->next;
    while (op1b != op1 && samePoint(op1b->point, j->offset))
      op1b = op1b->next;
    const bool r1 = op1b->point.y > j->offset.y;
    op2b = op2->next;
    while (op2b != op2 && samePoint(op2b->point, j->offset))
      op2b = op2b->next;
    const bool r2 = op2b->point.y > j->offset.y;
    if (r1 == r2) return false;
    return crossLink(r1);
  }
  if (horizontal) {
    auto sameY = [&](const PolyOutPoint* a, const PolyOutPoint* b) {
      return std::abs(a->point.y - b->point.y) <= t;
    };
    auto walk1 = [&](PolyOutPoint* start) {
      op1 = op1b = start;
      while (sameY(op1->prev, op1) && op1->prev != op1b && op1->prev != op2)
        op1 = op1->prev;
      while (sameY(op1b->next, op1b) && op1b->next != op1 && op1b->next != op2)
        op1b = op1b->next;
      return !(op1b->next == op1 || op1b->next == op2);
    };
    auto walk2 = [&](PolyOutPoint* start) {
      op2 = op2b = start;
      while (sameY(op2->prev, op2) && op2->prev != op2b && op2->prev != op1b)
        op2 = op2->prev;
      while (sameY(op2b->next, op2b) && op2b->next != op2 && op2b->next != op1)
        op2b = op2b->next;
      return !(op2b->next == op2 || op2b->next == op1);
    };
    // A point an earlier join left on a zero-length run takes its copy's run, or a slit stays.
    auto flat = [&](const PolyOutPoint* a, const PolyOutPoint* b) {
      return std::abs(a->point.x - b->point.x) <= t;
    };
    auto walkFrom = [&](PolyOutPoint* start, PolyOutPoint* other, auto& walk, PolyOutPoint*& s,
                        PolyOutPoint*& e) {
      if (!walk(start)) return false;
      if (!flat(s, e)) return true;
      for (PolyOutPoint* p = start->next; p != start; p = p->next)
        if (p != other && samePoint(p->point, start->point) && walk(p) && !flat(s, e)) return true;
      return walk(start);
    };
    if (!walkFrom(j->first, op2, walk1, op1, op1b)) return false;
    if (!walkFrom(j->second, op1, walk2, op2, op2b)) return false;
    double a1 = op1->point.x, a2 = op1b->point.x, b1 = op2->point.x, b2 = op2b->point.x;
    double left, right;
    if (a1 < a2) {
      if (b1 < b2) {
        left = std::max(a1, b1);
        right = std::min(a2, b2);
      } else {
        left = std::max(a1, b2);
        right = std::min(a2, b1);
      }
    } else if (b1 < b2) {
      left = std::max(a2, b1);
      right = std::min(a1, b2);
    } else {
      left = std::max(a2, b2);
      right = std::min(a1, b1);
    }
    if (!(left < right)) return false;
    auto in = [&](const PolyOutPoint* p) {
      return p->point.x >= left - t && p->point.x <= right + t;
    };
    VertexPoint joint;
    bool discardLeft;
    if (in(op1)) {
      joint = op1->point;
      discardLeft = op1->point.x > op1b->point.x;
    } else if (in(op2)) {
      joint = op2->point;
      discardLeft = op2->point.x > op2b->point.x;
    } else if (in(op1b)) {
      joint = op1b->point;
      discardLeft = op1b->point.x > op1->point.x;
    } else {
      joint = op2b->point;
      discardLeft = op2b->point.x > op2->point.x;
    }
    j->first = op1;
    j->second = op2;
    return joinHorizontals(op1, op1b, op2, op2b, joint, discardLeft);
  }
  auto findB = [&](PolyOutPoint* op, bool& reverse) -> PolyOutPoint* {
    PolyOutPoint* b = op->next;
    while (samePoint(b->point, op->point) && b != op)
      b = b->next;
    reverse = b->point.y > op->point.y || !collinear(op->point, b->point, j->offset);
    if (reverse) {
      b = op->prev;
      while (samePoint(b->point, op->point) && b != op)
        b = b->prev;
      if (b->point.y > op->point.y || !collinear(op->point, b->point, j->offset)) return nullptr;
    }
    return b;
  };
  bool reverse1 = false, reverse2 = false;
  op1b = findB(op1, reverse1);
  if (!op1b) return false;
  op2b = findB(op2, reverse2);
  if (!op2b) return false;
  if (op1b == op1 || op2b == op2 || op1b == op2b || (p1 == p2 && reverse1 == reverse2))
    return false;
  return crossLink(reverse1);
}

void PolyClip::updateIndexes(PolyOutPolygon* polygon) {
  PolyOutPoint* p = polygon->ring;
  do {
    p->index = polygon->index;
    p = p->prev;
  } while (p != polygon->ring);
}

void PolyClip::reparentInside(PolyOutPolygon* oldPolygon, PolyOutPolygon* newPolygon) {
  for (PolyOutPolygon* p : output_) {
    if (!p->ring || p == newPolygon) continue;
    if (firstWithPoints(p->enclosing) == oldPolygon && containsRing(p->ring, newPolygon->ring))
      p->enclosing = newPolygon;
  }
}

// The polygons around a split go by containment to the inner ring, the outer ring or the
// outer's parent; moved by their old links alone, an island standing in a split-off hole would
// stay under the outer ring.
void PolyClip::reparentSplit(PolyOutPolygon* inner, PolyOutPolygon* outer) {
  PolyOutPolygon* outerParent = outer->enclosing;
  for (PolyOutPolygon* p : output_) {
    if (!p->ring || p == outer || p == inner) continue;
    PolyOutPolygon* fl = firstWithPoints(p->enclosing);
    if (fl != outerParent && fl != inner && fl != outer) continue;
    if (containsRing(p->ring, inner->ring))
      p->enclosing = inner;
    else if (containsRing(p->ring, outer->ring))
      p->enclosing = outer;
    else if (p->enclosing == inner || p->enclosing == outer)
      p->enclosing = outerParent;
  }
}

void PolyClip::reparentAll(PolyOutPolygon* oldPolygon, PolyOutPolygon* newPolygon) {
  for (PolyOutPolygon* p : output_)
    if (p->ring && firstWithPoints(p->enclosing) == oldPolygon) p->enclosing = newPolygon;
}

void PolyClip::mergeSharedEdges() {
  for (size_t i = 0; i < joins_.size(); ++i) {
    PolyJoin* j = joins_[i];
    PolyOutPolygon* p1 = outPolygonOf(j->first->index);
    PolyOutPolygon* p2 = outPolygonOf(j->second->index);
    if (!p1->ring || !p2->ring || p1->open || p2->open) continue;
    PolyOutPolygon* h = p1 == p2 ? p1 : enclosingOther(p1, p2);
    if (!h) h = lowestPolygon(p1, p2);
    if (!joinPoints(j, p1, p2)) continue;
    if (p1 == p2) {
      p1->ring = j->first;
      p1->lowestPoint = nullptr;
      // Horizontal runs walked within the tolerance can carry one end of the join past the
      // other, so the relinked points stay one ring; two polygons over one ring would let a later
      // join cut points out of a ring that both still name, and no walk round it would end.
      if (ringHolds(j->first, j->second)) continue;
      p2 = newOutPolygon();
      p2->ring = j->second;
      updateIndexes(p2);
      if (containsRing(p2->ring, p1->ring)) {
        p2->hole = !p1->hole;
        p2->enclosing = p1;
        if (buildingTree_) reparentSplit(p2, p1);
        if ((p2->hole != reverseOutput_) == (ringArea(p2->ring) > 0)) reverseRing(p2->ring);
      } else if (containsRing(p1->ring, p2->ring)) {
        p2->hole = p1->hole;
        p1->hole = !p2->hole;
        p2->enclosing = p1->enclosing;
        p1->enclosing = p2;
        if (buildingTree_) reparentSplit(p1, p2);
        if ((p1->hole != reverseOutput_) == (ringArea(p1->ring) > 0)) reverseRing(p1->ring);
      } else {
        p2->hole = p1->hole;
        p2->enclosing = p1->enclosing;
        if (buildingTree_) reparentInside(p1, p2);
      }
    } else {
      p2->ring = nullptr;
      p2->lowestPoint = nullptr;
      p2->index = p1->index;
      p1->hole = h->hole;
      if (h == p2) p1->enclosing = p2->enclosing;
      p2->enclosing = p1;
      if (buildingTree_) reparentAll(p2, p1);
    }
  }
}

void PolyClip::cleanOutPolygon(PolyOutPolygon* polygon) {
  polygon->lowestPoint = nullptr;
  PolyOutPoint* last = nullptr;
  PolyOutPoint* pp = polygon->ring;
  auto strictlyBetween = [&](const VertexPoint& a, const VertexPoint& b, const VertexPoint& c) {
    if (samePoint(a, c) || samePoint(a, b) || samePoint(c, b)) return false;
    if (std::abs(a.x - c.x) > tolerance_.base) return (b.x > a.x) == (b.x < c.x);
    return (b.y > a.y) == (b.y < c.y);
  };
  size_t guard = 4 * outPoints_.size() + 8;
  for (;;) {
    if (pp->prev == pp || pp->prev == pp->next || guard-- == 0) {
      polygon->ring = nullptr;
      return;
    }
    if (samePoint(pp->point, pp->next->point) || samePoint(pp->point, pp->prev->point) ||
        (collinear(pp->prev->point, pp->point, pp->next->point) &&
         (!keepCollinear_ || !strictlyBetween(pp->prev->point, pp->point, pp->next->point)))) {
      last = nullptr;
      pp->prev->next = pp->next;
      pp->next->prev = pp->prev;
      pp = pp->prev;
    } else if (pp == last) {
      break;
    } else {
      if (!last) last = pp;
      pp = pp->next;
    }
  }
  polygon->ring = pp;
}

void PolyClip::cleanOutPolyline(PolyOutPolygon* polygon) {
  PolyOutPoint* pp = polygon->ring;
  PolyOutPoint* last = pp->prev;
  // The point before pp goes when the two are the same, so the walk's end stays in the ring:
  // moving the end back to that point would leave it out, and the walk would never stop.
  while (pp != last) {
    pp = pp->next;
    if (samePoint(pp->point, pp->prev->point)) {
      PolyOutPoint* gone = pp->prev;
      gone->prev->next = pp;
      pp->prev = gone->prev;
      if (gone == polygon->ring) polygon->ring = pp;
    }
  }
  if (pp == pp->prev) polygon->ring = nullptr;
}

void PolyClip::splitSelfTouching() {
  for (size_t i = 0; i < output_.size(); ++i) {
    PolyOutPolygon* p = output_[i];
    PolyOutPoint* op = p->ring;
    if (!op || p->open) continue;
    size_t guard = 4 * outPoints_.size() + 8;
    do {
      PolyOutPoint* op2 = op->next;
      while (op2 != p->ring && guard-- > 0) {
        if (samePoint(op->point, op2->point) && op2->next != op && op2->prev != op) {
          PolyOutPoint* op3 = op->prev;
          PolyOutPoint* op4 = op2->prev;
          op->prev = op4;
          op4->next = op;
          op2->prev = op3;
          op3->next = op2;
          p->ring = op;
          PolyOutPolygon* q = newOutPolygon();
          q->ring = op2;
          updateIndexes(q);
          if (containsRing(q->ring, p->ring)) {
            q->hole = !p->hole;
            q->enclosing = p;
            if (buildingTree_) reparentSplit(q, p);
          } else if (containsRing(p->ring, q->ring)) {
            q->hole = p->hole;
            p->hole = !q->hole;
            q->enclosing = p->enclosing;
            p->enclosing = q;
            if (buildingTree_) reparentSplit(p, q);
          } else {
            q->hole = p->hole;
            q->enclosing = p->enclosing;
            if (buildingTree_) reparentInside(p, q);
          }
          op2 = op;
        }
        op2 = op2->next;
      }
      op = op->next;
    } while (op != p->ring && guard > 0);
  }
}

int PolyClip::pointInRing(const VertexPoint& pt, PolyOutPoint* ring) const {
  const double t = tolerance_.base;
  int result = 0;
  PolyOutPoint* op = ring;
  double x0 = op->point.x, y0 = op->point.y;
  do {
    op = op->next;
    const double x1 = op->point.x, y1 = op->point.y;
    // Level with a corner, the point is on the ring only at that corner or along a level edge:
    // counted on it whenever level with any corner, a ring beside it at the same heights would
    // seem to hold it.
    if (std::abs(y1 - pt.y) <= t) {
      if (std::abs(x1 - pt.x) <= t || (std::abs(y0 - pt.y) <= t && ((x1 > pt.x) == (x0 < pt.x))))
        return -1;
    }
    if ((y0 < pt.y) != (y1 < pt.y)) {
      if (x0 >= pt.x - t) {
        if (x1 > pt.x) {
          result = 1 - result;
        } else {
          const double d = (x0 - pt.x) * (y1 - pt.y) - (x1 - pt.x) * (y0 - pt.y);
          if (std::abs(d) <= t) return -1;
          if ((d > 0) == (y1 > y0)) result = 1 - result;
        }
      } else if (x1 > pt.x) {
        const double d = (x0 - pt.x) * (y1 - pt.y) - (x1 - pt.x) * (y0 - pt.y);
        if (std::abs(d) <= t) return -1;
        if ((d > 0) == (y1 > y0)) result = 1 - result;
      }
    }
    x0 = x1;
    y0 = y1;
  } while (op != ring);
  return result;
}

bool PolyClip::ringHolds(PolyOutPoint* ring, const PolyOutPoint* point) const {
  PolyOutPoint* op = ring;
  do {
    if (op == point) return true;
    op = op->next;
  } while (op != ring);
  return false;
}

bool PolyClip::containsRing(PolyOutPoint* inner, PolyOutPoint* outer) const {
  PolyOutPoint* op = inner;
  do {
    const int r = pointInRing(op->point, outer);
    if (r >= 0) return r > 0;
    op = op->next;
  } while (op != inner);
  // Every corner on the other ring does not make it inside: a piece split off at corners it
  // shares with the rest would count as a hole and be turned over, so the edge midpoints decide.
  do {
    const VertexPoint mid((op->point.x + op->next->point.x) / 2,
                          (op->point.y + op->next->point.y) / 2);
    const int r = pointInRing(mid, outer);
    if (r >= 0) return r > 0;
    op = op->next;
  } while (op != inner);
  return true;
}

void PolyClip::buildChains(ClipChainList& list) {
  for (PolyOutPolygon* p : output_) {
    if (!p->ring) continue;
    PolyOutPoint* start = p->ring->prev;
    int32_t count = 0;
    PolyOutPoint* q = start;
    do {
      ++count;
      q = q->prev;
    } while (q != start);
    if (count < 2) continue;
    ClipChain* chain = pools().newChain();
    chain->flags = ClipChain::kClosednessKnown | (p->open ? 0u : ClipChain::kClosed);
    q = start;
    for (int32_t k = 0; k < count; ++k) {
      ClipVertex* v = pools().newVertex(q->point.x, q->point.y, q->point.z);
      assignRef(v->data, q->point.data);
      assignRef(v->crossing, q->point.crossing);
      chain->appendVertex(v);
      q = q->prev;
    }
    list.append(chain);
  }
}

void PolyClip::buildTree(PolyTree& tree) {
  tree.clear();
  ScanlineStorage& s = pools().scanlineStorage();
  for (PolyOutPolygon* p : output_) {
    p->treeNode = nullptr;
    int32_t count = 0;
    if (p->ring) {
      PolyOutPoint* q = p->ring;
      do {
        ++count;
        q = q->next;
      } while (q != p->ring);
    }
    if ((p->open && count < 2) || (!p->open && count < 3)) continue;
    // The enclosing polygon must have points and the opposite hole state.
    if (p->enclosing && (p->enclosing->hole == p->hole || !p->enclosing->ring)) {
      PolyOutPolygon* e = p->enclosing;
      while (e && (e->hole == p->hole || !e->ring))
        e = e->enclosing;
      p->enclosing = e;
    }
    PolyNodeRecord* node = s.nodes.acquire();
    tree.nodeList.push_back(node);
    p->treeNode = node;
    PolyOutPoint* q = p->ring->prev;
    for (int32_t k = 0; k < count; ++k) {
      ClipVertex* v = pools().newVertex(q->point.x, q->point.y, q->point.z);
      assignRef(v->data, q->point.data);
      assignRef(v->crossing, q->point.crossing);
      node->outline.appendVertex(v);
      q = q->prev;
    }
  }
  for (PolyOutPolygon* p : output_) {
    if (!p->treeNode) continue;
    if (p->open) {
      p->treeNode->openPath = true;
      tree.attachChild(p->treeNode);
    } else if (p->enclosing && p->enclosing->treeNode) {
      p->enclosing->treeNode->attachChild(p->treeNode);
    } else {
      tree.attachChild(p->treeNode);
    }
  }
}

void PolyClip::releaseOutput() {
  ScanlineStorage& s = pools().scanlineStorage();
  for (PolyOutPoint* p : outPoints_)
    s.outPoints.release(p);
  outPoints_.clear();
  for (PolyOutPolygon* p : output_)
    s.outPolygons.release(p);
  output_.clear();
}

bool PolyClip::runOperation(PolyClipOp op, PolyFillRule subjectRule, PolyFillRule clipRule,
                            bool tree) {
  op_ = op;
  subjectRule_ = subjectRule;
  clipRule_ = clipRule;
  buildingTree_ = tree;
  outOfMemory_ = false;
  return runSweep();
}

bool PolyClip::clipToChains(PolyClipOp op, ClipChainList& output, PolyFillRule subjectRule,
                            PolyFillRule clipRule) {
  if (executing_) return false;
  if (openInput_) fail("PolyTree structure required for open path clipping.");
  executing_ = true;
  output.clear();
  bool ok = false;
  try {
    ok = runOperation(op, subjectRule, clipRule, false);
    if (ok) buildChains(output);
  } catch (const KvError& error) {
    output.clear();
    releaseOutput();
    executing_ = false;
    if (error.resultCode() == eOutOfMemory) throw KvError(eOutOfMemory);
    throw;
  }
  releaseOutput();
  executing_ = false;
  // A run that ran out of records has not clipped: the caller hears of it rather than taking
  // the missing result for an empty one.
  if (outOfMemory_) throw KvError(eOutOfMemory);
  return ok;
}

bool PolyClip::clipToTree(PolyClipOp op, PolyTree& tree, PolyFillRule subjectRule,
                          PolyFillRule clipRule) {
  if (executing_) return false;
  executing_ = true;
  bool ok = false;
  try {
    ok = runOperation(op, subjectRule, clipRule, true);
    if (ok) buildTree(tree);
  } catch (const KvError&) {
    // A tree left half built is no result: it goes.
    tree.clear();
    releaseOutput();
    executing_ = false;
    throw;
  }
  releaseOutput();
  executing_ = false;
  if (outOfMemory_) throw KvError(eOutOfMemory);
  return ok;
}

bool PolyClip::simplifyChains(ClipChainList& list, PolyFillRule rule) {
  const bool previous = simpleRings_;
  simpleRings_ = true;
  bool ok = false;
  try {
    clear();
    loadChains(list, kRoleSubject, true);
    ok = clipToChains(kOpUnion, list, rule, rule);
  } catch (...) {
    simpleRings_ = previous;
    throw;
  }
  simpleRings_ = previous;
  return ok;
}

}  // namespace ExClip
