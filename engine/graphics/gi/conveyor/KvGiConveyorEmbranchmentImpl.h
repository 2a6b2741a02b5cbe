// The two-way branch: every primitive goes to the first destination and then to the second. With
// only one destination set the node is bypassed.
#ifndef KV_GI_CONVEYOR_EMBRANCHMENT_IMPL_H
#define KV_GI_CONVEYOR_EMBRANCHMENT_IMPL_H

#include "KvGiConveyorNodes.h"
#include "KvGiConveyorPrimitives.h"
#include "KvGiGeometrySimplifier.h"

class KvGiConveyorEmbranchmentImpl : public KvGiConveyorNodeImpl<KvGiConveyorEmbranchment>,
                                     public KvGiGeometrySimplifier {
 public:
  KvGiConveyorEmbranchmentImpl() : second_(*this) {}

  KvGiConveyorOutput& secondOutput() override { return second_; }
  bool hasDrawContextFlag(uint32_t mask) const override;
  void setDrawContext(KvGiConveyorContext* context) override;
  void setDeviation(const KvGiDeviation* deviation) override { setDeviationSource(deviation); }
  void setDeviationValues(const KvArray<double>& values) override {
    KvGiGeometrySimplifier::setDeviationValues(values);
  }

  KVGI_OVERRIDE_CONVEYOR_PRIMITIVES
  void extentsProc(const KvGePoint3d* corners, bool transformable) override;
  void boundaryBlockProc(KvGeBoundBlock3d& block, uint32_t& flags) override;

 protected:
  KvGiConveyorGeometry& target() override;

 private:
  class SecondOutput : public KvGiConveyorOutput {
   public:
    explicit SecondOutput(KvGiConveyorEmbranchmentImpl& owner) : owner_(owner) {}
    void attachDestination(KvGiConveyorGeometry& destination) override {
      destination_ = &destination;
      owner_.updateSources();
    }
    KvGiConveyorGeometry& destination() const override { return *destination_; }

   private:
    KvGiConveyorEmbranchmentImpl& owner_;
    KvGiConveyorGeometry* destination_ = &kvgiEmptyGeometry();
  };
  KvGiConveyorGeometry& d1() { return *destination_; }
  KvGiConveyorGeometry& d2() { return second_.destination(); }

  SecondOutput second_;
};

#endif  // KV_GI_CONVEYOR_EMBRANCHMENT_IMPL_H
