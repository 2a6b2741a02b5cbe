#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDbDictionary.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLayoutTestSupport.h"
#include "KvDbRawHeader.h"
#include "KvDbSymbolTable.h"
#include "KvDbXrecord.h"
#include "KvError.h"
#include "KvLyFilterExpression.h"
#include "KvLyLayerFilter.h"
#include "KvResBuf.h"

namespace kvlylayerfiltertest {

namespace {

std::string narrow(const KvString& text) {
  std::string out;
  for (KvChar c : text.view()) out += char(c);
  return out;
}

// The tree as "name{expression}<ids>(children)", the current filter marked with "*".
std::string describe(const KvLyLayerFilter* filter, const KvLyLayerFilter* current) {
  std::string out = narrow(filter->name());
  if (filter == current) out += "*";
  if (!filter->filterExpression().isEmpty()) out += "{" + narrow(filter->filterExpression()) + "}";
  if (const auto group = KvLyLayerGroup::query(filter))
    for (const KvDbObjectId& id : group->layerIds()) out += "<" + narrow(id.handleText()) + ">";
  if (!filter->nestedFilters().empty()) {
    out += "(";
    for (const KvLyLayerFilterPtr& child : filter->nestedFilters())
      out += describe(child.get(), current) + ";";
    out += ")";
  }
  return out;
}

class LayerFilters : public KvDbLayoutTest {
 protected:
  KvDbSymbolTablePtr layers(KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbSymbolTable::cast(database->layerTableId().openOrThrow(mode).get());
  }
  KvDbObjectId addLayer(const KvChar* name, int16_t color, bool off) {
    const auto layer = KvDbLayerTableRecord::createInstance();
    layer->putName(KvString(name));
    KvCmColor c;
    c.setIndexColor(color);
    layer->putColor(c);
    layer->putOff(off);
    return layers(KvDb::openForWriting)->addRecord(layer.get());
  }
  KvSmartPtr<KvDbLayerTableRecord> layer(KvDbObjectId id) {
    return KvDbLayerTableRecord::query(id.openOrThrow().get());
  }
  KvDbObjectId layerTableExtension() {
    return database->layerTableId().openOrThrow()->extensionDictionaryId();
  }
  KvLyLayerFilterPtr propertyFilter(const KvChar* name, const KvChar* expression) {
    KvLyLayerFilterPtr filter = KvLyLayerFilter::createInstance();
    EXPECT_TRUE(filter->setName(KvString(name)));
    EXPECT_EQ(filter->setFilterExpression(KvString(expression)), eOk);
    return filter;
  }
  // The dictionary under "ACLYDICTIONARY" of the layer table, made when missing.
  KvSmartPtr<KvDbDictionary> storedTree() {
    const auto table = database->layerTableId().openOrThrow(KvDb::openForWriting);
    table->ensureExtensionDictionary();
    const auto extension = KvDbDictionary::cast(
        table->extensionDictionaryId().openOrThrow(KvDb::openForWriting).get());
    KvDbObjectId id = extension->idFor(KvString(u"ACLYDICTIONARY"));
    if (id.isNull())
      id = extension->store(KvString(u"ACLYDICTIONARY"), KvDbDictionary::createInstance().get());
    return KvDbDictionary::cast(id.openOrThrow(KvDb::openForWriting).get());
  }
  void storeRecord(const KvChar* key, const KvResBufPtr& items) {
    const auto record = KvDbXrecord::createInstance();
    storedTree()->store(KvString(key), record.get());
    record->storeResBufChain(items.get(), database.get());
  }
  std::string loadedTree() {
    const auto manager = kvlyCreateLayerFilterManager(database.get());
    KvLyLayerFilterPtr root, current;
    EXPECT_EQ(manager->load(root, current), eOk);
    return describe(root.get(), current.get());
  }
  // A legacy record: name, name / colour / linetype patterns, flags, lineweights, plot styles.
  void addLegacy(const KvChar* name, const KvChar* names, int16_t flags, bool complete = true,
                 const KvChar* key = nullptr, const KvChar* lineweights = u"*",
                 const KvChar* colours = u"*") {
    const auto table = database->layerTableId().openOrThrow(KvDb::openForWriting);
    table->ensureExtensionDictionary();
    const auto extension = KvDbDictionary::cast(
        table->extensionDictionaryId().openOrThrow(KvDb::openForWriting).get());
    KvDbObjectId legacyId = extension->idFor(KvString(u"ACAD_LAYERFILTERS"));
    if (legacyId.isNull())
      legacyId = extension->store(KvString(u"ACAD_LAYERFILTERS"), KvDbDictionary::createInstance().get());
    const auto legacy = KvDbDictionary::cast(legacyId.openOrThrow(KvDb::openForWriting).get());
    const KvResBufPtr head = KvResBuf::createWithString(1, name);
    KvResBufPtr last = head->linkNext(KvResBuf::createWithString(1, names).get());
    last = last->linkNext(KvResBuf::createWithString(1, colours).get());
    last = last->linkNext(KvResBuf::createWithString(1, u"*").get());
    if (complete) {
      last = last->linkNext(KvResBuf::createWithInt16(70, flags).get());
      last = last->linkNext(KvResBuf::createWithString(1, lineweights).get());
      last = last->linkNext(KvResBuf::createWithString(1, u"*").get());
    }
    const auto record = KvDbXrecord::createInstance();
    legacy->store(KvString(key ? key : name), record.get());
    record->storeResBufChain(head.get(), database.get());
  }
};

TEST_F(LayerFilters, DrawingWithoutFiltersLoadsTheDefaultTreeAndSavesNothing) {
  EXPECT_EQ(loadedTree(), R"(All*(All Used Layers{USED == "TRUE"};))");
  const auto manager = kvlyCreateLayerFilterManager(database.get());
  KvLyLayerFilterPtr root, current;
  ASSERT_EQ(manager->load(root, current), eOk);
  EXPECT_FALSE(root->allowDelete());
  EXPECT_TRUE(root->nestedFilters()[0]->isGenerated());
  manager->save(root.get(), current.get());
  EXPECT_TRUE(layerTableExtension().isNull()) << "no empty extension dictionary is left";
}

TEST_F(LayerFilters, PropertyFiltersSelectLayersByExpression) {
  const KvDbObjectId wall = addLayer(u"Wall-1", 1, false);
  const KvDbObjectId door = addLayer(u"Door", 3, true);
  const KvDbObjectId roof = addLayer(u"Roof", 3, false);
  const struct {
    const KvChar* expression;
    bool wall, door, roof;
  } cases[] = {
      {u"NAME==\"wall*\" OR COLOR==\"3\" AND OFF==\"True\"", true, true, false},
      {u"(NAME==\"wall*\" OR COLOR==\"3\") AND OFF==\"False\"", true, false, true},
      // The relation after OR keeps its first letter: COLOR, not OLOR (which would hold for all).
      {u"NAME==\"Wall*\" ORCOLOR==\"5\"", true, false, false},
      {u"LINETYPE==\"Continuous\" AND NAME==\"~Door\"", true, false, true},
      {u"TRANSPARENCY==\"0\" AND LINEWEIGHT==\"ByLayer,Default\"", true, true, true},
  };
  for (const auto& c : cases) {
    const auto filter = propertyFilter(u"F", c.expression);
    EXPECT_EQ(filter->accepts(layer(wall).get()), c.wall) << narrow(KvString(c.expression));
    EXPECT_EQ(filter->accepts(layer(door).get()), c.door) << narrow(KvString(c.expression));
    EXPECT_EQ(filter->accepts(layer(roof).get()), c.roof) << narrow(KvString(c.expression));
  }
}

TEST_F(LayerFilters, EachPropertyReadsItsOwnLayerFlag) {
  const KvDbObjectId plain = addLayer(u"Plain", 7, false);
  const KvDbObjectId flagged = addLayer(u"Flagged", 7, false);
  {
    const auto record = KvDbLayerTableRecord::query(flagged.openOrThrow(KvDb::openForWriting).get());
    record->putLocked(true);
    record->putFrozen(true);
    record->putFrozenInNewViewports(true);
    record->putPlottable(false);
  }
  const struct {
    const KvChar* expression;
    bool plain, flagged;
  } cases[] = {
      {u"LOCKED==\"True\"", false, true},
      {u"FROZEN==\"True\"", false, true},
      {u"NEWVPFROZEN==\"True\"", false, true},
      {u"PLOTTABLE==\"False\"", false, true},
      {u"USED==\"True\"", true, true},
      // Property names are compared exactly: a lower-case name names no property and holds.
      {u"locked==\"True\"", true, true},
      {u"NOSUCHPROPERTY==\"x\"", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(narrow(KvString(c.expression)));
    const auto filter = propertyFilter(u"F", c.expression);
    EXPECT_EQ(filter->accepts(layer(plain).get()), c.plain);
    EXPECT_EQ(filter->accepts(layer(flagged).get()), c.flagged);
  }
}

// Every relation is evaluated, also after the answer is known: a layer whose linetype id names
// another kind of record fails a LINETYPE relation behind a false one and behind a true one.
TEST_F(LayerFilters, EveryRelationIsEvaluated) {
  const KvDbObjectId wall = addLayer(u"Wall", 1, false);
  KvDbLayerTableRecord::query(wall.openOrThrow(KvDb::openForWriting).get())
      ->putLinetypeId(database->layerTableId());
  for (const KvChar* expression :
       {u"NAME==\"Nothing\" AND LINETYPE==\"*\"", u"NAME==\"Wall\" OR LINETYPE==\"*\""}) {
    SCOPED_TRACE(narrow(KvString(expression)));
    const auto filter = propertyFilter(u"F", expression);
    try {
      filter->accepts(layer(wall).get());
      ADD_FAILURE() << "the linetype was not looked at";
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eNotThatKindOfClass);
    }
  }
}

TEST_F(LayerFilters, ViewportPropertiesHoldWithoutAViewportToAsk) {
  const KvDbObjectId wall = addLayer(u"Wall", 1, false);
  const auto holds = [&](const KvChar* expression) {
    return propertyFilter(u"F", expression)->accepts(layer(wall).get());
  };
  // Model space (TILEMODE on) and a layer outside a database: every VP relation holds.
  EXPECT_TRUE(holds(u"VPOVERRIDES==\"True\""));
  const auto loose = KvDbLayerTableRecord::createInstance();
  KvLyAndGroups groups;
  ASSERT_EQ(kvlyParseFilterExpression(KvString(u"VPCOLOR==\"nothing\""), groups), eOk);
  EXPECT_TRUE(KvLyBoolExprImpl(std::move(groups)).evaluate(loose.get(), nullptr));

  kvdbRawHeader(database.get()).vars.TILEMODE = false;
  EXPECT_TRUE(holds(u"VPOVERRIDES==\"True\"")) << "a layout without viewports decides nothing";
}

TEST_F(LayerFilters, ViewportPropertiesAskTheMainViewportOfThePaperLayout) {
  const KvDbObjectId wall = addLayer(u"Wall", 1, false);
  kvdbRawHeader(database.get()).vars.TILEMODE = false;
  const KvDbObjectId viewport = addViewport(paperBlock(), 1, 1);
  {
    const KvDbLayoutPtr layout = openLayout(layoutNamed(u"Layout1"), KvDb::openForWriting);
    layout->rebuildViewportListsFromBlock();
    ASSERT_EQ(layout->mainViewportId(), viewport);
  }
  const struct {
    const KvChar* expression;
    bool holds;
  } cases[] = {
      // Without an override the viewport shows the layer's own values; its colour by name.
      {u"VPCOLOR==\"red\"", true},
      {u"VPCOLOR==\"1\"", false},
      {u"COLOR==\"1\"", true},
      {u"VPOVERRIDES==\"False\"", true},
      {u"VPTRANSPARENCY==\"0\"", true},
      {u"VPLINEWEIGHT==\"ByLayer,Default\"", true},
      {u"VPLINETYPE==\"Continuous\"", true},
      // An unknown VP name gives the empty text, which only an all-matching pattern takes.
      {u"VPNOTHING==\"x\"", false},
      {u"VPNOTHING==\"*\"", true},
      {u"VPPLOTSTYLENAME==\"Color_1\"", true},
      {u"VPPLOTSTYLENAME==\"Color_2\"", false},
      {u"PLOTSTYLENAME==\"Color_1\"", true},
      {u"PLOTSTYLENAME==\"Color_2\"", false},
      // "VP" alone names no viewport property.
      {u"VP==\"x\"", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(narrow(KvString(c.expression)));
    EXPECT_EQ(propertyFilter(u"F", c.expression)->accepts(layer(wall).get()), c.holds);
  }
}

TEST_F(LayerFilters, NestedFiltersAndGroupsNarrowTheirParents) {
  const KvDbObjectId wall = addLayer(u"Wall", 1, false);
  const KvDbObjectId door = addLayer(u"Door", 3, false);
  const auto group = KvLyLayerGroup::createInstance();
  group->addLayer(wall);
  group->addLayer(door);
  group->addLayer(door);
  const auto red = propertyFilter(u"Red", u"COLOR==\"1\"");
  group->addNested(red.get());
  EXPECT_EQ(red->parent(), group.get());
  EXPECT_TRUE(red->accepts(layer(wall).get()));
  EXPECT_FALSE(red->accepts(layer(door).get()));
  EXPECT_TRUE(group->removeLayer(door));
  EXPECT_TRUE(group->accepts(layer(door).get())) << "the second id of the layer stays";
  EXPECT_TRUE(group->removeLayer(wall));
  EXPECT_FALSE(red->accepts(layer(wall).get())) << "the parent no longer holds the layer";
  group->removeNested(red.get());
  EXPECT_EQ(red->parent(), nullptr);
  EXPECT_TRUE(red->accepts(layer(wall).get()));
  // Removing from a filter that does not hold it still clears the parent, and the holder keeps
  // it; nothing stops a filter being nested twice.
  group->addNested(red.get());
  group->addNested(red.get());
  const auto stranger = KvLyLayerFilter::createInstance();
  stranger->removeNested(red.get());
  EXPECT_EQ(red->parent(), nullptr);
  EXPECT_EQ(group->nestedFilters().size(), 2u);
  group->removeNested(red.get());
  EXPECT_EQ(group->nestedFilters().size(), 1u);
  EXPECT_TRUE(group->isSameFilter(group.get()));
  EXPECT_FALSE(group->isSameFilter(red.get()));
}

TEST_F(LayerFilters, EachOfTheThirteenRefusedCharactersKeepsTheName) {
  const auto filter = KvLyLayerFilter::createInstance();
  for (const KvChar refused : std::u16string(u"<>/\\\":;?*|,=`")) {
    SCOPED_TRACE(int(refused));
    ASSERT_TRUE(filter->setName(KvString(u"Good")));
    KvString name(u"in");
    name += refused;
    name += KvString(u"side");
    EXPECT_FALSE(filter->setName(name));
    EXPECT_EQ(narrow(filter->name()), "Good");
  }
  for (const KvChar* accepted : {u"", u"A-b_c.d (e) #1 & 'f' [g] {h} ~i !"}) {
    EXPECT_TRUE(filter->setName(KvString(accepted)));
    EXPECT_EQ(filter->name(), KvString(accepted));
  }
}

TEST_F(LayerFilters, RefusedNamesAndExpressionsChangeNothing) {
  const auto filter = propertyFilter(u"Good", u"NAME==\"a\"");
  EXPECT_FALSE(filter->setName(KvString(u"a:b")));
  EXPECT_FALSE(filter->setName(KvString(u"x`")));
  EXPECT_EQ(narrow(filter->name()), "Good");
  EXPECT_EQ(filter->setFilterExpression(KvString(u"NAME==\"b")), eInvalidInput);
  EXPECT_EQ(narrow(filter->filterExpression()), "NAME==\"a\"");
  const KvDbObjectId b = addLayer(u"b", 1, false);
  EXPECT_FALSE(filter->accepts(layer(b).get())) << "the previous parsed form still decides";
  // An empty text leaves no parsed form: every layer passes.
  EXPECT_EQ(filter->setFilterExpression(KvString()), eOk);
  EXPECT_TRUE(filter->filterExpression().isEmpty());
  EXPECT_TRUE(filter->accepts(layer(b).get()));
  // A group says whether it held the layer it is asked to give up.
  const auto group = KvLyLayerGroup::createInstance();
  EXPECT_FALSE(group->removeLayer(b));
  group->addLayer(b);
  EXPECT_TRUE(group->removeLayer(b));
  EXPECT_FALSE(group->removeLayer(b));
}

TEST_F(LayerFilters, SavedTreeLoadsBackInANewManager) {
  const KvDbObjectId wall = addLayer(u"Wall", 1, false);
  const auto manager = kvlyCreateLayerFilterManager(database.get());
  KvLyLayerFilterPtr root, current;
  ASSERT_EQ(manager->load(root, current), eOk);
  const auto walls = propertyFilter(u"Walls", u"NAME==\"Wall*\"");
  const auto group = KvLyLayerGroup::createInstance();
  group->setName(KvString(u"Group"));
  group->addLayer(wall);
  walls->addNested(group.get());
  group->addNested(propertyFilter(u"Red", u"COLOR==\"1\"").get());
  root->addNested(walls.get());
  root->addNested(propertyFilter(u"Empty", u"").get());
  manager->save(root.get(), group.get());
  const std::string saved = describe(root.get(), group.get());
  EXPECT_EQ(loadedTree(), saved);

  KvLyLayerFilterPtr again, againCurrent;
  ASSERT_EQ(manager->load(again, againCurrent), eOk);
  EXPECT_EQ(again.get(), root.get()) << "a later load hands out what the save kept";
  // Saving again replaces the stored records rather than adding to them.
  manager->save(root.get(), group.get());
  EXPECT_EQ(loadedTree(), saved);
}

TEST_F(LayerFilters, StoredRecordsHoldTheirItemsInOrder) {
  const KvDbObjectId wall = addLayer(u"Wall", 1, false);
  const auto manager = kvlyCreateLayerFilterManager(database.get());
  KvLyLayerFilterPtr root, current;
  ASSERT_EQ(manager->load(root, current), eOk);
  const auto walls = propertyFilter(u"Walls", u"NAME==\"Wall*\"");
  const auto group = KvLyLayerGroup::createInstance();
  group->setName(KvString(u"Group"));
  group->addLayer(wall);
  group->addLayer(wall);
  root->addNested(walls.get());
  root->addNested(group.get());
  manager->save(root.get(), walls.get());
  std::vector<std::string> records, keys;
  for (auto it = storedTree()->createIterator(1); !it->atEnd(); it->advance()) {
    keys.push_back(narrow(it->key()));
    const auto record = KvDbXrecord::cast(it->openCurrent(KvDb::openForReading).get());
    std::string codes;
    for (KvResBufPtr item = record->dataChain(database.get()); item; item = item->nextInChain()) {
      codes += std::to_string(item->groupCode()) + " ";
      if (item->groupCode() == 90) EXPECT_EQ(item->intValue(), 1);
      if (item->groupCode() == 290) EXPECT_TRUE(item->boolValue());
    }
    records.push_back(codes);
  }
  EXPECT_EQ(records, (std::vector<std::string>{"290 1 90 300 301 ", "1 90 300 330 330 "}));
  // Each record is stored under "*A", which the dictionary makes a key of its own.
  ASSERT_EQ(keys.size(), 2u);
  for (const std::string& key : keys) EXPECT_EQ(key.substr(0, 2), "*A");
  EXPECT_NE(keys[0], keys[1]);
}

TEST_F(LayerFilters, LegacyFiltersMergeByNameIgnoringCase) {
  addLegacy(u"all used layers", u"*", 0);
  addLegacy(u"Legacy", u"Wall,Door", 0x5);
  addLegacy(u"Short", u"A", 0x5, false);
  addLegacy(u"Bad:name", u"A", 0);
  EXPECT_EQ(loadedTree(),
            R"(All*(All Used Layers;Legacy{(NAME=="Wall" OR NAME=="Door") AND OFF=="False" AND )"
            R"(FROZEN=="True"};{NAME=="A"};))");

  const auto manager = kvlyCreateLayerFilterManager(database.get());
  KvLyLayerFilterPtr root, current;
  ASSERT_EQ(manager->load(root, current), eOk);
  manager->save(root.get(), current.get());
  const auto extension =
      KvDbDictionary::cast(layerTableExtension().openOrThrow().get());
  EXPECT_FALSE(extension->hasKey(KvString(u"ACAD_LAYERFILTERS"))) << "saving drops the old form";
  EXPECT_TRUE(extension->hasKey(KvString(u"ACLYDICTIONARY")));
}

// The record's lists join in their order, the lineweights without their " mm".
TEST_F(LayerFilters, LegacyRecordsJoinTheirListsInOrder) {
  addLegacy(u"Weights", u"W*", 0x1, true, nullptr, u"0.25 mm,0.35 mm", u"1");
  EXPECT_EQ(loadedTree(), R"(All*(All Used Layers{USED == "TRUE"};Weights{NAME=="W*" AND )"
                          R"(COLOR=="1" AND OFF=="False" AND (LINEWEIGHT=="0.25" OR )"
                          R"(LINEWEIGHT=="0.35")};))");
}

TEST_F(LayerFilters, LegacyFiltersOfOneNameAreBothKept) {
  addLegacy(u"Twin", u"A", 0, true, u"L1");
  addLegacy(u"twin", u"B", 0, true, u"L2");
  EXPECT_EQ(loadedTree(),
            R"(All*(All Used Layers{USED == "TRUE"};Twin{NAME=="A"};twin{NAME=="B"};))");
}

TEST_F(LayerFilters, LoadingSkipsUnknownRecordsAndRefusesForeignObjects) {
  // Records without a class name, or with a class nobody registered, are passed over.
  storeRecord(u"K1", KvResBuf::createWithString(300, u"Nameless"));
  storeRecord(u"K2", KvResBuf::createWithString(1, u"NoSuchFilterClass"));
  const KvResBufPtr good = KvResBuf::createWithString(1, u"AcLyLayerFilter");
  good->linkNext(KvResBuf::createWithString(300, u"Kept").get());
  storeRecord(u"K3", good);
  // A refused name and a refused expression leave both empty.
  const KvResBufPtr refused = KvResBuf::createWithString(1, u"AcLyLayerFilter");
  refused->linkNext(KvResBuf::createWithString(300, u"a:b").get())
      ->linkNext(KvResBuf::createWithString(301, u"NAME==\"x").get());
  storeRecord(u"K5", refused);
  EXPECT_EQ(loadedTree(), R"(All*(All Used Layers{USED == "TRUE"};Kept;;))");

  const char* const cases[] = {"an entry that is not an xrecord",
                                "a class that makes something else than a filter",
                                "a tree key that is not a dictionary",
                                "an old filter entry that is not an xrecord"};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(cases[i]);
    if (i == 3) {
      const auto table = database->layerTableId().openOrThrow(KvDb::openForWriting);
      const auto extension = KvDbDictionary::cast(
          table->extensionDictionaryId().openOrThrow(KvDb::openForWriting).get());
      extension->removeKey(KvString(u"ACLYDICTIONARY"));
      const auto legacy = KvDbDictionary::createInstance();
      extension->store(KvString(u"ACAD_LAYERFILTERS"), legacy.get());
      legacy->store(KvString(u"Old"), KvDbDictionary::createInstance().get());
    } else if (i == 0) {
      storedTree()->store(KvString(u"K4"), KvDbDictionary::createInstance().get());
    } else if (i == 1) {
      storeRecord(u"K4", KvResBuf::createWithString(1, u"KvLyLayerFilterManagerImpl"));
    } else {
      const auto table = database->layerTableId().openOrThrow(KvDb::openForWriting);
      const auto extension = KvDbDictionary::cast(
          table->extensionDictionaryId().openOrThrow(KvDb::openForWriting).get());
      extension->removeKey(KvString(u"ACLYDICTIONARY"));
      extension->store(KvString(u"ACLYDICTIONARY"), KvDbXrecord::createInstance().get());
    }
    const auto manager = kvlyCreateLayerFilterManager(database.get());
    KvLyLayerFilterPtr root, current;
    try {
      manager->load(root, current);
      ADD_FAILURE() << "loaded";
    } catch (const KvError& error) {
      EXPECT_EQ(error.resultCode(), eNotThatKindOfClass);
    }
    if (i < 2) storedTree()->removeKey(KvString(u"K4"));
  }
}

TEST_F(LayerFilters, FilterClassesAnswerTheirFixedQuestions) {
  const struct {
    const char* name;
    KvLyLayerFilterPtr filter;
    bool rename, generated, remove, group;
  } cases[] = {
      {"", KvLyLayerFilter::createInstance(), true, false, true, false},
      {"All", KvLyLayerFilterPtr(KvLyRootFilter::createInstance().get()), false, true, false, false},
      {"All Used Layers", KvLyLayerFilterPtr(KvLyInUseFilter::createInstance().get()), false, true,
       false, false},
      {"", KvLyLayerFilterPtr(KvLyLayerGroup::createInstance().get()), true, false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(narrow(c.filter->dynamicClass()->className()));
    EXPECT_EQ(narrow(c.filter->name()), c.name);
    EXPECT_EQ(c.filter->allowRename(), c.rename);
    EXPECT_EQ(c.filter->isGenerated(), c.generated);
    EXPECT_EQ(c.filter->allowDelete(), c.remove);
    EXPECT_EQ(c.filter->isLayerGroup(), c.group);
    EXPECT_TRUE(c.filter->allowNested());
    EXPECT_FALSE(c.filter->isProxy());
    EXPECT_EQ(c.filter->invokeAction(), 0);
    EXPECT_EQ(c.filter->parent(), nullptr);
    EXPECT_TRUE(c.filter->nestedFilters().empty());
  }
}

TEST_F(LayerFilters, TheInUseFilterDoesNotAskItsParent) {
  const KvDbObjectId wall = addLayer(u"Wall", 1, false);
  const auto none = propertyFilter(u"None", u"NAME==\"Nothing\"");
  const auto inUse = KvLyInUseFilter::createInstance();
  const auto plain = propertyFilter(u"Plain", u"USED==\"TRUE\"");
  none->addNested(inUse.get());
  none->addNested(plain.get());
  EXPECT_FALSE(none->accepts(layer(wall).get()));
  EXPECT_FALSE(plain->accepts(layer(wall).get()));
  EXPECT_TRUE(inUse->accepts(layer(wall).get()));
}

TEST_F(LayerFilters, ClassesAreRegisteredUnderTheirNames) {
  const struct {
    KvRxClass* (*cls)();
    void (*reg)();
    const char* name;
    const char* parent;
    const char* dxf;
  } rows[] = {
      {&KvLyLayerFilterManager::staticClass, &KvLyLayerFilterManager::registerClass,
       "KvLyLayerFilterManager", "KvRxObject", ""},
      {&KvLyLayerFilterManagerImpl::staticClass, &KvLyLayerFilterManagerImpl::registerClass,
       "KvLyLayerFilterManagerImpl", "KvLyLayerFilterManager", ""},
      {&KvLyLayerFilter::staticClass, &KvLyLayerFilter::registerClass, "AcLyLayerFilter",
       "KvRxObject", "AcLyLayerFilter"},
      {&KvLyRootFilter::staticClass, &KvLyRootFilter::registerClass, "KvLyRootFilter",
       "AcLyLayerFilter", ""},
      {&KvLyLayerGroup::staticClass, &KvLyLayerGroup::registerClass, "AcLyLayerGroup",
       "AcLyLayerFilter", "AcLyLayerGroup"},
      {&KvLyInUseFilter::staticClass, &KvLyInUseFilter::registerClass, "KvLyInUseFilter",
       "AcLyLayerFilter", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    KvRxClass* cls = row.cls();
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(narrow(cls->className()), row.name);
    ASSERT_NE(cls->parentClass(), nullptr);
    EXPECT_EQ(narrow(cls->parentClass()->className()), row.parent);
    EXPECT_EQ(narrow(cls->dxfClassName()), row.dxf);
    EXPECT_EQ(cls->classVersion(), 0);
    EXPECT_EQ(cls->proxyBits(), 0);
    EXPECT_TRUE(cls->applicationName().isEmpty());
    try {
      row.reg();
      ADD_FAILURE() << "registered twice";
    } catch (const KvError& error) {
      EXPECT_EQ(error.resultCode(), eExtendedError);
    }
    EXPECT_EQ(row.cls(), cls);
  }
}

TEST_F(LayerFilters, ACycleOfStoredDictionariesEndsTheRead) {
  const auto manager = kvlyCreateLayerFilterManager(database.get());
  KvLyLayerFilterPtr root, current;
  ASSERT_EQ(manager->load(root, current), eOk);
  root->addNested(propertyFilter(u"Only", u"NAME==\"x\"").get());
  manager->save(root.get(), root.get());
  // Make the record's own nested-filter key lead back to the dictionary that holds it.
  const auto extension = KvDbDictionary::cast(layerTableExtension().openOrThrow().get());
  const KvDbObjectId treeId = extension->idFor(KvString(u"ACLYDICTIONARY"));
  const auto tree = KvDbDictionary::cast(treeId.openOrThrow().get());
  const KvDbObjectId recordId = tree->createIterator(1)->id();
  const auto record = recordId.openOrThrow(KvDb::openForWriting);
  record->ensureExtensionDictionary();
  const auto recordExtension = KvDbDictionary::cast(
      record->extensionDictionaryId().openOrThrow(KvDb::openForWriting).get());
  // The record's nested filters are the dictionary that holds the record.
  recordExtension->store(KvString(u"ACLYDICTIONARY"), tree.get());
  const std::string tree2 = loadedTree();
  EXPECT_EQ(tree2.find("Only"), tree2.rfind("Only")) << tree2;
}

TEST_F(LayerFilters, BuiltInFiltersNeedTheirClasses) {
  kvlyUnregisterLayerFilterClasses();
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    try {
      if (i == 0) KvLyRootFilter::createInstance();
      if (i == 1) KvLyInUseFilter::createInstance();
      if (i == 2) KvLyLayerFilter::createInstance();
      ADD_FAILURE() << "made without its class";
    } catch (const KvError& error) {
      EXPECT_EQ(error.resultCode(), eNotInitializedYet);
    }
  }
  kvlyRegisterLayerFilterClasses();
  EXPECT_EQ(narrow(KvLyRootFilter::createInstance()->name()), "All");
}

}  // namespace

}  // namespace kvlylayerfiltertest
