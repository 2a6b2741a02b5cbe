#include "KvGiDrawableSelectPE.h"

uint32_t KvGiDrawablePESelectionReactor::selected(const KvGiPathNode&, const KvGiViewport&,
                                                  intptr_t) {
  return kNotImplemented;
}

uint32_t KvGiDrawablePESelectionReactor::selected() { return kNotImplemented; }
