#include "KvDbLoadMTProc.h"

#include <algorithm>
#include <cstdint>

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
  const size_t count = ids_.size();
  // A share's ends are kept as 32-bit positions: no drawing has that many objects.
  if (count > UINT32_MAX) kvThrowError(eOutOfMemory);
  shares_ = std::make_unique<Share[]>(shareCount_);
  for (size_t k = 0; k < shareCount_; ++k)
    shares_[k].left.store(Share::pack(uint32_t(count * k / shareCount_),
                                      uint32_t(count * (k + 1) / shareCount_)),
                          std::memory_order_relaxed);
}

bool KvDbLoadMTProc::takeBatch(std::vector<KvDbObjectId>& batch, int32_t thread) {
  batch.clear();
  const KvDwgFileLoader::MTContext* context = loader_.mtContext();
  const size_t size = size_t(std::max(context ? context->batchSize : 1, 1));
  const size_t own = size_t(std::max(thread, 0)) % shareCount_;
  for (size_t k = 0; k < shareCount_; ++k) {
    Share& share = shares_[(own + k) % shareCount_];
    // The worker's own share from its front, another's from its back: a worker that took the
    // ids right after those their owner was reading met it at every page of a paged objects
    // section that one of them was decompressing, and the two went on in step, each waiting in
    // turn for the page the other had just begun.
    const bool fromFront = k == 0;
    uint64_t left = share.left.load(std::memory_order_relaxed);
    for (;;) {
      const uint32_t front = Share::frontOf(left);
      const uint32_t back = Share::backOf(left);
      if (front >= back) break;
      const uint32_t n = uint32_t(std::min<size_t>(size, back - front));
      const uint64_t rest = fromFront ? Share::pack(front + n, back) : Share::pack(front, back - n);
      if (!share.left.compare_exchange_weak(left, rest, std::memory_order_relaxed)) continue;
      const auto first = ids_.begin() + ptrdiff_t(fromFront ? front : back - n);
      batch.assign(first, first + ptrdiff_t(n));
      return true;
    }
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
