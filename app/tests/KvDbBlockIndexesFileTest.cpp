// Draw-order tables, layer filters and the block indexes through every file format and version,
// and the list of the files a drawing depends on through the 2004-and-later DWG files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "KvCollectingAudit.h"
#include "KvDb2dPolyline.h"
#include "KvDb2dVertex.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabaseFileState.h"
#include "KvDbDictionary.h"
#include "KvDbEngineTest.h"
#include "KvDbIdBuffer.h"
#include "KvDbIndex.h"
#include "KvDbLayerFilter.h"
#include "KvDbLayerIndex.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLine.h"
#include "KvDbRoundTripTable.h"
#include "KvDbSortentsTable.h"
#include "KvDbSpatialIndex.h"
#include "KvDbSymbolTable.h"
#include "KvError.h"
#include "KvFileDependencyManager.h"
#include "KvIndependentReader.h"
#include "KvMemoryStream.h"
#include "KvTestPaths.h"
#include "KvqProgramRun.h"

namespace kvdbblockindexesfiletest {

namespace {

const KvChar kIndexKey[] = u"ACAD_INDEX";
const KvChar kLayerIndexKey[] = u"LAYER";
const KvChar kSpatialIndexKey[] = u"SPATIAL";
const KvChar kFilterKey[] = u"KV_LAYER_FILTER";

std::string hex(KvDbObjectId id) { return id.isNull() ? "0" : id.handle().toHexText().toAnsi(); }

KvDbBlockTableRecordPtr modelSpace(KvDbDatabase* drawing, KvDb::OpenMode mode) {
  return KvDbBlockTableRecord::query(drawing->modelSpaceBlockId().openOrThrow(mode).get());
}

std::vector<KvDbObjectId> addLines(KvDbDatabase* drawing, int count) {
  const KvDbBlockTableRecordPtr space = modelSpace(drawing, KvDb::openForWriting);
  std::vector<KvDbObjectId> ids;
  for (int i = 0; i < count; ++i) {
    const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
    line->putStartPoint(KvGePoint3d(i, 0, 0));
    line->putEndPoint(KvGePoint3d(i, 1, 0));
    ids.push_back(space->addEntity(line.get()));
  }
  return ids;
}

// The dictionary under the key of the model space's extension dictionary, made when missing.
KvDbObjectId spaceDictionary(KvDbDatabase* drawing, const KvChar* key, bool create) {
  KvDbBlockTableRecordPtr space = modelSpace(drawing, KvDb::openForWriting);
  if (space->extensionDictionaryId().isNull()) {
    if (!create) return {};
    space->ensureExtensionDictionary();
  }
  const KvDbDictionaryPtr extension =
      KvDbDictionary::cast(space->extensionDictionaryId().openOrThrow(KvDb::openForWriting).get());
  KvDbObjectId found = extension->idFor(KvString(key));
  if (found.isNull() && create)
    found = extension->store(KvString(key), KvDbDictionary::createInstance().get());
  return found;
}

KvDbObjectId indexEntry(KvDbDatabase* drawing, const KvChar* key) {
  const KvDbObjectId indexes = spaceDictionary(drawing, kIndexKey, false);
  if (indexes.isNull()) return {};
  return KvDbDictionary::cast(indexes.openOrThrow().get())->idFor(KvString(key));
}

// --- rows ---------------------------------------------------------------------------------------

KvDbRoundTripRow sortentsRow() {
  KvDbRoundTripRow row;
  row.record = "SORTENTSTABLE";
  row.make = [](KvDbDatabase* drawing) {
    const std::vector<KvDbObjectId> lines = addLines(drawing, 4);
    const KvDbSortentsTablePtr table =
        modelSpace(drawing, KvDb::openForWriting)->sortentsTable(true, KvDb::openForWriting);
    KvArray<KvDbObjectId> order;
    for (int i : {3, 1, 0})
      order.pushBack(lines[size_t(i)]);
    table->applyRelativeOrder(order);
  };
  row.find = [](KvDbDatabase* drawing) {
    const KvDbSortentsTablePtr table = modelSpace(drawing, KvDb::openForWriting)->sortentsTable();
    return table ? table->id() : KvDbObjectId();
  };
  row.fields = [](KvDbObjectId id) {
    const KvDbSortentsTablePtr table = KvDbSortentsTable::query(id.openOrThrow().get());
    std::string text = "block " + hex(table->owningBlockId()) + " order";
    KvArray<KvDbObjectId> order;
    table->collectDrawOrder(order);
    for (const KvDbObjectId& entity : order) {
      KvDbHandle sort;
      text += " " + hex(entity);
      if (table->sortHandleOf(entity, sort)) text += ">" + std::string(sort.toHexText().toAnsi());
    }
    return text;
  };
  return row;
}

KvDbRoundTripRow layerFilterRow() {
  KvDbRoundTripRow row;
  row.record = "LAYER_FILTER";
  row.make = [](KvDbDatabase* drawing) {
    const KvDbLayerFilterPtr filter = KvDbLayerFilter::createInstance();
    for (const KvChar* name : {u"0", u"Walls", u"Doors"})
      filter->addLayer(KvString(name));
    const KvDbDictionaryPtr named = KvDbDictionary::cast(
        drawing->namedObjectsDictionaryId().openOrThrow(KvDb::openForWriting).get());
    named->store(KvString(kFilterKey), filter.get());
  };
  row.find = [](KvDbDatabase* drawing) {
    return KvDbDictionary::cast(drawing->namedObjectsDictionaryId().openOrThrow().get())
        ->idFor(KvString(kFilterKey));
  };
  row.fields = [](KvDbObjectId id) {
    const KvDbLayerFilterPtr filter = KvDbLayerFilter::query(id.openOrThrow().get());
    std::string text;
    for (int32_t i = 0; i < filter->layerCount(); ++i)
      text += std::string(filter->layerName(i).toAnsi()) + ";";
    return text;
  };
  return row;
}

KvDbRoundTripRow layerIndexRow() {
  KvDbRoundTripRow row;
  row.record = "LAYER_INDEX";
  row.make = [](KvDbDatabase* drawing) {
    const std::vector<KvDbObjectId> lines = addLines(drawing, 3);
    const KvDbObjectId indexes = spaceDictionary(drawing, kIndexKey, true);
    const KvDbLayerIndexPtr index = KvDbLayerIndex::createInstance();
    KvDbDate stamp;
    stamp.setJulianDayAndMs(2460000, 43200000);
    index->setLastUpdated(stamp);
    const KvDbObjectId indexId =
        KvDbDictionary::cast(indexes.openOrThrow(KvDb::openForWriting).get())
            ->store(KvString(kLayerIndexKey), index.get());
    const KvSmartPtr<KvDbIdBuffer> buffer =
        KvSmartPtr<KvDbIdBuffer>(KvDbIdBuffer::cast(KvDbIdBuffer::pseudoConstructor().get()).get());
    for (const KvDbObjectId& line : lines)
      buffer->appendId(line);
    const KvDbObjectId bufferId = drawing->addObject(buffer.get(), indexId);
    index->appendEntry(KvString(u"0"), int32_t(lines.size()), bufferId);
  };
  row.find = [](KvDbDatabase* drawing) { return indexEntry(drawing, kLayerIndexKey); };
  row.fields = [](KvDbObjectId id) {
    const KvDbLayerIndexPtr index = KvDbLayerIndex::query(id.openOrThrow().get());
    const KvDbDate stamp = index->lastUpdated();
    std::string text =
        std::to_string(stamp.julianDay()) + "/" + std::to_string(stamp.msecPastMidnight());
    for (int32_t i = 0; i < index->entryCount(); ++i) {
      KvString name;
      int32_t count = 0;
      KvDbObjectId buffer;
      index->entryAt(i, name, count, buffer);
      text += " " + std::string(name.toAnsi()) + ":" + std::to_string(count) + "[";
      const KvSmartPtr<KvDbIdBuffer> ids = KvDbIdBuffer::cast(buffer.openOrThrow().get());
      for (auto it = ids->newIterator(); !it->done(); it->next())
        text += hex(it->id()) + ",";
      text += "]";
    }
    return text;
  };
  return row;
}

KvDbRoundTripRow spatialIndexRow() {
  KvDbRoundTripRow row;
  row.record = "SPATIAL_INDEX";
  row.make = [](KvDbDatabase* drawing) {
    const std::vector<KvDbObjectId> lines = addLines(drawing, 2);
    const KvDbObjectId indexes = spaceDictionary(drawing, kIndexKey, true);
    const KvDbSpatialIndexPtr index = KvDbSpatialIndex::createInstance();
    KvDbDictionary::cast(indexes.openOrThrow(KvDb::openForWriting).get())
        ->store(KvString(kSpatialIndexKey), index.get());
    const double reals[6] = {0, 0, 0, 10, 10, 0};
    KvArray<uint8_t> bytes;
    for (int i = 0; i < 300; ++i)
      bytes.pushBack(uint8_t(i * 7));
    KvArray<KvDbObjectId> ids;
    for (const KvDbObjectId& line : lines)
      ids.pushBack(line);
    index->putData(reals, bytes, ids);
  };
  row.find = [](KvDbDatabase* drawing) {
    const KvDbObjectId id = indexEntry(drawing, kSpatialIndexKey);
    return id.isNull() || id.objectErased() ? KvDbObjectId() : id;
  };
  row.fields = [](KvDbObjectId) { return std::string(); };
  row.goneAfterReading = true;
  row.afterReading = [](KvDbDatabase* drawing) {
    // The dictionary lost the entry; nothing else of the drawing went with it.
    const KvDbObjectId indexes = spaceDictionary(drawing, kIndexKey, false);
    if (indexes.isNull()) return;
    const KvDbDictionaryPtr dictionary = KvDbDictionary::cast(indexes.openOrThrow().get());
    EXPECT_FALSE(dictionary->hasKey(KvString(kSpatialIndexKey)));
  };
  return row;
}

class BlockIndexesFile : public KvDbRoundTripTableTest {};

TEST_F(BlockIndexesFile, EveryClassRoundTripsThroughEveryFormatAndVersion) {
  runRoundTripTable({sortentsRow(), layerFilterRow(), layerIndexRow(), spatialIndexRow()});
}

// The DXF record lists its entities in the order of their own handles, each 331 followed by the
// 5 of its sort handle.
TEST_F(BlockIndexesFile, DxfPairsComeInEntityHandleOrder) {
  const KvSmartPtr<KvDbDatabase> drawing = newDatabase();
  drawing->createDefaultObjects(0);
  const std::vector<KvDbObjectId> lines = addLines(drawing.get(), 3);
  {
    const KvDbSortentsTablePtr table =
        modelSpace(drawing.get(), KvDb::openForWriting)->sortentsTable(true, KvDb::openForWriting);
    KvArray<KvDbObjectId> order;
    for (int i : {2, 1, 0})
      order.pushBack(lines[size_t(i)]);
    table->applyRelativeOrder(order);
  }
  const KvSmartPtr<KvMemoryStream> stream = saveDrawing(drawing.get(), 1, KvDb::kDwgAC1032);
  ASSERT_TRUE(stream);
  const std::string text = withoutCarriageReturns(contentsOf(stream.get()));
  const size_t at = text.find("\n  0\nSORTENTSTABLE\n");
  ASSERT_NE(at, std::string::npos);
  const size_t end = text.find("\n  0\n", at + 1);
  std::string body = text.substr(at, end - at);
  // Group lines and values: the 331 values in order, and after each the 5.
  std::vector<std::string> entities, sorts;
  for (size_t p = body.find("\n331\n"); p != std::string::npos; p = body.find("\n331\n", p + 1)) {
    const size_t v = p + 5;
    entities.push_back(body.substr(v, body.find('\n', v) - v));
    const size_t five = body.find("\n  5\n", v);
    ASSERT_NE(five, std::string::npos);
    sorts.push_back(body.substr(five + 5, body.find('\n', five + 5) - five - 5));
  }
  ASSERT_EQ(entities.size(), 2u) << body;  // the middle line keeps its own place
  EXPECT_EQ(entities[0], hex(lines[0]));
  EXPECT_EQ(sorts[0], hex(lines[2]));
  EXPECT_EQ(entities[1], hex(lines[2]));
  EXPECT_EQ(sorts[1], hex(lines[0]));
}

// --- filtered iteration -------------------------------------------------------------------------

KvDbDate dateOf(const KvTimeStamp& time) {
  KvDbDate date;
  date.setJulianDayAndMs(time.julianDay(), time.msecPastMidnight());
  return date;
}

class FilteredIteration : public KvDbDrawingEngineTest<> {
 protected:
  void SetUp() override {
    KvDbDrawingEngineTest<>::SetUp();
    const auto layers = openAs<KvDbSymbolTable>(database->layerTableId());
    for (const KvChar* name : {u"A", u"B", u"C"}) {
      const KvSmartPtr<KvDbLayerTableRecord> layer = KvDbLayerTableRecord::createInstance();
      layer->putName(KvString(name));
      layers->addRecord(layer.get());
    }
    lines = addLines(database.get(), 5);
    const KvDbObjectId indexes = spaceDictionary(database.get(), kIndexKey, true);
    const KvDbLayerIndexPtr index = KvDbLayerIndex::createInstance();
    indexId = openAs<KvDbDictionary>(indexes)->store(KvString(kLayerIndexKey), index.get());
    // A holds lines 3 and 1, B lines 0 and 4, C none.
    const std::vector<std::vector<int>> members = {{3, 1}, {0, 4}, {}};
    const KvChar* names[] = {u"A", u"B", u"C"};
    for (size_t k = 0; k < members.size(); ++k) {
      const KvSmartPtr<KvDbIdBuffer> buffer =
          KvDbIdBuffer::cast(KvDbIdBuffer::pseudoConstructor().get());
      for (int i : members[k])
        buffer->appendId(lines[size_t(i)]);
      index->appendEntry(KvString(names[k]), int32_t(members[k].size()),
                         database->addObject(buffer.get(), indexId));
    }
    index->setLastUpdated(dateOf(database->localUpdateTime()));
  }
  KvDbLayerFilterPtr filterOf(std::vector<const KvChar*> names) {
    const KvDbLayerFilterPtr filter = KvDbLayerFilter::createInstance();
    for (const KvChar* name : names)
      filter->addLayer(KvString(name));
    const auto named = openAs<KvDbDictionary>(database->namedObjectsDictionaryId());
    named->store(KvString(u"KV_FILTER_") + KvChar(u'A' + filters++), filter.get());
    return filter;
  }
  std::vector<KvDbObjectId> iterate(const KvDbLayerFilter* filter) {
    const KvDbLayerIndexPtr index = openAs<KvDbLayerIndex>(indexId, KvDb::openForReading);
    const KvSmartPtr<KvDbFilteredBlockIterator> it = index->newIterator(filter);
    EXPECT_TRUE(it);
    std::vector<KvDbObjectId> ids;
    if (!it) return ids;
    it->start();
    for (KvDbObjectId id = it->currentId(); !id.isNull(); id = it->nextId())
      ids.push_back(id);
    EXPECT_TRUE(it->nextId().isNull());
    return ids;
  }

  std::vector<KvDbObjectId> lines;
  KvDbObjectId indexId;
  int filters = 0;
};

TEST_F(FilteredIteration, ALayerIndexGivesTheIdsOfTheFilterLayersInTheFilterOrder) {
  const std::vector<KvDbObjectId> l = lines;
  EXPECT_EQ(iterate(filterOf({u"A", u"B"}).get()),
            (std::vector<KvDbObjectId>{l[3], l[1], l[0], l[4]}));
  EXPECT_EQ(iterate(filterOf({u"b", u"C", u"A"}).get()),
            (std::vector<KvDbObjectId>{l[0], l[4], l[3], l[1]}));
  EXPECT_TRUE(iterate(filterOf({}).get()).empty());
  EXPECT_TRUE(iterate(filterOf({u"C"}).get()).empty());

  const KvDbLayerIndexPtr index = openAs<KvDbLayerIndex>(indexId, KvDb::openForReading);
  const KvSmartPtr<KvDbFilteredBlockIterator> it = index->newIterator(filterOf({u"A", u"B"}).get());
  ASSERT_TRUE(it);
  EXPECT_TRUE(it->seekId(l[0]));
  EXPECT_EQ(it->currentId(), l[0]);
  EXPECT_EQ(it->nextId(), l[4]);
  EXPECT_FALSE(it->seekId(l[2]));
  EXPECT_TRUE(it->currentId().isNull());
}

TEST_F(FilteredIteration, NoIteratorForAStaleIndexOrAFilterWithAMissingLayer) {
  EXPECT_FALSE(filterOf({u"A", u"Nowhere"})->isValid());
  EXPECT_TRUE(filterOf({})->isValid());
  {
    const KvDbLayerIndexPtr index = openAs<KvDbLayerIndex>(indexId, KvDb::openForReading);
    EXPECT_FALSE(index->newIterator(filterOf({u"A", u"Nowhere"}).get()));
    EXPECT_FALSE(index->newIterator(nullptr));
  }
  {
    const KvDbLayerIndexPtr index = openAs<KvDbLayerIndex>(indexId);
    KvDbDate earlier = dateOf(database->localUpdateTime());
    earlier.setJulianDayAndMs(earlier.julianDay() - 1, 0);
    index->setLastUpdated(earlier);
    EXPECT_FALSE(index->isUpToDate());
    EXPECT_FALSE(index->newIterator(filterOf({u"A"}).get()));
  }
  // The base index serves no filter; the layer index serves layer filters only.
  const KvDbIndexPtr base = KvDbIndex::createInstance();
  try {
    base->newIterator(filterOf({u"A"}).get());
    ADD_FAILURE() << "no error";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eNotApplicable);
  }
  EXPECT_EQ(filterOf({u"A"})->indexClass(), KvDbLayerIndex::staticClass());
}

TEST_F(FilteredIteration, ALayerNameAtTheCountIsAnInvalidIndex) {
  const KvDbLayerFilterPtr filter = filterOf({u"A", u"B"});
  EXPECT_EQ(filter->layerName(1), KvString(u"B"));
  try {
    filter->layerName(2);
    ADD_FAILURE() << "no error";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eInvalidIndex);
  }
}

// --- file dependencies --------------------------------------------------------------------------

// A host on a machine that has none of the files a drawing names.
class NoFilesHost : public KvWarningRecordingHost {};

class FileDependencyList : public KvDbEngineTest<NoFilesHost> {};

std::map<std::string, std::string> listOf(KvDbDatabase* drawing) {
  KvFileDependencyManager& list = kvdbFileDependencies(drawing);
  std::map<std::string, std::string> entries;
  list.beginWalk(KvString(), false, false, false);
  for (int32_t i = list.nextInWalk(); i != 0; i = list.nextInWalk()) {
    KvFileDependencyInfo entry;
    EXPECT_EQ(list.dependencyAt(i, entry, true), eOk);
    entries[std::string(entry.feature.toAnsi()) + "|" + entry.fullFileName.toAnsi()] =
        std::string(entry.foundPath().toAnsi()) + "|" + std::to_string(entry.timeStamp) + "|" +
        std::to_string(entry.fileSize) + "|" + std::to_string(entry.referenceCount) + "|" +
        (entry.affectsGraphics ? "g" : "-");
  }
  return entries;
}

// The list the file stores holds every entry, whether this machine has the file or not, and a
// 2004-and-later DWG file gives the same list back: fonts the objects name and entries that only
// the file's list holds (here an image and a plot style that no object of the drawing names).
TEST_F(FileDependencyList, A2004AndLaterDwgKeepsTheListThroughARoundTrip) {
  const KvSmartPtr<KvDbDatabase> drawing = newDatabase();
  drawing->createDefaultObjects(0);
  KvFileDependencyManager& list = kvdbFileDependencies(drawing.get());
  KvFileDependencyInfo image;
  image.feature = u"Acad:Image";
  image.fullFileName = u"C:\\site\\aerial.png";
  image.putFoundPath(u"D:\\copies\\aerial.png");
  image.timeStamp = 1700000000;
  image.fileSize = 4096;
  image.referenceCount = 2;
  image.affectsGraphics = true;
  list.restoreDependency(image);
  list.addDependency(u"Acad:PlotStyle", u"monochrome.ctb", false, false);
  const std::map<std::string, std::string> before = listOf(drawing.get());
  ASSERT_GE(before.size(), 2u);
  EXPECT_EQ(before.at("Acad:Image|C:\\site\\aerial.png"),
            "D:\\copies\\aerial.png|1700000000|4096|2|g");

  for (KvDb::DwgVersion version :
       {KvDb::kDwgAC1018, KvDb::kDwgAC1021, KvDb::kDwgAC1024, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(int(version));
    const KvSmartPtr<KvMemoryStream> stream = saveDrawing(drawing.get(), 0, version);
    ASSERT_TRUE(stream);
    const KvSmartPtr<KvDbDatabase> read = loadDrawing(stream.get());
    ASSERT_TRUE(read);
    EXPECT_EQ(listOf(read.get()), before);
    // Read again from a file written from what was read: nothing grows or goes.
    const KvSmartPtr<KvMemoryStream> again = saveDrawing(read.get(), 0, version);
    ASSERT_TRUE(again);
    const KvSmartPtr<KvDbDatabase> reread = loadDrawing(again.get());
    ASSERT_TRUE(reread);
    EXPECT_EQ(listOf(reread.get()), before);
  }
  // The saves needed none of the files and said nothing; asked for, a missing one is reported.
  EXPECT_TRUE(host.warnings.empty()) << host.warnings.front();
  KvFileDependencyInfo style;
  EXPECT_EQ(list.dependencyFor(u"Acad:PlotStyle", u"monochrome.ctb", style), eKeyNotFound);
  ASSERT_EQ(host.warnings.size(), 1u);
  EXPECT_NE(host.warnings[0].find("monochrome.ctb"), std::string::npos);
}

// --- the audit of a layer index ----------------------------------------------------------------

// A layer index whose id buffer names as its owner an object that is gone, an id that names no
// object, or nothing: the audit gives the buffer back to the index that holds it (one finding,
// fixed), and the DXF written afterwards keeps the buffer with an owner the file holds, so the
// independent reader reads it without a repair and our reader finds the ids again.
class LayerIndexAudit : public KvDbEngineTest<> {};

TEST_F(LayerIndexAudit, AnIdBufferOwnedByNothingLiveComesBackToItsIndex) {
  const struct {
    const char* name;
    KvDbObjectId (*owner)(KvDbDatabase*);
  } cases[] = {
      {"erased owner",
       [](KvDbDatabase* drawing) {
         const KvDbObjectId gone = addLines(drawing, 1)[0];
         gone.openOrThrow(KvDb::openForWriting)->setErased(true);
         return gone;
       }},
      {"owner that names no object",
       [](KvDbDatabase* drawing) {
         return drawing->getObjectIdByHandle(KvDbHandle(uint64_t(0x7FF0)), true);
       }},
      {"no owner", [](KvDbDatabase*) { return KvDbObjectId(); }},
  };
  KvDxfAuditBatch probe("layer-index-audit");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KvSmartPtr<KvDbDatabase> drawing = newDatabase();
    drawing->createDefaultObjects(0);
    const std::vector<KvDbObjectId> lines = addLines(drawing.get(), 3);
    const KvDbObjectId indexes = spaceDictionary(drawing.get(), kIndexKey, true);
    const KvDbObjectId indexId = openAs<KvDbDictionary>(indexes)->store(
        KvString(kLayerIndexKey), KvDbLayerIndex::createInstance().get());
    KvDbObjectId bufferId;
    {
      const KvSmartPtr<KvDbIdBuffer> buffer =
          KvDbIdBuffer::cast(KvDbIdBuffer::pseudoConstructor().get());
      for (const KvDbObjectId& line : lines)
        buffer->appendId(line);
      bufferId = drawing->addObject(buffer.get(), c.owner(drawing.get()));
    }
    openAs<KvDbLayerIndex>(indexId)->appendEntry(KvString(u"0"), 3, bufferId);
    ASSERT_NE(bufferId.openOrThrow()->ownerObjectId(), indexId);

    KvCollectingAudit audit;
    audit.setFixErrors(true);
    drawing->runAudit(&audit);
    EXPECT_EQ(bufferId.openOrThrow()->ownerObjectId(), indexId);
    const auto finding =
        std::find_if(audit.findings.begin(), audit.findings.end(),
                     [](const std::string& f) { return f.find("Owner Id") != std::string::npos; });
    EXPECT_NE(finding, audit.findings.end()) << ::testing::PrintToString(audit.findings);
    EXPECT_EQ(audit.numErrors(), audit.numFixes());

    const KvSmartPtr<KvMemoryStream> dxf = saveDrawing(drawing.get(), 1, KvDb::kDwgAC1032);
    ASSERT_TRUE(dxf);
    probe.add(c.name, contentsOf(dxf.get()));
    const KvSmartPtr<KvDbDatabase> back = loadDrawing(dxf.get());
    ASSERT_TRUE(back);
    const KvDbLayerIndexPtr index =
        KvDbLayerIndex::query(indexEntry(back.get(), kLayerIndexKey).openOrThrow().get());
    ASSERT_TRUE(index);
    ASSERT_EQ(index->entryCount(), 1);
    KvString name;
    int32_t count = 0;
    KvDbObjectId kept;
    index->entryAt(0, name, count, kept);
    const KvSmartPtr<KvDbIdBuffer> ids = KvDbIdBuffer::cast(kept.openOrThrow().get());
    ASSERT_TRUE(ids);
    EXPECT_EQ(ids->ownerObjectId(), index->id());
    std::vector<std::string> listed;
    for (auto it = ids->newIterator(); !it->done(); it->next())
      listed.push_back(hex(it->id()));
    EXPECT_EQ(listed, (std::vector<std::string>{hex(lines[0]), hex(lines[1]), hex(lines[2])}));
  }
  probe.check();
}

// The probe counts the independent reader's repairs as findings, in each of its three ways of
// answering: a file the reader can read only by mending it (here an id buffer whose owner names
// nothing, written without the audit that would give it back) fails the kept reader's check, the
// --check run and the full picture, with the repair named; the same drawing after its audit is
// clean in all three.
TEST_F(LayerIndexAudit, TheProbeReportsTheReadersRepairsAsFindings) {
  if (!kvHaveIndependentReader()) GTEST_SKIP() << "python3-ezdxf is not installed";
  const KvSmartPtr<KvDbDatabase> drawing = newDatabase();
  drawing->createDefaultObjects(0);
  const KvDbObjectId indexes = spaceDictionary(drawing.get(), kIndexKey, true);
  const KvDbObjectId indexId = openAs<KvDbDictionary>(indexes)->store(
      KvString(kLayerIndexKey), KvDbLayerIndex::createInstance().get());
  KvDbObjectId bufferId;
  {
    const KvSmartPtr<KvDbIdBuffer> buffer =
        KvDbIdBuffer::cast(KvDbIdBuffer::pseudoConstructor().get());
    buffer->appendId(addLines(drawing.get(), 1)[0]);
    bufferId = drawing->addObject(buffer.get(),
                                  drawing->getObjectIdByHandle(KvDbHandle(uint64_t(0x7FF0)), true));
  }
  openAs<KvDbLayerIndex>(indexId)->appendEntry(KvString(u"0"), 1, bufferId);

  KvTempFolder temp;
  const std::string mended = temp.path("mended.dxf"), clean = temp.path("clean.dxf");
  const KvSmartPtr<KvMemoryStream> before = saveDrawing(drawing.get(), 1, KvDb::kDwgAC1032);
  ASSERT_TRUE(before);
  writeText(mended, contentsOf(before.get()));
  KvCollectingAudit audit;
  audit.setFixErrors(true);
  drawing->runAudit(&audit);
  const KvSmartPtr<KvMemoryStream> after = saveDrawing(drawing.get(), 1, KvDb::kDwgAC1032);
  ASSERT_TRUE(after);
  writeText(clean, contentsOf(after.get()));

  const std::string repair =
      mended + ": fix: Deleted IDBUFFER(#" + hex(bufferId) + ") entity with invalid owner handle";
  const KvIndependentVerdict kept = kvIndependentAudit({mended});
  EXPECT_EQ(kept.status, 1);
  EXPECT_EQ(kept.findings.rfind(repair, 0), 0u) << kept.findings;
  const ProgramRun checked = runCommand(temp, {kPython, kvDxfProbePath(), "--check", mended});
  EXPECT_EQ(checked.status, 1);
  EXPECT_EQ(checked.out.rfind(repair, 0), 0u) << checked.out << checked.err;
  const ProgramRun pictured = runCommand(temp, {kPython, kvDxfProbePath(), mended});
  EXPECT_EQ(pictured.status, 1);
  EXPECT_NE(pictured.out.find("\"fixes\": [\n   \"Deleted IDBUFFER(#"), std::string::npos)
      << pictured.out;

  const KvIndependentVerdict cleanKept = kvIndependentAudit({clean});
  EXPECT_EQ(cleanKept.status, 0) << cleanKept.findings;
  EXPECT_EQ(cleanKept.findings, "");
  const ProgramRun cleanChecked = runCommand(temp, {kPython, kvDxfProbePath(), "--check", clean});
  EXPECT_EQ(cleanChecked.status, 0) << cleanChecked.out << cleanChecked.err;
  EXPECT_EQ(cleanChecked.out, "");
  const ProgramRun cleanPictured = runCommand(temp, {kPython, kvDxfProbePath(), clean});
  EXPECT_EQ(cleanPictured.status, 0) << cleanPictured.err;
  EXPECT_NE(cleanPictured.out.find("\"fixes\": []"), std::string::npos);
}

// The one repair the reader makes of what it made itself: reading a Release 12 file it makes a
// SEQEND of its own for a polyline in a block, leaves it without an owner and deletes it again
// (it does so with the Release 12 files it writes itself). Our file holds the polyline with its
// vertices and its own SEQEND; the probe lists the reader's repair apart, as no finding.
TEST_F(LayerIndexAudit, TheReadersRepairOfItsOwnSeqendIsNoFindingOfTheFile) {
  if (!kvHaveIndependentReader()) GTEST_SKIP() << "python3-ezdxf is not installed";
  const KvSmartPtr<KvDbDatabase> drawing = newDatabase();
  drawing->createDefaultObjects(0);
  {
    const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::createInstance();
    block->putName(KvString(u"FRAME"));
    openAs<KvDbSymbolTable>(drawing->blockTableId())->addRecord(block.get());
    const KvSmartPtr<KvDb2dPolyline> polyline = KvDb2dPolyline::createInstance();
    block->addEntity(polyline.get());
    for (const KvGePoint3d& p :
         {KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0), KvGePoint3d(1, 1, 0)}) {
      const KvSmartPtr<KvDb2dVertex> vertex = KvDb2dVertex::createInstance();
      vertex->putPosition(p);
      polyline->appendVertex(vertex.get());
    }
  }
  KvTempFolder temp;
  const std::string file = temp.path("frame.dxf");
  const KvSmartPtr<KvMemoryStream> dxf = saveDrawing(drawing.get(), 1, KvDb::kDwgAC1009);
  ASSERT_TRUE(dxf);
  const std::string text = withoutCarriageReturns(contentsOf(dxf.get()));
  const size_t frame = text.find("\n  2\nFRAME\n");
  ASSERT_NE(frame, std::string::npos);
  const size_t seqend = text.find("\n  0\nSEQEND\n  5\n", frame);
  ASSERT_NE(seqend, std::string::npos) << "the polyline ends with a SEQEND of its own";
  EXPECT_LT(seqend, text.find("\n  0\nENDBLK\n", frame));
  writeText(file, text);

  const KvIndependentVerdict kept = kvIndependentAudit({file});
  EXPECT_EQ(kept.status, 0) << kept.findings;
  EXPECT_EQ(kept.findings, "");
  const ProgramRun pictured = runCommand(temp, {kPython, kvDxfProbePath(), file});
  EXPECT_EQ(pictured.status, 0) << pictured.err;
  EXPECT_NE(pictured.out.find("\"fixes\": []"), std::string::npos);
  EXPECT_NE(pictured.out.find("\"readers_own_fixes\": [\n   \"Deleted SEQEND(#"), std::string::npos)
      << pictured.out;
}

// --- the corpus ---------------------------------------------------------------------------------

// Real drawings that hold draw-order tables, layer and spatial indexes read without recovery,
// write as DXF and DWG, and read back with their draw order; spatial indexes are gone from the
// output. Skipped without the development corpus.
class BlockIndexesCorpus : public KvDbEngineTest<> {};

TEST_F(BlockIndexesCorpus, DrawingsWithTheseRecordsConvertWithoutRecovery) {
  const std::filesystem::path root = projectRoot() / ".." / "shared" / "corpus-dev";
  if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no development corpus at " << root;
  const char* const names[] = {
      "dxf/AC1015_wikihouse-resource-WikiHouse-CNC-Template.dxf",
      "dxf/AC1021_binary_laoyouts-ITO-pattern.dxf",
      "dxf/AC1024_laoyouts-metal.dxf",
      "dxf/AC1032_arduino-robot-bottom.dxf",
      "dxf/AC1032_laoyouts-substrate-layout.dxf",
      "dwg/AC1015_adobe-acrobat-6-site.dwg",
      "dwg/AC1018_Makros-Attr.dwg",
  };
  std::vector<std::string> written;
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const std::filesystem::path path = root / name;
    if (!std::filesystem::exists(path)) {
      std::printf("[ corpus   ] %s is not in the corpus\n", name);
      continue;
    }
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    stream->writeBytes(bytes.data(), uint32_t(bytes.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    const KvSmartPtr<KvDbDatabase> drawing = loadDrawing(stream.get());
    ASSERT_TRUE(drawing);
    const bool hadOrder = bool(modelSpace(drawing.get(), KvDb::openForWriting)->sortentsTable());
    for (int32_t type : {0, 1}) {
      const KvSmartPtr<KvMemoryStream> out = saveDrawing(drawing.get(), type, KvDb::kDwgAC1032);
      ASSERT_TRUE(out);
      const std::string text = contentsOf(out.get());
      if (type == 1) {
        EXPECT_EQ(text.find("\nSPATIAL_INDEX\n"), std::string::npos);
        const std::string file =
            ::testing::TempDir() + "kv_indexes_corpus_" + std::to_string(written.size()) + ".dxf";
        std::ofstream(file, std::ios::binary) << text;
        written.push_back(file);
      }
      const KvSmartPtr<KvDbDatabase> back = loadDrawing(out.get());
      ASSERT_TRUE(back);
      EXPECT_EQ(bool(modelSpace(back.get(), KvDb::openForWriting)->sortentsTable()), hadOrder);
    }
    std::printf("[ corpus   ] %s converts%s\n", name, hadOrder ? " with its draw order" : "");
  }
  if (written.empty() || !kvHaveIndependentReader()) return;
  const KvIndependentVerdict verdict = kvIndependentAudit(written);
  EXPECT_EQ(verdict.status, 0);
  EXPECT_EQ(verdict.findings, "");
}

}  // namespace

}  // namespace kvdbblockindexesfiletest
