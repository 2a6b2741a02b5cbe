#include "KvMdBooleanNotifier.h"

#include "KvMdBooleanCallbacks.h"

bool KvMdBooleanNotifier::beforeBoolean(KvMdBody* input0, KvMdBody* input1,
                                        int32_t operation) const {
  if (!callbacks_ || !opensAndCloses()) return false;
  const int32_t answer = callbacks_->beforeBoolean(input0, input1, operation);
  return mode_ == 0 && answer == 1;
}

void KvMdBooleanNotifier::afterIntersectionGraph(KvMdIntersectionGraphInfo* graph) const {
  if (callbacks_) callbacks_->afterIntersectionGraph(graph);
}

void KvMdBooleanNotifier::afterSubdivision(KvMdSplitBodyInfo* input0,
                                           KvMdSplitBodyInfo* input1) const {
  if (callbacks_) callbacks_->afterSubdivision(input0, input1);
}

void KvMdBooleanNotifier::afterBooleanCombine(KvMdBooleanCombineInfo* info) const {
  if (callbacks_) callbacks_->afterBooleanCombine(info);
}

void KvMdBooleanNotifier::afterBoolean(KvMdBody* result, int32_t finalisationCode) const {
  if (callbacks_ && opensAndCloses() && finalisationCode == 0) callbacks_->afterBoolean(result);
}
