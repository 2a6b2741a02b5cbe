// Shape lookups of shape-file text styles in drawings whose host finds the SHX files in the
// folders of the ACAD environment variable.

#include "KvDbShapeFileFonts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "KvAcadFoldersScope.h"
#include "KvAppTestSupport.h"
#include "KvDbDatabase.h"
#include "KvDbSymbolTable.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvDbTextStyleTableRecordImpl.h"
#include "KvMemoryStream.h"
#include "KvShxTestFiles.h"
#include "KvqServices.h"

namespace kvdbshapefilefontstest {

using namespace kvshxtest;

namespace {

const Bytes kBox = {0x01, 0x20, 0x2c, 0x28, 0x24, 0};
const Bytes kLine = {0x01, 0x8c, 0};

class KvDbShapeFileFonts : public ::testing::Test {
 protected:
  void SetUp() override {
    host.initializeKit();
    ASSERT_TRUE(host.isKitInitialized());
    acad.emplace(host);
    ASSERT_EQ(acad->set("/nonexistent;" + temp.path("fonts")), eOk);
    std::filesystem::create_directories(temp.path("fonts"));
    write("fonts/Shapes.shx",
          shapeFile(
              {infoShape("test shapes", 10, 2, 0), {130, "BOX", kBox}, {131, "TRACK1", kLine}}));
    write("fonts/uni.shx", unicodeFont({infoShape("uni", 10, 2, 0), {0x4e2d, "ZHONG", kBox}}));
    write("fonts/notshx.shx", Bytes(64, 'x'));
    database = host.newDatabase(true, 0);
  }
  void TearDown() override {
    database = nullptr;
    acad.reset();
  }

  void write(const std::string& name, const Bytes& bytes) {
    writeWholeFile(temp.path(name), bytes);
  }
  // A new text style record naming the file, flagged as a shape file or not.
  KvDbObjectId addStyle(KvDbDatabase* drawing, const KvChar* fileName, bool shapeFile) {
    const KvDbTextStyleTableRecordPtr record = KvDbTextStyleTableRecord::createInstance();
    record->putName(KvString(u"S") + KvString(std::to_string(++styles).c_str(), kvCodePageUtf8));
    if (shapeFile) KvDbSymbolTableRecordImpl::of(record.get())->putFlagBits(0x01);
    const KvDbObjectId id =
        KvDbSymbolTable::cast(drawing->textStyleTableId().openOrThrow(KvDb::openForWriting).get())
            ->addRecord(record.get());
    record->putFileName(fileName);
    return id;
  }
  static KvString nameOf(KvDbObjectId id, uint16_t code) {
    KvString name(u"unset");
    kvdbShapeNameByIndex(name, id, code);
    return name;
  }

  KvTempFolder temp;
  KvqServices host;
  std::optional<KvAcadFoldersScope> acad;
  KvSmartPtr<KvDbDatabase> database;
  int styles = 0;
};

}  // namespace

TEST_F(KvDbShapeFileFonts, LooksUpShapesOfTheFileTheHostFinds) {
  const struct {
    const char16_t* fileName;
    bool shapeFile;
    const char16_t* name;
    uint16_t code;  // 0: the name gives no shape and the code no name
  } cases[] = {
      // Found in the second ACAD folder, under any case of its name, with or without extension.
      {u"shapes", true, u"box", 130},
      {u"SHAPES.SHX", true, u"Track1", 131},
      // Any SHX font serves as a shape file.
      {u"uni.shx", true, u"zhong", 0x4e2d},
      // A text style is not a shape file, whatever its file holds.
      {u"shapes", false, u"BOX", 0},
      {u"missing", true, u"BOX", 0},
      {u"notshx", true, u"BOX", 0},
      // The linetype shapes stand in for their own file.
      {u"ltypeshp.shx", true, u"zig", 131},
  };
  for (const auto& c : cases) {
    const KvDbObjectId id = addStyle(database.get(), c.fileName, c.shapeFile);
    const std::string what = KvString(c.fileName).toAnsi();
    EXPECT_EQ(kvdbShapeIndexByName(id, c.name), c.code) << what;
    if (c.code != 0) {
      EXPECT_EQ(nameOf(id, c.code).compareIgnoringCase(c.name), 0) << what;
    } else {
      EXPECT_EQ(nameOf(id, 130), KvString()) << what;
    }
    EXPECT_EQ(kvdbShapeIndexByName(id, u"no such shape"), 0) << what;
    EXPECT_EQ(nameOf(id, 7), KvString()) << what;
  }
  // Ids that are no text style record.
  EXPECT_EQ(kvdbShapeIndexByName(KvDbObjectId(), u"BOX"), 0);
  EXPECT_EQ(nameOf(KvDbObjectId(), 130), KvString());
  EXPECT_EQ(kvdbShapeIndexByName(database->layerTableId(), u"BOX"), 0);
  EXPECT_EQ(nameOf(database->layerTableId(), 130), KvString());
}

TEST_F(KvDbShapeFileFonts, TheFontOfAFileIsLoadedOnceAndKeptInTheRecord) {
  const KvDbObjectId first = addStyle(database.get(), u"shapes", true);
  EXPECT_EQ(kvdbShapeIndexByName(first, u"BOX"), 130);
  const KvDbObjectPtr record = first.openOrThrow(KvDb::openForReading);
  const KvGiTextStyle& loaded = *KvDbTextStyleTableRecordImpl::of(record.get());
  EXPECT_TRUE(loaded.fontsLoaded());
  EXPECT_EQ(utf8Of(loaded.fontPath()), temp.path("fonts/Shapes.shx"));
  ASSERT_TRUE(loaded.font());
  EXPECT_EQ(utf8Of(loaded.font()->fileName()), temp.path("fonts/Shapes.shx"));
  // Gone from the disk, the file's font lives on in the table for every style naming it.
  std::filesystem::remove(temp.path("fonts/Shapes.shx"));
  const KvDbObjectId second = addStyle(database.get(), u"shapes", true);
  EXPECT_EQ(kvdbShapeIndexByName(second, u"TRACK1"), 131);
  EXPECT_EQ(KvDbTextStyleTableRecordImpl::of(second.openOrThrow(KvDb::openForReading).get())
                ->font()
                .get(),
            loaded.font().get());
}

TEST_F(KvDbShapeFileFonts, ANewFileNameLoadsItsOwnFont) {
  const KvDbObjectId id = addStyle(database.get(), u"shapes", true);
  EXPECT_EQ(kvdbShapeIndexByName(id, u"BOX"), 130);
  KvDbTextStyleTableRecord::cast(id.openOrThrow(KvDb::openForWriting).get())
      ->putFileName(u"uni.shx");
  EXPECT_EQ(kvdbShapeIndexByName(id, u"BOX"), 0);
  EXPECT_EQ(kvdbShapeIndexByName(id, u"ZHONG"), 0x4e2d);
}

TEST_F(KvDbShapeFileFonts, ShapeStylesOfASavedDrawingFindTheirFileAgain) {
  const KvDbObjectId id = addStyle(database.get(), u"shapes", true);
  for (const int32_t fileType : {kFileTypeDwg, kFileTypeAsciiDxf}) {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    database->saveToStream(stream.get(), fileType, KvDb::kDwgAC1032, false, 16);
    stream->moveTo(0, KvStreamBuf::kBegin);
    const KvSmartPtr<KvDbDatabase> loaded =
        host.loadDrawingStream(stream.get(), false, false, KvString());
    ASSERT_TRUE(loaded);
    const KvDbObjectId again = loaded->getObjectIdByHandle(id.handle());
    EXPECT_EQ(kvdbShapeIndexByName(again, u"track1"), 131) << fileType;
    EXPECT_EQ(nameOf(again, 130), KvString(u"BOX")) << fileType;
  }
}

}  // namespace kvdbshapefilefontstest
