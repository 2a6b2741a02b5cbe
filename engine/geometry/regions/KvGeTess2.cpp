#include "KvGeTess2.h"

#include <algorithm>

#include "KvGeTess2Store.h"

namespace {

using Core = kvgetess::Core<kvgetess::HolderStore>;

}  // namespace

template <class Node>
KvGeTess2::OptimizedHolder::Pool<Node>::Pool(int32_t size)
    : blockSize(size < kMinBlockSize ? kMinBlockSize : size) {
  firstBlock = new Node[size_t(blockSize)]();
}

template <class Node>
KvGeTess2::OptimizedHolder::Pool<Node>::~Pool() {
  delete[] firstBlock;
  for (Node* block : moreBlocks) delete[] block;
}

template <class Node>
Node* KvGeTess2::OptimizedHolder::Pool<Node>::take() {
  if (used == blockSize) {
    Node* block = new Node[size_t(blockSize)]();
    try {
      moreBlocks.push_front(block);
    } catch (...) {
      delete[] block;
      throw;
    }
    usingFirstBlock = false;
    used = 0;
  }
  Node* block = usingFirstBlock ? firstBlock : moreBlocks.front();
  return &block[used++];
}

KvGeTess2::OptimizedHolder::OptimizedHolder(int32_t vertexBlockSize, int32_t contourBlockSize)
    : vertices_(vertexBlockSize), contours_(contourBlockSize) {}

KvGeTess2::OptimizedHolder::~OptimizedHolder() = default;

KvGeTess2::Vertex* KvGeTess2::OptimizedHolder::newVertex() { return vertices_.take(); }

KvGeTess2::Contour* KvGeTess2::OptimizedHolder::newContour() {
  Contour* c = contours_.take();
  c->holder = this;
  return c;
}

KvGeTess2::Contour* KvGeTess2::Contour::create(const void* points, bool points2d,
                                               MemoryHolder& holder) {
  Contour* c = holder.newContour();
  c->holder = &holder;
  c->points = points;
  c->flags = points2d ? kvgetess::kPoints2d : 0;
  return c;
}

KvGeTess2::Vertex* KvGeTess2::Contour::appendVertex(int32_t index, int32_t edgeAttribute) {
  return Core::appendVertex(*this, index, edgeAttribute);
}

KvGeTess2::Contour* KvGeTess2::Contour::copyChain(bool wholeChain) const {
  Contour* first = nullptr;
  Contour* last = nullptr;
  for (const Contour* c = this; c; c = wholeChain ? c->next : nullptr) {
    Contour* copy = create(c->points, (c->flags & kvgetess::kPoints2d) != 0, *holder);
    copy->flags = copy->flags | (c->flags & kvgetess::kPositive);
    copy->tolerance = c->tolerance;
    if (c->head) {
      const Vertex* v = c->head;
      do {
        copy->appendVertex(v->index, v->edgeAttribute);
        v = v->next;
      } while (v != c->head);
    }
    if (last)
      last->next = copy;
    else
      first = copy;
    last = copy;
  }
  return first;
}

KvGeTess2::Contour* KvGeTess2::Contour::tessellate(int options, double tol) {
  Contour* work = (options & 1) ? copyChain(true) : this;
  Core::run(*work, extentSize(), options, tol);
  return work;
}

void KvGeTess2::Contour::removeCoincidentVertices(double tol) {
  Core::removeCoincidentVertices(*this, tol);
}
void KvGeTess2::Contour::absorbContour(Vertex* own, Contour& other, Vertex* otherVertex) {
  Core::absorbContour(*this, own, other, otherVertex);
}
void KvGeTess2::Contour::splitByDiagonal(Vertex* v, Vertex* w) {
  Core::splitByDiagonal(*this, v, w);
}
bool KvGeTess2::Contour::splitAtTouchingVertex() { return Core::splitAtTouchingVertex(*this); }
KvGeTess2::Vertex* KvGeTess2::Contour::findPartnerVertex(Vertex* origin, KvArray<RayHit>& hits,
                                                         bool chainMode) {
  return Core::findPartnerVertex(*this, origin, hits, chainMode);
}
bool KvGeTess2::Contour::mergeHoles(double diagonal, double tol) {
  return Core::mergeHoles(*this, diagonal, tol);
}
void KvGeTess2::Contour::decomposeConvex(double diagonal) {
  Core::decomposeConvex(*this, diagonal);
}
double KvGeTess2::Contour::signedArea(double* errorBound, double t, bool relative) const {
  return Core::signedArea(*this, errorBound, t, relative);
}
double KvGeTess2::Contour::extentSize() const { return Core::extentSize(*this); }
bool KvGeTess2::Contour::isTriangle() const { return Core::isTriangle(*this); }
bool KvGeTess2::Contour::isDegenerate() const { return Core::isDegenerate(*this); }
int32_t KvGeTess2::Contour::vertexCount() const { return Core::vertexCount(*this); }

bool KvGeTess2::appendTriangles(const Contour* chain, KvArray<int32_t>& result) {
  return Core::fan(chain, result);
}

bool KvGeTess2::triangulateFaces(const KvGePoint2d* points, int32_t pointCount,
                                 const int32_t* faceList, int32_t faceListLength,
                                 KvArray<int32_t>& result, double tol) {
  // Sized as the simplifier sizes it, 3n - 3 vertices and 2n - 2 contours for n entries, with
  // one block capped: a longer list takes further blocks as it needs them.
  const int64_t n = faceListLength > 0 ? faceListLength : 0;
  const auto block = [](int64_t size) { return int32_t(std::min<int64_t>(size, 1 << 16)); };
  OptimizedHolder holder(block(3 * n - 3), block(2 * n - 2));
  return Core::triangulateFaces(points ? pointCount : 0, faceList, faceListLength, result, tol,
                                [&] { return Contour::create(points, true, holder); });
}
