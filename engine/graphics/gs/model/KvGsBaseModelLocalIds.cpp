#include "KvGsBaseModelLocalIds.h"

#include "KvGsViewImpl.h"

KvSmartPtr<KvGsBaseModelLocalIds> KvGsBaseModelLocalIdsImpl::createNew() {
  return KvRxObjectImpl<KvGsBaseModelLocalIdsImpl>::createObject();
}

void KvGsBaseModelLocalIdsImpl::removeView(KvGsViewImpl* view) {
  const auto found = ids_.find(view);
  if (found == ids_.end()) return;
  const uint32_t id = found->second;
  ids_.erase(found);
  for (const auto& entry : ids_)
    if (entry.second == id) return;
  if (nextId_ > 0 && id == nextId_ - 1)
    --nextId_;
  else
    freeIds_.pushBack(id);
}

void KvGsBaseModelLocalIdsImpl::setViewId(KvGsViewImpl* view, uint32_t id) {
  if (!view) return;
  ids_[view] = id;
  view->keepLocalIds(this);
}

int64_t KvGsBaseModelLocalIdsImpl::viewId(const KvGsViewImpl* view) const {
  const auto found = ids_.find(view);
  return found == ids_.end() ? -1 : int64_t(found->second);
}

uint32_t KvGsBaseModelLocalIdsImpl::assignViewId(KvGsViewImpl* view) {
  uint32_t id = 0;
  bool shared = false;
  for (const auto& entry : ids_)
    if (entry.first->isCompatibleWith(view) || view->isCompatibleWith(entry.first)) {
      id = entry.second;
      shared = true;
      break;
    }
  if (!shared) {
    if (!freeIds_.isEmpty()) {
      id = freeIds_.last();
      freeIds_.removeLast();
    } else {
      id = nextId_++;
    }
  }
  setViewId(view, id);
  return id;
}

uint32_t KvGsBaseModelLocalIdsImpl::maxId() const { return nextId_ ? nextId_ - 1 : 0; }
