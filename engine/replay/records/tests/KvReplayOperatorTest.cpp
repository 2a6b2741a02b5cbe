// What every replay operator inherits: a validation that passes unless overridden, the comparison
// of recorded and new output trees within 1e-10, an empty report, the identity and the flag; and
// the property helpers the operators read and write their sections with.
#include <gtest/gtest.h>

#include <string>

#include "KvError.h"
#include "KvGeReplayHooks.h"
#include "KvJsonTree.h"

namespace kvreplayoperatortest {

namespace {

class PlainOperator : public KvReplay::Operator {
 public:
  const char* name() const override { return "Plain"; }
};

// An output of a number, a text and an array of one object.
void writeOutput(KvJsonTree& data, double number, const char* text) {
  KvJsonTree::Writer w = KvJsonTree::Writer::init(data);
  kvReplayJsonAddNumber(w, "value", number);
  kvReplayJsonAddText(w, "text", text);
  w.addArray("list");
  w.addObject(nullptr);
  w.putBool("flag", true);
}

}  // namespace

TEST(KvReplayOperator, TheInheritedSlotsAnswerAsTheirDefaults) {
  PlainOperator op;
  std::string message;
  EXPECT_TRUE(op.validate(message));
  EXPECT_EQ(message, "Validation not implemented");
  EXPECT_TRUE(op.report().empty());
  const int probe = 7;
  EXPECT_EQ(op.identity(&probe), &probe);
  EXPECT_FALSE(op.flag());
}

TEST(KvReplayOperator, OutputsCompareWithinTheTolerance) {
  PlainOperator op;
  const struct {
    double other;
    const char* text;
    bool equal;
  } rows[] = {{2.0, "a", true},          {2.0 + 5e-11, "a", true}, {2.0 + 1e-9, "a", false},
              {2.0, "b", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.other << " " << row.text);
    KvJsonTree recorded, fresh;
    writeOutput(recorded, 2.0, "a");
    writeOutput(fresh, row.other, row.text);
    EXPECT_EQ(op.compareOutput(recorded, fresh), row.equal);
  }
  KvJsonTree recorded, shorter;
  writeOutput(recorded, 2.0, "a");
  KvJsonTree::Writer w = KvJsonTree::Writer::init(shorter);
  kvReplayJsonAddNumber(w, "value", 2.0);
  kvReplayJsonAddText(w, "text", "a");
  EXPECT_FALSE(op.compareOutput(recorded, shorter)) << "a missing property";
}

TEST(KvReplayOperator, PropertyHelpersReadWhatTheyWrote) {
  KvJsonTree data;
  {
    KvJsonTree::Writer w = KvJsonTree::Writer::init(data);
    kvReplayJsonAddText(w, "modeler", "KvModelerGeometryCreatorABImpl");
    kvReplayJsonAddNumber(w, "code", 471);
    w.addObject("inner");
    kvReplayJsonAddNumber(w, "depth", 2);
  }
  KvJsonTree back;
  back.fromText(data.toText());
  KvJsonTree::Reader r = KvJsonTree::Reader::init(back);
  EXPECT_EQ(kvReplayJsonGetText(r, "modeler"), "KvModelerGeometryCreatorABImpl");
  EXPECT_EQ(kvReplayJsonGetInt(r, "code"), 471);
  ASSERT_NE(kvReplayJsonEnterNode(r, "inner"), nullptr);
  EXPECT_EQ(kvReplayJsonGetInt(r, "depth"), 2);
  EXPECT_THROW(kvReplayJsonGetText(r, "code"), KvError) << "a property of another kind";

  KvJsonTree::NodeCursor closed(nullptr);
  for (auto call : {+[](KvJsonTree::NodeCursor& c) { kvReplayJsonAddText(c, "a", "b"); },
                    +[](KvJsonTree::NodeCursor& c) { kvReplayJsonAddNumber(c, "a", 1); },
                    +[](KvJsonTree::NodeCursor& c) { kvReplayJsonGetText(c, "a"); },
                    +[](KvJsonTree::NodeCursor& c) { kvReplayJsonGetInt(c, "a"); },
                    +[](KvJsonTree::NodeCursor& c) { kvReplayJsonEnterNode(c, "a"); }}) {
    try {
      call(closed);
      ADD_FAILURE() << "no node open, yet no error";
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eInvalidIndex);
    }
  }
}

}  // namespace kvreplayoperatortest
