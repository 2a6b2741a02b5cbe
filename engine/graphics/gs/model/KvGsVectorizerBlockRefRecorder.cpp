#include "KvGsVectorizerBlockRefRecorder.h"

#include <atomic>

#include "KvGiContext.h"
#include "KvGsBaseVectorizer.h"

namespace {
std::atomic<KvGsOwnNodeQuery> gOwnNodeQuery{nullptr};
}  // namespace

void kvgsAssignOwnNodeQuery(KvGsOwnNodeQuery query) { gOwnNodeQuery.store(query); }
KvGsOwnNodeQuery kvgsOwnNodeQuery() { return gOwnNodeQuery.load(); }

KvGiWorldGeometry& KvGsVectorizerBlockRefRecorder::geometry() {
  return vectorizer_.worldGeometry();
}

void KvGsVectorizerBlockRefRecorder::beginPiece() { vectorizer_.beginMetafileRecording(); }

KvRxObjectPtr KvGsVectorizerBlockRefRecorder::endPiece(KvGsNode*& layer) {
  return vectorizer_.endMetafileRecording(layer);
}

KvGeExtents3d KvGsVectorizerBlockRefRecorder::accumulatedExtents() const {
  return vectorizer_.accumulatedRegenExtents();
}

uint8_t KvGsVectorizerBlockRefRecorder::accumulatedLineweight() const {
  return vectorizer_.accumulatedRegenLineweight();
}

void KvGsVectorizerBlockRefRecorder::resetAccumulatedExtents() {
  vectorizer_.resetAccumulatedRegenExtents();
}

uint32_t KvGsVectorizerBlockRefRecorder::awareness() const {
  return vectorizer_.viewDependencyFlags();
}

bool KvGsVectorizerBlockRefRecorder::drawNested(const KvGiDrawable* drawable) {
  if (!drawable) return false;
  const bool drawn = vectorizer_.drawNested(drawable);
  // Only what went into the piece counts for its box: not a compound the view draws, not an
  // entity that turned the rest of the block into nodes.
  const auto* nested = dynamic_cast<const GsDrawableNested*>(drawable);
  if (nested && nested->drewPlainly()) vectorizer_.noteRecordedDrawable(&nested->wrapped());
  return drawn;
}

bool KvGsVectorizerBlockRefRecorder::dragging() const {
  return vectorizer_.worldDraw().whileDragging();
}

uint32_t KvGsVectorizerBlockRefRecorder::regenFlags(const KvGiDrawable*) const {
  return vectorizer_.drawContext().contextFlags();
}

bool KvGsVectorizerBlockRefRecorder::needsOwnNode(const KvGiDrawable* drawable) const {
  const KvGsOwnNodeQuery query = gOwnNodeQuery.load();
  return query && drawable && query(drawable);
}

void KvGsVectorizerBlockRefRecorder::drawNestedOfReference(const KvGiDrawable* drawable,
                                                           int32_t index) {
  vectorizer_.drawNestedOfReference(drawable, index);
}

void KvGsVectorizerBlockRefRecorder::setRecording(bool on) {
  vectorizer_.holdMetafileRecording(!on);
}

void KvGsVectorizerBlockRefRecorder::setSeparateDisplay(bool on) {
  vectorizer_.assignSeparateDisplay(on);
}

KvRxObjectPtr KvGsVectorizerBlockRefRecorder::extendedMetafileDevice() const {
  return vectorizer_.updateManagerDeviceReference();
}

uint64_t KvGsVectorizerBlockRefRecorder::updateKey() const { return vectorizer_.updateKey(); }

void KvGsVectorizerBlockRefRecorder::selectionMarkerLimits(intptr_t& low, intptr_t& high) const {
  low = vectorizer_.lowestSelectionMarker();
  high = vectorizer_.highestSelectionMarker();
}
