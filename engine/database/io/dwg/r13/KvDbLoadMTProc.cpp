#include "KvDbLoadMTProc.h"

#include <algorithm>

#include "KvDbObject.h"
#include "KvDbWorkerReadScope.h"
#include "KvDwgFileLoader.h"
#include "KvError.h"
#include "KvObjLoadResolver.h"

KvDbLoadMTProc::KvDbLoadMTProc(KvDwgFileLoader& loader, std::vector<KvDbObjectId> ids,
                               std::function<bool()> shouldStop, LoadedObjectCallback loaded,
                               int32_t shares)
    : loader_(loader),
      ids_(std::move(ids)),
      shouldStop_(std::move(shouldStop)),
      loaded_(std::move(loaded)),
      shareCount_(size_t(std::max(shares, 1))) {
  shares_ = std::make_unique<Share[]>(shareCount_);
  const size_t count = ids_.size();
  for (size_t k = 0; k < shareCount_; ++k) {
    shares_[k].next.store(count * k / shareCount_, std::memory_order_relaxed);
    shares_[k].end = count * (k + 1) / shareCount_;
  }
}

bool KvDbLoadMTProc::takeBatch(std::vector<KvDbObjectId>& batch, int32_t thread) {
  batch.clear();
  const KvDwgFileLoader::MTContext* context = loader_.mtContext();
  const size_t size = size_t(std::max(context ? context->batchSize : 1, 1));
  const size_t own = size_t(std::max(thread, 0)) % shareCount_;
  for (size_t k = 0; k < shareCount_; ++k) {
    Share& share = shares_[(own + k) % shareCount_];
    // An exhausted share is not advanced further: its counter stays near its end.
    if (share.next.load(std::memory_order_relaxed) >= share.end) continue;
    const size_t first = share.next.fetch_add(size, std::memory_order_relaxed);
    if (first >= share.end) continue;
    const size_t end = std::min(share.end, first + size);
    batch.assign(ids_.begin() + ptrdiff_t(first), ids_.begin() + ptrdiff_t(end));
    return true;
  }
  return false;
}

void KvDbLoadMTProc::run(intptr_t argument) {
  KvDwgFileLoader::MTContext* context = loader_.mtContext();
  if (!context) return;
  const int32_t thread = int32_t(argument);
  std::vector<KvDbObjectId> batch;
  while (takeBatch(batch, thread)) {
    int32_t counted = 0;
    // The records read so far count also when the worker stops inside the batch.
    struct Meter {
      KvDwgFileLoader& loader;
      int32_t& counted;
      ~Meter() { loader.meterWorkerProgress(counted); }
    } meter{loader_, counted};
    for (const KvDbObjectId& id : batch) {
      if (context->failures.load() > 0 || (shouldStop_ && shouldStop_())) return;
      KvDbStub* stub = id.stub();
      if (!stub || stub->hasFlag(KvDbStubFlags::kErased)) continue;
      KvObjMTLoadResolver* resolver = KvObjMTLoadResolver::of(stub);
      if (!resolver || resolver->claimed.exchange(true, std::memory_order_relaxed)) continue;
      // Binding the object lets go of the stub's reference to its resolver.
      const KvRxObjectPtr keep(resolver);
      // Also what the worker lets go of below, a record it read in part among them, stays out
      // of the database's shared state: such an object goes without closing.
      const KvDbWorkerReadScope scope;
      KvResult result = eOk;
      KvSmartPtr<KvDbObject> object;
      try {
        result = loader_.readObjectRecord(*resolver, object, thread);
      } catch (const KvError& e) {
        result = e.resultCode();
      } catch (...) {
        result = eInvalidInput;
      }
      if (result == eOk) {
        ++counted;
        KvDbObject* read = resolver->prepared.get();
        if (read && loaded_.call && (!loaded_.objectClass || read->isKindOf(loaded_.objectClass)))
          loader_.showReadObject(read, loaded_.call);
        continue;
      }
      // Any other failure leaves the id on file: the main thread reads it by the normal rules
      // and meets the same failure there, where it ends the load as it would on one thread.
      if (stub->objectField() != resolver) loader_.putBackOnFile(*resolver);
      if (result == eDwgNeedsRecovery) {
        context->failures.fetch_add(1);
        return;
      }
    }
  }
}
