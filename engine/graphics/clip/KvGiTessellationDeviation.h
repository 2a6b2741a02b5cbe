// The tessellation deviations of the model-to-view processor. The view knows how far a chord may
// stray in world units; a node that tessellates in model space or in eye space asks one of these
// for the deviation in its own units at a point of its own space. Each forwards to a base
// deviation given by the vectorizer or answers from a table of fixed world values by kind.
#ifndef KV_GI_TESSELLATION_DEVIATION_H
#define KV_GI_TESSELLATION_DEVIATION_H

#include "KvArray.h"
#include "KvGeMatrix3d.h"
#include "KvGiConveyorContext.h"

class KvGiModelToViewProcImpl;

class KvGiDeviationImpl : public KvGiDeviation {
 public:
  static constexpr int32_t kKinds = 5;
  KvGiDeviationImpl();
  // Fixed values replace the base deviation; a base deviation leaves the values as they are.
  void assignDeviationValues(const KvArray<double>& values) {
    values_ = values;
    base_ = nullptr;
  }
  void assignDeviation(const KvGiDeviation* base) { base_ = base; }
  const KvGiDeviation* baseDeviation() const { return base_; }

 protected:
  // The fixed value of the kind; KvError_InvalidIndex past the table.
  double fixedValue(int32_t kind) const;

  const KvGiDeviation* base_ = nullptr;
  KvArray<double> values_;
};

// Answers for points of the processor's current model space: the world deviation at the point's
// world position, in model units (divided by the model-to-world scale).
class KvGiModelDeviationImpl : public KvGiDeviationImpl {
 public:
  explicit KvGiModelDeviationImpl(const KvGiModelToViewProcImpl& processor) : processor_(processor) {}
  double deviation(int32_t kind, const KvGePoint3d& point) const override;

 private:
  const KvGiModelToViewProcImpl& processor_;
};

// Answers for points of eye space: the world deviation at the point's world position. Eye space
// keeps world units, so the answer is not scaled.
class KvGiEyeDeviationImpl : public KvGiDeviationImpl {
 public:
  explicit KvGiEyeDeviationImpl(const KvGiModelToViewProcImpl* processor) : processor_(processor) {}
  double deviation(int32_t kind, const KvGePoint3d& point) const override;

 private:
  const KvGiModelToViewProcImpl* processor_;
};

#endif  // KV_GI_TESSELLATION_DEVIATION_H
