// The work of one worker thread of the multi-threaded object pass.
#ifndef KV_DB_LOAD_MTPROC_H
#define KV_DB_LOAD_MTPROC_H

#include <cstdint>
#include <functional>
#include <mutex>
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

// Every worker runs the same proc with its thread index: it takes batches of ids (the loader's
// batch size) from the shared source under the proc's lock and has each read through its
// resolver on the worker's own stream. An id whose class may not load on a worker, or whose
// record fails, stays on file for the main thread, where the normal rules apply; a record that
// needs recovery stops every worker after its current id. After each batch the worker
// advances the loader's progress meter once for every record of it that it read: an id left to
// the main thread is counted there when its record is read, and one read before the pass was
// counted then, so that each record counts once.
class KvDbLoadMTProc : public KvApcAtom {
 public:
  using LoadedObjectCallback = KvDbLoadedObjectCallback;
  // ids: the ids to load in their order. shouldStop: asked before each id; true ends the worker.
  KvDbLoadMTProc(KvDwgFileLoader& loader, std::vector<KvDbObjectId> ids,
                 std::function<bool()> shouldStop = {}, LoadedObjectCallback loaded = {});
  void run(intptr_t thread) override;
  // The next batch of ids; false when the source is exhausted.
  bool takeBatch(std::vector<KvDbObjectId>& batch);

 private:
  KvDwgFileLoader& loader_;
  std::vector<KvDbObjectId> ids_;
  std::function<bool()> shouldStop_;
  LoadedObjectCallback loaded_;
  size_t next_ = 0;
  std::mutex lock_;
};

#endif  // KV_DB_LOAD_MTPROC_H
