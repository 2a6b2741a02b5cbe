#include "KvGiSelectorImpl.h"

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

#define KVGI_SELECTOR_PRIMITIVE(name, parameters, arguments) \
  void KvGiSelectorImpl::name parameters {                   \
    ignore arguments;                                        \
    select();                                                \
  }
KVGI_CONVEYOR_PRIMITIVES(KVGI_SELECTOR_PRIMITIVE)
#undef KVGI_SELECTOR_PRIMITIVE

namespace {

KvRxObjectPtr constructSelector() { return KvRxObjectImpl<KvGiSelectorImpl>::createObject(); }
KvRxObjectPtr constructDetector() {
  return KvRxObjectImpl<KvGiRectIntersDetectorImpl>::createObject();
}
KvRxObjectPtr constructSelectProc() { return KvRxObjectImpl<KvGiSelectProcImpl>::createObject(); }

}  // namespace

void kvgiInstallSelectionNodes() {
  if (KvRxClass* c = KvGiSelector::staticClass()) c->assignConstructor(&constructSelector);
  if (KvRxClass* c = KvGiRectIntersDetector::staticClass()) c->assignConstructor(&constructDetector);
  if (KvRxClass* c = KvGiSelectProc::staticClass()) c->assignConstructor(&constructSelectProc);
}
