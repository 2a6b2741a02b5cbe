// Field codes: setting a code (format option, data kept, children), composing it in its forms,
// children and residency, and evaluation through an evaluator a host registers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDbDictionary.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbField.h"
#include "KvValueImpl.h"
#include "KvDbLine.h"
#include "KvDbMLeader.h"
#include "KvDbObjectReactor.h"
#include "KvError.h"
#include "KvFdFieldEngine.h"

namespace kvdbfieldcodetest {

namespace {

using O = KvDbFieldCodeOption;

KvString str(const char16_t* s) { return KvString(s); }

KvValue textValue(const char16_t* s) {
  KvValue v;
  v.impl()->dataType = KvValue::dtString;
  v.impl()->flags = KvValue::kNewValue;
  v.impl()->assignString(KvString(s));
  v.impl()->valueString = KvString(s);
  return v;
}

// An evaluator that answers every field with a text value, or with the status it is given.
class TestEvaluator : public KvFdFieldEvaluator {
 public:
  KvResult prepareField(KvDbField*) override { return eOk; }
  KvResult compileField(KvDbField*, KvDbDatabase*, KvFdFieldResult* result) override {
    result->setEvaluationStatus(2, 0, KvString());
    return eOk;
  }
  KvResult evaluateField(KvDbField*, int32_t, KvDbDatabase*, KvFdFieldResult* result) override {
    ++evaluations;
    if (status != 2) {
      result->setEvaluationStatus(status, 17, KvString(u"failed"));
      return eInvalidInput;
    }
    const KvValue v = textValue(u"42");
    result->setFieldValue(&v);
    result->setEvaluationStatus(2, 0, KvString());
    return eOk;
  }
  KvResult formatFieldValue(KvDbField*, KvString& text) override {
    text = KvString(u"42");
    return eOk;
  }
  int32_t status = 2;
  int evaluations = 0;
};

class TestLoader : public KvFdFieldEvaluatorLoader {
 public:
  KvFdFieldEvaluator* getEvaluator(const KvString& id) override {
    return id == KvString(u"Test") ? &evaluator : nullptr;
  }
  KvFdFieldEvaluator* findEvaluator(KvDbField*, KvString&) override { return nullptr; }
  KvStaticRxObject<TestEvaluator> evaluator;
};

class KvDbFieldCodeTest : public KvDbEntitiesTest {
 protected:
  void SetUp() override {
    KvDbEntitiesTest::SetUp();
    database->databaseImpl()->header_.ids.namedObjectsDictionary =
        database->addObject(KvDbDictionary::createInstance().get());
  }
  static KvDbFieldPtr fieldWith(const char16_t* code, uint32_t options = 0) {
    const KvDbFieldPtr field = KvDbField::createInstance();
    field->putFieldCode(str(code), options);
    return field;
  }
  // A child of the given value text and status 4 (no evaluator), as a file leaves it.
  static KvDbFieldPtr childShowing(const char16_t* code, const char16_t* shown) {
    const KvDbFieldPtr child = fieldWith(code);
    child->fieldImpl()->value = KvFieldValue(textValue(shown));
    return child;
  }
};

TEST_F(KvDbFieldCodeTest, SettingACodeTakesTheFormatOnlyFromACodeThatBeginsWithABackslash) {
  struct {
    const char16_t* code;
    const char16_t* format;
  } const cases[] = {
      {u"\\AcVar ViewScale \\f \"%sn\"", u"%sn"},
      {u"%<\\AcVar ViewScale \\f \"%sn\">%", u""},
      {u"\\AcVar Date \\f M/d/yyyy  ", u"M/d/yyyy  "},
      {u"\\AcVar Date \\f \"unclosed", u"unclosed"},
      {u"\\AcVar Filename", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(KvString(c.code).toAnsi());
    const KvDbFieldPtr field = fieldWith(c.code);
    EXPECT_EQ(field->fetchFormat(), str(c.format));
    EXPECT_EQ(field->fieldImpl()->value.impl()->formatString, str(c.format));
  }
}

TEST_F(KvDbFieldCodeTest, ANewFieldShowsDashesAndComposesTheCodeInEachForm) {
  const KvDbFieldPtr fresh = KvDbField::createInstance();
  EXPECT_EQ(fresh->fetchState(), 4);
  EXPECT_EQ(fresh->fetchEvaluationStatus(), 1);
  EXPECT_EQ(fresh->composeFieldCode(0), KvString());
  EXPECT_EQ(fresh->composeFieldCode(O::valueText), str(u"----"));
  KvValue out = textValue(u"untouched");
  EXPECT_EQ(fresh->fetchValue(out), eNotApplicable);
  EXPECT_EQ(out.impl()->textPayload(), str(u"untouched"));

  const KvDbFieldPtr scale = fieldWith(u"\\AcVar ViewScale \\f \"%sn\"");
  scale->putEvaluatorId(str(u"AcVar"));
  EXPECT_EQ(scale->composeFieldCode(O::withoutOptions), str(u"ViewScale"));
  EXPECT_EQ(scale->composeFieldCode(O::wrapMarkers), str(u"%<\\AcVar ViewScale \\f \"%sn\">%"));

  const KvDbFieldPtr marked = fieldWith(u"%<\\AcVar Filename>%");
  EXPECT_EQ(marked->composeFieldCode(0), str(u"\\AcVar Filename"));
  EXPECT_EQ(marked->composeFieldCode(O::wrapMarkers), str(u"%<\\AcVar Filename>%"));
}

TEST_F(KvDbFieldCodeTest, EvaluationOptionsAbove63AreRefused) {
  const KvDbFieldPtr field = KvDbField::createInstance();
  EXPECT_EQ(field->putEvaluationOptions(63), eOk);
  EXPECT_EQ(field->fetchEvaluationOptions(), 63);
  EXPECT_EQ(field->putEvaluationOptions(64), eNotApplicable);
  EXPECT_EQ(field->fetchEvaluationOptions(), 63);
  EXPECT_EQ(field->putEvaluationOptions(-1), eOk);
  EXPECT_EQ(field->fetchEvaluationOptions(), -1);
}

TEST_F(KvDbFieldCodeTest, SettingACodeKeepsOnlyTheObjectPropertyData) {
  const KvDbFieldPtr field = KvDbField::createInstance();
  KvValue property;
  property.impl()->dataType = KvValue::dtObjectId;
  property.impl()->flags = KvValue::kNewValue;
  property.impl()->putObjectId(drawing->modelSpace);
  field->putData(str(u"ObjectPropertyId"), property);
  field->putData(str(u"Other"), textValue(u"x"));
  field->putData(str(u"ACFD_FIELDTEXT_CHECKSUM"), textValue(u"y"));
  field->putFieldCode(str(u"\\AcVar Filename"));
  EXPECT_EQ(field->fieldImpl()->dataSet.length(), 1);
  EXPECT_EQ(field->fetchData(str(u"ObjectPropertyId")).objectIdValue(), drawing->modelSpace);
  EXPECT_EQ(field->fetchData(str(u"Other")).dataType(), KvValue::dtUnknown);
  // A text field gets its checksum back as 0.
  field->putFieldCode(str(u"text"), KvDbFieldSetOption::textField);
  EXPECT_EQ(field->fetchData(str(u"ACFD_FIELDTEXT_CHECKSUM")).doubleValue(), 0.0);
  EXPECT_EQ(field->fetchEvaluatorId(), str(u"_text"));
  // A value without data type removes the entry.
  field->putData(str(u"ObjectPropertyId"), KvValue());
  EXPECT_EQ(field->fetchData(str(u"ObjectPropertyId")).dataType(), KvValue::dtUnknown);
}

TEST_F(KvDbFieldCodeTest, TextFieldsExpandTheirChildrenAndNeverTakeMarkers) {
  const KvDbFieldPtr a = childShowing(u"\\AcVar A", u"3");
  const KvDbFieldPtr b = childShowing(u"\\AcVar B", u"4");
  const std::vector<KvDbFieldPtr> children{a, b};
  const KvDbFieldPtr text = KvDbField::createInstance();
  text->putFieldCode(str(u"w=%<\\_FldIdx 0>% h=%<\\_FldIdx 1>% again %<\\_FldIdx 0>%"),
                     KvDbFieldSetOption::textField, &children);
  EXPECT_TRUE(text->isTextFieldWithChildren());
  EXPECT_EQ(text->composeFieldCode(O::valueText), str(u"w=3 h=4 again 3"));
  // The text field takes no markers of its own; its children, given the same options, do.
  EXPECT_EQ(text->composeFieldCode(O::valueText | O::wrapMarkers),
            str(u"w=%<3>% h=%<4>% again %<3>%"));
  EXPECT_EQ(text->composeFieldCode(0), str(u"w=\\AcVar A h=\\AcVar B again \\AcVar A"));
  EXPECT_EQ(text->composeFieldCode(O::wrapMarkers),
            str(u"w=%<\\AcVar A>% h=%<\\AcVar B>% again %<\\AcVar A>%"));

  // The children, and the parent, become resident together; the parent owns them.
  ASSERT_EQ(text->postToDatabase(database.get()), eOk);
  ASSERT_TRUE(text->hasId());
  ASSERT_EQ(text->childCount(), 2);
  for (int32_t i = 0; i < 2; ++i) {
    const KvDbFieldPtr child = text->openChildAt(i, KvDb::openForReading);
    ASSERT_TRUE(child);
    EXPECT_TRUE(child->hasId());
    EXPECT_EQ(child->ownerObjectId(), text->id());
  }
  EXPECT_EQ(text->postToDatabase(database.get()), eAlreadyInDb);

  // Removing the first child shifts the second down; the code keeps its indices.
  EXPECT_EQ(text->removeField(a->id()), eOk);
  EXPECT_TRUE(a->ownerObjectId().isNull());
  EXPECT_EQ(text->childCount(), 1);
  EXPECT_EQ(text->composeFieldCode(O::valueText), str(u"w=4 h=%<\\_FldIdx 1>% again 4"));
  EXPECT_EQ(text->removeField(KvDbObjectId()), eInvalidInput);
}

// Counts the changes of the object it watches that reach its reactors.
class FieldCodeHolderReactor : public KvDbObjectReactor {
 public:
  void onChanged(const KvDbObject*) override { ++changes; }
  int changes = 0;
};

// A text field closed after a change refreshes its value text and marks the object whose text it
// fills as changed (found through the field dictionary and the extension dictionary); a
// multileader is left as it is.
TEST_F(KvDbFieldCodeTest, ClosingAChangedTextFieldMarksItsHolderUnlessAMultileader) {
  const struct {
    const char* name;
    bool multileader;
    int changes;
  } cases[] = {
      {"line", false, 1},
      {"multileader", true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Added and closed: the field's close must be able to open it.
    const KvDbObjectId holder =
        c.multileader ? add(KvDbMLeader::createInstance().get()) : add(KvDbLine::createInstance().get());
    KvDbObjectId fieldId;
    {
      const std::vector<KvDbFieldPtr> children{childShowing(u"\\AcVar A", u"3")};
      const KvDbFieldPtr text = KvDbField::createInstance();
      text->putFieldCode(str(u"n=%<\\_FldIdx 0>%"), KvDbFieldSetOption::textField, &children);
      holder.openOrThrow(KvDb::openForWriting)->putField(str(u"TEXT"), text.get());
      fieldId = text->id();
    }
    ASSERT_FALSE(fieldId.isNull());
    KvStaticRxObject<FieldCodeHolderReactor> reactor;
    holder.openOrThrow(KvDb::openForReading)->addTransientReactor(&reactor);
    reactor.changes = 0;
    KvDbField::cast(fieldId.openOrThrow(KvDb::openForWriting).get())->putEvaluationOptions(63);
    EXPECT_EQ(reactor.changes, c.changes);
    EXPECT_EQ(KvDbField::cast(fieldId.openOrThrow(KvDb::openForReading).get())->fetchValueText(),
              str(u"n=3"));
    holder.openOrThrow(KvDb::openForReading)->removeTransientReactor(&reactor);
  }
}

TEST_F(KvDbFieldCodeTest, ChildrenOfAFieldWithoutIdAreHeldUntilItIsResident) {
  const KvDbFieldPtr parent = KvDbField::createInstance();
  const KvDbFieldPtr resident = KvDbField::createInstance();
  database->addObject(resident.get());
  EXPECT_THROW(parent->putField(KvString(), resident.get()), KvError);
  EXPECT_THROW(parent->putField(KvString(), nullptr), KvError);
  const KvDbFieldPtr child = KvDbField::createInstance();
  EXPECT_TRUE(parent->putField(KvString(), child.get()).isNull());
  EXPECT_EQ(parent->childCount(), 1);
  // Not resident: the record holds no child reference.
  database->addObject(parent.get());
  // Resident parent: a new child is made resident at once.
  const KvDbFieldPtr late = KvDbField::createInstance();
  const KvDbObjectId lateId = parent->putField(KvString(), late.get());
  EXPECT_FALSE(lateId.isNull());
  EXPECT_EQ(late->ownerObjectId(), parent->id());
}

TEST_F(KvDbFieldCodeTest, ObjectReferencesComeOutAsNumbersThatNameTheSameObject) {
  const KvDbFieldPtr field = fieldWith(u"\\AcObjProp Object(%<\\_ObjIdx 0>%).Length");
  field->fieldImpl()->objectIds.pushBack(drawing->modelSpace);
  const uint64_t number = kvdbFieldObjectNumber(drawing->modelSpace);
  ASSERT_NE(number, 0u);
  EXPECT_EQ(kvdbFieldObjectFromNumber(database.get(), number), drawing->modelSpace);
  EXPECT_TRUE(kvdbFieldObjectFromNumber(database.get(), 0xFFFFFFFFFFull).isNull());
  const std::string n = std::to_string(number);
  EXPECT_EQ(std::string(field->composeFieldCode(0).toAnsi()),
            "\\AcObjProp Object(" + n + ").Length");
  EXPECT_EQ(std::string(field->composeFieldCode(O::keepIdMarkers).toAnsi()),
            "\\AcObjProp Object(%<\\_ObjId " + n + ">%).Length");
  // An unconverted reference is refused in expression form.
  const KvDbFieldPtr raw = fieldWith(u"\\AcExpr (%<\\_ObjId 12>%)");
  EXPECT_THROW(raw->composeFieldCode(O::expressionForm), KvError);
}

// Table references become indices into the object list; a reference to an object that exists
// but cannot be loaded stays in the text while the others convert, and a number that names no
// object stops the conversion, which then counts as having found nothing.
TEST_F(KvDbFieldCodeTest, TableReferencesConvertAroundAnObjectThatCannotBeLoaded) {
  const KvDbObjectId loaded = drawing->modelSpace;
  const KvDbObjectId other = database->namedObjectsDictionaryId();
  const KvDbObjectId unloadable = database->getObjectIdByHandle(KvDbHandle(0x7777), true);
  ASSERT_FALSE(unloadable.isNull());
  ASSERT_FALSE(unloadable.canLoad());
  const auto ref = [](KvDbObjectId id) {
    return "Table(%<\\_ObjId " + std::to_string(kvdbFieldObjectNumber(id)) + ">%)";
  };
  const std::string kept = ref(unloadable);
  struct Case {
    std::string code;
    std::string converted;
    std::vector<KvDbObjectId> ids;
    bool found;
  };
  const Case cases[] = {
      {"A " + ref(loaded) + " B " + kept + " C " + ref(other) + " D " + ref(loaded),
       "A Table(%<\\_ObjIdx 0>%) B " + kept + " C Table(%<\\_ObjIdx 1>%) D Table(%<\\_ObjIdx 0>%)",
       {loaded, other},
       true},
      {kept, kept, {}, true},
      {"Table(%<\\_ObjId 1099511627775>%)", "Table(%<\\_ObjId 1099511627775>%)", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const KvDbFieldPtr field = KvDbField::createInstance();
    database->addObject(field.get());
    KvDbFieldImpl* impl = field->fieldImpl();
    impl->fieldCode = KvString(std::u16string(c.code.begin(), c.code.end()));
    bool found = !c.found;
    impl->convertTableObjectIds(found);
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(std::string(impl->fieldCode.toAnsi()), c.converted);
    std::vector<KvDbObjectId> ids;
    for (int32_t i = 0; i < impl->objectIds.length(); ++i) ids.push_back(impl->objectIds[i]);
    EXPECT_EQ(ids, c.ids);
  }
}

TEST_F(KvDbFieldCodeTest, WithoutAnEvaluatorTheStatusIs4AndTheCachedValueStays) {
  const KvDbFieldPtr field = fieldWith(u"\\AcVar Filename");
  EXPECT_EQ(field->fetchEvaluationStatus(), 4);
  field->fieldImpl()->value = KvFieldValue(textValue(u"plan.dwg"));
  field->putEvaluationOptions(63);
  database->addObject(field.get());
  int32_t attempts = 0;
  int32_t successes = 0;
  EXPECT_EQ(field->evaluate(255, database.get(), &attempts, &successes), eOk);
  EXPECT_EQ(attempts, 1);
  EXPECT_EQ(successes, 0);
  EXPECT_EQ(field->fetchEvaluationStatus(), 4);
  EXPECT_EQ(field->fetchValue().impl()->textPayload(), str(u"plan.dwg"));
  EXPECT_EQ(field->composeFieldCode(O::valueText), str(u"plan.dwg"));
}

TEST_F(KvDbFieldCodeTest, AnEvaluatorSetsValueStateAndFormatOrTheErrorText) {
  const KvSmartPtr<KvFdFieldEngine> engine = kvFdFieldEngine();
  ASSERT_TRUE(engine);
  KvStaticRxObject<TestLoader> loader;
  engine->registerEvaluatorLoader(&loader);
  engine->registerEvaluatorLoader(&loader);
  EXPECT_EQ(engine->evaluatorLoaderCount(), 1);
  EXPECT_EQ(engine->evaluatorLoaderAt(1), nullptr);
  EXPECT_THROW(engine->evaluatorLoaderAt(-1), KvError);

  const KvDbFieldPtr field = KvDbField::createInstance();
  field->putEvaluatorId(str(u"Test"));
  field->putFieldCode(str(u"%<\\Test Value \\f \"%tc1\">%"));
  EXPECT_EQ(field->fetchState(), 1 | 2 | 4);
  EXPECT_EQ(field->fetchEvaluationStatus(), 2);
  database->addObject(field.get());

  // Options 0 take part only in an evaluation for every occasion.
  EXPECT_EQ(field->evaluate(1, database.get()), eOk);
  EXPECT_EQ(loader.evaluator.evaluations, 0);
  EXPECT_EQ(field->evaluate(0, database.get()), eOk);
  EXPECT_EQ(loader.evaluator.evaluations, 1);
  // The format comes from the code's quoted option: state 27 plus "value text current".
  EXPECT_EQ(field->fetchState(), 59);
  EXPECT_EQ(field->fetchFormat(), str(u"%tc1"));
  EXPECT_EQ(field->fetchValue().impl()->textPayload(), str(u"42"));
  EXPECT_EQ(field->fetchValueText(), str(u"42"));

  // A failure with status 8 shows the engine's error text; the cached value stays.
  loader.evaluator.status = 8;
  EXPECT_EQ(field->evaluate(0, database.get()), eInvalidInput);
  EXPECT_EQ(field->fetchValueText(), str(u"####"));
  EXPECT_EQ(field->fetchState(), 43);
  EXPECT_EQ(field->fetchEvaluationStatus(), 8);
  EXPECT_EQ(field->fetchValue().impl()->textPayload(), str(u"42"));
  engine->unregisterEvaluatorLoader(&loader);
  EXPECT_EQ(engine->evaluatorLoaderCount(), 0);
  EXPECT_EQ(engine->getEvaluator(str(u"Test")), nullptr);
}

TEST_F(KvDbFieldCodeTest, ARealValueWithoutFormatTakesTheDrawingsPrecision) {
  const KvDbFieldPtr field = fieldWith(u"\\AcVar Length");
  database->addObject(field.get());
  KvDbFieldImpl* f = field->fieldImpl();
  f->evaluationStatus = 1;
  f->value.impl()->dataType = KvValue::dtDouble;
  f->value.impl()->flags = KvValue::kNewValue;
  f->value.impl()->assignDouble(2.5);
  field->composeFieldCode(O::valueText);
  EXPECT_EQ(
      f->value.impl()->formatString,
      KvString(u"%pr") + KvString(std::to_string(database->fetchLUPREC()).c_str(), kvCodePageUtf8));
  f->value.impl()->formatString = KvString();
  f->value.impl()->unitType = 2;
  field->composeFieldCode(O::valueText);
  EXPECT_EQ(
      f->value.impl()->formatString,
      KvString(u"%pr") + KvString(std::to_string(database->fetchAUPREC()).c_str(), kvCodePageUtf8));
  EXPECT_TRUE(f->format.isEmpty());
}

TEST_F(KvDbFieldCodeTest, FieldsLinkedInALoopComposeInBoundedWork) {
  // As a damaged drawing can leave them: each of two text fields is the other's child twice.
  const KvDbFieldPtr a = KvDbField::createInstance();
  const KvDbFieldPtr b = KvDbField::createInstance();
  database->addObject(a.get());
  database->addObject(b.get());
  for (const KvDbFieldPtr& f : {a, b}) {
    f->fieldImpl()->evaluatorId = str(u"_text");
    f->fieldImpl()->fieldCode = str(u"<%<\\_FldIdx 0>%|%<\\_FldIdx 1>%>");
  }
  for (int i = 0; i < 2; ++i) {
    a->fieldImpl()->children.pushBack(b->id());
    b->fieldImpl()->children.pushBack(a->id());
  }
  const KvString composed = a->composeFieldCode(O::valueText);
  EXPECT_LE(int64_t(composed.length()), kvdbMaxComposedUnits * 2);
  // The walk stopped somewhere down the loop, leaving that reference as it was.
  EXPECT_NE(composed.view().find(u"%<\\_FldIdx"), std::u16string_view::npos);
  EXPECT_EQ(a->postToDatabase(database.get()), eAlreadyInDb);
}

TEST_F(KvDbFieldCodeTest, ChecksumWeighsEachUnitByItsPosition) {
  EXPECT_EQ(kvStringChecksum(KvString()), 0.0);
  EXPECT_EQ(kvStringChecksum(str(u"AB")), 65.0 * 1 + 66.0 * 2);
}

}  // namespace

}  // namespace kvdbfieldcodetest
