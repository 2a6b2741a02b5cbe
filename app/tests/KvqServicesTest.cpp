#include "KvqServices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "KvAppTestSupport.h"
#include "KvDbKit.h"
#include "KvRxDynamicLinker.h"
#include "KvqTestModules.h"

namespace kvqservicestest {

namespace {

std::vector<uint8_t> bytesOf(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

std::string textOf(const std::string& path) {
  const std::vector<uint8_t> bytes = readWholeFile(path);
  return std::string(bytes.begin(), bytes.end());
}

size_t entriesIn(const std::string& folder) {
  size_t n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    (void)entry;
    ++n;
  }
  return n;
}

class KvqServicesTest : public ::testing::Test {
 protected:
  void SetUp() override { KvqModuleRecord::reset(); }
  void TearDown() override { KvqModuleRecord::reset(); }

  KvTempFolder temp;
};

}  // namespace

TEST(KvqFileVersion, MapsIndexAndTypeToTheWrittenVersion) {
  const struct {
    int32_t type;
    int32_t index;
    int32_t normalType;
    int32_t version;
  } cases[] = {
      {0, 0, 0, 16},  {0, 1, 0, 16},  {0, 2, 0, 16},   {0, 3, 0, 16}, {0, 4, 0, 16},
      {0, 5, 0, 19},  {0, 6, 0, 21},  {0, 7, 0, 23},   {0, 8, 0, 25}, {0, 9, 0, 27},
      {0, 10, 0, 29}, {0, 11, 0, 31}, {0, 12, 0, 33},  {1, 0, 1, 9},  {1, 1, 1, 10},
      {1, 2, 1, 11},  {1, 3, 1, 13},  {2, 0, 2, 9},    {2, 4, 2, 16}, {2, 12, 2, 33},
      {5, 20, 0, 23}, {1, -1, 1, 23}, {-3, 13, 0, 23}, {2, 3, 2, 13},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kvqNormalFileType(c.type), c.normalType) << c.type;
    EXPECT_EQ(int32_t(kvqFileVersion(c.type, c.index)), c.version)
        << "type " << c.type << " index " << c.index;
  }
}

TEST_F(KvqServicesTest, ConvertsWithTheSaveArgumentsAndAuditFixing) {
  const struct {
    int32_t type;
    int32_t index;
    int32_t writtenType;
    int32_t version;
  } cases[] = {{0, 0, 0, 16}, {1, 0, 1, 9}, {2, 12, 2, 33}, {5, 20, 0, 23}, {1, 3, 1, 13}};
  writeWholeFile(temp.path("in.dxf"), bytesOf("GOOD drawing"));
  KvqServices services(kvqFakeModules);
  services.initializeKit();
  ASSERT_TRUE(services.isKitInitialized());
  for (const auto& c : cases) {
    KvqModuleRecord::reset();
    ASSERT_EQ(services.convertOneFile(temp.path("in.dxf"), temp.path("out"), c.type, c.index), 0)
        << services.lastErrorText();
    ASSERT_EQ(KvqModuleRecord::get().writes.size(), 1u);
    const KvqModuleRecord::Write& w = KvqModuleRecord::get().writes[0];
    EXPECT_EQ(w.fileType, c.writtenType);
    EXPECT_EQ(w.version, c.version);
    EXPECT_FALSE(w.thumbnail);
    EXPECT_EQ(w.precision, 16);
    ASSERT_EQ(KvqModuleRecord::get().reads.size(), 1u);
    const KvqModuleRecord::Read& r = KvqModuleRecord::get().reads[0];
    EXPECT_FALSE(r.recovering);
    EXPECT_FALSE(r.partialLoad);
    EXPECT_FALSE(r.codePageFlag);
    EXPECT_EQ(KvqModuleRecord::get().auditFixing, std::vector<bool>{true});
    EXPECT_EQ(textOf(temp.path("out")), "OUT GOOD drawing");
    EXPECT_TRUE(services.lastErrorText().empty());
  }
}

TEST_F(KvqServicesTest, RecoversAFileThePlainLoadRefuses) {
  writeWholeFile(temp.path("in.dwg"), bytesOf("DAMAGED drawing"));
  KvqServices services(kvqFakeModules);
  services.initializeKit();
  EXPECT_EQ(services.convertOneFile(temp.path("in.dwg"), temp.path("out.dwg"), 0, 7), 0)
      << services.lastErrorText();
  const auto& reads = KvqModuleRecord::get().reads;
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_FALSE(reads[0].recovering);
  EXPECT_TRUE(reads[1].recovering);
  EXPECT_TRUE(reads[1].fixing);
  EXPECT_FALSE(reads[1].partialLoad);
  EXPECT_EQ(textOf(temp.path("out.dwg")), "OUT DAMAGED drawing");
}

// When the recovery fails as well, the plain read's error is the one that says what is wrong.
TEST_F(KvqServicesTest, AFailedRecoveryReportsWhyThePlainReadFailed) {
  writeWholeFile(temp.path("in.dwg"), bytesOf("HOPELESS drawing"));
  KvqServices services(kvqFakeModules);
  services.initializeKit();
  EXPECT_EQ(services.convertOneFile(temp.path("in.dwg"), temp.path("out.dwg"), 0, 7), -1);
  ASSERT_EQ(KvqModuleRecord::get().reads.size(), 2u);
  // The plain read's error first, then why the recovery failed too.
  EXPECT_EQ(services.lastErrorText(), std::string(KvError(eDwgNeedsRecovery).fullText().toAnsi()) +
                                          "; recovery failed: " +
                                          KvError(eBadDwgHeader).fullText().toAnsi());
  EXPECT_TRUE(services.recoveryText().empty());
  EXPECT_FALSE(std::filesystem::exists(temp.path("out.dwg")));
}

TEST_F(KvqServicesTest, FailuresGiveTheirResultAndKeepAnExistingOutput) {
  const struct {
    const char* input;  // null: no input file
    KvqWriteFailure failure;
    int result;
    bool wrote;
  } cases[] = {
      {nullptr, KvqWriteFailure::kNone, -1, false},
      {"BROKEN", KvqWriteFailure::kNone, -1, false},
      {"GOOD", KvqWriteFailure::kEngineError, -1, true},
      {"GOOD", KvqWriteFailure::kOtherError, -2, true},
  };
  for (const auto& c : cases) {
    KvTempFolder folder;
    if (c.input) writeWholeFile(folder.path("in.dxf"), bytesOf(c.input));
    writeWholeFile(folder.path("out.dxf"), bytesOf("EARLIER RESULT"));
    KvqModuleRecord::reset();
    KvqModuleRecord::get().writeFailure = c.failure;
    {
      KvqServices services(kvqFakeModules);
      services.initializeKit();
      EXPECT_EQ(services.convertOneFile(folder.path("in.dxf"), folder.path("out.dxf"), 1, 7),
                c.result)
          << (c.input ? c.input : "missing");
      EXPECT_FALSE(services.lastErrorText().empty());
      // A failed write names the output the user asked for, not the temporary file beside it.
      if (c.failure == KvqWriteFailure::kEngineError) {
        EXPECT_NE(services.lastErrorText().find(folder.path("out.dxf")), std::string::npos)
            << services.lastErrorText();
        EXPECT_EQ(services.lastErrorText().find(".qm-"), std::string::npos)
            << services.lastErrorText();
        // A drawing read whole that fails later says in which step.
        EXPECT_NE(services.lastErrorText().find(" while writing the DXF output"),
                  std::string::npos)
            << services.lastErrorText();
      }
      KvqModuleRecord::get().keptInput = nullptr;
    }
    EXPECT_EQ(KvqModuleRecord::get().writes.size(), c.wrote ? 1u : 0u);
    EXPECT_EQ(textOf(folder.path("out.dxf")), "EARLIER RESULT");
    // No temporary file is left behind.
    EXPECT_EQ(entriesIn(folder.folder()), c.input ? 2u : 1u);
  }
}

// Errors an audit reports and leaves, which a second look without fixing does not meet again,
// are named as that audit reported them: by class and reason, not only counted.
TEST_F(KvqServicesTest, UnfixedErrorsASecondLookCannotFindAreNamedAsTheAuditReportedThem) {
  writeWholeFile(temp.path("in.dxf"), bytesOf("GOOD drawing"));
  KvqModuleRecord::get().fixingAuditReports = {
      {"AcDbLine(2F)", "Layer (2A) of another drawing", false},
      {"AcDbCircle(30)", "Radius -1", true},
      {"AcDbLine(31)", "Layer (2B) of another drawing", false},
  };
  KvqServices services(kvqFakeModules);
  services.initializeKit();
  ASSERT_EQ(services.convertOneFile(temp.path("in.dxf"), temp.path("out.dxf"), 1, 12), 0)
      << services.lastErrorText();
  EXPECT_EQ(KvqModuleRecord::get().auditFixing, (std::vector<bool>{true, false}));
  EXPECT_EQ(services.auditText(), "audit: 3 errors found, 1 fixed");
  EXPECT_EQ(services.unfixedText(), "audit: left unfixed: 2 AcDbLine (Layer of another drawing)");
}

TEST_F(KvqServicesTest, AnOutputThatNamesTheInputIsWrittenOnlyAfterTheInputWasRead) {
  writeWholeFile(temp.path("same.dwg"), bytesOf("GOOD and long enough to be read twice"));
  KvqServices services(kvqFakeModules);
  services.initializeKit();
  ASSERT_EQ(services.convertOneFile(temp.path("same.dwg"), temp.path("same.dwg"), 0, 12), 0)
      << services.lastErrorText();
  KvqModuleRecord::get().keptInput = nullptr;
  EXPECT_EQ(textOf(temp.path("same.dwg")), "OUT GOOD and long enough to be read twice");
  EXPECT_EQ(entriesIn(temp.folder()), 1u);
}

TEST_F(KvqServicesTest, AnOutputInAMissingFolderFails) {
  writeWholeFile(temp.path("in.dxf"), bytesOf("GOOD"));
  KvqServices services(kvqFakeModules);
  services.initializeKit();
  EXPECT_EQ(services.convertOneFile(temp.path("in.dxf"), temp.path("no/such/out.dxf"), 1, 7), -1);
  EXPECT_FALSE(std::filesystem::exists(temp.path("no")));
}

TEST_F(KvqServicesTest, WithoutAStartedKitEveryConversionFails) {
  writeWholeFile(temp.path("in.dxf"), bytesOf("GOOD"));
  KvqServices services(kvqFakeModules);
  EXPECT_EQ(services.convertOneFile(temp.path("in.dxf"), temp.path("out.dxf"), 1, 7), -1);
  EXPECT_TRUE(KvqModuleRecord::get().reads.empty());
  EXPECT_EQ(sizeOnDisk(temp.path("out.dxf")), -1);
}

TEST_F(KvqServicesTest, StartsAndStopsTheEngineWithItsLifetime) {
  {
    KvqServices services(kvqFakeModules);
    EXPECT_EQ(kvrxDynamicLinker(), nullptr);
    services.initializeKit();
    EXPECT_TRUE(services.isKitInitialized());
    EXPECT_EQ(kvdbKitStartCount(), 1);
    EXPECT_NE(kvrxDynamicLinker(), nullptr);
    // The engine's references come and go without freeing the object.
    EXPECT_EQ(static_cast<ExSystemServices&>(services).referenceCount(), 1);
  }
  EXPECT_EQ(kvdbKitStartCount(), 0);
  EXPECT_EQ(kvrxDynamicLinker(), nullptr);
}

TEST_F(KvqServicesTest, DestructionNeverRaisesWhenTheKitIsGoneAlready) {
  {
    KvqServices services(kvqFakeModules);
    services.initializeKit();
    ASSERT_TRUE(services.isKitInitialized());
    // Someone else ended the kit: the object's own stop then has nothing left to stop.
    kvdbUninitializeKit();
    EXPECT_EQ(kvrxDynamicLinker(), nullptr);
  }
  EXPECT_EQ(kvdbKitStartCount(), 0);
}

}  // namespace kvqservicestest
