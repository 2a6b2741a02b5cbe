// "ProjectPoint" records: the keys of a recorded query in their order, the input read back into
// an operator of its own, replayed as the parameter query or the closest-point query and
// validated, the verdicts of queries that did not run, and the operand's own reading and
// writing of every kind.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeCircArc2d.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGePlane.h"
#include "KvGeReplayCodecs.h"
#include "KvGeReplayOperators.h"
#include "KvGeSurface.h"
#include "KvJsonData.h"
#include "KvReplayManager.h"

namespace kvgereplayprojectpointtest {

namespace {

// The names of a node's properties in their order.
std::vector<std::string> keysOf(KvJsonData::JNode* node) {
  std::vector<std::string> keys;
  for (KvJsonData::JProperty* p = node->first(); p; p = node->after(p))
    keys.push_back(p->name() ? p->name() : "");
  return keys;
}

// The code a KvError carries, also when raised with a message.
KvResult projectErrorCode(const KvError& e) {
  const auto& previous = e.context()->previous();
  return previous ? previous->resultCode() : e.resultCode();
}

class ProjectPointRecords : public ::testing::Test {
 protected:
  void SetUp() override { ReplayManager::instance().addCodecs(kvGeReplayOperatorCodecs); }

  // The operator made from what op wrote: a new document's input read by a fresh operator.
  std::unique_ptr<KvGeReplayProjectPoint> readBack(const KvGeReplayProjectPoint& op) {
    KvJsonData::JNode* input = op.writeInput(file);
    EXPECT_NE(input, nullptr);
    std::unique_ptr<KvReplay::Operator> made(
        KvReplay::findCodec(kvGeReplayOperatorCodecs, "ProjectPoint")->create());
    made->readInput(input);
    return std::unique_ptr<KvGeReplayProjectPoint>(
        static_cast<KvGeReplayProjectPoint*>(made.release()));
  }

  KvJsonData::JFile file;
};

}  // namespace

TEST_F(ProjectPointRecords, ARecorded3dCurveQueryWritesItsKeysAndOneProjectionPoint) {
  const KvGeLineSeg3d segment(KvGePoint3d(0, 0, 0), KvGePoint3d(10, 0, 0));
  const KvGePoint3d query(3, 4, 0);
  std::unique_ptr<KvGeReplayProjectPoint> op(
      KvGeReplayProjectPoint::createForCurve3d(segment, query, 1e-7));
  // As the site stores it after the kernel query.
  op->recordParameter(KvGePoint2d(segment.parameterOf(query), 0.0), 1, true);

  KvJsonData::JNode* input = op->writeInput(file);
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(keysOf(input), (std::vector<std::string>{"point3d", "type", "curve3d", "tol3d"}))
      << "handleAnalytic true is not written";
  KvJsonData::Reader r(input);
  EXPECT_EQ(r.getInt("type"), 1);

  KvJsonData::JNode* output = op->writeOutput(file, false);
  EXPECT_EQ(keysOf(output),
            (std::vector<std::string>{"point2d", "hasPoint", "coords", "projection"}));
  KvJsonData::Reader o(output);
  EXPECT_EQ(o.getInt("coords"), 1);
  EXPECT_FALSE(o.getBool("hasPoint"));
  EXPECT_EQ(o.enterArray("projection"), 1) << "the query point alone";

  // Replayed from the record: the projection gains the query point and the evaluated one.
  std::unique_ptr<KvGeReplayProjectPoint> replay = readBack(*op);
  EXPECT_TRUE(replay->handleAnalytic);
  EXPECT_EQ(replay->tolerance.equalPoint, 1e-7);
  EXPECT_EQ(replay->tolerance.equalVector, 1e-7);
  EXPECT_EQ(replay->geometry.kind(), KvGeReplayEntityRef::kCurve3d);
  EXPECT_TRUE(replay->geometry.owns());
  replay->run();
  ASSERT_TRUE(replay->parameterResult.has_value());
  // The foot of the perpendicular from (3, 4, 0) onto the x axis is (3, 0, 0).
  const auto& curve = *static_cast<const KvGeCurve3d*>(replay->geometry.entity3d());
  EXPECT_LT(curve.evalPoint(replay->parameterResult->x).distanceTo(KvGePoint3d(3, 0, 0)), 1e-9);
  ASSERT_EQ(replay->projection.size(), 2u);
  EXPECT_EQ(replay->projection[0], query);
  EXPECT_LT(replay->projection[1].distanceTo(KvGePoint3d(3, 0, 0)), 1e-9);
  KvJsonData::Reader again(replay->writeOutput(file, false));
  EXPECT_EQ(again.enterArray("projection"), 2);
  const KvReplay::Verdict verdict = replay->validate();
  EXPECT_TRUE(verdict.ok);
  EXPECT_EQ(verdict.message, KvString(u"Validation succeeded"));
}

TEST_F(ProjectPointRecords, AClosestPointReplayWritesNoParameter) {
  const KvGePlane plane(KvGePoint3d(0, 0, 2), KvGeVector3d(0, 0, 1));
  std::unique_ptr<KvGeReplayProjectPoint> op(
      KvGeReplayProjectPoint::createForSurface(plane, KvGePoint3d(1, 5, 9), 1e-9));
  op->handleAnalytic = false;
  KvJsonData::JNode* input = op->writeInput(file);
  EXPECT_EQ(keysOf(input),
            (std::vector<std::string>{"point3d", "type", "surface", "tol3d", "handleAnalytic"}));
  std::unique_ptr<KvGeReplayProjectPoint> replay = readBack(*op);
  EXPECT_FALSE(replay->handleAnalytic);
  replay->run();
  EXPECT_EQ(replay->coords, 3);
  EXPECT_TRUE(replay->hasPoint);
  ASSERT_TRUE(replay->pointResult.has_value());
  // The plane z = 2 is closest to (1, 5, 9) straight below it.
  EXPECT_LT(replay->pointResult->distanceTo(KvGePoint3d(1, 5, 2)), 1e-9);
  EXPECT_FALSE(replay->parameterResult.has_value());
  KvJsonData::JNode* output = replay->writeOutput(file, false);
  EXPECT_EQ(keysOf(output),
            (std::vector<std::string>{"hasPoint", "coords", "point3d", "projection"}));
  EXPECT_EQ(replay->validate().message, KvString(u"Validation succeeded"));
  // A closest-point replay that gave no point fails.
  const std::optional<KvGePoint3d> found = replay->pointResult;
  replay->pointResult.reset();
  const KvReplay::Verdict nothing = replay->validate();
  EXPECT_FALSE(nothing.ok);
  EXPECT_EQ(nothing.message, KvString(u"NULL point generated."));
  replay->pointResult = found;
  // A point result that was not found fails.
  replay->hasPoint = false;
  const KvReplay::Verdict lost = replay->validate();
  EXPECT_FALSE(lost.ok);
  EXPECT_EQ(lost.message, KvString(u"Point not found."));
}

TEST_F(ProjectPointRecords, A2dCurveQueryProjectsNothingAndReplaysInThePlane) {
  const KvGeLineSeg2d segment(KvGePoint2d(1, 1), KvGePoint2d(5, 1));
  std::unique_ptr<KvGeReplayProjectPoint> op(
      KvGeReplayProjectPoint::createForCurve2d(segment, KvGePoint2d(2, 7), 1e-9));
  EXPECT_EQ(op->point, KvGePoint3d(2, 7, 0));
  op->recordParameter(KvGePoint2d(segment.paramOf(KvGePoint2d(2, 7)), 0.0), 1, false);
  KvJsonData::JNode* output = op->writeOutput(file, false);
  KvJsonData::Reader o(output);
  EXPECT_EQ(o.enterArray("projection"), 0);

  std::unique_ptr<KvGeReplayProjectPoint> replay = readBack(*op);
  EXPECT_EQ(replay->geometry.kind(), KvGeReplayEntityRef::kCurve2d);
  replay->run();
  EXPECT_TRUE(replay->projection.empty());
  const auto& curve = *static_cast<const KvGeCurve2d*>(replay->geometry.entity2d());
  EXPECT_LT(curve.evalPoint(replay->parameterResult->x).distanceTo(KvGePoint2d(2, 1)), 1e-9);
  replay->handleAnalytic = false;
  replay->run();
  EXPECT_EQ(replay->coords, 2);
  EXPECT_LT(replay->pointResult->distanceTo(KvGePoint3d(2, 1, 0)), 1e-9);
}

TEST_F(ProjectPointRecords, QueriesThatDidNotRunOrGaveNothingFail) {
  const KvGeLineSeg3d segment(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 1, 1));
  std::unique_ptr<KvGeReplayProjectPoint> op(
      KvGeReplayProjectPoint::createForCurve3d(segment, KvGePoint3d(1, 0, 0), 1e-9));
  const struct {
    bool executed;
    bool withParameter;
    int32_t coords;
    bool ok;
    const KvChar* message;
  } rows[] = {
      {false, true, 1, false, u"Execution failed."},
      {true, false, 1, false, u"NULL point generated."},
      {true, true, 1, true, u"Validation succeeded"},
      {true, true, 2, false, u"Parameter not found."},
  };
  for (const auto& row : rows) {
    op->executed = row.executed;
    op->coords = row.coords;
    op->parameterResult.reset();
    if (row.withParameter) op->parameterResult = KvGePoint2d(0.5, 0.0);
    const KvReplay::Verdict verdict = op->validate();
    EXPECT_EQ(verdict.ok, row.ok) << verdict.message.toAnsi();
    EXPECT_EQ(verdict.message, KvString(row.message));
  }

  // "type" 3 names no geometry: the replay cannot run and leaves the operator unexecuted.
  KvJsonData::JNode* input = file.newObjectNode();
  {
    KvJsonData::Writer w(file);
    w.resetTo(input);
    KvJsonData::JNode* point = w.addArray("point3d", true);
    for (int i = 0; i < 3; ++i)
      w.addNumber(nullptr, 1.0);
    (void)point;
    w.exitNode();
    w.addInt("type", 3);
    KvJsonData::JNode* tol = w.addArray("tol3d", true);
    (void)tol;
    w.addNumber(nullptr, 1e-9);
    w.addNumber(nullptr, 1e-9);
    w.exitNode();
  }
  KvGeReplayProjectPoint empty;
  empty.readInput(input);
  EXPECT_EQ(empty.geometry.kind(), KvGeReplayEntityRef::kEmpty);
  try {
    empty.run();
    ADD_FAILURE() << "ran without geometry";
  } catch (const KvError& e) {
    EXPECT_EQ(projectErrorCode(e), eNotInitializedYet);
  }
  EXPECT_FALSE(empty.executed);
  const KvReplay::Verdict unrun = empty.validate();
  EXPECT_FALSE(unrun.ok);
  EXPECT_EQ(unrun.message, KvString(u"Execution failed."));
  // With no geometry but a parameter, the check has nothing to evaluate.
  empty.executed = true;
  empty.parameterResult = KvGePoint2d(0, 0);
  EXPECT_EQ(empty.validate().message, KvString(u"Bad input geometry."));
}

TEST_F(ProjectPointRecords, OperandsWriteAndReadEveryKindAndRefuseNone) {
  const KvGeCircArc2d circle(KvGePoint2d(1, 2), 3.0);
  const KvGeLineSeg3d segment(KvGePoint3d(0, 1, 2), KvGePoint3d(4, 5, 6));
  const KvGePlane plane(KvGePoint3d(0, 0, 1), KvGeVector3d(0, 1, 1));
  KvGeReplayEntityRef operands[3];
  operands[0].setCurve2d(&circle, false);
  operands[1].setCurve3d(&segment, false);
  operands[2].setSurface(&plane, false);

  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(node);
  const char* keys[] = {"a", "b", "c"};
  for (int i = 0; i < 3; ++i)
    kvGeWriteReplayOperand(w, keys[i], operands[i]);
  KvGeReplayEntityRef none;
  try {
    kvGeWriteReplayOperand(w, "d", none);
    ADD_FAILURE() << "an empty operand was written";
  } catch (const KvError& e) {
    EXPECT_EQ(projectErrorCode(e), eBadObjType);
  }
  w.addInt("e", 5);

  KvJsonData::Reader r(node);
  KvGeReplayEntityRef read[3];
  for (int i = 0; i < 3; ++i) {
    kvGeReadReplayOperand(r, keys[i], read[i]);
    EXPECT_EQ(read[i].kind(), operands[i].kind()) << keys[i];
    EXPECT_TRUE(read[i].owns());
  }
  // The read objects are the written ones: compared by evaluation.
  const auto* c = static_cast<const KvGeCurve2d*>(read[0].entity2d());
  EXPECT_LT(c->evalPoint(0.7).distanceTo(circle.evalPoint(0.7)), 1e-12);
  const auto* s = static_cast<const KvGeCurve3d*>(read[1].entity3d());
  EXPECT_LT(s->evalPoint(0.25).distanceTo(segment.evalPoint(0.25)), 1e-12);
  const auto* p = static_cast<const KvGeSurface*>(read[2].entity3d());
  const KvGePoint3d off(3, -2, 7);
  EXPECT_LT(p->closestPointTo(off).distanceTo(plane.closestPointTo(off)), 1e-12);
  try {
    KvGeReplayEntityRef number;
    kvGeReadReplayOperand(r, "e", number);
    ADD_FAILURE() << "a number was read as geometry";
  } catch (const KvError& e) {
    EXPECT_EQ(projectErrorCode(e), eBadObjType);
  }
}

TEST_F(ProjectPointRecords, OperandsAreTheNodesLinksToTheirObjectsResolveTo) {
  const KvGeCircArc2d circle(KvGePoint2d(1, 2), 3.0);
  const KvGeLineSeg3d segment(KvGePoint3d(0, 1, 2), KvGePoint3d(4, 5, 6));
  const KvGePlane plane(KvGePoint3d(0, 0, 1), KvGeVector3d(0, 1, 1));
  const KvGeLineSeg3d unwritten(KvGePoint3d(9, 9, 9), KvGePoint3d(8, 8, 8));
  KvGeReplayEntityRef operands[3];
  operands[0].setCurve2d(&circle, false);
  operands[1].setCurve3d(&segment, false);
  operands[2].setSurface(&plane, false);
  // The reference kinds of 2D curves, 3D curves and surfaces.
  const int32_t kinds[3] = {4097, 4098, 4099};
  const void* objects[3] = {static_cast<const KvGeCurve2d*>(&circle),
                            static_cast<const KvGeCurve3d*>(&segment),
                            static_cast<const KvGeSurface*>(&plane)};
  const char* keys[3] = {"a", "b", "c"};
  const char* links[3] = {"toA", "toB", "toC"};

  KvJsonData::JNode* node = file.newObjectNode();
  {
    KvJsonData::Writer w(file);
    w.resetTo(node);
    // One link asked for before its object is written, the others after.
    w.addLink(links[1], {kinds[1], objects[1]});
    for (int i = 0; i < 3; ++i)
      kvGeWriteReplayOperand(w, keys[i], operands[i]);
    w.addLink(links[0], {kinds[0], objects[0]});
    w.addLink(links[2], {kinds[2], objects[2]});
    w.addLink("toNothing", {kinds[1], static_cast<const KvGeCurve3d*>(&unwritten)});
    w.finishWriting();
  }
  KvJsonData::JNode* written[3] = {};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(keys[i]);
    written[i] = KvJsonData::findProperty(node, keys[i], nullptr)->value().node();
    const KvJsonData::JValue& link = KvJsonData::findProperty(node, links[i], nullptr)->value();
    EXPECT_EQ(link.type(), KvJsonData::kLink);
    ASSERT_NE(written[i], nullptr);
    EXPECT_EQ(link.node(), written[i]);
  }
  // An object no operand wrote stays a null link.
  EXPECT_EQ(KvJsonData::findProperty(node, "toNothing", nullptr)->value().node(), nullptr);

  // Read back, each operand's node stands for the object read from it, under its kind.
  KvJsonData::Reader r(node);
  KvGeReplayEntityRef read[3];
  const void* found[3] = {};
  for (int i = 0; i < 3; ++i) {
    kvGeReadReplayOperand(r, keys[i], read[i]);
    r.readLink(written[i], &found[i], kinds[i], false);
  }
  r.finishReading();
  EXPECT_EQ(found[0], static_cast<const KvGeCurve2d*>(read[0].entity2d()));
  EXPECT_EQ(found[1], static_cast<const KvGeCurve3d*>(read[1].entity3d()));
  EXPECT_EQ(found[2], static_cast<const KvGeSurface*>(read[2].entity3d()));
  for (int i = 0; i < 3; ++i)
    EXPECT_NE(found[i], objects[i]) << keys[i];

  // A link to a 3D curve's node asked for as a surface is refused.
  KvJsonData::Reader wrongKind(node);
  KvGeReplayEntityRef again;
  const void* out = nullptr;
  kvGeReadReplayOperand(wrongKind, keys[1], again);
  wrongKind.readLink(written[1], &out, kinds[2], false);
  EXPECT_THROW(wrongKind.finishReading(), KvDataReaderError);
}

}  // namespace kvgereplayprojectpointtest
