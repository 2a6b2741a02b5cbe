#include "KvGsLayoutHelperImpl.h"

#include <cstdint>

KvGsView* KvGsLayoutHelperImpl::shownView(const KvSmartPtr<KvGsView>& view) const {
  if (!view) return nullptr;
  for (int32_t i = 0; i < viewCount(); ++i)
    if (viewByIndex(i) == view.get()) return view.get();
  return nullptr;
}

KvSmartPtr<KvGsModelLayoutHelperImpl> KvGsModelLayoutHelperImpl::createNew(KvGsDevice* wrapped) {
  return KvSmartPtr<KvGsModelLayoutHelperImpl>(
      KvRxObjectImpl<KvGsModelLayoutHelperImpl>::createObject(wrapped));
}

KvSmartPtr<KvGsPaperLayoutHelperImpl> KvGsPaperLayoutHelperImpl::createNew(KvGsDevice* wrapped) {
  return KvSmartPtr<KvGsPaperLayoutHelperImpl>(
      KvRxObjectImpl<KvGsPaperLayoutHelperImpl>::createObject(wrapped));
}
