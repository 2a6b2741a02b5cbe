#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "KvDbBlockTableRecord.h"
#include "KvDbCurrentAnnotationScale.h"
#include "KvDbDimStyleTestSupport.h"
#include "KvDbLayout.h"
#include "KvDbObjectContext.h"
#include "KvDbViewport.h"
#include "KvSysvarErrors.h"

namespace kvdbcurrentannotationscalesettertest {

namespace {

constexpr const KvChar kQuarter[] = u"1/4\" = 1'-0\"";
constexpr const KvChar kHalf[] = u"1/2\" = 1'-0\"";

std::string refusal(const std::function<void()>& action) {
  try {
    action();
  } catch (const KvError& e) {
    return e.description().toAnsi();
  }
  return {};
}

class CurrentAnnotationScaleSetter : public KvDbDimStyleTest {
 protected:
  void SetUp() override {
    KvDbDimStyleTest::SetUp();
    kvdbForgetAnnotationScale(database.get());
    ASSERT_EQ(name(database->storedAnnotationScale()), "1:1");
  }
  KvDbObjectContextPtr scale(const KvChar* scaleName) {
    KvDbObjectContextCollection* scales =
        database->contextManager()->contextCollection(KvString(kvdbAnnotationScalesCollection));
    return scales ? scales->fetchContext(KvString(scaleName)) : KvDbObjectContextPtr();
  }
  static std::string name(const KvSmartPtr<KvDbObjectContext>& s) {
    return s ? s->fetchName().toAnsi() : "<none>";
  }
  KvDbObjectId addViewport() {
    const KvSmartPtr<KvDbViewport> viewport = KvDbViewport::createInstance();
    const auto space = KvSmartPtr<KvDbBlockTableRecord>::fromObject(
        database->paperSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
    return space->addEntity(viewport.get());
  }
  std::string viewportScale(KvDbObjectId id) {
    return name(
        KvSmartPtr<KvDbViewport>::fromObject(id.openOrThrow().get())->annotationScaleFromXrecord());
  }
};

}  // namespace

TEST_F(CurrentAnnotationScaleSetter, ModelSpaceSetsTheDatabasesScale) {
  const KvDbObjectContextPtr quarter = scale(kQuarter);
  ASSERT_TRUE(quarter);
  database->assignCurrentAnnotationScale(quarter.get());
  EXPECT_EQ(name(database->storedAnnotationScale()), KvString(kQuarter).toAnsi());
}

TEST_F(CurrentAnnotationScaleSetter, PaperSpaceNeedsAFloatingViewportAndLeavesCannoscaleAlone) {
  const KvDbObjectContextPtr quarter = scale(kQuarter);
  const KvDbObjectContextPtr half = scale(kHalf);
  ASSERT_TRUE(quarter && half);
  database->assignTILEMODE(false);
  const std::string refused = "Cannot set CANNOSCALE to that value.";
  // No viewport at all, then only the overall one: no viewport to take the scale.
  EXPECT_EQ(refusal([&] { database->assignCurrentAnnotationScale(quarter.get()); }), refused);
  const KvDbObjectId overall = addViewport();
  EXPECT_EQ(refusal([&] { database->assignCurrentAnnotationScale(quarter.get()); }), refused);

  const KvDbObjectId floating = addViewport();
  KvDbLayout::cast(database->currentSpaceLayoutId().openOrThrow(KvDb::openForWriting).get())
      ->makeViewportActive(floating);
  database->assignCurrentAnnotationScale(quarter.get());
  EXPECT_EQ(viewportScale(floating), KvString(kQuarter).toAnsi());
  EXPECT_EQ(viewportScale(overall), "<none>");
  EXPECT_EQ(name(database->storedAnnotationScale()), "1:1");
  EXPECT_EQ(name(database->currentAnnotationScale()), KvString(kQuarter).toAnsi());

  // A scale the viewport cannot take is refused, not dropped.
  EXPECT_EQ(refusal([&] { database->assignCurrentAnnotationScale(nullptr); }), refused);
  EXPECT_EQ(viewportScale(floating), KvString(kQuarter).toAnsi());

  // Back in model space the database's scale is set again.
  database->assignTILEMODE(true);
  database->assignCurrentAnnotationScale(half.get());
  EXPECT_EQ(name(database->storedAnnotationScale()), KvString(kHalf).toAnsi());
  EXPECT_EQ(viewportScale(floating), KvString(kQuarter).toAnsi());
}

}  // namespace kvdbcurrentannotationscalesettertest
