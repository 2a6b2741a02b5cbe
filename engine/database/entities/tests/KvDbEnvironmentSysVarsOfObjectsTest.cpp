// DIMANNO and CGEOCS read objects whose classes live above the core: the dimension style record
// with its annotative-object extension, and the geographic data object with the coordinate-system
// extension a module would attach.
#include <gtest/gtest.h>

#include <vector>

#include "KvDbDictionary.h"
#include "KvDbDimStyleTestSupport.h"
#include "KvDbEntityExtensions.h"
#include "KvDbEnvironmentSysVars.h"
#include "KvDbGeoCoordinateSystem.h"
#include "KvDbGeoData.h"
#include "KvDbXrecord.h"
#include "KvError.h"
#include "KvResBuf.h"
#include "KvTestSupport.h"

namespace kvdbenvironmentsysvarsofobjectstest {

namespace {

// Answers a fixed flag and keeps the objects it was asked about.
class RecordingAnnotativePE : public KvStaticRxObject<KvDbAnnotativeObjectPE> {
 public:
  bool isAnnotative(const KvDbObject* object) const override {
    asked.push_back(object->id());
    return answer;
  }
  KvResult setAnnotative(KvDbObject*, bool) override { return eOk; }
  bool answer = true;
  mutable std::vector<KvDbObjectId> asked;
};

class NamedSystem : public KvStaticRxObject<KvDbGeoCoordinateSystem> {
 public:
  KvResult id(KvString& id) const override {
    id = KvString(u"LL84");
    return answer;
  }
  KvResult answer = eOk;
};

// Makes a coordinate system of every text it is given, or answers its fixed failure.
class RecordingSystems : public KvStaticRxObject<KvDbGeoCoordinateSystemPE> {
 public:
  KvResult create(const KvString& text,
                  KvSmartPtr<KvDbGeoCoordinateSystem>& created) const override {
    asked.push_back(text.toAnsi());
    if (answer == eOk && giveObject) created = KvSmartPtr<KvDbGeoCoordinateSystem>(&system);
    return answer;
  }
  KvResult answer = eOk;
  bool giveObject = true;
  mutable NamedSystem system;
  mutable std::vector<std::string> asked;
};

class EnvironmentOfObjects : public KvDbDimStyleTest {
 protected:
  KvRxClass* styleClass() { return KvDbDimStyleTableRecord::staticClass(); }
  int16_t dimAnno() { return kvdbSysVarGetDIMANNO(database.get())->int16Value(); }
  KvString cgeocs() {
    const KvResBufPtr value = kvdbSysVarGetCGEOCS(database.get());
    EXPECT_EQ(value->groupCode(), KvResBufCode::kString);
    return value->stringValue();
  }
  // Stores the object under the geographic data key of model space's extension dictionary.
  void placeUnderGeoDataKey(KvDbObject* object) {
    const auto space = database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting);
    space->ensureExtensionDictionary();
    const auto dictionary = KvDbDictionary::cast(
        space->extensionDictionaryId().openOrThrow(KvDb::openForWriting).get());
    dictionary->store(KvString(kvdbGeoDataKey), object);
  }
  void placeGeoData(const KvChar* definition) {
    const auto geo = KvDbGeoData::createInstance();
    geo->setCoordinateSystem(KvString(definition));
    placeUnderGeoDataKey(geo.get());
  }
};

}  // namespace

TEST_F(EnvironmentOfObjects, DimAnnoAsksTheExtensionOfTheStyleRecordClassOnly) {
  const KvDbObjectId standard = database->fetchDIMSTYLE();
  ASSERT_FALSE(standard.isNull());
  RecordingAnnotativePE fake;
  KvRxClass* parentClass = styleClass()->parentClass();
  const KvDbObjectId layer0 = recordOf(database->layerTableId(), u"0");
  const struct {
    const char* what;
    bool annotativeStyle;       // through the program's own extension, before the swap
    KvRxClass* fakeOn;          // where the recording extension goes; null: none
    bool removeOwn;             // the record class carries no extension at all
    KvDbObjectId dimstyle;
    int16_t expected;
  } cases[] = {
      {"the program's extension, plain style", false, nullptr, false, standard, 0},
      {"the program's extension, annotative style", true, nullptr, false, standard, 1},
      {"no extension on the record class, annotative style", true, nullptr, true, standard, 0},
      {"an extension on the parent class only", true, parentClass, true, standard, 0},
      {"a recording extension on the record class", false, styleClass(), false, standard, 1},
      {"DIMSTYLE cannot be opened", true, nullptr, false, KvDbObjectId(), 0},
      // The style record class's extension is asked, not the class of what the header names.
      {"DIMSTYLE names a layer", false, styleClass(), false, layer0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    database->databaseImpl()->header_.vars.DIMSTYLE = standard;
    {
      const auto style = standard.openOrThrow(KvDb::openForWriting);
      ASSERT_EQ(KvDbAnnotativeObjectPE::cast(style.get())->setAnnotative(style.get(),
                                                                         c.annotativeStyle),
                eOk);
    }
    database->databaseImpl()->header_.vars.DIMSTYLE = c.dimstyle;
    KvRxObjectPtr own;
    if (c.removeOwn || c.fakeOn == styleClass())
      own = styleClass()->removeExtension(KvDbAnnotativeObjectPE::staticClass());
    if (c.fakeOn) c.fakeOn->addExtension(KvDbAnnotativeObjectPE::staticClass(), &fake);
    fake.asked.clear();
    EXPECT_EQ(dimAnno(), c.expected);
    if (c.fakeOn == styleClass()) {
      EXPECT_EQ(fake.asked, std::vector<KvDbObjectId>{c.dimstyle});
    } else {
      EXPECT_TRUE(fake.asked.empty());
    }
    if (c.fakeOn) c.fakeOn->removeExtension(KvDbAnnotativeObjectPE::staticClass());
    if (own) styleClass()->addExtension(KvDbAnnotativeObjectPE::staticClass(), own.get());
  }
  database->databaseImpl()->header_.vars.DIMSTYLE = standard;
}

TEST_F(EnvironmentOfObjects, CoordinateSystemIdComesFromTheGeoDataThroughTheExtension) {
  RecordingSystems systems;
  const struct {
    const char* what;
    const KvChar* definition;  // null: no geographic data object
    bool attach;
    KvResult answer;
    bool giveObject;
    KvResult idAnswer;
    const KvChar* expected;
    std::vector<std::string> asked;
  } cases[] = {
      {"no geographic data, no extension", nullptr, false, eOk, true, eOk, u"", {}},
      {"no geographic data", nullptr, true, eOk, true, eOk, u"", {}},
      {"geographic data, no extension", u"<cs id='LL84'/>", false, eOk, true, eOk, u"", {}},
      {"the extension makes the system", u"<cs id='LL84'/>", true, eOk, true, eOk, u"LL84",
       {"<cs id='LL84'/>"}},
      {"the extension refuses the text", u"<cs/>", true, eInvalidInput, true, eOk, u"",
       {"<cs/>"}},
      {"the extension answers eOk without an object", u"<cs/>", true, eOk, false, eOk, u"",
       {"<cs/>"}},
      {"the system cannot name itself", u"<cs/>", true, eOk, true, eNotApplicable, u"",
       {"<cs/>"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    database = newDrawing(0);
    if (c.definition) placeGeoData(c.definition);
    systems.answer = c.answer;
    systems.giveObject = c.giveObject;
    systems.system.answer = c.idAnswer;
    systems.asked.clear();
    if (c.attach)
      KvDbGeoCoordinateSystem::staticClass()->addExtension(
          KvDbGeoCoordinateSystemPE::staticClass(), &systems);
    EXPECT_EQ(cgeocs(), KvString(c.expected));
    EXPECT_EQ(database->readSysVar(KvString(u"CGEOCS"))->stringValue(), KvString(c.expected));
    EXPECT_EQ(systems.asked.size(), c.asked.size() * 2);
    if (!c.asked.empty()) {
      EXPECT_EQ(systems.asked.front(), c.asked.front());
    }
    if (c.attach)
      KvDbGeoCoordinateSystem::staticClass()->removeExtension(
          KvDbGeoCoordinateSystemPE::staticClass());
  }
}

TEST_F(EnvironmentOfObjects, ObjectOfAnotherClassUnderTheGeoDataKeyIsRefused) {
  RecordingSystems systems;
  KvDbGeoCoordinateSystem::staticClass()->addExtension(KvDbGeoCoordinateSystemPE::staticClass(),
                                                       &systems);
  placeUnderGeoDataKey(KvDbXrecord::createInstance().get());
  EXPECT_EQ(errorRaisedBy([&] { kvdbSysVarGetCGEOCS(database.get()); }), eNotThatKindOfClass);
  EXPECT_TRUE(systems.asked.empty());
  KvDbGeoCoordinateSystem::staticClass()->removeExtension(KvDbGeoCoordinateSystemPE::staticClass());
}

}  // namespace kvdbenvironmentsysvarsofobjectstest
