// Every region, 3D solid and body of the development corpus (never copied into the project) read
// through the creator one modeller per body: as many modellers as the data hold bodies, each
// walking through the handles as its records hold it and all of them together holding every
// face, loop, coedge, edge and vertex of the data; written back as one stream and read again,
// the same. Skipped where the corpus is absent.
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
#include "KvMemoryStream.h"
#include "KvModelerGeometry.h"
#include "KvModelerGeometryNRImpl.h"
#include "KvModelerGeometryOnDemand.h"
#include "KvqCorpusSupport.h"
#include "KvqServices.h"

namespace {

kvbrepwalk::Counts solidBodiesSum(const kvbrepwalk::Counts& a, const kvbrepwalk::Counts& b) {
  kvbrepwalk::Counts s;
  s.complexes = a.complexes + b.complexes;
  s.shells = a.shells + b.shells;
  s.faces = a.faces + b.faces;
  s.loops = a.loops + b.loops;
  s.coedges = a.coedges + b.coedges;
  s.edges = a.edges + b.edges;
  s.vertices = a.vertices + b.vertices;
  s.shellFaces = a.shellFaces + b.shellFaces;
  s.edgeCoedges = a.edgeCoedges + b.edgeCoedges;
  s.loopVertices = a.loopVertices + b.loopVertices;
  return s;
}

// The geometries read from the bytes, each checked against its own records; their record counts
// summed.
kvbrepwalk::Counts solidBodiesRead(KvModelerGeometryCreator& creator, const std::string& bytes,
                                   size_t bodies, const std::string& file,
                                   std::vector<KvModelerGeometryPtr>& read) {
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(1 << 16);
  stream->writeBytes(bytes.data(), uint32_t(bytes.size()));
  stream->toStart();
  EXPECT_EQ(creator.readAcisBodies(read, stream.get(), nullptr, true, false, 0), eOk) << file;
  EXPECT_EQ(read.size(), bodies) << file;
  kvbrepwalk::Counts total;
  for (const KvModelerGeometryPtr& geometry : read) {
    const auto* modeler = dynamic_cast<const KvModelerGeometryNRImpl*>(geometry.get());
    if (!modeler || !modeler->document()) {
      ADD_FAILURE() << file << ": a modeller without a document";
      continue;
    }
    const ACIS::File& document = *modeler->document();
    KvBrBrep brep;
    EXPECT_TRUE(geometry->attachBrep(brep));
    const kvbrepwalk::Counts records = kvbrepwalk::countRecords(document);
    const kvbrepwalk::Counts walked = kvbrepwalk::walkHandles(brep, document.recordCount() + 1);
    EXPECT_EQ(walked, records) << file << ": " << kvbrepwalk::describe(walked) << "\n"
                               << kvbrepwalk::describe(records);
    int32_t bodyRecords = 0;
    for (int32_t i = 0; i < document.recordCount(); ++i)
      if (document.recordAt(i)->isA(ACIS::RecordClass::Body)) ++bodyRecords;
    EXPECT_EQ(bodyRecords, 1) << file;
    total = solidBodiesSum(total, records);
  }
  return total;
}

TEST(KvqSolidBodiesCorpus, EveryBodyOfEverySolidReadsAsAModellerOfItsOwn) {
  KvqServices engine;
  engine.initializeKit();
  const KvSmartPtr<KvModelerGeometryCreator> creator = kvdbGetModelerGeometryCreator();
  ASSERT_FALSE(creator.isNull());
  int64_t solids = 0, bodies = 0, several = 0;
  const bool corpus =
      forEachCorpusDrawingWithSolids(engine, [&](const std::string& path, KvDbDatabase* database) {
        const std::string file = std::filesystem::path(path).filename().string();
        forEachSolidEntity(database, [&](const KvDbEntity& entity) {
          const std::vector<uint8_t> data = kvdbModelerDataOf(entity);
          ACIS::File whole;
          if (!whole.readFromBytes(data.data(), data.size(), nullptr, 1, nullptr, false) ||
              !whole.firstBody())
            return;
          size_t bodyRecords = 0;
          for (int32_t i = 0; i < whole.recordCount(); ++i)
            if (whole.recordAt(i)->isA(ACIS::RecordClass::Body)) ++bodyRecords;
          std::vector<KvModelerGeometryPtr> read;
          const kvbrepwalk::Counts parts = solidBodiesRead(
              *creator, std::string(data.begin(), data.end()), bodyRecords, file, read);
          const kvbrepwalk::Counts records = kvbrepwalk::countRecords(whole);
          EXPECT_EQ(parts, records) << file << ": " << kvbrepwalk::describe(parts) << "\n"
                                    << kvbrepwalk::describe(records);
          // The modellers as one stream again: the same bodies, each the same.
          const KvSmartPtr<KvMemoryStream> out = KvMemoryStream::createNew(1 << 16);
          ASSERT_EQ(creator->writeGeometriesAcis(read, out.get(), 0, true), eOk) << file;
          std::string again(size_t(out->size()), '\0');
          out->toStart();
          out->readBytes(again.data(), uint32_t(again.size()));
          std::vector<KvModelerGeometryPtr> reread;
          EXPECT_EQ(solidBodiesRead(*creator, again, bodyRecords, file, reread), records) << file;
          ++solids;
          bodies += int64_t(bodyRecords);
          if (bodyRecords > 1) ++several;
        });
      });
  if (!corpus) GTEST_SKIP() << "no development corpus";
  std::cout << "[ corpus   ] " << solids << " solids, " << bodies << " bodies, " << several
            << " solids of several bodies\n";
  EXPECT_GT(solids, 0);
}

}  // namespace
