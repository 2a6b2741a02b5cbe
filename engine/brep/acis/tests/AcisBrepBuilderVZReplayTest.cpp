// Builds of the ACIS builder the system creates, recorded for replay: one operator per build,
// a failed build's records beginning with its exception, and the replay file read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <new>
#include <stdexcept>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AcisBrepBuilderVZ.h"
#include "AcisBrepBuilderVZReplay.h"
#include "KvBrepBuilderShapes.h"
#include "KvError.h"
#include "KvGeJsonSerializer.h"
#include "KvGePlane.h"
#include "KvJsonData.h"
#include "KvReplayManager.h"
#include "KvRxVoidStore.h"
#include "KvString.h"

namespace {

// One recorded operator as the listener saw it: its sections in a document of their own.
struct VzReplayRecord {
  std::string name;
  std::shared_ptr<KvJsonData::JFile> file;
  KvJsonData::JNode* input = nullptr;
  KvJsonData::JNode* output = nullptr;
  int32_t depth = -1;  // the recorder's depth while the input was written
};

class VzReplayRecording : public ::testing::Test, public ReplayManager::Listener {
 protected:
  void SetUp() override {
    saved_ = ReplayManager::instance().settings();
    ReplayManager::instance().setListener(this);
    ReplayManager::Settings settings;
    settings.enabled = true;
    settings.whiteList = {"AcisBrepBuilderVZ"};
    ReplayManager::instance().configure(settings);
  }
  void TearDown() override {
    ReplayManager::instance().setListener(nullptr);
    ReplayManager::instance().configure(saved_);
  }
  // Only the builder's operator is on the white list.
  void writeRecord(KvReplay::Operator& op, const KvString&, bool withOutput, int32_t) override {
    if (!withOutput) {
      VzReplayRecord record{op.name().toAnsi(), std::make_shared<KvJsonData::JFile>()};
      record.depth = ReplayManager::instance().depth();
      record.input = op.writeInput(*record.file);
      records.push_back(record);
      return;
    }
    ASSERT_FALSE(records.empty());
    records.back().output = op.writeOutput(*records.back().file, false);
  }

  // A record's sections, copied into a new document, read back into a new operator.
  static std::unique_ptr<AcisBrepBuilderVZReplay> readBack(const VzReplayRecord& record) {
    auto op = std::make_unique<AcisBrepBuilderVZReplay>(nullptr, KvString());
    KvJsonData::JFile copy(false);
    op->readInput(copy.duplicate(record.input, true));
    op->readOutput(copy.duplicate(record.output, true));
    return op;
  }

  std::vector<VzReplayRecord> records;

 private:
  ReplayManager::Settings saved_;
};

KvResult vzReplayBuildCode(AcisBrepBuilderVZ& builder) {
  try {
    builder.build();
  } catch (const KvError& e) {
    return e.resultCode();
  }
  return eOk;
}

}  // namespace

TEST_F(VzReplayRecording, EveryBuildWritesOneOperatorWithItsInput) {
  for (int i = 0; i < 3; ++i) {
    kvbrepshapes::AcisBuilderBox box(1 + i, 2, 3);
    AcisBrepBuilderVZ builder(1);
    box.describe(builder);
    // No modeller service here: the build runs through and its result cannot be made.
    EXPECT_EQ(vzReplayBuildCode(builder), eLoadFailed);
  }
  ASSERT_EQ(records.size(), 3u);
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].name, "AcisBrepBuilderVZ");
    EXPECT_NE(records[i].output, nullptr) << "every begun operator is ended";
    std::unique_ptr<AcisBrepBuilderVZReplay> op = readBack(records[i]);
    EXPECT_EQ(op->modeler(), KvString());
    EXPECT_EQ(op->constructionFlag(), 1);
    EXPECT_EQ(op->edgeCurveCount(), 12);
    ASSERT_EQ(op->complexes().size(), 1u);
    EXPECT_EQ(op->complexes()[0][0].size(), 6u);
    EXPECT_EQ(op->result(), nullptr);
    ASSERT_EQ(op->errors().length(), 1);
    EXPECT_EQ(op->errors()[0].code, eLoadFailed);
  }

  // With the recorder off nothing is recorded.
  ReplayManager::Settings off;
  ReplayManager::instance().configure(off);
  kvbrepshapes::AcisBuilderBox box(1, 1, 1);
  AcisBrepBuilderVZ builder(1);
  box.describe(builder);
  EXPECT_EQ(vzReplayBuildCode(builder), eLoadFailed);
  EXPECT_EQ(records.size(), 3u);
}

TEST_F(VzReplayRecording, FailedBuildRecordsItsExceptionFirstThenTheValidatorsRecords) {
  // A solid whose box misses its top face: the validator's records make the build throw.
  kvbrepshapes::AcisBuilderBox box(1, 2, 3);
  AcisBrepBuilderVZ whole(1);
  box.describe(whole);  // makes the box's lines and planes
  // The box's geometry, described into a builder without its last face.
  auto describeOpen = [&](AcisBrepBuilderVZ& into) {
    std::vector<KvBrepBuilderId> vertices;
    for (const KvGePoint3d& p : box.corners)
      vertices.push_back(into.addVertex(p));
    static const int32_t kFaces[5][4] = {
        {0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}};
    std::map<std::pair<int32_t, int32_t>, KvBrepBuilderId> edges;
    size_t line = 0;
    for (const auto& face : kFaces)
      for (int32_t k = 0; k < 4; ++k) {
        const int32_t p = face[k], q = face[(k + 1) % 4];
        const auto key = std::make_pair(std::min(p, q), std::max(p, q));
        if (edges.count(key)) continue;
        edges[key] = into.addEdge(box.lines[line++].get(), vertices[size_t(key.first)],
                                     vertices[size_t(key.second)]);
      }
    const KvBrepBuilderId shell = into.addShell(into.addComplex());
    for (size_t f = 0; f < 5; ++f) {
      const auto& face = kFaces[f];
      const KvBrepBuilderId id = into.addFace(box.planes[f].get(), false, shell);
      const KvBrepBuilderId loop = into.addLoop(id);
      for (int32_t k = 0; k < 4; ++k) {
        const int32_t p = face[k], q = face[(k + 1) % 4];
        into.addCoedge(loop, edges[{std::min(p, q), std::max(p, q)}], p > q, nullptr);
      }
    }
  };
  AcisBrepBuilderVZ builder(1);
  describeOpen(builder);
  // The same input built with the recorder off: what the builder itself reports.
  ReplayManager::instance().configure(ReplayManager::Settings());
  AcisBrepBuilderVZ silent(1);
  describeOpen(silent);
  EXPECT_NE(vzReplayBuildCode(silent), eOk);
  ReplayManager::Settings on;
  on.enabled = true;
  on.whiteList = {"AcisBrepBuilderVZ"};
  ReplayManager::instance().configure(on);
  records.clear();
  const int32_t depthBefore = ReplayManager::instance().depth();
  const KvResult code = vzReplayBuildCode(builder);
  ASSERT_NE(code, eOk);
  // The throwing build's level was open while it ran and is gone after it.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].depth, depthBefore + 1);
  EXPECT_EQ(ReplayManager::instance().depth(), depthBefore);
  const KvArray<BrepBuilderError>* validation = builder.validationErrors();
  ASSERT_NE(validation, nullptr);
  ASSERT_FALSE(validation->isEmpty());
  EXPECT_EQ(code, (*validation)[0].code) << "the build throws its own first record";
  // The recording adds the exception's record to the operator only, not to the builder's list.
  ASSERT_EQ(validation->length(), silent.validationErrors()->length());
  for (int32_t i = 0; i < validation->length(); ++i)
    EXPECT_EQ((*validation)[i].code, (*silent.validationErrors())[i].code) << i;
  ASSERT_EQ(records.size(), 1u);

  std::unique_ptr<AcisBrepBuilderVZReplay> op = readBack(records[0]);
  EXPECT_EQ(op->result(), nullptr);
  ASSERT_EQ(op->errors().length(), validation->length() + 1);
  const BrepBuilderError& first = op->errors()[0];
  EXPECT_EQ(first.code, code);
  EXPECT_FALSE(first.message.isEmpty());
  for (int32_t i = 0; i < validation->length(); ++i) {
    const BrepBuilderError& read = op->errors()[i + 1];
    EXPECT_EQ(read.code, (*validation)[i].code) << i;
    EXPECT_EQ(read.message, (*validation)[i].message) << i;
  }
  for (const BrepBuilderError& read : op->errors())
    EXPECT_EQ(read.face, -1) << "indices do not travel";

  // The description comes from the code alone: records of one code share it.
  KvJsonData::Reader r(records[0].output);
  EXPECT_TRUE(r.getString("body").isEmpty());
  const int32_t count = r.enterArray("errors");
  std::map<int32_t, std::string> descriptions;
  for (int32_t i = 0; i < count; ++i) {
    r.enterObject(nullptr);
    const int32_t c = r.getInt("code");
    const std::string d = r.getString("description").toAnsi();
    EXPECT_EQ(d, KvError(KvResult(c)).fullText().toAnsi()) << c;
    if (descriptions.count(c)) EXPECT_EQ(descriptions[c], d);
    descriptions[c] = d;
    r.exitNode();
  }
}

TEST(AcisBrepBuilderVZReplay, RunBuildsAgainAndTurnsItsExceptionIntoRecords) {
  kvbrepshapes::AcisBuilderBox box(2, 2, 2);
  AcisBrepBuilderVZ builder(1);
  box.describe(builder);
  AcisBrepBuilderVZReplay op(&builder, KvString(u"SomeModeller"));
  EXPECT_EQ(op.modeler(), KvString(u"SomeModeller"));
  // Without a modeller service the new build cannot make its result: false, one record.
  EXPECT_FALSE(op.runRecorded());
  EXPECT_EQ(op.result(), nullptr);
  ASSERT_EQ(op.errors().length(), 1);
  EXPECT_EQ(op.errors()[0].code, eLoadFailed);
  // A second run starts a fresh list.
  EXPECT_FALSE(op.runRecorded());
  EXPECT_EQ(op.errors().length(), 1);
  // Nothing to validate beyond the comparison: false and no message, where the base passes.
  std::string message = "left over";
  EXPECT_FALSE(op.validate(message));
  EXPECT_TRUE(message.empty());
}

// The record of a build's exception: a KvError gives its code and full text, anything else
// eInvalidInput and "Unhandled exeption"; no index is set.
TEST(AcisBrepBuilderVZReplay, ExceptionRecordsByKind) {
  const struct {
    const char* name;
    std::function<void()> raise;
    KvResult code;
    bool unhandled;
  } cases[] = {
      {"KvError", [] { throw KvError(eNoTrimmigLoop); }, eNoTrimmigLoop, false},
      {"standard", [] { throw std::runtime_error("x"); }, eInvalidInput, true},
      {"bad allocation", [] { throw std::bad_alloc(); }, eInvalidInput, true},
      {"integer", [] { throw 3; }, eInvalidInput, true},
  };
  for (const auto& c : cases) {
    BrepBuilderError record;
    try {
      c.raise();
    } catch (...) {
      record = AcisBrepBuilderVZReplay::errorOfCurrentException();
    }
    EXPECT_EQ(record.code, c.code) << c.name;
    const KvString expected =
        c.unhandled ? KvString(u"Unhandled exeption") : KvError(eNoTrimmigLoop).fullText();
    EXPECT_EQ(std::u16string(record.message.c_str()), std::u16string(expected.c_str())) << c.name;
    for (int32_t index : {record.complex, record.shell, record.face, record.loop, record.edge,
                          record.coedge})
      EXPECT_EQ(index, -1) << c.name;
  }
}

// The replay manager plays an operator back through its slots: run builds again from the
// recorded input, and validate answers false with no message.
TEST(AcisBrepBuilderVZReplay, SlotsOfTheOperatorRunAndValidate) {
  kvbrepshapes::AcisBuilderBox box(2, 2, 2);
  AcisBrepBuilderVZ builder(1);
  box.describe(builder);
  AcisBrepBuilderVZReplay recorded(&builder, KvString());
  KvReplay::Operator& op = recorded;
  op.run();
  ASSERT_EQ(recorded.errors().length(), 1);
  EXPECT_EQ(recorded.errors()[0].code, eLoadFailed);
  const KvReplay::Verdict verdict = op.validate();
  EXPECT_FALSE(verdict.ok);
  EXPECT_TRUE(verdict.message.isEmpty());
}

// Output written by hand: a body no modeller is here to read leaves the result unset while the
// records are still read, their codes also from reals and their indices unset; a result that is
// no modeller geometry cannot be written.
TEST(AcisBrepBuilderVZReplay, OutputWithoutAModellerKeepsItsRecords) {
  KvJsonData::JFile file;
  KvJsonData::JNode* node = file.newObjectNode();
  {
    KvJsonData::Writer w(file);
    w.resetTo(node);
    w.addString("body", KvString(u"not a body"));
    w.addArray("errors");
    const struct {
      double code;
      const char16_t* message;
    } rows[] = {{417.0, u"first"}, {435.0, u"second"}};
    for (const auto& row : rows) {
      w.addObject(nullptr);
      w.addNumber("code", row.code);
      w.addString("description", KvString(u"ignored"));
      w.addString("message", KvString(row.message));
      w.exitNode();
    }
    w.exitNode();
    w.finishWriting();
  }
  AcisBrepBuilderVZReplay op(nullptr, KvString());
  op.readOutput(node);
  EXPECT_EQ(op.result(), nullptr);
  ASSERT_EQ(op.errors().length(), 2);
  EXPECT_EQ(op.errors()[0].code, eNullPtr);
  EXPECT_EQ(op.errors()[1].code, eLoadFailed);
  EXPECT_EQ(std::u16string(op.errors()[0].message.c_str()), u"first");
  EXPECT_EQ(std::u16string(op.errors()[1].message.c_str()), u"second");
  for (const BrepBuilderError& record : op.errors())
    for (int32_t index :
         {record.complex, record.shell, record.face, record.loop, record.edge, record.coedge})
      EXPECT_EQ(index, -1);

  int32_t anything = 0;
  op.setOutput(kvrxCreateVoidStore(&anything), nullptr);
  KvJsonData::JFile out;
  EXPECT_THROW(op.writeOutput(out, false), KvError);
}

// A recording that cannot be fed into a new builder (a coedge on an edge that was never
// recorded) is not built at all: false, with no records and no result.
TEST(AcisBrepBuilderVZReplay, InputThatCannotBeFedIsNotBuilt) {
  KvJsonData::JFile file;
  KvJsonData::JNode* node = file.newObjectNode();
  {
    KvJsonData::Writer w(file);
    w.resetTo(node);
    w.addInt("constructionFlag", 1);
    w.addInt("validation", 1);
    w.addArray("edges");
    w.exitNode();
    w.addArray("complexes");
    w.addArray(nullptr);
    w.addArray(nullptr);
    w.addObject(nullptr);
    KvGeJsonSerializer(w).writeSurface("surface", KvGePlane());
    w.addBool("reversed", false);
    w.addArray("loops");
    w.addArray(nullptr);
    w.addObject(nullptr);
    w.addInt("edge", 7);
    w.addBool("reversed", false);
    w.exitNode();
    w.exitNode();
    w.exitNode();
    w.exitNode();
    w.exitNode();
    w.exitNode();
    w.exitNode();
    w.addString("modeler", KvString());
    w.finishWriting();
  }
  AcisBrepBuilderVZReplay op(nullptr, KvString());
  op.readInput(node);
  ASSERT_EQ(op.complexes().size(), 1u);
  KvArray<BrepBuilderError> earlier;
  earlier.pushBack(BrepBuilderError());
  op.setOutput(KvRxObjectPtr(), &earlier);
  EXPECT_FALSE(op.runRecorded());
  EXPECT_TRUE(op.errors().isEmpty());
  EXPECT_EQ(op.result(), nullptr);
}
