// The database half of the access handles over a real document: owner paths attached and
// described as subentity paths, material handles, and walks through the traversers that meet
// every record of each kind.
#include <gtest/gtest.h>

#include <string>

#include "AcisFile.h"
#include "AcisTopologyBuilder.h"
#include "KvAcisFixtures.h"
#include "KvBrBrep.h"
#include "KvBrTraverser.h"
#include "KvBrepAccessWalk.h"
#include "KvDbHandle.h"
#include "KvDbObjectId.h"
#include "KvDbSubentPath.h"
#include "KvIBrEntity.h"

namespace {

bool ownerPathRead(ACIS::File& file, const std::string& sat) {
  return file.readFromBytes(reinterpret_cast<const uint8_t*>(sat.data()), sat.size(), nullptr, 1,
                            nullptr, false);
}

KvDbFullSubentPath ownerPathOf(int32_t type, intptr_t index, int32_t ids) {
  KvDbFullSubentPath path;
  for (int32_t i = 0; i < ids; ++i)
    path.objectIds.append(KvDbObjectId());
  path.subentId.type = type;
  path.subentId.index = index;
  return path;
}

TEST(KvBrEntityDatabase, SetOwnerPathAttachesToTheSubentityOrAnswers189) {
  ACIS::File file;
  ASSERT_TRUE(ownerPathRead(file, kvacisfixtures::boxesSat(1)));
  KvBrBrep brep;
  brep.setImplementation(file.brepFile());
  struct Case {
    int32_t type;
    intptr_t index;
    KvBrErrorStatus status;
    KvIBrEntity* expected;  // the implementation afterwards
  } cases[] = {
      {0, 0, kBrOk, file.brepFile()},
      {1, 6, kBrOk, file.brepFile()->entityOfSubentId(1, 6)},
      {2, 12, kBrOk, file.brepFile()->entityOfSubentId(2, 12)},
      {3, 1, kBrOk, file.brepFile()->entityOfSubentId(3, 1)},
      {2, 13, kBrWrongSubentityType, nullptr},
      {1, 0, kBrWrongSubentityType, nullptr},
  };
  for (const Case& c : cases) {
    KvBrEntity handle;
    handle.setImplementation(file.brepFile()->entityOfSubentId(3, 2));
    EXPECT_EQ(handle.setOwnerPath(brep, ownerPathOf(c.type, c.index, 2)), c.status) << c.type;
    EXPECT_EQ(handle.implementation(), c.expected) << c.type << " " << c.index;
    ASSERT_NE(handle.ownerPath().get(), nullptr) << "the path is replaced even on failure";
  }
  KvBrEntity kept;
  KvIBrEntity* before = file.brepFile()->entityOfSubentId(1, 1);
  kept.setImplementation(before);
  EXPECT_EQ(kept.setOwnerPath(brep, ownerPathOf(4, 1, 1)), kBrWrongSubentityType);
  EXPECT_EQ(kept.implementation(), before) << "type 4 keeps the implementation";
}

TEST(KvBrEntityDatabase, DescribeSubentityGivesThePathTheBrepCarried) {
  ACIS::File file;
  ASSERT_TRUE(ownerPathRead(file, kvacisfixtures::boxesSat(1)));
  KvBrBrep bare;
  bare.setImplementation(file.brepFile());
  KvBrBrepEdgeTraverser edges;
  ASSERT_EQ(edges.startOnBrep(bare), kBrOk);
  KvDbFullSubentPath path;
  EXPECT_EQ(edges.currentEdge().describeSubentity(path), kBrUnrecoverableErrors)
      << "no owner path was set";
  // Attaching through a brep without implementation is a query of an empty handle.
  KvBrBrep empty;
  KvBrEntity handle;
  try {
    handle.setOwnerPath(empty, ownerPathOf(1, 1, 3));
    ADD_FAILURE() << "no throw";
  } catch (const KvBrException& e) {
    EXPECT_EQ(e.status(), kBrMissingTopology);
  }
  EXPECT_NE(handle.ownerPath().get(), nullptr) << "the path is replaced first";

  // A path without object ids, or a handle left without its element, describes nothing.
  KvBrEntity noIds;
  ASSERT_EQ(noIds.setOwnerPath(bare, ownerPathOf(0, 0, 0)), kBrOk);
  EXPECT_EQ(noIds.describeSubentity(path), kBrUnrecoverableErrors);
  KvBrEntity noElement;
  ASSERT_EQ(noElement.setOwnerPath(bare, ownerPathOf(2, 999, 2)), kBrWrongSubentityType);
  ASSERT_EQ(noElement.implementation(), nullptr);
  EXPECT_EQ(noElement.describeSubentity(path), kBrUnrecoverableErrors);
  EXPECT_EQ(path.objectIds.length(), 0) << "the output is left as it was";
}

TEST(KvBrEntityDatabase, HandlesFromATraversalDescribeThePathOfTheirBrep) {
  ACIS::File file;
  ASSERT_TRUE(ownerPathRead(file, kvacisfixtures::boxesSat(1)));
  KvBrBrep seed;
  seed.setImplementation(file.brepFile());
  KvBrBrep brep;
  ASSERT_EQ(brep.setOwnerPath(seed, ownerPathOf(0, 0, 3)), kBrOk);
  KvDbFullSubentPath whole;
  ASSERT_EQ(brep.describeSubentity(whole), kBrOk);
  EXPECT_EQ(whole.objectIds.length(), 3);
  EXPECT_EQ(whole.subentId.type, 0);
  EXPECT_EQ(whole.subentId.index, 0);
  KvBrBrepVertexTraverser vertices;
  ASSERT_EQ(vertices.startOnBrep(brep), kBrOk);
  vertices.advance();
  KvDbFullSubentPath path;
  ASSERT_EQ(vertices.currentVertex().describeSubentity(path), kBrOk);
  EXPECT_EQ(path.objectIds.length(), 3);
  EXPECT_EQ(path.subentId.type, 3);
  EXPECT_GE(path.subentId.index, 1);
  KvBrFaceLoopTraverser loops;
  KvBrBrepFaceTraverser faces;
  ASSERT_EQ(faces.startOnBrep(brep), kBrOk);
  ASSERT_EQ(loops.startOnFace(faces.currentFace()), kBrOk);
  EXPECT_EQ(loops.currentLoop().describeSubentity(path), kBrWrongObjectType)
      << "a loop is no subentity";
  EXPECT_EQ(brep.ownerPath().get()->useCount(), 4)
      << "the brep, the vertex, face and loop traversers";
}

TEST(KvBrEntityDatabase, AFaceHandleGivesItsMaterialAsADatabaseHandle) {
  ACIS::File file;
  ASSERT_TRUE(ownerPathRead(file, kvacisfixtures::boxesSat(1)));
  KvBrFace face;
  face.setImplementation(file.brepFile()->entityOfSubentId(1, 3));
  KvDbHandle handle(5);
  EXPECT_FALSE(face.getMaterialHandle(handle));
  EXPECT_EQ(handle, KvDbHandle(5)) << "untouched";
  ACIS::setFaceMaterial(*dynamic_cast<ACIS::TableRecord*>(file.entityOfSubentId(1, 3)),
                        0xABCDEF0123ull);
  ASSERT_TRUE(face.getMaterialHandle(handle));
  EXPECT_EQ(handle.value(), 0xABCDEF0123ull);
  file.materialIdMap()[0xABCDEF0123ull] = 0x2A;
  ASSERT_TRUE(face.getMaterialHandle(handle));
  EXPECT_EQ(handle.value(), 0x2Au);
}

TEST(KvBrEntityDatabase, AWalkThroughTheHandlesMeetsEveryRecordOfEachKind) {
  for (int boxes : {1, 3}) {
    ACIS::File file;
    ASSERT_TRUE(ownerPathRead(file, kvacisfixtures::boxesSat(boxes, true)));
    KvBrBrep brep;
    brep.setImplementation(file.brepFile());
    const kvbrepwalk::Counts walked = kvbrepwalk::walkHandles(brep, file.recordCount() + 1);
    const kvbrepwalk::Counts records = kvbrepwalk::countRecords(file);
    EXPECT_EQ(walked, records) << kvbrepwalk::describe(walked) << "\n"
                               << kvbrepwalk::describe(records);
    EXPECT_EQ(walked.faces, 6 * boxes);
    EXPECT_EQ(walked.edges, 12 * boxes);
    EXPECT_EQ(walked.coedges, 24 * boxes);
    EXPECT_EQ(walked.loopVertices, 24 * boxes);
  }
}

}  // namespace
