// Fields kept by objects (their "ACAD_FIELD" dictionary, the drawing's field list, fields set
// before the object has an id) and the field object's DWG and DXF records.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "KvBagFiler.h"
#include "KvDbDictionary.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbField.h"
#include "KvValueImpl.h"
#include "KvDbFieldList.h"
#include "KvDbLine.h"
#include "KvError.h"
#include "KvMutexPool.h"
#include "KvThreadRegistry.h"

namespace kvdbfieldtest {

namespace {

class KvDbFieldTest : public KvDbEntitiesTest {
 protected:
  void SetUp() override {
    KvDbEntitiesTest::SetUp();
    giveRootDictionary(database.get());
  }
  // The field list lives in the root dictionary, which the test drawings lack.
  static void giveRootDictionary(KvDbDatabase* db) {
    db->databaseImpl()->header_.ids.namedObjectsDictionary =
        db->addObject(KvDbDictionary::createInstance().get());
  }
  KvDbObjectId addLine(KvDbDatabase* into) {
    const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
    return into->addObject(line.get(), drawing->modelSpace);
  }
  static KvDbFieldPtr newField(const KvChar* code) {
    const KvDbFieldPtr field = KvDbField::createInstance();
    field->putFieldCode(KvString(code));
    return field;
  }
  // The ids of the drawing's field list in order; empty when it has none.
  static std::vector<KvDbObjectId> listed(KvDbDatabase* in) {
    std::vector<KvDbObjectId> ids;
    const KvDbDictionaryPtr root =
        KvDbDictionary::cast(in->namedObjectsDictionaryId().openOrThrow().get());
    const KvDbObjectId listId = root->idFor(KvString(u"ACAD_FIELDLIST"));
    if (listId.isNull()) return ids;
    const KvDbFieldListPtr list = KvDbFieldList::cast(listId.openOrThrow().get());
    for (int32_t i = 0; i < list->fieldCount(); ++i)
      ids.push_back(list->fieldIdAt(i));
    return ids;
  }

  // A field with every member away from its default, in a drawing.
  KvDbObjectId addRichField(const KvValue& value) {
    const KvDbFieldPtr field = newField(u"%<\\AcVar Date \\f \"M/d/yyyy\">%");
    KvDbFieldImpl* f = field->fieldImpl();
    f->evaluatorId = KvString(u"AcVar");
    f->format = KvString(u"%lu2");
    f->evaluationOption = 0x3F;
    f->filingOption = 1;
    f->state = 27;
    f->evaluationStatus = 1;
    f->errorCode = -7;
    f->errorMessage = KvString(u"none");
    f->value = KvFieldValue(value);
    f->valueText = KvString(u"12/24/2026");
    KvValue named;
    named.impl()->dataType = KvValue::dtLong;
    named.impl()->flags = KvValue::kNewValue;
    named.impl()->assignInt32(42);
    f->dataSet.pushBack({KvString(u"ACFD_FIELDTEXT_CHECKSUM"), named});
    f->dataSet.pushBack({KvString(u"ACFD_FIELDTEXT_CHECKSUM"), named});
    f->objectIds.pushBack(drawing->modelSpace);
    const KvDbObjectId line = addLine(database.get());
    return line.openOrThrow(KvDb::openForWriting)->putField(KvString(u"TEXT"), field.get());
  }

  static void expectSameField(const KvDbFieldImpl& a, const KvDbFieldImpl& b, bool formatFiled) {
    EXPECT_EQ(a.evaluatorId, b.evaluatorId);
    EXPECT_EQ(a.fieldCode, b.fieldCode);
    EXPECT_TRUE(a.children == b.children);
    EXPECT_TRUE(a.objectIds == b.objectIds);
    EXPECT_EQ(a.evaluationOption, b.evaluationOption);
    EXPECT_EQ(a.filingOption, b.filingOption);
    EXPECT_EQ(a.state, b.state);
    EXPECT_EQ(a.evaluationStatus, b.evaluationStatus);
    EXPECT_EQ(a.errorCode, b.errorCode);
    EXPECT_EQ(a.errorMessage, b.errorMessage);
    EXPECT_EQ(a.valueText, b.valueText);
    KvValue expected = a.value;
    if (formatFiled) {
      EXPECT_EQ(b.format, a.format);
      expected.impl()->formatString = a.format;
    } else {
      EXPECT_TRUE(b.format.isEmpty());
    }
    EXPECT_TRUE(expected == b.value);
    ASSERT_EQ(a.dataSet.length(), b.dataSet.length());
    for (int32_t i = 0; i < a.dataSet.length(); ++i) {
      EXPECT_EQ(a.dataSet[i].first, b.dataSet[i].first);
      EXPECT_TRUE(a.dataSet[i].second == b.dataSet[i].second);
    }
  }
};

TEST_F(KvDbFieldTest, SetFieldKeepsItInTheFieldDictionaryAndTheListUntilRemovedByKey) {
  const KvDbObjectId line = addLine(database.get());
  struct {
    const KvChar* key;
    const KvChar* code;
  } const cases[] = {{u"TEXT", u"%<\\AcVar Filename>%"}, {u"TAG", u"%<\\AcVar Date>%"}};
  std::vector<KvDbObjectId> ids;
  for (const auto& c : cases) {
    const KvDbFieldPtr field = newField(c.code);
    const KvDbObjectId id =
        line.openOrThrow(KvDb::openForWriting)->putField(KvString(c.key), field.get());
    ASSERT_FALSE(id.isNull());
    ids.push_back(id);
  }
  {
    const KvDbObjectPtr open = line.openOrThrow();
    EXPECT_TRUE(open->hasFields());
    const KvDbObjectId fields = open->fieldDictionaryId();
    ASSERT_FALSE(fields.isNull());
    const KvDbDictionaryPtr xdict =
        KvDbDictionary::cast(open->extensionDictionaryId().openOrThrow().get());
    EXPECT_EQ(xdict->idFor(KvString(u"ACAD_FIELD")), fields);
    EXPECT_TRUE(KvDbDictionary::cast(fields.openOrThrow().get())->hasHardOwnership());
    for (size_t i = 0; i < ids.size(); ++i) {
      EXPECT_EQ(open->fieldId(KvString(cases[i].key)), ids[i]);
      const KvDbFieldPtr read =
          KvDbField::cast(open->openField(KvString(cases[i].key), KvDb::openForReading).get());
      EXPECT_EQ(read->fetchFieldCode(), KvString(cases[i].code));
      EXPECT_EQ(read->ownerObjectId(), fields);
    }
    EXPECT_TRUE(open->fieldId(KvString(u"NONE")).isNull());
  }
  EXPECT_EQ(listed(database.get()), ids);

  EXPECT_EQ(line.openOrThrow(KvDb::openForWriting)->removeFieldByKey(KvString(u"TEXT")), ids[0]);
  EXPECT_EQ(listed(database.get()), std::vector<KvDbObjectId>{ids[1]});
  EXPECT_TRUE(line.openOrThrow()->hasFields());
  EXPECT_TRUE(line.openOrThrow()->fieldId(KvString(u"TEXT")).isNull());

  // The last field takes the emptied field dictionary with it.
  const KvDbObjectId fields = line.openOrThrow()->fieldDictionaryId();
  EXPECT_EQ(line.openOrThrow(KvDb::openForWriting)->removeFieldByKey(KvString(u"TAG")), ids[1]);
  EXPECT_FALSE(line.openOrThrow()->hasFields());
  EXPECT_TRUE(line.openOrThrow()->fieldDictionaryId().isNull());
  EXPECT_TRUE(fields.objectErased());
  EXPECT_TRUE(listed(database.get()).empty());
  EXPECT_TRUE(line.openOrThrow(KvDb::openForWriting)->removeFieldByKey(KvString(u"TAG")).isNull());
}

TEST_F(KvDbFieldTest, BadArgumentsAreRefused) {
  const KvDbObjectId line = addLine(database.get());
  const KvDbObjectPtr open = line.openOrThrow(KvDb::openForWriting);
  try {
    open->putField(KvString(u"TEXT"), nullptr);
    ADD_FAILURE() << "a null field was taken";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eInvalidInput);
  }
  EXPECT_EQ(open->removeField(KvDbObjectId()), eInvalidInput);
  EXPECT_EQ(open->removeField(drawing->modelSpace), eKeyNotFound);
}

TEST_F(KvDbFieldTest, FieldsOfAnObjectWithoutIdMoveIntoTheDatabaseItJoins) {
  const KvSmartPtr<KvDbDatabase> second = newDatabase();
  KvDbTestDrawing secondDrawing(second.get());
  giveRootDictionary(second.get());
  const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
  const KvDbFieldPtr field = newField(u"%<\\AcVar Author>%");
  EXPECT_TRUE(line->putField(KvString(u"TEXT"), field.get()).isNull());
  EXPECT_TRUE(line->hasFields());
  EXPECT_TRUE(line->fieldId(KvString(u"TEXT")).isNull());
  EXPECT_EQ(line->openField(KvString(u"TEXT"), KvDb::openForReading).get(), field.get());

  const KvDbObjectId id = second->addObject(line.get(), secondDrawing.modelSpace);
  const KvDbObjectPtr open = id.openOrThrow();
  const KvDbObjectId fieldId = open->fieldId(KvString(u"TEXT"));
  ASSERT_FALSE(fieldId.isNull());
  EXPECT_EQ(fieldId, field->id());
  EXPECT_EQ(fieldId.database(), second.get());
  EXPECT_EQ(field->ownerObjectId(), open->fieldDictionaryId());
  EXPECT_EQ(listed(second.get()), std::vector<KvDbObjectId>{fieldId});
  EXPECT_TRUE(listed(database.get()).empty());
  EXPECT_TRUE(KvDbObjectImpl::of(open.get())->pendingFields() == nullptr);
}

struct ValueCase {
  const char* what;
  KvValue value;
};

std::vector<ValueCase> valueCases() {
  std::vector<ValueCase> cases;
  KvValue v;
  v.impl()->flags = KvValue::kNewValue;
  v.impl()->unitType = 2;
  v.impl()->formatString = KvString(u"%au0");
  v.impl()->valueString = KvString(u"cached");
  KvValue text = v;
  text.impl()->dataType = KvValue::dtString;
  text.impl()->assignString(KvString(std::u16string(600, u'x')));
  cases.push_back({"long text", text});
  KvValue real = v;
  real.impl()->dataType = KvValue::dtDouble;
  real.impl()->assignDouble(2.5);
  cases.push_back({"real", real});
  KvValue date = v;
  date.impl()->dataType = KvValue::dtDate;
  // 24 December 2026, 13:45:10 (Julian day 2461399).
  date.impl()->assignInt64((int64_t(2461399) << 32) | 49510000);
  cases.push_back({"date", date});
  KvValue point = v;
  point.impl()->dataType = KvValue::dtPoint3d;
  point.impl()->putPoint3d(KvGePoint3d(1.5, -2.0, 3.25));
  cases.push_back({"point", point});
  KvValue none;
  cases.push_back({"no value", none});
  return cases;
}

TEST_F(KvDbFieldTest, DwgRecordKeepsEveryMemberAndTheFormatOnlyWhereTheVersionFilesIt) {
  for (const ValueCase& c : valueCases()) {
    const KvDbObjectId source = addRichField(c.value);
    for (const KvDb::DwgVersion version : {KvDb::kDwgAC1018, KvDb::kDwgAC1032}) {
      // The older form holds no flags, unit, format or cached text of the value.
      if (version < KvDb::DwgVersion(26) && std::string(c.what) != "real") continue;
      SCOPED_TRACE(std::string(c.what) + " version " + std::to_string(int(version)));
      const KvDbObjectId copy =
          readDwg(KvDbField::staticClass(), writeDwg(source, version), version);
      const KvDbFieldPtr a = KvDbField::cast(source.openOrThrow().get());
      const KvDbFieldPtr b = KvDbField::cast(copy.openOrThrow().get());
      if (version >= KvDb::DwgVersion(26)) {
        expectSameField(*a->fieldImpl(), *b->fieldImpl(), false);
      } else {
        EXPECT_EQ(b->fieldImpl()->format, a->fieldImpl()->format);
        EXPECT_EQ(b->fieldImpl()->value.impl()->doublePayload(), 2.5);
        EXPECT_EQ(b->fieldImpl()->value.impl()->formatString, a->fieldImpl()->format);
      }
    }
  }
}

TEST_F(KvDbFieldTest, DxfRecordKeepsEveryMemberAndCutsLongCodesIntoPieces) {
  for (const ValueCase& c : valueCases()) {
    SCOPED_TRACE(c.what);
    const KvDbObjectId source = addRichField(c.value);
    {
      const KvDbFieldPtr f = KvDbField::cast(source.openOrThrow(KvDb::openForWriting).get());
      f->putFieldCode(KvString(std::u16string(600, u'c')));
    }
    const std::string text = writeDxf(source, KvDb::kDwgAC1032);
    const Groups groups = dxfGroups(text);
    std::vector<int> codePieces;
    for (const auto& g : groups)
      if (g.first == 2 || g.first == 3) codePieces.push_back(g.first);
    // Group 2 may also come from a long text value; the code's pieces come first.
    ASSERT_GE(codePieces.size(), 3u);
    EXPECT_EQ((std::vector<int>(codePieces.begin(), codePieces.begin() + 3)),
              (std::vector<int>{3, 3, 2}));
    const KvDbObjectPtr loaded = loadDxf(database.get(), text, KvDb::kDwgAC1032);
    ASSERT_NE(loaded.get(), nullptr);
    const KvDbFieldPtr b = KvDbField::cast(loaded.get());
    const KvDbFieldPtr a = KvDbField::cast(source.openOrThrow().get());
    expectSameField(*a->fieldImpl(), *b->fieldImpl(), false);
  }
}

TEST_F(KvDbFieldTest, DxfPiecesNeverSplitAnEscapeAndTheFormatGoesOnlyTo2004) {
  const KvDbObjectId source = addRichField(KvValue(1.5));
  const std::string head(249, 'c');
  {
    const KvDbFieldPtr f = KvDbField::cast(source.openOrThrow(KvDb::openForWriting).get());
    f->fieldImpl()->fieldCode = KvString((head + "\\U+00E9dddd").c_str(), kvCodePageUtf8);
  }
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1018, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(int(version));
    const std::string text = writeDxf(source, version);
    std::vector<std::pair<int, std::string>> pieces;
    bool format = false;
    for (const auto& g : dxfGroups(text)) {
      if ((g.first == 2 || g.first == 3) && pieces.size() < 2) pieces.push_back(g);
      if (g.first == 4) format = true;
    }
    // The escape stays whole in the first piece, which so holds more than 250 units.
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0], (std::pair<int, std::string>{3, head + "\\U+00E9"}));
    EXPECT_EQ(pieces[1], (std::pair<int, std::string>{2, "dddd"}));
    EXPECT_EQ(format, version <= KvDb::kDwgAC1018);
    // A narrow file's reader turns the escape into the character it stands for.
    const KvDbObjectPtr loaded = loadDxf(database.get(), text, version);
    ASSERT_NE(loaded.get(), nullptr);
    const std::string tail = version <= KvDb::kDwgAC1018 ? "\u00e9dddd" : "\\U+00E9dddd";
    EXPECT_EQ(KvDbField::cast(loaded.get())->fieldImpl()->fieldCode,
              KvString((head + tail).c_str(), kvCodePageUtf8));
  }
}

TEST_F(KvDbFieldTest, CountsReadFromAFileSizeNothing) {
  // DXF: counts far beyond the entries that follow.
  const std::string text =
      "  0\nFIELD\n  5\n7A0\n100\nAcDbField\n  1\nAcVar\n  2\ncode\n 90\n1\n360\n0\n360\n0\n"
      " 97\n2000000000\n331\n0\n 93\n2000000000\n  7\nACFD_FIELD_VALUE\n 93\n2\n 90\n1\n 91\n9\n"
      " 94\n0\n300\n\n302\n\n304\nACVALUE_END\n  0\nEOF\n";
  const KvDbObjectPtr loaded = loadDxf(database.get(), text, KvDb::kDwgAC1032);
  ASSERT_NE(loaded.get(), nullptr);
  const KvDbFieldImpl* f = KvDbField::cast(loaded.get())->fieldImpl();
  EXPECT_EQ(f->children.length(), 1);
  EXPECT_EQ(f->objectIds.length(), 1);
  EXPECT_EQ(f->dataSet.length(), 0);
  EXPECT_EQ(f->value.impl()->longPayload(), 9);

  // DWG: a child count of 2^31 - 1 ends on the data's end, not on memory.
  const KvDbObjectId source = addRichField(KvValue());
  const KvSmartPtr<KvEntitiesTestController> controller = KvEntitiesTestController::create();
  controller->attachDatabase(database.get(), nullptr);
  controller->setVersion(KvDb::kDwgAC1032, 0);
  KvStaticRxObject<KvDwgFileStream> out;
  out.setController(controller.get());
  out.setCurrentObject(source);
  KvArray<uint8_t> bytes;
  out.attachForWrite(bytes);
  source.openOrThrow()->KvDbObject::writeDwgFields(out);
  out.writeString(KvString(u"AcVar"));
  out.writeString(KvString(u"code"));
  out.writeInt32(0x7FFFFFFF);
  out.finishWrite();
  try {
    readDwg(KvDbField::staticClass(), bytes, KvDb::kDwgAC1032);
    ADD_FAILURE() << "a record that ends early was read";
  } catch (const KvError&) {
  }
}

// In multi-threading mode 2 with several threads about, the value text of a field is read under
// the field's lock of the drawing's pool: a thread asking for it waits while another holds it.
TEST_F(KvDbFieldTest, ValueTextIsReadUnderTheFieldsLockWhileThreadsShareTheDrawing) {
  const KvDbObjectId line = addLine(database.get());
  const KvDbFieldPtr field = newField(u"\\AcVar Filename");
  line.openOrThrow(KvDb::openForWriting)->putField(KvString(u"TEXT"), field.get());
  field->fieldImpl()->value.assignString(KvString(u"plan"));
  database->setMultiThreadMode(2);
  KvThreadRegistry& threads = kvrxActiveThreads();
  threads.activeCount.fetch_add(1);
  std::atomic<bool> done{false};
  KvString text;
  {
    KvMutexPool* pool = database->databaseImpl()->mutexPool_.get();
    ASSERT_TRUE(pool);
    KvMutexPoolLock held(field->id().stub(), pool);
    ASSERT_TRUE(held.isLocked());
    std::thread reader([&] {
      text = field->composeFieldCode(KvDbFieldCodeOption::valueText);
      done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(done.load());
    held.unlock();
    reader.join();
  }
  threads.activeCount.fetch_sub(1);
  database->setMultiThreadMode(0);
  EXPECT_TRUE(done.load());
  EXPECT_EQ(text, KvString(u"plan"));
}

TEST_F(KvDbFieldTest, FieldListKeepsEachIdOnceInOrder) {
  const KvDbFieldListPtr list = KvDbFieldList::createInstance();
  const KvDbObjectId id = database->addObject(list.get(), database->namedObjectsDictionaryId());
  std::vector<KvDbObjectId> fields;
  for (int i = 0; i < 3; ++i)
    fields.push_back(database->addObject(newField(u"x").get()));
  const KvDbFieldListPtr open = KvDbFieldList::cast(id.openOrThrow(KvDb::openForWriting).get());
  for (const KvDbObjectId& f : fields)
    open->addField(f);
  open->addField(fields[0]);
  EXPECT_EQ(open->fieldCount(), 3);
  EXPECT_EQ(open->removeField(fields[0]), eOk);
  EXPECT_EQ(open->fieldCount(), 2);
  EXPECT_EQ(open->fieldIdAt(1), fields[2]);
  EXPECT_EQ(open->removeField(fields[0]), eOk);
  EXPECT_EQ(open->fieldCount(), 2);
  EXPECT_THROW(open->fieldIdAt(2), KvError);
}

// Read from groups without a loader, the list keeps the ids that name an object, in their order,
// each where it stood last when it came twice.
TEST_F(KvDbFieldTest, FieldListReadWithoutALoaderKeepsOnlyIdsThatNameObjects) {
  std::vector<KvDbObjectId> fields;
  for (int i = 0; i < 3; ++i)
    fields.push_back(database->addObject(newField(u"x").get()));
  // An id of a handle no object of the drawing has.
  const KvDbObjectId ghost = database->getObjectIdByHandle(KvDbHandle(0xFFFF1), true);
  ASSERT_FALSE(ghost.isNull());
  ASSERT_FALSE(ghost.canLoad());
  struct Case {
    const char* what;
    std::vector<KvDbObjectId> written;
    std::vector<KvDbObjectId> kept;
  };
  const Case cases[] = {
      {"all name objects", {fields[0], fields[1], fields[2]}, {fields[0], fields[1], fields[2]}},
      {"one names none", {fields[0], ghost, fields[2]}, {fields[0], fields[2]}},
      {"only none", {ghost}, {}},
      {"twice", {fields[1], fields[0], fields[1]}, {fields[1], fields[0], fields[1]}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KvDbFieldListPtr source = KvDbFieldList::createInstance();
    for (const KvDbObjectId& id : c.written)
      source->listImpl()->append(id);
    const KvResBufPtr chain = kvdbObjectToResBufChain(source.get(), KvString());
    const KvSmartPtr<KvBagFiler> bag = KvBagFiler::createInstance();
    bag->init(database.get(), KvDb::kDwgAC1032, chain.get());
    const KvDbFieldListPtr read = KvDbFieldList::createInstance();
    ASSERT_EQ(read->readDxf(*bag), eOk);
    ASSERT_EQ(read->fieldCount(), int32_t(c.kept.size()));
    for (size_t i = 0; i < c.kept.size(); ++i)
      EXPECT_EQ(read->fieldIdAt(int32_t(i)), c.kept[i]);
    // The index names each id's last place.
    for (size_t i = 0; i < c.kept.size(); ++i) {
      size_t last = 0;
      for (size_t j = 0; j < c.kept.size(); ++j)
        if (c.kept[j] == c.kept[i]) last = j;
      EXPECT_EQ(read->listImpl()->index.at(c.kept[i]), int32_t(last));
    }
  }
}

}  // namespace

}  // namespace kvdbfieldtest
