// Texts holding fields through whole drawings: an MTEXT and a TEXT given contents with field
// codes keep their field trees, field by field, through DWG and DXF files of 2004 to 2018; files
// of R2000 hold fields only while the host lets new objects into older files; R12 files hold
// none. The independent reader audits every DXF written clean.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "KvDbBlockTableRecord.h"
#include "KvDbDictionary.h"
#include "KvDbEngineTest.h"
#include "KvDbField.h"
#include "KvValueImpl.h"
#include "KvDbFieldList.h"
#include "KvDbMText.h"
#include "KvDbMTextImpl.h"
#include "KvDbText.h"

namespace kvqfieldtextfiletest {

namespace {

const KvChar kMTextContents[] = u"%<\\AcVar ViewDetailId>% (%<\\AcVar ViewScale \\f \"%sn\">%)";
const KvChar kTextString[] = u"Sheet %<\\AcVar Filename \\f \"%fn2\">%";

// ASCII DXF records of a type ("  0" then the name), whichever line ends the file uses.
int recordsOf(const std::string& dxf, const char* name) {
  std::string lines;
  lines.reserve(dxf.size());
  for (char c : dxf)
    if (c != '\r') lines.push_back(c);
  const std::string marker = std::string("\n  0\n") + name + "\n";
  int n = 0;
  for (size_t at = lines.find(marker); at != std::string::npos; at = lines.find(marker, at + 1))
    ++n;
  return n;
}

class KvqFieldTextFile : public KvDbDrawingEngineTest<> {
 protected:
  void SetUp() override {
    KvDbDrawingEngineTest<>::SetUp();
    const auto space = KvSmartPtr<KvDbBlockTableRecord>::fromObject(
        database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
    mtextId = space->addEntity(KvDbMText::createInstance().get());
    textId = space->addEntity(KvDbText::createInstance().get());
    KvDbMText::cast(mtextId.openOrThrow(KvDb::openForWriting).get())
        ->putContents(KvString(kMTextContents));
    KvDbText::cast(textId.openOrThrow(KvDb::openForWriting).get())
        ->putTextString(KvString(kTextString));
    // Values a file would bring from the program that evaluated the fields.
    giveCachedValue(textFieldOf(mtextId), 1, u"1:50");
    giveCachedValue(textFieldOf(textId), 0, u"plan");
  }

  static KvDbFieldPtr textFieldOf(KvDbObjectId owner, KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbField::query(owner.openOrThrow()->openField(KvString(u"TEXT"), mode).get());
  }
  static void giveCachedValue(const KvDbFieldPtr& root, int32_t child, const char16_t* text) {
    ASSERT_TRUE(root);
    const KvDbFieldPtr c = root->openChildAt(child, KvDb::openForWriting);
    ASSERT_TRUE(c);
    KvDbFieldImpl* f = c->fieldImpl();
    f->value.impl()->dataType = KvValue::dtString;
    f->value.impl()->flags = KvValue::kNewValue;
    f->value.impl()->assignString(KvString(text));
    f->value.impl()->valueString = KvString(text);
    f->valueText = KvString(text);
  }

  // The two trees field by field; the format only where the version files it.
  static void expectSameTree(const KvDbFieldPtr& a, const KvDbFieldPtr& b,
                             KvDb::DwgVersion version) {
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    const KvDbFieldImpl& x = *a->fieldImpl();
    const KvDbFieldImpl& y = *b->fieldImpl();
    EXPECT_EQ(x.evaluatorId, y.evaluatorId);
    EXPECT_EQ(x.fieldCode, y.fieldCode);
    EXPECT_EQ(x.evaluationOption, y.evaluationOption);
    EXPECT_EQ(x.filingOption, y.filingOption);
    EXPECT_EQ(x.state, y.state);
    EXPECT_EQ(x.evaluationStatus, y.evaluationStatus);
    EXPECT_EQ(x.errorCode, y.errorCode);
    EXPECT_EQ(x.errorMessage, y.errorMessage);
    EXPECT_EQ(x.valueText, y.valueText);
    if (version <= KvDb::kDwgAC1018) {
      EXPECT_EQ(x.format, y.format);
    } else {
      EXPECT_TRUE(y.format.isEmpty());
    }
    EXPECT_EQ(x.value.impl()->dataType, y.value.impl()->dataType);
    EXPECT_EQ(x.value.impl()->textPayload(), y.value.impl()->textPayload());
    ASSERT_EQ(x.dataSet.length(), y.dataSet.length());
    for (int32_t i = 0; i < x.dataSet.length(); ++i)
      EXPECT_EQ(x.dataSet[i].first, y.dataSet[i].first);
    ASSERT_EQ(a->childCount(), b->childCount());
    for (int32_t i = 0; i < a->childCount(); ++i) {
      SCOPED_TRACE("child " + std::to_string(i));
      const KvDbFieldPtr ca = a->openChildAt(i, KvDb::openForReading);
      const KvDbFieldPtr cb = b->openChildAt(i, KvDb::openForReading);
      ASSERT_TRUE(cb);
      EXPECT_EQ(cb->ownerObjectId(), b->id());
      expectSameTree(ca, cb, version);
    }
  }

  // The entities of model space of exactly that class.
  static std::vector<KvDbObjectId> entitiesOfClass(KvDbDatabase* drawing, const KvChar* name) {
    std::vector<KvDbObjectId> found;
    forEachModelSpaceEntity(drawing, [&](KvDbObjectId id) {
      if (!id.objectErased() && id.openOrThrow()->dynamicClass()->className() == KvString(name))
        found.push_back(id);
    });
    return found;
  }

  static int32_t listedFields(KvDbDatabase* drawing) {
    const KvDbDictionaryPtr root =
        KvDbDictionary::cast(drawing->namedObjectsDictionaryId().openOrThrow().get());
    const KvDbObjectId listId = root->idFor(KvString(u"ACAD_FIELDLIST"));
    if (listId.isNull()) return 0;
    return KvDbFieldList::cast(listId.openOrThrow().get())->fieldCount();
  }

  std::string writeTemp(KvMemoryStream* stream, const std::string& name) {
    const std::string path = ::testing::TempDir() + name;
    std::ofstream(path, std::ios::binary) << contentsOf(stream);
    written.push_back(path);
    return path;
  }

  void TearDown() override {
    for (const std::string& path : written)
      std::remove(path.c_str());
    KvDbDrawingEngineTest<>::TearDown();
  }

  KvDbObjectId mtextId;
  KvDbObjectId textId;
  std::vector<std::string> written;
};

TEST_F(KvqFieldTextFile, TextFieldsComeBackFieldByFieldFrom2004To2018) {
  ASSERT_EQ(KvDbMText::cast(mtextId.openOrThrow().get())->fetchContents(),
            KvString(u"---- (----)"));
  const KvDb::DwgVersion versions[] = {KvDb::kDwgAC1018, KvDb::kDwgAC1021, KvDb::kDwgAC1024,
                                       KvDb::kDwgAC1027, KvDb::kDwgAC1032};
  std::vector<std::string> dxfFiles;
  for (const int32_t fileType : {int32_t(kFileTypeDwg), int32_t(kFileTypeAsciiDxf)}) {
    for (const KvDb::DwgVersion version : versions) {
      SCOPED_TRACE(std::string(fileType == kFileTypeDwg ? "DWG " : "DXF ") +
                   std::to_string(int(version)));
      const KvSmartPtr<KvMemoryStream> file = saveDrawing(database.get(), fileType, version);
      ASSERT_TRUE(file);
      if (fileType == kFileTypeAsciiDxf)
        dxfFiles.push_back(
            writeTemp(file.get(), "kv_field_text_" + std::to_string(int(version)) + ".dxf"));
      const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(file.get());
      ASSERT_TRUE(loaded);
      const std::vector<KvDbObjectId> mtexts = entitiesOfClass(loaded.get(), u"AcDbMText");
      const std::vector<KvDbObjectId> texts = entitiesOfClass(loaded.get(), u"AcDbText");
      EXPECT_EQ(mtexts.size(), 1u);
      EXPECT_EQ(texts.size(), 1u);
      if (mtexts.empty() || texts.empty()) continue;
      expectSameTree(textFieldOf(mtextId), textFieldOf(mtexts[0]), version);
      expectSameTree(textFieldOf(textId), textFieldOf(texts[0]), version);
      EXPECT_EQ(KvDbMText::cast(mtexts[0].openOrThrow().get())->fetchContents(),
                KvDbMText::cast(mtextId.openOrThrow().get())->fetchContents());
      EXPECT_EQ(KvDbText::cast(texts[0].openOrThrow().get())->fetchTextString(),
                KvDbText::cast(textId.openOrThrow().get())->fetchTextString());
      // Two text fields and their three children.
      EXPECT_EQ(listedFields(loaded.get()), 5);
    }
  }
  if (!kvHaveIndependentReader()) GTEST_SKIP() << "python3-ezdxf is not installed";
  const KvIndependentVerdict verdict = kvIndependentAudit(dxfFiles);
  EXPECT_EQ(verdict.status, 0);
  EXPECT_EQ(verdict.findings, "");
}

// R2000 files hold the field trees while the host lets new objects into older files, and none
// of them with the setting off; the drawing in memory is whole again after every save.
TEST_F(KvqFieldTextFile, R2000HoldsTheFieldsOnlyWithTheSettingOn) {
  std::vector<std::string> dxfFiles;
  for (const auto& [newObjects, roundTrip] :
       {std::pair{true, true}, {true, false}, {false, true}, {false, false}}) {
    host.setNewObjectsInOlderFiles(newObjects);
    host.assignSAVEROUNDTRIP(roundTrip);
    const bool on = newObjects && roundTrip;
    for (const int32_t fileType : {int32_t(kFileTypeDwg), int32_t(kFileTypeAsciiDxf)}) {
      SCOPED_TRACE(std::string(fileType == kFileTypeDwg ? "DWG" : "DXF") +
                   (newObjects ? " new objects on" : " new objects off") +
                   (roundTrip ? ", round trip on" : ", round trip off"));
      const KvSmartPtr<KvMemoryStream> file =
          saveDrawing(database.get(), fileType, KvDb::kDwgAC1015);
      ASSERT_TRUE(file);
      if (fileType == kFileTypeAsciiDxf) {
        const std::string text = contentsOf(file.get());
        EXPECT_EQ(recordsOf(text, "FIELD"), on ? 5 : 0);
        EXPECT_EQ(recordsOf(text, "FIELDLIST"), on ? 1 : 0);
        dxfFiles.push_back(
            writeTemp(file.get(), std::string("kv_field_r2000_") + (newObjects ? "n1" : "n0") +
                                      (roundTrip ? "r1" : "r0") + ".dxf"));
      }
      const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(file.get());
      ASSERT_TRUE(loaded);
      const std::vector<KvDbObjectId> mtexts = entitiesOfClass(loaded.get(), u"AcDbMText");
      const std::vector<KvDbObjectId> texts = entitiesOfClass(loaded.get(), u"AcDbText");
      ASSERT_EQ(mtexts.size(), 1u);
      ASSERT_EQ(texts.size(), 1u);
      if (on) {
        expectSameTree(textFieldOf(mtextId), textFieldOf(mtexts[0]), KvDb::kDwgAC1015);
        expectSameTree(textFieldOf(textId), textFieldOf(texts[0]), KvDb::kDwgAC1015);
        EXPECT_EQ(listedFields(loaded.get()), 5);
      } else {
        EXPECT_FALSE(mtexts[0].openOrThrow()->hasFields());
        EXPECT_FALSE(texts[0].openOrThrow()->hasFields());
        EXPECT_EQ(listedFields(loaded.get()), 0);
      }
      // What the fields showed stays readable either way.
      EXPECT_EQ(KvDbMText::cast(mtexts[0].openOrThrow().get())->fetchContents(),
                KvDbMText::cast(mtextId.openOrThrow().get())->fetchContents());
      EXPECT_EQ(KvDbText::cast(texts[0].openOrThrow().get())->fetchTextString(),
                KvDbText::cast(textId.openOrThrow().get())->fetchTextString());
      EXPECT_EQ(listedFields(database.get()), 5);
      EXPECT_TRUE(textFieldOf(mtextId));
      EXPECT_TRUE(textFieldOf(textId));
    }
  }
  if (!kvHaveIndependentReader()) GTEST_SKIP() << "python3-ezdxf is not installed";
  const KvIndependentVerdict verdict = kvIndependentAudit(dxfFiles);
  EXPECT_EQ(verdict.status, 0);
  EXPECT_EQ(verdict.findings, "");
}

// A DXF field list naming a handle that no object of the file has keeps the fields it can find.
TEST_F(KvqFieldTextFile, AListedHandleWithoutAnObjectIsDropped) {
  const KvSmartPtr<KvMemoryStream> dxf =
      saveDrawing(database.get(), kFileTypeAsciiDxf, KvDb::kDwgAC1032);
  ASSERT_TRUE(dxf);
  std::string text = contentsOf(dxf.get());
  const size_t list = text.find("AcDbIdSet");
  ASSERT_NE(list, std::string::npos);
  const size_t firstId = text.find("330", list);
  ASSERT_NE(firstId, std::string::npos);
  const size_t lineStart = text.rfind('\n', firstId) + 1;
  text.insert(lineStart, text.substr(lineStart, firstId - lineStart) + "330\nFFFFF0\n");
  const KvSmartPtr<KvMemoryStream> edited = KvMemoryStream::createNew(4096);
  edited->writeBytes(text.data(), uint32_t(text.size()));
  edited->moveTo(0, KvStreamBuf::kBegin);
  const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(edited.get());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(listedFields(loaded.get()), 5);
}

TEST_F(KvqFieldTextFile, R12FilesHoldNoFieldsAndNoList) {
  const KvSmartPtr<KvMemoryStream> dxf =
      saveDrawing(database.get(), kFileTypeAsciiDxf, KvDb::kDwgAC1009);
  ASSERT_TRUE(dxf);
  const std::string text = contentsOf(dxf.get());
  EXPECT_EQ(recordsOf(text, "FIELD"), 0);
  EXPECT_EQ(recordsOf(text, "FIELDLIST"), 0);
  const KvSmartPtr<KvMemoryStream> dwg =
      saveDrawing(database.get(), kFileTypeDwg, KvDb::kDwgAC1009);
  ASSERT_TRUE(dwg);
  const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(dwg.get());
  ASSERT_TRUE(loaded);
  for (const KvDbObjectId id : modelSpaceEntitiesOf<KvDbText>(loaded.get()))
    EXPECT_FALSE(id.openOrThrow()->hasFields());
  EXPECT_EQ(listedFields(database.get()), 5);
  if (kvHaveIndependentReader()) {
    const KvIndependentVerdict verdict =
        kvIndependentAudit({writeTemp(dxf.get(), "kv_field_r12.dxf")});
    EXPECT_EQ(verdict.status, 0);
    EXPECT_EQ(verdict.findings, "");
  }
}

// A columned MText holding fields reaches files of 2004 to 2013 as one MTEXT a column, each
// with a text field of the children its column shows; the load joins them into the one MText
// and one field again, child by child in order. The drawing saved keeps its own field, and the
// independent reader audits every DXF clean.
TEST_F(KvqFieldTextFile, ColumnedMTextFieldsTravelColumnByColumn) {
  const KvChar contents[] =
      u"Scale %<\\AcVar ViewScale>%\\NSheet %<\\AcVar Filename>%\\NBy %<\\AcVar Author>% and "
      u"%<\\AcVar LastSavedBy>%";
  KvDbObjectId columnedId;
  {
    const auto space = KvSmartPtr<KvDbBlockTableRecord>::fromObject(
        database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
    const KvSmartPtr<KvDbMText> m = KvDbMText::createInstance();
    m->applyDatabaseDefaults(database.get());
    m->putTextHeight(2.0);
    m->putLocation(KvGePoint3d(0.0, 50.0, 0.0));
    m->putStaticColumns(30.0, 2.0, 3);
    m->putDefinedHeight(40.0);
    columnedId = space->addEntity(m.get());
    m->putContents(KvString(contents));
  }
  // Values as a file brings them from the program that evaluated the fields: evaluators are not
  // at hand here, and the fields show them.
  const char16_t* const values[] = {u"1:50", u"plan.dwg", u"Ann", u"Bo"};
  for (int32_t i = 0; i < 4; ++i) {
    giveCachedValue(textFieldOf(columnedId), i, values[i]);
    textFieldOf(columnedId)->openChildAt(i, KvDb::openForWriting)->fieldImpl()->evaluationStatus =
        KvDbFieldStatus::noEvaluator;
  }
  // A child evaluated only on demand keeps its options through the columns.
  textFieldOf(columnedId)->openChildAt(3, KvDb::openForWriting)->putEvaluationOptions(1);
  // The contents show what the field shows, as in the file that brought the values.
  KvDbMText::cast(columnedId.openOrThrow(KvDb::openForWriting).get())->mtextImpl()->data_.contents =
      textFieldOf(columnedId)->composeFieldCode(KvDbFieldCodeOption::valueText);
  const KvString shown = KvDbMText::cast(columnedId.openOrThrow().get())->fetchContents();
  ASSERT_EQ(shown, KvString(u"Scale 1:50\\NSheet plan.dwg\\NBy Ann and Bo"));
  const KvString code = textFieldOf(columnedId)->fetchFieldCode();
  ASSERT_EQ(textFieldOf(columnedId)->childCount(), 4);

  std::vector<std::string> dxfFiles;
  for (const int32_t fileType : {int32_t(kFileTypeDwg), int32_t(kFileTypeAsciiDxf)}) {
    for (const KvDb::DwgVersion version :
         {KvDb::kDwgAC1018, KvDb::kDwgAC1021, KvDb::kDwgAC1024, KvDb::kDwgAC1027}) {
      SCOPED_TRACE(std::string(fileType == kFileTypeDwg ? "DWG " : "DXF ") +
                   std::to_string(int(version)));
      const KvSmartPtr<KvMemoryStream> file = saveDrawing(database.get(), fileType, version);
      ASSERT_TRUE(file);
      // The file: three column MTEXTs beside the other two texts; the first keeps its field
      // with one child, the others have a field each with the children they show (one, two).
      if (fileType == kFileTypeAsciiDxf) {
        const std::string text = contentsOf(file.get());
        EXPECT_EQ(recordsOf(text, "MTEXT"), 4);
        EXPECT_EQ(recordsOf(text, "FIELD"), 5 + 2 + 2 + 3);
        for (const char* column : {"Scale 1:50", "Sheet plan.dwg", "By Ann and Bo"})
          EXPECT_NE(text.find(std::string("\n") + column), std::string::npos) << column;
        dxfFiles.push_back(writeTemp(
            file.get(), "kv_field_columns_" + std::to_string(int(version)) + ".dxf"));
      }
      // The drawing in memory is whole again.
      EXPECT_EQ(KvDbMText::cast(columnedId.openOrThrow().get())->fetchContents(), shown);
      EXPECT_EQ(textFieldOf(columnedId)->fetchFieldCode(), code);
      EXPECT_EQ(textFieldOf(columnedId)->childCount(), 4);
      EXPECT_EQ(listedFields(database.get()), 10);

      const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(file.get());
      ASSERT_TRUE(loaded);
      std::vector<KvDbObjectId> columned;
      for (const KvDbObjectId id : entitiesOfClass(loaded.get(), u"AcDbMText"))
        if (KvDbMText::cast(id.openOrThrow().get())->fetchColumnType() != 0)
          columned.push_back(id);
      ASSERT_EQ(columned.size(), 1u);
      ASSERT_EQ(entitiesOfClass(loaded.get(), u"AcDbMText").size(), 2u);
      const KvSmartPtr<KvDbMText> back = KvDbMText::cast(columned[0].openOrThrow().get());
      EXPECT_EQ(back->fetchContents(), shown);
      EXPECT_EQ(back->fetchColumnType(), 1);
      expectSameTree(textFieldOf(columnedId), textFieldOf(columned[0]), version);
      EXPECT_EQ(listedFields(loaded.get()), 10);
    }
  }
  if (!kvHaveIndependentReader()) GTEST_SKIP() << "python3-ezdxf is not installed";
  const KvIndependentVerdict verdict = kvIndependentAudit(dxfFiles);
  EXPECT_EQ(verdict.status, 0);
  EXPECT_EQ(verdict.findings, "");
}

}  // namespace

}  // namespace kvqfieldtextfiletest
