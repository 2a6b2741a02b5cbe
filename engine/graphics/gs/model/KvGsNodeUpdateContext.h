// What one update of a container's cache for a view shares among the threads that carry it out
// (KvGsUpdateSharedData), and what each of those threads works with (KvGsNodeUpdateContext):
// its vectorizer, the state its node updates run under and what they found so far.
#ifndef KV_GS_NODE_UPDATE_CONTEXT_H
#define KV_GS_NODE_UPDATE_CONTEXT_H

#include <atomic>
#include <cstdint>

#include "KvGsUpdateState.h"

class KvGsBaseVectorizeDevice;
class KvGsBaseVectorizer;
class KvGsContainerNode;
class KvDbStub;
class KvGsMtContext;
class KvGsViewImpl;

// Puts a database into drawing on several threads at once, or takes one such request back;
// answers whether it was taken. The graphics-system module installs it over its database bridge;
// without it a database is never switched.
using KvGsDatabaseMtRendering = bool (*)(KvRxObject* database, bool on);
void kvgsAssignDatabaseMtRendering(KvGsDatabaseMtRendering switcher);
// The switcher installed, null without one.
KvGsDatabaseMtRendering kvgsDatabaseMtRendering();
// Marks a drawable id of a database that draws on several threads so that opening its object
// takes no per-object lock (on), or takes the mark back. The graphics-system module installs it
// over its database bridge; without it ids are left alone.
using KvGsNoOpenLockMark = void (*)(KvRxObject* database, KvDbStub* id, bool on);
void kvgsAssignNoOpenLockMark(KvGsNoOpenLockMark mark);
KvGsNoOpenLockMark kvgsNoOpenLockMark();

class KvGsUpdateSharedData {
 public:
  // The update of container for the vectorizer's view. It is multithreaded when the container
  // holds its drawable by id, the view's device has its multithreaded-regeneration flag and the
  // view lets more than one thread regenerate it. Container and vectorizer outlive the data.
  KvGsUpdateSharedData(KvGsContainerNode* container, KvGsBaseVectorizer* vectorizer);
  KvGsUpdateSharedData(const KvGsUpdateSharedData&) = delete;
  KvGsUpdateSharedData& operator=(const KvGsUpdateSharedData&) = delete;

  bool isMultithreaded() const { return multithreaded_; }
  // The running multithreaded context; null while the update runs on one thread.
  KvGsMtContext* mtContext() const { return context_.load(); }
  void assignMtContext(KvGsMtContext* context) { context_.store(context); }
  KvGsRootState* rootState() const { return root_.get(); }
  // Switches the multithreaded mode on with the thread count, which the device keeps as its
  // number of regeneration threads, or off; answers whether the update now runs on several
  // threads, which is also what isDatabaseMultithreaded tells from then on. On, the database of
  // the container's drawable is put into drawing on several threads (its shared objects, a
  // block drawn by two references at once for one, are then drawn without marks of their own);
  // off takes that back.
  bool switchMultithreadedMode(bool on, uint32_t threads);
  ~KvGsUpdateSharedData();
  bool isDatabaseMultithreaded() const { return databaseMultithreaded_.load(); }
  // While the database draws on several threads: marks the id of the container's drawable, when
  // the container holds it by id, so that the one thread rebuilding the container's list opens
  // it without the per-object lock the readers would otherwise queue on. Nothing otherwise.
  void markContainerForMtAccess();

  KvGsContainerNode* container() const { return container_; }
  KvGsViewImpl* view() const { return view_; }
  // Null when the view has no vectorizing device.
  KvGsBaseVectorizeDevice* device() const { return device_; }
  // The view's index for the container's model: the per-viewport lists the update walks.
  uint32_t viewportIndex() const { return viewportIndex_; }

 private:
  KvGsContainerNode* container_;
  KvGsViewImpl* view_ = nullptr;
  KvGsBaseVectorizeDevice* device_ = nullptr;
  uint32_t viewportIndex_ = 0;
  bool multithreaded_ = false;
  std::atomic<KvGsMtContext*> context_{nullptr};
  KvSmartPtr<KvGsRootState> root_;
  std::atomic<bool> databaseMultithreaded_{false};
  // The database switched into drawing on several threads, until it is switched back.
  KvRxObject* switchedDatabase_ = nullptr;
};

class KvGsNodeUpdateContext {
 public:
  // Bit of flags(): the update is timed (copied to the context of every regeneration thread).
  static constexpr uint32_t kTiming = 0x1;

  // Starts at the shared data's root state. While a multithreaded context runs, the context
  // tells it that it works on the calling thread, until it is destroyed. The vectorizer and the
  // shared data outlive it.
  KvGsNodeUpdateContext(KvGsBaseVectorizer* vectorizer, KvGsUpdateSharedData& shared);
  ~KvGsNodeUpdateContext();
  KvGsNodeUpdateContext(const KvGsNodeUpdateContext&) = delete;
  KvGsNodeUpdateContext& operator=(const KvGsNodeUpdateContext&) = delete;

  KvGsBaseVectorizer* vectorizer() const { return vectorizer_; }
  KvGsUpdateSharedData& sharedData() const { return shared_; }
  uint32_t viewportIndex() const { return shared_.viewportIndex(); }

  KvGsUpdateState* currentState() const { return current_.get(); }
  // What the updates found is kept for the state it was found under: making another state
  // current first merges what was accumulated into the state that was current.
  void makeStateCurrent(KvGsUpdateState* state);
  // The results found since the last merge.
  KvGsUpdateState::Results& accumulated() { return accumulated_; }
  // Merges the accumulated results into state (under its lock when locked) and starts afresh.
  void mergeResultsInto(KvGsUpdateState* state, bool locked);

  uint32_t flags() const { return flags_; }
  void assignFlags(uint32_t flags) { flags_ = flags; }

 private:
  KvGsBaseVectorizer* vectorizer_;
  KvGsUpdateSharedData& shared_;
  KvSmartPtr<KvGsUpdateState> current_;
  KvGsUpdateState::Results accumulated_;
  uint32_t flags_ = 0;
  KvGsMtContext* registeredWith_ = nullptr;
  uint32_t threadId_ = 0;
};

#endif  // KV_GS_NODE_UPDATE_CONTEXT_H
