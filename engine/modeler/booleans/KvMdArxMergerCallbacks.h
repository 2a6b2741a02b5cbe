#ifndef KV_MD_ARX_MERGER_CALLBACKS_H
#define KV_MD_ARX_MERGER_CALLBACKS_H

// The callbacks the solid operations, the sculpt and the replay of a boolean install: they take
// the topology merger's face and edge merges over, let faces merge only where the inputs the
// faces came from, the first input's edges and the auxiliary seam markers allow it, and put an
// element of the first input at the front of every group so that the merged element takes its
// attributes. The multiface union keeps its empty default, so none happens. One object serves
// one boolean: what it records stays until it is destroyed.

#include <cstdint>
#include <memory>

#include "KvMdBooleanCallbacks.h"

class KvMdArxMergerCallbacks : public KvMdBooleanCallbacks {
 public:
  KvMdArxMergerCallbacks();
  ~KvMdArxMergerCallbacks() override;
  KvMdArxMergerCallbacks(const KvMdArxMergerCallbacks&) = delete;
  KvMdArxMergerCallbacks& operator=(const KvMdArxMergerCallbacks&) = delete;

  // Records the operation and becomes active; answers 0, so no stage is skipped.
  int32_t beforeBoolean(KvMdBody* body0, KvMdBody* body1, int32_t operation) override;
  // Records the first input's edges with their pieces, and the edges of its face pieces.
  void afterSubdivision(KvMdSplitBodyInfo* input0, KvMdSplitBodyInfo* input1) override;
  // Records for every result face whether it comes from the first input, the second or both.
  void afterBooleanCombine(KvMdBooleanCombineInfo* info) override;
  // Both act only on a KvMdTopologyMerger; any other information is left alone.
  void onMergeFaces(KvMdTopologyMergeInfo* info) override;
  void onMergeEdges(KvMdTopologyMergeInfo* info) override;

  class Impl;

 private:
  std::unique_ptr<Impl> m_impl;
};

#endif  // KV_MD_ARX_MERGER_CALLBACKS_H
