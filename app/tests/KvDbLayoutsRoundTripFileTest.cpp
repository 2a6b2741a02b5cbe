// A drawing with three paper layouts, each with its own page setup and viewports, goes from DWG
// 2018 to DWG 2000 to DXF 2018: every layout, viewport and page setup comes back field for
// field, and the independent reader audits the DXF clean.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "KvCollectingAudit.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbEngineTest.h"
#include "KvDbLayout.h"
#include "KvDbLayoutImpl.h"
#include "KvDbPlotSettingsValidator.h"
#include "KvDbSymbolTable.h"
#include "KvDbViewport.h"
#include "KvIndependentReader.h"
#include "KvMemoryStream.h"

namespace kvdblayoutsroundtripfiletest {

namespace {

struct ViewportFields {
  KvGePoint3d centre;
  double width, height, viewHeight;
  KvGePoint2d viewCenter;
  bool operator==(const ViewportFields&) const = default;
};

// What a layout is, as far as a file keeps it.
struct LayoutFields {
  int32_t tabOrder;
  KvGePoint2d limMin, limMax;
  KvGePoint3d extMin, extMax, insertionBase;
  int16_t controlFlags;
  KvString device, media;
  double paperWidth, paperHeight, left, bottom, right, top;
  int16_t plotType, rotation, units, scaleType;
  double numerator, denominator, standardScale;
  KvGePoint2d windowMin, windowMax, origin, imageOrigin;
  uint16_t layoutFlags;
  std::vector<ViewportFields> viewports;
  bool operator==(const LayoutFields&) const = default;
};

// Every field as text, reals to 15 significant digits: DXF writes 16, so a value that needs 17
// (8.5 x 25.4) comes back as its nearest 16-digit neighbour.
void printFields(const LayoutFields& f, std::ostream* os, int precision) {
  const auto p2 = [&](const KvGePoint2d& p) { *os << "(" << p.x << "," << p.y << ")"; };
  const auto p3 = [&](const KvGePoint3d& p) { *os << "(" << p.x << "," << p.y << "," << p.z << ")"; };
  os->precision(precision);
  *os << "tab " << f.tabOrder << " lim ";
  p2(f.limMin);
  p2(f.limMax);
  *os << " ext ";
  p3(f.extMin);
  p3(f.extMax);
  *os << " base ";
  p3(f.insertionBase);
  *os << " control " << f.controlFlags << " device " << f.device.toAnsi() << " media "
      << f.media.toAnsi() << " paper " << f.paperWidth << "x" << f.paperHeight << " margins "
      << f.left << "," << f.bottom << "," << f.right << "," << f.top << " type " << f.plotType
      << " rotation " << f.rotation << " units " << f.units << " scale type " << f.scaleType
      << " scale " << f.numerator << "/" << f.denominator << " = " << f.standardScale
      << " window ";
  p2(f.windowMin);
  p2(f.windowMax);
  *os << " origin ";
  p2(f.origin);
  *os << " image ";
  p2(f.imageOrigin);
  *os << " flags " << f.layoutFlags << " viewports";
  for (const ViewportFields& v : f.viewports) {
    *os << " [";
    p3(v.centre);
    *os << " " << v.width << "x" << v.height << " vh " << v.viewHeight << " vc ";
    p2(v.viewCenter);
    *os << "]";
  }
}

void PrintTo(const LayoutFields& f, std::ostream* os) { printFields(f, os, 17); }

std::string textOf(const LayoutFields& f) {
  std::ostringstream os;
  printFields(f, &os, 15);
  return os.str();
}

class LayoutsRoundTrip : public KvDbDrawingEngineTest<> {
 protected:
  void SetUp() override {
    KvDbDrawingEngineTest<>::SetUp();
    validator =
        KvDbPlotSettingsValidator::cast(KvDbPlotSettingsValidator::pseudoConstructor().get());
    const KvDbObjectId plan = database->addLayout(KvString(u"Plan"));
    // Making each layout current gives it its overall viewport and the default paper.
    for (const KvChar* name : {u"Layout1", u"Layout2", u"Plan"})
      database->activateLayoutByName(KvString(name));
    pageSetup(u"Layout1", u"ISO_A3_(420.00_x_297.00_MM)", [&](KvDbPlotSettings* s) {
      validator->changeCustomScale(s, 1, 50);
      validator->changeCenteredOnPaper(s, false);
    });
    pageSetup(u"Layout2", u"ANSI_B_(17.00_x_11.00_Inches)", [&](KvDbPlotSettings* s) {
      validator->changePlotWindow(s, 10, 20, 110, 70);
      validator->changePlotType(s, KvDbPlotSettings::kWindow);
      validator->changeStandardScaleType(s, 20);
      validator->changePlotRotation(s, 2);
    });
    pageSetup(u"Plan", u"Letter_(8.50_x_11.00_Inches)", [&](KvDbPlotSettings* s) {
      validator->changePlotOrigin(s, 3, 4);
      validator->changeStandardScaleType(s, 0);
    });
    // A floating viewport on the plan sheet.
    const KvDbViewportPtr floating = KvDbViewport::createInstance();
    floating->putCenterPoint(KvGePoint3d(5, 4, 0));
    floating->putWidth(6);
    floating->putHeight(3);
    floating->putViewHeight(30);
    floating->putViewCenter(KvGePoint2d(100, 50));
    openAs<KvDbBlockTableRecord>(openAs<KvDbLayout>(plan, KvDb::openForReading)->spaceBlockId())
        ->addEntity(floating.get());
  }
  void TearDown() override {
    validator = nullptr;
    KvDbDrawingEngineTest<>::TearDown();
  }

  template <class Change>
  void pageSetup(const KvChar* name, const KvChar* media, Change change) {
    const KvDbLayoutPtr layout =
        openAs<KvDbLayout>(database->layoutIdByName(KvString(name)), KvDb::openForWriting);
    validator->changeDevice(layout.get(), KvString(u"None"), KvString(media));
    change(layout.get());
  }

  static std::map<std::string, LayoutFields> layoutsOf(KvDbDatabase* drawing) {
    std::map<std::string, LayoutFields> layouts;
    const auto dictionary = KvDbDictionary::cast(
        drawing->layoutDictionaryId(false).openOrThrow(KvDb::openForReading).get());
    for (auto it = dictionary->createIterator(0); !it->atEnd(); it->advance()) {
      const KvDbLayoutPtr layout = openAs<KvDbLayout>(it->id(), KvDb::openForReading);
      const KvDbLayoutImpl* l = layout->layoutImpl();
      LayoutFields f{l->tabOrder,        l->limMin,          l->limMax,
                     l->extMin,          l->extMax,          l->insertionBase,
                     l->layoutControlFlags, l->deviceName,  l->mediaName,
                     l->paperWidth,      l->paperHeight,     l->leftMargin,
                     l->bottomMargin,    l->rightMargin,     l->topMargin,
                     l->plotType,        l->plotRotation,    l->paperUnits,
                     l->standardScaleType, l->customScaleNumerator, l->customScaleDenominator,
                     l->standardScale,   l->plotWindowMin,   l->plotWindowMax,
                     l->plotOrigin,      l->paperImageOrigin, l->layoutFlags,
                     {}};
      for (const KvDbObjectId& id : layout->viewportIdArray()) {
        const KvDbViewportPtr v = openAs<KvDbViewport>(id, KvDb::openForReading);
        f.viewports.push_back({v->fetchCenterPoint(), v->fetchWidth(), v->fetchHeight(),
                               v->fetchViewHeight(), v->fetchViewCenter()});
      }
      layouts[layout->nameText().toAnsi()] = f;
    }
    return layouts;
  }

  KvDbPlotSettingsValidatorPtr validator;
};

TEST_F(LayoutsRoundTrip, ThreeLayoutsKeepEveryFieldFromDwg2018ToDwg2000ToDxf2018) {
  const std::map<std::string, LayoutFields> original = layoutsOf(database.get());
  ASSERT_EQ(original.size(), 4u);
  ASSERT_EQ(original.at("Plan").viewports.size(), 2u);
  EXPECT_EQ(original.at("Layout1").media, KvString(u"ISO_A3_(420.00_x_297.00_MM)"));
  EXPECT_EQ(original.at("Layout2").plotType, KvDbPlotSettings::kWindow);

  KvDxfAuditBatch audit("layouts");
  KvSmartPtr<KvDbDatabase> drawing = database;
  const struct {
    const char* step;
    int32_t fileType;
    KvDb::DwgVersion version;
  } kSteps[] = {
      {"DWG 2018", 0, KvDb::kDwgAC1032},
      {"DWG 2000", 0, KvDb::kDwgAC1015},
      {"DXF 2018", 1, KvDb::kDwgAC1032},
  };
  for (const auto& s : kSteps) {
    SCOPED_TRACE(s.step);
    const KvSmartPtr<KvMemoryStream> file = saveDrawing(drawing.get(), s.fileType, s.version);
    ASSERT_TRUE(file);
    if (s.fileType != 0) audit.add("layouts.dxf", contentsOf(file.get()));
    drawing = loadDrawing(file.get());
    ASSERT_TRUE(drawing);
    const std::map<std::string, LayoutFields> read = layoutsOf(drawing.get());
    ASSERT_EQ(read.size(), original.size());
    for (const auto& [name, fields] : original) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(read.count(name));
      EXPECT_EQ(textOf(read.at(name)), textOf(fields));
    }
  }
  if (kvHaveIndependentReader()) audit.check();
}

// Paper-space block records that no layout holds: the block of "Plan" once its layout is taken
// out of the layout dictionary (the block still names it), and a new paper-space block that never
// had one. The audit reports each block and makes it a layout that holds its viewports; the DXF
// written then needs no repair by the independent reader, and the drawing read back audits clean.
TEST_F(LayoutsRoundTrip, PaperSpaceBlocksWithoutALayoutGetOneFromTheAudit) {
  const KvDbObjectId plan = database->layoutIdByName(KvString(u"Plan"));
  const KvDbObjectId planBlock = openAs<KvDbLayout>(plan, KvDb::openForReading)->spaceBlockId();
  openAs<KvDbDictionary>(database->layoutDictionaryId(false))->removeId(plan);
  KvDbObjectId newBlock;
  {
    const KvSmartPtr<KvDbBlockTableRecord> record = KvDbBlockTableRecord::createInstance();
    record->putName(KvString(u"*Paper_Space"));
    newBlock = openAs<KvDbSymbolTable>(database->blockTableId())->addRecord(record.get());
    const KvDbViewportPtr sheet = KvDbViewport::createInstance();
    sheet->putCenterPoint(KvGePoint3d(2, 1, 0));
    sheet->putWidth(4);
    sheet->putHeight(2);
    record->addEntity(sheet.get());
  }
  const int32_t layoutsBefore =
      openAs<KvDbDictionary>(database->layoutDictionaryId(false), KvDb::openForReading)
          ->entryCount();

  KvCollectingAudit audit;
  audit.setFixErrors(true);
  database->runAudit(&audit);
  const std::string expected = "|Paper Space has no Layout|Invalid|Created";
  EXPECT_EQ(std::count_if(audit.findings.begin(), audit.findings.end(),
                          [&](const std::string& f) { return f.ends_with(expected); }),
            2)
      << ::testing::PrintToString(audit.findings);
  std::vector<std::string> names;
  for (const auto& [block, viewports] :
       {std::pair<KvDbObjectId, size_t>{planBlock, 2}, {newBlock, 1}}) {
    const KvDbObjectId layoutId =
        openAs<KvDbBlockTableRecord>(block, KvDb::openForReading)->owningLayoutId();
    EXPECT_TRUE(openAs<KvDbDictionary>(database->layoutDictionaryId(false), KvDb::openForReading)
                    ->hasId(layoutId));
    KvDbLayoutPtr layout;
    if (!layoutId.isNull()) layout = KvDbLayout::query(layoutId.openOrThrow().get());
    EXPECT_TRUE(layout);
    if (!layout) continue;
    EXPECT_EQ(layout->spaceBlockId(), block);
    EXPECT_EQ(size_t(layout->viewportIdArray().length()), viewports);
    names.push_back(layout->nameText().toAnsi());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Layout" + std::to_string(layoutsBefore),
                                             "Layout" + std::to_string(layoutsBefore + 1)}));

  const KvSmartPtr<KvMemoryStream> file = saveDrawing(database.get(), 1, KvDb::kDwgAC1032);
  ASSERT_TRUE(file);
  KvDxfAuditBatch probe("paper-space-without-layout");
  probe.add("orphans.dxf", contentsOf(file.get()));
  const KvSmartPtr<KvDbDatabase> back = loadDrawing(file.get());
  ASSERT_TRUE(back);
  EXPECT_EQ(layoutsOf(back.get()).size(), size_t(layoutsBefore + 2));
  KvCollectingAudit again;
  again.setFixErrors(true);
  back->runAudit(&again);
  EXPECT_EQ(again.numErrors(), 0) << ::testing::PrintToString(again.findings);
  probe.check();
}

}  // namespace

}  // namespace kvdblayoutsroundtripfiletest
