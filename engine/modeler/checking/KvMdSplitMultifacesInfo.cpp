#include "KvMdSplitMultifacesInfo.h"

#include "KvError.h"
#include "KvMdPtrContainers.h"
#include "KvMdTopology.h"

KvMdSplitMultifacesInfoImpl::KvMdSplitMultifacesInfoImpl(KvMdBody* body,
                                                         const KvMdPtrHashMap& pieces)
    : body_(body) {
  if (pieces.count() != pieces.liveCount())
    throw KvError(eDeletedEntry, "split faces map holds removed entries");
  records_.reserve(pieces.count());
  for (const KvMdPtrHashMap::Pair& pair : pieces.pairs()) {
    KvMdSplitMultifacesRecord record;
    record.face = static_cast<KvMdFace*>(const_cast<void*>(pair.key));
    if (const auto* list = static_cast<const KvArray<KvMdFace*>*>(pair.value))
      record.pieces = *list;
    records_.pushBack(record);
  }
}

KvMdSplitMultifacesInfoImpl::~KvMdSplitMultifacesInfoImpl() = default;
