#include "KvGiPointCloud.h"

#include "KvGiConveyorGeometry.h"

void KvGiPointCloudReceiver::setFilter(KvGiPointCloudFilter* filter) { filter_ = filter; }

void KvGiPointCloudFilter::setPredecessor(KvGiPointCloudFilter* filter) {
  // A filter that became its own predecessor would recurse without end in every chain walk.
  for (KvGiPointCloudFilter* f = filter; f; f = f->predecessor())
    if (f == this) return;
  predecessor_ = filter;
}

bool KvGiPointCloudFilter::filterBoundBlock(KvGeBoundBlock3d& block) {
  if (predecessor_ && !predecessor_->filterBoundBlock(block)) return false;
  return applyToBoundBlock(block);
}

bool KvGiPointCloudFilter::filterPoints(KvGiPointCloudComponents& batch, int32_t& count) {
  if (predecessor_ && !predecessor_->filterPoints(batch, count)) return false;
  return applyToPoints(batch, count);
}

KvSmartPtr<KvGiPointCloudExtentsReceiver> KvGiPointCloudExtentsReceiver::createInstance() {
  return KvSmartPtr<KvGiPointCloudExtentsReceiver>(
      KvRxObjectImpl<KvGiPointCloudExtentsReceiver>::createObject());
}

bool KvGiPointCloudExtentsReceiver::addPoints(const KvGiPointCloudComponents& batch, int32_t count,
                                              int32_t) {
  if (!batch.points) return true;
  for (int32_t i = 0; i < count; ++i)
    extents_.include(batch.points[i]);
  return true;
}

KvSmartPtr<KvGiPointCloudXformFilter> KvGiPointCloudXformFilter::createInstance() {
  return KvSmartPtr<KvGiPointCloudXformFilter>(
      KvRxObjectImpl<KvGiPointCloudXformFilter>::createObject());
}

bool KvGiPointCloudXformFilter::applyToPoints(KvGiPointCloudComponents& batch, int32_t& count) {
  const int32_t n = count > 0 && batch.points ? count : 0;
  const bool withNormals = batch.normals != nullptr;
  points_.resize(n);
  if (withNormals) normals_.resize(n);
  KvGePoint3d* points = points_.writableData();
  KvGeVector3d* normals = withNormals ? normals_.writableData() : nullptr;
  for (int32_t i = 0; i < n; ++i) {
    points[i] = batch.points[i];
    points[i].applyMatrix(transform_);
    if (normals) {
      normals[i] = batch.normals[i];
      normals[i].applyMatrix(transform_);
    }
  }
  batch.points = points;
  batch.normals = normals;
  return true;
}

bool KvGiPointCloudXformFilter::applyToBoundBlock(KvGeBoundBlock3d& block) {
  block.transformBy(transform_);
  return true;
}

KvGeMatrix3d& KvGiPointCloudXformFilter::applyToTransform(KvGeMatrix3d& matrix) {
  return matrix.multiplyLeft(transform_);
}

KvRxObjectPtr kvgiConstructPointCloudExtentsReceiver() {
  return KvGiPointCloudExtentsReceiver::createInstance();
}

KvRxObjectPtr kvgiConstructPointCloudXformFilter() {
  return KvGiPointCloudXformFilter::createInstance();
}

void kvgiPointCloudThroughTransform(KvGiConveyorGeometry& destination, const KvGiPointCloud& cloud,
                                    const KvGiPointCloudFilter* filter,
                                    const KvGeMatrix3d& matrix) {
  // Made through the class object while it is registered, so that a replacement class serves.
  KvSmartPtr<KvGiPointCloudXformFilter> xform;
  if (KvRxClass* c = KvGiPointCloudXformFilter::staticClass())
    xform = KvGiPointCloudXformFilter::cast(c->newInstance().get());
  if (!xform) xform = KvGiPointCloudXformFilter::createInstance();
  xform->transform() = matrix;
  xform->setPredecessor(const_cast<KvGiPointCloudFilter*>(filter));
  destination.pointCloudProc(cloud, xform.get());
}
