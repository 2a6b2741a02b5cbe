// The floating viewports of the development corpus's drawings (never copied into the project)
// explode without error, and what they explode into, added to their layouts of the drawing as
// the converter's audit leaves it, saves as DXF that the independent reader reads and audits
// clean. Skipped where the corpus is absent.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "KvAppTestSupport.h"
#include "KvAuditInfo.h"
#include "KvBaseFileBuf.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbSymbolTable.h"
#include "KvDbViewport.h"
#include "KvError.h"
#include "KvHostPath.h"
#include "KvMemoryStream.h"
#include "KvTestPaths.h"
#include "KvqCorpusSupport.h"
#include "KvqProgramRun.h"
#include "KvqServices.h"

namespace kvqviewportexplodecorpustest {

namespace {

struct ExplodeCount {
  int viewports = 0;
  int entities = 0;
};

// Explodes every viewport of the drawing's layouts other than model space and adds what each
// gives to the viewport's own layout.
ExplodeCount explodeViewports(KvDbDatabase* drawing, const std::string& name) {
  ExplodeCount count;
  std::vector<KvDbObjectId> layouts;
  {
    const auto table = KvDbSymbolTable::cast(drawing->blockTableId().openOrThrow().get());
    for (auto it = table->newIterator(true, true); !it->done(); it->step(true, true)) {
      const auto block = KvDbBlockTableRecord::query(it->openRecord().get());
      if (block && block->isLayout() && it->recordId() != drawing->modelSpaceBlockId())
        layouts.push_back(it->recordId());
    }
  }
  for (const KvDbObjectId& layout : layouts) {
    KvArray<KvSmartPtr<KvDbEntity>> made;
    {
      const auto block = KvDbBlockTableRecord::query(layout.openOrThrow().get());
      for (KvDbObjectId id = block->nextEntityId(KvDbObjectId()); !id.isNull();
           id = block->nextEntityId(id)) {
        const auto viewport = KvSmartPtr<KvDbViewport>::queryFrom(id.openOrThrow().get());
        if (!viewport) continue;
        const KvResult expected = viewport->isOverallPaperViewport() ? eCannotExplodeEntity : eOk;
        EXPECT_EQ(viewport->explode(made), expected) << name;
        if (expected == eOk) ++count.viewports;
      }
    }
    const auto block = KvDbBlockTableRecord::query(layout.openOrThrow(KvDb::openForWriting).get());
    for (const KvSmartPtr<KvDbEntity>& entity : made) {
      block->addEntity(entity.get());
      ++count.entities;
    }
  }
  return count;
}

}  // namespace

TEST(KvqViewportExplodeCorpus, FloatingViewportsExplodeIntoEntitiesThatSaveAndReadClean) {
  const std::string dwgFolder = corpusFolder();
  if (!std::filesystem::is_directory(dwgFolder))
    GTEST_SKIP() << "no development corpus at " << dwgFolder;
  const std::string dxfFolder = (std::filesystem::path(dwgFolder).parent_path() / "dxf").string();
  KvTempFolder temp;
  KvqServices engine;
  engine.initializeKit();
  std::vector<std::string> written;
  ExplodeCount total;
  for (const std::string& folder : {dwgFolder, dxfFolder}) {
    if (!std::filesystem::is_directory(folder)) continue;
    for (const std::string& name :
         corpusDrawings(folder, [](const std::string&) { return true; })) {
      KvSmartPtr<KvDbDatabase> drawing;
      try {
        drawing = engine.loadDrawingFile(kvHostText((folder + "/" + name).c_str()), false, false,
                                         KvBaseFileBuf::kDenyNone, KvString());
      } catch (const KvError&) {
        // Drawings that need the recovery are the converter's corpus tests' concern.
        continue;
      }
      ExplodeCount count;
      std::string bytes;
      try {
        // The converter audits every drawing before it saves one; what the audit mends in the
        // input (a layer named "*IDW_BlockReferenceLayer", which the independent reader refuses
        // on the drawing's own references) is no fault of what the viewports explode into.
        KvDbAuditInfo audit;
        audit.setFixErrors(true);
        drawing->runAudit(&audit);
        count = explodeViewports(drawing.get(), name);
        if (count.viewports == 0) continue;
        const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
        drawing->saveToStream(stream.get(), 1, KvDb::kDwgAC1032, false, 16);
        bytes.resize(size_t(stream->size()));
        stream->moveTo(0, KvStreamBuf::kBegin);
        if (!bytes.empty()) stream->readBytes(bytes.data(), uint32_t(bytes.size()));
      } catch (const KvError& e) {
        ADD_FAILURE() << name << ": " << e.fullText().toAnsi();
        continue;
      }
      total.viewports += count.viewports;
      total.entities += count.entities;
      written.push_back(temp.path(name + ".exploded.dxf"));
      std::ofstream(written.back(), std::ios::binary) << bytes;
    }
  }
  std::cout << "[ corpus   ] " << total.viewports << " viewports explode into " << total.entities
            << " entities in " << written.size() << " drawings\n";
  if (written.empty() || !kvHaveIndependentReader()) return;
  const ProgramRun checked = checkWithIndependentReader(written);
  EXPECT_EQ(checked.status, 0) << checked.err << checked.out.substr(0, 4000);
}

}  // namespace kvqviewportexplodecorpustest
