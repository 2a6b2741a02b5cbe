#ifndef KV_GI_POINT_CLOUD_H
#define KV_GI_POINT_CLOUD_H

// Point clouds as drawables hand them over: the cloud decides how many points it delivers and
// sends them in batches to a receiver; a chain of filters may change each batch and the cloud's
// bounds on the way. No cloud is implemented here: clouds come from the application.

#include <cstdint>

#include "KvArray.h"
#include "KvCmEntityColor.h"
#include "KvGeBoundBlock3d.h"
#include "KvGeExtents3d.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

class KvGiConveyorGeometry;
class KvGiViewport;
class KvGiPointCloudFilter;

// One batch: arrays of one length (the count travels beside the record). Only the points are
// always there.
struct KvGiPointCloudComponents {
  const KvGePoint3d* points = nullptr;
  const KvCmEntityColor* colors = nullptr;
  const KvCmTransparency* transparencies = nullptr;
  const KvGeVector3d* normals = nullptr;
};

class KvGiPointCloudReceiver : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiPointCloudReceiver)
 public:
  // True to have the cloud go on with the next batch.
  virtual bool addPoints(const KvGiPointCloudComponents& batch, int32_t count,
                         int32_t /*reserved*/) {
    (void)batch;
    (void)count;
    return true;
  }
  KvGiPointCloudFilter* filter() const { return filter_.get(); }
  void setFilter(KvGiPointCloudFilter* filter);

 protected:
  KvSmartPtr<KvGiPointCloudFilter> filter_;
};

class KvGiPointCloud : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiPointCloud)
 public:
  // Handed unchanged to traverse; its meaning is the cloud's.
  virtual int32_t displayLevel(const KvGiViewport* viewport, int32_t pointSize) const = 0;
  virtual KvGeMatrix3d transform() const = 0;
  virtual int32_t pointSize() const = 0;
  // False when the cloud has no bound block (then extents are asked).
  virtual bool boundBlock(KvGeBoundBlock3d& block) const = 0;
  virtual bool extents(KvGeExtents3d& extents, const KvGeMatrix3d* transform) const = 0;
  virtual void traverse(KvGiPointCloudReceiver& receiver, int32_t displayLevel) const = 0;
};

class KvGiPointCloudFilter : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiPointCloudFilter)
 public:
  // May point the record at other arrays and change the count; false drops the batch.
  virtual bool applyToPoints(KvGiPointCloudComponents& batch, int32_t& count) {
    (void)batch;
    (void)count;
    return true;
  }
  // False rejects the block.
  virtual bool applyToBoundBlock(KvGeBoundBlock3d& block) {
    (void)block;
    return true;
  }
  virtual KvGeMatrix3d& applyToTransform(KvGeMatrix3d& matrix) { return matrix; }

  // The predecessor's chain first, this filter last; the first false stops it.
  bool filterBoundBlock(KvGeBoundBlock3d& block);
  // The same order over a batch.
  bool filterPoints(KvGiPointCloudComponents& batch, int32_t& count);

  KvGiPointCloudFilter* predecessor() const { return predecessor_.get(); }
  void setPredecessor(KvGiPointCloudFilter* filter);

 protected:
  KvSmartPtr<KvGiPointCloudFilter> predecessor_;
};

// Accumulates the box of every point it receives; read extents() after the traversal.
class KvGiPointCloudExtentsReceiver : public KvGiPointCloudReceiver {
  KV_RX_DECLARE_MEMBERS(KvGiPointCloudExtentsReceiver)
 public:
  static KvSmartPtr<KvGiPointCloudExtentsReceiver> createInstance();
  bool addPoints(const KvGiPointCloudComponents& batch, int32_t count, int32_t reserved) override;
  const KvGeExtents3d& extents() const { return extents_; }

 private:
  KvGeExtents3d extents_;
};

// Maps points and normals by a transform the owner sets; the mapped arrays live until the next
// batch or the filter's end.
class KvGiPointCloudXformFilter : public KvGiPointCloudFilter {
  KV_RX_DECLARE_MEMBERS(KvGiPointCloudXformFilter)
 public:
  static KvSmartPtr<KvGiPointCloudXformFilter> createInstance();
  bool applyToPoints(KvGiPointCloudComponents& batch, int32_t& count) override;
  bool applyToBoundBlock(KvGeBoundBlock3d& block) override;
  // The matrix becomes this filter's transform times the matrix.
  KvGeMatrix3d& applyToTransform(KvGeMatrix3d& matrix) override;

  KvGeMatrix3d& transform() { return transform_; }
  const KvGeMatrix3d& transform() const { return transform_; }

 private:
  KvArray<KvGePoint3d> points_;
  KvArray<KvCmEntityColor> colors_;
  KvArray<KvCmTransparency> transparencies_;
  KvArray<KvGeVector3d> normals_;
  KvGeMatrix3d transform_;
};

// The cloud into the destination with a transform filter of the matrix after the given filter
// (which may be null). The given filter is never changed: a caller's filter may travel down more
// than one branch of the conveyor, and each branch has its own transform.
void kvgiPointCloudThroughTransform(KvGiConveyorGeometry& destination, const KvGiPointCloud& cloud,
                                    const KvGiPointCloudFilter* filter, const KvGeMatrix3d& matrix);

// The class objects' pseudo-constructors.
KvRxObjectPtr kvgiConstructPointCloudExtentsReceiver();
KvRxObjectPtr kvgiConstructPointCloudXformFilter();

#endif  // KV_GI_POINT_CLOUD_H
