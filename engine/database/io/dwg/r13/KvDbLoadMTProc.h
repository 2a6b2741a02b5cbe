// The work of one worker thread of the multi-threaded object pass.
#ifndef KV_DB_LOAD_MTPROC_H
#define KV_DB_LOAD_MTPROC_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "KvDbObjectId.h"
#include "KvRuntimeInterfaces.h"

class KvDbObject;
class KvDwgFileLoader;
class KvRxClass;

// Told, on the worker that read it, of every object of the class (or of a class derived from
// it; every object when the class is null) that a worker read, open for read for the time of
// the call. The object is read but not finished: its conversion after the load waits for the
// main thread, so the callee may look at its fields, not change it, keep it past the call or
// open anything. Calls come from several threads.
struct KvDbLoadedObjectCallback {
  const KvRxClass* objectClass = nullptr;
  std::function<void(KvDbObject*)> call;
};

// Every worker runs the same proc with its thread index. The ids are cut into one contiguous
// share per worker, and a worker takes batches of ids (the loader's batch size) from the front
// of its own share first, then from the back of the others' in turn: workers that took their
// batches from one list, or one share's ids right after its owner's, read neighbouring
// records, met at every page of a paged objects section that one of them was decompressing, and
// waited there under its lock. Each id
// is read through its resolver on the worker's own stream. An id whose class may not load on a
// worker, or whose record fails, stays on file for the main thread, where the normal rules apply;
// a record that needs recovery stops every worker after its current id. After each batch the
// worker advances the loader's progress meter once for every record of it that it read: an id
// left to the main thread is counted there when its record is read, and one read before the pass
// was counted then, so that each record counts once.
//
// Shared between the workers: the ids (written before the workers start, then only read) and
// the shares' ranges (atomic). Which worker reads an id decides nothing of the drawing: the
// objects wait in their resolvers, and the main thread finishes them in the order of ownership.
class KvDbLoadMTProc : public KvApcAtom {
 public:
  using LoadedObjectCallback = KvDbLoadedObjectCallback;
  // ids: the ids to load in their order, cut into `shares` shares (at least one).
  // shouldStop: asked before each id; true ends the worker.
  KvDbLoadMTProc(KvDwgFileLoader& loader, std::vector<KvDbObjectId> ids,
                 std::function<bool()> shouldStop = {}, LoadedObjectCallback loaded = {},
                 int32_t shares = 1);
  void run(intptr_t thread) override;
  // The next batch of ids for the worker of the thread index, in the order of the list: from
  // the front of its own share while that lasts, then from the back of the next share that has
  // ids left; false when every share is exhausted.
  bool takeBatch(std::vector<KvDbObjectId>& batch, int32_t thread = 0);

 private:
  // The ids of a share not yet taken, [front, back), in one word on a cache line of its own:
  // its owner takes batches from the front and the other workers from the back, and neither
  // takes an id the other took.
  struct alignas(64) Share {
    std::atomic<uint64_t> left{0};
    static uint64_t pack(uint32_t front, uint32_t back) { return uint64_t(front) << 32 | back; }
    static uint32_t frontOf(uint64_t left) { return uint32_t(left >> 32); }
    static uint32_t backOf(uint64_t left) { return uint32_t(left); }
  };
  KvDwgFileLoader& loader_;
  std::vector<KvDbObjectId> ids_;
  std::function<bool()> shouldStop_;
  LoadedObjectCallback loaded_;
  std::unique_ptr<Share[]> shares_;
  size_t shareCount_ = 1;
};

#endif  // KV_DB_LOAD_MTPROC_H
