// The interfaces of the conveyor nodes that the drawing pipeline creates by runtime class: the
// transform and translation nodes, the extents accumulator, the two-way branch and the
// model-to-view processor. Their implementations live in the pipeline's libraries above this one,
// which install the pseudo-constructors on these class objects.
#ifndef KV_GI_CONVEYOR_NODES_H
#define KV_GI_CONVEYOR_NODES_H

#include <cstdint>

#include "KvArray.h"
#include "KvGeExtents3d.h"
#include "KvGeMatrix3d.h"
#include "KvGiConveyorGeometry.h"

class KvGiAbstractClipBoundary;
class KvGiClipBoundary;
class KvGiConveyorContext;
class KvGiDeviation;

class KvGiXform : public KvGiConveyorNode {
  KV_RX_DECLARE_MEMBERS(KvGiXform)
 public:
  virtual void setTransform(const KvGeMatrix3d& matrix) = 0;
  virtual void getTransform(KvGeMatrix3d& matrix) const = 0;
  // While on, polylines and polygons leave with z = 0 (affine matrices only).
  virtual void setFlatten(bool on) = 0;
  virtual bool isFlatten() const = 0;
};

class KvGiXformOptimizer : public KvGiConveyorNode {
  KV_RX_DECLARE_MEMBERS(KvGiXformOptimizer)
 public:
  virtual void setTransform(const KvGeMatrix3d& matrix) = 0;
  virtual void getTransform(KvGeMatrix3d& matrix) const = 0;
  // Serves the transform node (null: stands alone again).
  virtual void attachToXform(KvGiXform* node) = 0;
  virtual KvGiConveyorGeometry& geometry() = 0;
};

class KvGiTranslationXform : public KvGiXformOptimizer {
  KV_RX_DECLARE_MEMBERS(KvGiTranslationXform)
 public:
  // A new node through the runtime class: eNotInitializedYet while the class is not registered,
  // eNotThatKindOfClass when its constructor makes something else.
  static KvSmartPtr<KvGiTranslationXform> createObject();

  virtual void setTranslation(const KvGeVector3d& translation) = 0;
  virtual void assignTranslation(const KvGeVector3d& translation) = 0;
  virtual const KvGeVector3d& translation() const = 0;
};

class KvGiExtAccum : public KvGiConveyorNode {
  KV_RX_DECLARE_MEMBERS(KvGiExtAccum)
 public:
  virtual void setDrawContext(KvGiConveyorContext* context) = 0;
  virtual void setDeviation(const KvGiDeviation* deviation) = 0;
  virtual void setDeviationValues(const KvArray<double>& values) = 0;
  virtual KvGiConveyorGeometry& geometry() = 0;
  // False, leaving the box untouched, while nothing has been accumulated.
  virtual bool getExtents(KvGeExtents3d& extents) const = 0;
  virtual void setExtents(const KvGeExtents3d& extents) = 0;
  virtual void addExtents(const KvGeExtents3d& extents) = 0;
  virtual bool hasArcSegments() const = 0;
};

class KvGiConveyorEmbranchment : public KvGiConveyorNode {
  KV_RX_DECLARE_MEMBERS(KvGiConveyorEmbranchment)
 public:
  virtual KvGiConveyorOutput& secondOutput() = 0;
  virtual bool hasDrawContextFlag(uint32_t mask) const = 0;
  virtual void setDrawContext(KvGiConveyorContext* context) = 0;
  virtual void setDeviation(const KvGiDeviation* deviation) = 0;
  virtual void setDeviationValues(const KvArray<double>& values) = 0;
};

// Model transform and clipping between a vectorizer and its output.
class KvGiModelToViewProc : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiModelToViewProc)
 public:
  virtual void setDrawContext(KvGiConveyorContext* context) = 0;
  virtual KvGiConveyorInput& modelInput() = 0;
  virtual KvGiConveyorInput& secondInput() = 0;
  virtual KvGiConveyorOutput& output() = 0;
  virtual void setEyeToOutputTransform(const KvGeMatrix3d& matrix) = 0;
  virtual const KvGeMatrix3d& eyeToOutputTransform() const = 0;
  virtual void pushModelTransform(const KvGeMatrix3d& matrix) = 0;
  // Raises KvError_InvalidIndex outside every model level, changing nothing.
  virtual void popModelTransform() = 0;
  virtual bool isModelTransformIdentity() const = 0;
  // True outside every model level (an entered level may still be the identity).
  virtual bool hasNoModelTransform() const = 0;
  virtual const KvGeMatrix3d& modelToWorldTransform() const = 0;
  virtual const KvGeMatrix3d& worldToModelTransform() const = 0;
  // extended may be null.
  virtual void pushClipBoundary(KvGiClipBoundary* boundary,
                                KvGiAbstractClipBoundary* extended) = 0;
  virtual void popClipBoundary() = 0;
  // True while the innermost boundary leaves nothing visible.
  virtual bool isAllClippedAway() const = 0;
  virtual const KvGiDeviation& modelDeviation() const = 0;
  virtual const KvGiDeviation& eyeDeviation() const = 0;
};

#endif  // KV_GI_CONVEYOR_NODES_H
