// The record of one operator (its sections in their fixed order, verdict names, refused section
// numbers and inputs) and the comparison of two output trees with its report texts.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvJsonData.h"
#include "KvReplayRecord.h"

namespace kvreplayrecordtest {

namespace {

using KvJsonData::JFile;
using KvJsonData::JNode;
using KvJsonData::Writer;

KvResult recordErrorCode(const KvError& e) {
  const auto& previous = e.context()->previous();
  return previous ? previous->resultCode() : e.resultCode();
}

std::string recordErrorText(const KvError& e) { return std::string(e.fullText().toAnsi()); }

// Writes an input of one number when it has one.
class SectionOperator : public KvReplay::Operator {
 public:
  KvString name() const override { return u"Sweep"; }
  JNode* writeInput(JFile& file) const override {
    if (!hasInput) return nullptr;
    JNode* node = file.newObjectNode();
    Writer w(file);
    w.resetTo(node);
    w.addInt("count", 3);
    return node;
  }
  JNode* writeOutput(JFile& file, bool asReference) const override {
    JNode* node = file.newObjectNode();
    Writer w(file);
    w.resetTo(node);
    w.addBool("reference", asReference);
    return node;
  }
  bool hasInput = true;
};

std::vector<std::string> rootNames(const KvReplay::ReplayRecord& record) {
  std::vector<std::string> names;
  for (auto* p = record.root()->first(); p; p = record.root()->after(p))
    names.push_back(p->name());
  return names;
}

std::string stringAt(const KvReplay::ReplayRecord& record, const char* name) {
  auto* p = KvJsonData::findProperty(record.root(), name, nullptr);
  if (!p || p->value().type() != KvJsonData::kString) return "(none)";
  return KvString(p->value().string()).toAnsi();
}

}  // namespace

TEST(KvReplayRecord, SectionsKeepTheirOrderWhateverOrderTheyAreSetIn) {
  SectionOperator op;
  KvReplay::ReplayRecord record(op);
  EXPECT_EQ(record.operatorName(), KvString(u"Sweep"));
  EXPECT_EQ(rootNames(record), std::vector<std::string>{"operator"});
  EXPECT_EQ(stringAt(record, "operator"), "Sweep");

  record.setOutput(false, false);
  record.setOutput(true, false);
  record.setInput();
  record.setVerdict(0);
  EXPECT_EQ(rootNames(record),
            (std::vector<std::string>{"operator", "verdict", "input", "reference", "output"}));
  // Set again, a section keeps its place and takes the new node.
  record.setVerdict(3);
  JNode* other = record.document().newObjectNode();
  record.setSection(KvReplay::kSectionInput, other);
  EXPECT_EQ(rootNames(record),
            (std::vector<std::string>{"operator", "verdict", "input", "reference", "output"}));
  EXPECT_EQ(KvJsonData::findProperty(record.root(), "input", nullptr)->value().node(), other);
  EXPECT_EQ(stringAt(record, "verdict"), "validationfailed");
  // Removed sections go; removing an absent one is nothing.
  record.setOutput(true, true);
  record.setOutput(true, true);
  record.setSection(KvReplay::kSectionOutput, nullptr);
  EXPECT_EQ(rootNames(record), (std::vector<std::string>{"operator", "verdict", "input"}));

  // Reference before output even when output came first, and no verdict until one is set.
  KvReplay::ReplayRecord second(op);
  second.setOutput(false, false);
  second.setOutput(true, false);
  EXPECT_EQ(rootNames(second), (std::vector<std::string>{"operator", "reference", "output"}));
  auto* reference = KvJsonData::findProperty(second.root(), "reference", nullptr);
  EXPECT_TRUE(
      KvJsonData::findProperty(reference->value().node(), "reference", nullptr)->value().boolean());
}

TEST(KvReplayRecord, VerdictNamesAndRefusals) {
  const struct {
    int32_t verdict;
    const char* name;
  } rows[] = {{0, "success"},          {1, "notinitialized"}, {2, ""},
              {3, "validationfailed"}, {4, "runfailed"},      {-1, ""}};
  SectionOperator op;
  for (const auto& row : rows) {
    KvReplay::ReplayRecord record(op);
    record.setInput();
    record.setVerdict(row.verdict);
    EXPECT_EQ(stringAt(record, "verdict"), row.name) << row.verdict;
    EXPECT_EQ(rootNames(record), (std::vector<std::string>{"operator", "verdict", "input"}));
  }
  KvReplay::ReplayRecord record(op);
  for (int32_t section : {0, 3, 8}) {
    try {
      record.setSection(section, record.document().newObjectNode());
      ADD_FAILURE() << "section " << section << " taken";
    } catch (const KvError& e) {
      EXPECT_EQ(recordErrorCode(e), eInvalidInput);
      EXPECT_NE(recordErrorText(e).find("Unknown section " + std::to_string(section)),
                std::string::npos)
          << recordErrorText(e);
    }
  }
  op.hasInput = false;
  try {
    record.setInput();
    ADD_FAILURE() << "an empty input taken";
  } catch (const KvError& e) {
    EXPECT_EQ(recordErrorCode(e), eInvalidInput);
    EXPECT_NE(recordErrorText(e).find("Input is empty"), std::string::npos);
  }
  EXPECT_EQ(rootNames(record), std::vector<std::string>{"operator"});
}

namespace {

using TreeBuilder = std::function<void(Writer&)>;

JNode* buildTree(JFile& file, const TreeBuilder& build) {
  JNode* node = file.newObjectNode();
  Writer w(file);
  w.resetTo(node);
  build(w);
  return node;
}

}  // namespace

TEST(KvReplayCompare, ReportsTheFirstDifferenceWithItsPath) {
  struct Case {
    const char* what;
    TreeBuilder oldTree;
    TreeBuilder newTree;
    bool equal;
    const char* report;
  };
  auto numbers = [](double a, double b) {
    return [a, b](Writer& w) {
      w.addNumber("a", a);
      w.addNumber("b", b);
    };
  };
  const Case cases[] = {
      {"equal trees", numbers(1, 2), numbers(1, 2), true, ""},
      {"below 1e-10", numbers(1.0, 2), numbers(1.00000000005, 2), true, ""},
      {"relative above magnitude 1", numbers(1e6, 2), numbers(1e6 + 1e-5, 2), true, ""},
      {"absolute below magnitude 1", numbers(0, 2), numbers(2e-10, 2), false,
       "a: different value [0 != 2e-010 (diff = 2e-010 < 1e-010)].\n"},
      {"relative bound printed", numbers(1, 3), numbers(1, 3.5), false,
       "b: different value [3 != 3.5 (diff = 0.5 < 3.5e-010)].\n"},
      {"old has more", [](Writer& w) { w.addInt("a", 1), w.addInt("b", 2); },
       [](Writer& w) { w.addInt("a", 1); }, false, "b: old result contains more data.\n"},
      {"new has more", [](Writer& w) { w.addInt("a", 1); },
       [](Writer& w) { w.addInt("a", 1), w.addInt("c", 2); }, false,
       "c: new result contains more data.\n"},
      {"names differ, later values unreported",
       [](Writer& w) { w.addInt("a", 1), w.addInt("b", 2); },
       [](Writer& w) { w.addInt("z", 1), w.addInt("b", 5); }, false,
       "a: different property names \"a\" != \"z\".\n"},
      {"types differ", [](Writer& w) { w.addInt("a", 1); },
       [](Writer& w) { w.addString("a", KvString(u"1")); }, false,
       "a: different property types 2 != 1.\n"},
      {"strings", [](Writer& w) { w.addString("t", KvString(u"ab")); },
       [](Writer& w) { w.addString("t", KvString(u"aB")); }, false,
       "t: different value [ab != aB].\n"},
      {"bools", [](Writer& w) { w.addBool("f", true); }, [](Writer& w) { w.addBool("f", false); },
       false, "f: different value [true != false].\n"},
      {"nested element",
       [](Writer& w) {
         w.addObject("inner");
         w.addArray("list", true);
         w.addInt(nullptr, 1), w.addInt(nullptr, 2), w.addInt(nullptr, 3);
       },
       [](Writer& w) {
         w.addObject("inner");
         w.addArray("list", true);
         w.addInt(nullptr, 1), w.addInt(nullptr, 2), w.addInt(nullptr, 4);
       },
       false, "inner->list->[2]: different value [3 != 4 (diff = 1 < 4e-010)].\n"},
      {"after an equal object",
       [](Writer& w) {
         w.addObject("o");
         w.addInt("x", 1);
         w.exitNode();
         w.addInt("y", 1);
       },
       [](Writer& w) {
         w.addObject("o");
         w.addInt("x", 1);
         w.exitNode();
         w.addInt("y", 2);
       },
       false, "y: different value [1 != 2 (diff = 1 < 2e-010)].\n"},
      {"inner more data",
       [](Writer& w) {
         w.addArray("l");
         w.addInt(nullptr, 1), w.addInt(nullptr, 2);
       },
       [](Writer& w) {
         w.addArray("l");
         w.addInt(nullptr, 1);
       },
       false, "l->[1]: old result contains more data.\n"},
      {"empty trees", [](Writer&) {}, [](Writer&) {}, true, ""},
  };
  for (const Case& c : cases) {
    JFile file;
    KvJsonData::NodeCursor a, b;
    a.resetTo(buildTree(file, c.oldTree));
    b.resetTo(buildTree(file, c.newTree));
    KvReplay::Verdict verdict;
    KvReplay::compareJsonData(a, b, verdict, 1e-10);
    EXPECT_EQ(verdict.ok, c.equal) << c.what;
    EXPECT_EQ(std::string(verdict.message.toAnsi()), c.report) << c.what;
  }
}

TEST(KvReplayCompare, NoneValuesAreEqualAndLinksAreNotCompared) {
  JFile file;
  JNode* targetA = file.newObjectNode();
  JNode* targetB = file.newObjectNode();
  auto tree = [&](JNode* target) {
    JNode* node = file.newObjectNode();
    node->insertBefore(file, "nothing", nullptr).setNone();
    node->insertBefore(file, "link", nullptr).setLink(target);
    node->insertBefore(file, "n", nullptr).setNumber(1);
    return node;
  };
  KvJsonData::NodeCursor a, b;
  a.resetTo(tree(targetA));
  b.resetTo(tree(targetB));
  KvReplay::Verdict verdict;
  KvReplay::compareJsonData(a, b, verdict, 1e-10);
  EXPECT_TRUE(verdict.ok) << verdict.message.toAnsi();
  EXPECT_TRUE(verdict.message.isEmpty());

  // A value of a type the model does not know is reported as such.
  KvJsonData::NodeCursor c, d;
  JNode* odd = tree(targetA);
  odd->first()->value().setRawType(9);
  JNode* odd2 = tree(targetA);
  odd2->first()->value().setRawType(9);
  c.resetTo(odd);
  d.resetTo(odd2);
  KvReplay::Verdict unknown;
  KvReplay::compareJsonData(c, d, unknown, 1e-10);
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(std::string(unknown.message.toAnsi()), "nothing: different value [unknown type].\n");
}

TEST(KvReplayCompare, OperatorOutputsAgainstThePresentOneOrAnother) {
  SectionOperator op;
  JFile file;
  JNode* asReference = op.writeOutput(file, true);
  JNode* plain = op.writeOutput(file, false);
  // No second tree: the old one is the first, the new one what the operator writes now.
  KvReplay::Verdict present = KvReplay::compareOperatorOutputs(op, plain, nullptr, 1e-10);
  EXPECT_TRUE(present.ok) << present.message.toAnsi();
  KvReplay::Verdict changed = KvReplay::compareOperatorOutputs(op, asReference, nullptr, 1e-10);
  EXPECT_FALSE(changed.ok);
  EXPECT_EQ(std::string(changed.message.toAnsi()), "reference: different value [true != false].\n");
  // With a second tree that one is the old tree.
  KvReplay::Verdict swapped = KvReplay::compareOperatorOutputs(op, plain, asReference, 1e-10);
  EXPECT_EQ(std::string(swapped.message.toAnsi()), "reference: different value [true != false].\n");
  // A missing tree on either side is a difference, never a crash.
  EXPECT_FALSE(KvReplay::compareOperatorOutputs(op, nullptr, plain, 1e-10).ok);
  EXPECT_FALSE(KvReplay::compareOperatorOutputs(op, nullptr, nullptr, 1e-10).ok);
}

}  // namespace kvreplayrecordtest
