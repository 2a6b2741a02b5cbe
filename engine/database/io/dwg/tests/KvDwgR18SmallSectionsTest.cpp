#include "KvDwgR18SmallSections.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "KvError.h"
#include "KvMemoryStream.h"
#include "KvTestSupport.h"

namespace kvdwgr18smallsectionstest {

namespace {

using Bytes = std::vector<uint8_t>;

const int32_t kVersions[] = {25, 27, 29, 31, 33};

KvDwgSectionTexts texts(int32_t version) { return KvDwgSectionTexts(version, kvCodePageAnsi1252); }

// The bytes that f writes into a fresh stream.
Bytes written(const std::function<void(KvStreamBuf&)>& f) {
  auto s = KvMemoryStreamImpl<>::createNew();
  f(*s);
  Bytes b(s->size());
  s->toStart();
  if (!b.empty()) s->readBytes(b.data(), uint32_t(b.size()));
  return b;
}

KvSmartPtr<KvMemoryStreamImpl<>> streamOf(const Bytes& b) {
  auto s = KvMemoryStreamImpl<>::createNew();
  if (!b.empty()) s->writeBytes(b.data(), uint32_t(b.size()));
  s->toStart();
  return s;
}

uint32_t le32(const Bytes& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
         uint32_t(b[at + 3]) << 24;
}

TEST(KvDwgSectionTexts, EncodeEmptyAndNonEmptyTextsByVersion) {
  EXPECT_EQ(written([](KvStreamBuf& s) { texts(25).writeText16(s, u""); }), (Bytes{1, 0, 0}));
  EXPECT_EQ(written([](KvStreamBuf& s) { texts(27).writeText16(s, u""); }), (Bytes{1, 0, 0, 0}));
  EXPECT_EQ(written([](KvStreamBuf& s) { texts(25).writeText32(s, u""); }), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(written([](KvStreamBuf& s) { texts(33).writeText32(s, u""); }), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(written([](KvStreamBuf& s) { texts(25).writeText16(s, u"ab"); }),
            (Bytes{3, 0, 'a', 'b', 0}));
  EXPECT_EQ(written([](KvStreamBuf& s) { texts(27).writeText32(s, u"ab"); }),
            (Bytes{4, 0, 0, 0, 'a', 0, 'b', 0}));
  for (int32_t v : kVersions) {
    for (const char16_t* text : {u"", u"x", u"Drawing \u00e9t\u00e9"}) {
      const Bytes b = written([&](KvStreamBuf& s) {
        texts(v).writeText16(s, text);
        texts(v).writeText32(s, text);
      });
      auto s = streamOf(b);
      EXPECT_EQ(texts(v).readText16(*s), KvString(text)) << v;
      EXPECT_EQ(texts(v).readText32(*s), KvString(text)) << v;
      EXPECT_TRUE(s->atEnd());
    }
  }
}

TEST(KvDwgSectionTexts, RejectsLengthsBeyondTheData) {
  for (const Bytes& bad : {Bytes{5, 0, 'a'}, Bytes{0xFF, 0xFF}, Bytes{1}}) {
    auto s = streamOf(bad);
    EXPECT_EQ(errorRaisedBy([&] { texts(25).readText16(*s); }), eDwgObjectImproperlyRead);
  }
  auto wide = streamOf({0xFF, 0xFF, 'a', 0});
  EXPECT_EQ(errorRaisedBy([&] { texts(27).readText16(*wide); }), eDwgObjectImproperlyRead);
  auto huge = streamOf({0xFF, 0xFF, 0xFF, 0x7F});
  EXPECT_EQ(errorRaisedBy([&] { texts(25).readText32(*huge); }), eDwgObjectImproperlyRead);
}

// The UTF-16 forms take their counts unsigned; a count of 0 reads nothing more, and an odd byte
// count reads its last byte too, so that what follows the text is read in place.
TEST(KvDwgSectionTexts, ReadsWideCountsAtTheirEdges) {
  struct Case {
    bool text32;
    Bytes bytes;
    const char16_t* text;
    size_t left;
  };
  const Case cases[] = {
      {false, {0, 0, 'z', 0}, u"", 2},
      {false, {1, 0, 0, 0, 'z'}, u"", 1},
      {false, {3, 0, 'a', 0, 0xE9, 0, 0, 0}, u"a\u00e9", 0},
      {true, {0, 0, 0, 0, 'z'}, u"", 1},
      {true, {1, 0, 0, 0, 'z'}, u"", 0},
      {true, {1, 0, 0, 0, 'z', 'y'}, u"", 1},
      {true, {3, 0, 0, 0, 'a', 0, 'b'}, u"a", 0},
      {true, {3, 0, 0, 0, 'a', 0, 'b', 'z'}, u"a", 1},
      {true, {4, 0, 0, 0, 'a', 0, 0x2D, 0x4E}, u"a\u4e2d", 0},
  };
  for (const Case& c : cases) {
    for (int32_t v : {27, 29, 33}) {
      auto s = streamOf(c.bytes);
      const KvString read = c.text32 ? texts(v).readText32(*s) : texts(v).readText16(*s);
      EXPECT_EQ(read, KvString(c.text)) << v;
      EXPECT_EQ(s->size() - s->position(), c.left) << v;
    }
  }
}

TEST(KvDwgR18SmallSections, SummaryInfoRoundTrips) {
  for (int32_t v : kVersions) {
    KvDwgSummaryInfoRecord out;
    out.title = u"Plan";
    out.author = u"A. Builder";
    out.hyperlinkBase = u"http://example.invalid/";
    out.created = {2460000, 1234};
    out.updated = {2460100, 86399999};
    out.customProperties = {{u"Client", u"Town"}, {u"Job", u""}};
    const Bytes b = written([&](KvStreamBuf& s) { out.write(s, texts(v)); });
    KvDwgSummaryInfoRecord in;
    auto s = streamOf(b);
    in.read(*s, texts(v));
    EXPECT_EQ(in.title, out.title);
    EXPECT_EQ(in.subject, KvString(u""));
    EXPECT_EQ(in.author, out.author);
    EXPECT_EQ(in.hyperlinkBase, out.hyperlinkBase);
    EXPECT_EQ(in.created.day, 2460000);
    EXPECT_EQ(in.updated.milliseconds, 86399999);
    ASSERT_EQ(in.customProperties.size(), 2u);
    EXPECT_EQ(in.customProperties[0].second, KvString(u"Town"));
    // The record ends with two zero words after the properties.
    EXPECT_EQ(s->size() - s->position(), 8u);
  }
}

TEST(KvDwgR18SmallSections, PreviewHoldsItsImagesAtAbsoluteAddresses) {
  // Without images: 37 bytes, overall size 1, count 0.
  const Bytes none = written([](KvStreamBuf& s) { KvDwgPreviewRecord().write(s, 0x400); });
  ASSERT_EQ(none.size(), 37u);
  EXPECT_EQ(le32(none, 16), 1u);
  EXPECT_EQ(none[20], 0);

  KvDwgPreviewRecord bmpOnly;
  bmpOnly.bmp = Bytes(100, 0x42);
  const uint32_t base = 0x1240;
  const Bytes one = written([&](KvStreamBuf& s) { bmpOnly.write(s, base); });
  ASSERT_EQ(one.size(), 16 + 4 + 1 + 9 + 100 + 16u);
  EXPECT_EQ(le32(one, 16), 110u);
  EXPECT_EQ(one[20], 1);
  EXPECT_EQ(one[21], 2);
  EXPECT_EQ(le32(one, 22), base + 30);
  EXPECT_EQ(le32(one, 26), 100u);

  KvDwgPreviewRecord all;
  all.headerData = Bytes(3, 1);
  all.bmp = Bytes(40, 2);
  all.wmf = Bytes(7, 3);
  all.png = Bytes(20, 6);
  const Bytes b = written([&](KvStreamBuf& s) { all.write(s, base); });
  KvDwgPreviewRecord in;
  auto s = streamOf(b);
  in.read(*s, base);
  EXPECT_EQ(in.headerData, all.headerData);
  EXPECT_EQ(in.bmp, all.bmp);
  EXPECT_EQ(in.wmf, all.wmf);
  EXPECT_EQ(in.png, all.png);
  EXPECT_TRUE(s->atEnd());
  // Read at another base, the addresses point outside the record.
  auto again = streamOf(b);
  EXPECT_EQ(errorRaisedBy([&] { in.read(*again, base + 0x1000); }), eDwgObjectImproperlyRead);
}

TEST(KvDwgR18SmallSections, VbaProjectAndTemplateRoundTrip) {
  const Bytes project = {1, 2, 3, 4, 5};
  const Bytes b = written([&](KvStreamBuf& s) { kvdbWriteVbaProjectSection(s, project); });
  EXPECT_EQ(b.size(), 16 + 5 + 4u);
  EXPECT_EQ(le32(b, 8), 0x1C00u);
  EXPECT_EQ(le32(b, 12), 0x19u);
  for (uint32_t count : {0u, 2u, 5u}) {
    auto s = streamOf(b);
    const KvArray<uint8_t> back = kvdbReadVbaProjectBytes(*s, count);
    EXPECT_EQ(Bytes(back.begin(), back.end()), Bytes(project.begin(), project.begin() + count));
  }
  // A count from a record that the section cannot hold fails before anything is reserved.
  for (uint32_t count : {10u, 0xFFFFFFFFu}) {
    auto s = streamOf(b);
    EXPECT_EQ(errorRaisedBy([&] { kvdbReadVbaProjectBytes(*s, count); }), eDwgObjectImproperlyRead);
  }

  const Bytes t = written([](KvStreamBuf& st) { kvdbWriteTemplateSection(st, 1); });
  EXPECT_EQ(t, (Bytes{0, 0, 1, 0}));
  auto ts = streamOf(t);
  EXPECT_EQ(kvdbReadTemplateSection(*ts), 1);
  auto cut = streamOf({1});
  EXPECT_EQ(errorRaisedBy([&] { kvdbReadTemplateSection(*cut); }), eDwgObjectImproperlyRead);
}

TEST(KvDwgR18SmallSections, AppInfoRoundTripsInBothLayouts) {
  for (int32_t v : kVersions) {
    KvDwgAppInfoRecord out;
    out.versionText = u"Vorlan(R) 1.2.3.4";
    out.comment = u"This file was last saved by an KVG application.";
    out.productInformation = u"<ProductInformation name =\"Quillmark Pro\"/>";
    const Bytes b = written([&](KvStreamBuf& s) { out.write(s, texts(v)); });
    KvDwgAppInfoRecord in;
    auto s = streamOf(b);
    in.read(*s, texts(v));
    EXPECT_TRUE(s->atEnd()) << v;
    EXPECT_EQ(in.name, KvString(u"AppInfoDataList"));
    EXPECT_EQ(in.classVersion, 2);
    EXPECT_EQ(in.versionText, out.versionText);
    EXPECT_EQ(in.productInformation, out.productInformation);
    // The 2004 layout has no comment.
    EXPECT_EQ(in.comment, v == 25 ? KvString(u"") : out.comment);
  }
}

TEST(KvDwgR18SmallSections, FileDependenciesAndTheirDefault) {
  KvDwgFileDepListRecord out;
  out.features = {u"Acad:XRef", u"Acad:Text"};
  KvDwgFileDependency e;
  e.fullFileName = u"romans.shx";
  e.featureIndex = 1;
  e.timeStamp = 123;
  e.fileSize = 4567;
  e.affectsGraphics = true;
  e.referenceCount = 3;
  out.entries = {e};
  for (int32_t v : kVersions) {
    const Bytes b = written([&](KvStreamBuf& s) { out.write(s, texts(v)); });
    KvDwgFileDepListRecord in;
    auto s = streamOf(b);
    in.read(*s, texts(v));
    ASSERT_EQ(in.features.size(), 2u);
    ASSERT_EQ(in.entries.size(), 1u);
    EXPECT_EQ(in.entries[0].fullFileName, KvString(u"romans.shx"));
    EXPECT_EQ(in.entries[0].fileSize, 4567);
    EXPECT_TRUE(in.entries[0].affectsGraphics);
    EXPECT_EQ(in.entries[0].referenceCount, 3);

    // Without a list: the default text-font entry before 2018, two zero counts from 2018.
    const Bytes d = written([&](KvStreamBuf& s) { KvDwgFileDepListRecord().write(s, texts(v)); });
    if (v >= 32) {
      EXPECT_EQ(d, Bytes(8, 0));
      continue;
    }
    KvDwgFileDepListRecord fallback;
    auto ds = streamOf(d);
    fallback.read(*ds, texts(v));
    ASSERT_EQ(fallback.entries.size(), 1u);
    EXPECT_EQ(fallback.features[0], KvString(u"Acad:Text"));
    EXPECT_EQ(fallback.entries[0].fullFileName, KvString(u"txt.shx"));
    EXPECT_EQ(fallback.entries[0].timeStamp, -1);
    EXPECT_EQ(fallback.entries[0].referenceCount, 1);
  }
  auto huge = streamOf({0xFF, 0xFF, 0xFF, 0x0F});
  KvDwgFileDepListRecord in;
  EXPECT_EQ(errorRaisedBy([&] { in.read(*huge, texts(25)); }), eDwgObjectImproperlyRead);
}

TEST(KvDwgR18SmallSections, RevHistoryBytesByVersion) {
  EXPECT_EQ(written([](KvStreamBuf& s) { kvdbWriteRevHistorySection(s, 25); }), Bytes(12, 0));
  EXPECT_EQ(written([](KvStreamBuf& s) { kvdbWriteRevHistorySection(s, 27); }),
            (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(KvDwgR18SmallSections, SecurityAndSignatureRoundTrip) {
  KvDwgSecurityRecord sec;
  sec.providerType = 1;
  sec.providerName = u"Quillmark Crypto";
  sec.algorithm = 0x6801;
  sec.keyLength = 40;
  sec.encryptedTest = Bytes(16, 0x5C);
  const Bytes b = written([&](KvStreamBuf& s) { sec.write(s); });
  EXPECT_EQ(le32(b, 0), 12u);
  EXPECT_EQ(le32(b, 8), 0xABCDABCDu);
  KvDwgSecurityRecord secIn;
  auto s = streamOf(b);
  secIn.read(*s);
  EXPECT_EQ(secIn.providerName, sec.providerName);
  EXPECT_EQ(secIn.algorithm, sec.algorithm);
  EXPECT_EQ(secIn.encryptedTest, sec.encryptedTest);

  KvDwgSignatureRecord sig;
  sig.sections = {3, 9, 8, 1};
  sig.signature = Bytes(64, 0x77);
  const Bytes g = written([&](KvStreamBuf& st) { sig.write(st); });
  EXPECT_EQ(le32(g, 0), 4 * 4 + 12u);
  EXPECT_EQ(le32(g, 4), 64u);
  KvDwgSignatureRecord sigIn;
  auto gs = streamOf(g);
  sigIn.read(*gs);
  EXPECT_EQ(sigIn.sections, sig.sections);
  EXPECT_EQ(sigIn.signature, sig.signature);
  auto bad = streamOf({0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(errorRaisedBy([&] { sigIn.read(*bad); }), eDwgObjectImproperlyRead);
}

TEST(KvDwgR18SmallSections, ObjFreeSpaceUsesWideFieldsAfter2007) {
  for (int32_t v : kVersions) {
    KvDwgObjFreeSpaceRecord out;
    out.abandonedBytes = v > 27 ? 0x123456789ULL : 0x12345;
    out.objectCount = 4711;
    out.updated = {2460001, 5000};
    const Bytes b = written([&](KvStreamBuf& s) { out.write(s, v); });
    EXPECT_EQ(b.size(), v > 27 ? 89u : 53u) << v;
    KvDwgObjFreeSpaceRecord in;
    auto s = streamOf(b);
    in.read(*s, v);
    EXPECT_EQ(in.abandonedBytes, out.abandonedBytes);
    EXPECT_EQ(in.objectCount, 4711);
    EXPECT_EQ(in.updated.day, 2460001);
  }
}

TEST(KvDwgR18SmallSections, AuxHeaderSplitsLargeSaveCounts) {
  KvDwgAuxHeaderRecord out;
  out.version = 25;
  out.saves = 40001;
  out.handseed = 0x80000000u;
  out.created = {2450000, 1};
  out.updated = {2460000, 2};
  const Bytes b = written([&](KvStreamBuf& s) { out.write(s); });
  ASSERT_GE(b.size(), 3u);
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 3), (Bytes{0xFF, 0x77, 0x01}));
  // Items 6 and 7: n - q and q with q = n - 0x7FFF.
  EXPECT_EQ(b[15] | b[16] << 8, 32767);
  EXPECT_EQ(b[17] | b[18] << 8, 7234);
  KvDwgAuxHeaderRecord in;
  auto s = streamOf(b);
  in.read(*s);
  EXPECT_EQ(in.version, 25);
  EXPECT_EQ(in.saves, 40001);
  EXPECT_EQ(in.created.day, 2450000);
  EXPECT_EQ(in.updated.milliseconds, 2);
  // A seed beyond 31 bits is stored as -1.
  EXPECT_EQ(in.handseed, ~uint64_t(0));
  // Item 20: (n - q) - q.
  const size_t item20 = 3 + 2 + 2 + 4 + 4 + 2 + 2 + 4 + 4 + 4 + 12 + 20 + 8 + 8 + 4 + 4 + 2;
  EXPECT_EQ(b[item20] | b[item20 + 1] << 8, 25533);

  KvDwgAuxHeaderRecord wide;
  wide.version = 33;
  wide.maintenanceRelease = 0x10005;
  wide.handseed = 0x1234;
  KvDwgAuxHeaderRecord wideIn;
  auto ws = streamOf(written([&](KvStreamBuf& st) { wide.write(st); }));
  wideIn.read(*ws);
  EXPECT_EQ(wideIn.maintenanceRelease, 0x10005);
  EXPECT_EQ(wideIn.handseed, 0x1234u);
}

}  // namespace

}  // namespace kvdwgr18smallsectionstest
