// The translation node: adds one vector to every point and leaves directions, normals, radii and
// attributes alone. It stands in for a transform node whose matrix is a pure translation, or
// serves on its own.
#ifndef KV_GI_TRANSLATION_XFORM_IMPL_H
#define KV_GI_TRANSLATION_XFORM_IMPL_H

#include <vector>

#include "KvGiConveyorNodes.h"
#include "KvGiConveyorPrimitives.h"

class KvGiTranslationXformImpl : public KvGiConveyorNodeImpl<KvGiTranslationXform>,
                                 public KvGiConveyorGeometry {
 public:
  void setTransform(const KvGeMatrix3d& matrix) override;
  void getTransform(KvGeMatrix3d& matrix) const override;
  void attachToXform(KvGiXform* node) override;
  KvGiConveyorGeometry& geometry() override;
  void setTranslation(const KvGeVector3d& translation) override { assignTranslation(translation); }
  void assignTranslation(const KvGeVector3d& translation) override;
  const KvGeVector3d& translation() const override { return t_; }
  bool isActive() const { return active_; }

  // While it serves a transform node, its sides are that node's.
  void attachSource(KvGiConveyorOutput& source) override;
  void detachSource(KvGiConveyorOutput& source) override;
  void attachDestination(KvGiConveyorGeometry& destination) override;
  KvGiConveyorGeometry& destination() const override;

  KVGI_OVERRIDE_CONVEYOR_PRIMITIVES
  void extentsProc(const KvGePoint3d* corners, bool transformable) override;
  void* queryProc() override { return destination().queryProc(); }
  bool blockTestProc(int32_t kind, int32_t flags, const KvGePoint3d& point,
                     const KvGeBoundBlock3d* block) override;
  // Active, the destination gets the block moved and the flags 0x1; inactive, both unchanged.
  void boundaryBlockProc(KvGeBoundBlock3d& block, uint32_t& flags) override;

 protected:
  KvGiConveyorGeometry& target() override;

 private:
  const KvGePoint3d* moved(int32_t count, const KvGePoint3d* points);

  bool active_ = false;
  KvGeVector3d t_;
  KvGiXform* owner_ = nullptr;
  std::vector<KvGePoint3d> points_;
};

#endif  // KV_GI_TRANSLATION_XFORM_IMPL_H
