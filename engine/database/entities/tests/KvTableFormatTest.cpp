// The format record of table levels and cell styles: its DWG record (fresh, full, through the
// undo filer), its DXF blocks and the readers' tolerance of odd groups.
#include <gtest/gtest.h>

#include <string>

#include "KvDbEntitiesTestSupport.h"
#include "KvTableFormat.h"
#include "KvTestSupport.h"

namespace kvtableformattest {

namespace {

// The file stream as the undo recording sees it: every field of a record is filed.
class UndoKindStream : public KvDwgFileStream {
 public:
  KvDb::FilerKind filerKind() const override { return KvDb::kUndoFiler; }
};

class KvTableFormatTest : public KvDbEntitiesTest {
 protected:
  template <class Stream = KvDwgFileStream, class Write>
  KvArray<uint8_t> dwgBytes(KvDb::DwgVersion version, Write write) {
    const KvSmartPtr<KvEntitiesTestController> controller = KvEntitiesTestController::create();
    controller->attachDatabase(database.get(), nullptr);
    controller->setVersion(version, 0);
    KvStaticRxObject<Stream> out;
    out.setController(controller.get());
    KvArray<uint8_t> bytes;
    out.attachForWrite(bytes);
    write(out);
    out.finishWrite();
    return bytes;
  }
  template <class Stream = KvDwgFileStream>
  KvTableFormat readDwg(const KvArray<uint8_t>& bytes, KvDb::DwgVersion version,
                        KvTableFormat into = KvTableFormat()) {
    const KvSmartPtr<KvEntitiesTestController> controller = KvEntitiesTestController::create();
    controller->attachDatabase(database.get(), nullptr);
    controller->setVersion(version, 0);
    KvStaticRxObject<Stream> in;
    in.setController(controller.get());
    in.attachArrayForRead(bytes);
    into.readDwg(in);
    return into;
  }
  std::string dxfText(const KvTableFormat& format, KvDb::DwgVersion version) {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    const KvSmartPtr<KvDbDxfWriter> writer = KvDbDxfWriter::createInstance();
    writer->setStream(stream.get());
    writer->attachDatabase(database.get(), nullptr);
    writer->setVersion(version, 0);
    const KvSmartPtr<KvDbDxfFiler> filer = KvDbAsciiDxfFilerImpl::createInstance().get();
    filer->setController(writer.get());
    format.writeDxf(*filer);
    filer->writeString(0, KvString(u"EOF"));
    return bytesOf(*stream);
  }
  // The record read from DXF text that starts after its begin marker.
  KvTableFormat readDxf(const std::string& text, KvTableFormat into = KvTableFormat()) {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    stream->writeBytes(text.data(), uint32_t(text.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    const KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
    loader->setStream(stream.get());
    loader->attachDatabase(database.get(), nullptr);
    loader->setVersion(KvDb::kDwgAC1032, 0);
    const KvSmartPtr<KvDbDxfFiler> filer = KvDbAsciiDxfFilerImpl::createInstance().get();
    filer->setController(loader.get());
    into.readDxf(*filer);
    return into;
  }

  // Every field away from its default, three grid lines present.
  KvTableFormat fullRecord() {
    KvTableFormat f;
    f.hasData = 1;
    f.recordKind = 2;
    f.cellOverrideMask = KvTableFormatBits::kBackgroundColor | KvTableFormatBits::kLeftMargin;
    f.tableFlags = 0x10000;
    f.backgroundColor.assignRgb(1, 2, 3);
    f.backgroundFill = true;
    f.contentLayout = 4;
    f.content.overrideMask = KvTableFormatBits::kTextHeight | KvTableFormatBits::kRotation;
    f.content.propertyFlags = 0x100;
    f.content.dataType = 2;
    f.content.unitType = 3;
    f.content.formatString = KvString(u"%lu2%pr4");
    f.content.rotation = 1.5;
    f.content.blockScale = 2.5;
    f.content.alignment = 7;
    f.content.color.setIndexColor(3);
    f.content.textStyle = database->fetchTEXTSTYLE();
    f.content.textHeight = 0.35;
    f.marginsPresent = 1;
    f.margins.values = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
    for (int32_t kind : {1, 8, 32}) {
      KvGridFormat* g = f.gridFormatFor(kind);
      g->present = true;
      g->lineweight = 30 + kind;
      g->visibility = kind == 8 ? 1 : 0;
      g->color.setIndexColor(int16_t(kind));
      g->lineStyle = 2;
      g->linetype = database->byBlockLinetypeId();
      g->spacing = 0.125;
      g->overrideMask = 0x3F;
    }
    return f;
  }
};

TEST_F(KvTableFormatTest, FreshRecordIsKindAndFlagOnlyAndReadsBackUnchanged) {
  const KvArray<uint8_t> fresh =
      dwgBytes(KvDb::kDwgAC1024, [](KvDbDwgFiler& f) { KvTableFormat().writeDwg(f); });
  const KvArray<uint8_t> twoFields = dwgBytes(KvDb::kDwgAC1024, [](KvDbDwgFiler& f) {
    f.writeInt32(1);
    f.writeInt16(0);
  });
  EXPECT_EQ(fresh, twoFields);
  EXPECT_TRUE(readDwg(fresh, KvDb::kDwgAC1024) == KvTableFormat());
  // Never-set margins are not written even though they hold 0.06.
  KvTableFormat withData;
  withData.hasData = 1;
  const KvTableFormat read = readDwg(
      dwgBytes(KvDb::kDwgAC1024, [&](KvDbDwgFiler& f) { withData.writeDwg(f); }), KvDb::kDwgAC1024);
  EXPECT_TRUE(read == withData);
  const std::string text = dxfText(withData, KvDb::kDwgAC1032);
  EXPECT_EQ(text.find("MARGIN"), std::string::npos);
  EXPECT_NE(text.find("CONTENTFORMAT_BEGIN"), std::string::npos);
}

TEST_F(KvTableFormatTest, UndoFilerCarriesEveryFieldOfAnEmptyRecord) {
  KvTableFormat f;
  f.margins.values = {1, 2, 3, 4, 5, 6};
  f.content.rotation = 0.5;
  const KvArray<uint8_t> bytes =
      dwgBytes<UndoKindStream>(KvDb::kDwgAC1032, [&](KvDbDwgFiler& out) { f.writeDwg(out); });
  const KvTableFormat read = readDwg<UndoKindStream>(bytes, KvDb::kDwgAC1032);
  EXPECT_TRUE(read == f);
  // A file stream writes two fields of the same record.
  EXPECT_LT(dwgBytes(KvDb::kDwgAC1032, [&](KvDbDwgFiler& out) { f.writeDwg(out); }).length(),
            bytes.length());
}

TEST_F(KvTableFormatTest, FullRecordRoundTripsThroughDwgAndDxf) {
  const KvTableFormat full = fullRecord();
  for (KvDb::DwgVersion version :
       {KvDb::kDwgAC1018, KvDb::kDwgAC1021, KvDb::kDwgAC1024, KvDb::kDwgAC1027, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(int(version));
    const KvArray<uint8_t> bytes =
        dwgBytes(version, [&](KvDbDwgFiler& out) { full.writeDwg(out); });
    const KvTableFormat read = readDwg(bytes, version);
    EXPECT_TRUE(read == full);
    EXPECT_EQ(dwgBytes(version, [&](KvDbDwgFiler& out) { read.writeDwg(out); }), bytes);
    const std::string text = dxfText(full, version);
    // The reader starts after the begin marker.
    const std::string body = text.substr(text.find('\n', text.find("TABLEFORMAT_BEGIN")) + 1);
    const KvTableFormat fromDxf = readDxf(body);
    EXPECT_TRUE(fromDxf == full);
    EXPECT_EQ(dxfText(fromDxf, version), text);
  }
}

TEST_F(KvTableFormatTest, OnlyTheBottomGridColourMakesOneGridBlock) {
  KvTableFormat f;
  f.hasData = 1;
  KvGridFormat* bottom = f.gridFormatFor(4);
  bottom->present = true;
  bottom->color.setIndexColor(1);
  bottom->overrideMask = KvTableFormatBits::kGridColor;
  const Groups groups = dxfGroups(dxfText(f, KvDb::kDwgAC1032));
  ASSERT_GE(groups.size(), 3u);
  EXPECT_EQ(groups.front(), (std::pair<int, std::string>(1, "TABLEFORMAT_BEGIN")));
  EXPECT_EQ(groups[1].first, 90);
  EXPECT_EQ(groups.back(), (std::pair<int, std::string>(309, "TABLEFORMAT_END")));
  // The grid count follows the content block, whose alignment is a group 94 too.
  size_t at = 0;
  while (at < groups.size() && groups[at].second != "CONTENTFORMAT_END")
    ++at;
  while (at < groups.size() && groups[at].first != 94)
    ++at;
  ASSERT_LT(at + 4, groups.size());
  const std::pair<int, std::string> expected[] = {
      {94, "1"}, {95, "4"}, {302, "GRIDFORMAT"}, {1, "GRIDFORMAT_BEGIN"}};
  for (size_t i = 0; i < 4; ++i)
    EXPECT_EQ(groups[at + i], expected[i]) << i;
  int gridEnds = 0;
  for (const auto& g : groups)
    gridEnds += g.first == 309 && g.second == "GRIDFORMAT_END";
  EXPECT_EQ(gridEnds, 1);
}

TEST_F(KvTableFormatTest, DxfReadersSkipWhatTheyDoNotExpect) {
  // Eight margins keep six; a grid block after 95 3 names no slot and is dropped; visibility 5
  // reads as 1; an unknown group and a block with another marker are skipped.
  const std::string text =
      "90\n2\n170\n1\n999\nignored\n171\n1\n301\nMARGIN\n1\nCELLMARGIN_BEGIN\n"
      "40\n1\n40\n2\n40\n3\n40\n4\n40\n5\n40\n6\n40\n7\n40\n8\n309\nCELLMARGIN_END\n"
      "94\n2\n95\n3\n302\nGRIDFORMAT\n1\nGRIDFORMAT_BEGIN\n92\n77\n309\nGRIDFORMAT_END\n"
      "95\n16\n302\nGRIDFORMAT\n1\nGRIDFORMAT_BEGIN\n93\n5\n92\n9\n309\nGRIDFORMAT_END\n"
      "300\nCONTENTFORMAT\n1\nSOMETHING_ELSE\n309\nTABLEFORMAT_END\n0\nEOF\n";
  const KvTableFormat read = readDxf(text);
  EXPECT_EQ(read.recordKind, 2);
  EXPECT_EQ(read.margins.values[0], 1.0);
  EXPECT_EQ(read.margins.values[5], 6.0);
  EXPECT_EQ(read.presentGridCount(), 1);
  const KvGridFormat* inside = read.gridFormatFor(16);
  ASSERT_NE(inside, nullptr);
  EXPECT_TRUE(inside->present);
  EXPECT_EQ(inside->visibility, 1);
  EXPECT_EQ(inside->lineweight, 9);
  for (const KvGridFormat& g : read.grids)
    EXPECT_NE(g.lineweight, 77);
  EXPECT_TRUE(read.content == KvContentFormat());
}

TEST_F(KvTableFormatTest, BackgroundFillFollowsTheColourReadBothWays) {
  // A record whose colour has method none drops a fill it claimed; any other method sets it.
  KvTableFormat none;
  none.hasData = 1;
  KvTableFormat claimed = none;
  claimed.backgroundFill = true;
  const KvArray<uint8_t> noneBytes =
      dwgBytes(KvDb::kDwgAC1024, [&](KvDbDwgFiler& out) { none.writeDwg(out); });
  EXPECT_FALSE(readDwg(noneBytes, KvDb::kDwgAC1024, claimed).backgroundFill);
  KvTableFormat red = none;
  red.backgroundColor.setIndexColor(1);
  const KvArray<uint8_t> redBytes =
      dwgBytes(KvDb::kDwgAC1024, [&](KvDbDwgFiler& out) { red.writeDwg(out); });
  EXPECT_TRUE(readDwg(redBytes, KvDb::kDwgAC1024).backgroundFill);
  EXPECT_TRUE(readDxf("62\n1\n309\nTABLEFORMAT_END\n0\nEOF\n").backgroundFill);
  EXPECT_FALSE(readDxf("62\n257\n309\nTABLEFORMAT_END\n0\nEOF\n", claimed).backgroundFill);
}

TEST_F(KvTableFormatTest, GridVisibilityOtherThanZeroReadsAsOne) {
  // The writer files 0 or 1 only; a record with a stored 5 is made field by field.
  const KvArray<uint8_t> five = dwgBytes(KvDb::kDwgAC1024, [&](KvDbDwgFiler& out) {
    out.writeInt32(1);  // record kind
    out.writeInt16(1);  // has data
    out.writeInt32(0);  // cell override mask
    out.writeInt32(0);  // table flags
    KvCmColor(KvCmEntityColor::kNone).writeDwg(out);
    for (int32_t value : {1, 0, 0, 512, 0})  // layout, content mask, flags, data and unit type
      out.writeInt32(value);
    out.writeString(KvString());
    out.writeDouble(0.0);
    out.writeDouble(1.0);
    out.writeInt32(1);
    KvCmColor(KvCmEntityColor::kByBlock).writeDwg(out);
    out.writeHardPointerRef(KvDbObjectId());
    out.writeDouble(0.18);
    out.writeInt16(0);  // no margins
    out.writeInt32(1);  // one grid record
    out.writeInt32(2);
    out.writeInt32(0);
    out.writeInt32(1);
    KvCmColor(KvCmEntityColor::kByBlock).writeDwg(out);
    out.writeInt32(-2);
    out.writeHardPointerRef(KvDbObjectId());
    out.writeInt32(5);
    out.writeDouble(0.045);
  });
  const KvTableFormat read = readDwg(five, KvDb::kDwgAC1024);
  ASSERT_TRUE(read.gridFormatFor(2)->present);
  EXPECT_EQ(read.gridFormatFor(2)->visibility, 1);
  EXPECT_EQ(read.presentGridCount(), 1);
  EXPECT_EQ(readDxf("95\n8\n302\nGRIDFORMAT\n1\nGRIDFORMAT_BEGIN\n93\n5\n309\nGRIDFORMAT_END\n"
                    "309\nTABLEFORMAT_END\n0\nEOF\n")
                .gridFormatFor(8)
                ->visibility,
            1);
}

TEST_F(KvTableFormatTest, DwgGridCountBelowOneEndsTheRecord) {
  // A count of 0 or less means no grid records follow; the record read so far stands.
  for (int32_t count : {0, -1, -2147483647}) {
    SCOPED_TRACE(count);
    const KvArray<uint8_t> bytes = dwgBytes(KvDb::kDwgAC1024, [&](KvDbDwgFiler& out) {
      out.writeInt32(3);  // record kind
      out.writeInt16(1);  // has data
      out.writeInt32(0);
      out.writeInt32(0);
      KvCmColor(KvCmEntityColor::kNone).writeDwg(out);
      for (int32_t value : {2, 0, 0, 512, 0})
        out.writeInt32(value);
      out.writeString(KvString());
      out.writeDouble(0.0);
      out.writeDouble(1.0);
      out.writeInt32(1);
      KvCmColor(KvCmEntityColor::kByBlock).writeDwg(out);
      out.writeHardPointerRef(KvDbObjectId());
      out.writeDouble(0.5);
      out.writeInt16(0);
      out.writeInt32(count);
    });
    KvTableFormat read;
    ASSERT_NO_THROW(read = readDwg(bytes, KvDb::kDwgAC1024));
    EXPECT_EQ(read.recordKind, 3);
    EXPECT_EQ(read.contentLayout, 2);
    EXPECT_EQ(read.content.textHeight, 0.5);
    EXPECT_EQ(read.presentGridCount(), 0);
  }
}

TEST_F(KvTableFormatTest, DwgGridRecordsOfNoSlotAndColoursOutOfRangeAreMended) {
  // Three grid records: edge kind 0 (nothing more of it is filed), kind 3 (a combination that
  // names no slot, read whole and dropped) and kind 32 with a colour index of 300.
  auto writeColorIndex = [](KvDbDwgFiler& out, int32_t index) {
    out.writeInt16(0);
    out.writeInt32(int32_t((uint32_t(KvCmEntityColor::kByACI) << 24) | uint32_t(index)));
    out.writeUInt8(0);
  };
  auto writeGrid = [&](KvDbDwgFiler& out, int32_t kind, int32_t colorIndex, int32_t lineweight) {
    out.writeInt32(kind);
    if (kind == 0) return;
    out.writeInt32(int32_t(KvTableFormatBits::kGridColor));
    out.writeInt32(1);
    writeColorIndex(out, colorIndex);
    out.writeInt32(lineweight);
    out.writeHardPointerRef(KvDbObjectId());
    out.writeInt32(0);
    out.writeDouble(0.045);
  };
  const KvArray<uint8_t> bytes = dwgBytes(KvDb::kDwgAC1032, [&](KvDbDwgFiler& out) {
    out.writeInt32(1);  // record kind
    out.writeInt16(1);  // has data
    out.writeInt32(0);
    out.writeInt32(0);
    writeColorIndex(out, 300);  // background colour out of range
    for (int32_t value : {1, 0, 0, 512, 0})
      out.writeInt32(value);
    out.writeString(KvString());
    out.writeDouble(0.0);
    out.writeDouble(1.0);
    out.writeInt32(1);
    writeColorIndex(out, -7);  // content colour out of range
    out.writeHardPointerRef(KvDbObjectId());
    out.writeDouble(0.18);
    out.writeInt16(0);
    out.writeInt32(3);
    writeGrid(out, 0, 1, 0);
    writeGrid(out, 3, 2, 77);
    writeGrid(out, 32, 300, 35);
  });
  const KvTableFormat read = readDwg(bytes, KvDb::kDwgAC1032);
  EXPECT_EQ(read.presentGridCount(), 1);
  const KvGridFormat* right = read.gridFormatFor(32);
  ASSERT_TRUE(right->present);
  EXPECT_EQ(right->lineweight, 35);
  EXPECT_EQ(right->color.indexValue(), 256);
  for (const KvGridFormat& g : read.grids)
    EXPECT_NE(g.lineweight, 77);
  EXPECT_EQ(read.backgroundColor.indexValue(), 256);
  EXPECT_EQ(read.content.color.indexValue(), 256);
  // By layer is a colour, not "none": the record fills.
  EXPECT_TRUE(read.backgroundFill);
}

}  // namespace

}  // namespace kvtableformattest
