// The filer through which proxies take an object's own data and give it back.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDwgProxyFiler.h"
#include "KvDwgTestDatabase.h"
#include "KvError.h"
#include "KvProxyStuff.h"

namespace kvdwgproxyfilertest {

namespace {

using KvDb::DwgVersion;

class ProxyFiler : public KvDwgDatabaseTest {
 protected:
  std::vector<std::pair<KvDbObjectId, uint8_t>> listOf(const KvDwgProxyFiler& filer) {
    std::vector<std::pair<KvDbObjectId, uint8_t>> out;
    for (const KvProxyReference& r : filer.references())
      out.push_back({r.id, r.kind});
    return out;
  }
};

TEST_F(ProxyFiler, ReferencesAreListedInTheOrderFiledAndHandedOutInThatOrder) {
  KvProxyStuff data(false);
  data.setFormatVersion(KvDb::kDwgAC1015, 0);
  const KvDbObjectId a = add(0x20), b = add(0x21), c = add(0x22), d = add(0x23);
  KvStaticRxObject<KvDwgProxyFiler> filer(database.get(), data);
  KvBitData bits;
  filer.attachBitsForWrite(bits, nullptr);
  filer.writeInt32(7);
  filer.writeSoftOwnerRef(a);
  filer.writeHardPointerRef(b);
  filer.writeInt16(-3);
  filer.writeSoftPointerRef(c);
  filer.writeHardOwnerRef(d);
  filer.writeSoftPointerRef(KvDbObjectId());
  const uint64_t written = filer.bitPosition();
  EXPECT_EQ(listOf(filer), (std::vector<std::pair<KvDbObjectId, uint8_t>>{
                               {a, kProxySoftOwner},
                               {b, kProxyHardPointer},
                               {c, kProxySoftPointer},
                               {d, kProxyHardOwner},
                               {KvDbObjectId(), kProxySoftPointer}}));
  filer.finish();
  // No handle went into the bits: only the two numbers.
  EXPECT_EQ(bits.bitCount, written);
  EXPECT_EQ(size_t(bits.bytes.length()), size_t((written + 7) / 8));

  filer.attachBitsForRead(bits, KvBitData());
  EXPECT_EQ(filer.readInt32(), 7);
  KvDbObjectId id;
  // The kind asked for does not matter: the list's order does.
  filer.readHardPointerRef(id);
  EXPECT_EQ(id, a);
  filer.readSoftOwnerRef(id);
  EXPECT_EQ(id, b);
  EXPECT_EQ(filer.readInt16(), -3);
  filer.readHardOwnerRef(id);
  EXPECT_EQ(id, c);
  filer.readSoftPointerRef(id);
  EXPECT_EQ(id, d);
  filer.readSoftPointerRef(id);
  EXPECT_TRUE(id.isNull());
  // Data that asks for more references than were filed is damaged.
  EXPECT_THROW(filer.readSoftPointerRef(id), KvError_DwgObjectImproperlyRead);
  filer.finish();
}

TEST_F(ProxyFiler, ObjectsFileAsTheProxyDataVersionInAFileFiler) {
  const struct {
    DwgVersion version;
    int32_t maintenance;
  } cases[] = {{KvDb::kDwgAC1012, 0}, {KvDb::kDwgAC1014, 0}, {KvDb::kDwgAC1021, 50},
               {KvDb::kDwgAC1032, 55}};
  for (const auto& c : cases) {
    KvProxyStuff data(true);
    data.setFormatVersion(c.version, c.maintenance);
    KvStaticRxObject<KvDwgProxyFiler> filer(database.get(), data);
    int32_t maintenance = -1;
    EXPECT_EQ(filer.dwgVersion(&maintenance), c.version);
    EXPECT_EQ(maintenance, c.maintenance);
    EXPECT_EQ(filer.filerKind(), KvDb::kFileFiler);
    EXPECT_EQ(filer.database(), database.get());
  }
}

TEST_F(ProxyFiler, TextsGoApartOnlyWhenAStringTargetIsGiven) {
  const KvString text(u"Ma\u00dfstab 1:8");
  for (const bool apart : {false, true}) {
    SCOPED_TRACE(apart ? "apart" : "inline");
    KvProxyStuff data(false);
    data.setFormatVersion(apart ? KvDb::kDwgAC1021 : KvDb::kDwgAC1015, 0);
    KvStaticRxObject<KvDwgProxyFiler> filer(database.get(), data);
    KvBitData bits;
    KvBitData strings;
    filer.attachBitsForWrite(bits, apart ? &strings : nullptr);
    filer.writeInt32(1);
    filer.writeString(text);
    filer.writeInt32(2);
    const uint64_t stringBits = filer.stringBits();
    filer.finish();
    if (apart) {
      // A bit-coded count (ten bits below 256) and sixteen bits for each unit: the Release 2007
      // form.
      EXPECT_EQ(strings.bitCount, stringBits);
      EXPECT_EQ(strings.bitCount, 10u + 16u * uint64_t(text.length()));
      EXPECT_EQ(bits.bitCount, 20u);
    } else {
      EXPECT_EQ(stringBits, 0u);
      EXPECT_EQ(strings.bitCount, 0u);
      EXPECT_GT(bits.bitCount, 20u);
    }
    filer.attachBitsForRead(bits, strings);
    EXPECT_EQ(filer.readInt32(), 1);
    EXPECT_EQ(filer.readString(), text);
    EXPECT_EQ(filer.readInt32(), 2);
    filer.finish();
  }
}

TEST_F(ProxyFiler, WritingAgainStartsAfreshWithAnEmptyList) {
  KvProxyStuff data(false);
  data.setFormatVersion(KvDb::kDwgAC1015, 0);
  KvStaticRxObject<KvDwgProxyFiler> filer(database.get(), data);
  KvBitData bits;
  filer.attachBitsForWrite(bits, nullptr);
  filer.writeDouble(2.5);
  filer.writeHardOwnerRef(add(0x30));
  filer.attachBitsForWrite(bits, nullptr);
  EXPECT_TRUE(filer.references().empty());
  filer.writeBool(true);
  filer.finish();
  EXPECT_EQ(bits.bitCount, 1u);
  EXPECT_EQ(bits.bytes.length(), 1);
}

}  // namespace

}  // namespace kvdwgproxyfilertest
