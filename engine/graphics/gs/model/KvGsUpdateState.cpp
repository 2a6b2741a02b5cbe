#include "KvGsUpdateState.h"

KvGsUpdateState::KvGsUpdateState(uint32_t viewportIndex, KvGsUpdateState* parent)
    : parent_(parent),
      depth_(parent ? parent->depth() + 1 : 0),
      viewportIndex_(parent ? parent->viewportIndex() : viewportIndex) {}

KvSmartPtr<KvGsUpdateState> KvGsUpdateState::createNew(uint32_t viewportIndex) {
  return KvSmartPtr<KvGsUpdateState>(new KvGsUpdateState(viewportIndex, nullptr), kvAdopt);
}

KvSmartPtr<KvGsUpdateState> KvGsUpdateState::createNested(KvGsUpdateState* parent) {
  return KvSmartPtr<KvGsUpdateState>(new KvGsUpdateState(0, parent), kvAdopt);
}
