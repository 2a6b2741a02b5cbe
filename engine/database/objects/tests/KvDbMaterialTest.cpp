#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "KvBagFiler.h"
#include "KvDbAsciiDxfFilerImpl.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDatabaseReactor.h"
#include "KvDbDictionary.h"
#include "KvDbDictionaryImpl.h"
#include "KvDbExtensionRecords.h"
#include "KvDbMaterial.h"
#include "KvDbMaterialImpl.h"
#include "KvDbRawHeader.h"
#include "KvDbStandardStyles.h"
#include "KvDbStyleTestSupport.h"
#include "KvDbXrecord.h"
#include "KvError.h"
#include "KvGiMaterialItems.h"
#include "KvGiMaterialTraitsTaker.h"
#include "KvMaterialTestTextures.h"
#include "KvResBuf.h"
#include "KvTestHostAppServices.h"
#include "KvTestSupport.h"

namespace kvdbmaterialtest {

namespace {

KvSmartPtr<KvGiMaterialTexture> wood() { return kvtestWoodTexture(); }
KvSmartPtr<KvGiMaterialTexture> marble() { return kvtestMarbleTexture(); }

// Equal by value: a texture read back is another object than the one written.
bool sameTexture(const KvGiMaterialTexture* read, const KvSmartPtr<KvGiMaterialTexture>& expected) {
  return read && expected && read->equals(expected.get());
}

KvGiMaterialChannelMap fileMap(const char16_t* name, int32_t u, int32_t v) {
  KvGiMaterialChannelMap map;
  map.setSourceFileName(KvString(name));
  map.blendFactor = 0.5;
  map.mapper.projection = 2;
  map.mapper.uTiling = u;
  map.mapper.vTiling = v;
  map.mapper.autoTransform = 4;
  map.mapper.transform.entry[0][3] = 7.0;
  return map;
}

KvGiMaterialChannelMap textureMap(const KvSmartPtr<KvGiMaterialTexture>& t) {
  return kvtestTextureMap(t);
}

// An undefined element, which is never filed, beside the other kinds.
KvSmartPtr<KvGiMaterialTexture> generic() {
  KvGiVariantValue definition = kvtestGenericDefinition();
  definition.setElement(KvString(u"none"), KvGiVariantValue());
  return kvtestGenericTexture(definition);
}

// What a definition reads back as: undefined elements are never filed.
KvGiVariantValue filedForm(const KvGiVariantValue& value) {
  if (value.typeOf() != KvGiVariantValue::kTable) return value;
  KvGiVariantValue result;
  result.assignTable();
  for (size_t i = 0; i < value.elementCount(); ++i)
    if (value.elementValue(i).typeOf() != KvGiVariantValue::kUndefined)
      result.setElement(value.elementName(i), filedForm(value.elementValue(i)));
  return result;
}

const KvGiGenericTexture* genericOf(const KvGiMaterialChannelMap& map) {
  return dynamic_cast<const KvGiGenericTexture*>(map.texture());
}

KvGiMaterialChannelMap filedForm(KvGiMaterialChannelMap map) {
  if (const KvGiGenericTexture* t = genericOf(map))
    map.setTexture(kvtestGenericTexture(filedForm(kvdbTextureDefinition(*t))).get());
  return map;
}

class Material : public KvDbStyleTest {
 protected:
  KvSmartPtr<KvDbMaterial> newMaterial(KvDbObjectId* id = nullptr) {
    KvSmartPtr<KvDbMaterial> m = KvDbMaterial::createInstance();
    const KvDbObjectId added = add(m.get());
    if (id) *id = added;
    return m;
  }
  static KvSmartPtr<KvDbMaterial> open(KvDbObjectId id,
                                       KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbMaterial::cast(id.openOrThrow(mode).get());
  }
  static KvDbMaterialImpl& data(const KvDbMaterial* m) {
    return *static_cast<KvDbMaterialImpl*>(KvDbObjectImpl::of(m));
  }
  KvDbDictionaryPtr materials() {
    return KvDbDictionary::cast(
        database->materialDictionaryId(false).openOrThrow(KvDb::openForWriting).get());
  }
  // A material whose every field differs from the defaults.
  KvDbObjectId fullMaterial() {
    KvDbObjectId id;
    const auto m = newMaterial(&id);
    m->putDescription(KvString(u"brushed"));
    m->putAmbient({1, 0.5, KvCmEntityColor(0xC2112233)});
    m->putDiffuse({2, 0.25, KvCmEntityColor(0xC2000000)}, textureMap(wood()));
    m->putSpecular({0, 0.75, KvCmEntityColor(0xC2000000)}, fileMap(u"spec.png", 2, 2), 0.8);
    m->putReflection(fileMap(u"refl.png", 3, 3));
    m->putOpacity(0.4, fileMap(u"op.png", 1, 1));
    m->putBump(fileMap(u"bump.png", 2, 3));
    m->putRefraction(1.3, fileMap(u"refr.png", 5, 5));
    m->putTranslucence(0.1);
    m->putSelfIllumination(0.2);
    m->putReflectivity(0.3);
    m->putMode(1);
    m->putChannelFlags(0x3F);
    m->putIlluminationModel(1);
    m->putLuminance(12.0);
    m->putColorBleedScale(50.0);
    m->putTwoSided(false);
    m->putFinalGatherMode(1);
    return id;
  }
};

TEST_F(Material, RegistersItsClassAndStartsWithTheDefaults) {
  KvRxClass* c = KvDbMaterial::staticClass();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->className(), KvString(u"AcDbMaterial"));
  EXPECT_EQ(c->dxfClassName(), KvString(u"MATERIAL"));
  uint16_t maintenance = 0;
  EXPECT_EQ(c->classVersion(&maintenance), 23);
  EXPECT_EQ(maintenance, 14);
  EXPECT_EQ(c->proxyBits(), 0x481);
  EXPECT_EQ(c->customBits(), 0x180u);
  const auto m = newMaterial();
  EXPECT_EQ(m->fetchChannelFlags(), 127);
  EXPECT_EQ(m->fetchColorBleedScale(), 100.0);
  EXPECT_EQ(m->fetchTransmittanceScale(), 100.0);
  EXPECT_EQ(m->fetchGlobalIlluminationMode(), 3);
  EXPECT_EQ(m->fetchFinalGatherMode(), 3);
  EXPECT_TRUE(m->fetchTwoSided());
  EXPECT_EQ(m->fetchGloss(), 0.5);
  EXPECT_FALSE(m->advancedPropertiesSet());
  KvGiMaterialColor color;
  KvGiMaterialChannelMap map;
  m->fetchDiffuse(color, map);
  EXPECT_EQ(color.color.color(), 0xC2000000u);
  EXPECT_EQ(map.source(), 1);
  EXPECT_EQ(map.sourceFileName(), KvString());
  m->putLuminance(1.0);
  EXPECT_TRUE(m->advancedPropertiesSet());
}

TEST_F(Material, NewDrawingHoldsTheThreeStandardMaterialsOnce) {
  const KvDbDictionaryPtr dictionary = materials();
  EXPECT_EQ(dictionary->entryCount(), 3);
  for (const char16_t* name : {u"ByLayer", u"ByBlock", u"Global"}) {
    const auto m = KvDbMaterial::cast(dictionary->openFor(KvString(name)).get());
    ASSERT_NE(m.get(), nullptr);
    EXPECT_EQ(m->fetchName(), KvString(name));
    EXPECT_EQ(m->fetchAmbient().color.color(), 0xC2808080u);
    KvGiMaterialColor color;
    KvGiMaterialChannelMap map;
    double gloss = 0;
    m->fetchSpecular(color, map, gloss);
    EXPECT_EQ(color.color.color(), 0xC2808080u);
    EXPECT_EQ(color.method, 0);
    EXPECT_EQ(gloss, 0.5);
    m->fetchDiffuse(color, map);
    EXPECT_EQ(color.color.color(), 0xC2808080u);
    EXPECT_EQ(color.method, 0);
    EXPECT_EQ(color.factor, 1.0);
  }
  EXPECT_EQ(database->fetchCMATERIAL(), dictionary->idFor(KvString(u"ByLayer")));
  dictionary->downgradeToRead();
  kvdbEnsureStandardStyles(database.get());
  EXPECT_EQ(materials()->entryCount(), 3);
}

TEST_F(Material, EnsuringSuppliesMissingMaterialsAndTheCurrentOne) {
  const KvDbDictionaryPtr dictionary = materials();
  const KvDbObjectId global = dictionary->removeKey(KvString(u"Global"));
  global.openOrThrow(KvDb::openForWriting)->setErased(true);
  dictionary->downgradeToRead();
  database->assignCMATERIAL(KvDbObjectId());
  kvdbEnsureStandardMaterials(database.get());
  EXPECT_EQ(materials()->entryCount(), 3);
  const auto made = KvDbMaterial::cast(materials()->openFor(KvString(u"Global")).get());
  // Materials made while ensuring keep the constructor's colours.
  EXPECT_EQ(made->fetchAmbient().color.color(), 0xC2000000u);
  EXPECT_EQ(database->fetchCMATERIAL(), materials()->idFor(KvString(u"ByLayer")));
}

// The standard materials are asked for by every entity's audit and write, and the answer is
// kept between the asks: after each kind of change to the material dictionary (made while it is
// open, asked once it is closed again), each of the three is what a search of the dictionary
// finds, and the change moved the answer it was meant to move.
TEST_F(Material, TheStandardMaterialsFollowEveryChangeOfTheirDictionary) {
  const char16_t* const names[] = {u"ByLayer", u"ByBlock", u"Global"};
  using Answers = std::vector<KvDbObjectId>;
  const auto kept = [&] {
    return Answers{database->byLayerMaterialId(), database->byBlockMaterialId(),
                   database->globalMaterialId()};
  };
  // Searched in the dictionary opened for read, without the kept answers.
  const auto searched = [&] {
    Answers out;
    const KvDbObjectId dictionaryId = database->materialDictionaryId(false);
    const KvDbDictionaryPtr d =
        dictionaryId.isNull()
            ? KvDbDictionaryPtr()
            : KvDbDictionary::cast(dictionaryId.openOrThrow(KvDb::openForReading).get());
    for (const char16_t* name : names)
      out.push_back(d ? d->idFor(KvString(name)) : KvDbObjectId());
    return out;
  };
  const auto fresh = [&] {
    KvDbObjectId id;
    newMaterial(&id);
    return id;
  };
  const struct {
    const char* what;
    size_t moved;  // the name whose answer the change moves
    std::function<void(KvDbDictionary&)> change;
  } cases[] = {
      {"an entry given another object", 0,
       [&](KvDbDictionary& d) {
         d.store(KvString(u"ByLayer"), fresh().openOrThrow(KvDb::openForWriting).get());
       }},
      {"a key removed", 1, [&](KvDbDictionary& d) { d.removeKey(KvString(u"ByBlock")); }},
      {"a removed key stored again", 1,
       [&](KvDbDictionary& d) {
         d.store(KvString(u"ByBlock"), fresh().openOrThrow(KvDb::openForWriting).get());
       }},
      {"a key renamed away", 2,
       [&](KvDbDictionary& d) { d.renameKey(KvString(u"Global"), KvString(u"Global 2")); }},
      {"a key renamed to it", 2,
       [&](KvDbDictionary& d) { d.renameKey(KvString(u"Global 2"), KvString(u"Global")); }},
      {"an entry set in place", 0,
       [&](KvDbDictionary& d) {
         KvDbDictionaryImpl::of(&d)->setOrAppend(KvString(u"ByLayer"), fresh());
       }},
      {"entries swept out", 1,
       [&](KvDbDictionary& d) {
         KvDbDictionaryImpl* impl = KvDbDictionaryImpl::of(&d);
         int32_t position = 0;
         ASSERT_TRUE(impl->findKey(KvString(u"ByBlock"), position));
         std::vector<bool> drop(impl->entries_.size(), false);
         drop[size_t(impl->index_[size_t(position)])] = true;
         impl->removeEntries(drop);
       }},
      {"an entry appended", 1,
       [&](KvDbDictionary& d) {
         KvDbDictionaryImpl::of(&d)->appendEntry(KvString(u"ByBlock"), fresh());
       }},
      {"every entry cleared", 0,
       [&](KvDbDictionary& d) { KvDbDictionaryImpl::of(&d)->clearEntries(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Answers before = kept();
    EXPECT_EQ(before, searched());
    {
      const KvDbDictionaryPtr d = materials();
      c.change(*d);
    }
    const Answers after = searched();
    EXPECT_NE(after[c.moved], before[c.moved]) << "the change moved nothing";
    EXPECT_EQ(kept(), after);
  }

  // Another dictionary in the place of the first answers from then on.
  kvdbEnsureStandardMaterials(database.get());
  const Answers first = kept();
  {
    const KvDbDictionaryPtr named = KvDbDictionary::cast(
        database->namedObjectsDictionaryId().openOrThrow(KvDb::openForWriting).get());
    const KvDbDictionaryPtr other = KvDbDictionary::createInstance();
    named->store(KvString(u"ACAD_MATERIAL"), other.get());
    other->store(KvString(u"ByLayer"), fresh().openOrThrow(KvDb::openForWriting).get());
  }
  const Answers second = searched();
  EXPECT_NE(second[0], first[0]);
  EXPECT_TRUE(second[1].isNull());
  EXPECT_EQ(kept(), second);
}

class VariableLog : public KvStaticRxObject<KvDbDatabaseReactor> {
 public:
  void variableWillChange(const KvDbDatabase*, const KvString& name) override {
    names.push_back(name.toAnsi());
  }
  std::vector<std::string> names;
};

// Setting CMATERIAL in a drawing whose material dictionary has gone: the check asks for the
// dictionary with the create flag, so it is made with its three standard materials, and a null
// CMATERIAL names "ByLayer" without a notification, whether the value is then taken or not.
TEST_F(Material, SettingTheCurrentMaterialMakesAMissingDictionaryWithTheStandardOnes) {
  enum Value { kNull, kOldByLayer, kLayerTable };
  struct Case {
    const char* what;
    Value value;
    KvResult raised;
    bool dictionaryMade;
  };
  const Case cases[] = {
      {"the null id passes without a look", kNull, eOk, false},
      {"a material of the dictionary that went", kOldByLayer, eInvalidInput, true},
      {"an object of another kind", kLayerTable, eInvalidInput, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kvdbEnsureStandardMaterials(database.get());
    const KvDbObjectId oldByLayer = database->byLayerMaterialId();
    ASSERT_FALSE(oldByLayer.isNull());
    const KvDbDictionaryPtr named = KvDbDictionary::cast(
        database->namedObjectsDictionaryId().openOrThrow(KvDb::openForWriting).get());
    named->removeKey(KvString(u"ACAD_MATERIAL")).openOrThrow(KvDb::openForWriting)->setErased(true);
    named->downgradeToRead();
    kvdbRawHeader(database.get()).vars.CMATERIAL = KvDbObjectId();
    ASSERT_TRUE(database->materialDictionaryId(false).isNull());

    KvDbObjectId value;
    if (c.value == kOldByLayer) value = oldByLayer;
    if (c.value == kLayerTable) value = database->layerTableId();

    VariableLog log;
    database->addReactor(&log);
    KvResult raised = eOk;
    try {
      database->assignCMATERIAL(value);
    } catch (const KvError& e) {
      raised = e.resultCode();
    }
    database->removeReactor(&log);
    EXPECT_EQ(raised, c.raised);

    const KvDbObjectId made = database->materialDictionaryId(false);
    EXPECT_EQ(!made.isNull(), c.dictionaryMade);
    if (!c.dictionaryMade) {
      EXPECT_TRUE(database->fetchCMATERIAL().isNull());
      EXPECT_TRUE(log.names.empty());
      continue;
    }
    ASSERT_FALSE(made.isNull());
    const KvDbDictionaryPtr dictionary = materials();
    EXPECT_EQ(dictionary->entryCount(), 3);
    for (const char16_t* name : {u"ByLayer", u"ByBlock", u"Global"})
      EXPECT_NE(KvDbMaterial::cast(dictionary->openFor(KvString(name)).get()).get(), nullptr)
          << KvString(name).toAnsi();
    const KvDbObjectId byLayer = dictionary->idFor(KvString(u"ByLayer"));
    const KvDbObjectId byBlock = dictionary->idFor(KvString(u"ByBlock"));
    dictionary->downgradeToRead();
    // "ByLayer" became current as the dictionary was made, not through the setter.
    EXPECT_EQ(database->fetchCMATERIAL(), byLayer);
    EXPECT_TRUE(log.names.empty());
    // The materials made are the drawing's own: one of them passes the check.
    database->assignCMATERIAL(byBlock);
    EXPECT_EQ(database->fetchCMATERIAL(), byBlock);
  }
}

// A vectorizer resolves by-block and by-layer materials by what the material answers.
TEST_F(Material, TheStandardMaterialsTellWhatTheyStandFor) {
  const struct {
    const char16_t* name;
    uint32_t flags;
  } cases[] = {{u"ByBlock", 0x20000}, {u"ByLayer", 0x40000}, {u"Global", 0}};
  for (const auto& c : cases) {
    const auto m = KvDbMaterial::cast(materials()->openFor(KvString(c.name)).get());
    ASSERT_NE(m.get(), nullptr);
    EXPECT_EQ(m->applyTraits(nullptr) & 0x60000, c.flags) << KvString(c.name).toAnsi();
  }
  KvDbObjectId other;
  const auto own = newMaterial(&other);
  EXPECT_EQ(own->applyTraits(nullptr) & 0x60000, 0u);
  // A material outside a drawing stands for nothing.
  const KvSmartPtr<KvDbMaterial> loose = KvDbMaterial::createInstance();
  EXPECT_EQ(loose->applyTraits(nullptr), 0u);
}

// Material traits that note each setter in the order it is called, and keep what it was given.
class RecordingMaterialTraits : public KvGiMaterialTraitsTaker {
 public:
  std::vector<std::string> calls;

  void assignAmbient(const KvGiMaterialColor& c) override {
    note("ambient");
    base::assignAmbient(c);
  }
  void assignDiffuse(const KvGiMaterialColor& c, const KvGiMaterialChannelMap& m) override {
    note("diffuse");
    base::assignDiffuse(c, m);
  }
  void assignSpecular(const KvGiMaterialColor& c, const KvGiMaterialChannelMap& m,
                      double g) override {
    note("specular");
    base::assignSpecular(c, m, g);
  }
  void assignReflection(const KvGiMaterialChannelMap& m) override {
    note("reflection");
    base::assignReflection(m);
  }
  void assignOpacity(double p, const KvGiMaterialChannelMap& m) override {
    note("opacity");
    base::assignOpacity(p, m);
  }
  void assignBump(const KvGiMaterialChannelMap& m) override {
    note("bump");
    base::assignBump(m);
  }
  void assignRefraction(double i, const KvGiMaterialChannelMap& m) override {
    note("refraction");
    base::assignRefraction(i, m);
  }
  void assignTranslucence(double v) override {
    note("translucence");
    base::assignTranslucence(v);
  }
  void assignSelfIllumination(double v) override {
    note("selfIllumination");
    base::assignSelfIllumination(v);
  }
  void assignReflectivity(double v) override {
    note("reflectivity");
    base::assignReflectivity(v);
  }
  void assignIlluminationModel(IlluminationModel v) override {
    note("illuminationModel");
    base::assignIlluminationModel(v);
  }
  void assignChannelFlags(ChannelFlags v) override {
    note("channelFlags");
    base::assignChannelFlags(v);
  }
  void assignMode(Mode v) override {
    note("mode");
    base::assignMode(v);
  }
  void assignColorBleedScale(double v) override {
    note("colorBleedScale");
    base::assignColorBleedScale(v);
  }
  void assignIndirectBumpScale(double v) override {
    note("indirectBumpScale");
    base::assignIndirectBumpScale(v);
  }
  void assignReflectanceScale(double v) override {
    note("reflectanceScale");
    base::assignReflectanceScale(v);
  }
  void assignTransmittanceScale(double v) override {
    note("transmittanceScale");
    base::assignTransmittanceScale(v);
  }
  void assignTwoSided(bool v) override {
    note("twoSided");
    base::assignTwoSided(v);
  }
  void assignLuminanceMode(LuminanceMode v) override {
    note("luminanceMode");
    base::assignLuminanceMode(v);
  }
  void assignLuminance(double v) override {
    note("luminance");
    base::assignLuminance(v);
  }
  void assignNormalMap(const KvGiMaterialChannelMap& m, int32_t method, double s) override {
    note("normalMap");
    base::assignNormalMap(m, method, s);
  }
  void assignGlobalIllumination(GlobalIlluminationMode v) override {
    note("globalIllumination");
    base::assignGlobalIllumination(v);
  }
  void assignFinalGather(FinalGatherMode v) override {
    note("finalGather");
    base::assignFinalGather(v);
  }
  void assignFurtherColorA(const KvGiMaterialColor& c, const KvGiMaterialChannelMap& m) override {
    note("furtherColorA");
    base::assignFurtherColorA(c, m);
  }
  void assignFurtherColorB(const KvGiMaterialColor& c) override {
    note("furtherColorB");
    base::assignFurtherColorB(c);
  }
  void assignFurtherColorC(const KvGiMaterialColor& c) override {
    note("furtherColorC");
    base::assignFurtherColorC(c);
  }
  void assignFurtherColorD(const KvGiMaterialColor& c) override {
    note("furtherColorD");
    base::assignFurtherColorD(c);
  }
  void assignFurtherColorE(const KvGiMaterialColor& c) override {
    note("furtherColorE");
    base::assignFurtherColorE(c);
  }
  void assignFurtherRealF(double v) override {
    note("furtherRealF");
    base::assignFurtherRealF(v);
  }
  void assignFurtherIntegerG(int32_t v) override {
    note("furtherIntegerG");
    base::assignFurtherIntegerG(v);
  }
  void assignFurtherRealsH(double a, double b) override {
    note("furtherRealsH");
    base::assignFurtherRealsH(a, b);
  }
  void assignFurtherRealI(double v) override {
    note("closingFactor");
    base::assignFurtherRealI(v);
  }

 private:
  using base = KvGiMaterialTraitsTaker;
  void note(const char* what) { calls.emplace_back(what); }
};

// Drawing a material hands every property to the material traits, in the interface's order,
// live maps rather than the filed ones, and closes with the factor of the global material.
TEST_F(Material, DrawingHandsEveryPropertyToTheMaterialTraitsInOrder) {
  const KvDbObjectId id = fullMaterial();
  const auto m = open(id, KvDb::openForWriting);
  KvGiMaterialChannelMap normal = fileMap(u"normal.png", 2, 2);
  m->putNormalMap(normal, 2, 0.25);
  m->putIndirectBumpScale(11.0);
  m->putReflectanceScale(12.5);
  m->putTransmittanceScale(13.5);
  m->putLuminanceMode(2);
  m->putGlobalIlluminationMode(1);
  // The filed forms differ from the live ones, as after a conversion before a save.
  for (auto& filed : data(m.get()).filed)
    filed = fileMap(u"filed.png", 9, 9);

  RecordingMaterialTraits traits;
  m->applyTraits(&traits);
  const std::vector<std::string> order = {"ambient",
                                          "diffuse",
                                          "specular",
                                          "reflection",
                                          "opacity",
                                          "bump",
                                          "refraction",
                                          "translucence",
                                          "selfIllumination",
                                          "reflectivity",
                                          "illuminationModel",
                                          "channelFlags",
                                          "mode",
                                          "colorBleedScale",
                                          "indirectBumpScale",
                                          "reflectanceScale",
                                          "transmittanceScale",
                                          "twoSided",
                                          "luminanceMode",
                                          "luminance",
                                          "normalMap",
                                          "globalIllumination",
                                          "finalGather",
                                          "closingFactor"};
  EXPECT_EQ(traits.calls, order);

  const KvGiMaterialTraitsData& got = traits.data();
  EXPECT_EQ(got.ambientColor.method, 1);
  EXPECT_EQ(got.ambientColor.factor, 0.5);
  EXPECT_EQ(got.ambientColor.color.color(), 0xC2112233u);
  EXPECT_EQ(got.diffuseColor.method, 2);
  EXPECT_EQ(got.specularColor.factor, 0.75);
  const KvDbMaterialImpl& d = data(m.get());
  // The very texture of the live map reaches the traits, not a copy.
  EXPECT_EQ(got.diffuseMap.texture(), d.live[KvDbMaterial::kDiffuse].texture());
  const struct {
    const char* what;
    const KvGiMaterialChannelMap& handed;
    const char16_t* file;
    int32_t tiling;
  } maps[] = {{"specular", got.specularMap, u"spec.png", 2},
              {"reflection", got.reflectionMap, u"refl.png", 3},
              {"opacity", got.opacityMap, u"op.png", 1},
              {"bump", got.bumpMap, u"bump.png", 2},
              {"refraction", got.refractionMap, u"refr.png", 5},
              {"normal", got.normalMap, u"normal.png", 2}};
  for (const auto& c : maps) {
    EXPECT_EQ(c.handed.sourceFileName(), KvString(c.file)) << c.what;
    EXPECT_EQ(c.handed.mapper.uTiling, c.tiling) << c.what;
  }
  const struct {
    const char* what;
    double handed, expected;
  } reals[] = {{"gloss", got.specularGloss, 0.8},
               {"opacity", got.opacityPercentage, 0.4},
               {"refraction index", got.refractionIndex, 1.3},
               {"translucence", got.translucence, 0.1},
               {"self-illumination", got.selfIllumination, 0.2},
               {"reflectivity", got.reflectivity, 0.3},
               {"colour bleed", got.colorBleedScale, 50.0},
               {"indirect bump", got.indirectBumpScale, 11.0},
               {"reflectance", got.reflectanceScale, 12.5},
               {"transmittance", got.transmittanceScale, 13.5},
               {"luminance", got.luminance, 12.0},
               {"normal strength", got.normalMapStrength, 0.25},
               {"closing factor", got.furtherRealI, 0.96}};
  for (const auto& c : reals)
    EXPECT_EQ(c.handed, c.expected) << c.what;
  const struct {
    const char* what;
    int64_t handed, expected;
  } whole[] = {{"mode", got.mode, 1},
               {"channel flags", int64_t(got.channelFlags), 0x3F},
               {"illumination model", got.illuminationModel, 1},
               {"two-sided", got.twoSided, 0},
               {"luminance mode", got.luminanceMode, 2},
               {"normal method", got.normalMapMethod, 2},
               {"global illumination", got.globalIllumination, 1},
               {"final gather", got.finalGather, 1}};
  for (const auto& c : whole)
    EXPECT_EQ(c.handed, c.expected) << c.what;
}

// Only the drawing's global material closes with -0.1; a material's own flags follow from the
// standard material it is.
TEST_F(Material, ClosingFactorAndFlagsFollowTheStandardMaterial) {
  const struct {
    const char16_t* name;
    double factor;
    uint32_t flags;
  } cases[] = {{u"Global", -0.1, 0},
               {u"ByLayer", 0.96, 0x40000},
               {u"ByBlock", 0.96, 0x20000},
               {nullptr, 0.96, 0}};
  for (const auto& c : cases) {
    const auto m =
        c.name ? KvDbMaterial::cast(materials()->openFor(KvString(c.name)).get()) : newMaterial();
    ASSERT_NE(m.get(), nullptr);
    RecordingMaterialTraits traits;
    traits.data().furtherRealI = 7.0;
    const std::string label = c.name ? KvString(c.name).toAnsi() : "own";
    EXPECT_EQ(m->applyTraits(&traits), c.flags) << label;
    EXPECT_EQ(traits.data().furtherRealI, c.factor) << label;
    ASSERT_FALSE(traits.calls.empty()) << label;
    EXPECT_EQ(traits.calls.back(), "closingFactor") << label;
  }
}

TEST_F(Material, TheCurrentMaterialCannotBeErased) {
  const KvDbObjectId byLayer = materials()->idFor(KvString(u"ByLayer"));
  const KvDbObjectId byBlock = materials()->idFor(KvString(u"ByBlock"));
  EXPECT_EQ(byLayer.openOrThrow(KvDb::openForWriting)->setErased(true), eCannotBeErasedByCaller);
  EXPECT_FALSE(byLayer.objectErased());
  EXPECT_EQ(byBlock.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
}

TEST_F(Material, NameIsTheDictionaryKey) {
  KvSmartPtr<KvDbMaterial> m = KvDbMaterial::createInstance();
  m->putName(KvString(u"Stored"));
  EXPECT_EQ(m->fetchName(), KvString(u"Stored"));
  materials()->store(KvString(u"Brass"), m.get());
  EXPECT_EQ(m->fetchName(), KvString(u"Brass"));
  EXPECT_EQ(m->putName(KvString(u"")), eInvalidKey);
  EXPECT_TRUE(materials()->hasKey(KvString(u"Brass")));
  EXPECT_EQ(m->putName(KvString(u"Copper")), eOk);
  EXPECT_TRUE(materials()->hasKey(KvString(u"Copper")));
}

TEST_F(Material, ANewMaterialReadsBackEveryDefault) {
  const auto m = newMaterial();
  const KvDbMaterialImpl& d = data(m.get());
  const struct {
    const char* what;
    double got, expected;
  } reals[] = {{"gloss", d.gloss, 0.5},
               {"opacity", d.opacity, 1.0},
               {"refraction index", d.refractionIndex, 1.0},
               {"translucence", d.translucence, 0.0},
               {"self-illumination", d.selfIllumination, 0.0},
               {"reflectivity", d.reflectivity, 0.0},
               {"colour bleed scale", d.colorBleedScale, 100.0},
               {"indirect bump scale", d.indirectBumpScale, 100.0},
               {"reflectance scale", d.reflectanceScale, 100.0},
               {"transmittance scale", d.transmittanceScale, 100.0},
               {"luminance", d.luminance, 0.0},
               {"normal map strength", d.normalMapStrength, 1.0}};
  for (const auto& c : reals)
    EXPECT_EQ(c.got, c.expected) << c.what;
  const struct {
    const char* what;
    int64_t got, expected;
  } whole[] = {{"mode", d.mode, 0},
               {"channel flags", d.channelFlags, 127},
               {"illumination model", d.illuminationModel, 0},
               {"two-sided", d.twoSided, 1},
               {"luminance mode", d.luminanceMode, 0},
               {"normal map method", d.normalMapMethod, 0},
               {"anonymous", d.anonymous, 0},
               {"global illumination mode", d.globalIlluminationMode, 3},
               {"final gather mode", d.finalGatherMode, 3},
               {"advanced properties set", d.advancedSet, 0}};
  for (const auto& c : whole)
    EXPECT_EQ(c.got, c.expected) << c.what;
  EXPECT_TRUE(d.name.isEmpty());
  EXPECT_TRUE(d.description.isEmpty());
  const KvGiMaterialColor black{0, 1.0, KvCmEntityColor(0xC2000000)};
  EXPECT_EQ(d.ambient, black);
  EXPECT_EQ(d.diffuse, black);
  EXPECT_EQ(d.specular, black);
  std::vector<const KvGiMaterialChannelMap*> maps{&d.normalMap};
  for (int c = 0; c < KvDbMaterial::kChannelCount; ++c) {
    maps.push_back(&d.live[size_t(c)]);
    maps.push_back(&d.filed[size_t(c)]);
  }
  for (size_t i = 0; i < maps.size(); ++i) {
    SCOPED_TRACE(i);
    const KvGiMaterialChannelMap& map = *maps[i];
    EXPECT_EQ(map.source(), 1);
    EXPECT_EQ(map.blendFactor, 1.0);
    EXPECT_EQ(map.mapper.projection, 1);
    EXPECT_EQ(map.mapper.uTiling, 1);
    EXPECT_EQ(map.mapper.vTiling, 1);
    EXPECT_EQ(map.mapper.autoTransform, 1);
    EXPECT_TRUE(map.mapper.transform.isEqualTo(KvGeMatrix3d(), 0.0));
    EXPECT_EQ(map.texture(), nullptr);
  }
}

TEST_F(Material, ClassServicesRefuseASecondRegistrationAndAMissingOne) {
  EXPECT_EQ(errorRaisedBy([] { KvDbMaterial::registerClass(); }), eExtendedError);
  const auto m = newMaterial();
  const KvRxObjectPtr own(m->extensionFor(KvDbMaterial::staticClass()), kvAdopt);
  EXPECT_EQ(own.get(), m.get());
  const KvRxObjectPtr made = KvDbMaterial::pseudoConstructor();
  EXPECT_EQ(made->referenceCount(), 1);
  EXPECT_EQ(m->readR12DxfFields(*KvDbAsciiDxfFilerImpl::createInstance()), eNotApplicable);
  KvDbMaterial::unregisterClass();
  EXPECT_EQ(errorRaisedBy([] { KvDbMaterial::unregisterClass(); }), eNotInitializedYet);
  EXPECT_EQ(errorRaisedBy([] { KvDbMaterial::createInstance(); }), eNotInitializedYet);
  KvDbMaterial::registerClass();
  EXPECT_TRUE(KvDbMaterial::createInstance());
}

// Each setter stores what it is given, without a range test, and only the advanced ones mark
// the advanced properties as set; a setter needs the object open for write, a getter open at all.
TEST_F(Material, EverySetterStoresItsValueAndOnlyTheAdvancedOnesMarkIt) {
  using M = KvDbMaterial;
  const KvGiMaterialChannelMap map = fileMap(u"given.png", 3, 4);
  const KvGiMaterialColor color{1, 0.25, KvCmEntityColor(0xC2102030)};
  const struct {
    const char* what;
    bool advanced;
    std::function<void(M&)> put;
    std::function<bool(const M&)> stored;
  } cases[] = {
      {"description", false, [](M& m) { m.putDescription(KvString(u"d")); },
       [](const M& m) { return m.fetchDescription() == KvString(u"d"); }},
      {"ambient", false, [&](M& m) { m.putAmbient(color); },
       [&](const M& m) { return m.fetchAmbient() == color; }},
      {"diffuse", false, [&](M& m) { m.putDiffuse(color, map); },
       [&](const M& m) {
         KvGiMaterialColor c;
         KvGiMaterialChannelMap got;
         m.fetchDiffuse(c, got);
         return c == color && got == map;
       }},
      {"specular", false, [&](M& m) { m.putSpecular(color, map, 7.0); },
       [&](const M& m) {
         KvGiMaterialColor c;
         KvGiMaterialChannelMap got;
         double gloss = 0;
         m.fetchSpecular(c, got, gloss);
         return c == color && got == map && gloss == 7.0 && m.fetchGloss() == 7.0;
       }},
      {"reflection", false, [&](M& m) { m.putReflection(map); },
       [&](const M& m) { return m.fetchReflection() == map; }},
      {"opacity", false, [&](M& m) { m.putOpacity(-2.0, map); },
       [&](const M& m) {
         double v = 0;
         KvGiMaterialChannelMap got;
         m.fetchOpacity(v, got);
         return v == -2.0 && got == map;
       }},
      {"bump", false, [&](M& m) { m.putBump(map); },
       [&](const M& m) { return m.fetchBump() == map; }},
      {"refraction", false, [&](M& m) { m.putRefraction(9.0, map); },
       [&](const M& m) {
         double v = 0;
         KvGiMaterialChannelMap got;
         m.fetchRefraction(v, got);
         return v == 9.0 && got == map;
       }},
      {"translucence", false, [](M& m) { m.putTranslucence(5.0); },
       [](const M& m) { return m.fetchTranslucence() == 5.0; }},
      {"self-illumination", false, [](M& m) { m.putSelfIllumination(5.0); },
       [](const M& m) { return m.fetchSelfIllumination() == 5.0; }},
      {"reflectivity", false, [](M& m) { m.putReflectivity(5.0); },
       [](const M& m) { return m.fetchReflectivity() == 5.0; }},
      {"mode", false, [](M& m) { m.putMode(-7); }, [](const M& m) { return m.fetchMode() == -7; }},
      {"channel flags", false, [](M& m) { m.putChannelFlags(0x1000); },
       [](const M& m) { return m.fetchChannelFlags() == 0x1000; }},
      {"illumination model", false, [](M& m) { m.putIlluminationModel(9); },
       [](const M& m) { return m.fetchIlluminationModel() == 9; }},
      {"gloss", false, [](M& m) { m.putGloss(2.0); },
       [](const M& m) { return m.fetchGloss() == 2.0; }},
      {"normal map", false, [&](M& m) { m.putNormalMap(map, 4, 0.5); },
       [&](const M& m) {
         KvGiMaterialChannelMap got;
         int32_t method = 0;
         double strength = 0;
         m.fetchNormalMap(got, method, strength);
         return got == map && method == 4 && strength == 0.5;
       }},
      {"colour bleed scale", true, [](M& m) { m.putColorBleedScale(-1.0); },
       [](const M& m) { return m.fetchColorBleedScale() == -1.0; }},
      {"indirect bump scale", true, [](M& m) { m.putIndirectBumpScale(-1.0); },
       [](const M& m) { return m.fetchIndirectBumpScale() == -1.0; }},
      {"reflectance scale", true, [](M& m) { m.putReflectanceScale(-1.0); },
       [](const M& m) { return m.fetchReflectanceScale() == -1.0; }},
      {"transmittance scale", true, [](M& m) { m.putTransmittanceScale(-1.0); },
       [](const M& m) { return m.fetchTransmittanceScale() == -1.0; }},
      {"two-sided", true, [](M& m) { m.putTwoSided(false); },
       [](const M& m) { return !m.fetchTwoSided(); }},
      {"luminance mode", true, [](M& m) { m.putLuminanceMode(6); },
       [](const M& m) { return m.fetchLuminanceMode() == 6; }},
      {"luminance", true, [](M& m) { m.putLuminance(3.0); },
       [](const M& m) { return m.fetchLuminance() == 3.0; }},
      {"anonymous", true, [](M& m) { m.putAnonymous(true); },
       [](const M& m) { return m.fetchAnonymous(); }},
      {"global illumination mode", true, [](M& m) { m.putGlobalIlluminationMode(0); },
       [](const M& m) { return m.fetchGlobalIlluminationMode() == 0; }},
      {"final gather mode", true, [](M& m) { m.putFinalGatherMode(0); },
       [](const M& m) { return m.fetchFinalGatherMode() == 0; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KvDbObjectId id;
    newMaterial(&id);
    {
      const auto readOnly = open(id);
      EXPECT_EQ(errorRaisedBy([&] { c.put(*readOnly); }), eNotOpenForWrite);
    }
    {
      const auto m = open(id, KvDb::openForWriting);
      c.put(*m);
      EXPECT_TRUE(c.stored(*m));
      EXPECT_EQ(data(m.get()).advancedSet, c.advanced);
      // Right after a channel is set its filed form is the live one.
      for (int ch = 0; ch < KvDbMaterial::kChannelCount; ++ch)
        EXPECT_TRUE(data(m.get()).filed[size_t(ch)] == data(m.get()).live[size_t(ch)]) << ch;
    }
    const auto m = open(id);
    KvDbObjectImpl::of(m.get())->applyOpenMode(KvDb::kNotOpen);
    struct Reopen {
      KvDbObjectImpl* impl;
      ~Reopen() { impl->applyOpenMode(KvDb::openForReading); }
    } reopen{KvDbObjectImpl::of(m.get())};
    EXPECT_EQ(errorRaisedBy([&] { c.stored(*m); }), eNotOpenForRead);
  }
}

// The key comes from the owning dictionary alone: one that does not hold the material names
// nothing. A refused rename keeps the new name all the same.
TEST_F(Material, ARefusedRenameKeepsTheStoredNameAndAForeignDictionaryNamesNothing) {
  KvSmartPtr<KvDbMaterial> m = KvDbMaterial::createInstance();
  materials()->store(KvString(u"Brass"), m.get());
  EXPECT_EQ(m->putName(KvString(u"")), eInvalidKey);
  EXPECT_TRUE(data(m.get()).name.isEmpty());
  EXPECT_EQ(m->putName(KvString(u"ByLayer")), eInvalidKey);
  EXPECT_EQ(data(m.get()).name, KvString(u"ByLayer"));
  EXPECT_EQ(materials()->idFor(KvString(u"Brass")), m->id());
  materials()->removeKey(KvString(u"Brass"));
  EXPECT_EQ(m->fetchName(), KvString());
}

// Only erasing is refused for the current material; bringing it back never is.
TEST_F(Material, UnerasingIsNeverRefused) {
  const auto current = open(database->fetchCMATERIAL());
  EXPECT_EQ(current->eraseHook(true), eCannotBeErasedByCaller);
  EXPECT_EQ(current->eraseHook(false), eOk);
}

// What ensuring finds is used as it stands; something else in the place of the dictionary is
// refused.
TEST_F(Material, EnsuringKeepsWhatItFindsAndRefusesAnotherKindOfDictionary) {
  KvDbObjectId kept;
  {
    const KvDbDictionaryPtr notAMaterial = KvDbDictionary::createInstance();
    const KvDbDictionaryPtr d = materials();
    d->removeKey(KvString(u"Global")).openOrThrow(KvDb::openForWriting)->setErased(true);
    kept = d->store(KvString(u"Global"), notAMaterial.get());
  }
  kvdbEnsureStandardMaterials(database.get());
  EXPECT_EQ(materials()->idFor(KvString(u"Global")), kept);
  EXPECT_EQ(materials()->entryCount(), 3);

  {
    const KvDbDictionaryPtr named = KvDbDictionary::cast(
        database->namedObjectsDictionaryId().openOrThrow(KvDb::openForWriting).get());
    named->removeKey(KvString(u"ACAD_MATERIAL")).openOrThrow(KvDb::openForWriting)->setErased(true);
    KvDbObjectId other;
    newMaterial(&other);
    named->store(KvString(u"ACAD_MATERIAL"), other.openOrThrow(KvDb::openForWriting).get());
  }
  EXPECT_EQ(errorRaisedBy([&] { kvdbEnsureStandardMaterials(database.get()); }),
            eNotThatKindOfClass);
}

void expectSameMaps(const KvDbMaterialImpl& a, const KvDbMaterialImpl& b) {
  for (int c = 0; c < KvDbMaterial::kChannelCount; ++c)
    EXPECT_TRUE(a.live[size_t(c)] == b.live[size_t(c)]) << "channel " << c;
}

TEST_F(Material, DwgFilesCarryWhatTheirVersionHolds) {
  const KvDbObjectId sourceId = fullMaterial();
  const struct {
    KvDb::DwgVersion version;
    bool newFields;
  } cases[] = {{KvDb::kDwgAC1018, false}, {KvDb::kDwgAC1021, true}, {KvDb::kDwgAC1032, true}};
  for (const auto& c : cases) {
    KvDbObjectId copyId;
    newMaterial(&copyId);
    copyDwg<KvDwgFileStream>(sourceId, copyId, c.version);
    const KvDbMaterialImpl& s = data(open(sourceId).get());
    const KvDbMaterialImpl& d = data(open(copyId).get());
    EXPECT_EQ(d.description, s.description);
    EXPECT_EQ(d.ambient, s.ambient);
    EXPECT_EQ(d.specular.factor, s.specular.factor);
    EXPECT_EQ(d.gloss, s.gloss);
    EXPECT_EQ(d.refractionIndex, s.refractionIndex);
    EXPECT_EQ(d.translucence, c.newFields ? 0.1 : 0.0);
    EXPECT_EQ(d.channelFlags, c.newFields ? 0x3F : 127);
    // Files carry neither the advanced properties nor a V tiling.
    EXPECT_EQ(d.luminance, 0.0);
    EXPECT_FALSE(d.advancedSet);
    EXPECT_EQ(d.filed[KvDbMaterial::kBump].mapper.vTiling, 2);
    EXPECT_EQ(d.filed[KvDbMaterial::kBump].sourceFileName(), KvString(u"bump.png"));
    EXPECT_TRUE(sameTexture(d.filed[KvDbMaterial::kDiffuse].texture(), wood())) << c.version;
    EXPECT_EQ(d.filed[KvDbMaterial::kSpecular].mapper.transform.entry[0][3], 7.0);
  }
  KvDbObjectId copyId;
  newMaterial(&copyId);
  copyDwg<KvDwgStream>(sourceId, copyId, KvDb::kDwgAC1032);
  const KvDbMaterialImpl& s = data(open(sourceId).get());
  const KvDbMaterialImpl& d = data(open(copyId).get());
  expectSameMaps(s, d);
  EXPECT_EQ(d.luminance, 12.0);
  EXPECT_EQ(d.colorBleedScale, 50.0);
  EXPECT_FALSE(d.twoSided);
  EXPECT_EQ(d.finalGatherMode, 1);
  EXPECT_TRUE(d.advancedSet);
}

TEST_F(Material, DefaultMaterialWritesOnlyWhatDiffersFromTheDefaults) {
  KvDbObjectId id;
  newMaterial(&id);
  EXPECT_EQ(codesOf(groupsAfterMarker(writeDxf(id, KvDb::kDwgAC1032), "AcDbMaterial")),
            (std::vector<int>{1, 72, 273, 94}));
  EXPECT_EQ(codesOf(groupsAfterMarker(writeDxf(id, KvDb::kDwgAC1018), "AcDbMaterial")),
            (std::vector<int>{1, 273}));
}

// A transform counts as the identity within 1e-10 per element, and is then left out.
TEST_F(Material, DxfTransformIsLeftOutOnlyWithinTheTolerance) {
  const struct {
    double offset;
    size_t groups;
  } cases[] = {{0.0, 0}, {1e-12, 0}, {1e-9, 16}, {0.25, 16}};
  for (const auto& c : cases) {
    KvDbObjectId id;
    KvGiMaterialChannelMap map;
    map.mapper.transform.entry[1][2] = c.offset;
    newMaterial(&id)->putBump(map);
    size_t written = 0;
    for (const auto& g : groupsAfterMarker(writeDxf(id, KvDb::kDwgAC1032), "AcDbMaterial"))
      if (g.first == 144) ++written;
    EXPECT_EQ(written, c.groups) << c.offset;
  }
}

// Groups a file gives for the diffuse map, read after the ones a default material writes.
TEST_F(Material, DxfFileReadsBrokenTransformsAndRepeatedTilings) {
  const struct {
    const char* what;
    std::vector<std::pair<int, std::string>> groups;
    double element01;  // of the diffuse transform read
    int32_t uTiling, vTiling, projection;
  } cases[] = {
      {"complete transform",
       {{43, "1"},
        {43, "2"},
        {43, "0"},
        {43, "0"},
        {43, "0"},
        {43, "1"},
        {43, "0"},
        {43, "0"},
        {43, "0"},
        {43, "0"},
        {43, "1"},
        {43, "0"},
        {43, "0"},
        {43, "0"},
        {43, "0"},
        {43, "1"}},
       2.0,
       1,
       1,
       1},
      // The group that broke the run is read for what it is.
      {"broken transform", {{43, "1"}, {43, "2"}, {43, "0"}, {73, "4"}, {43, "0"}}, 0.0, 1, 1, 4},
      // A file never holds a V tiling: the second 74 is another U tiling.
      {"tiling twice", {{74, "2"}, {74, "5"}}, 0.0, 5, 5, 1},
      {"tiling once", {{74, "3"}}, 0.0, 3, 3, 1},
  };
  for (const auto& c : cases) {
    KvDbObjectId id;
    newMaterial(&id);
    std::string text = writeDxf(id, KvDb::kDwgAC1032);
    std::string extra;
    for (const auto& g : c.groups)
      extra += std::to_string(g.first) + "\n" + g.second + "\n";
    const size_t end = text.rfind("EOF");
    ASSERT_NE(end, std::string::npos);
    const size_t zero = text.rfind('\n', text.rfind('\n', end) - 1);
    text.insert(zero + 1, extra);
    KvDbObjectId readId;
    newMaterial(&readId);
    ASSERT_EQ(readDxf(readId, text, KvDb::kDwgAC1032), eOk) << c.what;
    const KvGiMaterialChannelMap& got = data(open(readId).get()).filed[KvDbMaterial::kDiffuse];
    EXPECT_EQ(got.mapper.transform.entry[0][1], c.element01) << c.what;
    EXPECT_EQ(got.mapper.transform.entry[0][0], 1.0) << c.what;
    EXPECT_EQ(got.mapper.uTiling, c.uTiling) << c.what;
    EXPECT_EQ(got.mapper.vTiling, c.vTiling) << c.what;
    EXPECT_EQ(got.mapper.projection, c.projection) << c.what;
  }
}

TEST_F(Material, DxfFilesCarryTheFiledMapsAndTheDiffuseTexture) {
  const KvDbObjectId sourceId = fullMaterial();
  const std::string text = writeDxf(sourceId, KvDb::kDwgAC1032);
  KvDbObjectId copyId;
  newMaterial(&copyId);
  ASSERT_EQ(readDxf(copyId, text, KvDb::kDwgAC1032), eOk);
  const KvDbMaterialImpl& s = data(open(sourceId).get());
  const KvDbMaterialImpl& d = data(open(copyId).get());
  EXPECT_EQ(d.description, s.description);
  EXPECT_EQ(d.ambient, s.ambient);
  EXPECT_EQ(d.diffuse.method, 2);
  EXPECT_EQ(d.gloss, 0.8);
  EXPECT_EQ(d.opacity, 0.4);
  EXPECT_EQ(d.translucence, 0.1);
  EXPECT_EQ(d.reflectivity, 0.3);
  EXPECT_EQ(d.mode, 1);
  EXPECT_TRUE(sameTexture(d.filed[KvDbMaterial::kDiffuse].texture(), wood()));
  for (int c = KvDbMaterial::kSpecular; c < KvDbMaterial::kChannelCount; ++c) {
    KvGiMaterialChannelMap expected = s.filed[size_t(c)];
    expected.mapper.vTiling = expected.mapper.uTiling;
    EXPECT_TRUE(d.filed[size_t(c)] == expected) << "channel " << c;
  }
}

TEST_F(Material, TexturesTilingsAndAdvancedPropertiesSurviveASave) {
  const struct { KvDb::DwgVersion version; } cases[] = {{KvDb::kDwgAC1018}, {KvDb::kDwgAC1032}};
  for (const auto& c : cases) {
    KvDbObjectId sourceId = fullMaterial();
    {
      const auto m = open(sourceId, KvDb::openForWriting);
      m->putSpecular({}, textureMap(marble()), 0.8);
      KvDbObjectImpl::of(m.get())->downgradeForSave(m.get(), 0, c.version);
      EXPECT_NE(kvdbExtensionRecord(m.get(), KvString(u"SPECULAR"), false).get(), nullptr);
      EXPECT_NE(kvdbExtensionRecord(m.get(), KvString(u"BUMPTILE"), false).get(), nullptr);
      EXPECT_EQ(kvdbExtensionRecord(m.get(), KvString(u"SPECULARTILE"), false).get(), nullptr);
      EXPECT_NE(kvdbExtensionRecord(m.get(), KvString(u"ADVMATERIAL"), false).get(), nullptr);
      EXPECT_EQ(kvdbExtensionRecord(m.get(), KvString(u"DIFFUSE"), false).get(), nullptr);
      EXPECT_EQ(data(m.get()).filed[KvDbMaterial::kSpecular].source(), 1);
      EXPECT_EQ(
          kvdbExtensionRecord(m.get(), KvString(u"ACAD_XREC_ROUNDTRIP"), false).get() != nullptr,
          c.version == KvDb::kDwgAC1018);
    }
    KvDbObjectId copyId;
    newMaterial(&copyId);
    copyDwg<KvDwgFileStream>(sourceId, copyId, c.version);
    const auto copy = open(copyId, KvDb::openForWriting);
    KvDbObjectImpl::of(copy.get())->upgradeAfterLoad(copy.get(), 0, c.version);
    const KvDbMaterialImpl& s = data(open(sourceId).get());
    const KvDbMaterialImpl& d = data(copy.get());
    expectSameMaps(s, d);
    EXPECT_EQ(d.translucence, 0.1) << c.version;
    EXPECT_EQ(d.channelFlags, 0x3F);
    EXPECT_EQ(d.mode, 1);
    EXPECT_EQ(d.luminance, 12.0);
    EXPECT_FALSE(d.twoSided);
    EXPECT_TRUE(d.advancedSet);
    EXPECT_TRUE(copy->extensionDictionaryId().isNull()) << c.version;
  }
}

// Which records a save leaves in the extension dictionary, by what the material holds, the
// version and the round-trip setting.
TEST_F(Material, SaveWritesOnlyTheRecordsTheMaterialNeeds) {
  KvTestHostAppServices host;
  auto* const ownHost = database->databaseImpl()->hostServices_;
  database->databaseImpl()->hostServices_ = &host;
  enum Setup { kPlain, kLuminance, kBumpTiling, kEqualTiling, kGenericDiffuse, kWoodDiffuse };
  const struct {
    const char* what;
    Setup setup;
    KvDb::DwgVersion version;
    bool roundTrip;
    std::vector<const char16_t*> keys;
    size_t advancedItems;
  } cases[] = {
      {"defaults", kPlain, KvDb::kDwgAC1032, true, {}, 0},
      {"luminance set", kLuminance, KvDb::kDwgAC1032, true, {u"ADVMATERIAL"}, 10},
      {"bump tilings differ", kBumpTiling, KvDb::kDwgAC1032, true, {u"BUMPTILE"}, 0},
      {"bump tilings equal", kEqualTiling, KvDb::kDwgAC1032, true, {}, 0},
      {"generic diffuse", kGenericDiffuse, KvDb::kDwgAC1032, true, {u"DIFFUSE"}, 0},
      {"wood diffuse in the stream", kWoodDiffuse, KvDb::kDwgAC1021, true, {}, 0},
      {"2004 with round trip", kPlain, KvDb::kDwgAC1018, true, {u"ACAD_XREC_ROUNDTRIP"}, 0},
      {"2004 without round trip", kPlain, KvDb::kDwgAC1018, false, {}, 0},
      {"Release 12 holds no records", kBumpTiling, KvDb::kDwgAC1009, true, {}, 0},
  };
  const std::vector<const char16_t*> every = {u"ADVMATERIAL",        u"BUMPTILE", u"DIFFUSE",
                                              u"DIFFUSETILE",        u"SPECULAR", u"BUMP",
                                              u"ACAD_XREC_ROUNDTRIP"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host.assignSAVEROUNDTRIP(c.roundTrip);
    KvDbObjectId id;
    const auto m = newMaterial(&id);
    KvGiMaterialChannelMap map;
    switch (c.setup) {
      case kLuminance:
        m->putLuminance(3.0);
        break;
      case kBumpTiling:
      case kEqualTiling:
        map.mapper.uTiling = 2;
        map.mapper.vTiling = c.setup == kBumpTiling ? 3 : 2;
        m->putBump(map);
        break;
      case kGenericDiffuse:
        m->putDiffuse({}, textureMap(generic()));
        break;
      case kWoodDiffuse:
        m->putDiffuse({}, textureMap(wood()));
        break;
      case kPlain:
        break;
    }
    KvDbObjectImpl::of(m.get())->downgradeForSave(m.get(), 0, c.version);
    for (const char16_t* key : every) {
      const bool expected = std::find_if(c.keys.begin(), c.keys.end(), [key](const char16_t* k) {
                              return KvString(k) == KvString(key);
                            }) != c.keys.end();
      EXPECT_EQ(kvdbExtensionRecord(m.get(), KvString(key), false).get() != nullptr, expected)
          << KvString(key).toAnsi();
    }
    if (c.advancedItems) {
      size_t items = 0;
      for (KvResBufPtr item = kvdbExtensionRecord(m.get(), KvString(u"ADVMATERIAL"), false)
                                  ->dataChain(database.get());
           item; item = item->nextInChain())
        ++items;
      EXPECT_EQ(items, c.advancedItems);
    }
    // A diffuse wood texture stays in the stream from 2007 on.
    if (c.setup == kWoodDiffuse) EXPECT_EQ(data(m.get()).filed[KvDbMaterial::kDiffuse].source(), 2);
  }
  database->databaseImpl()->hostServices_ = ownHost;
}

TEST_F(Material, WithoutRoundTripTheOlderFieldsFallBackToDefaults) {
  KvDbObjectId sourceId = fullMaterial();
  {
    const auto m = open(sourceId, KvDb::openForWriting);
    // A broken chain is left in place and the other records still apply.
    KvResBufPtr head, tail;
    tail = kvdbAppendItem(head, tail, KvResBuf::createWithString(102, u"MATERIAL"));
    kvdbAppendItem(head, tail, KvResBuf::createWithReal(148, 0.7));
    KvDbObjectImpl::of(m.get())->downgradeForSave(m.get(), 0, KvDb::kDwgAC1032);
    kvdbExtensionRecord(m.get(), KvString(u"ACAD_XREC_ROUNDTRIP"), true)
        ->storeResBufChain(head.get(), database.get());
  }
  KvDbObjectId copyId;
  newMaterial(&copyId);
  copyDwg<KvDwgFileStream>(sourceId, copyId, KvDb::kDwgAC1018);
  const auto copy = open(copyId, KvDb::openForWriting);
  KvDbObjectImpl::of(copy.get())->upgradeAfterLoad(copy.get(), 0, KvDb::kDwgAC1018);
  EXPECT_EQ(data(copy.get()).translucence, 0.7);
  EXPECT_EQ(data(copy.get()).luminance, 12.0);
  EXPECT_NE(kvdbExtensionRecord(copy.get(), KvString(u"ACAD_XREC_ROUNDTRIP"), false).get(),
            nullptr);
}

// Every texture kind in a diffuse and a non-diffuse channel, through a save and a load of each
// file form: what the stream cannot hold travels in the records and comes back.
TEST_F(Material, TexturesOfEveryKindSurviveFileRoundTrips) {
  const struct {
    const char* kind;
    KvGiMaterialChannelMap map;
  } maps[] = {
      {"image file", fileMap(u"brick.png", 2, 2)},
      {"wood", textureMap(wood())},
      {"marble", textureMap(marble())},
      {"generic", textureMap(generic())},
  };
  const struct {
    const char* form;
    KvDb::DwgVersion version;
    bool dxf;
  } forms[] = {
      {"DWG", KvDb::kDwgAC1015, false}, {"DWG", KvDb::kDwgAC1018, false},
      {"DWG", KvDb::kDwgAC1021, false}, {"DWG", KvDb::kDwgAC1032, false},
      {"DXF", KvDb::kDwgAC1018, true},  {"DXF", KvDb::kDwgAC1032, true},
  };
  for (const auto& m : maps) {
    for (const int channel : {int(KvDbMaterial::kDiffuse), int(KvDbMaterial::kRefraction)}) {
      for (const auto& f : forms) {
        SCOPED_TRACE(::testing::Message()
                     << m.kind << " in channel " << channel << ", " << f.form << " " << f.version);
        KvDbObjectId sourceId;
        {
          const auto source = newMaterial(&sourceId);
          if (channel == KvDbMaterial::kDiffuse)
            source->putDiffuse({}, m.map);
          else
            source->putRefraction(1.5, m.map);
          KvDbObjectImpl::of(source.get())
              ->downgradeForSave(source.get(), f.dxf ? 1 : 0, f.version);
        }
        KvDbObjectId copyId;
        newMaterial(&copyId);
        if (f.dxf)
          ASSERT_EQ(readDxf(copyId, writeDxf(sourceId, f.version), f.version), eOk);
        else
          copyDwg<KvDwgFileStream>(sourceId, copyId, f.version);
        const auto copy = open(copyId, KvDb::openForWriting);
        KvDbObjectImpl::of(copy.get())->upgradeAfterLoad(copy.get(), f.dxf ? 1 : 0, f.version);
        const KvGiMaterialChannelMap& read = data(copy.get()).live[size_t(channel)];
        EXPECT_TRUE(read == filedForm(m.map));
        if (genericOf(read) && genericOf(m.map)) {
          EXPECT_TRUE(kvdbTextureDefinition(*genericOf(read)) ==
                      filedForm(kvdbTextureDefinition(*genericOf(m.map))));
        }
        EXPECT_TRUE(copy->extensionDictionaryId().isNull());
      }
    }
  }
}

TEST_F(Material, CopiesKeepGenericTexturesInEveryChannel) {
  KvDbObjectId sourceId;
  {
    const auto source = newMaterial(&sourceId);
    source->putDiffuse({}, textureMap(generic()));
    source->putBump(textureMap(generic()));
  }
  KvDbObjectId copyId;
  newMaterial(&copyId);
  copyDwg<KvDwgStream>(sourceId, copyId, KvDb::kDwgAC1032);
  const KvDbMaterialImpl& d = data(open(copyId).get());
  EXPECT_TRUE(d.live[KvDbMaterial::kDiffuse] == filedForm(textureMap(generic())));
  EXPECT_TRUE(d.live[KvDbMaterial::kBump] == filedForm(textureMap(generic())));
}

// Undo and copies read into a material that already holds maps: a map read without a file
// name or texture ends without the one it held before, in every channel.
TEST_F(Material, ReadingAnUntexturedMapOverATexturedOneDropsTheTexture) {
  KvDbObjectId plainId;
  newMaterial(&plainId);
  const struct {
    const char* kind;
    KvGiMaterialChannelMap map;
  } kCases[] = {{"image file", fileMap(u"held.png", 2, 2)},
                {"wood", textureMap(wood())},
                {"marble", textureMap(marble())}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.kind);
    KvDbObjectId heldId;
    {
      const auto held = newMaterial(&heldId);
      held->putDiffuse({}, c.map);
      held->putBump(c.map);
    }
    copyDwg<KvDwgStream>(plainId, heldId, KvDb::kDwgAC1032);
    const KvDbMaterialImpl& d = data(open(heldId).get());
    for (int channel = 0; channel < KvDbMaterial::kChannelCount; ++channel) {
      EXPECT_EQ(d.live[size_t(channel)].texture(), nullptr) << "channel " << channel;
      EXPECT_TRUE(d.live[size_t(channel)] == KvGiMaterialChannelMap()) << "channel " << channel;
    }
  }
}

// The file groups that set the diffuse texture's colours and parameters change the filed map
// only: a texture it shares with the live map (and with whoever set it) is copied first.
TEST_F(Material, DiffuseTextureGroupsNeverChangeASharedTexture) {
  KvDbObjectId sourceId;
  {
    const KvSmartPtr<KvGiMaterialTexture> written = wood();
    static_cast<KvGiWoodTexture*>(written.get())->setParameter2(-8.0);
    newMaterial(&sourceId)->putDiffuse({}, textureMap(written));
  }
  // Without its kind group the texture's groups fall on what the target's diffuse map holds.
  const std::string written = writeDxf(sourceId, KvDb::kDwgAC1032);
  std::istringstream lines(written);
  std::string text, code, value;
  int kindGroups = 0;
  while (std::getline(lines, code) && std::getline(lines, value)) {
    const bool kind = code.find("277") != std::string::npos;
    kindGroups += kind;
    if (!kind) text += code + "\n" + value + "\n";
  }
  ASSERT_EQ(kindGroups, 1) << written;
  const KvSmartPtr<KvGiWoodTexture> held = KvGiWoodTexture::createInstance();
  KvDbObjectId targetId;
  newMaterial(&targetId)->putDiffuse({}, textureMap(held));
  ASSERT_EQ(readDxf(targetId, text, KvDb::kDwgAC1032), eOk);
  const KvDbMaterialImpl& d = data(open(targetId).get());
  EXPECT_EQ(d.live[KvDbMaterial::kDiffuse].texture(), held.get());
  EXPECT_EQ(held->parameter2(), 0.0);
  EXPECT_EQ(held->color1(), KvGiMaterialColor());
  const auto* filed =
      dynamic_cast<const KvGiWoodTexture*>(d.filed[KvDbMaterial::kDiffuse].texture());
  ASSERT_NE(filed, nullptr);
  EXPECT_NE(filed, held.get());
  EXPECT_EQ(filed->parameter2(), -8.0);
  EXPECT_EQ(filed->color1(), kvdbTextureColor(*static_cast<KvGiWoodTexture*>(wood().get()), 0));
}

// A container record from a file may nest tables without end; reading stays bounded.
TEST_F(Material, DeeplyNestedGenericContainerReadsBounded) {
  KvDbObjectId id;
  const auto m = newMaterial(&id);
  KvResBufPtr head, tail;
  tail = kvdbAppendItem(head, tail, KvResBuf::createWithString(300, u"Container"));
  for (int i = 0; i < 5000; ++i)
    tail = kvdbAppendItem(head, tail, KvResBuf::createWithString(300, u"level"));
  kvdbExtensionRecord(m.get(), KvString(u"OPACITY"), true)
      ->storeResBufChain(head.get(), database.get());
  KvDbObjectImpl::of(m.get())->upgradeAfterLoad(m.get(), 0, KvDb::kDwgAC1032);
  const KvGiMaterialChannelMap& map = data(m.get()).live[KvDbMaterial::kOpacity];
  ASSERT_TRUE(genericOf(map));
  const KvGiVariantValue definition = kvdbTextureDefinition(*genericOf(map));
  int depth = 0;
  for (const KvGiVariantValue* v = &definition;
       v->typeOf() == KvGiVariantValue::kTable && v->elementCount() > 0; v = &v->elementValue(0))
    ++depth;
  EXPECT_GT(depth, 0);
  EXPECT_LE(depth, 33);
}

// A copy through a DXF filer of another kind than a file's carries the live maps, the textures
// of every channel and every field a file leaves out, and the copy sees what it read.
TEST_F(Material, ACopyThroughAGroupBagKeepsEveryFieldAndTheLiveMaps) {
  const KvDbObjectId sourceId = fullMaterial();
  {
    const auto m = open(sourceId, KvDb::openForWriting);
    m->putSpecular({}, textureMap(marble()), 0.8);
    m->putReflection(textureMap(generic()));
    m->putIndirectBumpScale(11.0);
    m->putReflectanceScale(12.5);
    m->putTransmittanceScale(13.5);
    m->putLuminanceMode(2);
    m->putAnonymous(true);
    m->putGlobalIlluminationMode(1);
    // What a conversion before a save leaves in the filed forms is not what a copy carries.
    for (auto& filed : data(m.get()).filed)
      filed = fileMap(u"filed.png", 9, 9);
  }
  const KvResBufPtr chain = kvdbObjectToResBufChain(open(sourceId).get(), KvString());
  KvDbObjectId copyId;
  newMaterial(&copyId);
  const KvSmartPtr<KvBagFiler> bag = KvBagFiler::createInstance();
  bag->init(database.get(), KvDb::kDwgAC1032, chain.get());
  const auto copy = open(copyId, KvDb::openForWriting);
  ASSERT_EQ(copy->readDxf(*bag), eOk);
  const KvDbMaterialImpl& s = data(open(sourceId).get());
  const KvDbMaterialImpl& d = data(copy.get());
  for (int c = 0; c < KvDbMaterial::kChannelCount; ++c) {
    EXPECT_TRUE(d.live[size_t(c)] == filedForm(s.live[size_t(c)])) << "channel " << c;
    EXPECT_TRUE(d.filed[size_t(c)] == d.live[size_t(c)]) << "channel " << c;
  }
  EXPECT_EQ(d.live[KvDbMaterial::kBump].mapper.vTiling, 3);
  const struct {
    const char* what;
    double got, expected;
  } reals[] = {{"colour bleed", d.colorBleedScale, 50.0},
               {"indirect bump", d.indirectBumpScale, 11.0},
               {"reflectance", d.reflectanceScale, 12.5},
               {"transmittance", d.transmittanceScale, 13.5},
               {"luminance", d.luminance, 12.0}};
  for (const auto& c : reals)
    EXPECT_EQ(c.got, c.expected) << c.what;
  EXPECT_FALSE(d.twoSided);
  EXPECT_EQ(d.luminanceMode, 2);
  EXPECT_TRUE(d.anonymous);
  EXPECT_EQ(d.globalIlluminationMode, 1);
  EXPECT_EQ(d.finalGatherMode, 1);
  EXPECT_TRUE(d.advancedSet);
}

// A channel number after 292 outside the six channels: the rest of the groups cannot be
// placed.
TEST_F(Material, AGroupBagNamingNoChannelIsRefused) {
  KvResBufPtr head, tail;
  tail = kvdbAppendItem(head, tail, KvResBuf::createWithString(0, u"MATERIAL"));
  tail = kvdbAppendItem(head, tail, KvResBuf::createWithString(100, u"AcDbMaterial"));
  tail = kvdbAppendItem(head, tail, KvResBuf::createWithBool(292, true));
  tail = kvdbAppendItem(head, tail, KvResBuf::createWithInt16(277, 6));
  tail = kvdbAppendItem(head, tail, KvResBuf::createWithInt16(277, 0));
  KvDbObjectId id;
  newMaterial(&id);
  const KvSmartPtr<KvBagFiler> bag = KvBagFiler::createInstance();
  bag->init(database.get(), KvDb::kDwgAC1032, head.get());
  const auto m = open(id, KvDb::openForWriting);
  EXPECT_EQ(errorRaisedBy([&] { m->readDxf(*bag); }), eDwgObjectImproperlyRead);
}

// Both file forms name the material by the key of its dictionary.
TEST_F(Material, FilesNameTheMaterialByItsKey) {
  KvSmartPtr<KvDbMaterial> m = KvDbMaterial::createInstance();
  data(m.get()).name = KvString(u"Stored");
  const KvDbObjectId id = materials()->store(KvString(u"Brass"), m.get());
  m = nullptr;
  const auto groups = groupsAfterMarker(writeDxf(id, KvDb::kDwgAC1032), "AcDbMaterial");
  ASSERT_FALSE(groups.empty());
  EXPECT_EQ(groups[0], (std::pair<int, std::string>{1, "Brass"}));
  KvDbObjectId copyId;
  newMaterial(&copyId);
  copyDwg<KvDwgFileStream>(id, copyId, KvDb::kDwgAC1032);
  EXPECT_EQ(data(open(copyId).get()).name, KvString(u"Brass"));
}

// The groups of a file's diffuse texture: its kind first, then colours (from 2007 files on) and
// parameters, each for a texture of its own kind only; a colour value needs a valid method byte.
TEST_F(Material, DxfTextureGroupsNeedATextureOfTheirKind) {
  const struct {
    const char* what;
    KvDb::DwgVersion version;
    std::vector<std::pair<int, std::string>> groups;
    KvResult raised;
    uint32_t color1;  // of the wood texture read
    double parameter1;
  } cases[] = {
      {"wood colour and parameter",
       KvDb::kDwgAC1021,
       {{277, "0"}, {278, "2"}, {460, "0.5"}, {95, "3254845955"}, {462, "4.5"}},
       eOk,
       0xC2010203,
       4.5},
      {"no colour before 2007",
       KvDb::kDwgAC1018,
       {{277, "0"}, {278, "2"}, {460, "0.5"}, {95, "3254845955"}, {462, "4.5"}},
       eOk,
       0,
       4.5},
      {"a parameter without a texture", KvDb::kDwgAC1021, {{462, "4.5"}}, eNullObjectPointer},
      {"a marble parameter of wood",
       KvDb::kDwgAC1021,
       {{277, "0"}, {466, "4.5"}},
       eNotThatKindOfClass},
      {"a wood colour of marble", KvDb::kDwgAC1021, {{277, "1"}, {279, "1"}}, eNotThatKindOfClass},
      {"an invalid colour method byte", KvDb::kDwgAC1021, {{90, "305419896"}}, eInvalidInput},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KvDbObjectId sourceId;
    newMaterial(&sourceId);
    std::string text = writeDxf(sourceId, c.version);
    std::string extra;
    for (const auto& g : c.groups)
      extra += std::to_string(g.first) + "\n" + g.second + "\n";
    const size_t end = text.rfind("EOF");
    ASSERT_NE(end, std::string::npos);
    const size_t zero = text.rfind('\n', text.rfind('\n', end) - 1);
    text.insert(zero + 1, extra);
    KvDbObjectId id;
    newMaterial(&id);
    KvResult raised = eOk;
    try {
      readDxf(id, text, c.version);
    } catch (const KvError& e) {
      raised = e.resultCode();
    }
    EXPECT_EQ(raised, c.raised);
    if (c.raised != eOk) continue;
    const auto* t = dynamic_cast<const KvGiWoodTexture*>(
        data(open(id).get()).filed[KvDbMaterial::kDiffuse].texture());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->parameter1(), c.parameter1);
    if (c.color1) {
      EXPECT_EQ(t->color1().method, 2);
      EXPECT_EQ(t->color1().factor, 0.5);
      EXPECT_EQ(t->color1().color.color(), c.color1);
    } else {
      EXPECT_EQ(t->color1(), KvGiWoodTexture::createInstance()->color1());
    }
  }
}

std::vector<int> recordCodes(KvDbObject* m, const char16_t* key) {
  std::vector<int> codes;
  const KvSmartPtr<KvDbXrecord> record = kvdbExtensionRecord(m, KvString(key), false);
  if (!record) return codes;
  for (KvResBufPtr item = record->dataChain(m->owningDatabase()); item; item = item->nextInChain())
    codes.push_back(item->groupCode());
  return codes;
}

// The items of the records a save writes, in order: a marble texture of a channel other than
// diffuse goes to a container, and before 2007 a diffuse wood texture rides in the round trip
// after the diffuse source.
TEST_F(Material, SaveRecordsHoldTheirItemsInOrder) {
  KvTestHostAppServices host;
  auto* const ownHost = database->databaseImpl()->hostServices_;
  database->databaseImpl()->hostServices_ = &host;
  host.assignSAVEROUNDTRIP(true);
  KvDbObjectId id;
  const auto m = newMaterial(&id);
  m->putSpecular({}, textureMap(marble()), 0.5);
  m->putDiffuse({}, textureMap(wood()));
  KvDbObjectImpl::of(m.get())->downgradeForSave(m.get(), 0, KvDb::kDwgAC1018);
  EXPECT_EQ(recordCodes(m.get(), u"SPECULAR"),
            (std::vector<int>{300, 77, 277, 280, 145, 97, 281, 146, 98, 147, 148}));
  const KvResBufPtr container =
      kvdbExtensionRecord(m.get(), KvString(u"SPECULAR"), false)->dataChain(database.get());
  EXPECT_EQ(container->stringValue(), KvString(u"Container"));
  EXPECT_EQ(container->nextInChain()->int16Value(), 2);
  EXPECT_EQ(container->nextInChain()->nextInChain()->int16Value(), 1);
  EXPECT_EQ(recordCodes(m.get(), u"ACAD_XREC_ROUNDTRIP"),
            (std::vector<int>{102, 148, 149, 149, 93,  94,  282, 72,  277, 278, 140, 95,
                              279, 141, 96,  142, 143, 144, 77,  171, 175, 179, 273}));
  const KvDbMaterialImpl& d = data(m.get());
  EXPECT_EQ(d.filed[KvDbMaterial::kSpecular].source(), 1);
  EXPECT_EQ(d.filed[KvDbMaterial::kDiffuse].source(), 1);
  EXPECT_EQ(d.filed[KvDbMaterial::kDiffuse].texture(), nullptr);
  // Release 12 keeps no record, and no texture of source 2 in what it files.
  KvDbObjectId oldId;
  const auto old = newMaterial(&oldId);
  old->putBump(textureMap(marble()));
  KvDbObjectImpl::of(old.get())->downgradeForSave(old.get(), 0, KvDb::kDwgAC1009);
  EXPECT_EQ(data(old.get()).filed[KvDbMaterial::kBump].source(), 1);
  EXPECT_EQ(data(old.get()).filed[KvDbMaterial::kBump].texture(), nullptr);
  EXPECT_TRUE(old->extensionDictionaryId().isNull());
  database->databaseImpl()->hostServices_ = ownHost;
}

// Records a load finds: what is read and removed, and what is left in place.
TEST_F(Material, LoadReadsOnlyTheRecordsItUnderstands) {
  const auto roundTrip = [](bool marker) {
    KvResBufPtr head, tail;
    if (marker) tail = kvdbAppendItem(head, tail, KvResBuf::createWithString(102, u"MATERIAL"));
    tail = kvdbAppendItem(head, tail, KvResBuf::createWithReal(148, 0.7));
    tail = kvdbAppendItem(head, tail, KvResBuf::createWithReal(149, 0.2));
    tail = kvdbAppendItem(head, tail, KvResBuf::createWithReal(149, 0.3));
    tail = kvdbAppendItem(head, tail, KvResBuf::newWithInt32(93, 1));
    tail = kvdbAppendItem(head, tail, KvResBuf::newWithInt32(94, 5));
    tail = kvdbAppendItem(head, tail, KvResBuf::createWithInt8(282, 2));
    for (int code : {72, 77, 171, 175, 179, 273})
      tail = kvdbAppendItem(head, tail, KvResBuf::createWithInt16(code, 1));
    return head;
  };
  const auto container = [](bool marker, int16_t kind) {
    KvResBufPtr head, tail;
    if (marker) tail = kvdbAppendItem(head, tail, KvResBuf::createWithString(300, u"Container"));
    tail = kvdbAppendItem(head, tail, KvResBuf::createWithInt16(77, 2));
    tail = kvdbAppendItem(head, tail, KvResBuf::createWithInt16(277, kind));
    kvdbAppendItem(head, tail, KvResBuf::createWithReal(145, 0.5));
    return head;
  };
  const struct {
    const char* what;
    const char16_t* key;
    KvResBufPtr chain;
    KvDb::DwgVersion version;
    bool kept;
    double translucence;
    int32_t specularKind;  // -1: no texture
  } cases[] = {
      {"round trip of a 2004 file", u"ACAD_XREC_ROUNDTRIP", roundTrip(true), KvDb::kDwgAC1018,
       false, 0.7, -1},
      {"round trip in a 2007 file", u"ACAD_XREC_ROUNDTRIP", roundTrip(true), KvDb::kDwgAC1021, true,
       0.0, -1},
      {"round trip without its marker", u"ACAD_XREC_ROUNDTRIP", roundTrip(false), KvDb::kDwgAC1018,
       true, 0.0, -1},
      {"marble container", u"SPECULAR", container(true, 1), KvDb::kDwgAC1032, false, 0.0, 1},
      {"container of an unknown kind", u"SPECULAR", container(true, 7), KvDb::kDwgAC1032, false,
       0.0, -1},
      {"record without the container marker", u"SPECULAR", container(false, 1), KvDb::kDwgAC1032,
       true, 0.0, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KvDbObjectId id;
    const auto m = newMaterial(&id);
    kvdbExtensionRecord(m.get(), KvString(c.key), true)
        ->storeResBufChain(c.chain.get(), database.get());
    KvDbObjectImpl::of(m.get())->upgradeAfterLoad(m.get(), 0, c.version);
    EXPECT_EQ(kvdbExtensionRecord(m.get(), KvString(c.key), false).get() != nullptr, c.kept);
    EXPECT_EQ(m->extensionDictionaryId().isNull(), !c.kept);
    EXPECT_EQ(data(m.get()).translucence, c.translucence);
    const KvGiMaterialChannelMap& specular = data(m.get()).live[KvDbMaterial::kSpecular];
    const KvGiProceduralTexture* t = kvdbProceduralTextureOf(specular);
    EXPECT_EQ(t ? int32_t(t->procedureType()) : -1, c.specularKind);
    if (t) {
      EXPECT_EQ(specular.source(), 2);
      EXPECT_EQ(kvdbTextureColor(*t, 0).factor, 0.5);
    }
  }
}

}  // namespace

}  // namespace kvdbmaterialtest
