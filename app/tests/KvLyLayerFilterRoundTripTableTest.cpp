// The layer filter tree in the class x format x version round trip (KvDbRoundTripTable.h): the
// xrecords under "ACLYDICTIONARY" of the layer table, with a nested filter, a layer group and the
// current-filter mark, come back as the same tree from every DWG version from R14 and every DXF
// version from R13 in ASCII and binary; Release 12 DXF has no objects section.
#include <gtest/gtest.h>

#include <string>

#include "KvDbDictionary.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbRoundTripTable.h"
#include "KvDbSymbolTable.h"
#include "KvLyLayerFilter.h"

namespace kvlylayerfilterroundtriptabletest {

namespace {

std::string narrow(const KvString& text) { return text.toAnsi(); }

std::string describe(const KvLyLayerFilter* filter, const KvLyLayerFilter* current) {
  std::string out = std::string(filter->dynamicClass()->className().toAnsi()) + ":" +
                    narrow(filter->name());
  if (filter == current) out += "*";
  out += "{" + narrow(filter->filterExpression()) + "}";
  if (const auto group = KvLyLayerGroup::query(filter))
    for (const KvDbObjectId& id : group->layerIds()) out += "<" + narrow(id.handleText()) + ">";
  out += "(";
  for (const KvLyLayerFilterPtr& child : filter->nestedFilters())
    out += describe(child.get(), current) + ";";
  return out + ")";
}

KvDbObjectId treeDictionary(KvDbDatabase* drawing) {
  const KvDbObjectId extensionId = drawing->layerTableId().openOrThrow()->extensionDictionaryId();
  if (extensionId.isNull()) return KvDbObjectId();
  const auto extension = KvSmartPtr<KvDbDictionary>::queryFrom(extensionId.openOrThrow().get());
  return extension ? extension->idFor(KvString(u"ACLYDICTIONARY")) : KvDbObjectId();
}

// The current filter is the group, which holds a nested filter: Release 13 and 14 DXF write an
// xrecord holding a 290 item as a proxy object, and its extension dictionary (and so the filter
// nested below it) must come back with it when read.
void makeTree(KvDbDatabase* drawing) {
  const auto layer = KvDbLayerTableRecord::createInstance();
  layer->putName(KvString(u"Wall"));
  const KvDbObjectId wall =
      KvDbSymbolTable::cast(drawing->layerTableId().openOrThrow(KvDb::openForWriting).get())
          ->addRecord(layer.get());
  const auto manager = kvlyCreateLayerFilterManager(drawing);
  KvLyLayerFilterPtr root, current;
  manager->load(root, current);
  const auto walls = KvLyLayerFilter::createInstance();
  walls->setName(KvString(u"Walls"));
  walls->setFilterExpression(KvString(u"NAME==\"Wall*\" OR (COLOR==\"1\" AND LINEWEIGHT==\"0.25\")"));
  const auto group = KvLyLayerGroup::createInstance();
  group->setName(KvString(u"Chosen"));
  group->addLayer(wall);
  const auto nested = KvLyLayerFilter::createInstance();
  nested->setName(KvString(u"Red"));
  nested->setFilterExpression(KvString(u"COLOR==\"1\""));
  group->addNested(nested.get());
  walls->addNested(group.get());
  root->addNested(walls.get());
  manager->save(root.get(), group.get());
}

TEST_F(KvDbRoundTripTableTest, LayerFilterTreeRoundTrips) {
  KvDbRoundTripRow row;
  // The tree is a dictionary of xrecords, records that other classes write too (some with new
  // handles on every save), so the records compared byte for byte are left to those classes; the
  // tree itself is compared field by field.
  row.record = "ACLYDICTIONARY";
  row.firstAsciiRecord = KvDb::kDwgUnknown;
  row.make = makeTree;
  row.find = treeDictionary;
  row.fields = [](KvDbObjectId id) {
    const auto manager = kvlyCreateLayerFilterManager(id.database());
    KvLyLayerFilterPtr root, current;
    if (manager->load(root, current) != eOk) return std::string("load failed");
    return describe(root.get(), current.get());
  };
  runRoundTripTable({row});
}

}  // namespace

}  // namespace kvlylayerfilterroundtriptabletest
