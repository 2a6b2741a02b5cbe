#include "KvGiSelectionReactor.h"

uint32_t KvGiSelectionReactor::selected(const KvGiPathNode&, const KvGiViewport&) {
  return kNotImplemented;
}

bool KvGiSelectionReactor::selected(const KvGiDrawableDesc&) { return false; }
