#include <gtest/gtest.h>

#include <string>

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
  std::string loadedTree() {
    const auto manager = kvlyCreateLayerFilterManager(database.get());
    KvLyLayerFilterPtr root, current;
    EXPECT_EQ(manager->load(root, current), eOk);
    return describe(root.get(), current.get());
  }
  // A legacy record: name, name / colour / linetype patterns, flags, lineweights, plot styles.
  void addLegacy(const KvChar* name, const KvChar* names, int16_t flags, bool complete = true) {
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
    last = last->linkNext(KvResBuf::createWithString(1, u"*").get());
    last = last->linkNext(KvResBuf::createWithString(1, u"*").get());
    if (complete) {
      last = last->linkNext(KvResBuf::createWithInt16(70, flags).get());
      last = last->linkNext(KvResBuf::createWithString(1, u"*").get());
      last = last->linkNext(KvResBuf::createWithString(1, u"*").get());
    }
    const auto record = KvDbXrecord::createInstance();
    legacy->store(KvString(name), record.get());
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
  EXPECT_THROW(KvLyRootFilter::createInstance(), KvError);
  kvlyRegisterLayerFilterClasses();
  EXPECT_EQ(narrow(KvLyRootFilter::createInstance()->name()), "All");
}

}  // namespace

}  // namespace kvlylayerfiltertest
