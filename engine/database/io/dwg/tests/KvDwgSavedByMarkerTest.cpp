#include "KvDwgSavedByMarker.h"

#include <gtest/gtest.h>

#include <cstring>

#include "KvMemoryStream.h"

namespace kvdwgsavedbymarkertest {

namespace {

TEST(KvDwgSavedByMarker, RoundTripsVersionAndText) {
  for (uint8_t chainStart : {uint8_t(0), uint8_t(0x5A), uint8_t(0xFF)}) {
    auto s = KvMemoryStreamImpl<>::createNew();
    const uint8_t version[4] = {1, 2, 3, 4};
    kvdbWriteSavedByMarker(*s, chainStart, version, "Quillmark Pro 1.2.3");
    s->toStart();
    const KvDwgSavedByMarker m = kvdbCheckSavedByMarker(*s, chainStart);
    EXPECT_TRUE(m.found);
    EXPECT_EQ(0, std::memcmp(m.version, version, 4));
    EXPECT_EQ(m.versionText, "Quillmark Pro 1.2.3");
    // Scrambled: the name is not stored as text.
    uint8_t raw[9];
    s->toStart();
    s->readBytes(raw, 9);
    EXPECT_NE(0, std::memcmp(raw, "Quillmark", 9));
  }
}

TEST(KvDwgSavedByMarker, NoMarkerGivesAnEmptyResult) {
  const uint8_t version[4] = {1, 2, 3, 4};
  // A section that ends right after its identifier block.
  auto empty = KvMemoryStreamImpl<>::createNew();
  EXPECT_FALSE(kvdbCheckSavedByMarker(*empty, 0).found);
  // Another chain start (another writer's bytes) does not decode to a known name.
  auto other = KvMemoryStreamImpl<>::createNew();
  kvdbWriteSavedByMarker(*other, 7, version, "x");
  other->toStart();
  const KvDwgSavedByMarker m = kvdbCheckSavedByMarker(*other, 8);
  EXPECT_FALSE(m.found);
  EXPECT_TRUE(m.versionText.empty());
  // Too short after the name.
  auto cut = KvMemoryStreamImpl<>::createNew();
  kvdbWriteSavedByMarker(*cut, 0, version, "");
  cut->moveTo(0, KvStreamBuf::kBegin);
  uint8_t bytes[16];
  cut->readBytes(bytes, 16);
  auto shorter = KvMemoryStreamImpl<>::createNew();
  shorter->writeBytes(bytes, 12);
  shorter->toStart();
  EXPECT_FALSE(kvdbCheckSavedByMarker(*shorter, 0).found);
}

}  // namespace

}  // namespace kvdwgsavedbymarkertest
