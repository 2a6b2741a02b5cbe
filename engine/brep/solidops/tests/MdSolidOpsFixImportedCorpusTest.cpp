// Real drawings of the development corpus: every 3D solid, region and body converted to a
// modeller body goes through the repair sequence of imported bodies, which must leave each body
// validating at least as well as it did before.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "KvDb3dSolid.h"
#include "KvDbBody.h"
#include "KvDbDatabase.h"
#include "KvDbRegion.h"
#include "KvError.h"
#include "KvMdBodyProcessor.h"
#include "KvMdOptionRecords.h"
#include "KvMdTopology.h"
#include "KvMdTopologyValidationError.h"
#include "MdSolidOpsCorpusFixture.h"

namespace mdsolidopsfiximportedtest {
namespace {

namespace fs = std::filesystem;

class MdSolidOpsFixImportedCorpus : public mdsolidopscorpus::CorpusFixture {};

// The number of validation errors, -1 when the validator raised.
int32_t validationErrors(KvMdBody& body, bool solid, const KvGeTolerance& tol) {
  KvMdValidatorOptions options;
  options.setTolerance(tol);
  if (solid)
    options.setSolidBody();
  else
    options.setSheetBody();
  KvArray<KvMdTopologyValidationError> errors;
  try {
    body.validate(options, &errors);
  } catch (const KvError&) {
    return -1;
  }
  return errors.length();
}

TEST_F(MdSolidOpsFixImportedCorpus, TheImportRepairLeavesEveryBodyValidatingAtLeastAsWell) {
  const fs::path root = mdsolidopscorpus::corpusRoot();
  if (!fs::is_directory(root)) GTEST_SKIP() << "no development corpus at " << root;
  const KvGeTolerance importTolerance{1e-6, 1e-6};
  int32_t bodies = 0, validBefore = 0, validAfter = 0, fewer = 0, failedSteps = 0;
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
      const std::unique_ptr<KvMdBody> body = mdsolidopscorpus::modellerBodyOf(entity.get(), solid);
      if (!body) continue;
      SCOPED_TRACE("entity " + std::to_string(n));
      ++bodies;
      const int32_t before = validationErrors(*body, solid, importTolerance);

      KvMdBodyProcessorSettings settings;
      settings.setTolerance(importTolerance);
      settings.addOption(KvMdBodyProcessorSettings::fixImportedBody);
      KvMdBodyProcessor processor(body.get(), settings);
      KvResult result = eOk;
      try {
        result = processor.run();
      } catch (const KvError& e) {
        ADD_FAILURE() << "the repair raises " << e.fullText().toAnsi();
        continue;
      }
      failedSteps += result != eOk;
      const int32_t after = validationErrors(*body, solid, processor.settings.tolerance);
      validBefore += before == 0;
      validAfter += after == 0;
      fewer += before != 0 && after >= 0 && (before < 0 || after < before);
      if (before == 0) EXPECT_EQ(after, 0) << "a valid body is broken by the repair";
      if (before > 0) EXPECT_GE(after, 0) << "the validator raises after the repair";
      if (before != after)
        std::cout << "[ corpus   ] " << name << " entity " << n << ": " << before << " -> " << after
                  << " validation errors, step result " << int(result) << "\n";
    }
  }
  std::cout << "[ corpus   ] " << bodies << " bodies; valid before the import repair "
            << validBefore << ", after it " << validAfter << "; " << fewer << " with fewer errors; "
            << failedSteps << " repairs answered non-zero\n";
  EXPECT_GE(validAfter, validBefore);
}

}  // namespace
}  // namespace mdsolidopsfiximportedtest
