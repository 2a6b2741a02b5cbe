// Every region, 3D solid and body of the development corpus (never copied into the project)
// copied by the B-rep builder filler into the ACIS builder and built again: the copy must hold
// the same body. Skipped where the corpus is absent.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AcisBrepBuilderRX.h"
#include "AcisEntity.h"
#include "AcisFile.h"
#include "KvBrBrep.h"
#include "KvBrTraverser.h"
#include "KvBrepAccessWalk.h"
#include "KvBrepBuilderFiller.h"
#include "KvBrepBuilderHandle.h"
#include "KvDbModelerGeometry.h"
#include "KvError.h"
#include "KvIBrEntity.h"
#include "KvRxVoidStore.h"
#include "KvqCorpusSupport.h"
#include "KvqServices.h"

namespace {

// The surface kinds of the body's faces, each with how many faces have it.
std::map<int32_t, int32_t> fillerCorpusSurfaceKinds(const KvBrBrep& brep, int64_t limit) {
  std::map<int32_t, int32_t> kinds;
  KvBrBrepFaceTraverser faces;
  if (faces.startOnBrep(brep) != kBrOk) return kinds;
  for (int64_t n = 0; !faces.isDone() && n <= limit; faces.advance(), ++n) {
    KvGeEntityKind kind = kExternalBoundedSurface;
    faces.currentFace().surfaceKind(kind);
    ++kinds[kind];
  }
  return kinds;
}

std::vector<KvGePoint3d> fillerCorpusVertices(const KvBrBrep& brep, int64_t limit) {
  std::vector<KvGePoint3d> points;
  KvBrBrepVertexTraverser vertices;
  if (vertices.startOnBrep(brep) != kBrOk) return points;
  for (int64_t n = 0; !vertices.isDone() && n <= limit; vertices.advance(), ++n)
    points.push_back(vertices.currentVertex().position());
  return points;
}

// Nothing of the original is lost and nothing comes in: each vertex of either has one of the
// other within 1e-9.
bool fillerCorpusSamePoints(const std::vector<KvGePoint3d>& a, const std::vector<KvGePoint3d>& b) {
  auto covered = [](const std::vector<KvGePoint3d>& from, const std::vector<KvGePoint3d>& to) {
    for (const KvGePoint3d& p : from) {
      bool found = false;
      for (const KvGePoint3d& q : to)
        if (p.distanceTo(q) <= 1e-9) {
          found = true;
          break;
        }
      if (!found) return false;
    }
    return true;
  };
  return covered(a, b) && covered(b, a);
}

TEST(KvqBrepFillerCorpus, EverySolidCopiesThroughTheFillerUnchanged) {
  KvqServices engine;
  engine.initializeKit();
  int64_t copied = 0, faces = 0, unread = 0, damaged = 0, empty = 0;
  const bool corpus =
      forEachCorpusDrawingWithSolids(engine, [&](const std::string& path, KvDbDatabase* database) {
        const std::string file = std::filesystem::path(path).filename().string();
        int64_t here = 0;
        forEachSolidEntity(database, [&](const KvDbEntity& entity) {
          const std::vector<uint8_t> data = kvdbModelerDataOf(entity);
          ACIS::File document;
          if (!document.readFromBytes(data.data(), data.size(), nullptr, 1, nullptr, false)) {
            ++unread;
            return;
          }
          KvBrBrep brep;
          brep.setImplementation(document.brepFile());
          const int64_t limit = document.recordCount() + 1;
          kvbrepwalk::Counts original;
          try {
            original = kvbrepwalk::walkHandles(brep, limit);
          } catch (const ACIS::ABException&) {
            // A link to a record of another kind: the document's own report of damage.
            ++damaged;
            return;
          }
          const bool solid = document.bodyKind() == 2;
          KvBrepBuilderFiller filler;
          filler.params.setKinds(kDbKindDrawing, kDbKindModeler);
          KvBrepBuilderHandle builder(std::make_unique<AcisBrepBuilderRX>(solid ? 1 : 0));
          const KvResult filled = filler.fillBuilder(builder, brep, nullptr);
          ASSERT_EQ(filled, eOk) << file << ": the fill fails";
          if (original.complexes == 0) {
            // A body without lumps: the copy is empty too, which the builder refuses to build.
            const auto* acis = static_cast<const AcisBrepBuilderRX*>(builder.builder());
            EXPECT_TRUE(acis->faces().isEmpty() && acis->edges().isEmpty() &&
                        acis->complexes().isEmpty())
                << file;
            ++empty;
            return;
          }
          std::unique_ptr<ACIS::File> copy;
          try {
            const KvRxObjectPtr result = builder.build();
            auto* store = static_cast<KvRxVoidStore*>(result.get());
            copy.reset(static_cast<ACIS::File*>(store ? store->data() : nullptr));
          } catch (const KvError& e) {
            ADD_FAILURE() << file << ": the copy does not build: " << e.fullText().toAnsi();
            return;
          }
          ASSERT_NE(copy, nullptr) << file;
          KvBrBrep copied;
          copied.setImplementation(copy->brepFile());
          const kvbrepwalk::Counts walked =
              kvbrepwalk::walkHandles(copied, copy->recordCount() + 1);
          EXPECT_EQ(walked, original) << file << ": " << kvbrepwalk::describe(walked) << "\n"
                                      << kvbrepwalk::describe(original);
          EXPECT_EQ(fillerCorpusSurfaceKinds(copied, copy->recordCount()),
                    fillerCorpusSurfaceKinds(brep, limit))
              << file;
          EXPECT_TRUE(fillerCorpusSamePoints(fillerCorpusVertices(copied, copy->recordCount()),
                                             fillerCorpusVertices(brep, limit)))
              << file;
          faces += walked.faces;
          ++here;
        });
        if (here == 0) return;
        copied += here;
        std::cout << "[ corpus   ] " << file << ": " << here << " solids copied\n";
      });
  if (!corpus) GTEST_SKIP() << "no development corpus";
  std::cout << "[ corpus   ] " << copied << " solids, " << faces << " faces copied; " << unread
            << " whose data do not read, " << damaged << " with damaged links, " << empty
            << " without lumps\n";
  EXPECT_GT(copied, 0);
}

}  // namespace
