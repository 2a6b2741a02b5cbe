#include <gtest/gtest.h>

#include <cstdint>

#include "KvArray.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbFace.h"
#include "KvDbSolid.h"
#include "KvDbSubentPath.h"
#include "KvGeMatrix3d.h"

namespace kvdbcornersubentpathstest {

namespace {

enum class CornerEntity { kSolid, kTrace, kFace };

KvSmartPtr<KvDbEntity> cornerEntity(CornerEntity kind) {
  switch (kind) {
    case CornerEntity::kSolid:
      return KvSmartPtr<KvDbEntity>(KvDbSolid::createInstance().get());
    case CornerEntity::kTrace:
      return KvSmartPtr<KvDbEntity>(KvDbTrace::createInstance().get());
    case CornerEntity::kFace:
      break;
  }
  return KvSmartPtr<KvDbEntity>(KvDbFace::createInstance().get());
}

class CornerSubentPaths : public KvDbEntitiesTest {};

}  // namespace

TEST_F(CornerSubentPaths, EdgesOfSolidsAndTracesEdgesAndCornersOfFaces) {
  const struct {
    CornerEntity entity;
    int32_t type;
    intptr_t marker;
    bool found;
  } kCases[] = {
      {CornerEntity::kSolid, 2, 1, true},  {CornerEntity::kSolid, 2, 4, true},
      {CornerEntity::kSolid, 2, 0, false}, {CornerEntity::kSolid, 2, 5, false},
      {CornerEntity::kSolid, 3, 2, false}, {CornerEntity::kSolid, 1, 1, false},
      {CornerEntity::kTrace, 2, 3, true},  {CornerEntity::kTrace, 3, 3, false},
      {CornerEntity::kFace, 2, 2, true},   {CornerEntity::kFace, 3, 1, true},
      {CornerEntity::kFace, 3, 4, true},   {CornerEntity::kFace, 3, 5, false},
      {CornerEntity::kFace, 2, -1, false}, {CornerEntity::kFace, 4, 1, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << int(c.entity) << " " << c.type << " " << c.marker);
    const KvSmartPtr<KvDbEntity> entity = cornerEntity(c.entity);
    const KvDbObjectId id = add(entity.get());
    KvArray<KvDbFullSubentPath> paths;
    const KvResult found =
        entity->subentPathsAtMarker(c.type, c.marker, KvGePoint3d(), KvGeMatrix3d(), paths);
    ASSERT_EQ(found, c.found ? eOk : eInvalidInput);
    KvDbFullSubentPath path;
    path.objectIds.pushBack(id);
    path.subentId.type = c.type;
    path.subentId.index = c.marker;
    KvArray<intptr_t> markers;
    EXPECT_EQ(entity->markersAtSubentPath(path, markers), found);
    if (!c.found) {
      EXPECT_EQ(paths.length(), 0);
      EXPECT_EQ(markers.length(), 0);
      continue;
    }
    ASSERT_EQ(paths.length(), 1);
    ASSERT_EQ(paths[0].objectIds.length(), 1);
    EXPECT_EQ(paths[0].objectIds[0], id);
    EXPECT_EQ(paths[0].subentId.type, c.type);
    EXPECT_EQ(paths[0].subentId.index, c.marker);
    ASSERT_EQ(markers.length(), 1);
    EXPECT_EQ(markers[0], c.marker);
  }
}

}  // namespace kvdbcornersubentpathstest
