// What every replay operator inherits: readers that refuse, writers that write nothing, a
// validation that passes with its note, extras that hand their node back, and the comparison of
// output trees within 1e-10 through the record library attached to the recorder.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "KvError.h"
#include "KvGeReplayHooks.h"
#include "KvJsonData.h"
#include "KvReplayManager.h"
#include "KvReplayRecord.h"
#include "KvReplayRecordWriter.h"

namespace kvreplayoperatortest {

namespace {

class PlainOperator : public KvReplay::Operator {
 public:
  KvString name() const override { return u"Plain"; }
};

// An operator whose present output is a number and a text.
class NumberOperator : public KvReplay::Operator {
 public:
  KvString name() const override { return u"Number"; }
  KvJsonData::JNode* writeOutput(KvJsonData::JFile& file, bool) const override {
    KvJsonData::JNode* node = file.newObjectNode();
    KvJsonData::Writer w;
    w.attach(file);
    w.resetTo(node);
    w.addNumber("value", value);
    w.addString("text", KvString(u"a"));
    return node;
  }
  double value = 2.0;
};

KvJsonData::JNode* writeTree(KvJsonData::JFile& file, double number, const KvChar* text) {
  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w;
  w.attach(file);
  w.resetTo(node);
  w.addNumber("value", number);
  w.addString("text", KvString(text));
  return node;
}

// A message raised with a code carries the code as its previous error.
KvResult operatorErrorCode(const KvError& e) {
  const auto& previous = e.context()->previous();
  return previous ? previous->resultCode() : e.resultCode();
}

// Attaches the record library for one test and puts the previous listener back.
class AttachedRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = ReplayManager::instance().listener();
    KvReplayRecordWriter::attach();
  }
  void TearDown() override { ReplayManager::instance().setListener(saved_); }

 private:
  ReplayManager::Listener* saved_ = nullptr;
};

}  // namespace

TEST(KvReplayOperator, TheInheritedSlotsAnswerAsTheirDefaults) {
  PlainOperator op;
  const KvReplay::Verdict validation = op.validate();
  EXPECT_TRUE(validation.ok);
  EXPECT_EQ(validation.message, KvString(u"Validation not implemented"));
  const KvReplay::Verdict extra = op.checkExtra(nullptr);
  EXPECT_TRUE(extra.ok);
  EXPECT_TRUE(extra.message.isEmpty());
  EXPECT_FALSE(op.isComposite());

  KvJsonData::JFile file;
  EXPECT_EQ(op.writeInput(file), nullptr);
  EXPECT_EQ(op.writeOutput(file, true), nullptr);
  EXPECT_EQ(op.writeInputExtras(file, file.root()), file.root());
  EXPECT_EQ(op.writeOutputExtras(file, nullptr), nullptr);

  const struct {
    bool output;
    const char* text;
  } readers[] = {{false, "Replay operator has not readInput"},
                 {true, "Replay operator has not readOutput"}};
  for (const auto& reader : readers) {
    try {
      reader.output ? op.readOutput(file.root()) : op.readInput(file.root());
      ADD_FAILURE() << reader.text << ": no error";
    } catch (const KvError& e) {
      EXPECT_EQ(operatorErrorCode(e), eNotImplementedYet);
      EXPECT_NE(std::string(e.fullText().toAnsi()).find(reader.text), std::string::npos)
          << e.fullText().toAnsi();
    }
  }
  KvReplay::Verdict fresh;
  EXPECT_FALSE(fresh.ok) << "a new verdict has failed";
  EXPECT_TRUE(fresh.message.isEmpty());
}

TEST_F(AttachedRecords, OutputsCompareWithinTheTolerance) {
  NumberOperator op;
  const struct {
    double other;
    const KvChar* text;
    bool equal;
    bool numberEqual;
  } rows[] = {{2.0, u"a", true, true},
              {2.0 + 1.5e-10, u"a", true, true},
              {2.0 + 2.5e-10, u"a", false, false},
              {2.0, u"b", false, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.other);
    KvJsonData::JFile file;
    KvJsonData::JNode* recorded = writeTree(file, 2.0, u"a");
    KvJsonData::JNode* fresh = writeTree(file, row.other, row.text);
    EXPECT_EQ(op.compareOutput(fresh, recorded).ok, row.equal);
    // Without a second tree the operator's present output (its number and "a") is the new one.
    op.value = row.other;
    EXPECT_EQ(op.compareOutput(recorded, nullptr).ok, row.numberEqual);
  }
  // A wider tolerance through the body of the comparison.
  KvJsonData::JFile file;
  KvJsonData::JNode* a = writeTree(file, 2.0, u"a");
  KvJsonData::JNode* b = writeTree(file, 2.001, u"a");
  EXPECT_FALSE(op.compareOutputWithTolerance(a, b, 1e-10).ok);
  EXPECT_TRUE(op.compareOutputWithTolerance(a, b, 1e-3).ok);
}

TEST(KvReplayOperator, ComparisonWithoutTheRecordLibraryFails) {
  ReplayManager::Listener* saved = ReplayManager::instance().listener();
  ReplayManager::instance().setListener(nullptr);
  NumberOperator op;
  KvJsonData::JFile file;
  KvJsonData::JNode* tree = writeTree(file, 2.0, u"a");
  const KvReplay::Verdict verdict = op.compareOutput(tree, tree);
  ReplayManager::instance().setListener(saved);
  EXPECT_FALSE(verdict.ok);
  EXPECT_FALSE(verdict.message.isEmpty());
}

}  // namespace kvreplayoperatortest

namespace kvreplayoperatortest {

namespace {

// An operator of the kernel's kind: data and nothing else, its documents written by a codec.
class CodedOperator : public KvReplay::Operator {
 public:
  KvString name() const override { return u"Coded"; }
  double value = 0.0;
  int runs = 0;
};

class OtherCodedOperator : public KvReplay::Operator {
 public:
  KvString name() const override { return u"Coded"; }
};

CodedOperator& codedOf(KvReplay::Operator& op) {
  auto* coded = dynamic_cast<CodedOperator*>(&op);
  if (!coded) throw KvError(eWrongObjectType, "another class");
  return *coded;
}

KvJsonData::JNode* codedWrite(const KvReplay::Operator& op, KvJsonData::JFile& file) {
  const double value = codedOf(const_cast<KvReplay::Operator&>(op)).value;
  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(node);
  w.addNumber("value", value);
  return node;
}
KvJsonData::JNode* codedWriteOutput(const KvReplay::Operator& op, KvJsonData::JFile& file,
                                    bool asReference) {
  KvJsonData::JNode* node = codedWrite(op, file);
  KvJsonData::Writer w(file);
  w.resetTo(node);
  w.addBool("reference", asReference);
  return node;
}
void codedRead(KvReplay::Operator& op, KvJsonData::JNode* input) {
  KvJsonData::Reader r(input);
  codedOf(op).value = r.getNumber("value");
}
void codedRun(KvReplay::Operator& op) { ++codedOf(op).runs; }
KvReplay::Verdict codedValidate(KvReplay::Operator& op) {
  return {codedOf(op).value > 0.0, KvString(u"by the codec")};
}

const KvReplay::OperatorCodec kCodedCodecs[] = {
    {"Coded", [] { return static_cast<KvReplay::Operator*>(new CodedOperator); }, &codedWrite,
     &codedWriteOutput, &codedRead, nullptr, &codedRun, &codedValidate, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

TEST_F(AttachedRecords, TheBaseSlotsReachTheCodecOfTheOperatorsName) {
  ReplayManager::instance().addCodecs(kCodedCodecs);
  // Added twice, searched once.
  ReplayManager::instance().addCodecs(kCodedCodecs);
  EXPECT_EQ(ReplayManager::instance().codecOf(KvString(u"Coded")), &kCodedCodecs[0]);
  EXPECT_EQ(ReplayManager::instance().codecOf(KvString(u"coded")), nullptr) << "exact names";
  EXPECT_EQ(KvReplay::findCodec(kCodedCodecs, "Coded"), &kCodedCodecs[0]);
  EXPECT_EQ(KvReplay::findCodec(kCodedCodecs, "Code"), nullptr);

  CodedOperator op;
  op.value = 3.25;
  KvJsonData::JFile file;
  KvJsonData::JNode* input = op.writeInput(file);
  ASSERT_NE(input, nullptr);
  KvJsonData::JNode* output = op.writeOutput(file, true);
  ASSERT_NE(output, nullptr);
  {
    KvJsonData::Reader r(output);
    EXPECT_TRUE(r.getBool("reference"));
  }

  // An operator made by the codec reads back what the first one wrote.
  std::unique_ptr<KvReplay::Operator> made(kCodedCodecs[0].create());
  made->readInput(input);
  EXPECT_EQ(codedOf(*made).value, 3.25);
  made->run();
  made->run();
  EXPECT_EQ(codedOf(*made).runs, 2);
  const KvReplay::Verdict verdict = made->validate();
  EXPECT_TRUE(verdict.ok);
  EXPECT_EQ(verdict.message, KvString(u"by the codec"));
  // No output reader in the codec: the base refusal stands.
  EXPECT_THROW(made->readOutput(output), KvError);
  // No comparison in the codec: the default one, against the present output.
  KvJsonData::JNode* before = made->writeOutput(file, false);
  EXPECT_TRUE(made->compareOutput(before, nullptr).ok);
  codedOf(*made).value = 4.0;
  EXPECT_FALSE(made->compareOutput(before, nullptr).ok) << "3.25 against 4";

  // A class the name does not promise is refused by the codec, not misread.
  OtherCodedOperator other;
  EXPECT_THROW(other.writeInput(file), KvError);
}

TEST_F(AttachedRecords, ARecordTakesItsSectionsFromTheCodec) {
  ReplayManager::instance().addCodecs(kCodedCodecs);
  CodedOperator op;
  op.value = -1.5;
  KvReplay::ReplayRecord record(op);
  record.setInput();
  record.setOutput(false, false);
  KvJsonData::Reader r(record.root());
  EXPECT_EQ(r.getString("operator"), KvString(u"Coded"));
  KvJsonData::JNode* input = r.getObject("input");
  KvJsonData::JNode* output = r.getObject("output");
  KvJsonData::Reader in(input), out(output);
  EXPECT_EQ(in.getNumber("value"), -1.5);
  EXPECT_FALSE(out.getBool("reference"));
  EXPECT_FALSE(record.validate().ok) << "the codec's check of a negative value";
}

}  // namespace kvreplayoperatortest
