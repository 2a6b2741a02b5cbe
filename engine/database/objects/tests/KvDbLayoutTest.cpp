#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbLayout.h"
#include "KvDbLayoutImpl.h"
#include "KvDbLayoutManager.h"
#include "KvDbLayoutOperations.h"
#include "KvDbLayoutTestSupport.h"
#include "KvDbPlotSettings.h"
#include "KvDbPlotSettingsImpl.h"
#include "KvDbSymbolTables.h"
#include "KvDbViewTableRecord.h"
#include "KvDbViewportTable.h"
#include "KvDbViewportTableRecord.h"
#include "KvDbXrecord.h"
#include "KvDwgFileStream.h"
#include "KvDwgStream.h"
#include "KvError.h"
#include "KvFileDependencyManager.h"
#include "KvIdFiler.h"
#include "KvResBuf.h"
#include "KvTestSupport.h"

namespace kvdblayouttest {

namespace {

std::vector<double> xyz(const KvGeVector3d& v) { return {v.x, v.y, v.z}; }

std::vector<KvDbObjectId> idsOf(const KvArray<KvDbObjectId>& a) {
  return std::vector<KvDbObjectId>(a.begin(), a.end());
}

class Layouts : public KvDbLayoutTest {};

TEST_F(Layouts, ClassesAreRegisteredAsTheFileFormatsNameThem) {
  KvRxClass* plot = KvDbPlotSettings::staticClass();
  ASSERT_NE(plot, nullptr);
  EXPECT_EQ(plot->className(), KvString(u"AcDbPlotSettings"));
  EXPECT_EQ(plot->dxfClassName(), KvString(u"PLOTSETTINGS"));
  EXPECT_EQ(plot->proxyBits(), 0x8000);
  EXPECT_EQ(plot->customBits(), 0x180u);
  EXPECT_EQ(plot->applicationName(), KvString(u"ObjectDBX Classes"));
  uint16_t maintenance = 0;
  EXPECT_EQ(plot->classVersion(&maintenance), 22);
  EXPECT_EQ(maintenance, 42);
  EXPECT_EQ(plot->parentClass(), KvDbObject::staticClass());
  KvRxClass* layout = KvDbLayout::staticClass();
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout, kvdbBuiltinClass(KvDbBuiltinType::kLayout));
  EXPECT_EQ(layout->dxfClassName(), KvString(u"LAYOUT"));
  EXPECT_EQ(layout->parentClass(), plot);
}

TEST_F(Layouts, NewObjectsHaveTheirDefaults) {
  const KvDbLayoutPtr layout = KvDbLayout::createInstance();
  EXPECT_EQ(layout->fetchDeviceName(), KvString(u"None"));
  EXPECT_EQ(KvDbPlotSettingsImpl::of(layout.get())->deviceName, KvString(u"none_device"));
  EXPECT_EQ(layout->fetchLayoutFlags(), 0x2B0);
  EXPECT_TRUE(layout->fetchStandardScaleUsed());
  EXPECT_FALSE(layout->fetchModelLayout());
  EXPECT_EQ(layout->fetchPlotType(), 5);
  EXPECT_EQ(layout->fetchStandardScaleType(), 16);
  EXPECT_EQ(layout->fetchShadePlotResLevel(), 2);
  EXPECT_EQ(layout->fetchShadePlotCustomDpi(), 300);
  EXPECT_TRUE(layout->fetchPsltscale());
  EXPECT_EQ(layout->fetchTabOrder(), 0);
  EXPECT_TRUE(layout->nameText().isEmpty());
  EXPECT_TRUE(layout->spaceBlockId().isNull());
  const KvDbLayoutImpl* impl = KvDbLayoutImpl::of(layout.get());
  EXPECT_EQ(impl->layoutControlFlags, 1);
  EXPECT_EQ(xyz(impl->ucsXAxis), xyz(KvGeVector3d(1, 0, 0)));
  EXPECT_EQ(xyz(impl->ucsYAxis), xyz(KvGeVector3d(0, 1, 0)));
}

// A layout outside a drawing: any name is taken, the model bit of the plot settings tells
// whether it is the model layout, and the runtime mark is its own bit only. Asked for its own
// class it answers itself.
TEST_F(Layouts, ALayoutOutsideADrawingTakesAnyNameAndKnowsItsModelBitFromItsSettings) {
  const KvDbLayoutPtr layout = KvDbLayout::createInstance();
  layout->putLayoutName(KvString(u"a:b"));
  EXPECT_EQ(layout->nameText(), KvString(u"a:b"));
  KvDbLayoutImpl* impl = KvDbLayoutImpl::of(layout.get());
  EXPECT_FALSE(impl->isModelLayout());
  layout->putModelLayout(true);
  EXPECT_TRUE(impl->isModelLayout());
  impl->runtimeFlags = 0x4;
  layout->putRuntimeMark(true);
  EXPECT_EQ(impl->runtimeFlags, 0x5);
  layout->putRuntimeMark(false);
  EXPECT_EQ(impl->runtimeFlags, 0x4);
  const KvRxObjectPtr own(layout->extensionFor(KvDbLayout::staticClass()), kvAdopt);
  EXPECT_EQ(own.get(), layout.get());
  EXPECT_EQ(layout->extensionFor(nullptr), nullptr);
}

TEST_F(Layouts, ShadePlotModesThatNeedAnObjectKeepIt) {
  const KvDbLayoutPtr layout = KvDbLayout::createInstance();
  const KvDbObjectId some = modelBlock();
  EXPECT_EQ(layout->putShadePlot(2, some), eOk);
  EXPECT_EQ(layout->fetchShadePlotMode(), 2);
  EXPECT_TRUE(layout->fetchShadePlotId().isNull());
  EXPECT_EQ(layout->putShadePlot(5, some), eOk);
  EXPECT_EQ(layout->fetchShadePlotId(), some);
  EXPECT_EQ(layout->putShadePlotMode(4), eInvalidInput);
  EXPECT_EQ(layout->fetchShadePlotMode(), 5);
  EXPECT_EQ(layout->putShadePlotMode(1), eOk);
  EXPECT_TRUE(layout->fetchShadePlotId().isNull());
}

TEST_F(Layouts, NamesWithAForbiddenCharacterAreRefused) {
  for (const KvChar c : std::u16string(u"<>/\\\":;?*|,=`")) {
    SCOPED_TRACE(int(c));
    EXPECT_FALSE(
        kvdbIsValidLayoutName(KvString(u"Sheet") + KvString(std::u16string(1, c).c_str())));
  }
  EXPECT_TRUE(kvdbIsValidLayoutName(KvString()));
  EXPECT_TRUE(kvdbIsValidLayoutName(KvString(u"Sheet 1 (A3)")));
  const KvDbObjectId sheet = layoutNamed(u"Layout1");
  EXPECT_EQ(errorRaisedBy(
                [&] { openLayout(sheet, KvDb::openForWriting)->putLayoutName(KvString(u"a:b")); }),
            eRenameInvalidLayoutName);
  EXPECT_EQ(
      errorRaisedBy([&] {
        openLayout(layoutNamed(u"Model"), KvDb::openForWriting)->putLayoutName(KvString(u"Sheet"));
      }),
      eRenameIsModelSpace);
  EXPECT_EQ(errorRaisedBy([&] {
              openLayout(sheet, KvDb::openForWriting)->putLayoutName(KvString(u"Layout2"));
            }),
            eRenameLayoutAlreadyExists);
  openLayout(sheet, KvDb::openForWriting)->putLayoutName(KvString(u"Plan"));
  EXPECT_EQ(layoutNamed(u"Plan"), sheet);
  EXPECT_TRUE(layoutNamed(u"Layout1").isNull());
}

// ---- default layouts, creation, finding --------------------------------------------------------

// Without the module that has the layout class, making a layout and every layout operation of
// the database say so in the words used for every class that is not loaded.
TEST_F(Layouts, WithoutTheLayoutClassLayoutsCannotBeMadeOrFound) {
  kvrxDynamicLinker()->closeModule(KvString(kvdbObjectsModuleName));
  const std::function<void()> actions[] = {
      [] { KvDbLayout::createInstance(); },
      [&] { database->layoutCount(); },
      [&] { database->addLayout(KvString(u"Sheet")); },
  };
  for (const auto& action : actions) {
    try {
      action();
      ADD_FAILURE() << "no error";
    } catch (const KvError& e) {
      EXPECT_EQ(e.fullText(), KvString(u"KvDbKvDbLayoutis not loaded"));
    }
  }
  ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbObjectsModuleName)).get(), nullptr);
  EXPECT_EQ(database->layoutCount(), 3);
}

class CreatedCounter : public KvDbLayoutManagerReactor {
 public:
  void onLayoutCreated(const KvString& name, KvDbObjectId id) override {
    created.emplace_back(name.toAnsi(), id);
  }
  std::vector<std::pair<std::string, KvDbObjectId>> created;
};

TEST_F(Layouts, NewDrawingHasModelAndTwoPaperLayoutsBoundToTheirBlocks) {
  EXPECT_EQ(kvdbLayoutCount(database.get()), 3);
  struct Case {
    const KvChar* name;
    KvDbObjectId block;
    int32_t tab;
  };
  for (const Case& c : {Case{u"Model", modelBlock(), 0}, Case{u"Layout1", paperBlock(), 1}}) {
    SCOPED_TRACE(KvString(c.name).toAnsi());
    const KvDbObjectId id = kvdbLayoutIdByName(database.get(), KvString(c.name));
    ASSERT_FALSE(id.isNull());
    const KvDbLayoutPtr layout = openLayout(id);
    EXPECT_EQ(layout->spaceBlockId(), c.block);
    EXPECT_EQ(layout->fetchTabOrder(), c.tab);
    EXPECT_EQ(KvDbBlockTableRecord::query(c.block.openOrThrow().get())->owningLayoutId(), id);
  }
  const KvDbLayoutPtr model = openLayout(layoutNamed(u"Model"));
  EXPECT_TRUE(model->fetchModelLayout());
  EXPECT_EQ(model->fetchPlotType(), 0);
  EXPECT_EQ(model->fetchStandardScaleType(), 0);
  double width = 0, height = 0;
  model->fetchPaperSize(width, height);
  EXPECT_DOUBLE_EQ(width, 8.5 * 25.4);
  EXPECT_DOUBLE_EQ(height, 11 * 25.4);
  EXPECT_DOUBLE_EQ(model->fetchRightMargin(), 0.2500002 * 25.4);
  EXPECT_EQ(model->fetchMediaName(), KvString(u"Letter_(8.50_x_11.00_Inches)"));
  EXPECT_EQ(kvdbLayoutIdByName(database.get(), KvString(u"layout1")), layoutNamed(u"Layout1"));
  EXPECT_TRUE(kvdbLayoutIdByName(database.get(), KvString(u"Nothing")).isNull());
}

TEST_F(Layouts, ATakenNameBecomesTheNextFreeLayoutNumberAndReactorsHearTheGivenName) {
  const auto manager = kvdbLayoutManagerOf(database.get());
  ASSERT_TRUE(manager);
  const KvSmartPtr<CreatedCounter> counter(new KvRxObjectImpl<CreatedCounter>(), kvAdopt);
  manager->attachReactor(counter.get());
  manager->attachReactor(counter.get());
  const KvDbObjectId blockId = addPaperBlock();
  // Three entries: Layout1 is taken, so is Layout2; Layout3 is free.
  const KvDbLayoutPtr layout = kvdbNewLayoutForBlock(database.get(), KvString(u"Layout1"), blockId);
  EXPECT_EQ(layout->nameText(), KvString(u"Layout3"));
  EXPECT_EQ(layout->fetchTabOrder(), 3);
  EXPECT_EQ(layoutNamed(u"Layout3"), layout->id());
  ASSERT_EQ(counter->created.size(), 1u);
  EXPECT_EQ(counter->created[0].first, "Layout1");
  EXPECT_EQ(counter->created[0].second, layout->id());
  manager->detachReactor(counter.get());
}

// A reactor that runs a step of the test whenever a layout is created.
class CreationHook : public KvDbLayoutManagerReactor {
 public:
  void onLayoutCreated(const KvString& name, KvDbObjectId) override {
    heard.push_back(name.toAnsi());
    if (hook) hook();
  }
  std::vector<std::string> heard;
  std::function<void()> hook;
};

// A broadcast calls the reactors attached when it starts and still attached when their turn
// comes: one detached by an earlier reactor is skipped, one attached meanwhile waits for the next.
TEST_F(Layouts, ABroadcastCallsOnlyReactorsAttachedThroughout) {
  const auto manager = kvdbLayoutManagerOf(database.get());
  ASSERT_TRUE(manager);
  const auto make = [] { return KvSmartPtr<CreationHook>(new KvRxObjectImpl<CreationHook>(), kvAdopt); };
  const KvSmartPtr<CreationHook> first = make(), detached = make(), late = make();
  manager->attachReactor(first.get());
  manager->attachReactor(detached.get());
  first->hook = [&] {
    manager->detachReactor(detached.get());
    manager->attachReactor(late.get());
    first->hook = nullptr;
  };
  kvdbNewLayoutForBlock(database.get(), KvString(u"Sheet"), addPaperBlock());
  EXPECT_EQ(first->heard, std::vector<std::string>{"Sheet"});
  EXPECT_TRUE(detached->heard.empty());
  EXPECT_TRUE(late->heard.empty());
  kvdbNewLayoutForBlock(database.get(), KvString(u"Plan"), addPaperBlock());
  EXPECT_EQ(late->heard, std::vector<std::string>{"Plan"});
  EXPECT_TRUE(detached->heard.empty());
  manager->detachReactor(first.get());
  manager->detachReactor(late.get());
}

TEST_F(Layouts, TheManagersTwoReservedOperationsAreNotImplemented) {
  const auto manager = kvdbLayoutManagerOf(database.get());
  ASSERT_TRUE(manager);
  EXPECT_EQ(errorRaisedBy([&] { manager->reservedOperation1(); }), eNotImplementedYet);
  EXPECT_EQ(errorRaisedBy([&] { manager->reservedOperation2(); }), eNotImplementedYet);
}

// The model layout takes the model-space header variables, the first paper layout the
// paper-space ones; a later paper layout keeps a new layout's values.
TEST_F(Layouts, DefaultLayoutsTakeTheHeaderVariablesOfTheirSpace) {
  auto& vars = database->databaseImpl()->header_.vars;
  vars.LIMMAX = KvGePoint2d(40, 30);
  vars.INSBASE = KvGePoint3d(1, 2, 3);
  vars.EXTMIN = KvGePoint3d(-1, -2, -3);
  vars.EXTMAX = KvGePoint3d(5, 6, 7);
  vars.LIMCHECK = true;
  vars.PLIMMAX = KvGePoint2d(420, 297);
  vars.PINSBASE = KvGePoint3d(4, 5, 6);
  vars.PEXTMIN = KvGePoint3d(-4, -5, -6);
  vars.PEXTMAX = KvGePoint3d(8, 9, 10);
  vars.PSLTSCALE = false;
  vars.PLIMCHECK = true;
  const KvDbLayoutPtr fresh = KvDbLayout::createInstance();
  const KvDbLayoutImpl& plain = *KvDbLayoutImpl::of(fresh.get());
  const struct {
    const char* what;
    KvDbLayoutPtr layout;
    KvGePoint2d limMax;
    KvGePoint3d insertionBase, extMin, extMax;
    int16_t controlFlags;
    int32_t tabOrder;
  } cases[] = {
      {"model", kvdbCreateModelLayout(database.get(), modelBlock()), vars.LIMMAX, vars.INSBASE,
       vars.EXTMIN, vars.EXTMAX,
       int16_t(KvDbLayoutControlFlags::kPsltscale | KvDbLayoutControlFlags::kLimCheck), 0},
      {"first paper", kvdbCreatePaperLayout(database.get(), addPaperBlock(), 1), vars.PLIMMAX,
       vars.PINSBASE, vars.PEXTMIN, vars.PEXTMAX, KvDbLayoutControlFlags::kLimCheck, 1},
      {"second paper", kvdbCreatePaperLayout(database.get(), addPaperBlock(), 2), plain.limMax,
       plain.insertionBase, plain.extMin, plain.extMax, plain.layoutControlFlags, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvDbLayoutImpl& impl = *KvDbLayoutImpl::of(c.layout.get());
    EXPECT_EQ(impl.limMax, c.limMax);
    EXPECT_EQ(impl.limMin, plain.limMin);
    EXPECT_EQ(impl.insertionBase, c.insertionBase);
    EXPECT_EQ(impl.extMin, c.extMin);
    EXPECT_EQ(impl.extMax, c.extMax);
    EXPECT_EQ(impl.layoutControlFlags, c.controlFlags);
    EXPECT_EQ(impl.tabOrder, c.tabOrder);
  }
}

// ---- filing ------------------------------------------------------------------------------------

struct Filled {
  KvDbObjectId view, shade, ucs;
  std::vector<KvDbObjectId> viewports;  // in block order; the second is erased
};

class LayoutFiling : public KvDbLayoutTest {
 protected:
  // Layout1 with every field away from its default, three viewports in the paper block (the
  // second erased) and the third the last active one.
  Filled fill() {
    Filled f;
    {
      const auto view = KvDbViewTableRecord::createInstance();
      view->putName(KvString(u"Front"));
      f.view =
          KvDbSymbolTable::cast(database->viewTableId().openOrThrow(KvDb::openForWriting).get())
              ->addRecord(view.get());
    }
    f.shade = database->layoutDictionaryId(false);
    f.ucs = database->ucsTableId();
    for (int16_t n : {1, 2, 3})
      f.viewports.push_back(addViewport(paperBlock(), n, n));
    f.viewports[1].openOrThrow(KvDb::openForWriting)->setErased(true);
    const KvDbLayoutPtr layout = openLayout(layoutNamed(u"Layout1"), KvDb::openForWriting);
    KvDbLayoutImpl* l = KvDbLayoutImpl::of(layout.get());
    l->pageSetupName = KvString(u"Setup");
    l->deviceName = KvString(u"Plotter.pc3");
    l->mediaName = KvString(u"ISO_A3");
    l->styleSheetName = KvString(u"mono.ctb");
    l->layoutFlags = 0x1234 & ~0x400;
    l->leftMargin = 1.5;
    l->bottomMargin = 2.5;
    l->rightMargin = 3.5;
    l->topMargin = 4.5;
    l->paperWidth = 420;
    l->paperHeight = 297;
    l->plotOrigin = KvGePoint2d(6, 7);
    l->paperUnits = 1;
    l->plotRotation = 3;
    l->plotType = 3;
    l->plotWindowMin = KvGePoint2d(-1, -2);
    l->plotWindowMax = KvGePoint2d(10, 20);
    l->plotViewId = f.view;
    l->customScaleNumerator = 2;
    l->customScaleDenominator = 50;
    l->standardScaleType = 7;
    l->standardScale = 0.125;
    l->paperImageOrigin = KvGePoint2d(0.5, 0.25);
    l->shadePlotMode = 5;
    l->shadePlotResLevel = 4;
    l->shadePlotCustomDpi = 600;
    l->shadePlotId = f.shade;
    l->layoutName = KvString(u"Layout1");
    l->tabOrder = 1;
    l->layoutControlFlags = 3;
    l->limMin = KvGePoint2d(-5, -6);
    l->limMax = KvGePoint2d(400, 280);
    l->insertionBase = KvGePoint3d(1, 2, 3);
    l->extMin = KvGePoint3d(-1, -1, 0);
    l->extMax = KvGePoint3d(9, 8, 7);
    l->ucsOrigin = KvGePoint3d(4, 5, 6);
    l->ucsXAxis = KvGeVector3d(0, 1, 0);
    l->ucsYAxis = KvGeVector3d(-1, 0, 0);
    l->elevation = 2.75;
    l->ucsOrthoType = 2;
    l->namedUcsId = f.ucs;
    l->ucsBaseId = f.ucs;
    l->viewportIds = KvArray<KvDbObjectId>{f.viewports[0], f.viewports[1], f.viewports[2]};
    l->activationOrder = KvArray<KvDbObjectId>{f.viewports[2], f.viewports[0], f.viewports[1]};
    return f;
  }

  // A fresh layout in the dictionary, the target of a read.
  KvDbObjectId target() { return addLayout(u"Target", KvDbObjectId(), 9); }

  static void expectSameFields(KvDbObjectId readId, KvDbObjectId sourceId, bool shadeValues,
                               bool shadeId) {
    const KvDbLayoutImpl* r = implOf(readId);
    const KvDbLayoutImpl* s = implOf(sourceId);
    EXPECT_EQ(r->pageSetupName, s->pageSetupName);
    EXPECT_EQ(r->deviceName, s->deviceName);
    EXPECT_EQ(r->mediaName, s->mediaName);
    EXPECT_EQ(r->styleSheetName, s->styleSheetName);
    EXPECT_EQ(r->layoutFlags, s->layoutFlags);
    EXPECT_EQ(r->leftMargin, s->leftMargin);
    EXPECT_EQ(r->bottomMargin, s->bottomMargin);
    EXPECT_EQ(r->rightMargin, s->rightMargin);
    EXPECT_EQ(r->topMargin, s->topMargin);
    EXPECT_EQ(r->paperWidth, s->paperWidth);
    EXPECT_EQ(r->paperHeight, s->paperHeight);
    EXPECT_EQ(r->plotOrigin, s->plotOrigin);
    EXPECT_EQ(r->paperUnits, s->paperUnits);
    EXPECT_EQ(r->plotRotation, s->plotRotation);
    EXPECT_EQ(r->plotType, s->plotType);
    EXPECT_EQ(r->plotWindowMin, s->plotWindowMin);
    EXPECT_EQ(r->plotWindowMax, s->plotWindowMax);
    EXPECT_EQ(r->plotViewId, s->plotViewId);
    EXPECT_EQ(r->customScaleNumerator, s->customScaleNumerator);
    EXPECT_EQ(r->customScaleDenominator, s->customScaleDenominator);
    EXPECT_EQ(r->standardScaleType, s->standardScaleType);
    EXPECT_EQ(r->standardScale, s->standardScale);
    EXPECT_EQ(r->paperImageOrigin, s->paperImageOrigin);
    if (shadeValues) {
      EXPECT_EQ(r->shadePlotMode, s->shadePlotMode);
      EXPECT_EQ(r->shadePlotResLevel, s->shadePlotResLevel);
      EXPECT_EQ(r->shadePlotCustomDpi, s->shadePlotCustomDpi);
    } else {
      EXPECT_EQ(r->shadePlotMode, 0);
      EXPECT_EQ(r->shadePlotResLevel, 2);
      EXPECT_EQ(r->shadePlotCustomDpi, 300);
    }
    EXPECT_EQ(r->shadePlotId, shadeId ? s->shadePlotId : KvDbObjectId());
    EXPECT_EQ(r->layoutName, s->layoutName);
    EXPECT_EQ(r->tabOrder, s->tabOrder);
    EXPECT_EQ(r->layoutControlFlags, s->layoutControlFlags);
    EXPECT_EQ(r->limMin, s->limMin);
    EXPECT_EQ(r->limMax, s->limMax);
    EXPECT_EQ(r->insertionBase, s->insertionBase);
    EXPECT_EQ(r->extMin, s->extMin);
    EXPECT_EQ(r->extMax, s->extMax);
    EXPECT_EQ(r->ucsOrigin, s->ucsOrigin);
    EXPECT_EQ(xyz(r->ucsXAxis), xyz(s->ucsXAxis));
    EXPECT_EQ(xyz(r->ucsYAxis), xyz(s->ucsYAxis));
    EXPECT_EQ(r->elevation, s->elevation);
    EXPECT_EQ(r->ucsOrthoType, s->ucsOrthoType);
    EXPECT_EQ(r->namedUcsId, s->namedUcsId);
    EXPECT_EQ(r->ucsBaseId, s->ucsBaseId);
    EXPECT_EQ(r->blockTableRecordId, s->blockTableRecordId);
  }
};

TEST_F(LayoutFiling, DwgFilesOfEveryLayoutVersionCarryEveryField) {
  const KvDb::DwgVersion versions[] = {KvDb::kDwgAC1015, KvDb::kDwgAC1018, KvDb::kDwgAC1021,
                                       KvDb::kDwgAC1024, KvDb::kDwgAC1027, KvDb::kDwgAC1032};
  const Filled f = fill();
  const KvDbObjectId source = layoutNamed(u"Layout1");
  for (const KvDb::DwgVersion version : versions) {
    SCOPED_TRACE(int(version));
    const KvArray<uint8_t> bytes = writeDwg(source, version);
    const KvDbObjectId copy = target();
    readDwg(copy, bytes, version);
    expectSameFields(copy, source, version >= KvDb::kDwgAC1018Early,
                     version >= KvDb::DwgVersion(26));
    const KvDbLayoutImpl* r = implOf(copy);
    if (version <= KvDb::kDwgAC1015) {
      // Only the last active viewport travels; the lists are completed after loading.
      EXPECT_TRUE(r->viewportIds.isEmpty());
      EXPECT_EQ(idsOf(r->activationOrder), std::vector<KvDbObjectId>{f.viewports[2]});
    } else {
      // The erased viewport is not written; the last active one leads the activation order.
      EXPECT_EQ(idsOf(r->viewportIds), (std::vector<KvDbObjectId>{f.viewports[0], f.viewports[2]}));
      EXPECT_EQ(idsOf(r->activationOrder),
                (std::vector<KvDbObjectId>{f.viewports[2], f.viewports[0]}));
    }
  }
}

TEST_F(LayoutFiling, DxfFilesOfEveryLayoutVersionCarryEveryField) {
  const KvDb::DwgVersion versions[] = {KvDb::kDwgAC1015, KvDb::kDwgAC1018, KvDb::kDwgAC1021,
                                       KvDb::kDwgAC1024, KvDb::kDwgAC1027, KvDb::kDwgAC1032};
  const Filled f = fill();
  const KvDbObjectId source = layoutNamed(u"Layout1");
  for (const KvDb::DwgVersion version : versions)
    for (const bool binary : {false, true}) {
      SCOPED_TRACE(testing::Message() << int(version) << (binary ? " binary" : " text"));
      const std::string text = writeDxf(source, version, binary);
      const KvDbObjectId copy = target();
      readDxf(copy, text, version, binary);
      expectSameFields(copy, source, version >= KvDb::kDwgAC1018Early,
                       version >= KvDb::DwgVersion(26));
      // The lists are rebuilt from the block, led by the viewport group 331 named.
      const KvDbLayoutImpl* r = implOf(copy);
      EXPECT_EQ(idsOf(r->viewportIds), (std::vector<KvDbObjectId>{f.viewports[0], f.viewports[2]}));
      EXPECT_EQ(idsOf(r->activationOrder),
                (std::vector<KvDbObjectId>{f.viewports[2], f.viewports[0]}));
    }
}

TEST_F(LayoutFiling, ReadDevicesThatArePlotConfigFilesAndStyleSheetsBecomeFileDependencies) {
  const auto registrations = [&](const char16_t* feature, const char16_t* file) {
    return database->databaseImpl()->fileDependencies_.registrationCount(KvString(feature),
                                                                         KvString(file));
  };
  const struct {
    const char16_t* device;
    bool listed;
  } cases[] = {
      {u"Plotter.pc3", true}, {u"PLOTTER.PC3", true}, {u"none_device", false},
      {u"DWF6 ePlot", false}, {u"pc3", false},
  };
  const KvDbObjectId source = layoutNamed(u"Layout1");
  for (const auto& c : cases)
    for (const bool dwg : {false, true}) {
      SCOPED_TRACE(testing::Message() << KvString(c.device).toAnsi() << (dwg ? " DWG" : " DXF"));
      {
        const KvDbLayoutPtr layout = openLayout(source, KvDb::openForWriting);
        KvDbLayoutImpl::of(layout.get())->deviceName = KvString(c.device);
        KvDbLayoutImpl::of(layout.get())->styleSheetName = KvString(u"mono.ctb");
      }
      const KvDbObjectId copy = target();
      const int32_t devicesBefore = registrations(u"Acad:PlotConfig", c.device);
      const int32_t sheetsBefore = registrations(u"Acad:PlotStyle", u"mono.ctb");
      if (dwg)
        readDwg(copy, writeDwg(source, KvDb::kDwgAC1032), KvDb::kDwgAC1032);
      else
        readDxf(copy, writeDxf(source, KvDb::kDwgAC1032, false), KvDb::kDwgAC1032, false);
      EXPECT_EQ(registrations(u"Acad:PlotConfig", c.device), devicesBefore + (c.listed ? 1 : 0));
      EXPECT_EQ(registrations(u"Acad:PlotStyle", u"mono.ctb"), sheetsBefore + 1);
      // Erasing gives the device's entry back.
      ASSERT_EQ(copy.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
      EXPECT_EQ(registrations(u"Acad:PlotConfig", c.device), devicesBefore);
    }
}

TEST_F(LayoutFiling, ModelLayoutNamesTheActiveViewportRecordInDxfOnly) {
  const KvDbObjectId model = layoutNamed(u"Model");
  const KvDbObjectId active =
      KvDbViewportTable::query(database->viewportTableId().openOrThrow().get())->activeViewportId();
  ASSERT_FALSE(active.isNull());
  EXPECT_EQ(openLayout(model)->mainViewportId(), active);
  const std::string text = writeDxf(model, KvDb::kDwgAC1018, false);
  const size_t at = text.find("\n331");
  ASSERT_NE(at, std::string::npos);
  const size_t start = text.find('\n', at + 1) + 1;
  const std::string value = text.substr(start, text.find_first_of("\r\n", start) - start);
  EXPECT_EQ(value, std::string(active.handle().toHexText().toAnsi()));
  // DWG leaves the reference null for the model layout: it would name a viewport table record.
  const KvArray<uint8_t> bytes = writeDwg(model, KvDb::kDwgAC1018);
  const KvDbObjectId copy = addLayout(u"Copy", modelBlock(), 0);
  readDwg(copy, bytes, KvDb::kDwgAC1018);
  EXPECT_TRUE(implOf(copy)->activationOrder.isEmpty());
}

// A Release 2000 file's layout part, built item by item with the raw encodings a file holds:
// the limits are raw doubles, every other number takes its compressed form.
TEST_F(LayoutFiling, Release2000RecordsHoldTheLimitsAsRawDoubles) {
  const Filled f = fill();
  const KvDbObjectId source = layoutNamed(u"Layout1");
  const KvDbLayoutImpl* s = implOf(source);
  const auto controller = Controller::create(database.get(), KvDb::kDwgAC1015);
  KvArray<uint8_t> bytes;
  uint64_t end = 0;
  {
    KvStaticRxObject<KvDwgFileStream> out;
    out.setController(controller.get());
    out.setCurrentObject(source);
    out.attachForWrite(bytes);
    openLayout(source)->KvDbPlotSettings::writeDwgFields(out);
    out.writeString(s->layoutName);
    out.writeBL(s->tabOrder);
    out.writeBS(s->layoutControlFlags);
    out.writeSoftPointerRef(s->blockTableRecordId);
    out.writeSoftPointerRef(f.viewports[2]);
    for (double v : {s->insertionBase.x, s->insertionBase.y, s->insertionBase.z})
      out.writeBD(v);
    for (double v : {s->limMin.x, s->limMin.y, s->limMax.x, s->limMax.y})
      out.writeRD(v);
    for (const KvGeVector3d& v : {s->ucsOrigin.asVector(), s->ucsXAxis, s->ucsYAxis})
      for (double c : {v.x, v.y, v.z})
        out.writeBD(c);
    out.writeBD(s->elevation);
    out.writeBS(int16_t(s->ucsOrthoType));
    for (const KvGePoint3d& p : {s->extMin, s->extMax})
      for (double c : {p.x, p.y, p.z})
        out.writeBD(c);
    out.writeHardPointerRef(s->ucsBaseId);
    out.writeHardPointerRef(s->namedUcsId);
    end = out.bitPosition();
    out.finishWrite();
  }
  const KvDbObjectId copy = target();
  KvDbFilerController::clearFilingMarks(database.get());
  KvStaticRxObject<KvDwgFileStream> in;
  in.setController(controller.get());
  in.setCurrentObject(copy);
  in.attachArrayForRead(bytes);
  openLayout(copy, KvDb::openForWriting)->readDwgFields(in);
  EXPECT_EQ(in.bitPosition(), end);
  expectSameFields(copy, source, false, false);
  EXPECT_EQ(idsOf(implOf(copy)->activationOrder), std::vector<KvDbObjectId>{f.viewports[2]});
}

TEST_F(LayoutFiling, ViewportCountBeyondTheDataFailsWithoutSizingTheList) {
  // A copy of Layout1 whose lists are empty ends in two counts of 0 (two bits each); the forged
  // record replaces them by one count of two billion with nothing behind it.
  const KvDbObjectId source = layoutNamed(u"Layout1");
  KvArray<uint8_t> full;
  int64_t bits = 0;
  {
    KvStaticRxObject<KvDwgStream> out;
    out.attachForWrite(full);
    openLayout(source)->writeDwgFields(out);
    bits = out.tell();
    out.finishWrite();
  }
  KvArray<uint8_t> forged;
  {
    KvStaticRxObject<KvDwgStream> in;
    in.attachArrayForRead(full);
    KvStaticRxObject<KvDwgStream> out;
    out.attachForWrite(forged);
    for (int64_t i = 0; i < bits - 4; ++i)
      out.writeBool(in.readBool());
    out.writeInt32(0x7FFFFFFF);
    out.finishWrite();
  }
  // The unforged record reads back.
  const KvDbObjectId copy = target();
  {
    KvStaticRxObject<KvDwgStream> in;
    in.attachArrayForRead(full);
    EXPECT_NO_THROW(openLayout(copy, KvDb::openForWriting)->readDwgFields(in));
  }
  KvStaticRxObject<KvDwgStream> in;
  in.attachArrayForRead(forged);
  EXPECT_THROW(openLayout(copy, KvDb::openForWriting)->readDwgFields(in), KvError);
}

TEST_F(LayoutFiling, Release14KeepsTheBlockLinkInASelfReferenceThatReadingRemoves) {
  const KvDbObjectId layoutId = layoutNamed(u"Layout1");
  const KvDbObjectId block = paperBlock();
  {
    const KvDbLayoutPtr layout = openLayout(layoutId, KvDb::openForWriting);
    KvDbLayoutImpl::of(layout.get())->downgradeForSave(layout.get(), 0, KvDb::kDwgAC1014);
  }
  {
    const auto record = KvDbBlockTableRecord::query(block.openOrThrow(KvDb::openForWriting).get());
    const auto xrecord = kvdbXrecordAtKey(record.get(), KvString(kvdbLayoutSelfRefKey), false);
    ASSERT_TRUE(xrecord);
    const KvResBufPtr data = xrecord->dataChain(database.get());
    ASSERT_TRUE(data);
    EXPECT_EQ(data->groupCode(), 340);
    EXPECT_EQ(data->objectIdValue(database.get()), block);
    EXPECT_FALSE(data->nextInChain());
    // A Release 14 file has no layout link in the block record.
    record->putLayoutId(KvDbObjectId());
  }
  // Newer targets leave the block record alone.
  {
    const KvDbLayoutPtr model = openLayout(layoutNamed(u"Model"), KvDb::openForWriting);
    KvDbLayoutImpl::of(model.get())->downgradeForSave(model.get(), 0, KvDb::kDwgAC1015);
  }
  EXPECT_TRUE(KvDbBlockTableRecord::query(modelBlock().openOrThrow().get())
                  ->extensionDictionaryId()
                  .isNull());
  {
    const KvDbLayoutPtr layout = openLayout(layoutId, KvDb::openForWriting);
    KvDbLayoutImpl::of(layout.get())->upgradeAfterLoad(layout.get(), 0, KvDb::kDwgAC1014);
  }
  const auto record = KvDbBlockTableRecord::query(block.openOrThrow().get());
  EXPECT_EQ(record->owningLayoutId(), layoutId);
  EXPECT_TRUE(record->extensionDictionaryId().isNull());
}

TEST_F(LayoutFiling, RoundTripGroupsRestoreShadePlotAndKeepGroupsOfOtherNames) {
  struct Case {
    const char* what;
    bool saveRoundTrip;
    bool otherGroup;
  };
  for (const Case& c : {Case{"alone", true, false}, Case{"beside another group", true, true},
                        Case{"setting off", false, false}}) {
    SCOPED_TRACE(c.what);
    host.assignSAVEROUNDTRIP(c.saveRoundTrip);
    const KvDbObjectId id = addLayout(u"Shaded", paperBlock(), 3);
    const KvDbObjectId shade = database->layoutDictionaryId(false);
    {
      const KvDbLayoutPtr layout = openLayout(id, KvDb::openForWriting);
      KvDbLayoutImpl* impl = KvDbLayoutImpl::of(layout.get());
      if (c.otherGroup) {
        const KvResBufPtr other = KvResBuf::createWithString(102, u"OTHERGROUP");
        other->linkNext(KvResBuf::createWithInt16(70, 7).get());
        layout->openExtensionXrecord(KvString(u"ACAD_XREC_ROUNDTRIP"), 1)
            ->storeResBufChain(other.get(), database.get());
      }
      impl->shadePlotMode = 5;
      impl->shadePlotId = shade;
      impl->shadePlotResLevel = 4;
      impl->shadePlotCustomDpi = 600;
      impl->downgradeForSave(layout.get(), 0, KvDb::kDwgAC1015);
      // What an older file gives back.
      impl->shadePlotMode = 0;
      impl->shadePlotId = KvDbObjectId();
      impl->shadePlotResLevel = 2;
      impl->shadePlotCustomDpi = 300;
      impl->upgradeAfterLoad(layout.get(), 0, KvDb::kDwgAC1015);
    }
    const KvDbLayoutImpl* impl = implOf(id);
    EXPECT_EQ(impl->shadePlotMode, c.saveRoundTrip ? 5 : 0);
    EXPECT_EQ(impl->shadePlotId, c.saveRoundTrip ? shade : KvDbObjectId());
    EXPECT_EQ(impl->shadePlotResLevel, c.saveRoundTrip ? 4 : 2);
    EXPECT_EQ(impl->shadePlotCustomDpi, c.saveRoundTrip ? 600 : 300);
    const KvDbLayoutPtr layout = openLayout(id, KvDb::openForWriting);
    if (!c.otherGroup) {
      EXPECT_TRUE(layout->extensionDictionaryId().isNull());
      continue;
    }
    const auto xrecord = kvdbXrecordAtKey(layout.get(), KvString(u"ACAD_XREC_ROUNDTRIP"), false);
    ASSERT_TRUE(xrecord);
    const KvResBufPtr kept = xrecord->dataChain(database.get());
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->stringValue(), KvString(u"OTHERGROUP"));
    ASSERT_TRUE(kept->nextInChain());
    EXPECT_EQ(kept->nextInChain()->int16Value(), 7);
    EXPECT_FALSE(kept->nextInChain()->nextInChain());
  }
}

// A bit-coded copy stream that files as the given kind of filer does.
class KindStream : public KvDwgStream {
 public:
  KvDb::FilerKind kind = KvDb::kCopyFiler;
  KvDb::FilerKind filerKind() const override { return kind; }
};

TEST_F(LayoutFiling, OtherFilersCarryBothListsWholeAndOnlyUndoKeepsErasedViewports) {
  const Filled f = fill();
  const KvDbObjectId source = layoutNamed(u"Layout1");
  const struct {
    KvDb::FilerKind kind;
    std::vector<KvDbObjectId> viewports, activation;
  } cases[] = {
      {KvDb::kCopyFiler, {f.viewports[0], f.viewports[2]}, {f.viewports[2], f.viewports[0]}},
      {KvDb::kUndoFiler,
       {f.viewports[0], f.viewports[1], f.viewports[2]},
       {f.viewports[2], f.viewports[0], f.viewports[1]}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.kind));
    KvArray<uint8_t> bytes;
    {
      KvStaticRxObject<KindStream> out;
      out.kind = c.kind;
      out.attachForWrite(bytes);
      openLayout(source)->writeDwgFields(out);
      out.finishWrite();
    }
    const KvDbObjectId copy = target();
    KvStaticRxObject<KindStream> in;
    in.kind = c.kind;
    in.attachArrayForRead(bytes);
    openLayout(copy, KvDb::openForWriting)->readDwgFields(in);
    const KvDbLayoutImpl* r = implOf(copy);
    EXPECT_EQ(idsOf(r->viewportIds), c.viewports);
    EXPECT_EQ(idsOf(r->activationOrder), c.activation);
  }
}

TEST_F(LayoutFiling, TheModelLayoutsLastActiveRecordBecomesTheActiveOneFrom2007On) {
  const KvDbObjectId model = layoutNamed(u"Model");
  for (const auto& [version, becomesActive] :
       {std::pair{KvDb::kDwgAC1018, false}, std::pair{KvDb::kDwgAC1021, true},
        std::pair{KvDb::kDwgAC1032, true}}) {
    SCOPED_TRACE(int(version));
    KvDbObjectId first, second;
    {
      const auto table = KvDbViewportTable::query(
          database->viewportTableId().openOrThrow(KvDb::openForWriting).get());
      first = table->activeViewportId();
      const auto record = KvDbViewportTableRecord::createInstance();
      record->putName(KvString(u"*Active"));
      second = table->addRecord(record.get());
      ASSERT_EQ(table->activeViewportId(), first);
    }
    // A model layout whose reference names the second record, as another writer may leave it.
    {
      const KvDbLayoutPtr layout = openLayout(model, KvDb::openForWriting);
      KvDbLayoutImpl* impl = KvDbLayoutImpl::of(layout.get());
      impl->viewportIds = KvArray<KvDbObjectId>{second};
      impl->activationOrder = KvArray<KvDbObjectId>{second};
    }
    const KvArray<uint8_t> bytes = writeDwg(model, version);
    {
      KvDbLayoutImpl* impl = implOf(model);
      impl->viewportIds.clear();
      impl->activationOrder.clear();
    }
    const KvDbObjectId copy = addLayout(u"Copy", modelBlock(), 0);
    readDwg(copy, bytes, version);
    EXPECT_EQ(KvDbViewportTable::query(database->viewportTableId().openOrThrow().get())
                  ->activeViewportId(),
              becomesActive ? second : first);
    copy.openOrThrow(KvDb::openForWriting)->setErased(true);
    layoutDictionary(KvDb::openForWriting)->removeKey(KvString(u"Copy"));
    // The record made active stays first; the one left behind goes.
    (becomesActive ? first : second).openOrThrow(KvDb::openForWriting)->setErased(true);
  }
}

// The UCS references go to DXF only when they name something, and come back from it.
TEST_F(LayoutFiling, DxfNamesTheUcsReferencesOnlyWhenSet) {
  const KvDbObjectId source = layoutNamed(u"Layout1");
  const auto hasGroup = [](const std::string& text, const std::string& code) {
    const std::string nl = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    return text.find(nl + code + nl) != std::string::npos;
  };
  std::string text = writeDxf(source, KvDb::kDwgAC1032, false);
  EXPECT_FALSE(hasGroup(text, "345"));
  EXPECT_FALSE(hasGroup(text, "346"));
  const KvDbObjectId named = modelBlock(), base = paperBlock();
  implOf(source)->namedUcsId = named;
  implOf(source)->ucsBaseId = base;
  text = writeDxf(source, KvDb::kDwgAC1032, false);
  EXPECT_TRUE(hasGroup(text, "345"));
  EXPECT_TRUE(hasGroup(text, "346"));
  const KvDbObjectId copy = target();
  readDxf(copy, text, KvDb::kDwgAC1032, false);
  EXPECT_EQ(implOf(copy)->namedUcsId, named);
  EXPECT_EQ(implOf(copy)->ucsBaseId, base);
}

TEST_F(LayoutFiling, TabOrderTravelsInDxfAsSixteenBits) {
  const KvDbObjectId source = layoutNamed(u"Layout1");
  for (const auto& [stored, readBack] :
       {std::pair{int32_t(1), int32_t(1)}, std::pair{int32_t(32767), int32_t(32767)},
        std::pair{int32_t(40000), int32_t(-25536)}}) {
    SCOPED_TRACE(stored);
    implOf(source)->tabOrder = stored;
    const KvDbObjectId copy = target();
    readDxf(copy, writeDxf(source, KvDb::kDwgAC1032, false), KvDb::kDwgAC1032, false);
    EXPECT_EQ(implOf(copy)->tabOrder, readBack);
  }
  // The setter takes 16 bits and widens them with their sign.
  openLayout(source, KvDb::openForWriting)->putTabOrder(int16_t(-2));
  EXPECT_EQ(openLayout(source)->fetchTabOrder(), -2);
}

TEST_F(Layouts, PaperLinetypeScalingGoesToTheHeaderForTheCurrentSheetAndIsIgnoredForModel) {
  const KvDbObjectId other = addLayout(u"Other", addPaperBlock(), 3);
  const struct {
    const char16_t* layout;
    bool headerFollows, ownBitFollows;
  } cases[] = {
      {u"Model", false, false},
      {u"Layout1", true, false},
      {u"Other", false, true},
  };
  ASSERT_FALSE(other.isNull());
  for (const auto& c : cases) {
    SCOPED_TRACE(KvString(c.layout).toAnsi());
    for (const bool on : {false, true}) {
      database->assignPSLTSCALE(!on);
      const KvDbObjectId id = layoutNamed(c.layout);
      {
        const KvDbLayoutPtr layout = openLayout(id, KvDb::openForWriting);
        KvDbLayoutImpl* impl = KvDbLayoutImpl::of(layout.get());
        impl->layoutControlFlags = on ? 0 : KvDbLayoutControlFlags::kPsltscale;
      }
      const int16_t before = implOf(id)->layoutControlFlags;
      openLayout(id, KvDb::openForWriting)->putPsltscale(on);
      EXPECT_EQ(database->fetchPSLTSCALE(), c.headerFollows ? on : !on);
      if (c.ownBitFollows)
        EXPECT_EQ(openLayout(id)->fetchPsltscale(), on);
      else if (!c.headerFollows)
        EXPECT_EQ(implOf(id)->layoutControlFlags, before);
    }
  }
}

TEST_F(LayoutFiling, ReadingAFileCompletesTheActivationOrderFromTheLastActiveViewport) {
  const KvDbObjectId a = addViewport(paperBlock(), 1, 1);
  const KvDbObjectId b = addViewport(paperBlock(), 2, 2);
  const KvDbObjectId gone = addViewport(paperBlock(), 3, 3);
  gone.openOrThrow(KvDb::openForWriting)->setErased(true);
  const KvDbObjectId loose = addViewport(modelBlock(), 1, 1);
  const KvDbObjectId source = layoutNamed(u"Layout1");
  const struct {
    const char* what;
    std::vector<KvDbObjectId> viewports, activation;  // as the writer holds them (same length)
    std::vector<KvDbObjectId> readViewports, readActivation;
  } cases[] = {
      // No viewport travels and none was last active: the lists come from the block.
      {"nothing written", {}, {}, {a, b}, {a, b}},
      // No listed viewport survives, but the last active one does: it is the whole order.
      {"only the last active one live", {gone}, {b}, {}, {b}},
      // A last active viewport the list does not hold leaves the order as written.
      {"last active one not listed", {a, b}, {loose, a}, {a, b}, {a, b}},
      {"last active one listed second", {a, b}, {b, a}, {a, b}, {b, a}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      KvDbLayoutImpl* impl = implOf(source);
      impl->viewportIds.clear();
      impl->activationOrder.clear();
      for (const KvDbObjectId& id : c.viewports)
        impl->viewportIds.pushBack(id);
      for (const KvDbObjectId& id : c.activation)
        impl->activationOrder.pushBack(id);
    }
    const KvArray<uint8_t> bytes = writeDwg(source, KvDb::kDwgAC1024);
    const KvDbObjectId copy = target();
    readDwg(copy, bytes, KvDb::kDwgAC1024);
    const KvDbLayoutImpl* r = implOf(copy);
    EXPECT_EQ(idsOf(r->viewportIds), c.readViewports);
    EXPECT_EQ(idsOf(r->activationOrder), c.readActivation);
  }
}

namespace {
// The position where the line holding the text starts.
size_t lineStartOf(const std::string& text, const std::string& what) {
  const size_t at = text.find(what);
  if (at == std::string::npos || at < 2) return std::string::npos;
  const size_t before = text.rfind('\n', at - 2);
  return before == std::string::npos ? 0 : before + 1;
}
}  // namespace

TEST_F(LayoutFiling, DxfWithoutTheLayoutSubclassReadsThePlotSettingsAlone) {
  const Filled f = fill();
  const KvDbObjectId source = layoutNamed(u"Layout1");
  std::string text = writeDxf(source, KvDb::kDwgAC1032, false);
  // From the group code before "AcDbLayout" up to the EOF group.
  const size_t from = lineStartOf(text, "AcDbLayout");
  const size_t to = lineStartOf(text, "EOF");
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  ASSERT_LT(from, to);
  text.erase(from, to - from);
  const KvDbObjectId copy = target();
  {
    KvDbLayoutImpl* impl = implOf(copy);
    impl->viewportIds = KvArray<KvDbObjectId>{f.viewports[0]};
    impl->activationOrder = KvArray<KvDbObjectId>{f.viewports[0]};
  }
  readDxf(copy, text, KvDb::kDwgAC1032, false);
  const KvDbLayoutImpl* r = implOf(copy);
  EXPECT_EQ(r->mediaName, implOf(source)->mediaName);
  EXPECT_EQ(r->layoutName, KvString(u"Target"));
  EXPECT_EQ(r->tabOrder, 9);
  EXPECT_EQ(idsOf(r->viewportIds), std::vector<KvDbObjectId>{f.viewports[0]});
  EXPECT_EQ(idsOf(r->activationOrder), std::vector<KvDbObjectId>{f.viewports[0]});
}

TEST_F(LayoutFiling, PaperUnitsGroupInTheLayoutPartSetsThePlotSettingsPaperUnits) {
  const KvDbObjectId source = layoutNamed(u"Layout1");
  implOf(source)->paperUnits = 0;
  std::string text = writeDxf(source, KvDb::kDwgAC1032, false);
  const size_t marker = text.find("AcDbLayout");
  ASSERT_NE(marker, std::string::npos);
  const size_t next = text.find('\n', marker) + 1;
  const std::string eol = text[next - 2] == '\r' ? "\r\n" : "\n";
  text.insert(next, " 72" + eol + "     2" + eol);
  const KvDbObjectId copy = target();
  readDxf(copy, text, KvDb::kDwgAC1032, false);
  EXPECT_EQ(implOf(copy)->paperUnits, 2);
  EXPECT_EQ(implOf(copy)->layoutName, KvString(u"Layout1"));
}

TEST_F(Layouts, AddingToTheLayoutDictionaryNeedsABlockRecord) {
  const KvDbLayoutPtr layout = KvDbLayout::createInstance();
  layout->putLayoutName(KvString(u"Sheet"));
  EXPECT_EQ(errorRaisedBy(
                [&] { layout->addToLayoutDictionary(database.get(), database->layerTableId()); }),
            eNotThatKindOfClass);
  const KvDbObjectId block = addPaperBlock();
  const KvDbLayoutPtr other = KvDbLayout::createInstance();
  other->putLayoutName(KvString(u"Sheet2"));
  other->addToLayoutDictionary(database.get(), block);
  EXPECT_EQ(other->spaceBlockId(), block);
  EXPECT_EQ(KvDbBlockTableRecord::query(block.openOrThrow().get())->owningLayoutId(), other->id());
  EXPECT_EQ(layoutNamed(u"Sheet2"), other->id());
}

TEST_F(LayoutFiling, ReadingMarksTheLayoutsBlockRecordInItsStub) {
  const KvDbObjectId block = paperBlock();
  block.stub()->clearFlags(0x40);
  ASSERT_EQ(block.stub()->flags() & 0x40, 0u);
  {
    const KvDbLayoutPtr layout = openLayout(layoutNamed(u"Layout1"), KvDb::openForWriting);
    KvDbLayoutImpl::of(layout.get())->upgradeAfterLoad(layout.get(), 0, KvDb::kDwgAC1032);
  }
  EXPECT_EQ(block.stub()->flags() & 0x40, 0x40u);
}

// ---- viewport lists ----------------------------------------------------------------------------

TEST_F(Layouts, RebuildingOrdersViewportsByNumberAndStatusKeepingBlockOrderOnTies) {
  struct Vp {
    int16_t number, status;
  };
  // Numbers 3, 1, 2, 0 and a second 1; statuses put the switched-off one (0) first.
  const Vp vps[] = {{3, 2}, {1, 1}, {2, 0}, {0, -1}, {1, 1}};
  std::vector<KvDbObjectId> ids;
  for (const Vp& v : vps)
    ids.push_back(addViewport(paperBlock(), v.number, v.status));
  addEntity(paperBlock());  // not a viewport
  const KvDbLayoutPtr layout = openLayout(layoutNamed(u"Layout1"));
  KvDbLayoutImpl* impl = KvDbLayoutImpl::of(layout.get());
  impl->resetViewportLists();
  layout->rebuildViewportListsFromBlock();
  EXPECT_EQ(idsOf(impl->viewportIds),
            (std::vector<KvDbObjectId>{ids[1], ids[4], ids[2], ids[0], ids[3]}));
  EXPECT_EQ(idsOf(impl->activationOrder),
            (std::vector<KvDbObjectId>{ids[2], ids[1], ids[4], ids[0], ids[3]}));
  EXPECT_EQ(layout->paperViewportId(), ids[1]);
  // A last-active id kept by reading leads the activation order.
  impl->activationOrder = KvArray<KvDbObjectId>{ids[0]};
  layout->rebuildViewportListsFromBlock();
  EXPECT_EQ(idsOf(impl->activationOrder),
            (std::vector<KvDbObjectId>{ids[0], ids[2], ids[1], ids[4], ids[3]}));
  EXPECT_EQ(layout->mainViewportId(), ids[0]);
}

TEST_F(Layouts, TheModelLayoutListsNoViewportsWhateverItsBlockHolds) {
  // Viewport entities belong to paper space; a model space that (wrongly) holds one does not
  // give the model layout a viewport list, and its entities are not searched for one.
  addViewport(modelBlock(), 1, 1);
  const KvDbObjectId paper = addViewport(paperBlock(), 1, 1);
  for (const auto& [name, expected] : {std::pair{u"Model", std::vector<KvDbObjectId>{}},
                                       std::pair{u"Layout1", std::vector<KvDbObjectId>{paper}}}) {
    const KvDbLayoutPtr layout = openLayout(layoutNamed(name));
    KvDbLayoutImpl* impl = KvDbLayoutImpl::of(layout.get());
    impl->resetViewportLists();
    layout->rebuildViewportListsFromBlock();
    EXPECT_EQ(idsOf(impl->viewportIds), expected) << KvString(name).toAnsi();
  }
}

TEST_F(Layouts, ListsOutOfStepAreRebuiltFromTheBlockOnFirstUse) {
  const KvDbObjectId a = addViewport(paperBlock(), 1, 1);
  const KvDbObjectId b = addViewport(paperBlock(), 2, 2);
  b.openOrThrow(KvDb::openForWriting)->setErased(true);
  const KvDbObjectId c = addViewport(paperBlock(), 3, 3);
  openLayout(layoutNamed(u"Layout1"), KvDb::openForWriting)->putBlockTableRecordId(paperBlock());
  const KvDbLayoutPtr layout = openLayout(layoutNamed(u"Layout1"));
  EXPECT_EQ(idsOf(layout->viewportIdArray()), (std::vector<KvDbObjectId>{a, c}));
  EXPECT_EQ(idsOf(KvDbLayoutImpl::of(layout.get())->activationOrder),
            (std::vector<KvDbObjectId>{a, c}));
  EXPECT_FALSE(b.isNull());
  EXPECT_EQ(layout->paperViewportId(), a);
  EXPECT_EQ(errorRaisedBy([&] { layout->makeViewportActive(addEntity(paperBlock())); }),
            eNotThatKindOfClass);
  const KvDbObjectId elsewhere = addViewport(modelBlock(), 1, 1);
  EXPECT_EQ(errorRaisedBy([&] { layout->makeViewportActive(elsewhere); }), eInvalidInput);
  layout->upgradeToWrite();
  layout->makeViewportActive(c);
  EXPECT_EQ(layout->mainViewportId(), c);
}

TEST_F(Layouts, TheListIteratorSkipsErasedEntriesSeeksByIdAndRefusesWhatIsOutOfReach) {
  const KvDbObjectId a = addViewport(paperBlock(), 1, 1);
  const KvDbObjectId b = addViewport(paperBlock(), 2, 2);
  const KvDbObjectId c = addViewport(paperBlock(), 3, 3);
  a.openOrThrow(KvDb::openForWriting)->setErased(true);
  const KvDbObjectId notEntity = database->layoutDictionaryId(false);
  const KvDbLayoutPtr layout = openLayout(layoutNamed(u"Layout1"), KvDb::openForWriting);
  KvDbLayoutImpl* impl = KvDbLayoutImpl::of(layout.get());
  impl->viewportIds = KvArray<KvDbObjectId>{a, KvDbObjectId(), b, c};
  impl->activationOrder = KvArray<KvDbObjectId>{c, b, a, KvDbObjectId()};
  const KvDbObjectIteratorPtr it = layout->newViewportIterator();
  // The erased first entry and the null one are passed over.
  ASSERT_FALSE(it->done());
  EXPECT_EQ(it->objectId(), b);
  // Without skipping, a restart stands on the erased entry and steps onto the null one.
  it->start(true, false);
  EXPECT_EQ(it->objectId(), a);
  it->step(true, false);
  EXPECT_TRUE(it->objectId().isNull());
  it->step();
  EXPECT_EQ(it->objectId(), b);
  it->step();
  EXPECT_EQ(it->objectId(), c);
  // A seek for an id the list lacks leaves the position alone.
  EXPECT_FALSE(it->seekId(notEntity));
  EXPECT_EQ(it->objectId(), c);
  EXPECT_TRUE(it->seekId(b));
  EXPECT_EQ(it->objectId(), b);
  it->step(false, true);
  EXPECT_TRUE(it->done());
  EXPECT_EQ(errorRaisedBy([&] { it->objectId(); }), eInvalidIndex);
  EXPECT_EQ(errorRaisedBy([&] { it->entity(KvDb::openForReading, false); }), eInvalidIndex);
  // An entry that is no entity is refused when it is opened through the iterator.
  impl->viewportIds = KvArray<KvDbObjectId>{notEntity, b};
  impl->activationOrder = KvArray<KvDbObjectId>{notEntity, b};
  const KvDbObjectIteratorPtr other = layout->newViewportIterator();
  EXPECT_EQ(errorRaisedBy([&] { other->entity(KvDb::openForReading, false); }),
            eNotThatKindOfClass);
}

TEST_F(Layouts, ListsEmptyAndInStepAnswerNoPaperViewportWithoutLookingAtTheBlock) {
  addViewport(paperBlock(), 1, 1);
  const KvDbLayoutPtr layout = openLayout(layoutNamed(u"Layout1"));
  KvDbLayoutImpl* impl = KvDbLayoutImpl::of(layout.get());
  impl->viewportIds.clear();
  impl->activationOrder.clear();
  EXPECT_TRUE(layout->paperViewportId().isNull());
  EXPECT_TRUE(layout->mainViewportId().isNull());
  EXPECT_TRUE(impl->viewportIds.isEmpty());
  // Out of step, the same query lists the block's viewport.
  impl->resetViewportLists();
  EXPECT_FALSE(layout->paperViewportId().isNull());
}

// ---- audit -------------------------------------------------------------------------------------

// The model layout without its model bit: reported with the fix that sets it, and set when
// fixing.
// The references a layout's record writes, by kind.
class LayoutReferenceRecorder : public KvIdFiler {
 public:
  KvDb::FilerKind kind = KvDb::kPurgeFiler;
  KvDb::FilerKind filerKind() const override { return kind; }
  KvDb::DwgVersion dwgVersion(int32_t* maintenance = nullptr) const override {
    if (maintenance) *maintenance = 0;
    return KvDb::kDwgAC1018;
  }
  void writeSoftPointerRef(const KvDbObjectId& id) override { soft.push_back(id); }
  void writeHardPointerRef(const KvDbObjectId& id) override { hard.push_back(id); }
  std::vector<KvDbObjectId> soft, hard;
};

// A purge sees the layout's block as a hard pointer, so that the block of a layout is never
// purged; every other filer sees it as a soft pointer.
TEST_F(Layouts, APurgeSeesTheLayoutsBlockAsAHardPointer) {
  const KvDbLayoutPtr layout = openLayout(layoutNamed(u"Layout1"));
  const KvDbObjectId block = layout->spaceBlockId();
  ASSERT_FALSE(block.isNull());
  for (const KvDb::FilerKind kind : {KvDb::kPurgeFiler, KvDb::kIdTranslationFiler}) {
    SCOPED_TRACE(int(kind));
    KvStaticRxObject<LayoutReferenceRecorder> filer;
    filer.kind = kind;
    layout->writeDwgFields(filer);
    const bool purge = kind == KvDb::kPurgeFiler;
    EXPECT_EQ(std::count(filer.hard.begin(), filer.hard.end(), block), purge ? 1 : 0);
    EXPECT_EQ(std::count(filer.soft.begin(), filer.soft.end(), block), purge ? 0 : 1);
  }
}

TEST_F(Layouts, AuditSetsTheMissingModelBitOfTheModelLayout) {
  for (const bool fixing : {false, true}) {
    SCOPED_TRACE(fixing);
    const KvDbLayoutPtr layout = openLayout(layoutNamed(u"Model"), KvDb::openForWriting);
    KvDbLayoutImpl* impl = KvDbLayoutImpl::of(layout.get());
    impl->setFlag(KvDbPlotLayoutFlags::kModelLayout, false);
    KvTestRecordingAudit audit;
    audit.setFixErrors(fixing);
    layout->auditObject(audit);
    EXPECT_EQ(audit.reports,
              (std::vector<KvTestReport>{{KvString(u"Layout has invalid ModelType flag"),
                                          KvString(u"Invalid"), KvString(u"Set to True")}}));
    EXPECT_EQ(audit.numFixes(), fixing ? 1 : 0);
    EXPECT_EQ(impl->hasFlag(KvDbPlotLayoutFlags::kModelLayout), fixing);
  }
}

TEST_F(Layouts, AuditRemovesWhatIsNotAViewportAndRepairsTheModelFlag) {
  const KvDbObjectId vp = addViewport(paperBlock(), 1, 1);
  const KvDbObjectId line = addEntity(paperBlock());
  const KvDbObjectId outside = addViewport(modelBlock(), 1, 1);
  struct Case {
    const char* what;
    std::vector<KvDbObjectId> list;
    bool modelBit;
    std::vector<KvTestReport> reports;
    std::vector<KvDbObjectId> fixedList;
  };
  const KvString invalid(u"Invalid");
  const std::vector<Case> cases = {
      {"clean", {vp}, false, {}, {vp}},
      {"a line in the list",
       {vp, line},
       false,
       {{KvString(u"Viewport Id"), invalid, KvString(u"Removed")}},
       {vp}},
      {"overall viewport of another block",
       {outside},
       false,
       {{KvString(u"Overall Viewport Id ") + outside.handleText(), invalid, KvString(u"Updated")}},
       {}},
      {"model bit on a paper layout",
       {vp},
       true,
       {{KvString(u"Layout has invalid ModelType flag"), invalid, KvString(u"Set to False")}},
       {vp}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool fixing : {false, true}) {
      const KvDbLayoutPtr layout = openLayout(layoutNamed(u"Layout1"), KvDb::openForWriting);
      KvDbLayoutImpl* impl = KvDbLayoutImpl::of(layout.get());
      impl->viewportIds =
          KvArray<KvDbObjectId>(c.list.data() ? KvArray<KvDbObjectId>() : KvArray<KvDbObjectId>());
      for (const KvDbObjectId& id : c.list)
        impl->viewportIds.pushBack(id);
      impl->activationOrder = impl->viewportIds;
      impl->setFlag(KvDbPlotLayoutFlags::kModelLayout, c.modelBit);
      KvTestRecordingAudit audit;
      audit.setFixErrors(fixing);
      layout->auditObject(audit);
      EXPECT_EQ(audit.reports, c.reports);
      EXPECT_EQ(audit.numErrors(), int32_t(c.reports.size()));
      EXPECT_EQ(audit.numFixes(), fixing ? int32_t(c.reports.size()) : 0);
      EXPECT_EQ(idsOf(impl->viewportIds), fixing ? c.fixedList : c.list);
      EXPECT_EQ(impl->hasFlag(KvDbPlotLayoutFlags::kModelLayout), fixing ? false : c.modelBit);
    }
  }
}

// ---- repair after reading ----------------------------------------------------------------------

class LayoutRepair : public KvDbLayoutTest {
 protected:
  // Empties the layout dictionary and unties the blocks, as a file without layouts leaves them.
  void dropAllLayouts() {
    const auto dictionary = layoutDictionary(KvDb::openForWriting);
    std::vector<KvString> keys;
    for (auto it = dictionary->createIterator(); !it->atEnd(); it->advance())
      keys.push_back(it->key());
    for (const KvString& key : keys) {
      const KvDbObjectId id = dictionary->removeKey(key);
      id.openOrThrow(KvDb::openForWriting)->setErased(true);
    }
    for (const KvDbObjectId block : {modelBlock(), paperBlock()})
      KvDbBlockTableRecord::query(block.openOrThrow(KvDb::openForWriting).get())
          ->putLayoutId(KvDbObjectId());
  }
  std::vector<std::pair<std::string, int32_t>> tabs() {
    std::vector<std::pair<std::string, int32_t>> out;
    for (auto it = layoutDictionary()->createIterator(); !it->atEnd(); it->advance())
      out.emplace_back(it->key().toAnsi(), implOf(it->id())->tabOrder);
    return out;
  }
};

TEST_F(LayoutRepair, ADrawingWithoutLayoutsGetsModelAndLayout1) {
  dropAllLayouts();
  ASSERT_EQ(kvdbLayoutCount(database.get()), 0);
  kvdbFixLayoutsAfterLoad(database.get(), nullptr);
  EXPECT_EQ(tabs(), (std::vector<std::pair<std::string, int32_t>>{{"Layout1", 1}, {"Model", 0}}));
  for (const auto& [name, block] :
       {std::pair{u"Model", modelBlock()}, std::pair{u"Layout1", paperBlock()}}) {
    const KvDbObjectId id = layoutNamed(name);
    EXPECT_EQ(implOf(id)->blockTableRecordId, block);
    EXPECT_EQ(KvDbBlockTableRecord::query(block.openOrThrow().get())->owningLayoutId(), id);
  }
}

// Without a layout dictionary one is made; the two layouts made for it are announced, and
// nothing else is.
TEST_F(LayoutRepair, AMissingDictionaryIsMadeAndOnlyTheNewLayoutsAreAnnounced) {
  dropAllLayouts();
  {
    const auto named = KvDbDictionary::cast(
        database->namedObjectsDictionaryId().openOrThrow(KvDb::openForWriting).get());
    const KvDbObjectId old = named->removeKey(KvString(u"ACAD_LAYOUT"));
    ASSERT_FALSE(old.isNull());
    old.openOrThrow(KvDb::openForWriting)->setErased(true);
  }
  ASSERT_TRUE(database->layoutDictionaryId(false).isNull());
  const auto manager = kvdbLayoutManagerOf(database.get());
  ASSERT_TRUE(manager);
  const KvSmartPtr<CreatedCounter> counter(new KvRxObjectImpl<CreatedCounter>(), kvAdopt);
  manager->attachReactor(counter.get());
  kvdbFixLayoutsAfterLoad(database.get(), nullptr);
  manager->detachReactor(counter.get());
  ASSERT_FALSE(database->layoutDictionaryId(false).isNull());
  EXPECT_EQ(tabs(), (std::vector<std::pair<std::string, int32_t>>{{"Layout1", 1}, {"Model", 0}}));
  EXPECT_EQ(counter->created,
            (std::vector<std::pair<std::string, KvDbObjectId>>{
                {"Model", layoutNamed(u"Model")}, {"Layout1", layoutNamed(u"Layout1")}}));
}

// A paper layout made for a DXF drawing lists the viewports of its block; one made for a newer
// DWG drawing starts with empty lists.
TEST_F(LayoutRepair, ANewPaperLayoutOfADxfDrawingListsItsBlocksViewports) {
  const KvDbObjectId viewport = addViewport(paperBlock(), 1, 1);
  const struct {
    const char* what;
    int32_t readFormat;
    std::vector<KvDbObjectId> listed;
  } cases[] = {{"DXF", 1, {viewport}}, {"DWG", 0, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dropAllLayouts();
    addLayout(u"Model", modelBlock(), 0);
    database->databaseImpl()->readFormat_ = c.readFormat;
    database->databaseImpl()->fileVersion_ = KvDb::kDwgAC1032;
    kvdbFixLayoutsAfterLoad(database.get());
    const KvDbObjectId sheet = layoutNamed(u"Layout1");
    ASSERT_FALSE(sheet.isNull());
    EXPECT_EQ(idsOf(implOf(sheet)->viewportIds), c.listed);
  }
}

TEST_F(LayoutRepair, BrokenEntriesAreDroppedReportedAndTheRepairGoesOn) {
  dropAllLayouts();
  // A layout whose block id names an xrecord, one whose block is null, an entry that is no
  // layout at all, and the model layout tied to the model block.
  KvDbObjectId xrecordId;
  {
    const auto xrecord = KvDbXrecord::createInstance();
    xrecordId = layoutDictionary(KvDb::openForWriting)->store(KvString(u"Notes"), xrecord.get());
  }
  const KvDbObjectId wrong = addLayout(u"Wrong", xrecordId, 1);
  const KvDbObjectId missing = addLayout(u"Missing", KvDbObjectId(), 2);
  const KvDbObjectId model = addLayout(u"Model", modelBlock(), 0);
  KvTestRecordingAudit audit;
  audit.setFixErrors(true);
  EXPECT_NO_THROW(kvdbFixLayoutsAfterLoad(database.get(), &audit));
  ASSERT_EQ(audit.reports.size(), 1u);
  EXPECT_NE(audit.reports[0].name.toAnsi(), std::string());
  EXPECT_NE(std::string(audit.reports[0].name.toAnsi()).find("Wrong"), std::string::npos);
  EXPECT_EQ(audit.numErrors(), 1);
  EXPECT_TRUE(wrong.objectErased());
  EXPECT_TRUE(missing.objectErased());
  EXPECT_FALSE(layoutDictionary()->hasKey(KvString(u"Notes")));
  // Neither counts as the paper layout, so one is made.
  const KvDbObjectId paper = layoutNamed(u"Layout1");
  ASSERT_FALSE(paper.isNull());
  EXPECT_EQ(implOf(paper)->blockTableRecordId, paperBlock());
  EXPECT_EQ(implOf(model)->tabOrder, 0);
  EXPECT_EQ(implOf(paper)->tabOrder, 1);
  // Without audit information the host hears of it.
  dropAllLayouts();
  addLayout(u"Wrong2", database->layoutDictionaryId(false), 1);
  kvdbFixLayoutsAfterLoad(database.get(), nullptr);
  EXPECT_EQ(host.warnings.size(), 1u);
}

TEST_F(LayoutRepair, TabOrdersBecomeConsecutiveAndTiesKeepKeyOrder) {
  dropAllLayouts();
  std::vector<KvDbObjectId> blocks;
  for (int i = 0; i < 3; ++i)
    blocks.push_back(addPaperBlock());
  addLayout(u"C", blocks[0], 5);
  addLayout(u"A", blocks[1], 5);
  addLayout(u"B", blocks[2], 2);
  addLayout(u"Model", modelBlock(), 7);
  addLayout(u"Sheet", paperBlock(), 5);
  kvdbFixLayoutsAfterLoad(database.get());
  EXPECT_EQ(tabs(), (std::vector<std::pair<std::string, int32_t>>{
                        {"A", 1}, {"B", 0}, {"C", 2}, {"Model", 4}, {"Sheet", 3}}));
  for (int i = 0; i < 3; ++i)
    EXPECT_FALSE(KvDbBlockTableRecord::query(blocks[size_t(i)].openOrThrow().get())
                     ->owningLayoutId()
                     .isNull());
}

// The new tab orders are written straight into the layouts: undoing the step of the read leaves
// them as the repair made them.
TEST_F(LayoutRepair, TabOrdersAreRenumberedWithoutUndo) {
  dropAllLayouts();
  const KvDbObjectId model = addLayout(u"Model", modelBlock(), 7);
  const KvDbObjectId sheet = addLayout(u"Sheet", paperBlock(), 5);
  database->startUndoStep();
  kvdbFixLayoutsAfterLoad(database.get());
  database->undo();
  EXPECT_EQ(implOf(sheet)->tabOrder, 0);
  EXPECT_EQ(implOf(model)->tabOrder, 1);
}

// A block record that names another layout is tied back to the layout that describes it.
TEST_F(LayoutRepair, ABlockIsTiedToTheLayoutThatDescribesIt) {
  dropAllLayouts();
  const KvDbObjectId model = addLayout(u"Model", modelBlock(), 0);
  const KvDbObjectId sheet = addLayout(u"Sheet", paperBlock(), 1);
  KvDbBlockTableRecord::query(paperBlock().openOrThrow(KvDb::openForWriting).get())
      ->putLayoutId(model);
  kvdbFixLayoutsAfterLoad(database.get());
  EXPECT_EQ(KvDbBlockTableRecord::query(paperBlock().openOrThrow().get())->owningLayoutId(), sheet);
  EXPECT_EQ(KvDbBlockTableRecord::query(modelBlock().openOrThrow().get())->owningLayoutId(), model);
}

// A layout counts as the model or the paper layout by the block it names, before its block is
// opened: a layout of an erased paper-space block is erased and no layout is made for that block.
TEST_F(LayoutRepair, ALayoutOfAnErasedActiveBlockStillCountsAsThePaperLayout) {
  dropAllLayouts();
  addLayout(u"Model", modelBlock(), 0);
  const KvDbObjectId sheet = addLayout(u"Sheet", paperBlock(), 1);
  paperBlock().openOrThrow(KvDb::openForWriting)->setErased(true);
  kvdbFixLayoutsAfterLoad(database.get());
  EXPECT_TRUE(sheet.objectErased());
  EXPECT_TRUE(layoutNamed(u"Layout1").isNull()) << "a layout was made for an erased block";
  EXPECT_EQ(kvdbLayoutCount(database.get()), 1) << "only the model layout is left";
}

// The viewport lists of every listed layout are rebuilt from its block when the drawing was read
// from DXF, and only then.
TEST_F(LayoutRepair, ViewportListsAreRebuiltFromTheBlockForDxfInput) {
  const KvDbObjectId viewport = addViewport(paperBlock(), 1, 1);
  const struct {
    const char* what;
    int32_t readFormat;
    bool rebuilt;
  } cases[] = {{"DXF", 1, true}, {"DWG", 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    database->databaseImpl()->readFormat_ = c.readFormat;
    database->databaseImpl()->fileVersion_ = KvDb::kDwgAC1032;
    const KvDbObjectId sheet = layoutNamed(u"Layout1");
    KvDbLayoutImpl::of(openLayout(sheet, KvDb::openForWriting).get())->resetViewportLists();
    kvdbFixLayoutsAfterLoad(database.get());
    EXPECT_EQ(idsOf(implOf(sheet)->viewportIds),
              c.rebuilt ? std::vector<KvDbObjectId>{viewport} : std::vector<KvDbObjectId>{});
  }
}

}  // namespace

// Switching the current layout through TILEMODE records the layout that was current, so that
// undo switches back and redo switches again.
TEST_F(Layouts, UndoAndRedoSwitchTheCurrentLayoutBackAndForth) {
  const KvDbObjectId model = layoutNamed(u"Model");
  const KvDbObjectId paper = database->layoutOfBlock(paperBlock());
  ASSERT_FALSE(paper.isNull());
  for (const bool startInModel : {true, false}) {
    SCOPED_TRACE(startInModel ? "from model space" : "from paper space");
    database->assignTILEMODE(startInModel);
    database->startUndoStep();
    database->assignTILEMODE(!startInModel);
    EXPECT_EQ(database->currentSpaceLayoutId(), startInModel ? paper : model);
    database->undo();
    EXPECT_EQ(database->fetchTILEMODE(), startInModel);
    EXPECT_EQ(database->currentSpaceLayoutId(), startInModel ? model : paper);
    database->redo();
    EXPECT_EQ(database->fetchTILEMODE(), !startInModel);
    EXPECT_EQ(database->currentSpaceLayoutId(), startInModel ? paper : model);
  }
}

}  // namespace kvdblayouttest
