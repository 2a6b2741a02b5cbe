#include <gtest/gtest.h>

#include <string>

#include "KvDb2dPolyline.h"
#include "KvDb2dVertex.h"
#include "KvDbAttribute.h"
#include "KvDbAttributeDefinition.h"
#include "KvDbBlockBegin.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbLine.h"
#include "KvDbPolyFaceMesh.h"
#include "KvDbSequenceEnd.h"
#include "KvDbText.h"
#include "KvTestSupport.h"

namespace kvdbblockentityclassestest {

namespace {

class BlockEntityClasses : public KvDbEntitiesTest {};

// Markers and the parts of other entities never stand alone in a block; a class derived from a
// refused one is refused with it, while the class it derives from may be allowed (an attribute
// is a text, a text is welcome).
TEST_F(BlockEntityClasses, PartsAndMarkersAreRefusedAndEveryOtherEntityIsTaken) {
  const struct {
    const char* what;
    KvRxClass* (*entityClass)();
    bool refused;
  } cases[] = {
      {"block begin", &KvDbBlockBegin::staticClass, true},
      {"block end", &KvDbBlockEnd::staticClass, true},
      {"sequence end", &KvDbSequenceEnd::staticClass, true},
      {"2D vertex, a vertex", &KvDb2dVertex::staticClass, true},
      {"face record", &KvDbFaceRecord::staticClass, true},
      {"attribute, a text", &KvDbAttribute::staticClass, true},
      {"text", &KvDbText::staticClass, false},
      {"attribute definition, a text", &KvDbAttributeDefinition::staticClass, false},
      {"line", &KvDbLine::staticClass, false},
      {"2D polyline", &KvDb2dPolyline::staticClass, false},
  };
  const KvDbBlockTableRecordPtr block = KvDbBlockTableRecord::createInstance();
  for (const auto& c : cases) {
    KvRxClass* entityClass = c.entityClass();
    ASSERT_NE(entityClass, nullptr) << c.what;
    const KvSmartPtr<KvDbEntity> entity = KvDbEntity::cast(entityClass->newInstance().get());
    ASSERT_TRUE(entity) << c.what;
    EXPECT_EQ(errorRaisedBy([&] { block->addEntity(entity.get()); }),
              c.refused ? eIllegalEntityType : eOk)
        << c.what;
  }
}

}  // namespace

}  // namespace kvdbblockentityclassestest
