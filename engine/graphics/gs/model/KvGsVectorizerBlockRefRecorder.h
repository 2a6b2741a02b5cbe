// A vectorizer as the recorder of a block reference's pieces: the block's geometry goes through
// the vectorizer's own world geometry and recording, and the world draw's queries are answered
// by the vectorizer, its drawing context and the database's block-reference extension.
#ifndef KV_GS_VECTORIZER_BLOCK_REF_RECORDER_H
#define KV_GS_VECTORIZER_BLOCK_REF_RECORDER_H

#include <cstdint>

#include "KvGsWorldDrawBlockRef.h"

class KvGsBaseVectorizer;

// Whether a nested drawable of a block reference needs a node of its own: the block-reference
// extension's answer, installed by the graphics-system module; without one none does.
using KvGsOwnNodeQuery = bool (*)(const KvGiDrawable* drawable);
void kvgsAssignOwnNodeQuery(KvGsOwnNodeQuery query);
KvGsOwnNodeQuery kvgsOwnNodeQuery();

class KvGsVectorizerBlockRefRecorder : public KvGsBlockRefRecorder {
 public:
  // The vectorizer outlives the recorder.
  explicit KvGsVectorizerBlockRefRecorder(KvGsBaseVectorizer& vectorizer)
      : vectorizer_(vectorizer) {}

  KvGiWorldGeometry& geometry() override;
  void beginPiece() override;
  KvRxObjectPtr endPiece(KvGsNode*& layer) override;
  KvGeExtents3d accumulatedExtents() const override;
  uint8_t accumulatedLineweight() const override;
  void resetAccumulatedExtents() override;
  uint32_t awareness() const override;
  bool drawNested(const KvGiDrawable* drawable) override;
  bool dragging() const override;
  uint32_t regenFlags(const KvGiDrawable* drawable) const override;
  bool needsOwnNode(const KvGiDrawable* drawable) const override;
  void drawNestedOfReference(const KvGiDrawable* drawable, int32_t index) override;
  void setRecording(bool on) override;
  void setSeparateDisplay(bool on) override;
  KvRxObjectPtr extendedMetafileDevice() const override;
  uint64_t updateKey() const override;
  void selectionMarkerLimits(intptr_t& low, intptr_t& high) const override;

 private:
  KvGsBaseVectorizer& vectorizer_;
};

#endif  // KV_GS_VECTORIZER_BLOCK_REF_RECORDER_H
