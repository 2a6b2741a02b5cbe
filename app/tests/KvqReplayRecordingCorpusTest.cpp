// Operation recording on real drawings of the development corpus (never copied into the
// project): the converter run with recording and validation on, in a folder of its own, writes
// the same Release 12 DXF bytes as without them, leaves nothing in its folder but replay files
// and reports no failed validation. Skipped where the corpus is absent.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "KvGeReplayCodecs.h"
#include "KvGeReplayHooks.h"
#include "KvJsonData.h"
#include "KvReplayRecord.h"
#include "KvScopedEnvironment.h"
#include "KvqCorpusSupport.h"
#include "KvqProgramRun.h"
#include "KvqReplayText.h"

namespace kvqreplayrecordingcorpustest {

namespace {

// Splines, a 3D solid (exploded through the modeller for Release 12) and a DXF of splines.
const char* const kRecordedDrawings[] = {
    "dwg/AC1015_AutoLISP-not.dwg",
    "dwg/AC1027_2014-cad-T2-triangle-plate-3D.dwg",
    "dxf/AC1014_EP1000-front.dxf",
};

// The record's section of that name; null when it has none or it is no object.
KvJsonData::JNode* recordSection(KvJsonData::JNode* root, const std::string& name) {
  for (KvJsonData::JProperty* p = root->first(); p; p = root->after(p))
    if (name == p->name() && p->value().type() == KvJsonData::kObject) return p->value().node();
  return nullptr;
}

}  // namespace

TEST(KvqReplayRecordingCorpus, RecordingAndValidatingChangeNoOutput) {
  const std::filesystem::path corpus = projectRoot() / ".." / "shared" / "corpus-dev";
  if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no development corpus";
  const KvScopedEnvironment fixedClock("SOURCE_DATE_EPOCH", "1767270896");
  for (const char* drawing : kRecordedDrawings) {
    SCOPED_TRACE(drawing);
    const std::string input = (corpus / drawing).string();
    ASSERT_TRUE(std::filesystem::is_regular_file(input));
    KvTempFolder plainFolder, recordingFolder;
    ProgramRun plain;
    {
      const KvScopedEnvironment off("KV_REPLAY_ENABLED", nullptr);
      plain = runProgram(
          plainFolder,
          {"/InFile", input, "/OutFile", plainFolder.path("out.dxf"), "/OutVer", "acad12"},
          plainFolder.folder());
    }
    ProgramRun recorded;
    {
      const KvScopedEnvironment on("KV_REPLAY_ENABLED", "1");
      const KvScopedEnvironment validate("KV_REPLAY_VALIDATE", "1");
      // The output lies outside the recording folder, so that folder holds only what the
      // recorder wrote.
      recorded = runProgram(
          plainFolder,
          {"/InFile", input, "/OutFile", plainFolder.path("recorded.dxf"), "/OutVer", "acad12"},
          recordingFolder.folder());
    }
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    EXPECT_EQ(textOf(plainFolder.path("recorded.dxf")), textOf(plainFolder.path("out.dxf")));
    // A failed validation prints the file's name in brackets and ends its message with "---".
    EXPECT_EQ(recorded.out.find("---\n"), std::string::npos) << recorded.out;
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(recordingFolder.folder())) {
      ++files;
      EXPECT_EQ(entry.path().extension(), ".replay") << entry.path();
    }
    RecordProperty(std::filesystem::path(drawing).stem().string(), int(files));
  }
}

// The spline drawings record their fit-data edits, the solid one its point projections: every
// file the converter wrote parses back, names its operator after the file, passed its
// validation, and its input reads back into a new operator of the kernel that replays the
// operation, validates again and writes the same input again. A recorded output the operator
// can read back is written again and compares equal to the recorded one.
TEST(KvqReplayRecordingCorpus, RecordedFilesReadBackReplayAndValidate) {
  const std::filesystem::path corpus = projectRoot() / ".." / "shared" / "corpus-dev";
  if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no development corpus";
  const struct {
    const char* drawing;
    const char* operation;
  } kCases[] = {{kRecordedDrawings[0], "setfitinfo"},
                {kRecordedDrawings[1], "ProjectPoint"},
                {kRecordedDrawings[2], "setfitinfo"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.drawing);
    const std::string input = (corpus / c.drawing).string();
    ASSERT_TRUE(std::filesystem::is_regular_file(input));
    KvTempFolder outFolder, recordingFolder;
    ProgramRun recorded;
    {
      const KvScopedEnvironment on("KV_REPLAY_ENABLED", "1");
      const KvScopedEnvironment validate("KV_REPLAY_VALIDATE", "1");
      recorded = runProgram(
          outFolder, {"/InFile", input, "/OutFile", outFolder.path("out.dxf"), "/OutVer", "acad12"},
          recordingFolder.folder());
    }
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    size_t files = 0, replayed = 0, ofTheOperation = 0, outputsRead = 0;
    for (const auto& entry : std::filesystem::directory_iterator(recordingFolder.folder())) {
      const std::string fileName = entry.path().filename().string();
      SCOPED_TRACE(fileName);
      ++files;
      KvJsonData::JFile file;
      KvqReplayTextReader reader;
      ASSERT_TRUE(reader.read(textOf(entry.path().string()), file)) << reader.error();
      KvJsonData::Reader root(file.root());
      const std::string name = root.getString("operator").toAnsi();
      if (name == c.operation) ++ofTheOperation;
      // Nested names end with '-', flat ones with '_', then the operator and ".replay".
      EXPECT_TRUE(fileName.ends_with("-" + name + ".replay") ||
                  fileName.ends_with("_" + name + ".replay"));
      EXPECT_EQ(root.getString("verdict"), KvString(u"success"));
      const KvReplay::OperatorCodec* codec =
          KvReplay::findCodec(kvGeReplayOperatorCodecs, name.c_str());
      if (!codec) continue;
      std::unique_ptr<KvReplay::Operator> op(codec->create());
      ASSERT_NE(codec->readInput, nullptr);
      KvJsonData::JNode* recordedInput = root.getObject("input");
      try {
        codec->readInput(*op, recordedInput);
        KvJsonData::JNode* recordedOutput = recordSection(file.root(), "output");
        if (codec->readOutput && recordedOutput) {
          codec->readOutput(*op, recordedOutput);
          KvJsonData::JFile written;
          KvJsonData::JNode* rewritten = codec->writeOutput(*op, written, false);
          KvReplay::Verdict equal;
          if (codec->compareOutput) {
            equal = codec->compareOutput(*op, rewritten, recordedOutput);
          } else {
            KvJsonData::NodeCursor recordedTree, writtenTree;
            recordedTree.resetTo(recordedOutput);
            writtenTree.resetTo(rewritten);
            KvReplay::compareJsonData(recordedTree, writtenTree, equal, 1e-10);
          }
          EXPECT_TRUE(equal.ok) << equal.message.toAnsi();
          ++outputsRead;
        }
        op->run();
      } catch (const KvError& e) {
        ADD_FAILURE() << e.fullText().toAnsi();
        continue;
      }
      const KvReplay::Verdict verdict = op->validate();
      EXPECT_TRUE(verdict.ok) << verdict.message.toAnsi();
      // The input written again from what was read is the recorded one.
      KvJsonData::JFile again;
      KvJsonData::JNode* rewritten = codec->writeInput(*op, again);
      KvJsonData::NodeCursor a, b;
      a.resetTo(recordedInput);
      b.resetTo(rewritten);
      KvReplay::Verdict same;
      KvReplay::compareJsonData(a, b, same, 1e-10);
      EXPECT_TRUE(same.ok) << same.message.toAnsi();
      ++replayed;
    }
    EXPECT_GT(ofTheOperation, 0u) << c.operation;
    EXPECT_EQ(replayed, files) << "every recorded operation has its codec";
    RecordProperty(std::filesystem::path(c.drawing).stem().string() + "-outputs-read",
                   int(outputsRead));
  }
}

}  // namespace kvqreplayrecordingcorpustest
