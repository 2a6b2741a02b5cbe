#include "KvGiSelectorImpl.h"

#include "KvGiConveyorClasses.h"
#include "KvGiConveyorContext.h"
#include "KvGiDrawableDesc.h"
#include "KvGiRectIntersDetectorImpl.h"
#include "KvGiSelectProcImpl.h"
#include "KvGiSelectionReactor.h"

void KvGiSelectorImpl::setDrawContext(KvGiConveyorContext* context) {
  KvGiConveyorNodeImpl<KvGiSelector>::setDrawContext(context);
  attachDrawContext(context);
}

void KvGiSelectorImpl::select() {
  if (!reactor_ || !drawContext()) return;
  const KvGiDrawableDesc* desc = drawContext()->currentDrawableDesc();
  if (!desc || (desc->flags & KvGiDrawableDesc::kDecided)) return;
  // The reactor's answer changes nothing here: the drawable is selected either way.
  reactor_->selected(*desc);
  desc->flags |= KvGiDrawableDesc::kDecided;
}

namespace {

// What a primitive holds does not matter to the selector, only that it arrived.
template <class... Arguments>
void ignore(const Arguments&...) {}

}  // namespace

// Lightweight polylines, the second circle and text forms and glyph outlines select here directly
// instead of through the simplifier: its pieces would reach this same step, and tessellating a
// drawable that is selected either way only costs time.
#define KVGI_SELECTOR_PRIMITIVE(name, parameters, arguments) \
  void KvGiSelectorImpl::name parameters {                   \
    ignore arguments;                                        \
    select();                                                \
  }
KVGI_CONVEYOR_PRIMITIVES(KVGI_SELECTOR_PRIMITIVE)
#undef KVGI_SELECTOR_PRIMITIVE

void kvgiInstallSelectionNodes() {
  kvgiInstallConstructor<KvGiSelector, KvGiSelectorImpl>();
  kvgiInstallConstructor<KvGiRectIntersDetector, KvGiRectIntersDetectorImpl>();
  kvgiInstallConstructor<KvGiSelectProc, KvGiSelectProcImpl>();
}
