#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

#include "KvArray.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyValidationError.h"
#include "KvMdTopologyValidationReport.h"
#include "KvString.h"

namespace {

KvMdTopologyValidationError reportRecord(int32_t code, std::initializer_list<KvMdTopology*> list) {
  KvMdTopologyValidationError error;
  error.code = code;
  for (KvMdTopology* t : list)
    error.topologies.pushBack(t);
  return error;
}

TEST(KvMdTopologyValidationReportTest, ListsEveryRecordOnALineOfItsOwnUnderTheHeading) {
  const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
  KvMdShell* shell = box->complexes[0]->shells[0];
  KvMdFace* face = shell->faces[3];
  KvMdEdge* edge = face->collectEdges()[1];
  const std::string s = kvmdTopologyLabel(shell), f = kvmdTopologyLabel(face),
                    e = kvmdTopologyLabel(edge);
  // The storage numbers elements by kind from 0, so the fixture's labels are known.
  ASSERT_EQ(s, "S0");
  ASSERT_EQ(f, "F3");
  KvArray<KvMdTopologyValidationError> errors;
  errors.pushBack(reportRecord(kMdTopoShellNotConnected, {shell}));
  errors.pushBack(reportRecord(kMdTopoEdgeOneCoedge, {edge}));
  errors.pushBack(reportRecord(kMdTopoLoopsCommonPoints, {face, edge, edge}));
  errors.pushBack(reportRecord(99, {}));
  const std::string expected =
      "Topology validation errors found:\n"
      "Shell is not connected: S0\n"
      "Edge has one coedge: " +
      e +
      "\n"
      "Loops have common points: F3 " +
      e + " " + e +
      "\n"
      "Unknown message (code: 99): \n";
  EXPECT_EQ(std::string(kvmdTopologyValidationReport(errors).toAnsi()), expected);
  EXPECT_TRUE(kvmdTopologyValidationReport(KvArray<KvMdTopologyValidationError>()).isEmpty());
}

}  // namespace
