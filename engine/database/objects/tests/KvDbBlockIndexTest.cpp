// The block indexes and layer filters as their DXF records give them: the index time stamp, the
// layer index entries, the spatial index that leaves the drawing, the filter base's subclass and
// the count of a block's indexes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDbBlockTableRecord.h"
#include "KvDbDate.h"
#include "KvDbDictionary.h"
#include "KvDbIndex.h"
#include "KvDbLayerFilter.h"
#include "KvDbLayerIndex.h"
#include "KvDbObjectsFilingTest.h"
#include "KvDbSpatialIndex.h"
#include "KvError.h"

namespace kvdbblockindextest {

namespace {

class BlockIndex : public KvDbObjectsFilingTest {
 protected:
  static KvDbDate dateOf(uint32_t day, uint32_t ms) {
    KvDbDate date;
    date.setJulianDayAndMs(day, ms);
    return date;
  }
  KvDbObjectId addDictionary() {
    return database->addObject(KvDbDictionary::createInstance().get());
  }
  KvDbObjectId store(KvDbObjectId dictionary, const KvChar* key, KvDbObject* object) {
    return KvDbDictionary::cast(dictionary.openOrThrow(KvDb::openForWriting).get())
        ->store(KvString(key), object);
  }
  static std::vector<std::string> namesOf(KvDbObjectId filter) {
    const KvDbLayerFilterPtr opened = KvDbLayerFilter::cast(filter.openOrThrow().get());
    std::vector<std::string> names;
    for (int32_t i = 0; i < opened->layerCount(); ++i)
      names.push_back(opened->layerName(i).toAnsi());
    return names;
  }
  // The record's groups with the value of the first group of the code replaced.
  static Groups withValue(Groups groups, int code, const std::string& value) {
    for (auto& group : groups)
      if (group.first == code) {
        group.second = value;
        break;
      }
    return groups;
  }
};

// Group 40 is a Julian date: the whole part is the day, the fraction the time of day. A negative
// value names no date and leaves the stamp as it was.
TEST_F(BlockIndex, TheTimeStampComesFromAJulianDate) {
  const struct {
    const char* value;
    uint32_t day, ms;
  } cases[] = {
      {"2451545.5", 2451545, 43200000}, {"2451545.25", 2451545, 21600000},
      {"2460000.0", 2460000, 0},        {"-1.0", 100, 5},
      {"-2451545.5", 100, 5},
  };
  const KvDbObjectId written = database->addObject(KvDbLayerIndex::createInstance().get());
  const Groups groups = dxfGroups(writeDxf(written, KvDb::kDwgAC1032));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    KvDbObjectId read;
    {
      const KvDbLayerIndexPtr index = KvDbLayerIndex::createInstance();
      read = database->addObject(index.get());
      index->setLastUpdated(dateOf(100, 5));
    }
    ASSERT_EQ(readDxfInto(read, dxfText(withValue(groups, 40, c.value)), KvDb::kDwgAC1032), eOk);
    const KvDbDate stamp = KvDbLayerIndex::cast(read.openOrThrow().get())->lastUpdated();
    EXPECT_EQ(stamp.julianDay(), c.day);
    EXPECT_EQ(stamp.msecPastMidnight(), c.ms);
  }
}

// Each 90 closes an entry of the pending name and id buffer; a read adds to the entries the index
// holds already.
TEST_F(BlockIndex, LayerIndexEntriesAreAppendedAtEachCount) {
  const KvDbObjectId bufferA = addDictionary();
  const KvDbObjectId bufferB = addDictionary();
  KvDbObjectId written, read;
  {
    const KvDbLayerIndexPtr source = KvDbLayerIndex::createInstance();
    written = database->addObject(source.get());
    source->appendEntry(KvString(u"A"), 3, bufferA);
    source->appendEntry(KvString(u"B"), 7, bufferB);
    const KvDbLayerIndexPtr target = KvDbLayerIndex::createInstance();
    read = database->addObject(target.get());
    target->appendEntry(KvString(u"Kept"), 1, KvDbObjectId());
  }
  const std::string text = writeDxf(written, KvDb::kDwgAC1032);
  ASSERT_EQ(readDxfInto(read, text, KvDb::kDwgAC1032), eOk);
  const KvDbLayerIndexPtr index = KvDbLayerIndex::cast(read.openOrThrow().get());
  const struct {
    const char* name;
    int32_t count;
    KvDbObjectId buffer;
  } expected[] = {{"Kept", 1, KvDbObjectId()}, {"A", 3, bufferA}, {"B", 7, bufferB}};
  ASSERT_EQ(index->entryCount(), 3);
  for (int32_t i = 0; i < 3; ++i) {
    KvString name;
    int32_t count = 0;
    KvDbObjectId buffer;
    index->entryAt(i, name, count, buffer);
    EXPECT_EQ(std::string(name.toAnsi()), expected[i].name);
    EXPECT_EQ(count, expected[i].count);
    EXPECT_EQ(buffer, expected[i].buffer);
  }
}

// A spatial index that reads whole leaves its dictionary and the drawing; one whose binary data
// holds a foreign group stays where it is and says so; without its subclass nothing is read.
TEST_F(BlockIndex, ASpatialIndexReadFromDxfLeavesItsDictionary) {
  KvDbObjectId written;
  {
    const KvDbSpatialIndexPtr source = KvDbSpatialIndex::createInstance();
    written = database->addObject(source.get());
    const double reals[6] = {1, 2, 3, 4, 5, 6};
    KvArray<uint8_t> bytes;
    for (int i = 0; i < 40; ++i)
      bytes.pushBack(uint8_t(i * 5));
    source->putData(reals, bytes, KvArray<KvDbObjectId>());
  }
  const Groups groups = dxfGroups(writeDxf(written, KvDb::kDwgAC1032));

  Groups foreign = groups;
  for (size_t i = 0; i < foreign.size(); ++i)
    if (foreign[i].first == 310) {
      foreign.insert(foreign.begin() + long(i), {70, "1"});
      break;
    }
  Groups unmarked;
  for (const auto& group : groups)
    if (!(group.first == 100 && group.second == "AcDbSpatialIndex")) unmarked.push_back(group);

  const struct {
    const char* name;
    Groups record;
    KvResult result;
    bool gone;
  } cases[] = {
      {"whole", groups, eOk, true},
      {"foreign group in the data", foreign, eBadDxfSequence, false},
      {"no subclass", unmarked, eOk, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId indexes = addDictionary();
    const KvDbObjectId read = store(indexes, u"SPATIAL", KvDbSpatialIndex::createInstance().get());
    // The record names the dictionary as its owner, as a file does.
    const Groups owned = withValue(c.record, 330, indexes.handle().toHexText().toAnsi());
    EXPECT_EQ(readDxfInto(read, dxfText(owned), KvDb::kDwgAC1032), c.result);
    EXPECT_EQ(read.objectErased(), c.gone);
    const KvDbDictionaryPtr dictionary = KvDbDictionary::cast(indexes.openOrThrow().get());
    EXPECT_EQ(dictionary->hasKey(KvString(u"SPATIAL")), !c.gone);
  }
}

// The filter base's subclass carries nothing of its own: groups a file puts there are passed
// over, and the layer names after the layer filter's marker are all read.
TEST_F(BlockIndex, LayerFilterNamesFollowWhateverTheBaseSubclassHolds) {
  KvDbObjectId written;
  {
    const KvDbLayerFilterPtr source = KvDbLayerFilter::createInstance();
    written = database->addObject(source.get());
    source->addLayer(KvString(u"A"));
    source->addLayer(KvString(u"B"));
  }
  const Groups groups = dxfGroups(writeDxf(written, KvDb::kDwgAC1032));
  Groups stray;
  for (const auto& group : groups) {
    stray.push_back(group);
    if (group.first == 100 && group.second == "AcDbFilter") {
      stray.push_back({8, "Stray"});
      stray.push_back({1, "text"});
    }
  }
  ASSERT_NE(stray.size(), groups.size());

  const struct {
    const char* name;
    Groups record;
    std::vector<const KvChar*> held;
    std::vector<std::string> expected;
  } cases[] = {
      {"as written", groups, {}, {"A", "B"}},
      {"groups in the base subclass", stray, {}, {"A", "B"}},
      {"added to names held", groups, {u"Z"}, {"Z", "A", "B"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KvDbObjectId read;
    {
      const KvDbLayerFilterPtr target = KvDbLayerFilter::createInstance();
      read = database->addObject(target.get());
      for (const KvChar* name : c.held)
        target->addLayer(KvString(name));
    }
    ASSERT_EQ(readDxfInto(read, dxfText(c.record), KvDb::kDwgAC1032), eOk);
    EXPECT_EQ(namesOf(read), c.expected);
  }
}

// The count is the number of entries of "ACAD_INDEX" in the block's extension dictionary; a
// block without either has none, and an entry of another class there is refused.
TEST_F(BlockIndex, ABlockCountsTheEntriesOfItsIndexDictionary) {
  enum Shape { kNoExtension, kNoIndexes, kTwoIndexes, kNotADictionary };
  const struct {
    const char* name;
    Shape shape;
    int32_t count;
    KvResult raised;
  } cases[] = {
      {"no extension dictionary", kNoExtension, 0, eOk},
      {"no index dictionary", kNoIndexes, 0, eOk},
      {"two indexes", kTwoIndexes, 2, eOk},
      {"index entry of another class", kNotADictionary, 0, eNotThatKindOfClass},
  };
  EXPECT_EQ(kvdbBlockIndexCount(nullptr), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbBlockTableRecordPtr block = KvDbBlockTableRecord::createInstance();
    database->addObject(block.get());
    if (c.shape != kNoExtension) {
      block->ensureExtensionDictionary();
      const KvDbObjectId extension = block->extensionDictionaryId();
      if (c.shape == kTwoIndexes) {
        const KvDbObjectId indexes =
            store(extension, u"ACAD_INDEX", KvDbDictionary::createInstance().get());
        store(indexes, u"LAYER", KvDbLayerIndex::createInstance().get());
        store(indexes, u"OTHER", KvDbLayerIndex::createInstance().get());
      } else if (c.shape == kNotADictionary) {
        store(extension, u"ACAD_INDEX", KvDbLayerIndex::createInstance().get());
      }
    }
    KvResult raised = eOk;
    int32_t count = -1;
    try {
      count = kvdbBlockIndexCount(block.get());
    } catch (const KvError& e) {
      raised = e.resultCode();
    }
    EXPECT_EQ(raised, c.raised);
    if (c.raised == eOk) EXPECT_EQ(count, c.count);
  }
}

// Through a file the entries and the stamp come back; through a copy (undo, clone) the entries
// stay behind and a read empties what the target held.
TEST_F(BlockIndex, LayerIndexEntriesTravelInFilesOnly) {
  const KvDbObjectId bufferA = addDictionary();
  KvDbObjectId written;
  {
    const KvDbLayerIndexPtr source = KvDbLayerIndex::createInstance();
    written = database->addObject(source.get());
    source->appendEntry(KvString(u"A"), 3, bufferA);
    source->appendEntry(KvString(u"B"), 0, KvDbObjectId());
    source->setLastUpdated(dateOf(2451545, 1234));
  }
  for (const KvDb::DwgVersion version : dwgVersions()) {
    SCOPED_TRACE(int(version));
    const KvDbObjectId read =
        readDwg(KvDbLayerIndex::staticClass(), writeDwg(written, version), version);
    const KvDbLayerIndexPtr index = KvDbLayerIndex::cast(read.openOrThrow().get());
    ASSERT_EQ(index->entryCount(), 2);
    KvString name;
    int32_t count = 0;
    KvDbObjectId buffer;
    index->entryAt(0, name, count, buffer);
    EXPECT_EQ(std::string(name.toAnsi()), "A");
    EXPECT_EQ(count, 3);
    EXPECT_EQ(buffer, bufferA);
    index->entryAt(1, name, count, buffer);
    EXPECT_EQ(std::string(name.toAnsi()), "B");
    EXPECT_EQ(index->lastUpdated().julianDay(), 2451545u);
    EXPECT_EQ(index->lastUpdated().msecPastMidnight(), 1234u);
  }
  const KvDbObjectId copy = copyThroughDwg(written, KvDbLayerIndex::staticClass());
  const KvDbLayerIndexPtr copied = KvDbLayerIndex::cast(copy.openOrThrow().get());
  EXPECT_EQ(copied->entryCount(), 0);
  EXPECT_EQ(copied->lastUpdated().msecPastMidnight(), 1234u);
}

// A layer filter keeps its names and their order through a file; a read replaces the names the
// object held.
TEST_F(BlockIndex, LayerFilterNamesTravelThroughDwgInOrder) {
  KvDbObjectId written;
  {
    const KvDbLayerFilterPtr source = KvDbLayerFilter::createInstance();
    written = database->addObject(source.get());
    for (const KvChar* name : {u"Walls", u"A", u"doors"})
      source->addLayer(KvString(name));
  }
  for (const KvDb::DwgVersion version : dwgVersions()) {
    SCOPED_TRACE(int(version));
    KvDbObjectId read;
    {
      const KvDbLayerFilterPtr target = KvDbLayerFilter::createInstance();
      read = database->addObject(target.get());
      target->addLayer(KvString(u"Old"));
    }
    readDwgInto(read, writeDwg(written, version), version);
    EXPECT_EQ(namesOf(read), (std::vector<std::string>{"Walls", "A", "doors"}));
  }
}

// A spatial index read from a file leaves its dictionary and erases itself; one copied in memory
// stays.
TEST_F(BlockIndex, ASpatialIndexReadFromDwgLeavesItsDictionary) {
  // The record names its dictionary as its owner, as a file does.
  const KvDbObjectId indexes = addDictionary();
  KvDbObjectId written;
  {
    const KvDbSpatialIndexPtr source = KvDbSpatialIndex::createInstance();
    written = store(indexes, u"SOURCE", source.get());
    const double reals[6] = {1, 2, 3, 4, 5, 6};
    KvArray<uint8_t> bytes;
    for (int i = 0; i < 10; ++i)
      bytes.pushBack(uint8_t(i));
    source->putData(reals, bytes, KvArray<KvDbObjectId>());
  }
  const KvDb::DwgVersion version = KvDb::kDwgAC1032;
  const KvArray<uint8_t> record = writeDwg(written, version);
  const KvDbObjectId read = store(indexes, u"SPATIAL", KvDbSpatialIndex::createInstance().get());
  readDwgInto(read, record, version);
  EXPECT_TRUE(read.objectErased());
  const KvDbDictionaryPtr dictionary = KvDbDictionary::cast(indexes.openOrThrow().get());
  EXPECT_FALSE(dictionary->hasKey(KvString(u"SPATIAL")));
  EXPECT_TRUE(dictionary->hasKey(KvString(u"SOURCE")));
  const KvDbObjectId copy = copyThroughDwg(written, KvDbSpatialIndex::staticClass());
  EXPECT_FALSE(copy.objectErased());
}

}  // namespace

}  // namespace kvdbblockindextest
