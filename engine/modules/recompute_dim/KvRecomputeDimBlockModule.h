// The static module "RecomputeDimBlock": loading it attaches one recompute extension to each of
// the nine dimension classes and one to the multileader class, and provides the load step that
// gives every dimension of a drawing read without blocks or measurements its block.
#ifndef KV_RECOMPUTE_DIM_BLOCK_MODULE_H
#define KV_RECOMPUTE_DIM_BLOCK_MODULE_H

#include "KvRxDynamicLinker.h"
#include "KvString.h"

class KvDbDatabase;

inline constexpr const KvChar* kvdbRecomputeDimBlockModuleName = u"RecomputeDimBlock";

class KvRecomputeDimBlockModule : public KvRxModule {
 public:
  // eNotInitializedYet, with nothing attached, while the dimension classes are not registered.
  void onLoad() override;
  void onUnload() override;

 private:
  KvSmartPtr<KvRxModule> dimensionClassesModule_;
  bool loaded_ = false;
};

// The entry function of the static module table.
KvRxModule* createRecomputeDimBlockModule(const KvString& name);

// Rebuilds the block of every dimension of the drawing whose block is missing, does not open or
// is empty, and measures every one whose measurement is negative (a file that carries no group
// 42). The step behind the load step of the same purpose.
void kvRecomputeDimBlocksOfDrawing(KvDbDatabase* database);

#endif  // KV_RECOMPUTE_DIM_BLOCK_MODULE_H
