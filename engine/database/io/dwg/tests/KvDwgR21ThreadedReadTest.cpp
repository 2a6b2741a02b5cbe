#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "KvDwgCountingFile.h"
#include "KvDwgR21FileController.h"
#include "KvDwgR21PagedStream.h"
#include "KvDwgR21TestContainer.h"
#include "KvError.h"
#include "KvTestSupport.h"

namespace kvdwgr21threadedreadtest {

namespace {

using namespace KvDwgR21Test;
using KvDwgTest::CountingFile;

Bytes textBytes(size_t n) {
  std::string s;
  for (size_t i = 0; s.size() < n; ++i) s += "AcDbLine " + std::to_string(i % 211) + "\n";
  return Bytes(s.begin(), s.begin() + std::ptrdiff_t(n));
}

Bytes randomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = uint8_t(rng());
  return b;
}

std::vector<std::unique_ptr<KvDwgR21ThreadPageTools>> toolsFor(size_t threads) {
  std::vector<std::unique_ptr<KvDwgR21ThreadPageTools>> tools;
  for (size_t k = 0; k < threads; ++k) tools.push_back(std::make_unique<KvDwgR21ThreadPageTools>());
  return tools;
}

// Interleaved and block-parity pages, compressed and plain: every kind a thread may load.
std::vector<SectionSpec> objectSections() {
  return {
      {"AcDb:AcDbObjects", textBytes(0x400 * 7 + 300), 0x400, 4, true},
      {"AcDb:Preview", randomBytes(0x300 * 3 + 5, 7), 0x300, 1, false},
  };
}

TEST(KvDwgR21PagedStreamMTHelper, ThreadsReadTheSharedSectionEachWithItsOwnCursor) {
  for (const SectionSpec& spec : objectSections()) {
    const FilePtr file = buildFile(objectSections());
    KvDwgR21FileController reader;
    reader.openContainer(file.get());
    KvDwgR21FileSection* section = reader.findSection(spec.name.c_str());
    ASSERT_NE(section, nullptr);
    section->assignPageLocks();
    auto tools = toolsFor(4);
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < 4; ++t) {
      threads.emplace_back([&, t] {
        auto helper = KvDwgR21PagedStreamMTHelper::create(section, tools, t);
        std::mt19937 rng{uint32_t(t)};
        uint8_t buffer[100];
        for (int n = 0; n < 150; ++n) {
          const uint64_t at = rng() % (spec.data.size() - sizeof buffer);
          helper->moveTo(int64_t(at), KvStreamBuf::kBegin);
          helper->readBytes(buffer, sizeof buffer);
          if (std::memcmp(buffer, spec.data.data() + at, sizeof buffer) != 0) ++mismatches[t];
          if (helper->position() != at + sizeof buffer) ++mismatches[t];
        }
      });
    }
    for (auto& th : threads) th.join();
    for (size_t t = 0; t < 4; ++t) EXPECT_EQ(mismatches[t], 0) << spec.name << " " << t;
    // The section's own cursor did not move, and what the threads loaded serves it too.
    EXPECT_EQ(section->position(), 0u);
    EXPECT_EQ(contentOf(*section), spec.data) << spec.name;
  }
}

TEST(KvDwgR21PagedStreamMTHelper, ThreadsReadingOnePageLoadItOnce) {
  // With page locks, and without them (the file lock guards the loads then).
  for (bool locks : {true, false}) {
    const Bytes data = textBytes(3000);
    auto file =
        CountingFile::create(bytesOf(*buildFile({{"AcDb:AcDbObjects", data, 0x7400, 4, true}})));
    KvDwgR21FileController reader;
    reader.openContainer(file.get());
    KvDwgR21FileSection* section = reader.findSection("AcDb:AcDbObjects");
    ASSERT_EQ(section->pages().size(), 1u);
    if (locks) section->assignPageLocks();
    file->reads = 0;
    auto tools = toolsFor(2);
    std::atomic<int> ready{0};
    std::vector<Bytes> seen(2);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < 2; ++t) {
      threads.emplace_back([&, t] {
        auto helper = KvDwgR21PagedStreamMTHelper::create(section, tools, t);
        ready.fetch_add(1);
        while (ready.load() < 2) std::this_thread::yield();
        // Records of the one page, each thread from its own end.
        Bytes record(100);
        for (size_t k = 0; k < 30; ++k) {
          const size_t at = t == 0 ? k * 100 : data.size() - (k + 1) * 100;
          helper->moveTo(int64_t(at), KvStreamBuf::kBegin);
          helper->readBytes(record.data(), uint32_t(record.size()));
          if (std::memcmp(record.data(), data.data() + at, record.size()) != 0) seen[t] = record;
        }
      });
    }
    for (auto& th : threads) th.join();
    EXPECT_TRUE(seen[0].empty() && seen[1].empty()) << locks;
    EXPECT_EQ(file->reads.load(), 1) << locks;
  }
}

TEST(KvDwgR21PagedStreamMTHelper, FollowsTheSectionsSeekRulesAndOnlyReads) {
  // Two full pages: the end lies past the last page.
  const Bytes data = randomBytes(0x400 * 2, 3);
  const FilePtr file = buildFile({{"AcDb:AcDbObjects", data, 0x400, 1, false}});
  KvDwgR21FileController reader;
  reader.openContainer(file.get());
  KvDwgR21FileSection* section = reader.findSection("AcDb:AcDbObjects");
  ASSERT_EQ(section->pages().size(), 2u);
  auto tools = toolsFor(2);
  EXPECT_EQ(errorRaisedBy([&] { KvDwgR21PagedStreamMTHelper::create(section, tools, 2); }),
            eInvalidIndex);
  auto helper = KvDwgR21PagedStreamMTHelper::create(section, tools, 1);
  EXPECT_EQ(helper->size(), data.size());
  EXPECT_EQ(helper->position(), 0u);
  // The section and the helper answer every seek alike.
  struct Seek {
    int64_t offset;
    KvStreamBuf::SeekOrigin origin;
    KvResult error;
    uint64_t position;
  };
  const Seek seeks[] = {
      {0, KvStreamBuf::kEnd, eOk, 0x800},       {-1, KvStreamBuf::kEnd, eOk, 0x7FF},
      {0x400, KvStreamBuf::kBegin, eOk, 0x400}, {-0x401, KvStreamBuf::kCurrent, eEndOfFile, 0},
      {5, KvStreamBuf::kCurrent, eOk, 0x405},   {1, KvStreamBuf::kEnd, eEndOfFile, 0},
      {0x3FF, KvStreamBuf::kBegin, eOk, 0x3FF}, {0, KvStreamBuf::SeekOrigin(3), eInvalidInput, 0},
  };
  KvStreamBuf* const readers[] = {section, helper.get()};
  for (KvStreamBuf* s : readers) {
    s->toStart();
    for (const Seek& k : seeks) {
      const uint64_t before = s->position();
      uint64_t moved = 0;
      EXPECT_EQ(errorRaisedBy([&] { moved = s->moveTo(k.offset, k.origin); }), k.error)
          << k.offset << " " << k.origin;
      const uint64_t now = k.error == eOk ? k.position : before;
      if (k.error == eOk) {
        EXPECT_EQ(moved, now);
      }
      EXPECT_EQ(s->position(), now);
      if (now < data.size()) {
        EXPECT_EQ(s->readByte(), data[now]) << now;
      }
      s->moveTo(int64_t(now), KvStreamBuf::kBegin);
    }
    s->moveTo(0, KvStreamBuf::kEnd);
    EXPECT_TRUE(s->atEnd());
    EXPECT_EQ(errorRaisedBy([&] { s->readByte(); }), eEndOfFile);
    EXPECT_EQ(s->position(), data.size());
  }
  helper->toStart();
  EXPECT_EQ(contentOf(*helper), data);
  EXPECT_EQ(errorRaisedBy([&] { helper->writeByte(1); }), eUnsupportedMethod);
  EXPECT_EQ(errorRaisedBy([&] { helper->writeBytes("ab", 2); }), eUnsupportedMethod);
  EXPECT_EQ(errorRaisedBy([&] { helper->truncateHere(); }), eUnsupportedMethod);
}

TEST(KvDwgR21PagedStreamMTHelper, DamagedPageFailsEveryReaderAndIsNotKept) {
  const Bytes data = textBytes(0x400 * 3);
  Bytes bytes = bytesOf(*buildFile({{"AcDb:AcDbObjects", data, 0x400, 4, true}}));
  {
    KvDwgR21FileController probe;
    probe.openContainer(memoryFile(bytes).get());
    const auto& page = probe.findSection("AcDb:AcDbObjects")->pages()[1];
    const uint64_t at = probe.pageFileOffset(page.pageId);
    const size_t words = size_t(((page.storedSize + 7) / 8 * 8 + 250) / 251);
    // Three damaged bytes in one code word are beyond its correction.
    for (size_t e = 0; e < 3; ++e) bytes[at + e * 4 * words] ^= 0x5A;
  }
  KvDwgR21FileController reader;
  reader.openContainer(memoryFile(bytes).get());
  KvDwgR21FileSection* section = reader.findSection("AcDb:AcDbObjects");
  section->assignPageLocks();
  auto tools = toolsFor(2);
  auto first = KvDwgR21PagedStreamMTHelper::create(section, tools, 0);
  auto second = KvDwgR21PagedStreamMTHelper::create(section, tools, 1);
  uint8_t two[2];
  first->moveTo(0x3FF, KvStreamBuf::kBegin);
  EXPECT_EQ(errorRaisedBy([&] { first->readBytes(two, 2); }), eDwgCRCError);
  // The failed read left the position, and the page stays unloaded for the next reader.
  EXPECT_EQ(first->position(), 0x3FFu);
  EXPECT_EQ(section->pages()[1].data, nullptr);
  second->moveTo(0x500, KvStreamBuf::kBegin);
  EXPECT_EQ(errorRaisedBy([&] { second->readByte(); }), eDwgCRCError);
  // The pages around it read.
  second->moveTo(0x800, KvStreamBuf::kBegin);
  EXPECT_EQ(second->readByte(), data[0x800]);
  EXPECT_EQ(first->readByte(), data[0x3FF]);
}

}  // namespace

}  // namespace kvdwgr21threadedreadtest
