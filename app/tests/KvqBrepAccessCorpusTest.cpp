// Every region, 3D solid and body of the development corpus (never copied into the project) read
// through the B-rep access handles and traversers: each element kind met as often as the
// document's records hold it. Skipped where the corpus is absent.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "AcisEntity.h"
#include "AcisFile.h"
#include "KvBrBrep.h"
#include "KvBrepAccessWalk.h"
#include "KvDbModelerGeometry.h"
#include "KvError.h"
#include "KvIBrEntity.h"
#include "KvqCorpusSupport.h"
#include "KvqServices.h"

namespace {

int32_t brepAccessBodiesOf(const ACIS::File& document) {
  int32_t bodies = 0;
  KvIBrBrep* cursor = nullptr;
  KvIBrBrep* first = document.brepFile()->stepBrep(nullptr, cursor);
  for (KvIBrBrep* at = first; at && bodies <= document.recordCount();) {
    ++bodies;
    at = document.brepFile()->stepBrep(first, cursor);
    if (at == first) break;
  }
  return bodies;
}

TEST(KvqBrepAccessCorpus, EverySolidWalksThroughTheHandlesAsItsRecordsHoldIt) {
  KvqServices engine;
  engine.initializeKit();
  int64_t solids = 0, faces = 0, several = 0;
  const bool corpus =
      forEachCorpusDrawingWithSolids(engine, [&](const std::string& path, KvDbDatabase* database) {
        const std::string file = std::filesystem::path(path).filename().string();
        int64_t here = 0, unread = 0, damaged = 0;
        forEachSolidEntity(database, [&](const KvDbEntity& entity) {
          const std::vector<uint8_t> data = kvdbModelerDataOf(entity);
          ACIS::File document;
          if (!document.readFromBytes(data.data(), data.size(), nullptr, 1, nullptr, false)) {
            ++unread;
            return;
          }
          KvBrBrep brep;
          brep.setImplementation(document.brepFile());
          try {
            const kvbrepwalk::Counts walked =
                kvbrepwalk::walkHandles(brep, document.recordCount() + 1);
            const kvbrepwalk::Counts records = kvbrepwalk::countRecords(document);
            EXPECT_EQ(walked, records) << file << ": " << kvbrepwalk::describe(walked) << "\n"
                                       << kvbrepwalk::describe(records);
            faces += walked.faces;
          } catch (const ACIS::ABException& e) {
            // A link to a record of another kind is the document's own report of damage.
            ++damaged;
            return;
          }
          int32_t bodyRecords = 0;
          for (int32_t i = 0; i < document.recordCount(); ++i)
            if (document.recordAt(i) && document.recordAt(i)->isA(ACIS::RecordClass::Body))
              ++bodyRecords;
          EXPECT_EQ(brepAccessBodiesOf(document), bodyRecords) << file;
          if (bodyRecords > 1) ++several;
          ++here;
        });
        if (here + unread + damaged == 0) return;
        solids += here;
        std::cout << "[ corpus   ] " << file << ": " << here << " solids walked";
        if (unread) std::cout << ", " << unread << " whose data do not read";
        if (damaged) std::cout << ", " << damaged << " with damaged links";
        std::cout << "\n";
      });
  if (!corpus) GTEST_SKIP() << "no development corpus";
  std::cout << "[ corpus   ] " << solids << " solids, " << faces << " faces, " << several
            << " holding several bodies\n";
  EXPECT_GT(solids, 0);
}

}  // namespace
