#ifndef KV_MD_BOOLEAN_NOTIFIER_H
#define KV_MD_BOOLEAN_NOTIFIER_H

// When a boolean raises the notifications of its callbacks, by mode. Every mode reports its
// intersection graph, its split inputs and its combined result; only the solid, sheet-assembly
// and sheet-solid modes (0, 2, 4) open with beforeBoolean and close with afterBoolean, and only
// the solid mode heeds the answer of beforeBoolean. Without callbacks nothing is raised.

#include <cstdint>

class KvMdBody;
class KvMdBooleanCallbacks;
class KvMdBooleanCombineInfo;
class KvMdIntersectionGraphInfo;
class KvMdSplitBodyInfo;

class KvMdBooleanNotifier {
 public:
  // The callbacks are not owned and may be null.
  KvMdBooleanNotifier(KvMdBooleanCallbacks* callbacks, int32_t mode)
      : callbacks_(callbacks), mode_(mode) {}

  // True when graph building, subdivision and overlap restoration are to be skipped: an answer
  // of 1 in mode 0.
  bool beforeBoolean(KvMdBody* input0, KvMdBody* input1, int32_t operation) const;
  // Also when no graph was built; null without a graph.
  void afterIntersectionGraph(KvMdIntersectionGraphInfo* graph) const;
  void afterSubdivision(KvMdSplitBodyInfo* input0, KvMdSplitBodyInfo* input1) const;
  void afterBooleanCombine(KvMdBooleanCombineInfo* info) const;
  // Only after a finalisation that returned 0.
  void afterBoolean(KvMdBody* result, int32_t finalisationCode) const;

 private:
  bool opensAndCloses() const { return mode_ == 0 || mode_ == 2 || mode_ == 4; }

  KvMdBooleanCallbacks* callbacks_;
  int32_t mode_;
};

#endif  // KV_MD_BOOLEAN_NOTIFIER_H
