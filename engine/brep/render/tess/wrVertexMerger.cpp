#include "wrVertexMerger.h"

#include <cmath>
#include <new>

#include "KvError.h"
#include "KvResult.h"

namespace SrfTess {

void setToUnion(KvGeExtents3d& box, const KvGePoint3d& a, const KvGePoint3d& b) {
  auto low = [](double p, double q) { return p < q ? p : q; };
  auto high = [](double p, double q) { return p > q ? p : q; };
  box.minPoint = KvGePoint3d(low(a.x, b.x), low(a.y, b.y), low(a.z, b.z));
  box.maxPoint = KvGePoint3d(high(a.x, b.x), high(a.y, b.y), high(a.z, b.z));
}

bool KvSiShapeVertex::enclosesBox(const KvGeExtents3d&, bool, const KvGeTolerance&) const {
  return false;
}

bool KvSiShapeVertex::touchesBox(const KvGeExtents3d& box, bool, const KvGeTolerance&) const {
  for (int32_t i = 0; i < 3; ++i) {
    const double c = center[i];
    if (!(box.minPoint[i] - radius <= c && c <= box.maxPoint[i] + radius)) return false;
  }
  return true;
}

bool KvSiEntitySegment::boundingBox(KvGeExtents3d& out) const {
  out = box;
  return true;
}

bool KvSiEntitySegment::enclosesBox(const KvGeExtents3d&, bool, const KvGeTolerance&) const {
  return false;
}

bool KvSiEntitySegment::touchesBox(const KvGeExtents3d& other, bool, const KvGeTolerance&) const {
  return box.intersectBox(other) != KvGeExtents2d::kApart;
}

bool KvSiEntityVertex::boundingBox(KvGeExtents3d& out) const {
  const KvGePoint3d at = (mode2d && *mode2d) ? KvGePoint3d(uv.x, uv.y, 0.0) : point;
  out = KvGeExtents3d(at, at);
  return true;
}

void VxFinder::acceptEntity(KvSiEntity* entity, bool) {
  auto* vertex = static_cast<KvSiEntityVertex*>(entity);
  double d2 = 0.0;
  if (mode2d) {
    const double du = uv->x - vertex->uv.x, dv = uv->y - vertex->uv.y;
    d2 = du * du + dv * dv;
  } else {
    const double dx = point->x - vertex->point.x, dy = point->y - vertex->point.y,
                 dz = point->z - vertex->point.z;
    d2 = dx * dx + dy * dy + dz * dz;
  }
  if (!(d2 < nearestDist2)) return;
  nearestDist2 = d2;
  nearest = vertex;
  const KvGeVector3d& n = vertex->normal;
  if (std::fabs(normal->x - n.x) <= 0.1 && std::fabs(normal->y - n.y) <= 0.1 &&
      std::fabs(normal->z - n.z) <= 0.1) {
    match = vertex;
    matchDist2 = d2;
  }
}

}  // namespace SrfTess

wrVertexBlock::wrVertexBlock(int32_t size)
    : vertices(new (std::nothrow) SrfTess::KvSiEntityVertex[size]) {
  if (!vertices) throw KvError(eOutOfMemory);
}

wrVertexBlockStore::wrVertexBlockStore(int32_t blockSize)
    : blockSize_(blockSize > 0 ? blockSize : 16) {}

wrVertexBlockStore::~wrVertexBlockStore() {
  while (newest_) {
    wrVertexBlock* previous = newest_->previous;
    delete newest_;
    newest_ = previous;
  }
}

void wrVertexBlockStore::grow(int32_t n) {
  if (n <= 0) return;
  if (n > INT32_MAX - count_) throw KvError(eOutOfMemory);
  while (n > 0) {
    if (!newest_ || newest_->used == blockSize_) {
      auto* block = new (std::nothrow) wrVertexBlock(blockSize_);
      if (!block) throw KvError(eOutOfMemory);
      block->previous = newest_;
      if (newest_)
        newest_->next = block;
      else
        first_ = block;
      newest_ = block;
      ++blockCount_;
    }
    const int32_t take = std::min(n, blockSize_ - newest_->used);
    for (int32_t i = 0; i < take; ++i)
      newest_->vertices[newest_->used + i] = SrfTess::KvSiEntityVertex();
    newest_->used += take;
    count_ += take;
    n -= take;
  }
}

void wrVertexBlockStore::shrink(int32_t n) {
  if (n <= 0) return;
  if (n > count_) n = count_;
  count_ -= n;
  while (n > 0 && newest_) {
    if (n >= newest_->used) {
      n -= newest_->used;
      wrVertexBlock* previous = newest_->previous;
      delete newest_;
      --blockCount_;
      newest_ = previous;
      if (newest_)
        newest_->next = nullptr;
      else
        first_ = nullptr;
    } else {
      newest_->used -= n;
      n = 0;
    }
  }
}

wrVertexStorePosition wrVertexBlockStore::appendOne() {
  grow(1);
  return {newest_, newest_->used - 1};
}

SrfTess::KvSiEntityVertex& wrVertexBlockStore::at(const wrVertexStorePosition& position) {
  if (!position.block || position.slot < 0 || position.slot >= position.block->used)
    throw KvError(eInvalidIndex);
  return position.block->vertices[position.slot];
}

namespace {
// Both indexes as the weld table uses them: no flags, no expected count, depth 30, 30 per node.
KvSiSpatialIndexPtr createWeldIndex() { return kvsiCreateIndex(0, 0, 30, 30, 1e-10); }
}  // namespace

wrVertexMerger::wrVertexMerger(double tolerance, int32_t blockSize)
    : index3d_(createWeldIndex()),
      index2d_(createWeldIndex()),
      vertices_(blockSize),
      tolerance_(tolerance) {}

wrVertexMerger::~wrVertexMerger() {
  // The indexes point into the store: they go first.
  index3d_.release();
  index2d_.release();
}

namespace {
bool finitePoint(const KvGePoint3d& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}
}  // namespace

int32_t wrVertexMerger::findOrAdd(const KvGePoint3d& point, const KvGePoint2d& uv,
                                  bool updateOn3dHit, bool updateOn2dHit,
                                  const KvGeVector3d& normal) {
  const double tol2 = tolerance_ * tolerance_;
  // A point that is no number is near no other: it is neither searched for nor indexed, since an
  // index keeps entities without a usable box in a list that every later query walks.
  const bool inPlane2d = std::isfinite(uv.x) && std::isfinite(uv.y);
  const bool inSpace3d = finitePoint(point);

  mode2d_ = true;
  SrfTess::VxFinder inPlane(&point, &uv, &normal, true);
  if (inPlane2d) {
    index2d_->visitEntities(SrfTess::KvSiShapeVertex(KvGePoint3d(uv.x, uv.y, 0.0), tolerance_),
                            inPlane);
  }
  if (inPlane.match && inPlane.matchDist2 <= tol2) {
    if (updateOn2dHit) inPlane.match->point = point;
    return inPlane.match->index;
  }

  mode2d_ = false;
  SrfTess::VxFinder inSpace(&point, &uv, &normal, false);
  if (inSpace3d)
    index3d_->visitEntities(SrfTess::KvSiShapeVertex(point, 100.0 * tolerance_), inSpace);
  if (inSpace.match && inSpace.matchDist2 <= tol2) {
    if (updateOn3dHit) inSpace.match->point = point;
    return inSpace.match->index;
  }

  const int32_t index = vertices_.count();
  SrfTess::KvSiEntityVertex& vertex = vertices_.at(vertices_.appendOne());
  vertex.point = point;
  vertex.uv = uv;
  vertex.index = index;
  vertex.mode2d = &mode2d_;
  vertex.normal = normal;
  if (inSpace.nearest && inSpace.nearestDist2 <= tol2) {
    vertex.mergedInto =
        inSpace.nearest->mergedInto >= 0 ? inSpace.nearest->mergedInto : inSpace.nearest->index;
  }
  mode2d_ = false;
  if (inSpace3d) index3d_->addEntity(&vertex);
  mode2d_ = true;
  if (inPlane2d) index2d_->addEntity(&vertex);
  return index;
}

void wrVertexMerger::exportVertices(KvArray<KvGePoint3d>& points,
                                    KvArray<int32_t>& mergedInto) const {
  points.resize(vertices_.count());
  mergedInto.resize(vertices_.count());
  KvGePoint3d* p = points.beginWritable();
  int32_t* m = mergedInto.beginWritable();
  int32_t i = 0;
  vertices_.forEach([&](const SrfTess::KvSiEntityVertex& vertex) {
    p[i] = vertex.point;
    m[i] = vertex.mergedInto;
    ++i;
  });
}
