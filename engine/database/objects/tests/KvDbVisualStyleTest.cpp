#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "KvCmColor.h"
#include "KvDbAbstractViewTableRecord.h"
#include "KvDbAsciiDxfFilerImpl.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbExtensionRecords.h"
#include "KvDbObjectId.h"
#include "KvDbObjectImpl.h"
#include "KvDbStandardStyles.h"
#include "KvDbStyleTestSupport.h"
#include "KvDbVisualStyle.h"
#include "KvDbXrecord.h"
#include "KvDbXrecordImpl.h"
#include "KvError.h"
#include "KvGiVisualStyleImpl.h"
#include "KvResBuf.h"
#include "KvTestHostAppServices.h"
#include "KvTestSupport.h"

namespace kvdbvisualstyletest {

namespace {

using Type = KvGiVariantValue::Type;
using Value = KvGiVariantValue;

constexpr uint32_t kCount = kvgiVisualStylePropertyCount;

uint32_t rgb(uint8_t r, uint8_t g, uint8_t b) {
  return 0xC2000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

// A value of the property's type that no preset and no default gives it.
Value distinctValue(uint32_t id) {
  switch (kvgiVisualStylePropertyType(id)) {
    case Type::kBoolean:
      return Value::ofBool(KvGiVisualStyleImpl().fetchProperty(id).boolValue() == false);
    case Type::kInteger:
      return Value::ofInt(int32_t(100 + id));
    case Type::kDouble:
      return Value::ofDouble(id + 0.25);
    case Type::kColor:
      return Value::ofColor(rgb(uint8_t(id), uint8_t(2 * id), 3));
    case Type::kString:
      return Value::ofString(KvString(u"pattern.tif"));
    default:
      return Value();
  }
}

// Every property set to its distinct value with the operation 10 + id.
void fillDistinct(KvDbVisualStyle* style) {
  KvGiVisualStyleImpl& store = const_cast<KvGiVisualStyleImpl&>(style->store());
  for (uint32_t id = 0; id < kCount; ++id)
    ASSERT_TRUE(store.assignProperty(id, distinctValue(id), int32_t(10 + id))) << id;
}

class VisualStyle : public KvDbStyleTest {
 protected:
  KvSmartPtr<KvDbVisualStyle> newStyle(KvDbObjectId* id = nullptr) {
    KvSmartPtr<KvDbVisualStyle> style = KvDbVisualStyle::createInstance();
    const KvDbObjectId added = add(style.get());
    if (id) *id = added;
    return style;
  }
  static KvSmartPtr<KvDbVisualStyle> open(KvDbObjectId id,
                                          KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbVisualStyle::cast(id.openOrThrow(mode).get());
  }
  KvDbDictionaryPtr styleDictionary() {
    return KvDbDictionary::cast(
        database->visualStyleDictionaryId(false).openOrThrow(KvDb::openForWriting).get());
  }
  std::vector<std::u16string> styleKeys() {
    std::vector<std::u16string> keys;
    for (auto it = styleDictionary()->createIterator(); !it->atEnd(); it->advance())
      if (!it->id().objectErased()) keys.push_back(it->key().c_str());
    return keys;
  }
};

TEST_F(VisualStyle, RegistersItsClass) {
  KvRxClass* c = KvDbVisualStyle::staticClass();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->className(), KvString(u"AcDbVisualStyle"));
  EXPECT_EQ(c->dxfClassName(), KvString(u"VISUALSTYLE"));
  EXPECT_EQ(c->applicationName(), KvString(u"ObjectDBX Classes"));
  uint16_t maintenance = 7;
  EXPECT_EQ(c->classVersion(&maintenance), 26);
  EXPECT_EQ(maintenance, 0);
  EXPECT_EQ(c->proxyBits(), 0xFFF);
  EXPECT_EQ(c->customBits(), 0x180u);
  EXPECT_THROW(KvDbVisualStyle::registerClass(), KvError);
}

// A style's name is its key in the dictionary that owns it; without a live owner it has none.
TEST_F(VisualStyle, TheNameIsTheKeyOfALiveOwner) {
  KvDbObjectId looseId;
  newStyle(&looseId);
  EXPECT_EQ(errorRaisedBy([&] { (void)open(looseId)->name(); }), eInvalidOwnerObject);

  const KvDbDictionaryPtr owner = KvDbDictionary::createInstance();
  const KvDbObjectId ownerId = database->addObject(owner.get());
  const auto style = KvDbVisualStyle::createInstance();
  owner->store(KvString(u"Mine"), style.get());
  EXPECT_EQ(style->name(), KvString(u"Mine"));
  ASSERT_EQ(owner->setErased(), eOk);
  EXPECT_EQ(errorRaisedBy([&] { (void)style->name(); }), eInvalidOwnerObject);
  EXPECT_TRUE(ownerId.objectErased());
}

TEST_F(VisualStyle, NewStoreHoldsTheConstructionDefaults) {
  const KvGiVisualStyleImpl store;
  EXPECT_EQ(store.styleType(), 10);
  const struct {
    uint32_t id;
    Value value;
  } cases[] = {
      {0, Value::ofInt(2)},
      {4, Value::ofDouble(0.6)},
      {5, Value::ofDouble(30.0)},
      {6, Value::ofColor(rgb(255, 255, 255))},
      {8, Value::ofInt(4)},
      {10, Value::ofColor(0xC8000000)},
      {14, Value::ofInt(8)},
      {15, Value::ofColor(0xC3000007)},
      {21, Value::ofInt(5)},
      {25, Value::ofInt(1)},
      {28, Value::ofBool(false)},
      {29, Value::ofBool(true)},
      {30, Value::ofBool(true)},
      {37, Value::ofInt(50)},
      {39, Value::ofDouble(1.0)},
      {41, Value::ofColor(rgb(0, 0, 0))},
      {43, Value::ofInt(3)},
      {44, Value::ofColor(rgb(0, 0, 255))},
      {51, Value::ofColor(0xC0000000)},
      {53, Value::ofInt(2)},
      {54, Value::ofString(KvString(u"strokes_ogs.tif"))},
      {57, Value::ofDouble(1.0)},
  };
  for (const auto& c : cases)
    EXPECT_TRUE(store.fetchProperty(c.id) == c.value) << c.id;
  EXPECT_EQ(store.propertyOperation(0), 1);
  EXPECT_EQ(store.propertyOperation(51), 0);
  EXPECT_EQ(store.propertyOperation(52), 0);
  EXPECT_EQ(store.propertyOperation(58), -1);
}

TEST_F(VisualStyle, EachPropertyTypeIsSetAndReadBackWithItsOperation) {
  KvDbObjectId id;
  newStyle(&id);
  KvCmColor named;
  named.assignRgb(10, 20, 30);
  ASSERT_TRUE(named.assignNames(KvString(u"Teal"), KvString(u"Book")));
  {
    const auto style = open(id, KvDb::openForWriting);
    style->setPropertyBool(24, true, 7);
    style->setPropertyValue(37, -12345, 8);
    style->setPropertyDouble(38, 2.5, 9);
    style->setPropertyColor(41, named, 11);
    style->setPropertyString(54, KvString(u"hatch.tif"), 12);
  }
  const auto style = open(id);
  const struct {
    uint32_t id;
    Value value;
    int32_t operation;
  } cases[] = {
      {24, Value::ofBool(true), 7},
      {37, Value::ofInt(-12345), 8},
      {38, Value::ofDouble(2.5), 9},
      {41, Value::ofColor(rgb(10, 20, 30)), 11},
      {54, Value::ofString(KvString(u"hatch.tif")), 12},
  };
  for (const auto& c : cases) {
    int32_t operation = 0;
    EXPECT_TRUE(style->propertyValue(c.id, &operation) == c.value) << c.id;
    EXPECT_EQ(operation, c.operation) << c.id;
  }
  // The colour object keeps its names; a packed value keeps the names of the style's own colour.
  EXPECT_EQ(style->store().colorProperty(41).colorNameValue(), KvString(u"Teal"));
}

TEST_F(VisualStyle, AColourObjectSetsAColourPropertyByItsPackedColour) {
  KvCmColor trueColour;
  trueColour.assignRgb(200, 100, 50);
  KvCmColor indexed;
  indexed.setIndexColor(5);
  KvCmColor byLayer;
  byLayer.setIndexColor(256);
  for (const KvCmColor* colour : {&trueColour, &indexed, &byLayer}) {
    KvGiVisualStyleImpl store;
    ASSERT_TRUE(store.assignCmColorProperty(15, *colour, 2)) << colour->packedColor();
    int32_t operation = 0;
    EXPECT_EQ(store.fetchProperty(15, &operation).colorValue(), colour->packedColor());
    EXPECT_EQ(operation, 2);
    // Property 0 holds an integer: the colour is refused and the value stays.
    const Value before = store.fetchProperty(0);
    EXPECT_FALSE(store.assignCmColorProperty(0, *colour, 2));
    EXPECT_TRUE(store.fetchProperty(0) == before);
  }
}

TEST_F(VisualStyle, RefusedValuesChangeNothing) {
  KvDbObjectId id;
  newStyle(&id);
  const auto style = open(id, KvDb::openForWriting);
  const double before = style->propertyValue(4).doubleValue();
  EXPECT_EQ(errorRaisedBy([&] { style->setPropertyValue(4, 3, 5); }), eInvalidInput);
  EXPECT_EQ(errorRaisedBy([&] { style->setPropertyDouble(58, 1.0, 5); }), eInvalidInput);
  EXPECT_EQ(errorRaisedBy([&] { style->setPropertyFlag(4, 1, true); }), eInvalidInput);
  EXPECT_EQ(style->propertyValue(4).doubleValue(), before);
  EXPECT_EQ(style->propertyValue(4, nullptr), style->propertyValue(4));
  int32_t operation = 77;
  EXPECT_EQ(style->propertyValue(58, &operation).typeOf(), Type::kUndefined);
  EXPECT_EQ(operation, 77);
  style->setPropertyDouble(4, 0.3, 6);
  EXPECT_EQ(style->propertyValue(4, &operation).doubleValue(), 0.3);
  EXPECT_EQ(operation, 6);
}

TEST_F(VisualStyle, FlagsChangeBitsAndKeepTheOperation) {
  KvDbObjectId id;
  newStyle(&id);
  const auto style = open(id, KvDb::openForWriting);
  style->setPropertyValue(14, 0x9, 4);
  style->setPropertyFlag(14, 0x10, true);
  int32_t operation = 0;
  EXPECT_EQ(style->propertyValue(14, &operation).intValue(), 0x19);
  EXPECT_EQ(operation, 4);
  style->setPropertyFlag(14, 0x8, false);
  EXPECT_EQ(style->propertyValue(14).intValue(), 0x11);
}

TEST_F(VisualStyle, GatedValuesNeverSwitchTheirModifier) {
  KvGiVisualStyleImpl store;
  ASSERT_FALSE(store.faceStyle().hasModifier(0x1));
  EXPECT_TRUE(store.putDoubleProperty(4, 0.3, 1));
  EXPECT_FALSE(store.faceStyle().hasModifier(0x1));
  store.faceStyle().putOpacity(0.3, true);
  EXPECT_TRUE(store.faceStyle().hasModifier(0x1));
  // Widths and counts keep 16 bits, signed and unsigned.
  EXPECT_TRUE(store.putIntProperty(21, 0xFFFF, 1));
  EXPECT_TRUE(store.putIntProperty(23, 0xFFFF, 1));
  EXPECT_EQ(store.fetchProperty(21).intValue(), -1);
  EXPECT_EQ(store.fetchProperty(23).intValue(), 65535);
  // Copying an edge group copies its modifiers exactly.
  KvGiEdgeStyleImpl zero;
  zero.putModifiers(0);
  store.edgeStyle().putModifiers(0xFF);
  store.assignEdgeStyle(zero);
  EXPECT_EQ(store.edgeStyle().fetchModifiers(), 0u);
}

TEST_F(VisualStyle, PresetsSetTheValuesOfTheirType) {
  const struct {
    int32_t type;
    uint32_t id;
    Value value;
    int32_t operation;
  } cases[] = {
      {0, 7, Value::ofInt(0), 1},
      {0, 25, Value::ofInt(13), 1},
      {4, 28, Value::ofBool(true), 1},
      {4, 30, Value::ofBool(false), 1},
      {4, 15, Value::ofColor(0xC8000000), 1},
      {5, 21, Value::ofInt(3), 1},
      {6, 13, Value::ofDouble(40.0), 1},
      {8, 1, Value::ofInt(3), 1},
      {9, 13, Value::ofDouble(179.0), 1},
      {11, 26, Value::ofDouble(-50.0), 1},
      {14, 12, Value::ofInt(7), 1},
      {16, 6, Value::ofColor(rgb(128, 128, 128)), 1},
      {18, 7, Value::ofInt(1), 1},
      {18, 0, Value::ofInt(2), 0},
      {18, 53, Value::ofInt(2), 1},
      {20, 14, Value::ofInt(10), 2},
      {20, 0, Value::ofInt(2), 0},
      {24, 21, Value::ofInt(6), 1},
      {27, 20, Value::ofColor(rgb(120, 120, 120)), 1},
      {31, 29, Value::ofBool(true), 0},
      {51 - 51 + 2, 51, Value::ofColor(0xC0000000), 0},
  };
  for (const auto& c : cases) {
    KvGiVisualStyleImpl store;
    ASSERT_TRUE(store.configureForType(c.type));
    EXPECT_EQ(store.styleType(), c.type);
    int32_t operation = -5;
    EXPECT_TRUE(store.fetchProperty(c.id, &operation) == c.value) << c.type << " " << c.id;
    EXPECT_EQ(operation, c.operation) << c.type << " " << c.id;
  }
  // Type 10 and types above 31 change nothing but the type.
  KvGiVisualStyleImpl store;
  ASSERT_TRUE(store.putIntProperty(0, 77, 5));
  ASSERT_TRUE(store.configureForType(40));
  EXPECT_EQ(store.fetchProperty(0).intValue(), 77);
  EXPECT_EQ(store.styleType(), 40);
}

TEST_F(VisualStyle, NewDrawingHoldsTheStandardStylesOnce) {
  const std::vector<std::u16string> expected = {u"Flat",
                                                u"FlatWithEdges",
                                                u"Gouraud",
                                                u"GouraudWithEdges",
                                                u"2dWireframe",
                                                u"Wireframe",
                                                u"Hidden",
                                                u"Basic",
                                                u"Realistic",
                                                u"Conceptual",
                                                u"Dim",
                                                u"Brighten",
                                                u"Thicken",
                                                u"Linepattern",
                                                u"Facepattern",
                                                u"ColorChange",
                                                u"JitterOff",
                                                u"OverhangOff",
                                                u"EdgeColorOff",
                                                u"Shades of Gray",
                                                u"Sketchy",
                                                u"X-Ray",
                                                u"Shaded with edges",
                                                u"Shaded"};
  const std::vector<std::u16string> keys = styleKeys();
  ASSERT_EQ(keys.size(), expected.size());
  std::vector<std::u16string> sorted = expected;
  std::vector<std::u16string> got = keys;
  std::sort(sorted.begin(), sorted.end());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, sorted);
  const std::vector<std::u16string> external = {
      u"2dWireframe",    u"Wireframe", u"Hidden", u"Realistic",         u"Conceptual",
      u"Shades of Gray", u"Sketchy",   u"X-Ray",  u"Shaded with edges", u"Shaded"};
  for (const std::u16string& key : expected) {
    const auto style =
        KvDbVisualStyle::cast(styleDictionary()->openFor(KvString(key.c_str())).get());
    ASSERT_NE(style.get(), nullptr);
    EXPECT_EQ(style->description(), KvString(key.c_str()));
    EXPECT_EQ(style->name(), KvString(key.c_str()));
    EXPECT_EQ(style->type(), kvdbStandardVisualStyleType(KvString(key.c_str())));
    const bool isExternal = std::find(external.begin(), external.end(), key) != external.end();
    EXPECT_EQ(style->isInternalUseOnly(), !isExternal) << std::string(key.begin(), key.end());
  }
  // Made in the order of their types: each takes a later handle than the one before.
  uint64_t previous = 0;
  for (const std::u16string& key : expected) {
    const uint64_t handle = styleDictionary()->idFor(KvString(key.c_str())).handle().value();
    EXPECT_GT(handle, previous) << std::string(key.begin(), key.end());
    previous = handle;
  }
  const auto wire =
      KvDbVisualStyle::cast(styleDictionary()->openFor(KvString(u"2dWireframe")).get());
  EXPECT_EQ(wire->type(), 4);
  EXPECT_TRUE(wire->propertyValue(28).boolValue());
  // Ensuring again adds nothing.
  kvdbEnsureStandardStyles(database.get());
  EXPECT_EQ(styleKeys().size(), 24u);
}

// Whoever asks for a missing visual style dictionary to be made finds the standard styles in it:
// the accessor itself, and a style looked up by name with the dictionary made.
TEST_F(VisualStyle, AMissingDictionaryIsMadeWithTheStandardStyles) {
  const struct {
    const char* name;
    std::function<KvDbObjectId(KvDbDatabase*)> ask;
  } cases[] = {
      {"the accessor", [](KvDbDatabase* db) { return db->visualStyleDictionaryId(true); }},
      {"a style by name",
       [](KvDbDatabase* db) { return kvdbVisualStyleNamed(db, KvString(u"2dWireframe"), true); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      const KvDbDictionaryPtr named = KvDbDictionary::cast(
          database->namedObjectsDictionaryId().openOrThrow(KvDb::openForWriting).get());
      const KvDbObjectId old = named->removeKey(KvString(u"ACAD_VISUALSTYLE"));
      if (!old.isNull()) old.openOrThrow(KvDb::openForWriting)->setErased(true);
    }
    ASSERT_TRUE(database->visualStyleDictionaryId(false).isNull());
    const KvDbObjectId answer = c.ask(database.get());
    ASSERT_FALSE(answer.isNull());
    ASSERT_FALSE(database->visualStyleDictionaryId(false).isNull());
    EXPECT_EQ(styleKeys().size(), 24u);
    const KvDbObjectId wire = styleDictionary()->idFor(KvString(u"2dWireframe"));
    ASSERT_FALSE(wire.isNull());
    EXPECT_EQ(open(wire)->type(), 4);
    EXPECT_TRUE(answer == wire || answer == database->visualStyleDictionaryId(false));
  }
}

// The setters of the visual style variables check their id against "ACAD_VISUALSTYLE", asked
// for with the create flag: a drawing without one gets it with every standard style, which stays
// whether the value is then taken or refused.
TEST_F(VisualStyle, VariableChecksMakeAMissingDictionaryWithTheStandardStyles) {
  using Assign = void (KvDbDatabase::*)(KvDbObjectId);
  using Fetch = KvDbObjectId (KvDbDatabase::*)() const;
  struct Case {
    const char* variable;
    Assign assign;
    Fetch fetch;
    bool refusedValue;  // an object of another kind, else the null id
    bool dictionaryMade;
  };
  const Case cases[] = {
      {"DRAGVS", &KvDbDatabase::assignDRAGVS, &KvDbDatabase::fetchDRAGVS, false, false},
      {"DRAGVS", &KvDbDatabase::assignDRAGVS, &KvDbDatabase::fetchDRAGVS, true, true},
      {"INTERFEREOBJVS", &KvDbDatabase::assignINTERFEREOBJVS,
       &KvDbDatabase::fetchINTERFEREOBJVS, true, true},
      {"INTERFEREVPVS", &KvDbDatabase::assignINTERFEREVPVS, &KvDbDatabase::fetchINTERFEREVPVS,
       true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variable);
    const KvDbDictionaryPtr named = KvDbDictionary::cast(
        database->namedObjectsDictionaryId().openOrThrow(KvDb::openForWriting).get());
    const KvDbObjectId old = named->removeKey(KvString(u"ACAD_VISUALSTYLE"));
    if (!old.isNull()) old.openOrThrow(KvDb::openForWriting)->setErased(true);
    named->downgradeToRead();
    ASSERT_TRUE(database->visualStyleDictionaryId(false).isNull());

    const KvDbObjectId value = c.refusedValue ? database->layerTableId() : KvDbObjectId();
    KvResult raised = eOk;
    try {
      (database.get()->*c.assign)(value);
    } catch (const KvError& e) {
      raised = e.resultCode();
    }
    EXPECT_EQ(raised, c.refusedValue ? eInvalidInput : eOk);
    EXPECT_EQ(!database->visualStyleDictionaryId(false).isNull(), c.dictionaryMade);
    if (!c.dictionaryMade) continue;
    EXPECT_EQ(styleKeys().size(), 24u);
    // A standard style of the dictionary made is then taken.
    const KvDbObjectId wire = styleDictionary()->idFor(KvString(u"2dWireframe"));
    ASSERT_FALSE(wire.isNull());
    (database.get()->*c.assign)(wire);
    EXPECT_EQ((database.get()->*c.fetch)(), wire);
  }
}

TEST_F(VisualStyle, PresenceGoesByKeyWithoutCaseAndErasedEntriesDoNotCount) {
  const KvDbDictionaryPtr dictionary = styleDictionary();
  for (auto it = dictionary->createIterator(); !it->atEnd(); it->advance())
    it->openCurrent(KvDb::openForWriting)->setErased(true);
  KvSmartPtr<KvDbVisualStyle> flat = KvDbVisualStyle::createInstance();
  dictionary->store(KvString(u"FLAT"), flat.get());
  KvSmartPtr<KvDbVisualStyle> spaced = KvDbVisualStyle::createInstance();
  dictionary->store(KvString(u"Gouraud "), spaced.get());
  KvSmartPtr<KvDbVisualStyle> custom = KvDbVisualStyle::createInstance();
  dictionary->store(KvString(u"Mine"), custom.get());
  const KvDbObjectId flatId = flat->id();
  flat = nullptr;
  spaced = nullptr;
  custom = nullptr;
  dictionary->downgradeToRead();
  kvdbCreateDefaultVisualStyles(database.get());
  const std::vector<std::u16string> keys = styleKeys();
  EXPECT_EQ(keys.size(), 3u + 23u);
  EXPECT_EQ(std::count(keys.begin(), keys.end(), u"Flat"), 0);
  EXPECT_EQ(std::count(keys.begin(), keys.end(), u"Gouraud"), 1);
  EXPECT_EQ(open(flatId)->type(), 10);
  const struct {
    const char16_t* key;
    int32_t type;
  } keyCases[] = {
      {u"shaded WITH edges", 26}, {u"Shaded  with edges", -1}, {u"SHADED_WITH_EDGES", 26},
      {u"SHADES_OF_GRAY", 23},    {u"Shades_of Gray", 23},     {u"SHADED__WITH_EDGES", -1},
      {u"X_RAY", -1},             {u"X-RAY", 25},
  };
  for (const auto& c : keyCases)
    EXPECT_EQ(kvdbStandardVisualStyleType(KvString(c.key)), c.type)
        << std::string(c.key, c.key + std::char_traits<char16_t>::length(c.key));
}

// A file of Release 14 or older holds "Shades of Gray" as "SHADES_OF_GRAY": read back, that
// entry is the style, and nothing is added beside it.
TEST_F(VisualStyle, TheKeysOfOlderFilesNameTheStylesTheyHold) {
  const KvDbDictionaryPtr dictionary = styleDictionary();
  for (const char16_t* key : {u"Shades of Gray", u"Shaded with edges"})
    dictionary->openFor(KvString(key), KvDb::openForWriting)->setErased(true);
  for (const char16_t* key : {u"SHADES_OF_GRAY", u"SHADED_WITH_EDGES"})
    dictionary->store(KvString(key), KvDbVisualStyle::createInstance().get());
  dictionary->downgradeToRead();
  kvdbCreateDefaultVisualStyles(database.get());
  const std::vector<std::u16string> keys = styleKeys();
  EXPECT_EQ(keys.size(), 24u);
  EXPECT_EQ(std::count(keys.begin(), keys.end(), u"Shades of Gray"), 0);
  EXPECT_EQ(std::count(keys.begin(), keys.end(), u"Shaded with edges"), 0);
  EXPECT_EQ(std::count(keys.begin(), keys.end(), u"SHADES_OF_GRAY"), 1);
}

// Which file layouts carry what: properties 0 to 27 everywhere (brightness as a whole number up
// to 2007), their operations from 2010 on, properties 28 to 57 with operations from 2013 on.
struct LayoutCase {
  KvDb::DwgVersion version;
  bool operations;
  bool later;
};
constexpr LayoutCase kLayouts[] = {
    {KvDb::kDwgAC1015, false, false}, {KvDb::kDwgAC1018, false, false},
    {KvDb::kDwgAC1021, false, false}, {KvDb::kDwgAC1024, true, false},
    {KvDb::kDwgAC1027, true, true},   {KvDb::kDwgAC1032, true, true},
};

void expectCarried(const KvDbVisualStyle& source, const KvDbVisualStyle& copy,
                   const LayoutCase& c) {
  const KvGiVisualStyleImpl fresh;
  for (uint32_t id = 0; id < kCount; ++id) {
    const bool later = id >= 28;
    Value expected = (later && !c.later) ? fresh.fetchProperty(id) : source.propertyValue(id);
    if (id == 26 && c.version <= KvDb::kDwgAC1021) expected = Value::ofDouble(26.0);
    if (!later && expected.typeOf() == Type::kColor && c.version <= KvDb::kDwgAC1015) {
      KvCmColor indexed;
      indexed.setIndexColor(KvCmEntityColor(expected.colorValue()).indexValue());
      expected = Value::ofColor(indexed.packedColor());
    }
    EXPECT_TRUE(copy.propertyValue(id) == expected)
        << "version " << c.version << " property " << id;
    const bool carried = later ? c.later : c.operations;
    EXPECT_EQ(copy.store().propertyOperation(id),
              carried ? source.store().propertyOperation(id) : fresh.propertyOperation(id))
        << "version " << c.version << " property " << id;
  }
  EXPECT_EQ(copy.description(), source.description());
  EXPECT_EQ(copy.type(), source.type());
  EXPECT_EQ(copy.isInternalUseOnly(), source.isInternalUseOnly());
  EXPECT_EQ(copy.release2007Value(), c.version == KvDb::kDwgAC1021 ? 0.5 : 0.0);
}

TEST_F(VisualStyle, DwgFilesCarryWhatTheirLayoutHolds) {
  KvDbObjectId sourceId;
  {
    const auto source = newStyle(&sourceId);
    source->setDescription(KvString(u"Mine"));
    source->setType(8);
    source->setInternalUseOnly(true);
    source->setRelease2007Value(0.5);
    fillDistinct(source.get());
  }
  for (const LayoutCase& c : kLayouts) {
    KvDbObjectId copyId;
    newStyle(&copyId);
    copyDwg<KvDwgFileStream>(sourceId, copyId, c.version);
    expectCarried(*open(sourceId), *open(copyId), c);
  }
  // A copy carries everything.
  KvDbObjectId copyId;
  newStyle(&copyId);
  copyDwg<KvDwgStream>(sourceId, copyId, KvDb::kDwgAC1032);
  expectCarried(*open(sourceId), *open(copyId), {KvDb::kDwgAC1032, true, true});
}

TEST_F(VisualStyle, DxfFilesCarryWhatTheirLayoutHolds) {
  KvDbObjectId sourceId;
  {
    const auto source = newStyle(&sourceId);
    source->setDescription(KvString(u"Mine"));
    source->setType(8);
    source->setInternalUseOnly(true);
    source->setRelease2007Value(0.5);
    fillDistinct(source.get());
  }
  for (const LayoutCase& c : kLayouts) {
    const std::string text = writeDxf(sourceId, c.version);
    KvDbObjectId copyId;
    newStyle(&copyId);
    ASSERT_EQ(readDxf(copyId, text, c.version), eOk);
    LayoutCase dxf = c;
    // The DXF layouts keep the brightness as a real number and the 2007 value in every old one.
    if (c.version <= KvDb::kDwgAC1021) {
      const auto copy = open(copyId, KvDb::openForWriting);
      EXPECT_EQ(copy->propertyValue(26).doubleValue(), 26.25) << c.version;
      EXPECT_EQ(copy->release2007Value(), 0.5);
      copy->setPropertyDouble(26, 26.0, copy->store().propertyOperation(26));
      copy->setRelease2007Value(c.version == KvDb::kDwgAC1021 ? 0.5 : 0.0);
    }
    expectCarried(*open(sourceId), *open(copyId), dxf);
  }
}

TEST_F(VisualStyle, DxfLayoutsHaveTheirMarkers) {
  KvDbObjectId id;
  newStyle(&id);
  const auto codes2010 =
      codesOf(groupsAfterMarker(writeDxf(id, KvDb::kDwgAC1024), "AcDbVisualStyle"));
  ASSERT_GE(codes2010.size(), 5u);
  EXPECT_EQ(codes2010[2], 177);
  EXPECT_EQ(codes2010[3], 291);
  EXPECT_EQ(std::count(codes2010.begin(), codes2010.end(), 174), 0);
  EXPECT_EQ(std::count(codes2010.begin(), codes2010.end(), 176), 28);
  const auto groups2013 = groupsAfterMarker(writeDxf(id, KvDb::kDwgAC1032), "AcDbVisualStyle");
  const auto codes2013 = codesOf(groups2013);
  EXPECT_EQ(std::count(codes2013.begin(), codes2013.end(), 176), 58);
  EXPECT_EQ(groups2013[2], (std::pair<int, std::string>{177, "     3"}));
  const auto codes2007 =
      codesOf(groupsAfterMarker(writeDxf(id, KvDb::kDwgAC1021), "AcDbVisualStyle"));
  EXPECT_EQ(std::count(codes2007.begin(), codes2007.end(), 176), 0);
  EXPECT_EQ(codes2007.back(), 45);
  EXPECT_EQ(codes2007[codes2007.size() - 2], 291);
  // The fixed colour index 5 stands before the mono colour.
  const auto groups2007 = groupsAfterMarker(writeDxf(id, KvDb::kDwgAC1021), "AcDbVisualStyle");
  const auto fixed = std::find_if(groups2007.begin(), groups2007.end(),
                                  [](const auto& g) { return g.first == 62; });
  ASSERT_NE(fixed, groups2007.end());
  EXPECT_EQ(std::stoi(fixed->second), 5);
  ASSERT_NE(fixed + 1, groups2007.end());
  EXPECT_EQ((fixed + 1)->first, 63);
  // 2010 ends with the last operation: its flag stands after 177 alone, and it has no 45.
  EXPECT_EQ(codes2010.back(), 176);
  EXPECT_EQ(std::count(codes2010.begin(), codes2010.end(), 291), 1);
  EXPECT_EQ(std::count(codes2010.begin(), codes2010.end(), 45), 0);
  // 2013: the flag, then the count of the list.
  ASSERT_GE(groups2013.size(), 5u);
  EXPECT_EQ(groups2013[3].first, 291);
  EXPECT_EQ(groups2013[4].first, 70);
  EXPECT_EQ(std::stoi(groups2013[4].second), 58);
  EXPECT_EQ(std::count(codes2013.begin(), codes2013.end(), 45), 0);
}

// The groups of a written style after its marker replaced by the ones given.
std::string styleWithGroups(const std::string& written,
                            const std::vector<std::pair<int, std::string>>& groups) {
  const size_t marker = written.find("AcDbVisualStyle");
  const size_t eof = written.rfind("EOF");
  if (marker == std::string::npos || eof == std::string::npos) return written;
  const size_t from = written.find('\n', marker) + 1;
  const size_t to = written.rfind('\n', written.rfind('\n', eof) - 1) + 1;
  std::string text = written.substr(0, from);
  for (const auto& g : groups)
    text += std::to_string(g.first) + "\n" + g.second + "\n";
  return text + written.substr(to);
}

// The 2013 list: values by position with their operations, a count that must lie within the
// properties, values of another kind passed over; in every layout 62 is no mono colour.
TEST_F(VisualStyle, DxfListsReadByPositionAndRefuseBadCounts) {
  using Groups = std::vector<std::pair<int, std::string>>;
  const uint32_t monoBefore = KvGiVisualStyleImpl().fetchProperty(6).colorValue();
  const struct {
    const char* what;
    KvDb::DwgVersion version;
    Groups groups;
    KvResult error;
    int32_t property0, operation0, property1;
    uint32_t mono;
  } cases[] = {
      {"two values with operations",
       KvDb::kDwgAC1032,
       {{177, "3"}, {70, "2"}, {90, "7"}, {176, "4"}, {90, "1"}, {176, "2"}},
       eOk,
       7,
       4,
       1,
       monoBefore},
      // A double at an integer property is passed over, its place with it; the operation
      // after it still belongs to that place.
      {"a value of another kind",
       KvDb::kDwgAC1032,
       {{177, "3"}, {70, "2"}, {40, "1.5"}, {176, "4"}, {90, "3"}, {176, "2"}},
       eOk,
       -1,
       4,
       3,
       monoBefore},
      // The list ends at its count: a later 90 is no property of it.
      {"values past the count",
       KvDb::kDwgAC1032,
       {{177, "3"}, {70, "1"}, {90, "5"}, {176, "6"}, {90, "9"}},
       eOk,
       5,
       6,
       -1,
       monoBefore},
      {"count zero",
       KvDb::kDwgAC1032,
       {{177, "3"}, {70, "0"}},
       eDwgObjectImproperlyRead,
       -1,
       -1,
       -1,
       monoBefore},
      {"count above the properties",
       KvDb::kDwgAC1032,
       {{177, "3"}, {70, "59"}},
       eDwgObjectImproperlyRead,
       -1,
       -1,
       -1,
       monoBefore},
      // A 2010 value without its operation: the next group is read for what it is.
      {"2010 value without its operation",
       KvDb::kDwgAC1024,
       {{177, "2"}, {71, "5"}, {72, "3"}, {176, "9"}},
       eOk,
       5,
       -1,
       3,
       monoBefore},
      {"62 alone", KvDb::kDwgAC1021, {{62, "3"}}, eOk, -1, -1, -1, monoBefore},
      {"62 then 63", KvDb::kDwgAC1021, {{62, "3"}, {63, "1"}}, eOk, -1, -1, -1, 0xC3000001u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KvDbObjectId sourceId, readId;
    newStyle(&sourceId);
    newStyle(&readId);
    const KvGiVisualStyleImpl fresh;
    const int32_t before0 = fresh.fetchProperty(0).intValue();
    const int32_t before1 = fresh.fetchProperty(1).intValue();
    const int32_t operationBefore = fresh.propertyOperation(0);
    const std::string text = styleWithGroups(writeDxf(sourceId, c.version), c.groups);
    if (c.error != eOk) {
      EXPECT_EQ(errorRaisedBy([&] { readDxf(readId, text, c.version); }), c.error);
      continue;
    }
    ASSERT_EQ(readDxf(readId, text, c.version), eOk);
    const auto style = open(readId);
    int32_t operation = 0;
    EXPECT_EQ(style->propertyValue(0, &operation).intValue(),
              c.property0 < 0 ? before0 : c.property0);
    EXPECT_EQ(operation, c.operation0 < 0 ? operationBefore : c.operation0);
    EXPECT_EQ(style->propertyValue(1).intValue(), c.property1 < 0 ? before1 : c.property1);
    EXPECT_EQ(style->propertyValue(6).colorValue(), c.mono);
  }
}

TEST_F(VisualStyle, ObjectWithoutItsMarkerReadsAsEmptyStyle) {
  KvDbObjectId id;
  newStyle(&id);
  std::string text = writeDxf(id, KvDb::kDwgAC1032);
  const size_t marker = text.find("AcDbVisualStyle");
  ASSERT_NE(marker, std::string::npos);
  text.replace(marker, 15, "AcDbSomethingEl");
  KvDbObjectId copyId;
  newStyle(&copyId);
  EXPECT_EQ(readDxf(copyId, text, KvDb::kDwgAC1032), eOk);
  EXPECT_EQ(open(copyId)->type(), 10);
}

TEST_F(VisualStyle, OlderSavesKeepTheRestInTheRoundTripRecord) {
  const struct {
    KvDb::DwgVersion version;
    const char16_t* firstEntry;
    bool note;
  } cases[] = {
      {KvDb::kDwgAC1018, u"RTVSPropertyOp0", true},
      {KvDb::kDwgAC1021, u"RTVSPropertyOp0", false},
      {KvDb::kDwgAC1024, u"RTVSPost2010Prop28", false},
  };
  for (const auto& c : cases) {
    KvDbObjectId sourceId;
    {
      const auto source = newStyle(&sourceId);
      source->setType(8);
      fillDistinct(source.get());
      KvDbObjectImpl::of(source.get())->downgradeForSave(source.get(), 0, c.version);
      const auto record =
          kvdbExtensionRecord(source.get(), KvString(u"ACAD_XREC_ROUNDTRIP"), false);
      ASSERT_NE(record.get(), nullptr);
      const KvResBufPtr chain = record->dataChain(database.get());
      ASSERT_NE(chain.get(), nullptr);
      EXPECT_EQ(chain->groupCode(), 102);
      EXPECT_EQ(chain->stringValue(), KvString(c.firstEntry));
      EXPECT_EQ(source->xDataFor(KvString(u"ACAD")).get() != nullptr, c.note) << c.version;
    }
    KvDbObjectId copyId;
    newStyle(&copyId);
    copyDwg<KvDwgFileStream>(sourceId, copyId, c.version);
    {
      const auto copy = open(copyId, KvDb::openForWriting);
      KvDbObjectImpl::of(copy.get())->upgradeAfterLoad(copy.get(), 0, c.version);
    }
    const auto source = open(sourceId);
    const auto copy = open(copyId);
    for (uint32_t id = 0; id < kCount; ++id) {
      if (id == 26 && c.version <= KvDb::kDwgAC1021) continue;
      EXPECT_TRUE(copy->propertyValue(id) == source->propertyValue(id)) << c.version << " " << id;
      EXPECT_EQ(copy->store().propertyOperation(id), source->store().propertyOperation(id))
          << c.version << " " << id;
    }
    // The record is consumed and the note removed.
    EXPECT_EQ(kvdbExtensionRecord(copy.get(), KvString(u"ACAD_XREC_ROUNDTRIP"), false).get(),
              nullptr);
    const KvResBufPtr xdata = copy->xDataFor(KvString(u"ACAD"));
    for (KvResBufPtr b = xdata; b; b = b->nextInChain())
      EXPECT_NE(b->groupCode(), 1070);
  }
}

// Colours travel as two entries, the index first and then the true colour or 0xFF000000.
TEST_F(VisualStyle, OlderSavesKeepColoursAsIndexAndTrueColour) {
  KvCmEntityColor three;
  three.assignColorIndex(3);
  const struct {
    uint32_t id;
    uint32_t packed;
    int32_t rgbWord;
  } cases[] = {{41, rgb(10, 20, 30), 0x0A141E}, {44, three.color(), int32_t(0xFF000000u)}};
  KvDbObjectId id;
  {
    const auto style = newStyle(&id);
    auto& store = const_cast<KvGiVisualStyleImpl&>(style->store());
    for (const auto& c : cases)
      ASSERT_TRUE(store.putEntityColorProperty(c.id, c.packed, 4));
    KvDbObjectImpl::of(style.get())->downgradeForSave(style.get(), 0, KvDb::kDwgAC1021);
  }
  const auto style = open(id, KvDb::openForWriting);
  const KvResBufPtr chain =
      kvdbExtensionRecord(style.get(), KvString(u"ACAD_XREC_ROUNDTRIP"), false)
          ->dataChain(database.get());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string prefix = "RTVSPost2010Prop" + std::to_string(c.id);
    KvResBufPtr entry = chain;
    while (entry &&
           !(entry->groupCode() == 102 && entry->stringValue().toAnsi() == prefix + "ColorIndex"))
      entry = entry->nextInChain();
    ASSERT_NE(entry.get(), nullptr);
    const KvResBufPtr index = entry->nextInChain();
    ASSERT_NE(index.get(), nullptr);
    EXPECT_EQ(index->groupCode(), 90);
    if (c.rgbWord < 0) EXPECT_EQ(index->intValue(), 3);
    const KvResBufPtr next = index->nextInChain();
    ASSERT_NE(next.get(), nullptr);
    EXPECT_EQ(next->stringValue().toAnsi(), prefix + "ColorRGB");
    ASSERT_NE(next->nextInChain().get(), nullptr);
    EXPECT_EQ(next->nextInChain()->intValue(), c.rgbWord);
  }
  // Both come back as they were, with their operations.
  {
    auto& store = const_cast<KvGiVisualStyleImpl&>(style->store());
    for (const auto& c : cases)
      store.putEntityColorProperty(c.id, rgb(1, 1, 1), 0);
  }
  KvDbObjectImpl::of(style.get())->upgradeAfterLoad(style.get(), 0, KvDb::kDwgAC1021);
  for (const auto& c : cases) {
    int32_t operation = 0;
    EXPECT_EQ(style->propertyValue(c.id, &operation).colorValue(), c.packed) << c.id;
    EXPECT_EQ(operation, 4) << c.id;
  }
}

// After a load: a true colour above 0xFFFFFF leaves the indexed one; a 2dWireframe style is
// always drawn as one; Release 2013 and later saves keep nothing beside the style.
TEST_F(VisualStyle, LoadingSettlesColoursAndTheWireframeSwitches) {
  KvCmEntityColor five;
  five.assignColorIndex(5);
  const struct {
    const char* what;
    int32_t rgbWord;
    uint32_t expected;
  } colours[] = {{"true colour", 0x0A141E, rgb(10, 20, 30)},
                 {"above 0xFFFFFF", 0x1000000, five.color()}};
  for (const auto& c : colours) {
    SCOPED_TRACE(c.what);
    KvDbObjectId id;
    const auto style = newStyle(&id);
    KvResBufPtr head, tail;
    tail = kvdbAppendItem(head, tail,
                          KvResBuf::createWithString(102, u"RTVSPost2010Prop41ColorIndex"));
    tail = kvdbAppendItem(head, tail, KvResBuf::newWithInt32(90, 5));
    tail =
        kvdbAppendItem(head, tail, KvResBuf::createWithString(102, u"RTVSPost2010Prop41ColorRGB"));
    tail = kvdbAppendItem(head, tail, KvResBuf::newWithInt32(90, c.rgbWord));
    kvdbExtensionRecord(style.get(), KvString(u"ACAD_XREC_ROUNDTRIP"), true)
        ->storeResBufChain(head.get(), database.get());
    KvDbObjectImpl::of(style.get())->upgradeAfterLoad(style.get(), 0, KvDb::kDwgAC1021);
    EXPECT_EQ(style->propertyValue(41).colorValue(), c.expected);
    EXPECT_TRUE(style->extensionDictionaryId().isNull());
  }
  for (const int32_t type : {4, 5}) {
    SCOPED_TRACE(type);
    KvDbObjectId id;
    const auto style = newStyle(&id);
    style->setType(type);
    auto& store = const_cast<KvGiVisualStyleImpl&>(style->store());
    store.putBoolProperty(28, false, 6);
    store.putBoolProperty(30, true, 7);
    KvDbObjectImpl::of(style.get())->upgradeAfterLoad(style.get(), 0, KvDb::kDwgAC1032);
    int32_t operation28 = 0, operation30 = 0;
    EXPECT_EQ(style->propertyValue(28, &operation28).boolValue(), type == 4);
    EXPECT_EQ(style->propertyValue(30, &operation30).boolValue(), type != 4);
    EXPECT_EQ(operation28, 6);
    EXPECT_EQ(operation30, 7);
  }
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1027, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(version);
    KvDbObjectId id;
    const auto style = newStyle(&id);
    fillDistinct(style.get());
    KvDbObjectImpl::of(style.get())->downgradeForSave(style.get(), 0, version);
    EXPECT_TRUE(style->extensionDictionaryId().isNull());
    EXPECT_EQ(style->xDataFor(KvString(u"ACAD")).get(), nullptr);
  }
}

TEST_F(VisualStyle, RestoreStopsAtAnEntryItCannotTake) {
  KvDbObjectId id;
  const auto style = newStyle(&id);
  KvResBufPtr head, tail;
  tail = kvdbAppendItem(head, tail, KvResBuf::createWithString(102, u"RTVSPost2010Prop37"));
  tail = kvdbAppendItem(head, tail, KvResBuf::newWithInt32(90, 99));
  tail = kvdbAppendItem(head, tail, KvResBuf::createWithString(102, u"RTVSPost2010Prop70"));
  tail = kvdbAppendItem(head, tail, KvResBuf::newWithInt32(90, 5));
  kvdbExtensionRecord(style.get(), KvString(u"ACAD_XREC_ROUNDTRIP"), true)
      ->storeResBufChain(head.get(), database.get());
  KvDbObjectImpl::of(style.get())->upgradeAfterLoad(style.get(), 0, KvDb::kDwgAC1021);
  EXPECT_EQ(style->propertyValue(37).intValue(), 99);
  EXPECT_NE(kvdbExtensionRecord(style.get(), KvString(u"ACAD_XREC_ROUNDTRIP"), false).get(),
            nullptr);
}

// Names were C strings: a name ends at its first zero unit, whatever follows it.
TEST_F(VisualStyle, RoundTripNamesEndAtTheirFirstZero) {
  KvDbObjectId id;
  const auto style = newStyle(&id);
  using namespace std::string_literals;
  KvResBufPtr head, tail;
  const auto entry = [&](const std::u16string& name, KvResBufPtr value) {
    tail = kvdbAppendItem(head, tail, KvResBuf::createWithString(102, KvString(name)));
    tail = kvdbAppendItem(head, tail, value);
  };
  // Digits stop at the zero: property 37, not 379.
  entry(u"RTVSPost2010Prop37\09"s, KvResBuf::newWithInt32(90, 77));
  entry(u"RTVSPost2010PropOp37\0x"s, KvResBuf::createWithInt16(70, 2));
  entry(u"RTVSPost2010Prop41ColorIndex\0zz"s, KvResBuf::newWithInt32(90, 3));
  kvdbExtensionRecord(style.get(), KvString(u"ACAD_XREC_ROUNDTRIP"), true)
      ->storeResBufChain(head.get(), database.get());
  KvDbObjectImpl::of(style.get())->upgradeAfterLoad(style.get(), 0, KvDb::kDwgAC1021);
  int32_t operation = 0;
  EXPECT_EQ(style->propertyValue(37, &operation).intValue(), 77);
  EXPECT_EQ(operation, 2);
  KvCmEntityColor three;
  three.assignColorIndex(3);
  EXPECT_EQ(style->propertyValue(41).colorValue(), three.color());
  // Every entry was understood, so the record is consumed.
  EXPECT_EQ(kvdbExtensionRecord(style.get(), KvString(u"ACAD_XREC_ROUNDTRIP"), false).get(),
            nullptr);
}

TEST_F(VisualStyle, ARoundTripRecordThatDoesNotDecodeRestoresNothing) {
  KvDbObjectId id;
  const auto style = newStyle(&id);
  const int32_t before = style->propertyValue(37).intValue();
  KvResBufPtr head, tail;
  tail = kvdbAppendItem(head, tail, KvResBuf::createWithString(102, u"RTVSPost2010Prop37"));
  tail = kvdbAppendItem(head, tail, KvResBuf::newWithInt32(90, before + 1));
  tail = kvdbAppendItem(head, tail, KvResBuf::createWithString(102, u"RTVSPost2010Prop70"));
  tail = kvdbAppendItem(head, tail, KvResBuf::newWithInt32(90, 5));
  const auto record = kvdbExtensionRecord(style.get(), KvString(u"ACAD_XREC_ROUNDTRIP"), true);
  record->storeResBufChain(head.get(), database.get());
  // The last item's value cut short, as in a damaged file.
  KvArray<uint8_t>& data = static_cast<KvDbXrecordImpl*>(record->impl())->data_;
  data.resize(data.length() - 2);
  EXPECT_EQ(errorRaisedBy([&] {
              KvDbObjectImpl::of(style.get())->upgradeAfterLoad(style.get(), 0, KvDb::kDwgAC1021);
            }),
            eInvalidIndex);
  EXPECT_EQ(style->propertyValue(37).intValue(), before);
  EXPECT_NE(kvdbExtensionRecord(style.get(), KvString(u"ACAD_XREC_ROUNDTRIP"), false).get(),
            nullptr);
}

TEST_F(VisualStyle, UnusedPrivateStylesAreDroppedBeforeSaving) {
  KvSmartPtr<KvDbVisualStyle> style = KvDbVisualStyle::createInstance();
  const KvDbObjectId id = styleDictionary()->store(KvString(u"*Private"), style.get());
  style = nullptr;
  {
    const auto s = open(id, KvDb::openForWriting);
    KvDbObjectImpl::of(s.get())->downgradeForSave(s.get(), 0, KvDb::kDwgAC1032);
  }
  EXPECT_TRUE(id.objectErased());
}

// A colour object brings its names along; a packed colour has none, so the setting objects'
// colours lose theirs, while the style's own colours 41, 44 and 51 keep the names they hold.
TEST_F(VisualStyle, ColourNamesFollowTheWayAColourIsSet) {
  KvCmColor named;
  named.assignRgb(10, 20, 30);
  ASSERT_TRUE(named.assignNames(KvString(u"Teal"), KvString(u"Book")));
  const struct {
    uint32_t id;
    bool thenPacked;
    const KvChar* name;
  } cases[] = {
      {15, false, u"Teal"}, {15, true, u""},    {6, false, u"Teal"},  {9, true, u""},
      {20, true, u""},      {41, true, u"Teal"}, {44, true, u"Teal"}, {51, true, u"Teal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.id << (c.thenPacked ? " packed" : ""));
    KvGiVisualStyleImpl store;
    ASSERT_TRUE(store.putColorProperty(c.id, named, 3));
    uint32_t expected = named.packedColor();
    if (c.thenPacked) {
      expected = rgb(1, 2, 3);
      ASSERT_TRUE(store.putEntityColorProperty(c.id, expected, 4));
    }
    EXPECT_EQ(store.colorProperty(c.id).colorNameValue(), KvString(c.name));
    int32_t operation = 0;
    EXPECT_EQ(store.fetchProperty(c.id, &operation).colorValue(), expected);
    EXPECT_EQ(operation, c.thenPacked ? 4 : 3);
  }
  // The mono colour leaves the face colour mode, and the edge colour its modifier, as they were.
  KvGiVisualStyleImpl store;
  store.edgeStyle().putModifiers(0);
  ASSERT_TRUE(store.putColorProperty(6, named, 1));
  ASSERT_TRUE(store.putColorProperty(15, named, 1));
  EXPECT_EQ(store.fetchProperty(2).intValue(), 0);
  EXPECT_EQ(store.fetchProperty(14).intValue(), 0);
}

// A value of another type, a colour for a property that is no colour, or a number above 57 is
// refused: neither the value nor the operation changes.
TEST_F(VisualStyle, TheStoreRefusesWhatDoesNotFitAProperty) {
  KvCmColor named;
  named.assignRgb(10, 20, 30);
  const struct {
    const char* name;
    uint32_t id;
    std::function<bool(KvGiVisualStyleImpl&)> put;
  } cases[] = {
      {"integer for a double", 5,
       [](KvGiVisualStyleImpl& s) { return s.assignProperty(5, Value::ofInt(3), 9); }},
      {"double for a colour", 15,
       [](KvGiVisualStyleImpl& s) { return s.assignProperty(15, Value::ofDouble(3), 9); }},
      {"colour object for an integer", 0,
       [&](KvGiVisualStyleImpl& s) { return s.putColorProperty(0, named, 9); }},
      {"string for a boolean", 28,
       [](KvGiVisualStyleImpl& s) { return s.putStringProperty(28, KvString(u"x"), 9); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KvGiVisualStyleImpl store;
    const Value before = store.fetchProperty(c.id);
    EXPECT_FALSE(c.put(store));
    int32_t operation = 0;
    EXPECT_TRUE(store.fetchProperty(c.id, &operation) == before);
    EXPECT_EQ(operation, 1);
  }
  KvGiVisualStyleImpl store;
  EXPECT_FALSE(store.assignProperty(58, Value::ofInt(1), 2));
  EXPECT_FALSE(store.putColorProperty(58, named, 2));
  EXPECT_FALSE(store.assignPropertyOperation(58, 2));
  EXPECT_EQ(store.propertyOperation(58), -1);
  Value untouched = Value::ofInt(77);
  int32_t operation = 5;
  EXPECT_FALSE(store.property(58, untouched, &operation));
  EXPECT_TRUE(untouched == Value::ofInt(77));
  EXPECT_EQ(operation, 5);
}

// The type of every property, by its number.
TEST_F(VisualStyle, EveryPropertyHasTheTypeOfItsNumber) {
  constexpr Type B = Type::kBoolean, I = Type::kInteger, D = Type::kDouble, C = Type::kColor,
                 S = Type::kString;
  const Type expected[kCount] = {I, I, I, I, D, D, C, I, I, C, C, I, I, D, I, C, D, I, I, I,
                                 C, I, I, I, B, I, D, I, B, B, B, B, B, B, B, B, B, I, D, D,
                                 I, C, I, I, C, B, I, I, I, B, I, C, D, I, S, B, D, D};
  KvDbObjectId id;
  newStyle(&id);
  const auto style = open(id, KvDb::openForWriting);
  KvGiVisualStyleImpl& store = const_cast<KvGiVisualStyleImpl&>(style->store());
  for (uint32_t p = 0; p < kCount; ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(style->propertyValue(p).typeOf(), expected[p]);
    EXPECT_EQ(kvgiVisualStylePropertyType(p), expected[p]);
    // A value of any other type is refused.
    const Value other = expected[p] == S ? Value::ofInt(1) : Value::ofString(KvString(u"x"));
    EXPECT_FALSE(store.assignProperty(p, other, 3));
  }
}

// Properties 0 to 27 and 53 are the fields of the face, edge and display groups.
TEST_F(VisualStyle, TheFirstPropertiesAreTheFieldsOfTheirGroups) {
  using F = KvGiFaceStyleImpl;
  using E = KvGiEdgeStyleImpl;
  using G = KvGiDisplayStyleImpl;
  const auto color = [](const KvCmColor& c) { return Value::ofColor(c.packedColor()); };
  const struct {
    uint32_t id;
    std::function<Value(const F&, const E&, const G&)> field;
  } cases[] = {
      {0, [](const F& f, const E&, const G&) { return Value::ofInt(f.fetchLightingModel()); }},
      {1, [](const F& f, const E&, const G&) { return Value::ofInt(f.fetchLightingQuality()); }},
      {2, [](const F& f, const E&, const G&) { return Value::ofInt(f.fetchColorMode()); }},
      {3, [](const F& f, const E&, const G&) { return Value::ofInt(int32_t(f.fetchModifiers())); }},
      {4, [](const F& f, const E&, const G&) { return Value::ofDouble(f.fetchOpacity()); }},
      {5, [](const F& f, const E&, const G&) { return Value::ofDouble(f.fetchSpecular()); }},
      {6, [&](const F& f, const E&, const G&) { return color(f.monoColor()); }},
      {7, [](const F&, const E& e, const G&) { return Value::ofInt(e.fetchEdgeModel()); }},
      {8, [](const F&, const E& e, const G&) { return Value::ofInt(int32_t(e.fetchEdgeKinds())); }},
      {9, [&](const F&, const E& e, const G&) { return color(e.intersectionColor()); }},
      {10, [&](const F&, const E& e, const G&) { return color(e.obscuredColor()); }},
      {11, [](const F&, const E& e, const G&) { return Value::ofInt(e.fetchObscuredLinetype()); }},
      {12,
       [](const F&, const E& e, const G&) { return Value::ofInt(e.fetchIntersectionLinetype()); }},
      {13, [](const F&, const E& e, const G&) { return Value::ofDouble(e.fetchCreaseAngle()); }},
      {14,
       [](const F&, const E& e, const G&) { return Value::ofInt(int32_t(e.fetchModifiers())); }},
      {15, [&](const F&, const E& e, const G&) { return color(e.edgeColor()); }},
      {16, [](const F&, const E& e, const G&) { return Value::ofDouble(e.fetchOpacity()); }},
      {17, [](const F&, const E& e, const G&) { return Value::ofInt(e.fetchWidth()); }},
      {18, [](const F&, const E& e, const G&) { return Value::ofInt(e.fetchOverhang()); }},
      {19, [](const F&, const E& e, const G&) { return Value::ofInt(e.fetchJitter()); }},
      {20, [&](const F&, const E& e, const G&) { return color(e.silhouetteColor()); }},
      {21, [](const F&, const E& e, const G&) { return Value::ofInt(e.fetchSilhouetteWidth()); }},
      {22, [](const F&, const E& e, const G&) { return Value::ofInt(e.fetchHaloGap()); }},
      {23, [](const F&, const E& e, const G&) { return Value::ofInt(e.fetchIsolineCount()); }},
      {24, [](const F&, const E& e, const G&) { return Value::ofBool(e.fetchHidePrecision()); }},
      {25, [](const F&, const E&, const G& g) { return Value::ofInt(int32_t(g.fetchSettings())); }},
      {26, [](const F&, const E&, const G& g) { return Value::ofDouble(g.fetchBrightness()); }},
      {27, [](const F&, const E&, const G& g) { return Value::ofInt(g.fetchShadowKind()); }},
      {53, [](const F&, const E& e, const G&) { return Value::ofInt(e.fetchModifier256Value()); }},
  };
  KvDbObjectId id;
  fillDistinct(newStyle(&id).get());
  const auto style = open(id);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_TRUE(c.field(style->faceStyle(), style->edgeStyle(), style->displayStyle()) ==
                distinctValue(c.id));
  }
}

// Flag bits are taken only by the five flag properties.
TEST_F(VisualStyle, OnlyTheFiveFlagPropertiesTakeFlags) {
  KvDbObjectId id;
  newStyle(&id);
  const auto style = open(id, KvDb::openForWriting);
  for (uint32_t p = 0; p <= kCount; ++p) {
    SCOPED_TRACE(p);
    const bool flags = p == 3 || p == 8 || p == 14 || p == 25 || p == 27;
    EXPECT_EQ(errorRaisedBy([&] { style->setPropertyFlag(p, 0x40, true); }),
              flags ? eOk : eInvalidInput);
    if (flags) EXPECT_NE(style->propertyValue(p).intValue() & 0x40, 0);
  }
}

// What the style object's own accessors keep, and that each needs the style open.
TEST_F(VisualStyle, AccessorsKeepWhatTheyAreGivenAndNeedTheStyleOpen) {
  KvDbObjectId id;
  newStyle(&id);
  KvGiFaceStyleImpl face;
  face.putLightingModel(7);
  KvGiEdgeStyleImpl edge;
  edge.putEdgeModel(9);
  KvGiDisplayStyleImpl display;
  display.putBrightness(0.75);
  KvCmColor red;
  red.setIndexColor(1);
  using S = KvDbVisualStyle;
  const struct {
    const char* what;
    std::function<void(S&)> put;
  } setters[] = {
      {"description", [](S& s) { s.setDescription(KvString(u"shaded")); }},
      {"type", [](S& s) { s.setType(4); }},
      {"internal use", [](S& s) { s.setInternalUseOnly(true); }},
      {"face group", [&](S& s) { s.setFaceStyle(face); }},
      {"edge group", [&](S& s) { s.setEdgeStyle(edge); }},
      {"display group", [&](S& s) { s.setDisplayStyle(display); }},
      {"integer", [](S& s) { s.setPropertyValue(37, 5, 2); }},
      {"double", [](S& s) { s.setPropertyDouble(38, 5.0, 2); }},
      {"colour", [&](S& s) { s.setPropertyColor(41, red, 2); }},
      {"flag", [](S& s) { s.setPropertyFlag(25, 0x8, true); }},
  };
  {
    const auto readOnly = open(id);
    for (const auto& c : setters)
      EXPECT_EQ(errorRaisedBy([&] { c.put(*readOnly); }), eNotOpenForWrite) << c.what;
  }
  {
    const auto style = open(id, KvDb::openForWriting);
    for (const auto& c : setters)
      c.put(*style);
  }
  const auto style = open(id);
  EXPECT_EQ(style->description(), KvString(u"shaded"));
  EXPECT_EQ(style->type(), 4);
  EXPECT_TRUE(style->isInternalUseOnly());
  EXPECT_EQ(style->faceStyle().fetchLightingModel(), 7);
  EXPECT_EQ(style->edgeStyle().fetchEdgeModel(), 9);
  EXPECT_EQ(style->displayStyle().fetchBrightness(), 0.75);
  EXPECT_EQ(style->propertyValue(37).intValue(), 5);
  EXPECT_EQ(style->propertyValue(38).doubleValue(), 5.0);
  EXPECT_EQ(style->propertyValue(41).colorValue(), red.packedColor());
  EXPECT_NE(style->propertyValue(25).intValue() & 0x8, 0);

  const struct {
    const char* what;
    std::function<void(const S&)> get;
  } getters[] = {
      {"description", [](const S& s) { s.description(); }},
      {"type", [](const S& s) { s.type(); }},
      {"internal use", [](const S& s) { s.isInternalUseOnly(); }},
      {"face group", [](const S& s) { s.faceStyle(); }},
      {"edge group", [](const S& s) { s.edgeStyle(); }},
      {"property", [](const S& s) { s.propertyValue(0); }},
  };
  KvDbObjectImpl::of(style.get())->applyOpenMode(KvDb::kNotOpen);
  struct Reopen {
    KvDbObjectImpl* impl;
    ~Reopen() { impl->applyOpenMode(KvDb::openForReading); }
  } reopen{KvDbObjectImpl::of(style.get())};
  for (const auto& c : getters)
    EXPECT_EQ(errorRaisedBy([&] { c.get(*style); }), eNotOpenForRead) << c.what;
}

// A 2013 list with a count it cannot hold says which style it is.
TEST_F(VisualStyle, ABadListCountNamesTheStyle) {
  KvDbObjectId sourceId, readId;
  newStyle(&sourceId);
  newStyle(&readId);
  const std::string text =
      styleWithGroups(writeDxf(sourceId, KvDb::kDwgAC1032), {{177, "3"}, {70, "59"}});
  try {
    readDxf(readId, text, KvDb::kDwgAC1032);
    ADD_FAILURE() << "the count was taken";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eDwgObjectImproperlyRead);
    const auto* named = dynamic_cast<const KvErrorContextWithId*>(e.context().get());
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->stub(), readId.stub());
    const std::string message(named->messageText().toAnsi());
    EXPECT_NE(message.find("KvDbVisualStyle"), std::string::npos) << message;
  }
}

TEST_F(VisualStyle, ClassServicesAndTheRelease12Pair) {
  EXPECT_EQ(errorRaisedBy([] { KvDbVisualStyle::registerClass(); }), eExtendedError);
  KvDbObjectId id;
  const auto style = newStyle(&id);
  const KvRxObjectPtr own(style->extensionFor(KvDbVisualStyle::staticClass()), kvAdopt);
  EXPECT_EQ(own.get(), style.get());
  const auto filer = KvDbAsciiDxfFilerImpl::createInstance();
  EXPECT_EQ(style->readR12DxfFields(*filer), eNotApplicable);
  {
    const KvDbDictionaryPtr dictionary = styleDictionary();
    dictionary->removeKey(KvString(u"Flat")).openOrThrow(KvDb::openForWriting)->setErased(true);
  }
  KvDbVisualStyle::unregisterClass();
  EXPECT_EQ(errorRaisedBy([] { KvDbVisualStyle::unregisterClass(); }), eNotInitializedYet);
  EXPECT_EQ(errorRaisedBy([] { KvDbVisualStyle::createInstance(); }), eNotInitializedYet);
  // A missing standard style cannot be made without the class.
  EXPECT_EQ(errorRaisedBy([&] { kvdbCreateDefaultVisualStyles(database.get()); }),
            eNotInitializedYet);
  KvDbVisualStyle::registerClass();
  EXPECT_TRUE(KvDbVisualStyle::createInstance());
}

std::vector<std::string> entryNames(const KvResBufPtr& chain) {
  std::vector<std::string> names;
  for (KvResBufPtr b = chain; b; b = b->nextInChain())
    if (b->groupCode() == 102) names.push_back(std::string(b->stringValue().toAnsi()));
  return names;
}

// The entries of the record each older version gets, in order: before 2010 every operation
// first, from 2010 on only the properties that version lacks.
TEST_F(VisualStyle, OlderSavesWriteTheirEntriesInOrder) {
  std::vector<std::string> before2010, from2010;
  for (uint32_t id = 0; id < kCount; ++id)
    before2010.push_back("RTVSPropertyOp" + std::to_string(id));
  const auto values = [](uint32_t first, std::vector<std::string>& names) {
    for (uint32_t id = first; id < kCount; ++id) {
      const std::string value = "RTVSPost2010Prop" + std::to_string(id);
      if (kvgiVisualStylePropertyType(id) == Type::kColor) {
        names.push_back(value + "ColorIndex");
        names.push_back(value + "ColorRGB");
      } else {
        names.push_back(value);
      }
      names.push_back("RTVSPost2010PropOp" + std::to_string(id));
    }
  };
  values(28, before2010);
  values(28, from2010);
  const struct {
    KvDb::DwgVersion version;
    const std::vector<std::string>& names;
    bool note;
  } cases[] = {{KvDb::kDwgAC1015, before2010, true},
               {KvDb::kDwgAC1018, before2010, true},
               {KvDb::kDwgAC1021, before2010, false},
               {KvDb::kDwgAC1024, from2010, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    KvDbObjectId id;
    const auto style = newStyle(&id);
    fillDistinct(style.get());
    KvDbObjectImpl::of(style.get())->downgradeForSave(style.get(), 0, c.version);
    const KvResBufPtr chain =
        kvdbExtensionRecord(style.get(), KvString(u"ACAD_XREC_ROUNDTRIP"), false)
            ->dataChain(database.get());
    EXPECT_EQ(entryNames(chain), c.names);
    // Each name is followed by its one value item: 70 for an operation, 280 for property 28.
    ASSERT_NE(chain->nextInChain().get(), nullptr);
    EXPECT_EQ(chain->nextInChain()->groupCode(), c.version == KvDb::kDwgAC1024 ? 280 : 70);
    // The note of older saves: 1000 "AcDbSavedByObjectVersion" then 1070 0 under "ACAD".
    std::vector<std::pair<int, std::string>> note;
    for (KvResBufPtr b = style->xDataFor(KvString(u"ACAD")); b; b = b->nextInChain()) {
      if (b->groupCode() == 1000) note.push_back({1000, std::string(b->stringValue().toAnsi())});
      if (b->groupCode() == 1070) note.push_back({1070, std::to_string(b->int16Value())});
    }
    using Note = std::vector<std::pair<int, std::string>>;
    EXPECT_EQ(note, c.note ? (Note{{1000, "AcDbSavedByObjectVersion"}, {1070, "0"}}) : Note{});
  }
}

// Without round-trip data older saves keep nothing beside the style, and Release 14 cannot keep
// the style at all.
TEST_F(VisualStyle, WithoutRoundTripOlderSavesKeepNothing) {
  KvTestHostAppServices host;
  auto* const ownHost = database->databaseImpl()->hostServices_;
  database->databaseImpl()->hostServices_ = &host;
  host.assignSAVEROUNDTRIP(false);
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1015, KvDb::kDwgAC1021, KvDb::kDwgAC1024}) {
    SCOPED_TRACE(version);
    KvDbObjectId id;
    const auto style = newStyle(&id);
    KvDbObjectImpl::of(style.get())->downgradeForSave(style.get(), 0, version);
    EXPECT_TRUE(style->extensionDictionaryId().isNull());
    EXPECT_FALSE(id.objectErased());
  }
  KvDbObjectId id;
  {
    const auto style = newStyle(&id);
    KvDbObjectImpl::of(style.get())->downgradeForSave(style.get(), 0, KvDb::kDwgAC1014);
  }
  EXPECT_TRUE(id.objectErased());
  database->databaseImpl()->hostServices_ = ownHost;
}

// A private style that a viewport names is kept through the save.
TEST_F(VisualStyle, PrivateStylesInUseAreKeptBeforeSaving) {
  KvSmartPtr<KvDbVisualStyle> style = KvDbVisualStyle::createInstance();
  const KvDbObjectId id = styleDictionary()->store(KvString(u"*Used"), style.get());
  style = nullptr;
  const KvDbObjectId active = database->activeViewportId();
  ASSERT_FALSE(active.isNull());
  {
    const KvSmartPtr<KvDbObject> record = active.openOrThrow(KvDb::openForWriting);
    auto* view = dynamic_cast<KvDbAbstractViewTableRecord*>(record.get());
    ASSERT_NE(view, nullptr);
    view->putVisualStyleId(id);
  }
  {
    const auto s = open(id, KvDb::openForWriting);
    KvDbObjectImpl::of(s.get())->downgradeForSave(s.get(), 0, KvDb::kDwgAC1032);
  }
  EXPECT_FALSE(id.objectErased());
}

// How the restore walks the record: old operation entries past the properties are passed over,
// anything else it cannot place stops it and keeps the record.
TEST_F(VisualStyle, RestoreWalksOnlyTheEntriesItKnows) {
  const struct {
    const char* what;
    const char16_t* name;
    KvResBufPtr value;
    bool consumed;
  } cases[] = {
      {"an old operation past the properties", u"RTVSPropertyOp70",
       KvResBuf::createWithInt16(70, 3), true},
      {"an operation past the properties", u"RTVSPost2010PropOp70",
       KvResBuf::createWithInt16(70, 3), false},
      {"a name without its number", u"RTVSPost2010PropX", KvResBuf::newWithInt32(90, 1), false},
      {"a colour of no known form", u"RTVSPost2010Prop41ColorName", KvResBuf::newWithInt32(90, 1),
       false},
      {"a name of another kind", u"SomethingElse37", KvResBuf::newWithInt32(90, 1), false},
      {"a value of no known group", u"RTVSPost2010Prop38", KvResBuf::createWithInt16(70, 1), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KvDbObjectId id;
    const auto style = newStyle(&id);
    KvResBufPtr head, tail;
    tail = kvdbAppendItem(head, tail, KvResBuf::createWithString(102, c.name));
    tail = kvdbAppendItem(head, tail, c.value);
    tail = kvdbAppendItem(head, tail, KvResBuf::createWithString(102, u"RTVSPost2010Prop37"));
    tail = kvdbAppendItem(head, tail, KvResBuf::newWithInt32(90, 321));
    kvdbExtensionRecord(style.get(), KvString(u"ACAD_XREC_ROUNDTRIP"), true)
        ->storeResBufChain(head.get(), database.get());
    KvDbObjectImpl::of(style.get())->upgradeAfterLoad(style.get(), 0, KvDb::kDwgAC1021);
    EXPECT_EQ(
        kvdbExtensionRecord(style.get(), KvString(u"ACAD_XREC_ROUNDTRIP"), false).get() == nullptr,
        c.consumed);
    // The entry after a stop is not taken.
    EXPECT_EQ(style->propertyValue(37).intValue() == 321, c.consumed);
  }
}

// The narrow fields of the old DWG layout: widths and overhangs read back signed, counts
// unsigned, the halo gap in one byte; later layouts hold them whole.
TEST_F(VisualStyle, OldDwgLayoutsNarrowSomeFields) {
  const struct {
    uint32_t id;
    int32_t value;
    int32_t in2007, in2010;
  } cases[] = {{17, -5, -5, -5},
               {18, -3, -3, -3},
               {12, -2, -2, -2},
               {23, 65535, 65535, 65535},
               {22, 300, 44, 300}};
  KvDbObjectId sourceId;
  {
    const auto source = newStyle(&sourceId);
    auto& store = const_cast<KvGiVisualStyleImpl&>(source->store());
    for (const auto& c : cases)
      ASSERT_TRUE(store.putIntProperty(c.id, c.value, 1)) << c.id;
  }
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1021, KvDb::kDwgAC1024}) {
    KvDbObjectId copyId;
    newStyle(&copyId);
    copyDwg<KvDwgFileStream>(sourceId, copyId, version);
    const auto copy = open(copyId);
    for (const auto& c : cases)
      EXPECT_EQ(copy->propertyValue(c.id).intValue(),
                version == KvDb::kDwgAC1021 ? c.in2007 : c.in2010)
          << "version " << version << " property " << c.id;
  }
  // DXF 171 is a count as well.
  KvDbObjectId readId;
  newStyle(&readId);
  ASSERT_EQ(readDxf(readId, writeDxf(sourceId, KvDb::kDwgAC1021), KvDb::kDwgAC1021), eOk);
  EXPECT_EQ(open(readId)->propertyValue(23).intValue(), 65535);
}

// Every property of a new store, by number: its type and its default.
TEST_F(VisualStyle, EveryPropertyStartsAtItsDefault) {
  const uint32_t foreground = 0xC3000007, none = 0xC8000000, byLayer = 0xC0000000;
  const Value defaults[58] = {
      Value::ofInt(2),           Value::ofInt(2),           Value::ofInt(0),
      Value::ofInt(0),           Value::ofDouble(0.6),      Value::ofDouble(30.0),
      Value::ofColor(rgb(255, 255, 255)),                   Value::ofInt(1),
      Value::ofInt(4),           Value::ofColor(foreground), Value::ofColor(none),
      Value::ofInt(1),           Value::ofInt(1),           Value::ofDouble(1.0),
      Value::ofInt(8),           Value::ofColor(foreground), Value::ofDouble(1.0),
      Value::ofInt(1),           Value::ofInt(6),           Value::ofInt(2),
      Value::ofColor(foreground), Value::ofInt(5),          Value::ofInt(0),
      Value::ofInt(0),           Value::ofBool(false),      Value::ofInt(1),
      Value::ofDouble(0.0),      Value::ofInt(0),           Value::ofBool(false),
      Value::ofBool(true),       Value::ofBool(true),       Value::ofBool(false),
      Value::ofBool(false),      Value::ofBool(false),      Value::ofBool(false),
      Value::ofBool(false),      Value::ofBool(false),      Value::ofInt(50),
      Value::ofDouble(0.0),      Value::ofDouble(1.0),      Value::ofInt(0),
      Value::ofColor(rgb(0, 0, 0)), Value::ofInt(50),       Value::ofInt(3),
      Value::ofColor(rgb(0, 0, 255)), Value::ofBool(false), Value::ofInt(50),
      Value::ofInt(50),          Value::ofInt(50),          Value::ofBool(false),
      Value::ofInt(50),          Value::ofColor(byLayer),   Value::ofDouble(1.0),
      Value::ofInt(2),           Value::ofString(KvString(u"strokes_ogs.tif")),
      Value::ofBool(false),      Value::ofDouble(1.0),      Value::ofDouble(1.0),
  };
  const KvGiVisualStyleImpl store;
  for (uint32_t id = 0; id < 58; ++id) {
    int32_t operation = -7;
    EXPECT_TRUE(store.fetchProperty(id, &operation) == defaults[id]) << id;
    EXPECT_EQ(operation, id == 51 || id == 52 ? 0 : 1) << id;
  }
}

// Copying a face or display group copies every field and leaves the modifier bits exactly those
// of the source; the setters' enables switch bits on and never off.
TEST_F(VisualStyle, GroupsCopyEveryFieldAndTheirBitsExactly) {
  KvGiFaceStyleImpl face;
  face.putLightingModel(5);
  face.putLightingQuality(1);
  face.putColorMode(2);
  face.putOpacity(0.25, true);
  EXPECT_EQ(face.fetchModifiers(), 0x1u);
  face.putOpacity(0.3, false);
  EXPECT_TRUE(face.hasModifier(0x1));
  face.putSpecular(12.0, true);
  EXPECT_EQ(face.changeModifiers(0x1, false), 0x2u);
  EXPECT_TRUE(face.hasModifier(0x3));
  EXPECT_FALSE(face.hasModifier(0x1));
  KvCmColor grey;
  grey.assignRgb(9, 8, 7);
  face.putMonoColor(grey, false);
  EXPECT_EQ(face.fetchColorMode(), 2);
  KvGiVisualStyleImpl store;
  store.faceStyle().putModifiers(0xFF);
  store.assignFaceStyle(face);
  const struct {
    uint32_t id;
    Value value;
  } faceCases[] = {
      {0, Value::ofInt(5)},         {1, Value::ofInt(1)},      {2, Value::ofInt(2)},
      {3, Value::ofInt(2)},         {4, Value::ofDouble(0.3)}, {5, Value::ofDouble(12.0)},
      {6, Value::ofColor(rgb(9, 8, 7))},
  };
  for (const auto& c : faceCases)
    EXPECT_TRUE(store.fetchProperty(c.id) == c.value) << c.id;
  face.putMonoColor(grey, true);
  EXPECT_EQ(face.fetchColorMode(), 3);

  KvGiDisplayStyleImpl display;
  display.putSettings(0x4);
  EXPECT_EQ(display.changeSettings(0x9, true), 0xDu);
  EXPECT_TRUE(display.hasSetting(0x8));
  display.putBrightness(-20.0);
  display.putShadowKind(3);
  store.assignDisplayStyle(display);
  EXPECT_TRUE(store.fetchProperty(25) == Value::ofInt(0xD));
  EXPECT_TRUE(store.fetchProperty(26) == Value::ofDouble(-20.0));
  EXPECT_TRUE(store.fetchProperty(27) == Value::ofInt(3));
}

}  // namespace

}  // namespace kvdbvisualstyletest
