#include "KvGiExtCalc.h"

#include "KvError.h"
#include "KvGiDrawable.h"
#include "KvRaise.h"
#include "KvResult.h"

KvGiExtCalc::KvGiExtCalc() {
  KvRxClass* c = KvGiExtAccum::staticClass();
  if (!c) kvThrowError(eNotInitializedYet);
  KvRxObjectPtr made = c->newInstance();
  if (!made) kvThrowError(eNotInitializedYet);
  // A factory that makes another kind of node is a wrong class, not a missing one.
  accumulator_ = KvGiExtAccum::query(made.get());
  if (!accumulator_) kvrxThrowNotThatKindOfClass(made->dynamicClass(), c);
  accumulator_->inputSide().attachSource(processor_->output());
  processor_->setDrawContext(this);
  accumulator_->setDrawContext(this);
}

KvGiExtCalc::~KvGiExtCalc() {
  processor_->setDrawContext(nullptr);
  if (accumulator_) accumulator_->setDrawContext(nullptr);
}

void KvGiExtCalc::bindContext(KvGiContext* context) {
  KvGiBaseVectorizer::bindContext(context);
  processor_->setDrawContext(this);
  accumulator_->setDrawContext(this);
}

bool KvGiExtCalc::drawNested(const KvGiDrawable* drawable) {
  if (!drawable) return false;
  aborted_ = false;
  struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
  } clear{aborted_};
  drawable->applyTraits(&traitsFace());
  const bool done = drawable->drawWorld(&worldDraw());
  // Drawables that draw only for a view (solids and traces of older releases among them)
  // would otherwise have no extents at all.
  if (!done && !aborted_) drawable->drawViewport(&viewportDraw());
  return done;
}

void KvGiExtCalc::declareExtents(const KvGePoint3d corners[2]) {
  emitPolyline(2, corners, nullptr, -1);
  aborted_ = true;
}

void KvGiExtCalc::resetExtents() { accumulator_->setExtents(KvGeExtents3d()); }

bool KvGiExtCalc::accumulatedExtents(KvGeExtents3d& extents) const {
  return accumulator_->getExtents(extents);
}

namespace {

class TextExtentsCalculator : public KvGiTextExtentsCalculator {
 public:
  // A new context may be another drawing: its layers are looked up afresh.
  void bindContext(KvGiContext* context) override {
    calc_.endDrawing();
    calc_.bindContext(context);
    calc_.beginDrawing();
  }
  void resetExtents() override { calc_.resetExtents(); }
  void accumulatedExtents(KvGeExtents3d& box) const override {
    KvGeExtents3d drawn;
    if (calc_.accumulatedExtents(drawn)) box.includeExtents(drawn);
  }
  KvGiCommonDraw* draw() override { return &calc_.worldDraw(); }

 private:
  KvGiExtCalc calc_;
};

}  // namespace

std::unique_ptr<KvGiTextExtentsCalculator> kvgiNewTextExtentsCalculator() {
  // Called while the graphics module loads: a missing accumulator class must not fail the load.
  if (!KvGiExtAccum::staticClass()) return nullptr;
  try {
    return std::make_unique<TextExtentsCalculator>();
  } catch (const KvError&) {
    return nullptr;
  }
}
