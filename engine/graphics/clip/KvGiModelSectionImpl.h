// The model section node: moves primitives into a frame whose z axis is the section boundary's
// normal, clips them there with an older ortho clipper against the boundary and its two limits,
// and moves what survives back. A fixed inner chain of three nodes; the node's input and output
// are that chain's ends.
#ifndef KV_GI_MODEL_SECTION_IMPL_H
#define KV_GI_MODEL_SECTION_IMPL_H

#include "KvGeMatrix3d.h"
#include "KvGeVector3d.h"
#include "KvGiClipBoundary.h"
#include "KvGiModuleClasses.h"
#include "KvGiOrthoClipperImpl.h"
#include "KvGiXformImpl.h"

class KvGiModelSectionImpl : public KvGiConveyorNodeImpl<KvGiModelSection> {
 public:
  KvGiModelSectionImpl();
  ~KvGiModelSectionImpl() override;

  KvGiConveyorInput& inputSide() override { return toSection_->inputSide(); }
  KvGiConveyorOutput& outputSide() override { return fromSection_->outputSide(); }
  void setDrawContext(KvGiConveyorContext* context) override;

  // Null disables the section (the clipper keeps its last boundary); otherwise the clipper takes
  // the points with the back limit below and the front limit above, and the frame is rebuilt.
  void setSectionBoundary(const KvGiClipBoundary* boundary);
  void setSectionTransform(const KvGeMatrix3d& transform);
  bool isSectionEnabled() const { return enabled_; }
  // Only informs callers: primitives always pass through the inner chain.
  void enableSection(bool enabled) { enabled_ = enabled; }

  const KvGeMatrix3d& toSectionTransform() const { return toSectionMatrix_; }
  KvGiOrthoClipperImpl& sectionClipper() { return *clipper_; }
  // The nodes before and after the clipper: into the section frame and back out of it.
  KvGiXformImpl& toSectionNode() { return *toSection_; }
  KvGiXformImpl& fromSectionNode() { return *fromSection_; }

 private:
  bool enabled_ = false;
  KvGeVector3d normal_{0, 0, 1};
  KvGeMatrix3d toSectionMatrix_;
  KvSmartPtr<KvGiXformImpl> toSection_;
  KvSmartPtr<KvGiOrthoClipperImpl> clipper_;
  KvSmartPtr<KvGiXformImpl> fromSection_;
};

#endif  // KV_GI_MODEL_SECTION_IMPL_H
