// The annotation scale that the view protocol reports for a paper-space viewport: the SCALE
// object that the viewport's recorded annotation scale stands for.
#include <gtest/gtest.h>

#include "KvDbAbstractViewportData.h"
#include "KvDbAnnotationScaleLookup.h"
#include "KvDbAnnotativeTextTestSupport.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbViewport.h"

namespace kvdbviewportannotationscaleprotocoltest {

class ViewportAnnotationScaleProtocol : public KvDbAnnotativeTextTest {};

TEST_F(ViewportAnnotationScaleProtocol, ReportsTheScaleObjectTheViewportRecords) {
  KvDbObjectId id;
  {
    const auto paper = KvDbBlockTableRecord::query(
        database->paperSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
    id = paper->addEntity(KvDbViewport::createInstance().get());
  }
  const KvDbObjectPtr object = id.openOrThrow(KvDb::openForWriting);
  const KvDbAbstractViewportDataPtr data = KvDbAbstractViewportData::cast(object.get());
  EXPECT_TRUE(data->fetchAnnotationScale(object.get()).isNull());
  for (const KvChar* name : {u"1:2", u"1:1", u"1:2"}) {
    SCOPED_TRACE(KvString(name).toAnsi());
    const KvDbObjectId listed = kvdbListedScaleIdByName(database.get(), KvString(name));
    ASSERT_FALSE(listed.isNull());
    ASSERT_EQ(KvDbViewport::cast(object.get())->putAnnotationScale(scale(name)), eOk);
    EXPECT_EQ(data->fetchAnnotationScale(object.get()), listed);
  }
}

}  // namespace kvdbviewportannotationscaleprotocoltest
