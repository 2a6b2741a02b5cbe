#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "KvDbDatabase.h"
#include "KvDwgHandleIndex.h"
#include "KvDwgTestDatabase.h"

namespace kvdwghandleindextest {

namespace {

class DwgHandleIndex : public KvDwgDatabaseTest {};

using Entries = KvDwgMapIds;

std::vector<uint64_t> stepped(uint64_t first, uint64_t step, int count) {
  std::vector<uint64_t> out;
  for (int i = 0; i < count; ++i)
    out.push_back(first + step * uint64_t(i));
  return out;
}

std::vector<uint64_t> joined(std::vector<uint64_t> a, const std::vector<uint64_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<uint64_t> reversed(std::vector<uint64_t> a) {
  std::reverse(a.begin(), a.end());
  return a;
}

// Handles as object maps give them: runs without gaps, runs with gaps, handles far apart (the
// form the index keeps then differs), one mapped twice, the highest handles there are. The
// stubs are made in the order listed, so that a run listed backwards has its stubs in memory
// the other way round from its handles, as a map listing handles out of order makes them.
TEST_F(DwgHandleIndex, FindsExactlyTheMappedStubsAndNothingElse) {
  const struct {
    const char* what;
    std::vector<uint64_t> handles;
  } cases[] = {
      {"one run", stepped(0x20, 1, 500)},
      {"every third handle", stepped(0x100, 3, 1500)},
      {"far apart", {0x2, 0x1000000, 0x10000000000, 0xFFFFFFFFFFFFFFF0}},
      {"many with wide gaps", stepped(0x7000, 5, 3000)},
      {"a handle twice, out of order", {0x50, 0x30, 0x50, 0x40}},
      {"at the top", {0xFFFFFFFFFFFFFFFE, 0xFFFFFFFFFFFFFFFF}},
      {"one", {0x1234}},
      {"a long run", stepped(0x9000, 1, 5000)},
      {"a run, then one made backwards", joined(stepped(0x20000, 1, 700),
                                                reversed(stepped(0x20000 + 700, 1, 300)))},
      {"made backwards", reversed(stepped(0x30000, 1, 400))},
      {"a run with one handle missing", joined(stepped(0x40000, 1, 100), stepped(0x40065, 1, 99))},
  };
  for (const auto& c : cases) {
    Entries entries;
    uint64_t address = 0x100;
    for (uint64_t h : c.handles)
      entries.emplace_back(database->getObjectIdByHandle(KvDbHandle(h), true), address++);
    // An entry without a stub is passed over.
    entries.emplace_back(KvDbObjectId(), address);
    KvDwgHandleIndex index;
    index.build(entries);
    EXPECT_FALSE(index.empty()) << c.what;

    const std::set<uint64_t> mapped(c.handles.begin(), c.handles.end());
    std::set<uint64_t> probes = {0, 1, 0xFFFFFFFFFFFFFFFF};
    for (uint64_t h : c.handles)
      for (uint64_t p : {h - 1, h, h + 1, h + 2})
        probes.insert(p);
    for (uint64_t h : probes) {
      KvDbStub* found = index.find(h);
      const std::string where = std::string(c.what) + ", handle " + std::to_string(h);
      if (mapped.count(h)) {
        EXPECT_EQ(found, database->getObjectIdByHandle(KvDbHandle(h), false).stub()) << where;
        ASSERT_NE(found, nullptr) << where;
        EXPECT_EQ(found->handle().value(), h) << where;
      } else {
        EXPECT_EQ(found, nullptr) << where;
      }
    }
    // The walk gives each mapped handle's stub once, handles rising, whichever form is kept.
    std::vector<uint64_t> walked;
    index.forEachStub([&](KvDbStub* stub) {
      EXPECT_EQ(stub, database->getObjectIdByHandle(stub->handle(), false).stub()) << c.what;
      walked.push_back(stub->handle().value());
    });
    EXPECT_EQ(walked, std::vector<uint64_t>(mapped.begin(), mapped.end())) << c.what;
    index.clear();
    EXPECT_TRUE(index.empty()) << c.what;
    std::vector<uint64_t> walkedAfterClearing;
    index.forEachStub(
        [&](KvDbStub* stub) { walkedAfterClearing.push_back(stub->handle().value()); });
    EXPECT_TRUE(walkedAfterClearing.empty()) << c.what;
    for (uint64_t h : c.handles)
      EXPECT_EQ(index.find(h), nullptr) << c.what << " after clearing";
  }
}

// A map's stubs of consecutive handles lie side by side: the index of a drawing of a million
// objects held a slot of 8 bytes for each of them through the whole object pass.
TEST_F(DwgHandleIndex, StubsMadeSideBySideTakeFarLessThanASlotEach) {
  constexpr uint64_t kFirst = 0x5000;
  constexpr int kCount = 100000;
  Entries entries;
  for (uint64_t h : stepped(kFirst, 1, kCount))
    entries.emplace_back(database->getObjectIdByHandle(KvDbHandle(h), true), h * 2);
  KvDwgHandleIndex index;
  index.build(entries);
  EXPECT_LT(index.heldBytes(), size_t(kCount) / 2);
  for (uint64_t h : {kFirst, kFirst + 31, kFirst + 32, kFirst + 77777, kFirst + kCount - 1})
    EXPECT_EQ(index.find(h), database->getObjectIdByHandle(KvDbHandle(h), false).stub()) << h;
  EXPECT_EQ(index.find(kFirst - 1), nullptr);
  EXPECT_EQ(index.find(kFirst + kCount), nullptr);
  size_t walked = 0;
  index.forEachStub([&](KvDbStub*) { ++walked; });
  EXPECT_EQ(walked, size_t(kCount));
}

TEST_F(DwgHandleIndex, EmptyMapsAndRebuildsLeaveNoStaleStubs) {
  KvDwgHandleIndex index;
  index.build({});
  EXPECT_TRUE(index.empty());
  EXPECT_EQ(index.find(1), nullptr);
  index.build({{KvDbObjectId(), 0x10}});
  EXPECT_TRUE(index.empty());

  // A rebuild answers for the new map only.
  const KvDbObjectId a = database->getObjectIdByHandle(KvDbHandle(0x60), true);
  const KvDbObjectId b = database->getObjectIdByHandle(KvDbHandle(0x9000000), true);
  index.build({{a, 1}, {b, 2}});
  EXPECT_EQ(index.find(0x60), a.stub());
  EXPECT_EQ(index.find(0x9000000), b.stub());
  index.build({{b, 2}});
  EXPECT_EQ(index.find(0x60), nullptr);
  EXPECT_EQ(index.find(0x9000000), b.stub());
}

// Of two stubs for one handle (only ever the same stub within one map), the first is kept, as
// the database's tree keeps the first stub made for a handle.
TEST_F(DwgHandleIndex, TheFirstStubOfAHandleStays) {
  const KvSmartPtr<KvDbDatabase> other =
      KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  const KvDbObjectId mine = database->getObjectIdByHandle(KvDbHandle(0x70), true);
  const KvDbObjectId theirs = other->getObjectIdByHandle(KvDbHandle(0x70), true);
  const KvDbObjectId far = database->getObjectIdByHandle(KvDbHandle(0x70000000000), true);
  // Close together and far apart: both forms of the index.
  const Entries near = {{mine, 1}, {theirs, 2}};
  const Entries apart = {{mine, 1}, {theirs, 2}, {far, 3}};
  for (const Entries& entries : {near, apart}) {
    KvDwgHandleIndex index;
    index.build(entries);
    EXPECT_EQ(index.find(0x70), mine.stub()) << entries.size() << " entries";
  }
}

}  // namespace

}  // namespace kvdwghandleindextest
