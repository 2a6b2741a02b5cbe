// A vectorizer whose only product is the box of what a drawable draws: the base vectorizer with an
// extents accumulator behind its model-to-view processor. A drawable that knows its box declares
// it and the rest of its drawing is skipped.
#ifndef KV_GI_EXT_CALC_H
#define KV_GI_EXT_CALC_H

#include <memory>

#include "KvGeExtents3d.h"
#include "KvGiBaseVectorizer.h"
#include "KvGiTextExtentsService.h"

// The vectorizer is no runtime object here, so the calculator is held plainly (on the stack or in
// a static) where a reference-counting wrapper would be: its faces already ignore references.
class KvGiExtCalc : public KvGiBaseVectorizer {
 public:
  KvGiExtCalc();
  ~KvGiExtCalc() override;

  void bindContext(KvGiContext* context) override;
  bool regenAborted() const override { return aborted_; }
  // No description is pushed and no traits reset; the viewport drawing follows only when the
  // world drawing answers that it is not complete.
  bool drawNested(const KvGiDrawable* drawable) override;
  void declareExtents(const KvGePoint3d corners[2]) override;

  void resetExtents();
  // False, leaving the box untouched, while nothing was accumulated.
  bool accumulatedExtents(KvGeExtents3d& extents) const;
  KvGiExtAccum& accumulator() const { return *accumulator_; }

 private:
  bool aborted_ = false;
  KvSmartPtr<KvGiExtAccum> accumulator_;
};

// An extents calculator for the text-extents service: the factory the graphics interface module
// gives the service when it loads. Null while the extents accumulator is not creatable: the
// service then measures every text as the empty box.
std::unique_ptr<KvGiTextExtentsCalculator> kvgiNewTextExtentsCalculator();

#endif  // KV_GI_EXT_CALC_H
