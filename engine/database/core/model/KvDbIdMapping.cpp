#include "KvDbIdMapping.h"

#include "KvDbDatabase.h"
#include "KvDbObject.h"
#include "KvDbObjectImpl.h"
#include "KvDbUndoXlateFiler.h"
#include "KvError.h"

using namespace KvDbObjectState;

bool KvDbIdMapping::compute(KvDbIdPair& pair) const {
  const auto found = index_.find(pair.key.stub());
  if (found == index_.end()) return false;
  pair = pairs_[found->second];
  return true;
}

void KvDbIdMapping::assign(const KvDbIdPair& pair) {
  if (pair.key.isNull()) return;
  const auto [at, added] = index_.emplace(pair.key.stub(), pairs_.size());
  if (added)
    pairs_.push_back(pair);
  else
    pairs_[at->second] = pair;
}

bool KvDbIdMapping::remove(KvDbObjectId key) {
  const auto found = index_.find(key.stub());
  if (found == index_.end()) return false;
  pairs_[found->second] = KvDbIdPair();
  index_.erase(found);
  return true;
}

KvDbObjectId KvDbIdMapping::valueOf(KvDbObjectId key) const {
  KvDbIdPair pair{key, KvDbObjectId()};
  return compute(pair) ? pair.value : KvDbObjectId();
}

std::vector<KvDbIdPair> KvDbIdMapping::pairs() const {
  std::vector<KvDbIdPair> live;
  live.reserve(index_.size());
  for (const KvDbIdPair& p : pairs_)
    if (!p.key.isNull()) live.push_back(p);
  return live;
}

namespace {

// Translates through the map; what the map does not name stays, unless it lies in another
// database than the copies: a copy never keeps a reference into the drawing it came from.
class CopyTranslationFiler : public KvDbUndoXlateFiler {
 public:
  using KvDbUndoXlateFiler::KvDbUndoXlateFiler;
  void readSoftOwnerRef(KvDbObjectId& id) override {
    KvDbUndoXlateFiler::readSoftOwnerRef(id);
    keepLocal(id);
  }
  void readHardOwnerRef(KvDbObjectId& id) override {
    KvDbUndoXlateFiler::readHardOwnerRef(id);
    keepLocal(id);
  }
  void readSoftPointerRef(KvDbObjectId& id) override {
    KvDbUndoXlateFiler::readSoftPointerRef(id);
    keepLocal(id);
  }
  void readHardPointerRef(KvDbObjectId& id) override {
    KvDbUndoXlateFiler::readHardPointerRef(id);
    keepLocal(id);
  }

 private:
  void keepLocal(KvDbObjectId& id) const {
    if (!id.isNull() && id.database() != database()) id = KvDbObjectId();
  }
};

KvDbObjectId ownIdOf(KvDbDatabase* database) {
  return database ? KvDbObjectImpl::of(database)->id_ : KvDbObjectId();
}

}  // namespace

void kvdbTranslateClonedIds(KvDbIdMapping& map) {
  KvDbDatabase* destination = map.destinationDatabase();
  if (!destination) throw KvError(eNoDatabase);
  KvSmartPtr<CopyTranslationFiler> filer(new KvRxObjectImpl<CopyTranslationFiler>(destination),
                                         kvAdopt);
  const std::vector<KvDbIdPair> pairs = map.pairs();
  for (const KvDbIdPair& p : pairs)
    if (!p.value.isNull()) filer->setTranslation(p.key, p.value);
  if (map.sourceDatabase() && map.sourceDatabase() != destination)
    filer->setTranslation(ownIdOf(map.sourceDatabase()), ownIdOf(destination));
  for (KvDbIdPair p : pairs) {
    if (!p.cloned || p.value.isNull()) continue;
    KvDbObjectPtr copy;
    if (p.value.openCore(copy, KvDb::openForWriting, true) != eOk) continue;
    KvDbObjectImpl* impl = KvDbObjectImpl::of(copy.get());
    KvDbStub* stub = p.value.stub();
    const KvDbObjectId owner = stub->owner();
    kvdbCopyObjectThroughFiler(*filer, *copy);
    impl->translateXDataIds(map);
    if (p.ownerTranslated) stub->setOwner(owner);
    KvStaticRxObject<OwnerIdUpdateFiler> owned(p.value, destination);
    copy->writeDwgFields(owned);
    impl->clearState(kUndoOff);
    p.ownerTranslated = true;
    map.assign(p);
  }
}
