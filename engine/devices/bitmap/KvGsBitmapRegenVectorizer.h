// What the bitmap view keeps of a drawable in its model's node cache: the primitives the
// drawable's drawing leaves the vectorizer with, in the vectorizer's output space (the device's
// pixels, or eye space while the view clips), recorded with their traits into a geometry
// metafile that the view plays into its conveyor when it shows the node. The view records with
// its own vectorizer part; a regeneration thread of its own records with a
// KvGsBitmapRegenVectorizer set up as the view's drawing is, so that every thread records what
// the view would have drawn.
#ifndef KV_GS_BITMAP_REGEN_VECTORIZER_H
#define KV_GS_BITMAP_REGEN_VECTORIZER_H

#include <cstdint>

#include "KvArray.h"
#include "KvGeMatrix3d.h"
#include "KvGiMetafiler.h"
#include "KvGsBaseVectorizer.h"

class KvGiContext;
class KvGiDrawable;
class KvGiGeometryMetafile;
class KvGsBitmapVectorizeView;

// Records one drawable at a time through the vectorizer it is given.
class KvGsRegenRecorder {
 public:
  // The drawable drawn by the vectorizer into a new metafile, null when it drew nothing. The
  // metafiler tessellates what it does not keep (lines without end, text placed in a box) to
  // the deviations, which must be those the view's own simplifier works to. The vectorizer's
  // output is back where it was when this returns or throws.
  KvSmartPtr<KvGiGeometryMetafile> record(KvGsBaseVectorizer& vectorizer,
                                          const KvGiDrawable* drawable,
                                          const KvArray<double>& deviations);
  // While a drawable is recorded the vectorizer's traits go into the metafile: its flushTraits
  // calls traitsChanged instead of doing its own work.
  bool recording() const { return recording_; }
  void traitsChanged();

 private:
  KvSmartPtr<KvGiMetafiler> metafiler_;
  // The geometry the metafiler records what reaches it from.
  KvGiConveyorGeometry* input_ = nullptr;
  bool recording_ = false;
};

// Plays a node's metafile into the conveyor behind the vectorizer as the vectorizer's own drawing
// would have reached it: the traits flushed before every primitive, by-block traits of another
// node forgotten first.
void kvgsPlayRecordedGeometry(KvGsBaseVectorizer& vectorizer, const KvGiGeometryMetafile& metafile);

class KvGsBitmapRegenVectorizer : public KvGsBaseVectorizer {
 public:
  // The drawing set-up of the view as it stands, taken on the view's thread: its context, its
  // output transform, its flags and its simplifier's deviations.
  void takeDrawingSetup(KvGsBitmapVectorizeView& view, const KvArray<double>& deviations);
  // Records what the drawable draws; the extents are not measured (that would draw it twice).
  KvRxObjectPtr regenerateDrawable(const KvGiDrawable* drawable, KvGeExtents3d& extents) override;
  // Draws as the view does for the length of the thread's body.
  void runRegenThread(KvGsMtContext& context) override;
  void flushTraits() override;
  // Drawables this vectorizer recorded since the count was last reset.
  int64_t regeneratedCount() const { return regenerated_; }
  void resetRegeneratedCount() { regenerated_ = 0; }

 private:
  KvGsRegenRecorder recorder_;
  KvGiContext* context_ = nullptr;
  KvGeMatrix3d eyeToOutput_;
  uint32_t vectorizerFlags_ = 0;
  uint32_t contextFlags_ = 0;
  int32_t regenKind_ = 2;
  LineweightConfig lineweights_;
  KvArray<double> deviations_;
  int64_t regenerated_ = 0;
};

#endif  // KV_GS_BITMAP_REGEN_VECTORIZER_H
