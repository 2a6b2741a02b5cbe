// Replay files as the recorder writes them into the current folder: which files the KV_REPLAY_*
// variables give for one fixed run of nested operations, their bytes, names that cannot leave
// the folder, and files that cannot be made. Each test runs in a temporary folder of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "KvFakeSystemServices.h"
#include "KvGePlane.h"
#include "KvGeReplayHooks.h"
#include "KvJsonData.h"
#include "KvReplayManager.h"
#include "KvReplayRecordWriter.h"
#include "KvRxRuntime.h"

namespace kvreplayfilestest {

namespace {

namespace fs = std::filesystem;

// A fresh folder made current for the test's life; the previous one is current again after.
class ReplayFolder {
 public:
  ReplayFolder() : before_(fs::current_path()) {
    static int serial = 0;
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    path_ = fs::temp_directory_path() /
            ("kv-replay-files-" + std::to_string(stamp) + "-" + std::to_string(++serial));
    fs::create_directories(path_ / "inner");
    fs::current_path(path_ / "inner");
  }
  ~ReplayFolder() {
    fs::current_path(before_);
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  ReplayFolder(const ReplayFolder&) = delete;
  ReplayFolder& operator=(const ReplayFolder&) = delete;

  // The folder the files go into, and the one above it.
  fs::path here() const { return path_ / "inner"; }
  fs::path above() const { return path_; }

  std::vector<std::string> files() const { return listing(here()); }
  static std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(here() / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  fs::path before_;
  fs::path path_;
};

// Environment variables from a table.
class TableServices : public KvFakeSystemServices {
 public:
  std::map<std::string, std::string> variables;
  KvResult getEnvVar(const KvString& name, KvString& value) override {
    const auto found = variables.find(name.toAnsi());
    if (found == variables.end()) return eKeyNotFound;
    value = KvString(found->second.c_str(), kvCodePageUtf8);
    return eOk;
  }
};

// The runtime started with the table's services for one test.
class RecordingFiles : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(kvrxStartRuntime(&services)); }
  void TearDown() override { kvrxStopRuntime(); }
  TableServices services;
};

// Writes an input holding its depth and an output holding done; validation passes.
class FileOperator : public KvReplay::Operator {
 public:
  FileOperator(const char* name, int32_t level) : name_(name, kvCodePageUtf8), level_(level) {}
  KvString name() const override { return name_; }
  KvJsonData::JNode* writeInput(KvJsonData::JFile& file) const override {
    KvJsonData::JNode* node = file.newObjectNode();
    KvJsonData::Writer w(file);
    w.resetTo(node);
    w.addInt("level", level_);
    return node;
  }
  KvJsonData::JNode* writeOutput(KvJsonData::JFile& file, bool) const override {
    KvJsonData::JNode* node = file.newObjectNode();
    KvJsonData::Writer w(file);
    w.resetTo(node);
    w.addBool("done", true);
    return node;
  }
  KvReplay::Verdict validate() override { return {true, KvString()}; }

 private:
  KvString name_;
  int32_t level_;
};

// One recording site: asks, and when the answer is yes begins, runs what lies inside and ends.
void recordAt(ReplayManager& manager, const char* name, int32_t level,
              const std::function<void()>& inside = {}) {
  if (!manager.shouldRecord(name, nullptr)) {
    if (inside) inside();
    return;
  }
  FileOperator op(name, level);
  manager.beginOperator(&op);
  if (inside) inside();
  manager.endOperator(&op);
}

// Three operations at the top; the third runs two inside it.
void runScript(ReplayManager& manager) {
  recordAt(manager, "ProjectPoint", 1);
  recordAt(manager, "Sweep", 1);
  recordAt(manager, "Boolean", 1, [&] {
    recordAt(manager, "MassBoolean", 2);
    recordAt(manager, "IntersectionGraph", 2);
  });
}

using Variables = std::map<std::string, std::string>;
using Names = std::vector<std::string>;

}  // namespace

TEST_F(RecordingFiles, TheEnvironmentDecidesWhichFilesARunWrites) {
  const Names all = {"1-ProjectPoint.replay", "2-Sweep.replay", "3-Boolean.replay",
                     "3_1-MassBoolean.replay", "3_2-IntersectionGraph.replay"};
  const Names flat = {"00001_ProjectPoint.replay", "00002_Sweep.replay", "00003_Boolean.replay",
                      "00004_MassBoolean.replay", "00005_IntersectionGraph.replay"};
  const Names top = {"1-ProjectPoint.replay", "2-Sweep.replay", "3-Boolean.replay"};
  const Names md20 = {"1-Sweep.replay", "2-Boolean.replay", "2_1-MassBoolean.replay"};
  const Names none;
  const std::string on = "1";
  struct Row {
    const char* what;
    Variables variables;
    Names files;
    const char* endVerdict = "notinitialized";
    std::optional<Names> whiteList = std::nullopt;
  };
  const Row rows[] = {
      {"absent", {}, none},
      {"yes", {{"KV_REPLAY_ENABLED", "yes"}}, none},
      {"0", {{"KV_REPLAY_ENABLED", "0"}, {"KV_REPLAY_NESTED", "1"}}, none},
      {"1", {{"KV_REPLAY_ENABLED", on}}, all},
      {"true", {{"KV_REPLAY_ENABLED", "true"}}, all},
      {"TRUE", {{"KV_REPLAY_ENABLED", "TRUE"}}, all},
      {"nested 0", {{"KV_REPLAY_ENABLED", on}, {"KV_REPLAY_NESTED", "0"}}, flat},
      {"nested FaLsE", {{"KV_REPLAY_ENABLED", on}, {"KV_REPLAY_NESTED", "FaLsE"}}, flat},
      {"nested no", {{"KV_REPLAY_ENABLED", on}, {"KV_REPLAY_NESTED", "no"}}, all},
      {"depth 1", {{"KV_REPLAY_ENABLED", on}, {"KV_REPLAY_DEPTH_MAX", "1"}}, top},
      {"depth 0", {{"KV_REPLAY_ENABLED", on}, {"KV_REPLAY_DEPTH_MAX", "0"}}, none},
      {"depth -1", {{"KV_REPLAY_ENABLED", on}, {"KV_REPLAY_DEPTH_MAX", "-1"}}, all},
      {"depth no number", {{"KV_REPLAY_ENABLED", on}, {"KV_REPLAY_DEPTH_MAX", "deep"}}, all},
      {"depth of 4096 bytes",
       {{"KV_REPLAY_ENABLED", on}, {"KV_REPLAY_DEPTH_MAX", "0" + std::string(4095, ' ')}},
       none},
      {"depth over 4096 bytes ignored",
       {{"KV_REPLAY_ENABLED", on}, {"KV_REPLAY_DEPTH_MAX", "0" + std::string(4096, ' ')}},
       all},
      {"MD:20", {{"KV_REPLAY_ENABLED", on}, {"KV_REPLAY_VERBOSITY", "MD:20"}}, md20},
      {"md:20", {{"KV_REPLAY_ENABLED", on}, {"KV_REPLAY_VERBOSITY", "md:20"}}, md20},
      {"20 alone", {{"KV_REPLAY_ENABLED", on}, {"KV_REPLAY_VERBOSITY", "20"}}, all},
      {"unknown table", {{"KV_REPLAY_ENABLED", on}, {"KV_REPLAY_VERBOSITY", "XY:20"}}, none},
      {"level no number", {{"KV_REPLAY_ENABLED", on}, {"KV_REPLAY_VERBOSITY", "MD:high"}}, all},
      {"white list",
       {{"KV_REPLAY_ENABLED", on}, {"KV_REPLAY_WHITE_LIST", "sweep;BOOLEAN"}},
       {"1-Sweep.replay", "2-Boolean.replay"}},
      {"black wins over white",
       {{"KV_REPLAY_ENABLED", on},
        {"KV_REPLAY_WHITE_LIST", "Sweep,Boolean"},
        {"KV_REPLAY_BLACK_LIST", "boolean"}},
       {"1-Sweep.replay"}},
      {"black list",
       {{"KV_REPLAY_ENABLED", on}, {"KV_REPLAY_BLACK_LIST", "ProjectPoint,IntersectionGraph"}},
       md20},
      {"a;;b three tokens",
       {{"KV_REPLAY_ENABLED", on}, {"KV_REPLAY_WHITE_LIST", "a;;b"}},
       none,
       "notinitialized",
       Names{"a", "", "b"}},
      {"a; one token",
       {{"KV_REPLAY_ENABLED", on}, {"KV_REPLAY_WHITE_LIST", "a;"}},
       none,
       "notinitialized",
       Names{"a"}},
      {"lists off with recording off",
       {{"KV_REPLAY_WHITE_LIST", "a;;b"}},
       none,
       "notinitialized",
       Names{}},
      {"validated", {{"KV_REPLAY_ENABLED", on}, {"KV_REPLAY_VALIDATE", "True"}}, all, "success"},
      {"validate other", {{"KV_REPLAY_ENABLED", on}, {"KV_REPLAY_VALIDATE", "yes"}}, all},
  };
  KvReplayRecordWriter writer;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    services.variables = row.variables;
    ReplayFolder folder;
    const ReplayManager::Settings settings = ReplayManager::readSettings();
    if (row.whiteList) EXPECT_EQ(settings.whiteList, *row.whiteList);
    ReplayManager manager(settings);
    manager.setListener(&writer);
    runScript(manager);
    EXPECT_EQ(folder.files(), row.files);
    for (const std::string& name : folder.files())
      EXPECT_NE(folder.read(name).find(std::string("  verdict: \"") + row.endVerdict + "\",\n"),
                std::string::npos)
          << name;
    EXPECT_EQ(manager.depth(), 1);
  }
}

TEST_F(RecordingFiles, RecordsAreWrittenAtBeginAndRewrittenAtEnd) {
  ReplayFolder folder;
  ReplayManager::Settings settings;
  settings.enabled = true;
  ReplayManager manager(settings);
  KvReplayRecordWriter writer;
  manager.setListener(&writer);
  FileOperator op("Sweep", 1);
  ASSERT_TRUE(manager.beginOperator(&op));
  EXPECT_EQ(folder.read("1-Sweep.replay"),
            "{\n  operator: \"Sweep\",\n  verdict: \"notinitialized\",\n  input: {\n"
            "    level: 1,\n  },\n}\n");
  ASSERT_TRUE(manager.endOperator(&op));
  EXPECT_EQ(folder.read("1-Sweep.replay"),
            "{\n  operator: \"Sweep\",\n  verdict: \"notinitialized\",\n  input: {\n"
            "    level: 1,\n  },\n  output: {\n    done: true,\n  },\n}\n");
  EXPECT_EQ(folder.files(), Names{"1-Sweep.replay"});
}

TEST_F(RecordingFiles, NamesCarryingPathsStayInTheFolder) {
  ReplayFolder folder;
  ReplayManager::Settings settings;
  settings.enabled = true;
  ReplayManager manager(settings);
  KvReplayRecordWriter writer;
  manager.setListener(&writer);
  FileOperator outer("Outer", 1);
  FileOperator climbing("../up/Op", 2);
  FileOperator dots("..", 1);
  manager.beginOperator(&outer);
  manager.addComment("a/../b");
  manager.beginOperator(&climbing);
  manager.endOperator(&climbing);
  manager.endOperator(&outer);
  manager.beginOperator(&dots);
  manager.endOperator(&dots);
  EXPECT_EQ(folder.files(), (Names{"1-Outer.replay", "1_1a____b-___up_Op.replay", "2-__.replay"}));
  EXPECT_EQ(ReplayFolder::listing(folder.above()), Names{"inner"});
}

TEST_F(RecordingFiles, AFileThatCannotBeMadeChangesNoResult) {
  ReplayFolder folder;
  ReplayManager::Settings settings;
  settings.enabled = true;
  KvReplayRecordWriter writer;

  // The name is taken by a folder, then by a link to a file elsewhere: neither is written
  // through, and the next operation is recorded as usual.
  {
    ReplayManager manager(settings);
    manager.setListener(&writer);
    fs::create_directory(folder.here() / "1-Sweep.replay");
    std::ofstream(folder.above() / "target") << "kept";
    fs::create_symlink(folder.above() / "target", folder.here() / "2-Sweep.replay");
    FileOperator first("Sweep", 1), second("Sweep", 1), third("Sweep", 1);
    EXPECT_FALSE(manager.beginOperator(&first));
    EXPECT_FALSE(manager.endOperator(&first));
    EXPECT_FALSE(manager.beginOperator(&second));
    EXPECT_FALSE(manager.endOperator(&second));
    EXPECT_TRUE(manager.beginOperator(&third));
    EXPECT_TRUE(manager.endOperator(&third));
    EXPECT_TRUE(fs::is_directory(folder.here() / "1-Sweep.replay"));
    std::ifstream target(folder.above() / "target");
    std::string kept;
    target >> kept;
    EXPECT_EQ(kept, "kept");
    EXPECT_TRUE(fs::is_regular_file(folder.here() / "3-Sweep.replay"));
  }

  // A folder that went away: the recorder's writes fail, the operations answer as unrecorded.
  ReplayManager& recorder = ReplayManager::instance();
  const ReplayManager::Settings saved = recorder.settings();
  ReplayManager::Listener* savedListener = recorder.listener();
  const KvGePlane plane(KvGePoint3d(0, 0, 2), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  const KvGePoint3d point(3, 4, 7);
  const KvGePoint3d plain = plane.closestPointTo(point);
  recorder.configure(settings);
  recorder.setListener(&writer);
  fs::current_path(folder.above());
  fs::remove_all(folder.here());
  fs::create_directory(folder.above() / "gone");
  fs::current_path(folder.above() / "gone");
  fs::remove(folder.above() / "gone");
  FileOperator op("Sweep", 1);
  const bool begun = kvReplayBegin(&op);
  const bool ended = kvReplayEnd(&op);
  const KvGePoint3d recorded = plane.closestPointTo(point);
  recorder.setListener(savedListener);
  recorder.configure(saved);
  fs::current_path(folder.above());
  EXPECT_FALSE(begun);
  EXPECT_FALSE(ended);
  EXPECT_EQ(recorded, plain);
  EXPECT_EQ(recorder.depth(), 1);
}

TEST_F(RecordingFiles, RecordingStopsAtTheFileCapWithOneWarning) {
  ReplayFolder folder;
  ReplayManager::Settings settings;
  settings.enabled = true;
  ReplayManager manager(settings);
  KvReplayRecordWriter writer;
  manager.setListener(&writer);
  manager.setFileLimit(3);
  for (int i = 0; i < 6; ++i)
    recordAt(manager, "Sweep", 1);
  EXPECT_EQ(folder.files(), (Names{"1-Sweep.replay", "2-Sweep.replay", "3-Sweep.replay"}));
  ASSERT_EQ(services.warnings.size(), 1u);
  EXPECT_NE(services.warnings[0].find("3 files"), std::string::npos) << services.warnings[0];
}

}  // namespace kvreplayfilestest
