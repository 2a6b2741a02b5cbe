// Fields of objects through whole drawings: a DWG or DXF file of 2018 gives back each field under
// its key in the object's "ACAD_FIELD" dictionary with every member it had, listed in the read
// drawing's field list.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "KvDbBlockTableRecord.h"
#include "KvDbDictionary.h"
#include "KvDbEngineTest.h"
#include "KvDbField.h"
#include "KvValueImpl.h"
#include "KvDbFieldList.h"
#include "KvDbLine.h"

namespace kvqfieldfiletest {

namespace {

class KvqFieldFile : public KvDbDrawingEngineTest<> {
 protected:
  void SetUp() override {
    KvDbDrawingEngineTest<>::SetUp();
    const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
    line->putEndPoint(KvGePoint3d(5, 5, 0));
    lineId = KvSmartPtr<KvDbBlockTableRecord>::fromObject(
                 database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
                 ->addEntity(line.get());
    const KvDbObjectPtr open = lineId.openOrThrow(KvDb::openForWriting);
    open->putField(KvString(u"TEXT"), makeField(u"%<\\AcVar Filename \\f \"%fn2\">%", text()).get());
    open->putField(KvString(u"TAG"), makeField(u"%<\\AcVar Date>%", date()).get());
  }

  static KvValue text() {
    KvValue v;
    v.impl()->dataType = KvValue::dtString;
    v.impl()->flags = KvValue::kNewValue;
    v.impl()->assignString(KvString(u"plan \u00e9tage.dwg"));
    v.impl()->formatString = KvString(u"%fn2");
    v.impl()->valueString = KvString(u"plan \u00e9tage.dwg");
    return v;
  }
  static KvValue date() {
    KvValue v;
    v.impl()->dataType = KvValue::dtDate;
    v.impl()->flags = KvValue::kNewValue;
    v.impl()->assignInt64((int64_t(2461399) << 32) | 49510000);
    v.impl()->valueString = KvString(u"12/24/2026");
    return v;
  }
  KvDbFieldPtr makeField(const KvChar* code, const KvValue& value) {
    const KvDbFieldPtr field = KvDbField::createInstance();
    KvDbFieldImpl* f = field->fieldImpl();
    f->evaluatorId = KvString(u"AcVar");
    f->fieldCode = KvString(code);
    f->state = 27;
    f->evaluationOption = 0x3F;
    f->evaluationStatus = 1;
    f->value = KvFieldValue(value);
    f->valueText = value.impl()->valueString;
    KvValue checksum;
    checksum.impl()->dataType = KvValue::dtLong;
    checksum.impl()->flags = KvValue::kNewValue;
    checksum.impl()->assignInt32(1234);
    f->dataSet.pushBack({KvString(u"ACFD_FIELDTEXT_CHECKSUM"), checksum});
    return field;
  }

  // Each field of the line by key, with the field list of its drawing.
  static void expectFields(KvDbObjectId line, KvDbDatabase* drawing, KvDbObjectId savedLine) {
    const KvDbObjectPtr read = line.openOrThrow();
    const KvDbObjectPtr saved = savedLine.openOrThrow();
    ASSERT_TRUE(read->hasFields());
    std::vector<KvDbObjectId> ids;
    for (const KvChar* key : {u"TEXT", u"TAG"}) {
      SCOPED_TRACE(KvString(key).toAnsi());
      const KvDbFieldPtr a =
          KvDbField::query(saved->openField(KvString(key), KvDb::openForReading).get());
      const KvDbFieldPtr b =
          KvDbField::query(read->openField(KvString(key), KvDb::openForReading).get());
      ASSERT_NE(b.get(), nullptr);
      ASSERT_NE(a.get(), nullptr);
      ids.push_back(b->id());
      const KvDbFieldImpl& x = *a->fieldImpl();
      const KvDbFieldImpl& y = *b->fieldImpl();
      EXPECT_EQ(x.evaluatorId, y.evaluatorId);
      EXPECT_EQ(x.fieldCode, y.fieldCode);
      EXPECT_EQ(x.state, y.state);
      EXPECT_EQ(x.evaluationOption, y.evaluationOption);
      EXPECT_EQ(x.evaluationStatus, y.evaluationStatus);
      EXPECT_EQ(x.valueText, y.valueText);
      EXPECT_TRUE(x.value == y.value);
      ASSERT_EQ(y.dataSet.length(), 1);
      EXPECT_EQ(y.dataSet[0].first, x.dataSet[0].first);
      EXPECT_TRUE(y.dataSet[0].second == x.dataSet[0].second);
      EXPECT_EQ(b->ownerObjectId(), read->fieldDictionaryId());
    }
    const KvDbDictionaryPtr root =
        KvDbDictionary::cast(drawing->namedObjectsDictionaryId().openOrThrow().get());
    const KvDbFieldListPtr list =
        KvDbFieldList::cast(root->openFor(KvString(u"ACAD_FIELDLIST")).get());
    ASSERT_EQ(list->fieldCount(), 2);
    std::vector<KvDbObjectId> listed{list->fieldIdAt(0), list->fieldIdAt(1)};
    std::sort(listed.begin(), listed.end());
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(listed, ids);
  }

  KvDbObjectId lineId;
};

TEST_F(KvqFieldFile, FieldsComeBackFromDwgAndDxfFilesOf2018) {
  struct {
    const char* what;
    int32_t fileType;
  } const formats[] = {{"DWG", kFileTypeDwg},
                       {"ASCII DXF", kFileTypeAsciiDxf},
                       {"binary DXF", kFileTypeBinaryDxf}};
  for (const auto& f : formats) {
    SCOPED_TRACE(f.what);
    const KvSmartPtr<KvMemoryStream> file = saveDrawing(database.get(), f.fileType, KvDb::kDwgAC1032);
    ASSERT_NE(file.get(), nullptr);
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(file.get());
    ASSERT_NE(loaded.get(), nullptr);
    const std::vector<KvDbObjectId> lines = modelSpaceEntitiesOf<KvDbLine>(loaded.get());
    ASSERT_EQ(lines.size(), 1u);
    expectFields(lines[0], loaded.get(), lineId);
    // Saved again from the drawing read back, the fields come back once more.
    const KvSmartPtr<KvMemoryStream> again = saveDrawing(loaded.get(), f.fileType, KvDb::kDwgAC1032);
    ASSERT_NE(again.get(), nullptr);
    const KvSmartPtr<KvDbDatabase> reloaded = loadDrawing(again.get());
    ASSERT_NE(reloaded.get(), nullptr);
    const std::vector<KvDbObjectId> relines = modelSpaceEntitiesOf<KvDbLine>(reloaded.get());
    ASSERT_EQ(relines.size(), 1u);
    expectFields(relines[0], reloaded.get(), lineId);
  }
}

// Without round-trip data a file up to 2000 leaves the fields out, so the save first takes them
// off the field list; Release 13 and 14 then keep the list as a proxy. The save's rollback must
// give back the list itself, listing all three fields, and the file must read back.
TEST_F(KvqFieldFile, AFieldListTakenOffAndKeptAsAProxyComesBackAfterARelease14Save) {
  ASSERT_NE(saveDrawing(database.get(), kFileTypeDwg, KvDb::kDwgAC1032).get(), nullptr);
  // A field outside any object's extension dictionary (as a table cell's are) stays listed.
  const auto listOf = [this](KvDb::OpenMode mode) {
    const KvDbDictionaryPtr root =
        KvDbDictionary::cast(database->namedObjectsDictionaryId().openOrThrow().get());
    return KvDbFieldList::cast(root->openFor(KvString(u"ACAD_FIELDLIST"), mode).get());
  };
  {
    const KvDbFieldListPtr list = listOf(KvDb::openForWriting);
    ASSERT_NE(list.get(), nullptr);
    const KvDbFieldPtr own = makeField(u"%<\\AcVar Date>%", date());
    list->addField(database->addObject(own.get()));
    ASSERT_EQ(list->fieldCount(), 3);
  }
  host.assignSAVEROUNDTRIP(false);
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1014, KvDb::kDwgAC1012}) {
    SCOPED_TRACE(testing::Message() << "version " << version);
    const KvSmartPtr<KvMemoryStream> file = saveDrawing(database.get(), kFileTypeDwg, version);
    ASSERT_NE(file.get(), nullptr);
    {
      const KvDbFieldListPtr after = listOf(KvDb::openForReading);
      ASSERT_NE(after.get(), nullptr);
      EXPECT_EQ(after->fieldCount(), 3);
    }
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(file.get());
    ASSERT_NE(loaded.get(), nullptr);
    EXPECT_EQ(modelSpaceEntitiesOf<KvDbLine>(loaded.get()).size(), 1u);
  }
}

}  // namespace

}  // namespace kvqfieldfiletest
