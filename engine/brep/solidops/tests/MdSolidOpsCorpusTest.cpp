// Real drawings of the development corpus: every 3D solid, region and body converted to a
// modeller body is validated, repaired by restoring its missing parameter curves (plainly, then
// by projection), and converted back to solid-model data that read again with the face, edge
// and vertex counts of the document it came from.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AcisFile.h"
#include "KvBrBrep.h"
#include "KvDb3dSolid.h"
#include "KvDbBody.h"
#include "KvDbDatabase.h"
#include "KvDbModelerGeometryImpl.h"
#include "KvDbRegion.h"
#include "KvError.h"
#include "KvMdBodyProcessor.h"
#include "KvMdOptionRecords.h"
#include "KvMdTopology.h"
#include "KvMdTopologyValidationError.h"
#include "KvModelerGeometry.h"
#include "MdSolidOps.h"
#include "MdSolidOpsCorpusFixture.h"

namespace mdsolidopscorpustest {
namespace {

namespace fs = std::filesystem;

class MdSolidOpsCorpus : public mdsolidopscorpus::CorpusFixture {};

struct SopDocumentCounts {
  size_t faces = 0, edges = 0, vertices = 0;
  bool read = false;
};

SopDocumentCounts sopCountsOf(const std::vector<uint8_t>& bytes) {
  SopDocumentCounts counts;
  ACIS::File file;
  counts.read = file.readFromBytes(bytes.data(), bytes.size(), nullptr, 1, nullptr, false);
  counts.faces = file.faceIds().size();
  counts.edges = file.edgeIds().size();
  counts.vertices = file.vertexIds().size();
  return counts;
}

TEST_F(MdSolidOpsCorpus, EverySolidRegionAndBodyGoesToAModellerBodyAndBackWithItsCounts) {
  const fs::path root = mdsolidopscorpus::corpusRoot();
  if (!fs::is_directory(root)) GTEST_SKIP() << "no development corpus at " << root;
  int32_t documents = 0, converted = 0, valid = 0, written = 0;
  std::map<int32_t, int32_t> codes;       // validator code, bodies it was found in
  std::map<std::string, int32_t> raised;  // the validator's error, bodies it raised for
  std::map<int32_t, int32_t> repairedCodes;
  int32_t repairedValid = 0;
  for (const fs::path& path : mdsolidopscorpus::corpusDrawings(root)) {
    const std::string name = path.filename().string();
    SCOPED_TRACE(name);
    KvSmartPtr<KvDbDatabase> db;
    std::vector<KvSmartPtr<KvDbEntity>> entities;
    if (!readModelSpace(path, db, entities)) continue;
    for (size_t n = 0; n < entities.size(); ++n) {
      const KvSmartPtr<KvDbEntity>& entity = entities[n];
      const bool solid = entity->isKindOf(KvDb3dSolid::staticClass());
      if (!solid && !entity->isKindOf(KvDbRegion::staticClass()) &&
          !entity->isKindOf(KvDbBody::staticClass()))
        continue;
      const KvModelerGeometryPtr kept = KvDbModelerGeometryImpl::of(entity.get())->modeler();
      if (!kept) continue;
      const SopDocumentCounts source = sopCountsOf(kept->heldBytes());
      // Documents of a header alone hold no body to convert.
      if (!source.read || source.faces == 0) continue;
      SCOPED_TRACE("entity " + std::to_string(n));
      ++documents;
      KvBrBrep brep;
      ASSERT_TRUE(kept->attachBrep(brep));
      MdSolidOps::AcisToMdParams toModeller;
      toModeller.brep = &brep;
      toModeller.solid = solid;
      KvMdBody* made = nullptr;
      ASSERT_EQ(MdSolidOps::convertAcisToMdBody(toModeller, made), eOk);
      const std::unique_ptr<KvMdBody> body(made);
      ASSERT_NE(body, nullptr);
      ++converted;
      EXPECT_EQ(size_t(body->collectFaces().length()), source.faces);
      EXPECT_EQ(size_t(body->collectEdges().length()), source.edges);
      EXPECT_EQ(size_t(body->collectVertices().length()), source.vertices);

      KvMdValidatorOptions options;
      if (solid)
        options.setSolidBody();
      else
        options.setSheetBody();
      // What the validator cannot decide is no reason to keep the body from converting.
      // Each body's findings, code by code, for the closing note.
      std::string findings;
      const auto check = [&](std::map<int32_t, int32_t>& found) {
        KvArray<KvMdTopologyValidationError> errors;
        bool verdict = false;
        try {
          verdict = body->validate(options, &errors);
        } catch (const KvError& e) {
          std::string text = e.fullText().toAnsi();
          std::replace(text.begin(), text.end(), '\n', ' ');
          ++raised[text + (&found == &codes ? "" : " (after the repair)")];
          findings += " raised";
        }
        std::map<int32_t, int32_t> perCode;
        for (int32_t e = 0; e < errors.length(); ++e)
          ++perCode[errors[e].code];
        for (const auto& [code, count] : perCode)
          findings += " " + std::to_string(code) + "x" + std::to_string(count);
        std::vector<int32_t> seen;
        for (int32_t e = 0; e < errors.length(); ++e)
          seen.push_back(errors[e].code);
        std::sort(seen.begin(), seen.end());
        seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
        for (int32_t code : seen)
          ++found[code];
        return verdict;
      };
      valid += check(codes);

      KvMdBodyProcessorSettings repair;
      repair.addOption(KvMdBodyProcessorSettings::restoreCoedgeWithoutCurves)
          .addOption(KvMdBodyProcessorSettings::restoreCoedgeWithoutCurvesByProjection);
      try {
        EXPECT_EQ(KvMdBodyProcessor(body.get(), repair).run(), eOk);
      } catch (const KvError& e) {
        ADD_FAILURE() << "the repair raises " << e.fullText().toAnsi();
        continue;
      }
      findings += " |";
      repairedValid += check(repairedCodes);
      if (findings != " |")
        std::cout << "[ corpus   ] " << name << " entity " << n << ":" << findings << "\n";

      MdSolidOps::MdToAcisParams toAcis;
      toAcis.body = body.get();
      toAcis.solid = solid;
      KvModelerGeometryPtr back;
      ASSERT_EQ(MdSolidOps::convertMdBodyToAcis(toAcis, back), eOk);
      ASSERT_FALSE(back.isNull());
      const SopDocumentCounts again = sopCountsOf(back->heldBytes());
      ASSERT_TRUE(again.read);
      ++written;
      EXPECT_EQ(again.faces, source.faces);
      EXPECT_EQ(again.edges, source.edges);
      EXPECT_EQ(again.vertices, source.vertices);
    }
  }
  std::cout << "[ corpus   ] " << documents << " solid-model documents with faces, " << converted
            << " converted, " << valid << " valid, " << written << " written back; codes:";
  for (const auto& [code, count] : codes)
    std::cout << " " << code << "x" << count;
  std::cout << "; after the repair " << repairedValid << " valid, codes:";
  for (const auto& [code, count] : repairedCodes)
    std::cout << " " << code << "x" << count;
  for (const auto& [text, count] : raised)
    std::cout << "; raised " << count << "x: " << text;
  std::cout << "\n";
  EXPECT_GT(documents, 0);
  EXPECT_EQ(written, documents);
}

}  // namespace
}  // namespace mdsolidopscorpustest
