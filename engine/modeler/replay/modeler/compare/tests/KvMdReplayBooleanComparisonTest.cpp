#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "KvGeReplayHooks.h"
#include "KvJsonData.h"
#include "KvMdReplayBoolean.h"
#include "KvMdReplayBooleanComparison.h"
#include "KvMdReplayCodecs.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvReplayManager.h"

namespace {

// A successful boolean's output holding the body.
KvJsonData::JNode* rbcOutputOf(KvJsonData::JFile& file, std::unique_ptr<KvMdBody> body) {
  const KvReplay::OperatorCodec* codec = KvReplay::findCodec(kvMdReplayOperatorCodecs, "Boolean");
  KvMdReplayBoolean op;
  op.code = 0;
  op.setResultBody(body.release(), true);
  return codec->writeOutput(op, file, false);
}

TEST(KvMdReplayBooleanComparisonTest, RecordedResultsAreComparedBySamplingOnceInstalled) {
  const KvMdReplayBodyTreeComparer before = kvmdSetReplayBooleanComparer(nullptr);
  KvJsonData::JFile file;
  KvJsonData::JNode* cylinder = rbcOutputOf(file, kvmdtest::makeCylinder(1, 2));
  KvJsonData::JNode* same = rbcOutputOf(file, kvmdtest::makeCylinder(1, 2));
  KvJsonData::JNode* wider = rbcOutputOf(file, kvmdtest::makeCylinder(1.5, 2));

  KvMdReplayBoolean op;
  // Without the comparison installed two bodies cannot be judged.
  EXPECT_FALSE(op.compareOutput(cylinder, same).ok);

  kvmdInstallReplayBooleanComparison();
  EXPECT_TRUE(op.compareOutput(cylinder, same).ok);
  const KvReplay::Verdict differs = op.compareOutput(cylinder, wider);
  EXPECT_FALSE(differs.ok);
  EXPECT_FALSE(differs.message.isEmpty());

  // The operator's own output against a recorded one.
  ReplayManager::instance().addCodecs(kvMdReplayOperatorCodecs);
  op.code = 0;
  op.setResultBody(kvmdtest::makeCylinder(1, 2).release(), true);
  EXPECT_TRUE(op.checkExtra(same).ok);
  EXPECT_FALSE(op.checkExtra(wider).ok);
  kvmdSetReplayBooleanComparer(before);
}

TEST(KvMdReplayBooleanComparisonTest, ARecordedOutputIsCheckedByEveryCheckAReplayedOneBySampling) {
  const KvMdReplayBodyTreeComparer before = kvmdSetReplayBooleanComparer(nullptr);
  kvmdInstallReplayBooleanComparison();
  ReplayManager::instance().addCodecs(kvMdReplayOperatorCodecs);
  using Make = std::unique_ptr<KvMdBody> (*)();
  const struct {
    const char* what;
    Make reference;
    bool sampledOk;
    bool checkedOk;
  } cases[] = {
      {"the same cylinder", [] { return kvmdtest::makeCylinder(1, 2); }, true, true},
      {"a wider cylinder", [] { return kvmdtest::makeCylinder(1.5, 2); }, false, false},
      // The same surfaces without the seam edge: alike point by point, not edge by edge.
      {"the cylinder without its seam", [] { return kvmdtest::makeSeamlessCylinder(1, 2); }, true,
       false},
  };
  for (const auto& c : cases) {
    KvJsonData::JFile file;
    KvJsonData::JNode* own = rbcOutputOf(file, kvmdtest::makeCylinder(1, 2));
    KvJsonData::JNode* reference = rbcOutputOf(file, c.reference());
    KvMdReplayBoolean op;
    op.code = 0;
    op.setResultBody(kvmdtest::makeCylinder(1, 2).release(), true);
    EXPECT_EQ(op.compareOutput(own, reference).ok, c.sampledOk) << c.what;
    const KvReplay::Verdict checked = op.checkExtra(reference);
    EXPECT_EQ(checked.ok, c.checkedOk) << c.what;
    EXPECT_EQ(checked.message.isEmpty(), c.checkedOk) << c.what;
  }

  // A recorded "body" that is no body fails both comparisons with the reader's text.
  KvJsonData::JFile file;
  KvJsonData::JNode* own = rbcOutputOf(file, kvmdtest::makeCylinder(1, 2));
  KvJsonData::JNode* broken = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(broken);
  w.addInt("code", 0);
  w.addInt("body", 5);
  w.finishWriting();
  KvMdReplayBoolean op;
  op.code = 0;
  op.setResultBody(kvmdtest::makeCylinder(1, 2).release(), true);
  for (const KvReplay::Verdict& verdict : {op.compareOutput(own, broken), op.checkExtra(broken)}) {
    EXPECT_FALSE(verdict.ok);
    EXPECT_NE(std::string(verdict.message.toAnsi()).find("body"), std::string::npos)
        << verdict.message.toAnsi();
  }
  kvmdSetReplayBooleanComparer(before);
}

}  // namespace
