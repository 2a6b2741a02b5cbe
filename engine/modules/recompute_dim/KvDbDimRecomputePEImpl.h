// The recompute extensions that the module attaches to the dimension classes: the shared
// operations (measure, rebuild the block, format the text) and, per kind, the recomputor they
// create.
#ifndef KV_DB_DIM_RECOMPUTE_PEIMPL_H
#define KV_DB_DIM_RECOMPUTE_PEIMPL_H

#include <memory>

#include "KvDbDimensionRecomputePE.h"
#include "KvDimRecomputor.h"

class KvDbDimRecomputePEImpl : public KvDbDimensionRecomputePE {
 public:
  void updateMeasurement(KvDbDimension* dimension) override;
  // The build runs before anything of the dimension or its block changes: a KvError in it is
  // reported as a warning for the dimension and leaves both as they were.
  void recomputeDimBlock(KvDbDimension* dimension,
                         KvDbDimensionObjectContextData* contextData) override;
  void formatDimensionText(KvDbDimension* dimension, KvString& text, double value,
                           const KvString& textOverride) override;
  virtual std::unique_ptr<KvDimRecomputor> createRecomputor() const = 0;
};

class KvDbAlignedDimRecomputePEImpl : public KvDbDimRecomputePEImpl {
 public:
  std::unique_ptr<KvDimRecomputor> createRecomputor() const override;
};

class KvDbRotatedDimRecomputePEImpl : public KvDbDimRecomputePEImpl {
 public:
  std::unique_ptr<KvDimRecomputor> createRecomputor() const override;
};

#define KV_DIM_RECOMPUTE_PE(Name)                                   \
  class Name : public KvDbDimRecomputePEImpl {                      \
   public:                                                          \
    std::unique_ptr<KvDimRecomputor> createRecomputor() const override; \
  };
KV_DIM_RECOMPUTE_PE(KvDb3PointAngularDimRecomputePEImpl)
KV_DIM_RECOMPUTE_PE(KvDb2LineAngularDimRecomputePEImpl)
KV_DIM_RECOMPUTE_PE(KvDbRadialDimRecomputePEImpl)
KV_DIM_RECOMPUTE_PE(KvDbDiametricDimRecomputePEImpl)
KV_DIM_RECOMPUTE_PE(KvDbRadialDimLargeRecomputePEImpl)
KV_DIM_RECOMPUTE_PE(KvDbArcDimRecomputePEImpl)
KV_DIM_RECOMPUTE_PE(KvDbOrdinateDimRecomputePEImpl)
#undef KV_DIM_RECOMPUTE_PE

// The entities a rebuild of the dimension's block would make, from its effective style, without
// changing the dimension or its block; empty for a class without a recompute extension of this
// module.
KvDbEntityArray kvBuildDimBlockEntities(const KvDbDimension* dimension);

// Puts the new entities into the block: the first ones take the places (ids and handles) of the
// block's entities in order, the rest are appended, and entities of the block left over are
// erased.
void kvRefillDimBlock(KvDbObject* block, const KvDbEntityArray& entities);

#endif  // KV_DB_DIM_RECOMPUTE_PEIMPL_H
