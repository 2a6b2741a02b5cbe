#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "KvArray.h"
#include "KvFakeSystemServices.h"
#include "KvGeMatrix3d.h"
#include "KvMdBodyMeasures.h"
#include "KvMdBodyProcessorSettings.h"
#include "KvMdBoolean.h"
#include "KvMdCheckingServices.h"
#include "KvMdOptionRecords.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyFactory.h"
#include "KvMdTopologyValidationError.h"
#include "KvMdTopologyValidator.h"
#include "KvRxRuntime.h"

namespace {

class BooleanInputComplexesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    kvmdInstallCheckingServices();
  }
  void TearDown() override { kvrxStopRuntime(); }

 private:
  KvFakeSystemServices services_;
};

// The unit cubes at the origin and at (3, 0, 0), apart from each other: in one complex, or each in
// a complex of its own.
std::unique_ptr<KvMdBody> icTwoCubes(bool oneComplex) {
  KvMdTopologyFactory factory;
  KvMdShell* near = kvmdtest::makeBoxShell(factory, KvGePoint3d(0, 0, 0), 1, 1, 1);
  KvMdShell* far = kvmdtest::makeBoxShell(factory, KvGePoint3d(3, 0, 0), 1, 1, 1);
  const KvArray<KvMdComplex*> complexes =
      oneComplex ? KvArray<KvMdComplex*>{factory.createComplex(KvArray<KvMdShell*>{near, far})}
                 : KvArray<KvMdComplex*>{factory.createComplexFromShell(near),
                                         factory.createComplexFromShell(far)};
  return std::unique_ptr<KvMdBody>(factory.createBody(complexes));
}

// [0.5, 2.5] x [0.25, 0.75] x [0.5, 1.5]: it runs into the near cube and stops short of the far
// one.
std::unique_ptr<KvMdBody> icBar() {
  auto bar = kvmdtest::makeBox(2, 0.5, 1);
  bar->transformBy(KvGeMatrix3d::translationMatrix(KvGeVector3d(0.5, 0.25, 0.5)));
  return bar;
}

// A complex is one lump: its shells are one outer shell and the voids inside it. Two cubes apart
// in one complex break that, and the input check refuses them for it, as it must; each cube in a
// complex of its own, or the complex regrouped by the shell repair first, is a sound input. With
// every validation off, as a boolean of two modeller geometries runs, the boolean takes the
// complex as it is and still gives each lump of the result a complex.
TEST_F(BooleanInputComplexesTest, DisjointShellsInOneComplexAreRefusedUnlessRegrouped) {
  enum Prepare { kAsGiven, kRegroupShells, kValidateNothing };
  const struct {
    const char* what;
    bool oneComplex;
    Prepare prepare;
    int32_t code;
  } cases[] = {
      {"a complex per cube", false, kAsGiven, KvMdBoolean::kSuccess},
      {"both cubes in one complex", true, kAsGiven, KvMdBoolean::kInvalidInputBody},
      {"one complex, shells regrouped first", true, kRegroupShells, KvMdBoolean::kSuccess},
      {"one complex, nothing validated", true, kValidateNothing, KvMdBoolean::kSuccess},
  };
  // Two unit cubes and the 2 x 0.5 x 1 bar, less their common 0.5 x 0.5 x 0.5; of the cubes' area
  // 0.5 and of the bar's 1 lie inside the other.
  const double volume = 1 + 1 + 1 - 0.125;
  const double area = 6 + 6 + 7 - 0.5 - 1;
  const std::vector<std::pair<KvGePoint3d, int32_t>> points = {
      {{0.5, 0.5, 0.25}, 0}, {{2, 0.5, 1}, 0},    {{3.5, 0.5, 0.5}, 0},
      {{2, 0.5, 0.25}, 1},   {{2.75, 0.5, 1}, 1}, {{0.75, 0.9, 1.25}, 1}};
  for (const auto& c : cases) {
    KvMdBooleanSettings settings;
    if (c.prepare == kRegroupShells) {
      KvMdBodyProcessorSettings regroup;
      regroup.addOption(KvMdBodyProcessorSettings::fixShells);
      settings.setPreprocessing(0, regroup);
    }
    if (c.prepare == kValidateNothing) {
      settings.setValidateInput(0, false, nullptr);
      settings.setValidateInput(1, false, nullptr);
      settings.setValidateSubdivided(false, nullptr);
      settings.setValidateGraph(false, nullptr);
      settings.setValidateOutput(false, nullptr);
    }
    KvMdBoolean boolean(settings);
    boolean.setInputBody(0, icTwoCubes(c.oneComplex).release(), true);
    boolean.setInputBody(1, icBar().release(), true);
    ASSERT_EQ(int32_t(boolean.run()), c.code) << c.what;
    std::unique_ptr<KvMdBody> result(boolean.takeResultBody());
    if (c.code != KvMdBoolean::kSuccess) {
      EXPECT_EQ(result, nullptr) << c.what;
      continue;
    }
    ASSERT_NE(result, nullptr) << c.what;
    EXPECT_TRUE(kvmdIsBodyValid(result.get(), KvMdValidatorOptions())) << c.what;
    // The bar and the near cube are one lump, the far cube another.
    EXPECT_EQ(result->complexes.length(), 2) << c.what;
    EXPECT_NEAR(kvmdtest::bodyVolume(*result), volume, 1e-9 * volume) << c.what;
    EXPECT_NEAR(kvmdtest::bodyArea(*result), area, 1e-9 * area) << c.what;
    for (const auto& [point, expected] : points)
      EXPECT_EQ(result->classifyPoint(point, KvGeTolerance{1e-10, 1e-10}), expected)
          << c.what << " at " << point.x << " " << point.y << " " << point.z;
  }
}

// Why the input check refuses the complex: the validator finds the two outer shells, and nothing
// else, and would let them pass only when told a complex may hold several.
TEST_F(BooleanInputComplexesTest, TheValidatorFindsTwoOuterShellsInOneComplex) {
  const struct {
    bool oneComplex;
    bool singleOuterShell;
    std::vector<int32_t> codes;
  } cases[] = {
      {true, true, {kMdTopoIncorrectShellNesting}},
      {true, false, {}},
      {false, true, {}},
  };
  for (const auto& c : cases) {
    auto body = icTwoCubes(c.oneComplex);
    KvMdValidatorOptions options;
    options.setCheckSingleOuterShell(c.singleOuterShell);
    KvMdTopologyValidator validator(body.get(), options);
    EXPECT_EQ(validator.run(), c.codes.empty()) << c.oneComplex << c.singleOuterShell;
    KvArray<KvMdTopologyValidationError> errors;
    validator.getErrors(errors);
    std::vector<int32_t> codes;
    for (const KvMdTopologyValidationError& error : errors)
      codes.push_back(error.code);
    EXPECT_EQ(codes, c.codes) << c.oneComplex << c.singleOuterShell;
  }
  EXPECT_TRUE(kvmdTopologyErrorMessage(kMdTopoIncorrectShellNesting) ==
              u"Incorrect nesting of shells");
}

}  // namespace
