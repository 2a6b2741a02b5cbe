#include "KvGiRecordStorage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>

#include "KvGiGeometryMetafile.h"
#include "KvGiModule.h"
#include "KvGiPipelineTestSupport.h"
#include "KvMtAllocator.h"

namespace kvgirecordstoragetest {

// Hands out heap blocks and knows which of them are out.
class CountingAllocator : public IAllocator {
 public:
  void* alloc(uint32_t size) override {
    void* p = std::malloc(size);
    out.insert(p);
    return p;
  }
  void free(void* block) override {
    if (!block) return;
    EXPECT_EQ(out.erase(block), 1u) << "a block this allocator never gave";
    std::free(block);
  }
  std::set<void*> out;
};

// A record that counts its plays.
struct Probe : KvGiGeometryMetafile::Record {
  explicit Probe(int* plays) : plays(plays) {}
  void play(KvGiConveyorGeometry&, KvGiConveyorContext*) const override { ++*plays; }
  int* plays;
};

KvSmartPtr<KvGiGeometryMetafile> metafileOf(int records, int* plays) {
  KvSmartPtr<KvGiGeometryMetafile> metafile = KvGiGeometryMetafile::createInstance();
  KvGiGeometryMetafile::Record* first = nullptr;
  for (int i = 0; i < records; ++i) {
    KvGiGeometryMetafile::Record* r = new Probe(plays);
    r->next = first;
    first = r;
  }
  metafile->setFirstRecord(first);
  return metafile;
}

class RecordStorageTest : public ::testing::Test {
 protected:
  void TearDown() override {
    kvgiSetRecordAllocator(KvGiRecordStore::kRecords, nullptr, nullptr);
    kvgiSetRecordAllocator(KvGiRecordStore::kMetafiles, nullptr, nullptr);
  }
};

TEST_F(RecordStorageTest, RecordsGoBackToTheAllocatorTheyCameFrom) {
  CountingAllocator counting, metafiles;
  auto owner = std::make_shared<int>(0);
  std::weak_ptr<int> watch = owner;
  kvgiSetRecordAllocator(KvGiRecordStore::kRecords, &counting, std::move(owner));
  kvgiSetRecordAllocator(KvGiRecordStore::kMetafiles, &metafiles, nullptr);
  EXPECT_EQ(kvgiRecordAllocator(KvGiRecordStore::kRecords), &counting);
  EXPECT_EQ(kvgiRecordAllocator(KvGiRecordStore::kMetafiles), &metafiles);
  int plays = 0;
  KvSmartPtr<KvGiGeometryMetafile> kept = metafileOf(3, &plays);
  EXPECT_EQ(counting.out.size(), 3u) << "the records";
  EXPECT_EQ(metafiles.out.size(), 1u) << "the metafile itself";

  // The allocator is replaced by the heap while its records are alive: new records come from
  // the heap, the old ones still go back to it, and its owner lives until the last one has.
  kvgiSetRecordAllocator(KvGiRecordStore::kRecords, nullptr, nullptr);
  EXPECT_EQ(kvgiRecordAllocator(KvGiRecordStore::kRecords), nullptr);
  KvSmartPtr<KvGiGeometryMetafile> fromHeap = metafileOf(2, &plays);
  EXPECT_EQ(counting.out.size(), 3u);
  EXPECT_EQ(metafiles.out.size(), 2u);
  EXPECT_FALSE(watch.expired());

  kvgi_pipeline_test::Sink sink;
  kept->play(sink, nullptr);
  fromHeap->play(sink, nullptr);
  EXPECT_EQ(plays, 5);
  fromHeap = nullptr;
  kept = nullptr;
  EXPECT_TRUE(counting.out.empty());
  EXPECT_TRUE(metafiles.out.empty());
  EXPECT_TRUE(watch.expired()) << "the owner went with the last block";
}

TEST_F(RecordStorageTest, TheLoadedModulesAllocatorsHoldMetafilesEvenPastItsUnload) {
  int plays = 0;
  KvSmartPtr<KvGiGeometryMetafile> survivor;
  {
    kvgi_pipeline_test::Runtime runtime;
    ASSERT_TRUE(runtime.started());
    ASSERT_NE(kvgiAllocators(), nullptr);
    EXPECT_EQ(kvgiRecordAllocator(KvGiRecordStore::kRecords), &(*kvgiAllocators())[0]);
    EXPECT_EQ(kvgiRecordAllocator(KvGiRecordStore::kMetafiles), &(*kvgiAllocators())[1]);
    survivor = metafileOf(4, &plays);
    KvSmartPtr<KvGiGeometryMetafile> gone = metafileOf(2, &plays);
  }
  // The module is unloaded and its allocators are no longer its own; the metafile and records
  // made from them still play and are given back to them (the address checker sees any stale use).
  EXPECT_EQ(kvgiAllocators(), nullptr);
  EXPECT_EQ(kvgiRecordAllocator(KvGiRecordStore::kRecords), nullptr);
  EXPECT_EQ(kvgiRecordAllocator(KvGiRecordStore::kMetafiles), nullptr);
  kvgi_pipeline_test::Sink sink;
  survivor->play(sink, nullptr);
  EXPECT_EQ(plays, 4);
  survivor = nullptr;
}

}  // namespace kvgirecordstoragetest
