// The layout and space system variables over real layouts and paper-space viewports: CTAB
// switching the layout, CVPORT numbering the paper-space viewports, the space rule of the header
// pairs, ANNOALLVISIBLE per layout and CPLOTSTYLE's names.
#include <string>
#include <vector>

#include "KvDbAbstractViewportData.h"
#include "KvDbDatabaseReactor.h"
#include "KvDbDictionaryWithDefault.h"
#include "KvDbLayoutEntitiesTestSupport.h"
#include "KvDbViewSysVars.h"
#include "KvDbViewport.h"
#include "KvDbVisualStyle.h"
#include "KvResBuf.h"
#include "KvSysVarInfo.h"
#include "KvTestSupport.h"

namespace kvdblayoutsysvarstest {

namespace {

class NameLog : public KvStaticRxObject<KvDbDatabaseReactor> {
 public:
  void variableWillChange(const KvDbDatabase*, const KvString& name) override {
    names.push_back(std::string("will ") + name.toAnsi());
  }
  void variableChanged(const KvDbDatabase*, const KvString& name) override {
    names.push_back(std::string("changed ") + name.toAnsi());
  }
  std::vector<std::string> names;
};

class LayoutSysVars : public KvDbLayoutEntitiesTest {
 protected:
  void SetUp() override {
    KvDbLayoutEntitiesTest::SetUp();
    database->addReactor(&log);
  }
  void TearDown() override {
    database->removeReactor(&log);
    KvDbLayoutEntitiesTest::TearDown();
  }

  KvSysVarInfoPtr entry(const char16_t* name) {
    const KvSysVarInfoPtr e = kvdbLookupSysVar(KvString(name));
    EXPECT_TRUE(e);
    return e;
  }
  KvResBufPtr get(const char16_t* name) { return entry(name)->getter(database.get()); }
  // Sets from the shown form, as a user types it: the translator first, when there is one.
  void setShown(const char16_t* name, KvResBuf* value) {
    const KvSysVarInfoPtr e = entry(name);
    if (e->translator) e->translator(database.get(), value, kSysVarToStored);
    e->setter(database.get(), value);
  }
  std::string shown(const char16_t* name) {
    const KvSysVarInfoPtr e = entry(name);
    const KvResBufPtr value = e->getter(database.get());
    e->translator(database.get(), value.get(), kSysVarToShown);
    return std::string(value->stringValue().toAnsi());
  }
  static KvResBufPtr text(const char16_t* value) {
    return KvResBuf::createWithString(KvResBufCode::kString, value);
  }
  static KvResBufPtr int16(int16_t value) {
    return KvResBuf::createWithInt16(KvResBufCode::kInt16, value);
  }
  KvDbObjectId addPaperViewport() {
    KvDbViewportPtr viewport = KvDbViewport::createInstance();
    viewport->putCenterPoint(KvGePoint3d(5, 4, 0));
    viewport->putWidth(10);
    viewport->putHeight(8);
    viewport->putViewHeight(8);
    const auto owner =
        KvDbBlockTableRecord::query(paperBlock().openOrThrow(KvDb::openForWriting).get());
    return owner->addEntity(viewport.get());
  }
  KvDbObjectId paperLayout() {
    return KvDbBlockTableRecord::query(paperBlock().openOrThrow().get())->owningLayoutId();
  }
  template <class F>
  static std::string refusal(F&& f) {
    try {
      f();
    } catch (const KvError& e) {
      return std::string(e.description().toAnsi());
    }
    return {};
  }

  NameLog log;
};

}  // namespace

TEST_F(LayoutSysVars, CtabSwitchesTheLayoutAndWithItTheSpace) {
  ASSERT_TRUE(database->fetchTILEMODE());
  EXPECT_EQ(shown(u"CTAB"), "Model");
  EXPECT_EQ(get(u"CTAB")->objectIdValue(database.get()), layoutNamed(u"Model"));

  setShown(u"CTAB", text(u"Layout1").get());
  EXPECT_FALSE(database->fetchTILEMODE());
  EXPECT_EQ(shown(u"CTAB"), "Layout1");
  EXPECT_EQ(log.names.front(), "will CTAB");
  EXPECT_EQ(log.names.back(), "changed CTAB");

  // The current layout again changes nothing.
  log.names.clear();
  setShown(u"CTAB", text(u"Layout1").get());
  EXPECT_TRUE(log.names.empty());

  setShown(u"CTAB", text(u"model").get());
  EXPECT_TRUE(database->fetchTILEMODE());
}

TEST_F(LayoutSysVars, CtabRefusesWhatIsNoLayoutBeforeAnythingHappens) {
  // A name no layout has fails in the translator.
  EXPECT_EQ(errorRaisedBy([&] { setShown(u"CTAB", text(u"Nowhere").get()); }), eInvalidInput);
  // The empty name stands for the null id, which is no layout; nor is a block record.
  EXPECT_EQ(refusal([&] { setShown(u"CTAB", text(u"").get()); }), "Cannot set CTAB to that value.");
  const KvResBufPtr block = KvResBuf::createWithObjectId(330, paperBlock());
  EXPECT_EQ(refusal([&] { entry(u"CTAB")->setter(database.get(), block.get()); }),
            "Cannot set CTAB to that value.");
  // A buffer of no id or text kind cannot name a layout.
  EXPECT_EQ(errorRaisedBy([&] { entry(u"CTAB")->setter(database.get(), int16(1).get()); }),
            eInvalidResBuf);
  EXPECT_TRUE(log.names.empty());
  EXPECT_TRUE(database->fetchTILEMODE());
}

TEST_F(LayoutSysVars, CvportNumbersThePaperSpaceViewportsAndPicksTheSpaceForm) {
  database->databaseImpl()->header_.vars.TILEMODE = false;
  const KvDbObjectId overall = addPaperViewport();
  const KvDbObjectId first = addPaperViewport();
  const KvDbObjectId second = addPaperViewport();
  openLayout(paperLayout(), KvDb::openForWriting)->makeViewportActive(overall);
  KvDbHeader::Variables& vars = database->databaseImpl()->header_.vars;
  vars.LIMMIN = KvGePoint2d(1, 1);
  vars.PLIMMIN = KvGePoint2d(-7, -7);

  EXPECT_EQ(get(u"CVPORT")->int16Value(), 1);
  EXPECT_EQ(get(u"LIMMIN")->point3dValue(), KvGePoint3d(-7, -7, 0));

  entry(u"CVPORT")->setter(database.get(), int16(3).get());
  EXPECT_EQ(openLayout(paperLayout())->mainViewportId(), second);
  EXPECT_EQ(get(u"CVPORT")->int16Value(), 3);
  EXPECT_EQ(get(u"LIMMIN")->point3dValue(), KvGePoint3d(1, 1, 0));

  entry(u"CVPORT")->setter(database.get(), int16(2).get());
  EXPECT_EQ(openLayout(paperLayout())->mainViewportId(), first);

  log.names.clear();
  EXPECT_EQ(errorRaisedBy([&] { entry(u"CVPORT")->setter(database.get(), int16(7).get()); }),
            eInvalidIndex);
  EXPECT_TRUE(log.names.empty());
  EXPECT_EQ(openLayout(paperLayout())->mainViewportId(), first);

  // LIMMIN set in a floating viewport writes model space's limits.
  entry(u"LIMMIN")->setter(
      database.get(), KvResBuf::createWithPoint2d(KvResBufCode::kPoint, KvGePoint2d(2, 3)).get());
  EXPECT_EQ(database->fetchLIMMIN(), KvGePoint2d(2, 3));
  EXPECT_EQ(database->fetchPLIMMIN(), KvGePoint2d(-7, -7));
}

TEST_F(LayoutSysVars, PerspectiveTurnsAFloatingViewportButNeverTheOverallOne) {
  database->databaseImpl()->header_.vars.TILEMODE = false;
  kvdbCreateDefaultVisualStyles(database.get());
  const KvDbObjectId overall = addPaperViewport();
  const KvDbObjectId floating = addPaperViewport();
  const KvDbDictionaryPtr styles =
      KvDbDictionary::cast(database->visualStyleDictionaryId(true).openOrThrow().get());
  openLayout(paperLayout(), KvDb::openForWriting)->makeViewportActive(overall);

  // The overall viewport: the change is announced, nothing is written.
  ASSERT_EQ(refusal([&] { entry(u"PERSPECTIVE")->setter(database.get(), int16(1).get()); }), "");
  EXPECT_EQ(log.names, (std::vector<std::string>{"will PERSPECTIVE", "changed PERSPECTIVE"}));
  EXPECT_EQ(get(u"PERSPECTIVE")->int16Value(), 0);

  openLayout(paperLayout(), KvDb::openForWriting)->makeViewportActive(floating);
  {
    const KvDbObjectPtr viewport = floating.openOrThrow(KvDb::openForWriting);
    const auto data = KvDbAbstractViewportData::cast(viewport.get());
    data->putRenderMode(viewport.get(), 0);
    data->putVisualStyle(viewport.get(), styles->idFor(KvString(u"2dWireframe")));
  }
  // A 16-bit 5 counts as on.
  ASSERT_EQ(refusal([&] { entry(u"PERSPECTIVE")->setter(database.get(), int16(5).get()); }), "");
  EXPECT_EQ(get(u"PERSPECTIVE")->int16Value(), 1);
  const KvDbObjectPtr viewport = floating.openOrThrow();
  const auto data = KvDbAbstractViewportData::cast(viewport.get());
  EXPECT_EQ(data->fetchRenderMode(viewport.get()), 1);
  EXPECT_EQ(data->fetchVisualStyle(viewport.get()), styles->idFor(KvString(u"Wireframe")));
}

// A drawing without visual styles: turning perspective on makes the standard styles and gives the
// viewport their "Wireframe".
TEST_F(LayoutSysVars, PerspectiveInADrawingWithoutStylesTakesTheStandardWireframe) {
  database->databaseImpl()->header_.vars.TILEMODE = false;
  const KvDbObjectId overall = addPaperViewport();
  const KvDbObjectId floating = addPaperViewport();
  (void)overall;
  openLayout(paperLayout(), KvDb::openForWriting)->makeViewportActive(floating);
  {
    const KvDbObjectPtr viewport = floating.openOrThrow(KvDb::openForWriting);
    const auto data = KvDbAbstractViewportData::cast(viewport.get());
    data->putRenderMode(viewport.get(), 0);
    data->putVisualStyle(viewport.get(), KvDbObjectId());
    const KvDbDictionaryPtr named = KvDbDictionary::cast(
        database->namedObjectsDictionaryId().openOrThrow(KvDb::openForWriting).get());
    const KvDbObjectId old = named->removeKey(KvString(u"ACAD_VISUALSTYLE"));
    if (!old.isNull()) old.openOrThrow(KvDb::openForWriting)->setErased(true);
  }
  ASSERT_TRUE(database->visualStyleDictionaryId(false).isNull());
  ASSERT_EQ(refusal([&] { entry(u"PERSPECTIVE")->setter(database.get(), int16(1).get()); }), "");
  EXPECT_EQ(get(u"PERSPECTIVE")->int16Value(), 1);
  const KvDbDictionaryPtr styles =
      KvDbDictionary::cast(database->visualStyleDictionaryId(false).openOrThrow().get());
  ASSERT_TRUE(styles);
  const KvDbObjectId wireframe = styles->idFor(KvString(u"Wireframe"));
  EXPECT_FALSE(wireframe.isNull());
  const KvDbObjectPtr viewport = floating.openOrThrow();
  const auto data = KvDbAbstractViewportData::cast(viewport.get());
  EXPECT_EQ(data->fetchVisualStyle(viewport.get()), wireframe);
}

TEST_F(LayoutSysVars, AnnoAllVisibleBelongsToThePaperLayout) {
  database->databaseImpl()->header_.vars.TILEMODE = false;
  database->databaseImpl()->header_.vars.ANNOALLVISIBLE = true;
  EXPECT_EQ(get(u"ANNOALLVISIBLE")->int16Value(), 0);
  entry(u"ANNOALLVISIBLE")->setter(database.get(), int16(256).get());
  EXPECT_TRUE(openLayout(paperLayout())->fetchAnnoAllVisible());
  EXPECT_EQ(get(u"ANNOALLVISIBLE")->int16Value(), 1);
}

TEST_F(LayoutSysVars, PlotStyleNamesFollowThePlotStyleMode) {
  KvDbHeader::Variables& vars = database->databaseImpl()->header_.vars;
  vars.PSTYLEMODE = true;
  const KvResBufPtr byColor = get(u"CPLOTSTYLE");
  EXPECT_EQ(std::string(byColor->stringValue().toAnsi()), "ByColor");
  ASSERT_TRUE(byColor->nextInChain());
  EXPECT_EQ(byColor->nextInChain()->groupCode(), KvResBufCode::kNone);
  entry(u"CPLOTSTYLE")->setter(database.get(), text(u"bycolor").get());
  EXPECT_EQ(
      errorRaisedBy([&] { entry(u"CPLOTSTYLE")->setter(database.get(), text(u"ByLayer").get()); }),
      eNotApplicable);

  vars.PSTYLEMODE = false;
  vars.CEPSNTYPE = 1;
  entry(u"CPLOTSTYLE")->setter(database.get(), text(u"bylayer").get());
  EXPECT_EQ(database->fetchCEPSNTYPE(), 0);
  EXPECT_EQ(std::string(get(u"CPLOTSTYLE")->stringValue().toAnsi()), "ByLayer");

  entry(u"CPLOTSTYLE")->setter(database.get(), text(u"Thick").get());
  EXPECT_EQ(database->fetchCEPSNTYPE(), 3);
  EXPECT_EQ(std::string(get(u"CPLOTSTYLE")->stringValue().toAnsi()), "THICK");

  log.names.clear();
  EXPECT_EQ(
      errorRaisedBy([&] { entry(u"CPLOTSTYLE")->setter(database.get(), text(u"ByColor").get()); }),
      eNotApplicable);
  EXPECT_TRUE(log.names.empty());
  EXPECT_EQ(database->fetchCEPSNTYPE(), 3);
}

}  // namespace kvdblayoutsysvarstest
