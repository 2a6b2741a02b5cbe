#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

#include "KvError.h"
#include "KvMutex.h"
#include "KvMutexPool.h"
#include "KvThreadRegistry.h"

namespace kvlockstest {

namespace {

using namespace std::chrono_literals;

// Raises the count of active threads for one test and always puts it back to 1, so that a failed
// assertion never leaves the locks of the other tests switched on.
class ActiveThreads {
 public:
  explicit ActiveThreads(int32_t count) { kvrxActiveThreads().activeCount.store(count); }
  ~ActiveThreads() { kvrxActiveThreads().activeCount.store(1); }
  ActiveThreads(const ActiveThreads&) = delete;
  ActiveThreads& operator=(const ActiveThreads&) = delete;
};

// Whether another thread finds the section taken. try_lock never blocks, so this cannot hang.
bool takenElsewhere(std::recursive_mutex* section) {
  bool taken = false;
  std::thread probe([&] {
    if (section->try_lock()) {
      section->unlock();
    } else {
      taken = true;
    }
  });
  probe.join();
  return taken;
}

// Spins until the flag is set or the time is up; true when it was set.
bool waitFor(const std::atomic<bool>& flag, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!flag.load()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::yield();
  }
  return true;
}

// --- KvMutex and KvMutexAux ---------------------------------------------------------------

TEST(KvMutexTest, GuardAlwaysEntersTheMutexEvenWithOneActiveThread) {
  KvMutex mutex;
  KvMutexGuard guard(mutex);
  EXPECT_TRUE(guard.isHeld());
  EXPECT_TRUE(takenElsewhere(&mutex.section()));
  guard.unlock();
  EXPECT_FALSE(guard.isHeld());
  EXPECT_FALSE(takenElsewhere(&mutex.section()));
  guard.unlock();  // a second unlock must not leave the section again
  EXPECT_FALSE(takenElsewhere(&mutex.section()));
}

TEST(KvMutexTest, AuxSectionIsCreatedOnceAndDeletedByReset) {
  KvMutexAux aux;
  EXPECT_EQ(aux.section(), nullptr);
  std::recursive_mutex* created = aux.createIfMissing();
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(aux.section(), created);
  EXPECT_EQ(aux.createIfMissing(), created);
  aux.reset();
  EXPECT_EQ(aux.section(), nullptr);
  EXPECT_NE(aux.createIfMissing(), nullptr);
}

TEST(KvMutexTest, TwoThreadsRacingToCreateAnAuxSectionEndWithOne) {
  ActiveThreads two(2);
  for (int round = 0; round < 200; ++round) {
    KvMutexAux aux;
    std::recursive_mutex* seen[2] = {nullptr, nullptr};
    std::latch start(2);
    std::thread racers[2];
    for (int i = 0; i < 2; ++i) {
      racers[i] = std::thread([&, i] {
        start.arrive_and_wait();
        seen[i] = aux.createIfMissing();
      });
    }
    for (std::thread& t : racers)
      t.join();
    ASSERT_NE(seen[0], nullptr) << "round " << round;
    ASSERT_EQ(seen[0], seen[1]) << "round " << round;  // a second section would also leak
    ASSERT_EQ(aux.section(), seen[0]) << "round " << round;
  }
}

TEST(KvMutexTest, AuxGuardLocksOnlyWhileSeveralThreadsAreActive) {
  KvMutexAux aux;
  {
    KvMutexAuxGuard guard(aux);
    EXPECT_FALSE(guard.isHeld());
    EXPECT_EQ(aux.section(), nullptr) << "one thread: no section is even created";
  }
  ActiveThreads two(2);
  KvMutexAuxGuard guard(aux);
  EXPECT_TRUE(guard.isHeld());
  ASSERT_NE(aux.section(), nullptr);
  EXPECT_TRUE(takenElsewhere(aux.section()));
  guard.unlock();
  EXPECT_FALSE(takenElsewhere(aux.section()));
}

// --- kvrxRunOnMainThread ----------------------------------------------------------------------

struct Dispatch {
  int ranHere = 0;
  int callbackCalls = 0;
  int executorCalls = 0;
  KvMainThreadFunction handedFunction = nullptr;
  void* handedArgument = nullptr;
};
Dispatch* gDispatch = nullptr;

void work(void* argument) { ++static_cast<Dispatch*>(argument)->ranHere; }

// Records the hand-over without running the function, so the test sees who was asked.
void recordingCallback(KvMainThreadFunction function, void* argument) {
  ++gDispatch->callbackCalls;
  gDispatch->handedFunction = function;
  gDispatch->handedArgument = argument;
}

class RecordingExecutor : public KvMainThreadExecutor {
 public:
  void execute(KvMainThreadFunction function, void* argument) override {
    ++gDispatch->executorCalls;
    gDispatch->handedFunction = function;
    gDispatch->handedArgument = argument;
  }
};

// Installs the hooks for one case and always removes them.
class MainThreadHooks {
 public:
  MainThreadHooks(bool callback, KvMainThreadExecutor* executor) {
    kvrxActiveThreads().mainThreadCallback.store(callback ? recordingCallback : nullptr);
    kvrxActiveThreads().mainThreadExecutor.store(executor);
  }
  ~MainThreadHooks() {
    kvrxActiveThreads().mainThreadCallback.store(nullptr);
    kvrxActiveThreads().mainThreadExecutor.store(nullptr);
  }
};

TEST(KvRunOnMainThreadTest, CallGoesWhereTheCountAndTheHooksSay) {
  enum Runner { kHere, kNobody, kCallback, kExecutor };
  struct Case {
    int32_t active;
    bool callback;
    bool executor;
    bool onlyWhenMultithreaded;
    bool handedOver;
    Runner runner;
  };
  const Case cases[] = {
      {1, false, false, true, false, kHere},    {1, true, true, true, false, kHere},
      {1, false, false, false, false, kNobody}, {1, true, false, false, true, kCallback},
      {2, true, false, true, true, kCallback},  {2, true, false, false, true, kCallback},
      {2, true, true, true, true, kExecutor},   {2, false, true, false, true, kExecutor},
      {2, false, false, true, false, kHere},    {2, false, false, false, false, kNobody},
      {3, false, true, true, true, kExecutor},
  };
  RecordingExecutor executor;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "active " << c.active << ", callback " << c.callback << ", executor "
                 << c.executor << ", flag " << c.onlyWhenMultithreaded);
    ActiveThreads active(c.active);
    MainThreadHooks hooks(c.callback, c.executor ? &executor : nullptr);
    Dispatch d;
    gDispatch = &d;
    EXPECT_EQ(kvrxRunOnMainThread(work, &d, c.onlyWhenMultithreaded), c.handedOver);
    EXPECT_EQ(d.ranHere, c.runner == kHere ? 1 : 0);
    EXPECT_EQ(d.callbackCalls, c.runner == kCallback ? 1 : 0);
    EXPECT_EQ(d.executorCalls, c.runner == kExecutor ? 1 : 0);
    if (c.runner == kCallback || c.runner == kExecutor) {
      EXPECT_EQ(d.handedFunction, &work);
      EXPECT_EQ(d.handedArgument, &d);
    }
    gDispatch = nullptr;
  }
}

// --- the thread registry and its reactors -------------------------------------------------

struct Notice {
  uint32_t count;
  std::vector<uint32_t> ids;
  uint32_t flags;
  bool operator==(const Notice&) const = default;
};

void PrintTo(const Notice& n, std::ostream* os) {
  *os << "{count " << n.count << ", ids";
  for (uint32_t id : n.ids)
    *os << ' ' << id;
  *os << ", flags " << n.flags << '}';
}

class RecordingReactor : public ThreadsCounterReactor {
 public:
  void addReference() override { ++references; }
  void release() override {
    if (--references == 0 && deleteAtZero) delete this;
  }
  void threadsRegistered(uint32_t count, const uint32_t* ids, uint32_t flags) override {
    registered.push_back({count, std::vector<uint32_t>(ids, ids + count), flags});
    if (onRegistered) onRegistered();
  }
  void threadsUnregistered(uint32_t count, const uint32_t* ids, uint32_t flags) override {
    unregistered.push_back({count, std::vector<uint32_t>(ids, ids + count), flags});
  }
  void threadStarted(uint32_t id, uint32_t flags) override { started.push_back({1, {id}, flags}); }
  void threadFinished(uint32_t id, uint32_t flags) override {
    finished.push_back({1, {id}, flags});
  }

  std::atomic<int> references{1};
  bool deleteAtZero = false;
  std::function<void()> onRegistered;
  std::vector<Notice> registered, unregistered, started, finished;
};

// Declared right after a reactor: detaches it before it dies, even after a failed assertion.
class DetachAtEnd {
 public:
  explicit DetachAtEnd(ThreadsCounterReactor* reactor) : reactor_(reactor) {}
  ~DetachAtEnd() { kvrxActiveThreads().detachReactor(reactor_); }
  DetachAtEnd(const DetachAtEnd&) = delete;
  DetachAtEnd& operator=(const DetachAtEnd&) = delete;

 private:
  ThreadsCounterReactor* reactor_;
};

// Every test starts as before any registration and leaves no map behind.
class KvThreadRegistryTest : public ::testing::Test {
 protected:
  KvThreadRegistry& registry = kvrxActiveThreads();
  void SetUp() override { registry.freeThreadMap(); }
  void TearDown() override { registry.freeThreadMap(); }
};

TEST_F(KvThreadRegistryTest, AttachingTheSameReactorTwiceListsItOnce) {
  RecordingReactor r;
  const DetachAtEnd detachR(&r);
  EXPECT_TRUE(registry.attachReactor(&r));
  EXPECT_EQ(r.references, 2);
  EXPECT_FALSE(registry.attachReactor(&r));
  EXPECT_EQ(r.references, 2);
  const uint32_t ids[] = {7};
  registry.registerThreads(1, ids, 2);
  EXPECT_EQ(r.registered.size(), 1u);
  EXPECT_TRUE(registry.detachReactor(&r));
  EXPECT_EQ(r.references, 1);
  EXPECT_FALSE(registry.detachReactor(&r));
  registry.registerThreads(1, ids, 2);
  EXPECT_EQ(r.registered.size(), 1u);
}

TEST_F(KvThreadRegistryTest, ReactorsAreNotifiedInTheOrderTheyWereAttached) {
  std::vector<int> order;
  RecordingReactor a, b, c;
  const DetachAtEnd detachA(&a), detachB(&b), detachC(&c);
  a.onRegistered = [&] { order.push_back(1); };
  b.onRegistered = [&] { order.push_back(2); };
  c.onRegistered = [&] { order.push_back(3); };
  registry.attachReactor(&b);
  registry.attachReactor(&a);
  registry.attachReactor(&c);
  const uint32_t ids[] = {5};
  registry.registerThreads(1, ids, 2);
  registry.detachReactor(&a);
  registry.attachReactor(&a);
  registry.registerThreads(1, ids, 2);
  EXPECT_EQ(order, (std::vector<int>{2, 1, 3, 2, 3, 1}));
}

TEST_F(KvThreadRegistryTest, ThreadNotificationsWithoutReactorsLeaveTheMapAlone) {
  ASSERT_FALSE(registry.hasThreadMap());
  EXPECT_NO_THROW(registry.notifyThreadStarted());
  EXPECT_NO_THROW(registry.notifyThreadFinished());
  EXPECT_FALSE(registry.hasThreadMap());
}

TEST_F(KvThreadRegistryTest, ThreadNotificationsBeforeAnyRegistrationRaiseNullPtr) {
  RecordingReactor r;
  const DetachAtEnd detachR(&r);
  registry.attachReactor(&r);
  KvThreadRegistry& threads = registry;
  const std::function<void()> notifications[] = {[&] { threads.notifyThreadStarted(); },
                                                 [&] { threads.notifyThreadFinished(); }};
  for (const std::function<void()>& notify : notifications) {
    try {
      notify();
      ADD_FAILURE() << "no error";
    } catch (const KvError& e) {
      EXPECT_EQ(int(e.resultCode()), 417);
    }
  }
  EXPECT_TRUE(r.started.empty());
  EXPECT_TRUE(r.finished.empty());
  EXPECT_EQ(r.references, 2) << "a failed notification keeps no snapshot reference";
}

TEST_F(KvThreadRegistryTest, UnregisteringBeforeAnyRegistrationRaisesNullPtr) {
  const uint32_t ids[] = {3};
  try {
    registry.unregisterThreads(1, ids);
    ADD_FAILURE() << "no error";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eNullPtr);
    EXPECT_EQ(int(e.resultCode()), 417);
  }
  EXPECT_EQ(registry.unregisterThreads(0, nullptr), 0u);
}

TEST_F(KvThreadRegistryTest, RegistrationStoresFlagsAndUnregistrationReturnsTheLastFound) {
  RecordingReactor r;
  const DetachAtEnd detachR(&r);
  registry.attachReactor(&r);
  const uint32_t three[] = {11, 12, 13};
  registry.registerThreads(3, three, 2);
  EXPECT_TRUE(registry.hasThreadMap());
  EXPECT_EQ(registry.flagsOf(12), 2u);
  const uint32_t thirteen[] = {13};
  registry.registerThreads(1, thirteen, 5);
  EXPECT_EQ(registry.flagsOf(13), 5u);
  registry.registerThreads(0, nullptr, 9);
  EXPECT_EQ(registry.flagsOf(11), 2u);

  struct Case {
    std::vector<uint32_t> ids;
    uint32_t result;
  };
  const Case cases[] = {
      {{12, 13}, 5},  // the flags of the last id found
      {{12, 99}, 0},  // none found
      {{99, 11}, 2},
      {{11}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(registry.unregisterThreads(uint32_t(c.ids.size()), c.ids.data()), c.result);
  }
  EXPECT_EQ(registry.flagsOf(11), 0u);
  EXPECT_EQ(registry.flagsOf(13), 0u);

  EXPECT_EQ(r.registered, (std::vector<Notice>{{3, {11, 12, 13}, 2}, {1, {13}, 5}, {0, {}, 9}}));
  EXPECT_EQ(
      r.unregistered,
      (std::vector<Notice>{{2, {12, 13}, 5}, {2, {12, 99}, 0}, {2, {99, 11}, 2}, {1, {11}, 0}}));
}

TEST_F(KvThreadRegistryTest, ThreadNotificationsNameTheCallingThreadAndItsFlags) {
  RecordingReactor r;
  const DetachAtEnd detachR(&r);
  registry.attachReactor(&r);
  const uint32_t mainId = kvrxCurrentThreadId();
  const uint32_t ids[] = {mainId};
  registry.registerThreads(1, ids, 2);

  registry.notifyThreadStarted();
  uint32_t workerId = 0;
  std::thread worker([&] {
    workerId = kvrxCurrentThreadId();
    registry.notifyThreadStarted();
    registry.notifyThreadFinished();
  });
  worker.join();
  registry.notifyThreadFinished();

  EXPECT_NE(workerId, mainId);
  EXPECT_EQ(r.started, (std::vector<Notice>{{1, {mainId}, 2}, {1, {workerId}, 0}}));
  EXPECT_EQ(r.finished, (std::vector<Notice>{{1, {workerId}, 0}, {1, {mainId}, 2}}));
}

TEST_F(KvThreadRegistryTest, ReactorDetachedDuringANotificationStillReceivesIt) {
  RecordingReactor first;
  const DetachAtEnd detachFirst(&first);
  int secondNotices = 0;
  bool secondDestroyed = false;
  struct Doomed : RecordingReactor {
    int* notices;
    bool* destroyed;
    Doomed(int* n, bool* d) : notices(n), destroyed(d) {
      deleteAtZero = true;
      onRegistered = [this] { ++*notices; };
    }
    ~Doomed() override { *destroyed = true; }
  };
  // The registry holds the only reference, so a notification without its own reference would
  // touch a deleted reactor.
  auto* second = new Doomed(&secondNotices, &secondDestroyed);
  RecordingReactor late;
  const DetachAtEnd detachLate(&late);
  registry.attachReactor(&first);
  registry.attachReactor(second);
  second->release();
  first.onRegistered = [&, once = true]() mutable {
    if (!once) return;
    once = false;
    registry.detachReactor(second);
    registry.attachReactor(&late);
  };

  const uint32_t ids[] = {21};
  registry.registerThreads(1, ids, 2);
  EXPECT_EQ(secondNotices, 1);
  EXPECT_TRUE(secondDestroyed) << "the snapshot's reference is dropped after the notification";
  EXPECT_TRUE(late.registered.empty()) << "attached after the snapshot was taken";

  registry.registerThreads(1, ids, 2);
  EXPECT_EQ(first.registered.size(), 2u);
  EXPECT_EQ(late.registered.size(), 1u);
  EXPECT_EQ(first.references, 2);
  EXPECT_EQ(late.references, 2);
}

TEST(KvThreadIdTest, EachThreadKeepsItsOwnId) {
  const uint32_t mine = kvrxCurrentThreadId();
  EXPECT_EQ(kvrxCurrentThreadId(), mine);
  uint32_t others[2] = {0, 0};
  std::thread a([&] { others[0] = kvrxCurrentThreadId(); });
  std::thread b([&] { others[1] = kvrxCurrentThreadId(); });
  a.join();
  b.join();
  EXPECT_NE(others[0], mine);
  EXPECT_NE(others[1], mine);
  EXPECT_NE(others[0], others[1]);
}

// --- the mutex pool -------------------------------------------------------------------------

constexpr size_t kEntries = 31;
// Objects used as keys: k and k + 16 * kEntries bytes fall into the same pool entry.
alignas(16) char gObjects[16 * kEntries * 2 + 64];
const void* objectAt(size_t offset) { return gObjects + offset; }

TEST(KvMutexPoolTest, EachKeyGetsItsOwnCountedSection) {
  KvMutexPool pool(kEntries);
  const void* x = objectAt(0);
  const void* sameEntry = objectAt(16 * kEntries);
  std::recursive_mutex* s = pool.acquire(x);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(pool.acquire(x), s);
  EXPECT_EQ(pool.sectionCount(), 1u);
  std::recursive_mutex* other = pool.acquire(sameEntry);
  EXPECT_NE(other, s);
  EXPECT_EQ(pool.sectionCount(), 2u);
  pool.release(x);
  EXPECT_EQ(pool.sectionCount(), 2u);
  pool.release(x);
  EXPECT_EQ(pool.sectionCount(), 1u);
  pool.release(x);  // unknown now: nothing happens
  pool.release(objectAt(16));
  EXPECT_EQ(pool.sectionCount(), 1u);
  pool.release(sameEntry);
  EXPECT_EQ(pool.sectionCount(), 0u);
}

TEST(KvMutexPoolTest, PoolWithoutEntriesRaisesInvalidIndex) {
  KvMutexPool pool(0);
  try {
    pool.acquire(objectAt(0));
    ADD_FAILURE() << "no error";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eInvalidIndex);
  }
}

TEST(KvMutexPoolTest, PoolLockTakesNoLockWithoutAPoolAnObjectOrASecondThread) {
  KvMutexPool pool(kEntries);
  struct Case {
    int32_t active;
    KvMutexPool* pool;
    const void* object;
  };
  const Case cases[] = {
      {1, &pool, objectAt(0)},
      {2, nullptr, objectAt(0)},
      {2, &pool, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "active " << c.active << ", pool " << c.pool << ", object " << c.object);
    ActiveThreads active(c.active);
    KvMutexPoolLock lock(c.object, c.pool);
    EXPECT_FALSE(lock.isLocked());
    EXPECT_EQ(pool.sectionCount(), 0u);
  }
}

TEST(KvMutexPoolTest, SecondLockOnTheSameObjectWaitsForTheFirst) {
  ActiveThreads two(2);
  KvMutexPool pool(kEntries);
  const void* x = objectAt(32);
  KvMutexPoolLock first(x, &pool);
  ASSERT_TRUE(first.isLocked());
  EXPECT_EQ(pool.sectionCount(), 1u);

  std::recursive_mutex* section = pool.acquire(x);
  EXPECT_TRUE(takenElsewhere(section));
  pool.release(x);

  std::atomic<bool> started{false}, acquired{false};
  std::thread waiter([&] {
    started = true;
    KvMutexPoolLock second(x, &pool);
    acquired = true;
  });
  ASSERT_TRUE(waitFor(started, 5s));
  EXPECT_FALSE(waitFor(acquired, 100ms)) << "the second lock did not wait";
  first.unlock();
  EXPECT_TRUE(waitFor(acquired, 5s)) << "the second lock never got the object";
  waiter.join();
  EXPECT_EQ(pool.sectionCount(), 0u);
}

TEST(KvMutexPoolTest, LockOnAnotherObjectDoesNotWait) {
  ActiveThreads two(2);
  KvMutexPool pool(kEntries);
  const void* x = objectAt(0);
  KvMutexPoolLock held(x, &pool);
  ASSERT_TRUE(held.isLocked());
  for (const void* other : {objectAt(16 * kEntries), objectAt(16)}) {
    std::atomic<bool> done{false};
    std::thread locker([&] {
      KvMutexPoolLock lock(other, &pool);
      EXPECT_TRUE(lock.isLocked());
      done = true;
    });
    const bool finished = waitFor(done, 5s);
    if (!finished) held.unlock();  // let the blocked thread go so that the test ends
    locker.join();
    EXPECT_TRUE(finished) << "a lock on another object waited";
  }
  EXPECT_EQ(pool.sectionCount(), held.isLocked() ? 1u : 0u);
}

TEST(KvMutexPoolTest, UnlockHandsTheObjectBackOnce) {
  ActiveThreads two(2);
  KvMutexPool pool(kEntries);
  const void* x = objectAt(48);
  {
    KvMutexPoolLock lock(x, &pool);
    ASSERT_TRUE(lock.isLocked());
    std::recursive_mutex* probe = pool.acquire(x);  // keeps the record while we look
    lock.unlock();
    EXPECT_FALSE(lock.isLocked());
    EXPECT_FALSE(takenElsewhere(probe));
    lock.unlock();
    EXPECT_EQ(pool.sectionCount(), 1u) << "a second unlock handed the object back again";
    pool.release(x);
    EXPECT_EQ(pool.sectionCount(), 0u);
  }
  EXPECT_EQ(pool.sectionCount(), 0u);
  KvMutexPoolLock again(x, &pool);
  EXPECT_TRUE(again.isLocked());
}

}  // namespace

}  // namespace kvlockstest
