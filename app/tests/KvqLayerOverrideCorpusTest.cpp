// The drawings of the development corpus (never copied into the project): every layer answers
// the per-viewport override queries for every paper-space viewport, and erasing every viewport
// succeeds and leaves each layer's other extension dictionary entries alone. Skipped where the
// corpus is absent.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "KvAppTestSupport.h"
#include "KvBaseFileBuf.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLayerViewportOverrides.h"
#include "KvDbSymbolTable.h"
#include "KvDbViewport.h"
#include "KvError.h"
#include "KvHostPath.h"
#include "KvqCorpusSupport.h"
#include "KvqServices.h"

namespace kvqlayeroverridecorpustest {

namespace {

std::vector<KvDbObjectId> recordsOf(KvDbObjectId tableId) {
  std::vector<KvDbObjectId> ids;
  const KvDbSymbolTablePtr table = KvDbSymbolTable::cast(tableId.openOrThrow().get());
  for (auto it = table->newIterator(); !it->done(); it->step())
    ids.push_back(it->recordId());
  return ids;
}

// The viewports of every layout's block.
std::vector<KvDbObjectId> viewportsOf(KvDbDatabase* drawing) {
  std::vector<KvDbObjectId> found;
  for (const KvDbObjectId blockId : recordsOf(drawing->blockTableId())) {
    const auto block = KvDbBlockTableRecord::query(blockId.openOrThrow().get());
    if (!block || block->owningLayoutId().isNull() || blockId == drawing->modelSpaceBlockId())
      continue;
    for (KvDbObjectId id = block->nextEntityId({}); !id.isNull(); id = block->nextEntityId(id))
      if (KvSmartPtr<KvDbViewport>::queryFrom(id.openOrThrow().get())) found.push_back(id);
  }
  return found;
}

bool isOverrideKey(const KvString& key) {
  for (const KvDbLayerOverrideEntry& entry : kvdbLayerOverrideKinds)
    if (key.compareCodeUnits(KvString(entry.key)) == 0) return true;
  return false;
}

// The entries of a layer's extension dictionary that are not override records.
std::vector<std::string> otherEntriesOf(KvDbObjectId layerId) {
  std::vector<std::string> keys;
  const KvDbObjectId dictionaryId = layerId.openOrThrow()->extensionDictionaryId();
  if (dictionaryId.isNull()) return keys;
  const KvDbDictionaryPtr dictionary = KvDbDictionary::cast(dictionaryId.openOrThrow().get());
  for (auto it = dictionary->createIterator(1); !it->atEnd(); it->advance())
    if (!isOverrideKey(it->key())) keys.push_back(it->key().toAnsi());
  return keys;
}

}  // namespace

TEST(KvqLayerOverrideCorpus, EveryLayerAnswersAndEveryViewportErases) {
  const std::filesystem::path dwgFolder = corpusFolder();
  if (!std::filesystem::is_directory(dwgFolder))
    GTEST_SKIP() << "no development corpus at " << dwgFolder;
  KvqServices engine;
  engine.initializeKit();
  int drawings = 0, layers = 0, dictionaries = 0, withOverrides = 0, viewports = 0;
  for (const std::filesystem::path& folder : {dwgFolder, dwgFolder.parent_path() / "dxf"}) {
    for (const std::string& name :
         corpusDrawings(folder.string(), [](const std::string&) { return true; })) {
      SCOPED_TRACE(name);
      KvSmartPtr<KvDbDatabase> drawing;
      try {
        drawing = engine.loadDrawingFile(kvHostText((folder / name).string().c_str()), false, false,
                                         KvBaseFileBuf::kDenyNone, KvString());
      } catch (const KvError&) {
        continue;  // drawings that need the recovery are the recovery tests' concern
      }
      ++drawings;
      const std::vector<KvDbObjectId> layerIds = recordsOf(drawing->layerTableId());
      const std::vector<KvDbObjectId> viewportIds = viewportsOf(drawing.get());
      layers += int(layerIds.size());
      viewports += int(viewportIds.size());
      std::vector<std::vector<std::string>> others;
      for (const KvDbObjectId layerId : layerIds) {
        const KvDbLayerTableRecordPtr layer =
            KvDbLayerTableRecord::cast(layerId.openOrThrow().get());
        if (!layer->extensionDictionaryId().isNull()) ++dictionaries;
        if (layer->hasAnyViewportOverrides()) ++withOverrides;
        for (const KvDbObjectId viewport : viewportIds) {
          layer->hasViewportOverrides(viewport);
          layer->fetchViewportColor(viewport);
          layer->fetchViewportLineweight(viewport);
          layer->fetchViewportTransparency(viewport);
        }
        others.push_back(otherEntriesOf(layerId));
      }
      for (const KvDbObjectId viewport : viewportIds)
        EXPECT_EQ(viewport.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
      for (size_t i = 0; i < layerIds.size(); ++i) {
        EXPECT_EQ(otherEntriesOf(layerIds[i]), others[i]);
        for (const KvDbObjectId viewport : viewportIds)
          EXPECT_FALSE(KvDbLayerTableRecord::cast(layerIds[i].openOrThrow().get())
                           ->hasViewportOverrides(viewport));
      }
    }
  }
  std::cout << "[ corpus   ] " << drawings << " drawings, " << layers << " layers (" << dictionaries
            << " with extension dictionaries, " << withOverrides << " with override records), "
            << viewports << " viewports erased\n";
  EXPECT_GT(drawings, 0);
}

}  // namespace kvqlayeroverridecorpustest
