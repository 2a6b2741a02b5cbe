#ifndef KV_GI_POINT_CLOUD_H
#define KV_GI_POINT_CLOUD_H

// Point clouds reach the geometry as one object that delivers its points in batches to a
// receiver; filters on the way may change each batch, the cloud's bound block and its transform.
// The clouds themselves come from the application: the engine has only receivers and filters.

#include <cstdint>

#include "KvArray.h"
#include "KvGeExtents3d.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

class KvCmEntityColor;
class KvGeBoundBlock3d;

// One batch: arrays of equal length, the count beside the record. Only the points are always
// there.
struct KvGiPointCloudComponents {
  const KvGePoint3d* points = nullptr;
  const KvCmEntityColor* colors = nullptr;
  const uint32_t* transparencies = nullptr;
  const KvGeVector3d* normals = nullptr;
};

KV_RX_DECLARE_INTERFACE(KvGiPointCloud, KvRxObject)

// A step between a cloud and its receiver. The predecessor acts before this filter.
class KvGiPointCloudFilter : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiPointCloudFilter)
 public:
  ~KvGiPointCloudFilter() override;
  // May point the record at other arrays and change the count; false drops the batch.
  virtual bool applyToPoints(KvGiPointCloudComponents& components, uint32_t& count) const;
  // False rejects the block.
  virtual bool applyToBoundBlock(KvGeBoundBlock3d& block) const;
  virtual KvGeMatrix3d& applyToTransform(KvGeMatrix3d& matrix) const;

  // The predecessor's chain first and this filter last; the first refusal stops it.
  bool filterBoundBlock(KvGeBoundBlock3d& block) const;

  KvSmartPtr<KvGiPointCloudFilter> predecessor;
};

// Where a cloud delivers its batches.
class KvGiPointCloudReceiver : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiPointCloudReceiver)
 public:
  ~KvGiPointCloudReceiver() override;
  // True to go on. The third argument is the cloud's own and is not read here.
  virtual bool addPoints(const KvGiPointCloudComponents& components, uint32_t count,
                         uint32_t extra) = 0;

  KvSmartPtr<KvGiPointCloudFilter> filter;
};

// Accumulates the extents of every point it receives; starts invalid (1e20 above -1e20).
class KvGiPointCloudExtentsReceiver : public KvGiPointCloudReceiver {
  KV_RX_DECLARE_MEMBERS(KvGiPointCloudExtentsReceiver)
 public:
  bool addPoints(const KvGiPointCloudComponents& components, uint32_t count,
                 uint32_t extra) override;

  KvGeExtents3d extents;
};

// Transforms points as points and normals as vectors (no translation, no normalisation) into
// arrays of its own, valid until the next batch.
class KvGiPointCloudXformFilter : public KvGiPointCloudFilter {
  KV_RX_DECLARE_MEMBERS(KvGiPointCloudXformFilter)
 public:
  bool applyToPoints(KvGiPointCloudComponents& components, uint32_t& count) const override;
  bool applyToBoundBlock(KvGeBoundBlock3d& block) const override;
  // The filter's transform times the matrix.
  KvGeMatrix3d& applyToTransform(KvGeMatrix3d& matrix) const override;

  KvGeMatrix3d transform;

 private:
  mutable KvArray<KvGePoint3d> points_;
  mutable KvArray<KvGeVector3d> normals_;
};

#endif  // KV_GI_POINT_CLOUD_H
