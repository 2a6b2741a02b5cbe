// The DXF filers over a proxy's data: items stored and read back, push back, the position tests
// and the errors of reads out of sequence.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "KvDbAsciiDxfFilerImpl.h"
#include "KvDbDxfFilerClasses.h"
#include "KvDbDxfValueKind.h"
#include "KvDwgFileSplitStream.h"
#include "KvDwgFormatCheck.h"
#include "KvDwgTestDatabase.h"
#include "KvGePoint3d.h"
#include "KvProxyClass.h"
#include "KvProxyDxfFiler.h"
#include "KvProxyStuff.h"
#include "KvTestSupport.h"

namespace kvproxydxffilertest {

namespace {

using Orig = KvStaticRxObject<KvProxy2OrigDxfFiler>;

class ProxyDxfFiler : public KvDwgDatabaseTest {
 protected:
  KvDbObjectId newId() {
    return database->addObject(KvSmartPtr<KvDbObject>(new KvDwgTestThing(), kvAdopt).get());
  }
};

// One item of every value kind the items encoding knows, and ids of each reference kind.
struct Items {
  KvDbObjectId soft, hard, owner, ownedHard, other;
};

void writeItems(KvDbDxfFiler& f, const Items& ids) {
  f.writeSubclassMarker(KvString(u"KvTestThing"));
  f.writeString(1, KvString(u"text \u00e9"));
  f.writeDouble(40, 0.125);
  f.writeAngle(50, 1.25);
  f.writePoint3d(10, KvGePoint3d(1.5, -2.5, 3.0));
  f.writeInt16(70, -7);
  f.writeInt32(90, 123456789);
  f.writeInt64(160, int64_t(1) << 40);
  f.writeInt8(280, -3);
  f.writeBool(290, true);
  const uint8_t bytes[] = {0x00, 0xFF, 0x10};
  f.writeBinaryChunk(310, bytes, 3);
  f.writeObjectId(330, ids.soft);
  f.writeObjectId(340, ids.hard);
  f.writeObjectId(350, ids.owner);
  f.writeObjectId(360, ids.ownedHard);
  f.writeObjectId(390, ids.other);
}

void expectItems(KvDbDxfFiler& f, const Items& ids) {
  EXPECT_TRUE(f.atSubclassMarker(KvString(u"KvTestThing")));
  ASSERT_EQ(f.nextGroupCode(), 1);
  EXPECT_EQ(f.readStringValue(), KvString(u"text \u00e9"));
  ASSERT_EQ(f.nextGroupCode(), 40);
  EXPECT_EQ(f.readDouble(), 0.125);
  ASSERT_EQ(f.nextGroupCode(), 50);
  EXPECT_EQ(f.readAngle(), 1.25);
  ASSERT_EQ(f.nextGroupCode(), 10);
  KvGePoint3d p;
  f.readPoint3d(p);
  EXPECT_EQ(p, KvGePoint3d(1.5, -2.5, 3.0));
  ASSERT_EQ(f.nextGroupCode(), 70);
  EXPECT_EQ(f.readInt16(), -7);
  ASSERT_EQ(f.nextGroupCode(), 90);
  EXPECT_EQ(f.readInt32(), 123456789);
  ASSERT_EQ(f.nextGroupCode(), 160);
  EXPECT_EQ(f.readInt64(), int64_t(1) << 40);
  ASSERT_EQ(f.nextGroupCode(), 280);
  EXPECT_EQ(f.readInt8(), -3);
  ASSERT_EQ(f.nextGroupCode(), 290);
  EXPECT_TRUE(f.readBool());
  ASSERT_EQ(f.nextGroupCode(), 310);
  KvBinaryData chunk;
  f.readBinaryChunk(chunk);
  EXPECT_EQ(std::vector<uint8_t>(chunk.begin(), chunk.end()), (std::vector<uint8_t>{0, 255, 16}));
  for (const KvDbObjectId& expected : {ids.soft, ids.hard, ids.owner, ids.ownedHard, ids.other}) {
    f.nextGroupCode();
    KvDbObjectId id;
    f.readObjectId(id);
    EXPECT_EQ(id, expected);
  }
  EXPECT_TRUE(f.atEndOfObject());
  EXPECT_EQ(f.nextGroupCode(), 0);
}

}  // namespace

TEST_F(ProxyDxfFiler, ItemsStoredReadBackAlikeInBothStringLayouts) {
  const Items ids{newId(), newId(), newId(), newId(), newId()};
  // 26 (AC701a) is the first version past 2004: its records keep their strings apart already.
  for (const KvDb::DwgVersion version :
       {KvDb::kDwgAC1015, KvDb::kDwgAC1018, KvDb::kDwgAC701a, KvDb::kDwgAC1021}) {
    SCOPED_TRACE(int(version));
    KvProxyStuff data(false);
    data.setFormatVersion(version, 0);
    Orig writer;
    writer.openForWrite(database.get(), data);
    writeItems(writer, ids);
    writer.finish();
    // Versions after 2004 keep the strings apart from the data.
    EXPECT_EQ(data.stringData().bitCount != 0, version > KvDb::kDwgAC1018);
    EXPECT_EQ(data.data().bytes.length(), int32_t((data.data().bitCount + 7) / 8));
    ASSERT_EQ(data.references().size(), 5u);
    const uint8_t kinds[] = {kProxySoftPointer, kProxyHardPointer, kProxySoftOwner, kProxyHardOwner,
                             kProxySoftPointer};
    for (size_t i = 0; i < 5; ++i)
      EXPECT_EQ(data.references()[i].kind, kinds[i]) << i;
    Orig reader;
    reader.openForRead(database.get(), data);
    expectItems(reader, ids);
  }
}

// Ids of every object-id code, those outside 330-369 too, are kept with a kind a DWG record can
// carry: a record written and read back hands each code its own id again, in order.
TEST_F(ProxyDxfFiler, IdsOfEveryReferenceCodeSurviveADwgRecord) {
  const KvSmartPtr<KvProxyClass> original = KvProxyClass::createInstance();
  KvRxClassDescription d;
  d.name = KvString(u"KvTestReferring");
  original->describe(d);
  database->addDrawingClass(original.get(), false);
  const struct {
    int code;
    uint8_t kind;
  } codes[] = {{320, kProxySoftPointer}, {330, kProxySoftPointer}, {340, kProxyHardPointer},
               {350, kProxySoftOwner},   {360, kProxyHardOwner},   {390, kProxySoftPointer},
               {399, kProxySoftPointer}};
  std::vector<KvDbObjectId> ids;
  KvProxyStuff data(false);
  data.setOriginalClass(original.get());
  data.setFormatVersion(KvDb::kDwgAC1015, 0);
  Orig writer;
  writer.openForWrite(database.get(), data);
  for (const auto& c : codes) {
    ids.push_back(newId());
    writer.writeObjectId(c.code, ids.back());
  }
  writer.finish();
  data.setDataIsDxf(true);
  ASSERT_EQ(data.references().size(), std::size(codes));
  for (size_t i = 0; i < std::size(codes); ++i)
    EXPECT_EQ(data.references()[i].kind, codes[i].kind) << codes[i].code;

  controller->setVersion(KvDb::kDwgAC1015, 0);
  KvStaticRxObject<KvDwgFileSplitStream> out;
  out.setController(controller.get());
  KvArray<uint8_t> record, handles;
  out.openSplitForWrite(record, handles);
  out.beginSizePlaceholder();
  data.writeDwgData(out);
  out.finishWrite();
  KvStaticRxObject<KvDwgFileSplitStream> in;
  in.setController(controller.get());
  in.openObjectForRead(record, 8 * uint64_t(record.length()));
  in.seekHandleStream();
  KvProxyStuff back(false);
  ASSERT_EQ(back.readDwgData(in), eOk);
  ASSERT_EQ(back.references().size(), std::size(codes));
  Orig reader;
  reader.openForRead(database.get(), back);
  for (size_t i = 0; i < std::size(codes); ++i) {
    EXPECT_EQ(back.references()[i].kind, codes[i].kind) << codes[i].code;
    ASSERT_EQ(reader.nextGroupCode(), codes[i].code);
    KvDbObjectId id;
    reader.readObjectId(id);
    EXPECT_EQ(id, ids[i]) << codes[i].code;
  }
  EXPECT_TRUE(reader.atEndOfObject());
}

TEST_F(ProxyDxfFiler, APushedBackItemReturnsItsCodeAndValueAgain) {
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1015, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(int(version));
    KvProxyStuff data(true);
    data.setFormatVersion(version, 0);
    Orig writer;
    writer.openForWrite(database.get(), data);
    writer.writeString(1, KvString(u"first"));
    writer.writeDouble(40, 2.5);
    writer.finish();
    Orig reader;
    reader.openForRead(database.get(), data);
    ASSERT_EQ(reader.nextGroupCode(), 1);
    EXPECT_EQ(reader.readStringValue(), KvString(u"first"));
    reader.pushBackItem();
    ASSERT_EQ(reader.nextGroupCode(), 1);
    EXPECT_EQ(reader.readStringValue(), KvString(u"first"));
    ASSERT_EQ(reader.nextGroupCode(), 40);
    EXPECT_EQ(reader.readDouble(), 2.5);
    reader.pushBackItem();
    ASSERT_EQ(reader.nextGroupCode(), 40);
    EXPECT_EQ(reader.readDouble(), 2.5);
    // A value never read is passed over by the next code.
    Orig skipping;
    skipping.openForRead(database.get(), data);
    EXPECT_EQ(skipping.nextGroupCode(), 1);
    EXPECT_EQ(skipping.nextGroupCode(), 40);
    EXPECT_EQ(skipping.readDouble(), 2.5);
  }
}

TEST_F(ProxyDxfFiler, TestsOnEmptyDataAndReadsOutOfSequence) {
  KvProxyStuff data(false);
  Orig empty;
  empty.openForRead(database.get(), data);
  EXPECT_TRUE(empty.atSubclassDataEnd());
  EXPECT_TRUE(empty.atEndOfObject());
  EXPECT_FALSE(empty.atExtendedData());
  EXPECT_EQ(errorRaisedBy([&] { empty.readInt16(); }), eBadDxfSequence);

  Orig writer;
  writer.openForWrite(database.get(), data);
  writer.writeInt16(70, 1);
  writer.writeObjectId(330, KvDbObjectId());
  writer.finish();
  data.references().clear();  // the id the data names is gone
  Orig reader;
  reader.openForRead(database.get(), data);
  EXPECT_EQ(errorRaisedBy([&] { reader.readInt16(); }), eBadDxfSequence);
  ASSERT_EQ(reader.nextGroupCode(), 70);
  EXPECT_EQ(reader.readInt16(), 1);
  EXPECT_EQ(errorRaisedBy([&] { reader.readInt16(); }), eBadDxfSequence);
  ASSERT_EQ(reader.nextGroupCode(), 330);
  KvDbObjectId id;
  EXPECT_EQ(errorRaisedBy([&] { reader.readObjectId(id); }), eInvalidIndex);
  EXPECT_EQ(errorRaisedBy([&] { reader.setPrecision(6); }), eNotApplicable);
  EXPECT_EQ(errorRaisedBy([&] { reader.setController(nullptr); }), eNotApplicable);
}

TEST_F(ProxyDxfFiler, RefusesChunksItsLengthFieldCannotHold) {
  KvProxyStuff data(false);
  Orig writer;
  writer.openForWrite(database.get(), data);
  const std::vector<uint8_t> big(65536, 1);
  EXPECT_EQ(errorRaisedBy([&] { writer.writeBinaryChunk(310, big.data(), 65536); }), eInvalidInput);
  writer.writeBinaryChunk(310, big.data(), 65535);
  writer.finish();
  Orig reader;
  reader.openForRead(database.get(), data);
  ASSERT_EQ(reader.nextGroupCode(), 310);
  KvBinaryData chunk;
  reader.readBinaryChunk(chunk);
  EXPECT_EQ(chunk.length(), 65535);
}

TEST_F(ProxyDxfFiler, TruncatedDataReadsAsAnErrorNotBeyondItsEnd) {
  KvProxyStuff data(false);
  Orig writer;
  writer.openForWrite(database.get(), data);
  const std::vector<uint8_t> bytes(40, 7);
  writer.writeBinaryChunk(310, bytes.data(), 40);
  writer.finish();
  data.data().bitCount = 60;  // the chunk's length survives, its bytes do not
  Orig reader;
  reader.openForRead(database.get(), data);
  ASSERT_EQ(reader.nextGroupCode(), 310);
  KvBinaryData chunk;
  EXPECT_EQ(errorRaisedBy([&] { reader.readBinaryChunk(chunk); }), eDwgObjectImproperlyRead);
}

// The format check's walk of a proxy's items: items as the filer stores them keep every rule;
// cut short, grown, or naming more or fewer ids than the references, they break the one said.
TEST_F(ProxyDxfFiler, TheFormatCheckWalksItemsAndNamesTheRuleTheyBreak) {
  const Items ids{newId(), newId(), newId(), newId(), newId()};
  const auto stored = [&](KvProxyStuff& data) {
    Orig writer;
    writer.openForWrite(database.get(), data);
    writeItems(writer, ids);
    writer.finish();
  };
  const struct {
    const char* name;
    void (*spoil)(KvProxyStuff&);
    const char* said;
  } kCases[] = {
      {"as stored", [](KvProxyStuff&) {}, ""},
      {"no closing code", [](KvProxyStuff& d) { d.data().bitCount -= 2; }, "without the group code 0"},
      {"a value cut", [](KvProxyStuff& d) { d.data().bitCount -= 24; }, "runs past"},
      {"a byte after the end",
       [](KvProxyStuff& d) {
         d.data().bytes.append(0);
         d.data().bitCount += 8;
       },
       "follow the group code 0"},
      {"an id beyond the references", [](KvProxyStuff& d) { d.references().pop_back(); },
       "more ids"},
      {"a reference no id names",
       [](KvProxyStuff& d) { d.references().push_back(d.references().front()); },
       "name 5 ids of its 6 references"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    KvProxyStuff data(false);
    data.setFormatVersion(KvDb::kDwgAC1014, 0);
    stored(data);
    c.spoil(data);
    const std::string said(kvdbProxyItemsBreach(database.get(), data).toAnsi());
    if (*c.said == 0)
      EXPECT_EQ(said, "");
    else
      EXPECT_NE(said.find(c.said), std::string::npos) << said;
  }
}

TEST_F(ProxyDxfFiler, WritesAsTheOriginalOnlyIntoFilesItsDataFits) {
  kvdbRegisterDxfFilerClasses();
  const struct {
    int format;
    bool dxfData;
    int target;
    bool dxfFiler;
    bool original;
  } cases[] = {
      // Release 14 data goes back as the original into Release 14 files only, Release 13 data
      // into files of 19 to 21, 2000 data into 2000 files only.
      {21, true, 21, true, true},
      {21, true, 19, true, false},
      {21, true, 23, true, false},
      {19, true, 19, true, true},
      {19, true, 21, true, true},
      {19, true, 23, true, false},
      {23, true, 23, true, true},
      {23, true, 21, true, false},
      {23, true, 33, true, false},
      {33, false, 33, false, true},
      {23, false, 25, false, false},
      // DXF items never go into DWG files as the original, nor DWG bits into DXF files.
      {23, true, 23, false, false},
      {23, false, 23, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.format << (c.dxfData ? " dxf" : " dwg") << " -> "
                                    << c.target << (c.dxfFiler ? " dxf" : " dwg"));
    KvProxyStuff data(false);
    data.setOriginalClass(KvDbObject::staticClass());
    data.setFormatVersion(KvDb::DwgVersion(c.format), 0);
    data.setDataIsDxf(c.dxfData);
    if (c.dxfFiler) {
      const auto filer = KvDbAsciiDxfFilerImpl::createInstance();
      filer->setFileVersion(KvDb::DwgVersion(c.target), 0);
      EXPECT_EQ(data.canWriteAsOriginal(*filer), c.original);
    } else {
      controller->setVersion(KvDb::DwgVersion(c.target), 0);
      KvDwgTestFileStream file;
      file.setController(controller.get());
      EXPECT_EQ(data.canWriteAsOriginal(file), c.original);
    }
    EXPECT_EQ(data.writeAsOriginal(), c.original);
    EXPECT_EQ(data.fileClass(nullptr), c.original ? KvDbObject::staticClass() : nullptr);
  }
  // Copies keep the proxy.
  KvProxyStuff data(false);
  data.setOriginalClass(KvDbObject::staticClass());
  data.setFormatVersion(KvDb::kDwgAC1032, 0);
  KvDwgTestStream copy;
  EXPECT_FALSE(data.canWriteAsOriginal(copy));
  kvdbUnregisterDxfFilerClasses();
}

}  // namespace kvproxydxffilertest
