// An annotative multiline text with columns through 2018 files: the entity holds the columns of
// its default scale and every other scale keeps its own. A change of the entity's columns made
// after its representations reaches the default one in the file, whichever scale is current at
// the save; a file whose record carries other columns than its default representation (as a
// program that pairs the record with the scale current when it saved writes it) gives the
// entity the default representation's columns. Every DXF file passes the independent audit.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbEngineTest.h"
#include "KvDbEntityExtensions.h"
#include "KvDbEntityImpl.h"
#include "KvDbMText.h"
#include "KvDbMTextImpl.h"
#include "KvDbMTextObjectContextData.h"
#include "KvDbObjectContext.h"
#include "KvDbObjectContextDataManager.h"
#include "KvDbObjectContextPE.h"
#include "KvDbRoundTripValues.h"
#include "KvIndependentReader.h"
#include "KvMemoryStream.h"

namespace kvdbmtextannotativecolumnsfiletest {

namespace {

// The column settings a file holds, as the comparisons need them.
struct Columns {
  int32_t type = 0;
  int32_t count = 0;
  bool autoHeight = false;
  bool flowReversed = false;
  double width = 0;
  double gutter = 0;
  std::vector<double> heights;
  bool operator==(const Columns& o) const {
    if (type != o.type) return false;
    if (type == 0) return true;
    return count == o.count && autoHeight == o.autoHeight && flowReversed == o.flowReversed &&
           width == o.width && gutter == o.gutter && heights == o.heights;
  }
};

std::ostream& operator<<(std::ostream& out, const Columns& c) {
  out << "type " << c.type << " count " << c.count << " width " << c.width << " gutter " << c.gutter
      << (c.autoHeight ? " auto" : "") << (c.flowReversed ? " reversed" : "") << " heights";
  for (double h : c.heights)
    out << " " << h;
  return out;
}

Columns columnsOf(const MTextColumnData& c) {
  Columns out;
  out.type = c.columnType;
  out.count = c.columnCount;
  out.autoHeight = c.autoHeight != 0;
  out.flowReversed = c.flowReversed != 0;
  out.width = c.columnWidth;
  out.gutter = c.gutter;
  // Only dynamic columns of manual height have heights of their own to keep.
  if (c.columnType == 2 && !c.autoHeight)
    for (int32_t i = 0; i < c.columnHeights.length() && i < c.columnCount; ++i)
      out.heights.push_back(c.columnHeights[i]);
  return out;
}

// What one annotative text holds: its own columns and those of each scale by name.
struct Held {
  Columns entity;
  std::vector<std::pair<std::string, Columns>> scales;  // in entry order
  std::string defaultScale;
};

// The lines of a text, each without its end of line; the ends come back with joined().
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines)
    text += line + "\n";
  return text;
}

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == ' '))
    s.pop_back();
  s.erase(0, s.find_first_not_of(' '));
  return s;
}

class MTextAnnotativeColumnsFile : public KvDbDrawingEngineTest<> {
 protected:
  void SetUp() override {
    KvDbDrawingEngineTest<>::SetUp();
    // A metric drawing: its default scale list has 1:50.
    database = newDatabase();
    database->createDefaultObjects(1);
    one = kvdbAnnotationScaleByName(KvString(u"1:1"), database.get());
    fifty = kvdbAnnotationScaleByName(KvString(u"1:50"), database.get());
    ASSERT_TRUE(one && fifty);
    database->assignCANNOSCALE(one.get());
    {
      const KvSmartPtr<KvDbMText> mtext = KvDbMText::createInstance();
      mtext->putContents(KvString(u"a\\Pb\\Pc\\Pd\\Pe\\Pf\\Pg\\Ph"));
      mtext->putLocation(KvGePoint3d(2, 3, 0));
      mtext->putTextHeight(2.5);
      mtext->putStaticColumns(10.0, 1.0, 2);
      textId = openAs<KvDbBlockTableRecord>(database->modelSpaceBlockId())->addEntity(mtext.get());
      const auto annotative = KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(mtext.get());
      ASSERT_TRUE(annotative);
      ASSERT_EQ(annotative->setAnnotative(mtext.get(), true), eOk);
      ASSERT_EQ(kvdbObjectContextPE(mtext.get())->attachContext(mtext.get(), fifty.get()), eOk);
      // The 1:50 scale shows the text in three dynamic columns of its own heights.
      const auto atFifty = KvDbMTextObjectContextData::query(
          kvdbObjectContextPE(mtext.get())->contextDataFor(mtext.get(), fifty.get()).get());
      ASSERT_TRUE(atFifty);
      atFifty->putColumnType(2);
      atFifty->putColumnAutoHeight(false);
      atFifty->putColumnCount(3);
      atFifty->putColumnHeight(0, 150.0);
      atFifty->putColumnHeight(1, 175.0);
      atFifty->putColumnHeight(2, 125.0);
      atFifty->putColumnGutter(30.0);
      atFifty->putColumnFlowReversed(true);
      atFifty->mtextDataImpl()->columns.columnWidth = 400.0;
      // Then the text's own columns change: the default scale's representation made with it
      // still shows the two columns it was made with.
      mtext->putStaticColumns(12.0, 2.0, 3);
    }
    made = heldBy(database.get(), textId);
    ASSERT_EQ(made.entity.type, 1);
    ASSERT_EQ(made.entity.count, 3);
    ASSERT_EQ(made.scales.size(), 2u);
  }

  // The text's columns and those of its representations, read from an opened text.
  static Held heldBy(KvDbDatabase*, KvDbObjectId id) {
    Held held;
    const KvSmartPtr<KvDbMText> mtext = openAs<KvDbMText>(id, KvDb::openForReading);
    EXPECT_TRUE(mtext);
    if (!mtext) return held;
    held.entity = columnsOf(KvDbMTextImpl::of(mtext.get())->columns_);
    const KvDbObjectContextDataManager* manager =
        KvDbEntityImpl::of(mtext.get())->contextDataManager();
    const KvDbContextDataSubManager* scales =
        manager ? manager->subManager(KvString(kvdbAnnotationScalesCollection)) : nullptr;
    EXPECT_TRUE(scales);
    if (!scales) return held;
    for (const KvDbContextDataEntry& entry : scales->entries()) {
      const auto data = KvDbMTextObjectContextData::cast(entry.data.get());
      EXPECT_TRUE(data && data->context());
      if (!data || !data->context()) continue;
      const std::string name = data->context()->fetchName().toAnsi();
      held.scales.emplace_back(name, columnsOf(data->mtextDataImpl()->columns));
      if (data->isDefaultRepresentation()) held.defaultScale = name;
    }
    return held;
  }

  static Columns scaleColumns(const Held& held, const std::string& name) {
    for (const auto& [scale, columns] : held.scales)
      if (scale == name) return columns;
    ADD_FAILURE() << "no representation of " << name;
    return Columns();
  }

  // The only multiline text of a loaded drawing's model space.
  static KvDbObjectId onlyText(KvDbDatabase* drawing) {
    const std::vector<KvDbObjectId> texts = modelSpaceEntitiesOf<KvDbMText>(drawing);
    EXPECT_EQ(texts.size(), 1u);
    return texts.empty() ? KvDbObjectId() : texts.front();
  }

  KvDbObjectId textId;
  KvDbObjectContextPtr one;
  KvDbObjectContextPtr fifty;
  Held made;
};

}  // namespace

TEST_F(MTextAnnotativeColumnsFile, EveryScaleKeepsItsColumnsAndTheDefaultOneTakesTheEntitys) {
  const Columns fiftyMade = scaleColumns(made, "1:50");
  ASSERT_EQ(fiftyMade.type, 2);
  ASSERT_EQ(fiftyMade.heights, (std::vector<double>{150.0, 175.0, 125.0}));
  KvDxfAuditBatch folder("annocolumns");
  // 2018 files hold the representations; 2010 files get a copy of the text per scale, made
  // from each representation, which the load puts back together.
  const struct {
    int32_t fileType;
    const KvChar* currentScale;
    KvDb::DwgVersion version;
  } kCases[] = {{0, u"1:1", KvDb::kDwgAC1032},  {1, u"1:1", KvDb::kDwgAC1032},
                {2, u"1:1", KvDb::kDwgAC1032},  {0, u"1:50", KvDb::kDwgAC1032},
                {1, u"1:50", KvDb::kDwgAC1032}, {2, u"1:50", KvDb::kDwgAC1032},
                {0, u"1:1", KvDb::kDwgAC1024},  {1, u"1:50", KvDb::kDwgAC1024}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message()
                 << "file type " << c.fileType << ", current scale "
                 << KvString(c.currentScale).toAnsi() << ", version " << int(c.version));
    database->assignCANNOSCALE(
        kvdbAnnotationScaleByName(KvString(c.currentScale), database.get()).get());
    const KvSmartPtr<KvMemoryStream> stream = saveDrawing(database.get(), c.fileType, c.version);
    ASSERT_TRUE(stream);
    if (c.fileType == 1)
      folder.add("columns-" + std::to_string(int(c.version)) + "-at-" +
                     std::string(KvString(c.currentScale).toAnsi()).replace(1, 1, "-"),
                 contentsOf(stream.get()));

    // The drawing in memory is as it was: the entity's columns and the other scale's.
    const Held after = heldBy(database.get(), textId);
    EXPECT_EQ(after.entity, made.entity);
    EXPECT_EQ(scaleColumns(after, "1:50"), fiftyMade);

    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(stream.get());
    ASSERT_TRUE(loaded);
    const KvDbObjectId id = onlyText(loaded.get());
    ASSERT_FALSE(id.isNull());
    const Held read = heldBy(loaded.get(), id);
    EXPECT_EQ(read.defaultScale, "1:1");
    EXPECT_EQ(read.entity, made.entity);
    EXPECT_EQ(scaleColumns(read, "1:1"), made.entity) << "the default scale shows the entity";
    EXPECT_EQ(scaleColumns(read, "1:50"), fiftyMade) << "the other scale keeps its own";
  }
  folder.check();
}

TEST_F(MTextAnnotativeColumnsFile, ARecordWithAnotherScalesColumnsTakesTheDefaultOnes) {
  const KvSmartPtr<KvMemoryStream> stream = saveDrawing(database.get(), 1, KvDb::kDwgAC1032);
  ASSERT_TRUE(stream);
  std::vector<std::string> lines = linesOf(contentsOf(stream.get()));
  // The text's record: count and width of its embedded columns become other ones, as a writer
  // that paired the record with another scale would have left them.
  const std::string handle = textId.handleValue().toHexText().toAnsi();
  size_t start = lines.size();
  for (size_t i = 0; i + 3 < lines.size(); i += 2)
    if (trimmed(lines[i]) == "0" && trimmed(lines[i + 1]) == "MTEXT" &&
        trimmed(lines[i + 2]) == "5" && trimmed(lines[i + 3]) == handle)
      start = i;
  ASSERT_LT(start, lines.size()) << "no MTEXT " << handle;
  bool embedded = false, count = false, width = false;
  for (size_t i = start + 2; i + 1 < lines.size() && trimmed(lines[i]) != "0"; i += 2) {
    const std::string code = trimmed(lines[i]);
    if (code == "101") embedded = true;
    if (!embedded) continue;
    if (code == "72" && !count) {
      EXPECT_EQ(trimmed(lines[i + 1]), "3");
      lines[i + 1] = "2";
      count = true;
    } else if (code == "44" && !width) {
      lines[i + 1] = "7.5";
      width = true;
    }
  }
  ASSERT_TRUE(embedded && count && width) << "the record's embedded columns were not found";
  const std::string edited = joined(lines);

  const KvSmartPtr<KvMemoryStream> file = KvMemoryStream::createNew(4096);
  file->writeBytes(edited.data(), uint32_t(edited.size()));
  file->moveTo(0, KvStreamBuf::kBegin);
  const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(file.get());
  ASSERT_TRUE(loaded);
  const Held read = heldBy(loaded.get(), onlyText(loaded.get()));
  EXPECT_EQ(read.entity, made.entity);
  EXPECT_EQ(scaleColumns(read, "1:1"), made.entity);
  EXPECT_EQ(scaleColumns(read, "1:50"), scaleColumns(made, "1:50"));
}

}  // namespace kvdbmtextannotativecolumnsfiletest
