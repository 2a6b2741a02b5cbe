// Field trees from texts with embedded codes, the field engine's reactors and driver, the order
// in which fields are evaluated, and the objects reached through hard references.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "KvDbAttributeDefinition.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDictionary.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbField.h"
#include "KvDbLine.h"
#include "KvDbMText.h"
#include "KvDbText.h"
#include "KvError.h"
#include "KvFdFieldEngine.h"

namespace kvdbfieldtreetest {

namespace {

KvString str(const char16_t* s) { return KvString(s); }

class KvDbFieldTreeTest : public KvDbEntitiesTest {
 protected:
  void SetUp() override {
    KvDbEntitiesTest::SetUp();
    database->databaseImpl()->header_.ids.namedObjectsDictionary =
        database->addObject(KvDbDictionary::createInstance().get());
  }
  static KvDbFieldPtr child(const KvDbFieldPtr& field, int32_t i) {
    return field->openChildAt(i, KvDb::openForReading);
  }
};

TEST_F(KvDbFieldTreeTest, ATextWithTwoFieldsGivesATextFieldWithTwoChildren) {
  const KvString text(u"%<\\AcVar ViewDetailId>% (%<\\AcVar ViewScale \\f \"%sn\">%)");
  const KvDbFieldPtr root = kvdbCreateFieldFromText(text, database.get());
  ASSERT_TRUE(root);
  EXPECT_TRUE(root->hasId());
  EXPECT_EQ(root->fetchEvaluatorId(), str(u"_text"));
  EXPECT_EQ(root->fetchFieldCode(), str(u"%<\\_FldIdx 0>% (%<\\_FldIdx 1>%)"));
  EXPECT_EQ(root->fetchEvaluationOptions(), 63);
  EXPECT_EQ(root->fetchEvaluationStatus(), 4);
  ASSERT_EQ(root->childCount(), 2);
  struct {
    const char16_t* code;
    const char16_t* format;
  } const expected[] = {{u"\\AcVar ViewDetailId", u""}, {u"\\AcVar ViewScale \\f \"%sn\"", u"%sn"}};
  for (int32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const KvDbFieldPtr c = child(root, i);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->fetchFieldCode(), str(expected[i].code));
    EXPECT_EQ(c->fetchFormat(), str(expected[i].format));
    EXPECT_EQ(c->fetchEvaluationOptions(), 63);
    EXPECT_EQ(c->fetchEvaluationStatus(), 4);
    EXPECT_EQ(c->ownerObjectId(), root->id());
  }
  // With no cached values the children show dashes around the fixed text.
  EXPECT_EQ(root->composeFieldCode(KvDbFieldCodeOption::valueText), str(u"---- (----)"));
}

TEST_F(KvDbFieldTreeTest, NestingAndRepeatsFollowTheTextsShape) {
  // One nested field stays inline in its field.
  {
    const KvDbFieldPtr root =
        kvdbCreateFieldFromText(str(u"x %<\\AcExpr (%<\\AcVar A>%)>% y"), database.get());
    ASSERT_TRUE(root);
    EXPECT_EQ(root->fetchFieldCode(), str(u"x %<\\_FldIdx 0>% y"));
    ASSERT_EQ(root->childCount(), 1);
    EXPECT_EQ(child(root, 0)->fetchFieldCode(), str(u"\\AcExpr (%<\\AcVar A>%)"));
    EXPECT_EQ(child(root, 0)->childCount(), 0);
  }
  // Two nested fields side by side become the field's own children.
  {
    const KvDbFieldPtr root = kvdbCreateFieldFromText(
        str(u"%<\\AcExpr (%<\\AcVar A>% + %<\\AcVar B>%)>%"), database.get());
    ASSERT_TRUE(root);
    ASSERT_EQ(root->childCount(), 1);
    const KvDbFieldPtr expr = child(root, 0);
    EXPECT_EQ(expr->fetchFieldCode(), str(u"\\AcExpr (%<\\_FldIdx 0>% + %<\\_FldIdx 1>%)"));
    ASSERT_EQ(expr->childCount(), 2);
    EXPECT_EQ(child(expr, 1)->fetchFieldCode(), str(u"\\AcVar B"));
  }
  // The same code twice: two children, both places refer to the first.
  {
    const KvDbFieldPtr root =
        kvdbCreateFieldFromText(str(u"%<\\AcVar A>%-%<\\AcVar A>%"), database.get());
    ASSERT_TRUE(root);
    EXPECT_EQ(root->fetchFieldCode(), str(u"%<\\_FldIdx 0>%-%<\\_FldIdx 0>%"));
    EXPECT_EQ(root->childCount(), 2);
  }
  // A field that closes after a second one opened and closed inside the first: well formed.
  {
    const KvDbFieldPtr root =
        kvdbCreateFieldFromText(str(u"%<\\A %<\\B>% %<\\C>% >% %<\\D>%"), database.get());
    ASSERT_TRUE(root);
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(child(child(root, 0), 1)->fetchFieldCode(), str(u"\\C"));
    EXPECT_EQ(child(root, 1)->fetchFieldCode(), str(u"\\D"));
  }
}

TEST_F(KvDbFieldTreeTest, TextsWithoutWellFormedCodesGiveNoField) {
  const char16_t* const texts[] = {
      u"plain text",       u"%<\\AcVar A",
      u">%%<\\AcVar A",     // the end before the start: as many of each, out of order
      u"%<\\A>% >% %<\\B",  // more ends than starts at some point
      u"%<\\A>%>%",         // unequal counts
  };
  for (const char16_t* text : texts) {
    SCOPED_TRACE(KvString(text).toAnsi());
    EXPECT_FALSE(kvdbCreateFieldFromText(str(text), database.get()));
  }
  EXPECT_FALSE(kvdbCreateFieldFromText(str(u"%<\\AcVar A>%"), nullptr));
  // Nesting beyond the bound is refused rather than followed.
  std::u16string deep;
  for (int i = 0; i < 40; ++i)
    deep += u"%<\\X ";
  for (int i = 0; i < 40; ++i)
    deep += u">%";
  EXPECT_FALSE(kvdbCreateFieldFromText(KvString(std::u16string_view(deep)), database.get()));
}

TEST_F(KvDbFieldTreeTest, TextsWithCodesKeepATextFieldAndLoseItWithoutCodes) {
  const KvDbObjectId mtextId =
      database->addObject(KvDbMText::createInstance().get(), drawing->modelSpace);
  const KvDbObjectId textId =
      database->addObject(KvDbText::createInstance().get(), drawing->modelSpace);
  const auto put = [&](const KvString& value) {
    KvDbMText::cast(mtextId.openOrThrow(KvDb::openForWriting).get())->putContents(value);
    KvDbText::cast(textId.openOrThrow(KvDb::openForWriting).get())->putTextString(value);
  };
  put(str(u"Scale %<\\AcVar ViewScale \\f \"%sn\">%"));
  for (const KvDbObjectId id : {mtextId, textId}) {
    const KvDbObjectPtr object = id.openOrThrow();
    const KvDbFieldPtr field =
        KvDbField::query(object->openField(str(u"TEXT"), KvDb::openForReading).get());
    ASSERT_TRUE(field);
    EXPECT_EQ(field->fetchFieldCode(), str(u"Scale %<\\_FldIdx 0>%"));
    EXPECT_EQ(field->childCount(), 1);
  }
  EXPECT_EQ(KvDbMText::cast(mtextId.openOrThrow().get())->fetchContents(), str(u"Scale ----"));
  EXPECT_EQ(KvDbText::cast(textId.openOrThrow().get())->fetchTextString(), str(u"Scale ----"));
  put(str(u"no codes"));
  EXPECT_FALSE(mtextId.openOrThrow()->hasFields());
  EXPECT_FALSE(textId.openOrThrow()->hasFields());
  EXPECT_EQ(KvDbMText::cast(mtextId.openOrThrow().get())->fetchContents(), str(u"no codes"));
  // The old field's removal shows its value text for a moment; the new string wins.
  EXPECT_EQ(KvDbText::cast(textId.openOrThrow().get())->fetchTextString(), str(u"no codes"));
}

// Storing a text field with children in a text or an MText shows its value text; removing it
// leaves that text behind; other fields change nothing the entity shows.
TEST_F(KvDbFieldTreeTest, TextsShowTheValueTextOfTheFieldsStoredAndRemovedInThem) {
  const KvDbObjectId mtextId =
      database->addObject(KvDbMText::createInstance().get(), drawing->modelSpace);
  const KvDbObjectId textId =
      database->addObject(KvDbText::createInstance().get(), drawing->modelSpace);
  const auto shown = [&](const KvDbObjectPtr& object) {
    if (object->id() == mtextId) return KvDbMText::cast(object.get())->fetchContents();
    return KvDbText::cast(object.get())->fetchTextString();
  };
  KvDbMText::cast(mtextId.openOrThrow(KvDb::openForWriting).get())->putContents(str(u"plain"));
  KvDbText::cast(textId.openOrThrow(KvDb::openForWriting).get())->putTextString(str(u"plain"));
  for (const KvDbObjectId id : {mtextId, textId}) {
    SCOPED_TRACE(id == mtextId ? "MText" : "Text");
    const KvDbObjectPtr object = id.openOrThrow(KvDb::openForWriting);
    // A field without children is kept, and the text stays what it was.
    const KvDbFieldPtr single = KvDbField::createInstance();
    single->putFieldCode(str(u"\\AcVar Filename"));
    const KvDbObjectId singleId = object->putField(str(u"NAME"), single.get());
    EXPECT_FALSE(singleId.isNull());
    EXPECT_EQ(shown(object), str(u"plain"));
    // A text field with children is evaluated (no evaluator: status 4) and shown.
    const KvDbFieldPtr tree =
        kvdbCreateFieldFromText(str(u"Sheet %<\\AcVar SheetNumber>%"), database.get());
    ASSERT_TRUE(tree);
    const KvDbObjectId treeId = object->putField(str(u"TEXT"), tree.get());
    EXPECT_EQ(treeId, tree->id());
    EXPECT_EQ(tree->fetchEvaluationStatus(), 4);
    EXPECT_EQ(shown(object), str(u"Sheet ----"));
    EXPECT_EQ(object->fieldId(str(u"TEXT")), treeId);
    // Removed, it leaves its text behind.
    EXPECT_EQ(object->removeField(treeId), eOk);
    EXPECT_TRUE(object->fieldId(str(u"TEXT")).isNull());
    EXPECT_EQ(shown(object), str(u"Sheet ----"));
    EXPECT_EQ(object->removeField(KvDbObjectId()), eInvalidInput);
    EXPECT_THROW(object->putField(str(u"TEXT"), nullptr), KvError);
  }
}

// A block reference brings in what its block record reaches through hard references (the
// record's entities), never an attribute definition, whichever of the references comes first.
TEST_F(KvDbFieldTreeTest, CollectingOwnedObjectsFollowsBlockRecordsButNotAttributeDefinitions) {
  // Every object closed again before the collection opens them.
  KvDbObjectId blockId, lineId, definitionId;
  {
    const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::createInstance();
    block->putName(str(u"Tag"));
    blockId = database->addObject(block.get());
    lineId = block->addEntity(KvDbLine::createInstance().get());
    const KvSmartPtr<KvDbAttributeDefinition> definition =
        KvDbAttributeDefinition::createInstance();
    definition->putTag(str(u"NO"));
    definitionId = block->addEntity(definition.get());
  }
  std::vector<KvDbObjectId> inserts;
  for (int i = 0; i < 2; ++i) {
    const KvSmartPtr<KvDbBlockReference> insert = KvDbBlockReference::createInstance();
    insert->putBlockRecordId(blockId);
    inserts.push_back(add(insert.get()));
  }
  const struct {
    const char* name;
    std::vector<KvDbObjectId> start;
  } cases[] = {
      {"one reference", {inserts[0]}},
      {"two references to one record", {inserts[0], inserts[1]}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::set<KvDbObjectId> ids(c.start.begin(), c.start.end());
    collectOwnedObjects(database.get(), ids);
    EXPECT_EQ(ids.count(lineId), 1u);
    EXPECT_EQ(ids.count(definitionId), 0u);
    for (const KvDbObjectId& id : c.start) EXPECT_EQ(ids.count(id), 1u);
  }
}

// A reactor that counts its calls and may take itself or another reactor out while called.
class CountingReactor : public KvFdFieldReactor {
 public:
  void beginEvaluateFields(int32_t, KvDbDatabase*) override {
    ++begins;
    if (removeOnBegin) kvFdFieldEngine()->removeFieldReactor(removeOnBegin);
  }
  void endEvaluateFields(int32_t, KvDbDatabase*) override { ++ends; }
  KvFdFieldReactor* removeOnBegin = nullptr;
  int begins = 0;
  int ends = 0;
};

TEST_F(KvDbFieldTreeTest, AReactorRemovingItselfDoesNotStopTheLaterOnes) {
  const KvSmartPtr<KvFdFieldEngine> engine = kvFdFieldEngine();
  ASSERT_TRUE(engine);
  KvStaticRxObject<CountingReactor> first;
  KvStaticRxObject<CountingReactor> second;
  KvStaticRxObject<CountingReactor> third;
  KvStaticRxObject<CountingReactor> fourth;
  first.removeOnBegin = &first;   // itself
  second.removeOnBegin = &third;  // a later one, which is then not called
  for (CountingReactor* r : {&first, &second, &third, &fourth})
    engine->addFieldReactor(r);
  engine->addFieldReactor(&fourth);
  const KvArray<KvDbObjectId> none;
  EXPECT_EQ(kvdbEvaluateFields(database.get(), 255, nullptr, &none, KvString(), 1), eOk);
  EXPECT_EQ(first.begins, 1);
  EXPECT_EQ(second.begins, 1);
  EXPECT_EQ(third.begins, 0);
  EXPECT_EQ(fourth.begins, 1);
  EXPECT_EQ(first.ends, 0);
  EXPECT_EQ(second.ends, 1);
  EXPECT_EQ(fourth.ends, 1);
  engine->removeFieldReactor(&second);
  engine->removeFieldReactor(&fourth);
  EXPECT_EQ(kvdbEvaluateFields(nullptr, 255, nullptr, nullptr, KvString(), 1), eInvalidInput);
}

TEST_F(KvDbFieldTreeTest, FieldsAreOrderedChildrenBeforeTheirOwners) {
  const KvDbFieldPtr root = kvdbCreateFieldFromText(
      str(u"%<\\AcExpr (%<\\AcVar A>% + %<\\AcVar B>%)>% %<\\AcVar C>%"), database.get());
  ASSERT_TRUE(root);
  const KvDbObjectId expr = root->childIdAt(0);
  const KvDbObjectId c = root->childIdAt(1);
  const KvDbFieldPtr exprField = KvDbField::cast(expr.openOrThrow().get());
  const KvDbObjectId a = exprField->childIdAt(0);
  const KvDbObjectId b = exprField->childIdAt(1);
  const KvDbObjectId unrelated = database->addObject(KvDbField::createInstance().get());
  EXPECT_TRUE(kvFdIsOwnedBy(a, root->id()));
  EXPECT_FALSE(kvFdIsOwnedBy(root->id(), a));
  // The case a stable sort by the ownership relation leaves wrong: an unrelated field ahead,
  // and an owner ahead of a grandchild with only unrelated fields between.
  KvArray<KvDbObjectId> list{unrelated, root->id(), c, expr, a, b};
  kvFdSortChildrenFirst(list);
  const auto at = [&](KvDbObjectId id) {
    int32_t i = -1;
    list.containsFrom(id, i);
    return i;
  };
  ASSERT_EQ(list.length(), 6);
  EXPECT_LT(at(a), at(expr));
  EXPECT_LT(at(b), at(expr));
  EXPECT_LT(at(expr), at(root->id()));
  EXPECT_LT(at(c), at(root->id()));
  EXPECT_EQ(at(unrelated), 0);
  // kvdbAddNestedFields brings every descendant once, after the fields given.
  KvArray<KvDbObjectId> nested{root->id()};
  kvdbAddNestedFields(nested);
  EXPECT_EQ(nested.length(), 5);
  EXPECT_EQ(nested[0], root->id());
}

TEST_F(KvDbFieldTreeTest, CollectingOwnedObjectsFollowsHardReferencesUntilNothingIsNew) {
  std::set<KvDbObjectId> ids;
  collectOwnedObjects(database.get(), ids);
  EXPECT_TRUE(ids.empty());
  // A field owns its children through hard-owner references.
  const KvDbFieldPtr root =
      kvdbCreateFieldFromText(str(u"%<\\AcExpr (%<\\AcVar A>% + %<\\AcVar B>%)>%"), database.get());
  ASSERT_TRUE(root);
  ids.insert(root->id());
  collectOwnedObjects(database.get(), ids);
  EXPECT_EQ(ids.size(), 4u);
  // Nothing new: one pass and the same set.
  const std::set<KvDbObjectId> before = ids;
  collectOwnedObjects(database.get(), ids);
  EXPECT_EQ(ids, before);
}

}  // namespace

}  // namespace kvdbfieldtreetest
