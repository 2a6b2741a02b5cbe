#include "wrVertexMerger.h"

#include <algorithm>
#include <cmath>
#include <limits>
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

// Grid steps beyond this are taken as this one: a double this large is a whole number, and its
// cell still holds every vertex that rounds there.
constexpr double kLargestStep = 4611686018427387904.0;  // 2^62

}  // namespace

wrWeldGrid::wrWeldGrid(int32_t dimensions, double cellSize)
    : dimensions_(dimensions == 2 ? 2 : 3), cellSize_(cellSize) {}

size_t wrWeldGrid::CellHash::operator()(const Cell& cell) const {
  uint64_t h = 0x9e3779b97f4a7c15ull;
  for (const int64_t a : cell.at) {
    h ^= uint64_t(a) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    h *= 0xff51afd7ed558ccdull;
  }
  return size_t(h ^ (h >> 32));
}

int64_t wrWeldGrid::step(double coordinate) const {
  const double q = std::floor(coordinate / cellSize_);
  if (!(q > -kLargestStep)) return int64_t(-kLargestStep);
  if (!(q < kLargestStep)) return int64_t(kLargestStep);
  return int64_t(q);
}

void wrWeldGrid::add(const double* coordinates, int32_t vertex) {
  Cell cell;
  for (int32_t axis = 0; axis < dimensions_; ++axis)
    cell.at[axis] = step(coordinates[axis]);
  const int32_t entry = int32_t(entries_.size());
  auto [slot, added] = newest_.try_emplace(cell, entry);
  entries_.push_back({vertex, added ? -1 : slot->second});
  slot->second = entry;
}

void wrWeldGrid::collect(const double* coordinates, double radius,
                         std::vector<int32_t>& out) const {
  if (!(radius >= 0.0)) return;
  const auto chain = [&](int32_t entry) {
    for (; entry >= 0; entry = entries_[size_t(entry)].previous)
      out.push_back(entries_[size_t(entry)].vertex);
  };
  // An unbounded box meets every cell.
  if (radius == std::numeric_limits<double>::infinity()) {
    for (const auto& entry : newest_)
      chain(entry.second);
    return;
  }
  // The callers' boxes are narrower than a cell, so each axis spans one cell or two (three where
  // rounding puts an end just past a cell's side).
  int64_t low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
  for (int32_t axis = 0; axis < dimensions_; ++axis) {
    low[axis] = step(coordinates[axis] - radius);
    high[axis] = step(coordinates[axis] + radius);
  }
  Cell cell;
  for (int64_t x = low[0]; x <= high[0]; ++x)
    for (int64_t y = low[1]; y <= high[1]; ++y)
      for (int64_t z = low[2]; z <= high[2]; ++z) {
        cell.at[0] = x;
        cell.at[1] = y;
        cell.at[2] = z;
        const auto found = newest_.find(cell);
        if (found != newest_.end()) chain(found->second);
      }
}

namespace {
// Queries reach twice the tolerance, so that no vertex within it is missed by the rounding of
// the box. Cells four times as wide as the box leave most boxes inside one cell on each axis,
// and only vertices that nearly coincide ever share a cell.
double weldCellSize(double tolerance) { return tolerance > 0.0 ? 16.0 * tolerance : 1.0; }
}  // namespace

wrVertexMerger::wrVertexMerger(double tolerance, int32_t blockSize)
    : vertices_(blockSize),
      grid2d_(2, weldCellSize(tolerance)),
      grid3d_(3, weldCellSize(tolerance)),
      tolerance_(tolerance) {}

wrVertexMerger::~wrVertexMerger() = default;

namespace {
bool finitePoint(const KvGePoint3d& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}
}  // namespace

void wrVertexMerger::candidates(const wrWeldGrid& grid, const double* coordinates) {
  candidates_.clear();
  grid.collect(coordinates, 2.0 * tolerance_, candidates_);
  std::sort(candidates_.begin(), candidates_.end());
  candidates_.erase(std::unique(candidates_.begin(), candidates_.end()), candidates_.end());
}

void wrVertexMerger::movePoint(SrfTess::KvSiEntityVertex& vertex, const KvGePoint3d& point) {
  if (vertex.point.x == point.x && vertex.point.y == point.y && vertex.point.z == point.z) return;
  vertex.point = point;
  if (!finitePoint(point)) return;
  const double at[3] = {point.x, point.y, point.z};
  grid3d_.add(at, vertex.index);
}

int32_t wrVertexMerger::findOrAdd(const KvGePoint3d& point, const KvGePoint2d& uv,
                                  bool updateOn3dHit, bool updateOn2dHit,
                                  const KvGeVector3d& normal) {
  const double tol2 = tolerance_ * tolerance_;
  // A point that is no number is near no other: it is neither searched for nor placed in a grid.
  const bool inPlane2d = std::isfinite(uv.x) && std::isfinite(uv.y);
  const bool inSpace3d = finitePoint(point);
  const double at2d[2] = {uv.x, uv.y};
  const double at3d[3] = {point.x, point.y, point.z};

  SrfTess::VxFinder inPlane(&point, &uv, &normal, true);
  if (inPlane2d) {
    candidates(grid2d_, at2d);
    for (const int32_t c : candidates_)
      inPlane.acceptEntity(byIndex_[size_t(c)], false);
  }
  if (inPlane.match && inPlane.matchDist2 <= tol2) {
    if (updateOn2dHit) movePoint(*inPlane.match, point);
    return inPlane.match->index;
  }

  SrfTess::VxFinder inSpace(&point, &uv, &normal, false);
  if (inSpace3d) {
    candidates(grid3d_, at3d);
    for (const int32_t c : candidates_)
      inSpace.acceptEntity(byIndex_[size_t(c)], false);
  }
  if (inSpace.match && inSpace.matchDist2 <= tol2) {
    if (updateOn3dHit) movePoint(*inSpace.match, point);
    return inSpace.match->index;
  }

  const int32_t index = vertices_.count();
  SrfTess::KvSiEntityVertex& vertex = vertices_.at(vertices_.appendOne());
  byIndex_.push_back(&vertex);
  vertex.point = point;
  vertex.uv = uv;
  vertex.index = index;
  vertex.normal = normal;
  if (inSpace.nearest && inSpace.nearestDist2 <= tol2) {
    vertex.mergedInto =
        inSpace.nearest->mergedInto >= 0 ? inSpace.nearest->mergedInto : inSpace.nearest->index;
  }
  if (inSpace3d) grid3d_.add(at3d, index);
  if (inPlane2d) grid2d_.add(at2d, index);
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
