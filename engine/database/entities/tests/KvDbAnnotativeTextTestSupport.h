// The drawing the annotative text tests work in: the standard scale list with 1:1 current, no
// font files and the fallback measurer, so that laid-out sizes follow from the heights alone.
#ifndef KV_DB_ANNOTATIVE_TEXT_TEST_SUPPORT_H
#define KV_DB_ANNOTATIVE_TEXT_TEST_SUPPORT_H

#include <memory>

#include "KvDbAnnotationScale.h"
#include "KvDbScaleList.h"
#include "KvDbScaleTestSupport.h"
#include "KvFallbackMeasurerScope.h"
#include "KvNoFontFilesScope.h"

class KvDbAnnotativeTextTest : public KvDbDrawingTest {
 protected:
  void SetUp() override {
    KvDbDrawingTest::SetUp();
    newDrawing(1);
    kvdbPrepareScaleListAfterRead(database.get(), nullptr);
    database->assignCANNOSCALE(scale(u"1:1"));
    fonts = std::make_unique<KvNoFontFilesScope>();
    measurer = std::make_unique<KvFallbackMeasurerScope>();
  }
  void TearDown() override {
    measurer.reset();
    fonts.reset();
    KvDbDrawingTest::TearDown();
  }
  KvDbObjectContext* scale(const KvChar* name) {
    return kvdbAnnotationScales(database.get())->fetchContext(name).get();
  }

  std::unique_ptr<KvNoFontFilesScope> fonts;
  std::unique_ptr<KvFallbackMeasurerScope> measurer;
};

#endif  // KV_DB_ANNOTATIVE_TEXT_TEST_SUPPORT_H
