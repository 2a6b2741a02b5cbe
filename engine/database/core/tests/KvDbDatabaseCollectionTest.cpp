#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "KvDbDatabaseCollection.h"
#include "KvDbLoadedCore.h"
#include "KvTestHostAppServices.h"

namespace kvdbdatabasecollectiontest {

namespace {

// The collection's class comes with the entities module; the core alone is loaded here, so the
// fixture registers it as that module does.
class DatabaseCollection : public KvDbLoadedCore {
 protected:
  void SetUp() override {
    KvDbLoadedCore::SetUp();
    KvDbDatabaseCollection::registerClass();
    collection = KvDbDatabaseCollection::cast(
        KvDbDatabaseCollection::staticClass()->newInstance().get());
  }
  void TearDown() override {
    collection = nullptr;
    KvDbDatabaseCollection::unregisterClass();
    KvDbLoadedCore::TearDown();
  }

  // The databases an iterator visits, in order.
  std::vector<KvDbDatabase*> listed() const {
    std::vector<KvDbDatabase*> found;
    for (KvSmartPtr<KvDbDatabaseIterator> it = collection->newIterator(); !it->done(); it->next())
      found.push_back(it->database().get());
    return found;
  }

  void announceCreated(KvDbDatabase* db) {
    KvRxEventImpl::query(kvrxEventService().get())->notifyDatabaseCreated(db);
  }

  KvTestHostAppServices host;
  KvSmartPtr<KvDbDatabaseCollection> collection;
};

}  // namespace

TEST_F(DatabaseCollection, CountsTheDatabasesMadeWhileItLivesUntilTheyGo) {
  // The fixture's database was made before the collection.
  EXPECT_EQ(collection->count(), 0);
  KvSmartPtr<KvDbDatabase> a = host.newDatabase(false);
  KvSmartPtr<KvDbDatabase> b = host.newDatabase(false);
  EXPECT_EQ(collection->count(), 2);
  EXPECT_EQ(listed(), (std::vector<KvDbDatabase*>{a.get(), b.get()}));

  a = nullptr;
  EXPECT_EQ(collection->count(), 1);
  EXPECT_EQ(listed(), (std::vector<KvDbDatabase*>{b.get()}));

  database = nullptr;  // never listed, so nothing changes
  EXPECT_EQ(collection->count(), 1);
}

TEST_F(DatabaseCollection, AnIteratorOverAnEmptyCollectionIsDoneAtOnce) {
  KvSmartPtr<KvDbDatabaseIterator> it = collection->newIterator();
  EXPECT_TRUE(it->done());
  EXPECT_FALSE(it->database());
  EXPECT_FALSE(it->next());
  EXPECT_TRUE(it->done());
}

TEST_F(DatabaseCollection, TheIteratorHandsOutNewReferencesAndStopsAtTheEnd) {
  KvSmartPtr<KvDbDatabase> a = host.newDatabase(false);
  const int32_t before = a->referenceCount();
  KvSmartPtr<KvDbDatabaseIterator> it = collection->newIterator();
  {
    const KvSmartPtr<KvDbDatabase> current = it->database();
    EXPECT_EQ(current.get(), a.get());
    EXPECT_EQ(a->referenceCount(), before + 1);
  }
  EXPECT_EQ(a->referenceCount(), before);
  EXPECT_TRUE(it->next());
  EXPECT_TRUE(it->done());
  EXPECT_FALSE(it->next());
  EXPECT_FALSE(it->database());
}

TEST_F(DatabaseCollection, ADatabaseListedTwiceGoesCompletelyWithOneNotice) {
  KvSmartPtr<KvDbDatabase> a = host.newDatabase(false);
  KvSmartPtr<KvDbDatabase> b = host.newDatabase(false);
  announceCreated(a.get());
  EXPECT_EQ(collection->count(), 3);
  EXPECT_EQ(listed(), (std::vector<KvDbDatabase*>{a.get(), b.get(), a.get()}));
  a = nullptr;
  EXPECT_EQ(collection->count(), 1);
  EXPECT_EQ(listed(), (std::vector<KvDbDatabase*>{b.get()}));
}

TEST_F(DatabaseCollection, TheWalkingThreadMayMakeAndReleaseDatabases) {
  KvSmartPtr<KvDbDatabase> a = host.newDatabase(false);
  KvSmartPtr<KvDbDatabase> b = host.newDatabase(false);
  KvSmartPtr<KvDbDatabase> c = host.newDatabase(false);
  KvSmartPtr<KvDbDatabase> d;
  std::vector<KvDbDatabase*> visited;
  {
    KvSmartPtr<KvDbDatabaseIterator> it = collection->newIterator();
    visited.push_back(it->database().get());
    // The current database and the next go; one is made: the walk skips the gone ones and
    // reaches the new one at the end.
    a = nullptr;
    b = nullptr;
    d = host.newDatabase(false);
    EXPECT_EQ(collection->count(), 2);
    EXPECT_TRUE(it->next());
    for (; !it->done(); it->next())
      visited.push_back(it->database().get());
  }
  EXPECT_EQ(visited.size(), 3u);
  EXPECT_EQ(visited[1], c.get());
  EXPECT_EQ(visited[2], d.get());
  EXPECT_EQ(listed(), (std::vector<KvDbDatabase*>{c.get(), d.get()}));
}

TEST_F(DatabaseCollection, AnIteratorKeepsOtherThreadsFromListingUntilItGoes) {
  KvSmartPtr<KvDbDatabaseIterator> it = collection->newIterator();
  std::atomic<bool> made{false};
  KvSmartPtr<KvDbDatabase> other;
  std::thread maker([&] {
    other = host.newDatabase(false);
    made = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(made.load());
  EXPECT_TRUE(it->done());
  it = nullptr;
  maker.join();
  EXPECT_TRUE(made.load());
  EXPECT_EQ(collection->count(), 1);
  other = nullptr;
  EXPECT_EQ(collection->count(), 0);
}

TEST_F(DatabaseCollection, AnIteratorKeepsTheCollectionAlive) {
  KvSmartPtr<KvDbDatabase> a = host.newDatabase(false);
  KvSmartPtr<KvDbDatabaseIterator> it = collection->newIterator();
  collection = nullptr;
  EXPECT_EQ(it->database().get(), a.get());
  it = nullptr;
  // With the collection gone, nothing hears of new databases any more.
  KvSmartPtr<KvDbDatabase> b = host.newDatabase(false);
}

using DatabaseCollectionDeathTest = DatabaseCollection;

TEST_F(DatabaseCollectionDeathTest, AnIteratorDestroyedOnAnotherThreadEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        KvSmartPtr<KvDbDatabaseIterator> it = collection->newIterator();
        std::thread([&] { it = nullptr; }).join();
      },
      "destroyed on a thread other than the one that created it");
}

// One thread walks and makes and releases a database inside each walk while another makes and
// releases databases outside any walk: the second one's announcements must never hold the event
// while they wait for the walker, who waits for the event to announce its own. Run in a child so a
// deadlock ends that child with a message instead of hanging the suite; the wait is a bound on
// liveness only.
TEST_F(DatabaseCollectionDeathTest, AWalkMakingDatabasesAndAnotherThreadMakingThemBothFinish) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        constexpr int kWalks = 400;
        std::atomic<bool> walking{true};
        std::mutex m;
        std::condition_variable cv;
        int finished = 0;
        const auto finish = [&] {
          const std::lock_guard guard(m);
          ++finished;
          cv.notify_all();
        };
        std::thread walker([&] {
          for (int i = 0; i < kWalks; ++i) {
            KvSmartPtr<KvDbDatabaseIterator> it = collection->newIterator();
            KvSmartPtr<KvDbDatabase> made = host.newDatabase(false);
            made = nullptr;
          }
          walking = false;
          finish();
        });
        std::thread maker([&] {
          while (walking) {
            KvSmartPtr<KvDbDatabase> made = host.newDatabase(false);
            made = nullptr;
          }
          finish();
        });
        std::unique_lock lock(m);
        if (!cv.wait_for(lock, std::chrono::seconds(20), [&] { return finished == 2; })) {
          std::fputs("the walker and the maker are deadlocked\n", stderr);
          std::_Exit(1);
        }
        lock.unlock();
        walker.join();
        maker.join();
        const int32_t left = collection->count();
        std::fputs(left == 0 ? "all released\n" : "databases left listed\n", stderr);
        std::_Exit(left == 0 ? 0 : 2);
      },
      testing::ExitedWithCode(0), "all released");
}

}  // namespace kvdbdatabasecollectiontest
