// The text of a dimension in DXF files before Release 2007: in the code page of the font that
// shows it, as in DWG files, and back from there when the file is read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvAnsiString.h"
#include "KvCodePageTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDimStyleTestSupport.h"
#include "KvDbDimensionKinds.h"
#include "KvDbFileType.h"

namespace kvdbdimensionoldtexttest {

namespace {

// A 1252 drawing whose dimension style "JP" shows its texts in a shape font with a Japanese big
// font.
class DimensionOldText : public KvDbDimStyleTest {
 protected:
  void SetUp() override {
    KvDbDimStyleTest::SetUp();
    database->databaseImpl()->header_.vars.DWGCODEPAGE = kvCodePageAnsi1252;
    const KvSmartPtr<KvDbTextStyleTableRecord> font = KvDbTextStyleTableRecord::createInstance();
    font->putFileName(KvString(u"txt.shx"));
    font->putBigFontFileName(KvString(u"bigfont.shx"));
    const KvDbObjectId big = addRecord(database->textStyleTableId(), font.get(), u"Big");
    KvDbDimVarSet vars = kvdbDefaultDimVarSet();
    vars.dimtxsty = big;
    style = addStyle(database.get(), u"JP", vars);
    // A Release 12 dimension style names no text style and takes the drawing's current one.
    database->databaseImpl()->header_.vars.TEXTSTYLE = big;
  }
  KvDbObjectId addDimension(const KvString& text) {
    const auto dimension = KvDbRotatedDimension::createInstance();
    dimension->putDimensionStyle(style);
    dimension->putDimensionText(text);
    return KvSmartPtr<KvDbBlockTableRecord>::queryFrom(
               database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
        ->addEntity(dimension.get());
  }
  // The value of group 1 of the file's one DIMENSION record (ASCII DXF, values untrimmed).
  static std::string textGroupOf(const std::string& file) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < file.size();) {
      size_t end = file.find('\n', at);
      if (end == std::string::npos) end = file.size();
      std::string line = file.substr(at, end - at);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      at = end + 1;
    }
    auto code = [&](size_t i) { return std::stoi(lines[i]); };
    for (size_t i = 0; i + 1 < lines.size(); i += 2) {
      if (code(i) != 0 || lines[i + 1] != "DIMENSION") continue;
      for (i += 2; i + 1 < lines.size() && code(i) != 0; i += 2)
        if (code(i) == 1) return lines[i + 1];
      return "<no text>";
    }
    return "<no dimension>";
  }
  static KvSmartPtr<KvDbDimension> onlyDimensionOf(KvDbDatabase* db) {
    const auto space =
        KvSmartPtr<KvDbBlockTableRecord>::queryFrom(db->modelSpaceBlockId().openOrThrow().get());
    for (KvDbObjectIteratorPtr it = space->newEntityIterator(); !it->done(); it->step())
      if (const auto dimension = KvSmartPtr<KvDbDimension>::queryFrom(it->entity().get()))
        return dimension;
    return nullptr;
  }
  KvDbObjectId style;
};

}  // namespace

TEST_F(DimensionOldText, DxfFilesHoldTheTextInItsFontsCodePageAndGiveItBack) {
  const std::string sjis = "<>\x93\xFA\x96\x7B";
  const struct {
    const char* name;
    KvDb::DwgVersion version;
    const char16_t* text;
    std::string inFile;
    const char16_t* readBack;
  } cases[] = {
      {"R14", KvDb::kDwgAC1014, u"<>\u65E5\u672C", sjis, u"<>\u65E5\u672C"},
      {"R2004", KvDb::kDwgAC1018, u"<>\u65E5\u672C", sjis, u"<>\u65E5\u672C"},
      {"R2007", KvDb::kDwgAC1021, u"<>\u65E5\u672C", "<>\xE6\x97\xA5\xE6\x9C\xAC",
       u"<>\u65E5\u672C"},
      // The accent lies beyond the big font's code page: the text goes in the drawing's.
      {"R2004, beyond the big font", KvDb::kDwgAC1018, u"\u65E5\u00E9", "\\U+65E5\xE9",
       u"\u65E5\u00E9"},
      {"R12", KvDb::kDwgAC1009, u"<>\u65E5\u672C", sjis, u"<>\u65E5\u672C"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId id = addDimension(KvString(c.text));
    const std::string file = saveDxf(database.get(), c.version, false);
    ASSERT_EQ(id.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
    EXPECT_EQ(textGroupOf(file), c.inFile);
    const KvSmartPtr<KvDbDatabase> loaded = loadDxf(file, false);
    const KvSmartPtr<KvDbDimension> read = onlyDimensionOf(loaded.get());
    ASSERT_TRUE(read);
    const KvDbObjectPtr open = read->id().openOrThrow(KvDb::openForWriting);
    open->upgradeOnce(kFileTypeAsciiDxf, c.version);
    EXPECT_EQ(KvDbDimension::cast(open.get())->fetchDimensionText(), KvString(c.readBack));
  }
}

}  // namespace kvdbdimensionoldtexttest
