#include "KvSingletonRegistry.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "KvFakeSystemServices.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"

namespace kvsingletonregistrytest {

namespace {

struct Tracer {
  static int alive;
  Tracer() { ++alive; }
  ~Tracer() { --alive; }
};
int Tracer::alive = 0;

void destroyTracer(void* instance) { delete static_cast<Tracer*>(instance); }

// The accessor of a singleton: creates and registers it on first use.
Tracer* tracerOf(Tracer*& slot, KvSingletonRegistration& record) {
  if (!slot) {
    slot = new Tracer;
    record.registerSingleton(reinterpret_cast<void**>(&slot), destroyTracer, "TimelineTracer");
  }
  return slot;
}

TEST(KvSingletonRegistry, StoppingTheRuntimeDestroysTheSingletonAndNullsItsSlot) {
  KvFakeSystemServices services;
  ASSERT_TRUE(kvrxStartRuntime(&services));
  Tracer* slot = nullptr;
  KvSingletonRegistration record;
  Tracer* first = tracerOf(slot, record);
  EXPECT_EQ(Tracer::alive, 1);
  EXPECT_EQ(tracerOf(slot, record), first);
  KvRxObjectPtr stub = kvrxRootDictionary()->lookup(KvString(u"KvSingleton_TimelineTracer"));
  ASSERT_TRUE(stub);
  // The dictionary holds one reference, this lookup the other.
  EXPECT_EQ(stub->referenceCount(), 2);
  stub = nullptr;
  kvrxStopRuntime();
  EXPECT_EQ(Tracer::alive, 0);
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(record.name, nullptr);
  // A later access under a new runtime creates and registers a new one.
  ASSERT_TRUE(kvrxStartRuntime(&services));
  (void)tracerOf(slot, record);
  EXPECT_EQ(Tracer::alive, 1);
  // Unregistering removes the entry, which destroys the singleton; a second call does nothing.
  record.unregister();
  EXPECT_EQ(Tracer::alive, 0);
  EXPECT_EQ(slot, nullptr);
  EXPECT_FALSE(kvrxRootDictionary()->containsKey(KvString(u"KvSingleton_TimelineTracer")));
  record.unregister();
  kvrxStopRuntime();
}

TEST(KvSingletonRegistry, ARecordNeverRegisteredDoesNothing) {
  KvSingletonRegistration record;
  record.unregister();
  EXPECT_EQ(record.name, nullptr);
  EXPECT_EQ(std::string(kvSingletonKey("X").toAnsi()), "KvSingleton_X");
}

TEST(KvSingletonRegistry, RegisteringAgainReplacesTheEntry) {
  KvFakeSystemServices services;
  ASSERT_TRUE(kvrxStartRuntime(&services));
  Tracer* first = nullptr;
  Tracer* second = nullptr;
  KvSingletonRegistration a, b;
  (void)tracerOf(first, a);
  // The same name registered by another record: the first stub is released with its singleton.
  (void)tracerOf(second, b);
  EXPECT_EQ(first, nullptr);
  EXPECT_NE(second, nullptr);
  EXPECT_EQ(Tracer::alive, 1);
  kvrxStopRuntime();
  EXPECT_EQ(Tracer::alive, 0);
}

TEST(KvRuntimeSingleton, MadeUnderARuntimeItEndsWithIt) {
  KvFakeSystemServices services;
  {
    KvRuntimeSingleton<Tracer> tracer("TimelineTracer");
    ASSERT_TRUE(kvrxStartRuntime(&services));
    Tracer* first = &tracer.get();
    EXPECT_EQ(&tracer.get(), first);
    EXPECT_EQ(Tracer::alive, 1);
    EXPECT_TRUE(tracer.isRegistered());
    EXPECT_TRUE(kvrxRootDictionary()->containsKey(KvString(u"KvSingleton_TimelineTracer")));
    kvrxStopRuntime();
    EXPECT_EQ(Tracer::alive, 0);
    EXPECT_FALSE(tracer.isRegistered());
    // Without a runtime the next one is made all the same, and kept.
    (void)tracer.get();
    EXPECT_EQ(Tracer::alive, 1);
    EXPECT_FALSE(tracer.isRegistered());
    // A later runtime does not take over an instance made without one.
    ASSERT_TRUE(kvrxStartRuntime(&services));
    (void)tracer.get();
    EXPECT_FALSE(kvrxRootDictionary()->containsKey(KvString(u"KvSingleton_TimelineTracer")));
    kvrxStopRuntime();
    EXPECT_EQ(Tracer::alive, 1);
  }
  // The instance no runtime held goes with its accessor.
  EXPECT_EQ(Tracer::alive, 0);
}

TEST(KvRuntimeSingleton, ThreadsRacingForTheFirstUseShareOneInstance) {
  KvFakeSystemServices services;
  ASSERT_TRUE(kvrxStartRuntime(&services));
  const int before = Tracer::alive;
  {
    KvRuntimeSingleton<Tracer> tracer("Shared");
    std::vector<Tracer*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
      threads.emplace_back([&tracer, &seen, i] { seen[i] = &tracer.get(); });
    for (std::thread& t : threads)
      t.join();
    for (Tracer* t : seen)
      EXPECT_EQ(t, seen[0]);
    EXPECT_EQ(Tracer::alive, before + 1);
    // The record's end removes the entry, which destroys the instance.
  }
  EXPECT_EQ(Tracer::alive, before);
  EXPECT_FALSE(kvrxRootDictionary()->containsKey(KvString(u"KvSingleton_Shared")));
  kvrxStopRuntime();
}

}  // namespace

}  // namespace kvsingletonregistrytest
