// What a selection reports its hits to: the caller's object, never owned by the nodes that call it.
#ifndef KV_GI_SELECTION_REACTOR_H
#define KV_GI_SELECTION_REACTOR_H

#include <cstdint>

class KvGiDrawableDesc;
class KvGiPathNode;
class KvGiViewport;

class KvGiSelectionReactor {
 public:
  // Bits of the path form's answer.
  static constexpr uint32_t kStop = 0x1;
  static constexpr uint32_t kSkipDrawable = 0x2;
  // The path form's answer of a reactor that reports through the description form instead.
  static constexpr uint32_t kNotImplemented = 0x80000000;

  virtual ~KvGiSelectionReactor() = default;
  // The hit's chain of drawables and the viewport it was drawn in.
  virtual uint32_t selected(const KvGiPathNode& path, const KvGiViewport& viewport);
  // The description of the drawable hit; a reactor that wants the selection to stop sets flag
  // 0x20 on it.
  virtual bool selected(const KvGiDrawableDesc& desc);
};

#endif  // KV_GI_SELECTION_REACTOR_H
