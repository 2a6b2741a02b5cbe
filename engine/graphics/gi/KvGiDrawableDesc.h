// One drawable being drawn: an element of the vectorizer's stack of nested drawables, which the
// conveyor context hands to the nodes behind it.
#ifndef KV_GI_DRAWABLE_DESC_H
#define KV_GI_DRAWABLE_DESC_H

#include <cstdint>

#include "KvGeMatrix3d.h"
#include "KvGiPathNode.h"

class KvGiDrawableDesc : public KvGiPathNode {
 public:
  // Bits of the flag word.
  // The drawable is decided: the rest of its geometry need not be drawn.
  static constexpr uint32_t kDecided = 0x1;

  const KvGiPathNode* parent() const override { return previous; }
  KvGiObjectId persistentDrawableId() const override { return id; }
  const KvGiDrawable* transientDrawable() const override { return id ? nullptr : drawable; }
  intptr_t selectionMarker() const override { return marker; }

  KvGiDrawableDesc* previous = nullptr;
  const KvGiDrawable* drawable = nullptr;
  KvGiObjectId id = nullptr;
  intptr_t marker = 0;
  // What the drawable's traits answered (KvGiDrawable::applyTraits).
  uint32_t attributes = 0;
  // The drawing's own word about the drawable, cleared for each one: the nodes that decide it
  // (selection) mark it through the description the context hands out, which is theirs to mark.
  mutable uint32_t flags = 0;
  bool hasTransform = false;
  KvGeMatrix3d modelToWorld;
};

#endif  // KV_GI_DRAWABLE_DESC_H
