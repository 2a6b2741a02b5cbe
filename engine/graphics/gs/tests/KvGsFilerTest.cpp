// The device-state stream: sections written whole and read back value by value, sections a
// reader does not know passed over, and cut or forged streams refused without reading past them.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvGsFiler.h"
#include "KvMemoryStream.h"
#include "KvRxObject.h"
#include "KvRxRuntime.h"

namespace kvgsfilertest {

namespace {

// Fingerprints are the object's address, handles the stub pointers' values.
class Filer : public KvGsStreamFiler {
 public:
  Filer(KvStreamBuf* stream, bool write) : KvGsStreamFiler(stream, write) {}

 protected:
  std::vector<uint8_t> fingerprintOf(const KvRxObject* database) const override {
    const auto value = reinterpret_cast<uintptr_t>(database);
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < sizeof value; ++i) bytes.push_back(uint8_t(value >> (8 * i)));
    return bytes;
  }
  uint64_t handleOf(KvDbStub* id) const override { return reinterpret_cast<uintptr_t>(id); }
  KvDbStub* idOf(uint64_t handle) const override {
    return reinterpret_cast<KvDbStub*>(uintptr_t(handle));
  }
};

KvSmartPtr<Filer> filerOver(KvStreamBuf* stream, bool write) {
  return KvSmartPtr<Filer>(KvRxObjectImpl<Filer>::createObject(stream, write));
}

KvResult errorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const KvError& e) {
    return e.resultCode();
  }
  return eOk;
}

class GsFiler : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(kvrxStartRuntime(&system_)); }
  void TearDown() override { kvrxStopRuntime(); }
  KvFakeSystemServices system_;
  // Section 7 with one of each value, then section 1 with a fingerprint and an id.
  KvSmartPtr<KvMemoryStream> written() {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(64);
    const auto filer = filerOver(stream.get(), true);
    filer->beginSection(7);
    filer->writeBool(true);
    filer->writeInt32(-5);
    filer->writeUInt32(0xdeadbeef);
    filer->writeDouble(0.55);
    filer->endSection();
    filer->beginSection(1);
    filer->writeDatabaseFingerprint(&owner);
    filer->writeObjectId(reinterpret_cast<KvDbStub*>(uintptr_t(0x1234)));
    filer->endSection();
    stream->toStart();
    return stream;
  }
  KvStaticRxObject<KvRxObject> owner, stranger;
};

TEST_F(GsFiler, SectionsReadBackValueByValue) {
  const auto stream = written();
  const auto filer = filerOver(stream.get(), false);
  ASSERT_EQ(filer->nextSection(), 7);
  EXPECT_TRUE(filer->readBool());
  EXPECT_EQ(filer->readInt32(), -5);
  EXPECT_EQ(filer->readUInt32(), 0xdeadbeefu);
  EXPECT_EQ(filer->readDouble(), 0.55);
  EXPECT_NO_THROW(filer->confirmSectionEnd());
  // Reading past the section's end is refused.
  EXPECT_EQ(errorOf([&] { filer->readBool(); }), eInvalidInput);
  ASSERT_EQ(filer->nextSection(), 1);
  EXPECT_TRUE(filer->checkDatabaseFingerprint(&owner));
  EXPECT_EQ(filer->readObjectId(), reinterpret_cast<KvDbStub*>(uintptr_t(0x1234)));
  EXPECT_EQ(filer->nextSection(), -1);
}

TEST_F(GsFiler, UnreadSectionsArePassedOverAndAHeaderCanBeUnread) {
  const auto stream = written();
  const auto filer = filerOver(stream.get(), false);
  ASSERT_EQ(filer->nextSection(), 7);
  filer->stepBackOverSectionHeader();
  EXPECT_EQ(filer->currentSection(), -1);
  ASSERT_EQ(filer->nextSection(), 7);
  // Section 7 left half read: the next one is still found where it starts.
  filer->readBool();
  EXPECT_EQ(errorOf([&] { filer->confirmSectionEnd(); }), eInvalidInput);
  ASSERT_EQ(filer->nextSection(), 1);
  // Another database's fingerprint is consumed whole: the id after it reads as written.
  EXPECT_FALSE(filer->checkDatabaseFingerprint(&stranger));
  EXPECT_EQ(filer->readObjectId(), reinterpret_cast<KvDbStub*>(uintptr_t(0x1234)));
}

TEST_F(GsFiler, CutAndForgedStreamsEndTheSections) {
  const auto whole = written();
  const uint64_t size = whole->size();
  const struct {
    const char* name;
    uint64_t keep;          // bytes kept of the stream
    int64_t patchAt;        // where a byte is replaced, or -1
    uint8_t patch;
    std::vector<int32_t> sections;
  } cases[] = {
      {"whole", size, -1, 0, {7, 1}},
      {"cut inside the second section", size - 3, -1, 0, {7}},
      {"cut inside the magic", 3, -1, 0, {}},
      {"wrong magic", size, 0, 'X', {}},
      {"first length beyond the end", size, 12, 0xff, {}},
      {"negative section number", size, 11, 0x80, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes(size);
    whole->toStart();
    whole->readBytes(bytes.data(), uint32_t(size));
    bytes.resize(c.keep);
    if (c.patchAt >= 0) bytes[size_t(c.patchAt)] = c.patch;
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(64);
    if (!bytes.empty()) stream->writeBytes(bytes.data(), uint32_t(bytes.size()));
    stream->toStart();
    const auto filer = filerOver(stream.get(), false);
    std::vector<int32_t> found;
    for (int32_t s = filer->nextSection(); s >= 0; s = filer->nextSection()) found.push_back(s);
    EXPECT_EQ(found, c.sections);
  }
}

}  // namespace

}  // namespace kvgsfilertest
