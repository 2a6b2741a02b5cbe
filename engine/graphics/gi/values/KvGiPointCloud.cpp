#include "KvGiPointCloud.h"

#include "KvGeBoundBlock3d.h"

KvGiPointCloudFilter::~KvGiPointCloudFilter() = default;

bool KvGiPointCloudFilter::applyToPoints(KvGiPointCloudComponents&, uint32_t&) const {
  return true;
}

bool KvGiPointCloudFilter::applyToBoundBlock(KvGeBoundBlock3d&) const { return true; }

KvGeMatrix3d& KvGiPointCloudFilter::applyToTransform(KvGeMatrix3d& matrix) const {
  return matrix;
}

bool KvGiPointCloudFilter::filterBoundBlock(KvGeBoundBlock3d& block) const {
  if (predecessor && !predecessor->filterBoundBlock(block)) return false;
  return applyToBoundBlock(block);
}

KvGiPointCloudReceiver::~KvGiPointCloudReceiver() = default;

bool KvGiPointCloudExtentsReceiver::addPoints(const KvGiPointCloudComponents& components,
                                              uint32_t count, uint32_t) {
  if (!components.points) return true;
  KvGePoint3d& lo = extents.minPoint;
  KvGePoint3d& hi = extents.maxPoint;
  for (uint32_t i = 0; i < count; ++i) {
    const KvGePoint3d& p = components.points[i];
    // Invalid in any one axis is invalid as a whole: the point becomes the box.
    if (lo.x > hi.x || lo.y > hi.y || lo.z > hi.z) {
      lo = hi = p;
      continue;
    }
    if (p.x <= lo.x) lo.x = p.x;
    if (p.y <= lo.y) lo.y = p.y;
    if (p.z <= lo.z) lo.z = p.z;
    if (p.x >= hi.x) hi.x = p.x;
    if (p.y >= hi.y) hi.y = p.y;
    if (p.z >= hi.z) hi.z = p.z;
  }
  return true;
}

bool KvGiPointCloudXformFilter::applyToPoints(KvGiPointCloudComponents& components,
                                              uint32_t& count) const {
  // A count beyond what an array can hold cannot be a batch anyone delivered whole.
  if (count > uint32_t(INT32_MAX)) return false;
  const int32_t n = int32_t(count);
  const bool withNormals = components.normals != nullptr;
  if (n == 0 || !components.points) {
    components.points = nullptr;
    components.normals = nullptr;
    return n == 0;
  }
  points_.resize(n);
  KvGePoint3d* points = points_.writableData();
  KvGeVector3d* normals = nullptr;
  if (withNormals) {
    normals_.resize(n);
    normals = normals_.writableData();
  }
  for (int32_t i = 0; i < n; ++i) {
    points[i] = components.points[i];
    points[i].applyMatrix(transform);
    if (normals) {
      normals[i] = components.normals[i];
      normals[i].applyMatrix(transform);
    }
  }
  components.points = points;
  components.normals = normals;
  return true;
}

bool KvGiPointCloudXformFilter::applyToBoundBlock(KvGeBoundBlock3d& block) const {
  block.transformBy(transform);
  return true;
}

KvGeMatrix3d& KvGiPointCloudXformFilter::applyToTransform(KvGeMatrix3d& matrix) const {
  return matrix.multiplyLeft(transform);
}
