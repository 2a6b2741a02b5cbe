#include "KvGiExtCalc.h"

#include "KvGiDrawable.h"
#include "KvRaise.h"
#include "KvResult.h"

KvGiExtCalc::KvGiExtCalc() {
  KvRxClass* c = KvGiExtAccum::staticClass();
  if (!c) kvThrowError(eNotInitializedYet);
  KvRxObjectPtr made = c->newInstance();
  accumulator_ = KvSmartPtr<KvGiExtAccum>::fromObject(made.get());
  if (!accumulator_) kvThrowError(eNotInitializedYet);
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
