#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "KvBagFiler.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbLayoutEntitiesTestSupport.h"
#include "KvDbOleFrame.h"
#include "KvError.h"
#include "KvLargestAllocation.h"
#include "KvOleItemHandler.h"
#include "KvResBuf.h"
#include "KvTestSupport.h"

namespace kvdboleframetest {

namespace {

using FramePtr = KvSmartPtr<KvDbOle2Frame>;

KvBinaryData pattern(int32_t n, int seed = 1) {
  KvBinaryData data;
  for (int32_t i = 0; i < n; ++i)
    data.pushBack(uint8_t(i * 13 + seed));
  return data;
}
std::vector<uint8_t> bytes(const KvBinaryData& d) {
  return std::vector<uint8_t>(d.begin(), d.end());
}

// A frame record written by hand: the OLE version, the mode from R2000, the announced length
// and the given block bytes.
class HandWrittenFrame : public KvDbEntity {
 public:
  HandWrittenFrame(int32_t announced, KvBinaryData block, uint8_t quality = 1)
      : announced_(announced), block_(std::move(block)), quality_(quality) {}
  void writeDwgFields(KvDbDwgFiler& filer) const override {
    KvDbEntity::writeDwgFields(filer);
    filer.writeInt32(2);
    if (int(filer.dwgVersion()) >= 22) filer.writeInt32(0);
    filer.writeInt32(announced_);
    filer.writeBytes(block_.data(), uint32_t(block_.length()));
    if (int(filer.dwgVersion()) >= 22) filer.writeUInt8(quality_);
  }

 private:
  int32_t announced_;
  KvBinaryData block_;
  uint8_t quality_;
};

uint32_t le32(const KvBinaryData& d, int32_t at) {
  return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 |
         uint32_t(d[at + 3]) << 24;
}

class OleFrame : public KvDbLayoutEntitiesFilingTest {
 protected:
  KvDbObjectId addFrame(KvDbObjectId owner, int32_t itemBytes = 100) {
    const FramePtr f = KvDbOle2Frame::createInstance();
    const KvDbObjectId id = database->addObject(f.get(), owner);
    f->setOleVersion(2);
    f->setUserTypeName(KvString(u"Paintbrush Picture"));
    f->setMode(3);
    f->setObjectType(2);
    f->setPlotQuality(2);
    f->setPosition({KvGePoint3d(0, 10, 0), KvGePoint3d(20, 10, 0), KvGePoint3d(0, 0, 0),
                    KvGePoint3d(20, 0, 0)});
    f->setItemData(pattern(itemBytes));
    f->setItemId(7);
    return id;
  }
  static FramePtr open(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbOle2Frame::cast(id.openOrThrow(mode).get());
  }
  void expectSameFrame(KvDbObjectId copy, KvDbObjectId source) {
    const FramePtr a = open(copy), b = open(source);
    EXPECT_EQ(bytes(a->oleDataBlock()), bytes(b->oleDataBlock()));
    EXPECT_EQ(bytes(a->itemData()), bytes(b->itemData()));
    EXPECT_EQ(a->itemId(), b->itemId());
    EXPECT_EQ(a->oleVersion(), b->oleVersion());
    const KvDbOle2Frame::Position pa = a->position(), pb = b->position();
    EXPECT_EQ(pa.upperLeft, pb.upperLeft);
    EXPECT_EQ(pa.upperRight, pb.upperRight);
    EXPECT_EQ(pa.lowerLeft, pb.lowerLeft);
    EXPECT_EQ(pa.lowerRight, pb.lowerRight);
  }
};

TEST_F(OleFrame, ClassesAndTheirParents) {
  ASSERT_NE(KvDbFrame::staticClass(), nullptr);
  EXPECT_EQ(KvDbFrame::staticClass()->className(), KvString(u"AcDbFrame"));
  EXPECT_EQ(KvDbFrame::staticClass()->parentClass(), KvDbEntity::staticClass());
  KvRxClass* ole = KvDbOleFrame::staticClass();
  KvRxClass* ole2 = KvDbOle2Frame::staticClass();
  ASSERT_NE(ole, nullptr);
  ASSERT_NE(ole2, nullptr);
  EXPECT_EQ(ole->dxfClassName(), KvString(u"OLEFRAME"));
  EXPECT_EQ(ole->parentClass(), KvDbFrame::staticClass());
  EXPECT_EQ(ole2->dxfClassName(), KvString(u"OLE2FRAME"));
  EXPECT_EQ(ole2->parentClass(), ole);
  EXPECT_EQ(ole2->proxyBits(), 0x8000);
  EXPECT_EQ(ole2->customBits(), 259u);
  EXPECT_EQ(ole->proxyBits(), 0);
  EXPECT_EQ(ole->customBits(), 0x183u);
  EXPECT_EQ(ole->className(), KvString(u"AcDbOleFrame"));
  EXPECT_EQ(ole2->className(), KvString(u"AcDbOle2Frame"));
  EXPECT_EQ(errorRaisedBy([] { KvDbFrame::registerClass(); }), eExtendedError);
  const FramePtr f = KvDbOle2Frame::createInstance();
  EXPECT_EQ(f->oleVersion(), 2);
  EXPECT_EQ(f->plotQuality(), 1);
  // A new frame's block: the two header bytes, zero corners and words, the item's record.
  const KvBinaryData block = f->oleDataBlock();
  ASSERT_EQ(block.length(), 128);
  EXPECT_EQ(block[0], 0x80);
  EXPECT_EQ(block[1], 0x55);
  // The item's record is a new handler's: 256, 1, 1, a 16-bit 0, 4 and no data.
  EXPECT_EQ(le32(block, 106), 256u);
  EXPECT_EQ(le32(block, 110), 1u);
  EXPECT_EQ(le32(block, 114), 1u);
  EXPECT_EQ(block[118] | block[119] << 8, 0);
  EXPECT_EQ(le32(block, 120), 4u);
  EXPECT_EQ(le32(block, 124), 0u);
  EXPECT_EQ(f->itemId(), 1);
}

TEST_F(OleFrame, TheItemIsTheRecordsSecondValueAndHoldsTheData) {
  // Not in a database: closing would number the item anew.
  const FramePtr f = KvDbOle2Frame::createInstance();
  f->setItemData(pattern(3));
  f->setItemId(7);
  const KvBinaryData block = f->oleDataBlock();
  ASSERT_EQ(block.length(), 106 + 22 + 3);
  EXPECT_EQ(le32(block, 110), 7u);
  EXPECT_EQ(le32(block, 124), 3u);
  EXPECT_EQ(bytes(f->itemData()), bytes(pattern(3)));
  EXPECT_EQ(std::vector<uint8_t>(block.begin() + 128, block.end()), bytes(pattern(3)));
}

TEST_F(OleFrame, WithoutTheItemHandlerClassNoFrameIsMade) {
  KvOleItemHandlerBase::unregisterClass();
  KvOleItemHandler::unregisterClass();
  const KvResult raised = errorRaisedBy([] { KvDbOle2Frame::createInstance(); });
  KvOleItemHandler::registerClass();
  KvOleItemHandlerBase::registerClass();
  EXPECT_EQ(raised, eNotInitializedYet);
  EXPECT_NE(KvDbOle2Frame::createInstance().get(), nullptr);
}

// A block as another program wrote it: item header values of its own and bytes after the item's
// record. Both come back byte for byte, and the record's next field is read where it stands.
TEST_F(OleFrame, ForeignItemHeadersAndTrailingBytesSurviveDwgAndDxf) {
  KvBinaryData block = open(addFrame(drawing->modelSpace, 9))->oleDataBlock();
  const uint8_t header[18] = {0x11, 0x22, 0x33, 0x44, 9,    0,    0,    0,    0x55,
                              0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
  std::memcpy(block.writableData() + 106, header, sizeof header);
  for (uint8_t b : {uint8_t(0xDE), uint8_t(0xAD), uint8_t(0xBE), uint8_t(0xEF), uint8_t(0x01)})
    block.pushBack(b);
  for (KvDb::DwgVersion version : {KvDb::kDwgAC1014, KvDb::kDwgAC1015, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(int(version));
    KvSmartPtr<KvDbEntity> hand(new HandWrittenFrame(block.length(), block, 3), kvAdopt);
    const KvArray<uint8_t> record =
        writeDwg(database->addObject(hand.get(), drawing->modelSpace), version);
    const KvDbObjectId id = addFrame(drawing->modelSpace, 5);
    readDwgInto(id, record, version);
    const FramePtr f = open(id);
    EXPECT_EQ(bytes(f->oleDataBlock()), bytes(block));
    EXPECT_EQ(f->itemId(), 9);
    EXPECT_EQ(bytes(f->itemData()), bytes(pattern(9)));
    EXPECT_EQ(f->plotQuality(), version >= KvDb::kDwgAC1015 ? 3 : 1);
    // And on through DXF.
    const KvSmartPtr<KvDbObject> loaded = loadDxf(writeDxf(id, version, false), version, false);
    const FramePtr g = KvDbOle2Frame::cast(loaded.get());
    ASSERT_NE(g.get(), nullptr);
    std::vector<uint8_t> a = bytes(g->oleDataBlock()), b = bytes(block);
    std::memset(a.data() + 102, 0, 4);
    std::memset(b.data() + 102, 0, 4);
    EXPECT_EQ(a, b);
  }
}

TEST_F(OleFrame, DwgKeepsTheBlockByteForByteInEveryVersion) {
  const KvDbObjectId source = addFrame(drawing->paperSpace);
  for (KvDb::DwgVersion version : dwgVersions()) {
    SCOPED_TRACE(int(version));
    const KvDbObjectId copy = readDwg(KvDbOle2Frame::staticClass(), writeDwg(source, version),
                                      version, drawing->paperSpace);
    expectSameFrame(copy, source);
    const bool modern = int(version) >= int(KvDb::kDwgAC1015);
    EXPECT_EQ(open(copy)->mode(), modern ? 3 : 0);
    EXPECT_EQ(open(copy)->plotQuality(), modern ? 2 : 1);
  }
}

TEST_F(OleFrame, TheReleaseThirteenFrameFilesCommonFieldsOnly) {
  const KvSmartPtr<KvDbOleFrame> f = KvDbOleFrame::createInstance();
  const KvDbObjectId id = database->addObject(f.get(), drawing->modelSpace);
  const KvDbObjectId copy = readDwg(KvDbOleFrame::staticClass(), writeDwg(id, KvDb::kDwgAC1014),
                                    KvDb::kDwgAC1014, drawing->modelSpace);
  EXPECT_EQ(copy.openOrThrow()->dynamicClass(), KvDbOleFrame::staticClass());
}

TEST_F(OleFrame, DxfWritesTheBlockInChunksOf32) {
  const KvDbObjectId source = addFrame(drawing->modelSpace);
  const Groups groups =
      subclassGroups(dxfGroups(writeDxf(source, KvDb::kDwgAC1015)), "AcDbOle2Frame");
  std::vector<int> codes;
  std::vector<size_t> chunkBytes;
  for (const auto& [code, value] : groups) {
    codes.push_back(code);
    if (code == 310) chunkBytes.push_back(value.size() / 2);
  }
  EXPECT_EQ(codes, (std::vector<int>{100, 70, 3,   10,  20,  30,  11,  21,  31,  71,  72,
                                     73,  90, 310, 310, 310, 310, 310, 310, 310, 310, 1}));
  // 106 bytes of frame, 22 of item header and 100 of data.
  EXPECT_EQ(groups[12], (std::pair<int, std::string>{90, "228"}));
  EXPECT_EQ(chunkBytes, (std::vector<size_t>{32, 32, 32, 32, 32, 32, 32, 4}));
  EXPECT_EQ(groups[10], (std::pair<int, std::string>{72, "0"}));  // model space
  EXPECT_EQ(groups.back(), (std::pair<int, std::string>{1, "OLE"}));
  // Release 14 DXF has no plot quality.
  const Groups r14 = subclassGroups(dxfGroups(writeDxf(source, KvDb::kDwgAC1014)), "AcDbOle2Frame");
  for (const auto& g : r14)
    EXPECT_NE(g.first, 73);
}

TEST_F(OleFrame, DxfRoundTripAsciiAndBinary) {
  const KvDbObjectId source = addFrame(drawing->modelSpace, 300);
  for (KvDb::DwgVersion version : {KvDb::kDwgAC1014, KvDb::kDwgAC1015, KvDb::kDwgAC1032}) {
    for (bool binary : {false, true}) {
      SCOPED_TRACE(std::to_string(int(version)) + (binary ? " binary" : " ascii"));
      const KvSmartPtr<KvDbObject> loaded =
          loadDxf(writeDxf(source, version, binary), version, binary);
      const FramePtr f = KvDbOle2Frame::cast(loaded.get());
      ASSERT_NE(f.get(), nullptr);
      const FramePtr s = open(source);
      // The model-space word of the block is rewritten from the owner; the rest is identical.
      KvBinaryData a = f->oleDataBlock(), b = s->oleDataBlock();
      std::vector<uint8_t> va = bytes(a), vb = bytes(b);
      std::memset(va.data() + 102, 0, 4);
      std::memset(vb.data() + 102, 0, 4);
      EXPECT_EQ(va, vb);
      EXPECT_EQ(f->userTypeName(), KvString(u"Paintbrush Picture"));
      EXPECT_EQ(f->objectType(), 2);
      EXPECT_EQ(f->plotQuality(), version >= KvDb::kDwgAC1015 ? 2 : 1);
    }
  }
}

TEST_F(OleFrame, UnusableCornersReadAsZero) {
  const KvDbObjectId source = addFrame(drawing->modelSpace, 0);
  {
    const FramePtr f = KvDbOle2Frame::cast(source.openOrThrow(KvDb::openForWriting).get());
    f->setPosition({KvGePoint3d(std::numeric_limits<double>::quiet_NaN(), 1, 0),
                    KvGePoint3d(std::numeric_limits<double>::infinity(), 1, 0),
                    KvGePoint3d(std::numeric_limits<double>::denorm_min(), 0, 0),
                    KvGePoint3d(2, 0, 0)});
  }
  const KvDbObjectId copy =
      readDwg(KvDbOle2Frame::staticClass(), writeDwg(source, KvDb::kDwgAC1018), KvDb::kDwgAC1018,
              drawing->modelSpace);
  const KvDbOle2Frame::Position p = open(copy)->position();
  EXPECT_EQ(p.upperLeft, KvGePoint3d(0, 1, 0));
  EXPECT_EQ(p.upperRight, KvGePoint3d(0, 1, 0));
  EXPECT_EQ(p.lowerLeft, KvGePoint3d(0, 0, 0));
  EXPECT_EQ(p.lowerRight, KvGePoint3d(2, 0, 0));
}

TEST_F(OleFrame, DamagedDwgBlocksAreRefused) {
  KvBinaryData good = open(addFrame(drawing->modelSpace, 10))->oleDataBlock();
  KvBinaryData overlong = good;
  overlong.writableData()[106 + 18] = 200;  // the item claims more data than the block holds
  const struct {
    const char* what;
    int32_t announced;
    KvBinaryData block;
  } cases[] = {
      {"length beyond the record", 0x7fffffff, good},
      {"negative length", -5, good},
      {"too short for its headers", 50, pattern(50)},
      {"item longer than the block", good.length(), overlong},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KvSmartPtr<KvDbEntity> hand(new HandWrittenFrame(c.announced, c.block), kvAdopt);
    const KvArray<uint8_t> record =
        writeDwg(database->addObject(hand.get(), drawing->modelSpace), KvDb::kDwgAC1015);
    const KvDbObjectId id = addFrame(drawing->modelSpace, 5);
    EXPECT_EQ(errorRaisedBy([&] { readDwgInto(id, record, KvDb::kDwgAC1015); }),
              eDwgObjectImproperlyRead);
    EXPECT_EQ(open(id)->itemData().length(), 5);
  }
}

// A record of a few hundred bytes whose block and item both claim 64 MiB: the claims are
// weighed against the bytes the record holds, so the read fails before room is made for them.
TEST_F(OleFrame, AnItemTheRecordCannotHoldReservesNothing) {
  constexpr uint32_t kClaim = 64u << 20;
  KvBinaryData block = open(addFrame(drawing->modelSpace, 10))->oleDataBlock();
  for (int i = 0; i < 4; ++i)
    block.writableData()[106 + 18 + i] = uint8_t(kClaim >> (8 * i));
  KvSmartPtr<KvDbEntity> hand(new HandWrittenFrame(int32_t(kClaim + 128), block), kvAdopt);
  const KvDbObjectId handId = database->addObject(hand.get(), drawing->modelSpace);
  // The same claims in DXF: the 90 group, and the item's size in the fourth 310 chunk.
  Groups groups = dxfGroups(writeDxf(addFrame(drawing->modelSpace, 10), KvDb::kDwgAC1015));
  int chunk = 0;
  for (auto& g : groups) {
    if (g.first == 90) g.second = std::to_string(kClaim + 128);
    if (g.first == 310 && chunk++ == 3) g.second.replace(2 * (124 - 96), 8, "00000004");
  }
  if (!KvLargestAllocation::available()) GTEST_SKIP() << "allocations cannot be watched here";
  const KvDbObjectId id = addFrame(drawing->modelSpace, 5);
  for (KvDb::DwgVersion version : {KvDb::kDwgAC1014, KvDb::kDwgAC1015, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(int(version));
    const KvArray<uint8_t> record = writeDwg(handId, version);
    const KvLargestAllocation watch;
    EXPECT_EQ(errorRaisedBy([&] { readDwgInto(id, record, version); }),
              eDwgObjectImproperlyRead);
    EXPECT_LT(watch.bytes(), size_t(1) << 20);
  }
  {
    const KvLargestAllocation watch;
    EXPECT_EQ(readDxfInto(id, dxfText(groups), KvDb::kDwgAC1015), eExtendedError);
    EXPECT_LT(watch.bytes(), size_t(1) << 20);
  }
  EXPECT_EQ(open(id)->itemData().length(), 5);
}

TEST_F(OleFrame, ShortDxfBlocksAreReportedNotTrusted) {
  const KvDbObjectId source = addFrame(drawing->modelSpace, 10);
  Groups groups = dxfGroups(writeDxf(source, KvDb::kDwgAC1015));
  // Announce more bytes than the chunks hold.
  for (auto& g : groups)
    if (g.first == 90) g.second = "100000";
  const KvDbObjectId id = addFrame(drawing->modelSpace, 5);
  EXPECT_EQ(readDxfInto(id, dxfText(groups), KvDb::kDwgAC1015), eExtendedError);
  EXPECT_EQ(open(id)->itemData().length(), 5);
}

// The drawing numbers its items in its own "ACAD" data: each new frame closed outside a read takes
// the next number, a frame read from a file raises the counter to its item's id.
TEST_F(OleFrame, NewFramesAreNumberedFromTheDrawingsCounter) {
  const auto acad = [&] {
    std::vector<std::pair<int, std::string>> items;
    for (KvResBufPtr at = database->xDataFor(KvString(u"ACAD")); at; at = at->nextInChain())
      items.emplace_back(at->groupCode(), at->groupCode() == 1071
                                              ? std::to_string(at->intValue())
                                              : at->stringValue().toAnsi());
    return items;
  };
  using Items = std::vector<std::pair<int, std::string>>;
  ASSERT_TRUE(acad().empty());
  EXPECT_EQ(kvdbOleCounter(database.get()), 0);
  const auto newFrame = [&] {
    const FramePtr f = KvDbOle2Frame::createInstance();
    return database->addObject(f.get(), drawing->modelSpace);
  };
  const KvDbObjectId first = newFrame(), second = newFrame();
  EXPECT_EQ(open(first)->itemId(), 1);
  EXPECT_EQ(open(second)->itemId(), 2);
  EXPECT_EQ(acad(), (Items{{1001, "ACAD"}, {1000, "OLE COUNTER"}, {1071, "2"}}));
  // Reopening an old frame numbers nothing.
  { const FramePtr again = KvDbOle2Frame::cast(first.openOrThrow(KvDb::openForWriting).get()); }
  EXPECT_EQ(open(first)->itemId(), 1);
  kvdbRaiseOleCounter(database.get(), 1);
  EXPECT_EQ(kvdbOleCounter(database.get()), 2);
  // A frame read from a file keeps its id and the counter goes past it.
  const KvDbObjectId source = addFrame(drawing->modelSpace, 3);
  open(source, KvDb::openForWriting)->setItemId(40);
  const KvDbObjectId read = readDwg(KvDbOle2Frame::staticClass(),
                                    writeDwg(source, KvDb::kDwgAC1018), KvDb::kDwgAC1018,
                                    drawing->modelSpace);
  EXPECT_EQ(open(read)->itemId(), 40);
  EXPECT_EQ(kvdbOleCounter(database.get()), 40);
  // No frame is numbered while the drawing is being read.
  database->databaseImpl()->isLoadingFlag_ = true;
  const KvDbObjectId loading = newFrame();
  database->databaseImpl()->isLoadingFlag_ = false;
  EXPECT_EQ(open(loading)->itemId(), 1) << "a new item's own id";
  EXPECT_EQ(kvdbNextOleItemNumber(database.get()), 41);
}

TEST_F(OleFrame, TheCounterJoinsOtherAcadDataAndRefusesADamagedValue) {
  const auto setAcad = [&](KvResBufPtr tail) {
    KvResBufPtr data = KvResBuf::createWithString(1001, u"ACAD");
    data->linkNext(tail.get());
    database->setXData(data.get());
  };
  setAcad(KvResBuf::createWithString(1000, u"KEPT"));
  EXPECT_EQ(kvdbNextOleItemNumber(database.get()), 1);
  std::vector<int> codes;
  std::vector<std::string> texts;
  for (KvResBufPtr at = database->xDataFor(KvString(u"ACAD")); at; at = at->nextInChain()) {
    codes.push_back(at->groupCode());
    if (at->groupCode() == 1000) texts.push_back(at->stringValue().toAnsi());
  }
  EXPECT_EQ(codes, (std::vector<int>{1001, 1000, 1000, 1071}));
  EXPECT_EQ(texts, (std::vector<std::string>{"KEPT", "OLE COUNTER"}));
  kvdbRaiseOleCounter(database.get(), 9);
  EXPECT_EQ(kvdbOleCounter(database.get()), 9);
  KvResBufPtr name = KvResBuf::createWithString(1000, u"OLE COUNTER");
  name->linkNext(KvResBuf::createWithInt16(1070, 3).get());
  setAcad(name);
  EXPECT_EQ(errorRaisedBy([&] { kvdbOleCounter(database.get()); }), eInvalidResBuf);
  EXPECT_EQ(errorRaisedBy([&] { kvdbNextOleItemNumber(database.get()); }), eInvalidResBuf);
}

// Groups 3 and 71 stay out when they hold nothing; 72 says 1 outside model space. A result-buffer
// list carries no block: its corners come from 10 and 11.
TEST_F(OleFrame, DxfLeavesOutEmptyGroupsAndBagsCarryTheCorners) {
  const FramePtr plain = KvDbOle2Frame::createInstance();
  const KvDbObjectId paper = database->addObject(plain.get(), drawing->paperSpace);
  plain->setPosition({KvGePoint3d(0, 10, 0), KvGePoint3d(20, 10, 0), KvGePoint3d(0, 0, 0),
                      KvGePoint3d(20, 0, 0)});
  plain->downgradeToRead();
  std::vector<int> codes;
  std::string marker72;
  for (const auto& [code, value] :
       subclassGroups(dxfGroups(writeDxf(paper, KvDb::kDwgAC1015)), "AcDbOle2Frame")) {
    codes.push_back(code);
    if (code == 72) marker72 = value;
  }
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 3), 0);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 71), 0);
  EXPECT_EQ(marker72, "1");

  const KvDbObjectId source = addFrame(drawing->modelSpace, 10);
  const KvResBufPtr chain = kvdbObjectToResBufChain(open(source).get(), KvString());
  std::vector<int> bagCodes;
  for (KvResBufPtr at = chain; at; at = at->nextInChain()) bagCodes.push_back(at->groupCode());
  EXPECT_EQ(std::count(bagCodes.begin(), bagCodes.end(), 90), 0);
  EXPECT_EQ(std::count(bagCodes.begin(), bagCodes.end(), 310), 0);
  EXPECT_EQ(std::count(bagCodes.begin(), bagCodes.end(), 1), 0);
  const KvDbObjectId target = addFrame(drawing->modelSpace, 5);
  open(target, KvDb::openForWriting)
      ->setPosition({KvGePoint3d(7, 7, 7), KvGePoint3d(7, 7, 7), KvGePoint3d(7, 7, 7),
                     KvGePoint3d(7, 7, 7)});
  const KvSmartPtr<KvBagFiler> bag = KvBagFiler::createInstance();
  bag->init(database.get(), KvDb::kDwgAC1032, chain.get());
  ASSERT_EQ(open(target, KvDb::openForWriting)->readDxf(*bag), eOk);
  const KvDbOle2Frame::Position p = open(target)->position();
  EXPECT_EQ(p.upperLeft, KvGePoint3d(0, 10, 0));
  EXPECT_EQ(p.upperRight, KvGePoint3d(20, 10, 0));
  EXPECT_EQ(p.lowerLeft, KvGePoint3d(0, 0, 0));
  EXPECT_EQ(p.lowerRight, KvGePoint3d(20, 0, 0));
  EXPECT_EQ(open(target)->plotQuality(), 2);
  EXPECT_EQ(open(target)->itemData().length(), 5) << "the item is not in the list";
  // A frame outside any drawing is in no model space: 72 says 1.
  const FramePtr loose = KvDbOle2Frame::createInstance();
  int32_t looseMarker = -1;
  for (KvResBufPtr at = kvdbObjectToResBufChain(loose.get(), KvString()); at; at = at->nextInChain())
    if (at->groupCode() == 72) looseMarker = at->int16Value();
  EXPECT_EQ(looseMarker, 1);
}

}  // namespace

}  // namespace kvdboleframetest
