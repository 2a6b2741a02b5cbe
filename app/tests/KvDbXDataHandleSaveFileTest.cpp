// Handles in extended data (1005) of a drawing saved to an older release: the file holds no
// record of an object the save leaves out or that is erased, so a handle naming one would
// dangle and the audit of the file read back would find it. Such a handle goes out null; a
// handle of an object the file does hold keeps it.
#include <gtest/gtest.h>

#include <string>

#include "KvDbBlockTableRecord.h"
#include "KvDbDictionaryWithDefault.h"
#include "KvDbEngineTest.h"
#include "KvDbFileType.h"
#include "KvDbLine.h"
#include "KvDbRecordingHost.h"
#include "KvDbRegAppTable.h"
#include "KvDbSymbolTable.h"
#include "KvResBuf.h"

namespace kvdbxdatahandlesavefiletest {

namespace {

class XDataHandleSave : public KvDbDrawingEngineTest<> {
 protected:
  // A line of its own gets data of QM_APP naming, in this order, the plot-style placeholder
  // "Normal", an erased line, a line the file holds and the text style STANDARD. An entity
  // carries it in every release: table records of Release 12 hold no extended data.
  void makeFixture() {
    const KvSmartPtr<KvDbRegAppTableRecord> app = KvDbRegAppTableRecord::createInstance();
    app->putName(KvString(u"QM_APP"));
    KvDbSymbolTable::cast(database->regAppTableId().openOrThrow(KvDb::openForWriting).get())
        ->addRecord(app.get());
    const auto styles = KvDbDictionaryWithDefault::cast(
        database->plotStyleNameDictionaryId(true).openOrThrow().get());
    ASSERT_TRUE(styles);
    placeHolder = styles->defaultId();
    ASSERT_FALSE(placeHolder.isNull());
    const KvSmartPtr<KvDbBlockTableRecord> space = KvSmartPtr<KvDbBlockTableRecord>::fromObject(
        database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
    for (KvDbObjectId* id : {&erasedLine, &keptLine, &carrier}) {
      const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
      line->putEndPoint(KvGePoint3d(1, 1, 0));
      *id = space->addEntity(line.get());
    }
    standard = KvDbSymbolTable::cast(database->textStyleTableId().openOrThrow().get())
                   ->fetchRecordId(KvString(u"STANDARD"));
    ASSERT_FALSE(standard.isNull());
    ASSERT_EQ(erasedLine.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
    const KvResBufPtr chain = KvResBuf::createWithString(1001, KvString(u"QM_APP"));
    KvResBufPtr last = chain;
    for (KvDbObjectId id : {placeHolder, erasedLine, keptLine, standard}) {
      const KvResBufPtr item = KvResBuf::create(1005);
      item->storeHandle(id.handle());
      last = last->linkNext(item.get());
    }
    carrier.openOrThrow(KvDb::openForWriting)->setXData(chain.get());
  }

  KvDbObjectId placeHolder, erasedLine, keptLine, standard, carrier;
};

// The handles of the data of QM_APP on the carrier, the object of that handle, as hexadecimal
// text.
std::vector<std::string> handlesOfCarrier(KvDbDatabase* drawing, KvDbHandle carrier) {
  std::vector<std::string> handles;
  const KvResBufPtr data =
      drawing->getObjectIdByHandle(carrier).openOrThrow()->xDataFor(KvString(u"QM_APP"));
  for (KvResBufPtr item = data; item; item = item->nextInChain())
    if (item->groupCode() == 1005) handles.push_back(item->handleValue().toHexText().toAnsi());
  return handles;
}

}  // namespace

TEST_F(XDataHandleSave, HandlesOfObjectsTheFileDoesNotHoldGoOutNull) {
  makeFixture();
  const std::string kept = keptLine.handle().toHexText().toAnsi();
  const std::string normal = placeHolder.handle().toHexText().toAnsi();
  const std::string style = standard.handle().toHexText().toAnsi();
  struct Case {
    int32_t fileType;
    KvDb::DwgVersion version;
    std::vector<std::string> handles;  // read back: placeholder, erased line, kept line, style
  };
  const Case cases[] = {
      // Release 12 numbers its table records anew: only the entity keeps its handle.
      {kFileTypeAsciiDxf, KvDb::kDwgAC1009, {"0", "0", kept, "0"}},
      {kFileTypeBinaryDxf, KvDb::kDwgAC1009, {"0", "0", kept, "0"}},
      {kFileTypeAsciiDxf, KvDb::kDwgAC1012, {"0", "0", kept, style}},
      {kFileTypeAsciiDxf, KvDb::kDwgAC1014, {"0", "0", kept, style}},
      {kFileTypeBinaryDxf, KvDb::kDwgAC1014, {"0", "0", kept, style}},
      {kFileTypeAsciiDxf, KvDb::kDwgAC1015, {normal, "0", kept, style}},
      {kFileTypeAsciiDxf, KvDb::kDwgAC1032, {normal, "0", kept, style}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fileType) + " " + std::to_string(int(c.version)));
    const KvSmartPtr<KvDbDatabase> loaded = readBackAudited(database.get(), c.fileType, c.version);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(handlesOfCarrier(loaded.get(), carrier.handle()), c.handles);
  }
}

}  // namespace kvdbxdatahandlesavefiletest
