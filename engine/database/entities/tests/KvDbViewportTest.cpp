// The paper-space viewport: defaults and accessor checks, its place in the layout's lists,
// extents and transformation, the DWG and DXF forms of every version, the conversion through
// Release 13 and 14 (MVIEW data and round-trip records) and the audit.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "KvDbBlockTableRecord.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDictionary.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLayoutEntitiesTestSupport.h"
#include "KvDbObjectImpl.h"
#include "KvDbPoint.h"
#include "KvDbReferenceQueue.h"
#include "KvDbSymbolTable.h"
#include "KvDbRecordingDraw.h"
#include "KvDbUCSTableRecord.h"
#include "KvDbViewport.h"
#include "KvDbViewportImpl.h"
#include "KvDbVisualStyle.h"
#include "KvDbXrecDxfFiler.h"
#include "KvDbXrecord.h"
#include "KvFlatFiler.h"
#include "KvFlatMemStream.h"
#include "KvGeMatrix3d.h"
#include "KvGiVisualStyleImpl.h"
#include "KvGsViewVisibility.h"
#include "KvIndependentReader.h"
#include "KvResBuf.h"
#include "KvTestPaths.h"
#include "KvTestSupport.h"
#include "KvXDataStore.h"

namespace kvdbviewporttest {

namespace {

using KvDb::DwgVersion;
using Groups = std::vector<std::pair<int, std::string>>;

// The groups of ASCII DXF text, values trimmed, up to "0 EOF".
std::string text3(const KvGeVector3d& v) {
  return std::to_string(v.x) + " " + std::to_string(v.y) + " " + std::to_string(v.z);
}
std::string text2(const KvGeVector2d& v) { return std::to_string(v.x) + " " + std::to_string(v.y); }

Groups dxfGroupsOf(const std::string& text) {
  Groups groups;
  size_t at = 0;
  auto nextLine = [&] {
    const size_t end = text.find('\n', at);
    std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    line.erase(0, line.find_first_not_of(' '));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
      line.pop_back();
    return line;
  };
  while (at < text.size()) {
    const int code = std::stoi(nextLine());
    const std::string value = nextLine();
    if (code == 0 && value == "EOF") break;
    groups.emplace_back(code, value);
  }
  return groups;
}

// The database's application names over its registered-application table, as the root
// services will keep them: DWG extended data names its application by the record's handle.
class RegAppNames : public KvXDataApplications {
 public:
  explicit RegAppNames(KvDbDatabase* database) : database_(database) {}
  uint32_t keyOf(const KvString& name) const override {
    for (size_t i = 0; i < names_.size(); ++i)
      if (names_[i].compareIgnoringCase(name) == 0) return uint32_t(i + 1);
    return 0;
  }
  KvString nameOf(uint32_t key) const override {
    return key >= 1 && key <= names_.size() ? names_[key - 1] : KvString();
  }
  uint32_t registerApplication(const KvString& name) override {
    if (const uint32_t key = keyOf(name)) return key;
    names_.push_back(name);
    return uint32_t(names_.size());
  }
  KvDbObjectId recordOf(uint32_t key) const override {
    const auto table = KvDbSymbolTable::cast(database_->regAppTableId().openOrThrow().get());
    return table->fetchRecordId(nameOf(key));
  }
  uint32_t keyOfRecord(KvDbObjectId record) const override {
    for (size_t i = 0; i < names_.size(); ++i)
      if (recordOf(uint32_t(i + 1)) == record) return uint32_t(i + 1);
    return 0;
  }
  KvDbHandle layerHandleOf(const KvString& name) const override {
    const auto table = KvDbSymbolTable::cast(database_->layerTableId().openOrThrow().get());
    const KvDbObjectId layer = table->fetchRecordId(name);
    return layer.isNull() ? KvDbHandle() : layer.handleValue();
  }
  KvString layerNameOf(KvDbHandle handle) const override {
    KvDbObjectPtr object;
    if (database_->getObjectIdByHandle(handle).openCore(object, KvDb::openForReading) != eOk)
      return KvString();
    const auto layer = KvDbLayerTableRecord::cast(object.get());
    return layer ? layer->fetchName() : KvString();
  }

 private:
  KvDbDatabase* database_;
  std::vector<KvString> names_{KvString(u"ACAD")};
};

class KvDbViewportTest : public KvDbLayoutEntitiesTest {
 protected:
  void SetUp() override {
    KvDbLayoutEntitiesTest::SetUp();
    apps = std::make_unique<RegAppNames>(database.get());
    database->databaseImpl()->xDataApplications_ = apps.get();
  }
  void TearDown() override {
    database->databaseImpl()->xDataApplications_ = nullptr;
    KvDbLayoutEntitiesTest::TearDown();
  }

  KvDbObjectId addLayer(const KvChar* name) {
    const auto table = KvDbSymbolTable::cast(database->layerTableId().openOrThrow().get());
    if (const KvDbObjectId existing = table->fetchRecordId(KvString(name)); !existing.isNull())
      return existing;
    const auto layer = KvDbLayerTableRecord::createInstance();
    layer->putName(KvString(name));
    return KvDbSymbolTable::cast(database->layerTableId().openOrThrow(KvDb::openForWriting).get())
        ->addRecord(layer.get());
  }
  // A viewport added to the block and closed, so that the layout lists it.
  KvDbObjectId addViewport(KvDbObjectId block, double cx, double cy, double w, double h) {
    const KvDbViewportPtr viewport = KvDbViewport::createInstance();
    KvDbViewportImpl* impl = viewport->viewportImpl();
    impl->centerPoint = KvGePoint3d(cx, cy, 0.0);
    impl->width = w;
    impl->height = h;
    const auto owner = KvDbBlockTableRecord::query(block.openOrThrow(KvDb::openForWriting).get());
    return owner->addEntity(viewport.get());
  }
  KvDbObjectId addViewport(double cx = 5, double cy = 4, double w = 10, double h = 8) {
    return addViewport(paperBlock(), cx, cy, w, h);
  }
  static KvDbViewportPtr open(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbViewport::cast(id.openOrThrow(mode).get());
  }
  static KvDbViewportImpl* implOf(KvDbObjectId id) { return open(id)->viewportImpl(); }

  // A floating viewport with every kind of setting changed from its default.
  KvDbObjectId richViewport() {
    overall = addViewport(5, 4, 10, 8);
    walls = addLayer(u"Walls");
    doors = addLayer(u"Doors");
    clip = addEntity(paperBlock());
    const KvDbObjectId id = addViewport(3, 2, 4, 3);
    const KvDbViewportPtr vp = open(id, KvDb::openForWriting);
    vp->putViewCenter(KvGePoint2d(12.5, -3.25));
    vp->putViewTarget(KvGePoint3d(1, 2, 3));
    vp->putViewDirection(KvGeVector3d(0, -1, 1));
    vp->putViewHeight(42.5);
    vp->putTwistAngle(0.25);
    vp->putLensLength(35);
    vp->putFrontClipDistance(1.5);
    vp->putBackClipDistance(-2.5);
    vp->putSnapBase(KvGePoint2d(0.5, 0.75));
    vp->putSnapSpacing(KvGeVector2d(2, 3));
    vp->putGridSpacing(KvGeVector2d(4, 5));
    vp->putSnapAngle(0.125);
    vp->putCircleZoomPercent(250);
    vp->putSnapIsoPair(2);
    vp->enableSnap();
    vp->enableGrid();
    vp->enableFastZoom();
    vp->enableUcsFollow();
    vp->enableLocked();
    vp->putRenderMode(3);
    vp->putUcs(KvGePoint3d(7, 8, 9), KvGeVector3d(0, 1, 0), KvGeVector3d(-1, 0, 0));
    vp->putPlotStyleSheet(KvString(u"mono.ctb"));
    vp->putShadePlotMode(KvDbViewport::kHidden);
    vp->putGridMajor(7);
    vp->putBrightness(0.5);
    vp->putContrast(0.25);
    vp->putDefaultLightingOn(false);
    vp->addFrozenLayers(KvArray<KvDbObjectId>{walls, doors});
    vp->putClipEntityId(clip);
    vp->setOff();
    return id;
  }

  // Field groups compared after a round trip, by what each version carries.
  static void expectOutline(const KvDbViewportImpl* a, const KvDbViewportImpl* b) {
    EXPECT_EQ(a->centerPoint, b->centerPoint);
    EXPECT_EQ(a->width, b->width);
    EXPECT_EQ(a->height, b->height);
  }
  static void expectView(const KvDbViewportImpl* a, const KvDbViewportImpl* b) {
    EXPECT_EQ(a->viewCenter, b->viewCenter);
    EXPECT_EQ(a->target, b->target);
    EXPECT_EQ(text3(a->viewDirection), text3(b->viewDirection));
    EXPECT_DOUBLE_EQ(a->viewHeight, b->viewHeight);
    EXPECT_DOUBLE_EQ(a->twistAngle, b->twistAngle);
    EXPECT_DOUBLE_EQ(a->lensLength, b->lensLength);
    EXPECT_DOUBLE_EQ(a->frontClipDistance, b->frontClipDistance);
    EXPECT_DOUBLE_EQ(a->backClipDistance, b->backClipDistance);
    EXPECT_DOUBLE_EQ(a->snapAngle, b->snapAngle);
    EXPECT_EQ(a->snapBase, b->snapBase);
    EXPECT_EQ(text2(a->snapSpacing), text2(b->snapSpacing));
    EXPECT_EQ(text2(a->gridSpacing), text2(b->gridSpacing));
    EXPECT_EQ(a->circleZoomPercent, b->circleZoomPercent);
    EXPECT_EQ(a->frozenLayerIds, b->frozenLayerIds);
  }
  static void expectSettings(const KvDbViewportImpl* a, const KvDbViewportImpl* b) {
    EXPECT_EQ(a->statusFlags, b->statusFlags);
    EXPECT_EQ(a->clipEntityId, b->clipEntityId);
    EXPECT_EQ(a->renderMode, b->renderMode);
    EXPECT_EQ(a->ucsOrigin, b->ucsOrigin);
    EXPECT_EQ(text3(a->ucsXAxis), text3(b->ucsXAxis));
    EXPECT_EQ(text3(a->ucsYAxis), text3(b->ucsYAxis));
    EXPECT_EQ(a->ucsSavedWithViewport, b->ucsSavedWithViewport);
    EXPECT_EQ(a->plotStyleSheet, b->plotStyleSheet);
  }

  KvDbObjectId readBackDwg(KvDbObjectId source, DwgVersion version) {
    const KvArray<uint8_t> bytes = writeDwg(source, version);
    const KvDbObjectId copy = addViewport();
    readDwg(copy, bytes, version);
    return copy;
  }
  KvDbObjectId readBackDxf(KvDbObjectId source, DwgVersion version, bool binary) {
    const std::string text = writeDxf(source, version, binary);
    const KvDbObjectId copy = addViewport();
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    stream->writeBytes(text.data(), uint32_t(text.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    const KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
    loader->setStream(stream.get());
    loader->attachDatabase(database.get(), nullptr);
    loader->setVersion(version, 0);
    loader->setCurrentObjectId(copy);
    const auto filer = newDxfFiler(binary);
    filer->setController(loader.get());
    EXPECT_EQ(filer->nextGroupCode(), 0);
    EXPECT_EQ(filer->readStringValue().toAnsi(), std::string("VIEWPORT"));
    EXPECT_EQ(copy.openOrThrow(KvDb::openForWriting)->readDxf(*filer), eOk);
    return copy;
  }

  std::unique_ptr<RegAppNames> apps;
  KvDbObjectId overall, walls, doors, clip;
};

TEST_F(KvDbViewportTest, FreshViewportHasTheDocumentedDefaults) {
  const KvDbViewportPtr vp = KvDbViewport::createInstance();
  const KvDbViewportImpl* impl = vp->viewportImpl();
  EXPECT_EQ(impl->statusFlags, 0x88060u);
  EXPECT_EQ(impl->viewHeight, -1.0);
  EXPECT_EQ(text2(impl->snapSpacing), text2(KvGeVector2d(0.5, 0.5)));
  EXPECT_EQ(text2(impl->gridSpacing), text2(KvGeVector2d(0, 0)));
  EXPECT_EQ(impl->circleZoomPercent, 100);
  EXPECT_TRUE(impl->ucsSavedWithViewport);
  EXPECT_EQ(impl->fileStatus, -1);
  EXPECT_EQ(impl->fileViewportId, -1);
  EXPECT_FALSE(impl->hasStatus(KvDbViewport::kFrontClipNotAtEye));
  EXPECT_EQ(vp->dynamicClass(), kvdbBuiltinClass(KvDbBuiltinType::kViewport));
}

TEST_F(KvDbViewportTest, SettersCheckTheirRangesBeforeWriting) {
  const KvDbViewportPtr vp = open(addViewport(), KvDb::openForWriting);
  EXPECT_THROW(vp->putWidth(0.0), KvError);
  EXPECT_EQ(vp->fetchWidth(), 10.0);
  vp->putWidth(1e-50);
  EXPECT_EQ(vp->fetchWidth(), 1e-50);
  EXPECT_THROW(vp->putHeight(-1.0), KvError);
  EXPECT_THROW(vp->putViewHeight(std::nan("")), KvError);
  vp->putSnapSpacing(KvGeVector2d(1, 0));
  EXPECT_EQ(text2(vp->fetchSnapSpacing()), text2(KvGeVector2d(0.5, 0.5)));
  vp->putRenderMode(7);
  EXPECT_EQ(vp->fetchRenderMode(), 0);
  vp->putShadePlotMode(KvDbViewport::kHidden);
  EXPECT_TRUE(vp->fetchHiddenLinePlot());
  vp->putShadePlotMode(KvDbViewport::kRendered);
  EXPECT_FALSE(vp->fetchHiddenLinePlot());
  EXPECT_THROW(vp->putCustomScale(1e-10), KvError);
  EXPECT_THROW(vp->putUcs(KvGePoint3d(), KvGeVector3d(1, 0, 0), KvGeVector3d(1, 1, 0)), KvError);
  vp->viewportImpl()->ucsOrthoType = 3;
  vp->viewportImpl()->namedUcsId = walls = addLayer(u"AnyObject");
  vp->putUcs(KvGePoint3d(1, 2, 3), KvGeVector3d(2, 0, 0), KvGeVector3d(0, 3, 0));
  KvGePoint3d origin;
  KvGeVector3d x, y;
  vp->fetchUcs(origin, x, y);
  EXPECT_EQ(text3(x), text3(KvGeVector3d(1, 0, 0)));
  EXPECT_EQ(text3(y), text3(KvGeVector3d(0, 1, 0)));
  EXPECT_EQ(vp->viewportImpl()->ucsOrthoType, 0);
  EXPECT_TRUE(vp->fetchNamedUcsId().isNull());
  vp->enableFrontClipAtEye();
  EXPECT_TRUE(vp->fetchFrontClipAtEye());
  vp->disableFrontClipAtEye();
  EXPECT_FALSE(vp->fetchFrontClipAtEye());
  vp->putGridBoundToLimits(false);
  EXPECT_TRUE(vp->viewportImpl()->hasStatus(KvDbViewport::kGridBeyondLimits));
}

// A value out of range is refused before the write check: on a viewport open for read the
// setter reports the value, not the access, and a too small snap spacing is ignored outright.
TEST_F(KvDbViewportTest, RangeChecksComeBeforeTheWriteCheck) {
  const KvDbObjectId id = addViewport();
  const KvDbViewportPtr vp = open(id);
  const struct {
    const char* what;
    std::function<void()> call;
    KvResult expected;
  } cases[] = {
      {"width 0", [&] { vp->putWidth(0); }, eInvalidInput},
      {"height 0", [&] { vp->putHeight(0); }, eInvalidInput},
      {"view height 0", [&] { vp->putViewHeight(0); }, eInvalidInput},
      {"custom scale 0", [&] { vp->putCustomScale(0); }, eInvalidInput},
      {"crossing axes",
       [&] { vp->putUcs(KvGePoint3d(), KvGeVector3d(1, 0, 0), KvGeVector3d(1, 1, 0)); },
       eInvalidAxis},
      {"snap spacing 0", [&] { vp->putSnapSpacing(KvGeVector2d(1, 0)); }, eOk},
  };
  for (const auto& c : cases) EXPECT_EQ(errorRaisedBy(c.call), c.expected) << c.what;
  EXPECT_NE(errorRaisedBy([&] { vp->putWidth(5); }), eOk) << "a good value needs write access";
  EXPECT_EQ(vp->fetchWidth(), 10.0);
}

// Layers are frozen by id; thawing empties the list.
TEST_F(KvDbViewportTest, FrozenLayersAreFoundByIdAndThawedTogether) {
  const KvDbObjectId frozen = addLayer(u"Frozen");
  const KvDbObjectId thawed = addLayer(u"Thawed");
  const KvDbViewportPtr vp = open(addViewport(), KvDb::openForWriting);
  vp->viewportImpl()->frozenLayerIds = KvArray<KvDbObjectId>{frozen};
  EXPECT_TRUE(vp->isLayerFrozen(frozen));
  EXPECT_FALSE(vp->isLayerFrozen(thawed));
  vp->thawAllLayers();
  EXPECT_FALSE(vp->isLayerFrozen(frozen));
  EXPECT_TRUE(vp->viewportImpl()->frozenLayerIds.isEmpty());
}

// A viewport is displayed while it is on and in its layout's list; switched on outside any
// layout's list it waits for the layout (pendingLayoutUpdate), and switching it on again changes
// nothing.
TEST_F(KvDbViewportTest, ADisplayedViewportIsOnAndListedByItsLayout) {
  const KvDbObjectId listed = addViewport();
  EXPECT_TRUE(open(listed)->isDisplayed());
  open(listed, KvDb::openForWriting)->setOff();
  EXPECT_FALSE(open(listed)->isDisplayed());
  open(listed, KvDb::openForWriting)->setOn();
  EXPECT_TRUE(open(listed)->isDisplayed());
  EXPECT_FALSE(implOf(listed)->pendingLayoutUpdate);

  const KvDbViewportPtr loose = KvDbViewport::createInstance();
  loose->viewportImpl()->putStatus(KvDbViewport::kViewportOff, true);
  loose->setOn();
  EXPECT_FALSE(loose->isDisplayed()) << "no layout lists it";
  EXPECT_TRUE(loose->viewportImpl()->pendingLayoutUpdate);
  loose->viewportImpl()->pendingLayoutUpdate = false;
  loose->setOn();
  EXPECT_FALSE(loose->viewportImpl()->pendingLayoutUpdate) << "an on viewport is left alone";
}

// An orthographic UCS holds while it refers to the base UCS of where the viewport stands: paper
// space's for the overall viewport and a switched-off one, model space's for the others.
TEST_F(KvDbViewportTest, AnOrthographicUcsHoldsOverTheBaseOfItsSpace) {
  const KvDbObjectId paperBase = addLayer(u"PaperBase");
  const KvDbObjectId modelBase = addLayer(u"ModelBase");
  database->databaseImpl()->header_.vars.PUCSBASE = paperBase;
  database->databaseImpl()->header_.vars.UCSBASE = modelBase;
  const KvDbObjectId overall = addViewport();
  const KvDbObjectId floating = addViewport(2, 2, 1, 1);
  const struct {
    const char* what;
    KvDbObjectId viewport;
    bool off;
    int32_t type;
    KvDbObjectId base;
    bool expected;
  } cases[] = {
      {"floating over model space", floating, false, 3, modelBase, true},
      {"floating over paper space", floating, false, 3, paperBase, false},
      {"switched off over paper space", floating, true, 3, paperBase, true},
      {"overall over paper space", overall, false, 2, paperBase, true},
      {"overall over model space", overall, false, 2, modelBase, false},
      {"not orthographic", floating, false, 0, modelBase, false},
      {"type out of range", floating, false, 7, modelBase, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      const KvDbViewportPtr vp = open(c.viewport, KvDb::openForWriting);
      if (c.off)
        vp->setOff();
      else
        vp->setOn();
      vp->viewportImpl()->ucsOrthoType = c.type;
      vp->viewportImpl()->ucsBaseId = c.base;
    }
    int32_t type = -1;
    EXPECT_EQ(open(c.viewport)->isUcsOrthographic(type, nullptr), c.expected);
    EXPECT_EQ(type, c.type);
  }
}

// The database's defaults give a new viewport the snap and grid spacing of the drawing's units
// and, unless it has a visual style, the drawing's "2dWireframe".
TEST_F(KvDbViewportTest, DatabaseDefaultsGiveSpacingByMeasurementAndTheWireframeStyle) {
  const KvDbObjectId wireframe = KvDbDictionary::cast(
      database->visualStyleDictionaryId(true).openOrThrow().get())->idFor(KvString(u"2dWireframe"));
  ASSERT_FALSE(wireframe.isNull());
  const KvDbObjectId own = addLayer(u"NotAStyle");
  const struct {
    int16_t measurement;
    KvDbObjectId style;
    double spacing;
    KvDbObjectId expectedStyle;
  } cases[] = {{0, KvDbObjectId(), 0.5, wireframe},
               {1, KvDbObjectId(), 10.0, wireframe},
               {1, own, 10.0, own}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.measurement);
    database->assignMEASUREMENT(c.measurement);
    const KvDbViewportPtr vp = KvDbViewport::createInstance();
    vp->viewportImpl()->visualStyleId = c.style;
    vp->applyDatabaseDefaults(database.get());
    EXPECT_EQ(text2(vp->viewportImpl()->snapSpacing), text2(KvGeVector2d(c.spacing, c.spacing)));
    EXPECT_EQ(text2(vp->viewportImpl()->gridSpacing), text2(KvGeVector2d(c.spacing, c.spacing)));
    EXPECT_EQ(vp->viewportImpl()->visualStyleId, c.expectedStyle);
  }
}

TEST_F(KvDbViewportTest, StandardScalesFollowTheTable) {
  const KvDbViewportPtr vp = open(addViewport(0, 0, 10, 10), KvDb::openForWriting);
  const struct {
    double viewHeight;
    int16_t code;
  } reads[] = {{10, 2}, {40, 4}, {160, 8}, {5, 14}, {15360, 19}, {120, 30}, {33, 1}};
  for (const auto& c : reads) {
    vp->viewportImpl()->viewHeight = c.viewHeight;
    EXPECT_EQ(vp->fetchStandardScale(), c.code) << c.viewHeight;
  }
  const struct {
    int16_t code;
    double viewHeight;
  } writes[] = {{2, 10}, {3, 20}, {31, 80}, {18, 0.1}, {34, 10}};
  for (const auto& c : writes) {
    vp->putStandardScale(c.code);
    EXPECT_DOUBLE_EQ(vp->fetchViewHeight(), c.viewHeight) << c.code;
  }
  vp->putStandardScale(1);
  EXPECT_DOUBLE_EQ(vp->fetchViewHeight(), 10);
  EXPECT_THROW(vp->putStandardScale(35), KvError);
  EXPECT_THROW(vp->putStandardScale(-1), KvError);
  vp->putCustomScale(0.5);
  EXPECT_DOUBLE_EQ(vp->fetchViewHeight(), 20);
  EXPECT_DOUBLE_EQ(vp->fetchCustomScale(), 0.5);
}

// Each status bit has its own pair of setters and its getter; the inverted ones read and set
// the bit the other way round, and no setter touches another bit.
TEST_F(KvDbViewportTest, EachStatusBitHasItsOwnSettersAndGetter) {
  using Vp = KvDbViewport;
  const struct {
    const char* name;
    uint32_t bit;
    std::function<void(Vp*)> on, off;
    std::function<bool(const Vp*)> fetch;
    bool inverted;  // "on" clears the bit, and the getter is true when it is clear
  } cases[] = {
      {"perspective", Vp::kPerspectiveView, &Vp::enablePerspective, &Vp::disablePerspective,
       &Vp::fetchPerspective, false},
      {"front clip", Vp::kFrontClipOn, &Vp::enableFrontClip, &Vp::disableFrontClip,
       &Vp::fetchFrontClipOn, false},
      {"back clip", Vp::kBackClipOn, &Vp::enableBackClip, &Vp::disableBackClip,
       &Vp::fetchBackClipOn, false},
      {"UCS follow", Vp::kUcsFollow, &Vp::enableUcsFollow, &Vp::disableUcsFollow,
       &Vp::fetchUcsFollow, false},
      {"front clip at eye", Vp::kFrontClipNotAtEye, &Vp::enableFrontClipAtEye,
       &Vp::disableFrontClipAtEye, &Vp::fetchFrontClipAtEye, true},
      {"UCS icon", Vp::kUcsIconVisible, &Vp::showUcsIcon, &Vp::hideUcsIcon,
       &Vp::fetchUcsIconVisible, false},
      {"UCS icon at origin", Vp::kUcsIconAtOrigin, &Vp::enableUcsIconAtOrigin,
       &Vp::disableUcsIconAtOrigin, &Vp::fetchUcsIconAtOrigin, false},
      {"fast zoom", Vp::kFastZoom, &Vp::enableFastZoom, &Vp::disableFastZoom,
       &Vp::fetchFastZoom, false},
      {"snap", Vp::kSnapOn, &Vp::enableSnap, &Vp::disableSnap, &Vp::fetchSnapOn, false},
      {"isometric snap", Vp::kIsometricSnap, &Vp::enableIsometricSnap,
       &Vp::disableIsometricSnap, &Vp::fetchSnapIsometric, false},
      {"grid", Vp::kGridOn, &Vp::enableGrid, &Vp::disableGrid, &Vp::fetchGridOn, false},
      {"hidden line plot", Vp::kHiddenLinePlot, &Vp::enableHiddenLinePlot,
       &Vp::disableHiddenLinePlot, &Vp::fetchHiddenLinePlot, false},
      {"locked", Vp::kDisplayLocked, &Vp::enableLocked, &Vp::disableLocked, &Vp::fetchLocked,
       false},
      {"grid bound to limits", Vp::kGridBeyondLimits,
       [](Vp* v) { v->putGridBoundToLimits(true); }, [](Vp* v) { v->putGridBoundToLimits(false); },
       &Vp::fetchGridBoundToLimits, true},
      {"adaptive grid", Vp::kAdaptiveGrid, [](Vp* v) { v->putGridAdaptive(true); },
       [](Vp* v) { v->putGridAdaptive(false); }, &Vp::fetchGridAdaptive, false},
      {"subdivision restricted", Vp::kGridSubdivision,
       [](Vp* v) { v->putGridSubdivisionRestricted(true); },
       [](Vp* v) { v->putGridSubdivisionRestricted(false); },
       &Vp::fetchGridSubdivisionRestricted, true},
      {"grid follows", Vp::kGridFollowsWorkplane, [](Vp* v) { v->putGridFollow(true); },
       [](Vp* v) { v->putGridFollow(false); }, &Vp::fetchGridFollow, false},
  };
  const KvDbViewportPtr vp = open(addViewport(), KvDb::openForWriting);
  uint32_t& status = vp->viewportImpl()->statusFlags;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool on : {true, false}) {
      const uint32_t others = on ? 0x55555555u : 0xAAAAAAAAu;
      status = (others & ~c.bit) | (on == c.inverted ? c.bit : 0u);
      (on ? c.on : c.off)(vp.get());
      EXPECT_EQ(status & ~c.bit, others & ~c.bit) << "another bit changed";
      EXPECT_EQ((status & c.bit) != 0, on != c.inverted);
      EXPECT_EQ(c.fetch(vp.get()), on);
    }
  }
}

TEST_F(KvDbViewportTest, EveryStandardScaleCodeSetsTheViewHeightByItsRatio) {
  const double ratios[] = {1,      1.0 / 2,   1.0 / 4,   1.0 / 5,   1.0 / 8,   1.0 / 10,
                           1.0 / 16, 1.0 / 20, 1.0 / 30, 1.0 / 40, 1.0 / 50, 1.0 / 100,
                           2,        4,        8,        10,       100,      1.0 / 1536,
                           1.0 / 768, 1.0 / 384, 1.0 / 192, 1.0 / 128, 1.0 / 96, 1.0 / 64,
                           1.0 / 48, 1.0 / 32, 1.0 / 24, 1.0 / 16, 1.0 / 12, 1.0 / 8,
                           1.0 / 4,  1.0 / 2,  1};
  const KvDbViewportPtr vp = open(addViewport(0, 0, 10, 6), KvDb::openForWriting);
  for (int16_t code = 2; code <= 34; ++code) {
    SCOPED_TRACE(code);
    vp->putStandardScale(code);
    EXPECT_DOUBLE_EQ(vp->fetchViewHeight(), 6 / ratios[code - 2]);
    // Reading back names the first code of that ratio, never one of the repeated ones.
    const int16_t read = vp->fetchStandardScale();
    EXPECT_DOUBLE_EQ(ratios[read - 2], ratios[code - 2]);
    EXPECT_TRUE(read <= 28 || read == 30) << read;
  }
  // A height of 0 gives a custom scale of 0 whatever the view height.
  vp->viewportImpl()->height = 0;
  EXPECT_EQ(vp->fetchCustomScale(), 0.0);
}

TEST_F(KvDbViewportTest, FrozenLayersOfErasedLayersAreKeptButNotListed) {
  const KvDbObjectId kept = addLayer(u"Kept");
  const KvDbObjectId gone = addLayer(u"Gone");
  const KvDbObjectId viewport = addViewport();
  open(viewport, KvDb::openForWriting)->viewportImpl()->frozenLayerIds =
      KvArray<KvDbObjectId>{gone, kept};
  gone.openOrThrow(KvDb::openForWriting)->setErased(true);
  KvArray<KvDbObjectId> listed;
  listed.pushBack(KvDbObjectId());
  open(viewport)->fetchFrozenLayers(listed);
  EXPECT_EQ(std::vector<KvDbObjectId>(listed.begin(), listed.end()),
            (std::vector<KvDbObjectId>{KvDbObjectId(), kept}));
  EXPECT_EQ(implOf(viewport)->frozenLayerIds.length(), 2);
  EXPECT_TRUE(open(viewport)->isLayerFrozen(gone));
}

// Reading needs the viewport open; the view link is set with read access alone.
TEST_F(KvDbViewportTest, GettersNeedTheViewportOpenAndTheViewLinkOnlyReadAccess) {
  const KvDbObjectId id = addViewport();
  const KvDbViewportPtr reading = open(id);
  KvGsViewVisibility* none = nullptr;
  EXPECT_EQ(errorRaisedBy([&] { reading->putGsView(none); }), eOk);
  KvDbViewport* viewport = reading.get();
  KvDbObjectImpl::of(viewport)->applyOpenMode(KvDb::kNotOpen);
  struct Reopen {
    KvDbObjectImpl* impl;
    ~Reopen() { impl->applyOpenMode(KvDb::openForReading); }
  } reopen{KvDbObjectImpl::of(viewport)};
  const std::function<void()> getters[] = {
      [&] { viewport->fetchWidth(); },       [&] { viewport->fetchCenterPoint(); },
      [&] { viewport->fetchViewHeight(); },  [&] { viewport->fetchSnapSpacing(); },
      [&] { viewport->fetchPerspective(); }, [&] { viewport->fetchStandardScale(); },
  };
  for (size_t i = 0; i < std::size(getters); ++i)
    EXPECT_EQ(errorRaisedBy(getters[i]), eNotOpenForRead) << i;
}

// A viewport closed for the first time without a visual style takes the drawing's
// "2dWireframe"; one that has a style keeps it.
TEST_F(KvDbViewportTest, TheFirstCloseGivesAViewportWithoutStyleTheWireframe) {
  const KvDbObjectId wireframe = KvDbDictionary::cast(
      database->visualStyleDictionaryId(true).openOrThrow().get())->idFor(KvString(u"2dWireframe"));
  ASSERT_FALSE(wireframe.isNull());
  const KvDbObjectId own = addLayer(u"NotAStyle");
  for (const KvDbObjectId style : {KvDbObjectId(), own}) {
    SCOPED_TRACE(style.isNull() ? "without a style" : "with a style");
    KvDbObjectId id;
    {
      const KvDbViewportPtr vp = KvDbViewport::createInstance();
      vp->putWidth(2);
      vp->putHeight(2);
      vp->viewportImpl()->visualStyleId = style;
      id = KvDbBlockTableRecord::query(paperBlock().openOrThrow(KvDb::openForWriting).get())
               ->addEntity(vp.get());
      ASSERT_EQ(vp->viewportImpl()->visualStyleId, style) << "not set before the close";
    }
    EXPECT_EQ(implOf(id)->visualStyleId, style.isNull() ? wireframe : own);
  }
  // Defaults need a drawing: the given one or the viewport's own.
  EXPECT_EQ(errorRaisedBy([] { KvDbViewport::createInstance()->onApplyDatabaseDefaults(nullptr); }),
            eNoDatabase);
}

TEST_F(KvDbViewportTest, LayoutListsTheViewportsInTheOrderTheyWereClosed) {
  const KvDbObjectId first = addViewport(5, 4, 10, 8);
  const KvDbObjectId second = addViewport(2, 2, 1, 1);
  const KvDbObjectId third = addViewport(7, 2, 1, 1);
  KvDbLayoutPtr layout = openLayout(layoutNamed(u"Layout1"));
  EXPECT_EQ(layout->viewportIdArray(), (KvArray<KvDbObjectId>{first, second, third}));
  layout = nullptr;
  EXPECT_TRUE(open(first)->isOverallPaperViewport());
  EXPECT_FALSE(open(second)->isOverallPaperViewport());
  EXPECT_EQ(open(third)->positionInLayout(true), 3);
  EXPECT_EQ(open(second)->viewportNumber(), 2);
  EXPECT_EQ(open(first)->activeNumber(), 1);
  EXPECT_EQ(open(third)->activeNumber(), 3);

  database->assignMAXACTVP(2);
  EXPECT_EQ(open(third)->activeNumber(), -1);
  open(second, KvDb::openForWriting)->setOff();
  EXPECT_EQ(open(second)->viewportNumber(), -1);
  EXPECT_EQ(open(second)->activeNumber(), 0);
  EXPECT_EQ(open(third)->activeNumber(), 2);
  open(first, KvDb::openForWriting)->setOff();
  EXPECT_EQ(open(first)->viewportNumber(), 1);

  // A viewport of the model space belongs to no layout.
  const KvDbObjectId model = addViewport(modelBlock(), 0, 0, 1, 1);
  EXPECT_FALSE(open(model)->isOverallPaperViewport());
  EXPECT_EQ(open(model)->positionInLayout(false), -1);
}

// An erased viewport stays in the layout's list: counting it or not moves the later ones.
TEST_F(KvDbViewportTest, PositionsCountErasedViewportsOnlyWhenAskedNotToSkipThem) {
  const KvDbObjectId first = addViewport(5, 4, 10, 8);
  const KvDbObjectId second = addViewport(2, 2, 1, 1);
  const KvDbObjectId third = addViewport(7, 2, 1, 1);
  openLayout(layoutNamed(u"Layout1"))->viewportIdArray();
  second.openOrThrow(KvDb::openForWriting)->setErased(true);
  EXPECT_EQ(open(first)->positionInLayout(true), 1);
  EXPECT_EQ(open(third)->positionInLayout(true), 2);
  EXPECT_EQ(open(third)->positionInLayout(false), 3);
}

TEST_F(KvDbViewportTest, ExtentsAndTransformationMoveTheFrameOnly) {
  const KvDbObjectId id = addViewport(5, 5, 4, 2);
  KvDbViewportPtr vp = open(id, KvDb::openForWriting);
  vp->viewportImpl()->centerPoint.z = 7;
  vp->putViewHeight(30);
  KvGeExtents3d box;
  ASSERT_EQ(vp->geometricExtents(box), eOk);
  EXPECT_EQ(box.minPoint, KvGePoint3d(3, 4, 7));
  EXPECT_EQ(box.maxPoint, KvGePoint3d(7, 6, 7));

  const struct {
    KvGeMatrix3d matrix;
    KvResult result;
    KvGePoint3d center;
    double width, height;
  } cases[] = {
      {KvGeMatrix3d::uniformScaleMatrix(2.0), eOk, {10, 10, 14}, 8, 4},
      {KvGeMatrix3d::rotationMatrix(M_PI / 2, KvGeVector3d::kZAxis), eOk, {-5, 5, 7}, 4, 2},
      {KvGeMatrix3d::scaleMatrix(KvGeScale3d(1, 0, 1)), eInvalidInput, {5, 5, 7}, 4, 2},
  };
  for (const auto& c : cases) {
    vp->viewportImpl()->centerPoint = KvGePoint3d(5, 5, 7);
    vp->viewportImpl()->width = 4;
    vp->viewportImpl()->height = 2;
    EXPECT_EQ(vp->transformBy(c.matrix), c.result);
    EXPECT_TRUE(vp->fetchCenterPoint().isEqualTo(c.center)) << vp->fetchCenterPoint().x;
    EXPECT_NEAR(vp->fetchWidth(), c.width, 1e-12);
    EXPECT_NEAR(vp->fetchHeight(), c.height, 1e-12);
    EXPECT_EQ(vp->fetchViewHeight(), 30);
  }
  vp->viewportImpl()->width = -4;
  EXPECT_EQ(vp->geometricExtents(box), eNullExtents);
}

// The frame is drawn as an unfilled continuous outline of no width, in paper space at z 0; the
// sheet's own viewport and a viewport whose clip entity shows its outline draw nothing.
TEST_F(KvDbViewportTest, FrameIsAThinContinuousOutlineUnlessSomethingElseShowsIt) {
  const KvDbObjectId overall = addViewport(10, 10, 20, 20);
  const KvDbObjectId floating = addViewport(5, 5, 4, 2);
  const KvDbObjectId clip = addViewport(modelBlock(), 0, 0, 1, 1);
  implOf(floating)->centerPoint.z = 7;
  const std::vector<KvGePoint3d> frame = {{3, 4, 0}, {3, 6, 0}, {7, 6, 0}, {7, 4, 0}};
  const struct {
    const char* what;
    KvDbObjectId viewport;
    bool clipOn;
    KvDbObjectId clipEntity;
    bool draws;
  } cases[] = {
      {"floating", floating, false, KvDbObjectId(), true},
      {"overall", overall, false, KvDbObjectId(), false},
      {"clipped by a loadable entity", floating, true, clip, false},
      {"clip entity kept but clipping off", floating, false, clip, true},
      {"clipping on without an entity", floating, true, KvDbObjectId(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KvDbViewportImpl* impl = implOf(c.viewport);
    impl->putStatus(KvDbViewport::kNonRectClipOn, c.clipOn);
    impl->clipEntityId = c.clipEntity;
    KvRecordingWorldDraw draw(KvDbPoint::kStandardDisplay);
    draw.recordedTraits().sink->recordPolygons = true;
    EXPECT_TRUE(open(c.viewport)->drawWorld(&draw));
    if (!c.draws) {
      EXPECT_TRUE(draw.primitives().empty());
      continue;
    }
    ASSERT_EQ(draw.primitives().size(), 1u);
    const KvRecordedPrimitive& polygon = draw.primitives()[0];
    EXPECT_EQ(polygon.kind, "polygon");
    EXPECT_EQ(polygon.points, frame);
    EXPECT_EQ(polygon.fillType, 2);
    EXPECT_EQ(polygon.lineWeight, 0);
    EXPECT_EQ(draw.recordedTraits().lineType, database->continuousLinetypeId().stub());
  }
}

// A sheet's extents are those of what is on it: its own viewport frames the sheet and stays
// out, a floating viewport counts with its frame.
TEST_F(KvDbViewportTest, TheSheetsOwnViewportStaysOutOfTheSheetsExtents) {
  addViewport(0, 0, 100, 100);
  addViewport(5, 5, 4, 2);
  KvGeExtents3d box;
  const auto sheet = KvDbBlockTableRecord::query(paperBlock().openOrThrow().get());
  ASSERT_EQ(sheet->geometricExtents(box), eOk);
  EXPECT_EQ(box.minPoint, KvGePoint3d(3, 4, 0));
  EXPECT_EQ(box.maxPoint, KvGePoint3d(7, 6, 0));
}

TEST_F(KvDbViewportTest, DwgRecordsOfEveryVersionKeepTheFieldsTheyCarry) {
  const KvDbObjectId source = richViewport();
  // An erased layer is left out of files.
  const KvDbObjectId gone = addLayer(u"Gone");
  open(source, KvDb::openForWriting)->addFrozenLayers(KvArray<KvDbObjectId>{gone});
  gone.openOrThrow(KvDb::openForWriting)->setErased(true);
  for (const DwgVersion version :
       {KvDb::kDwgAC1012, KvDb::kDwgAC1014, KvDb::kDwgAC1015, KvDb::kDwgAC1018, KvDb::kDwgAC1021,
        KvDb::kDwgAC1024, KvDb::kDwgAC1027, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(kvdbDwgVersionString(version));
    const KvDbObjectId copy = readBackDwg(source, version);
    const KvDbViewportImpl* a = implOf(source);
    const KvDbViewportImpl* b = implOf(copy);
    expectOutline(a, b);
    if (version <= KvDb::kDwgAC1014) {
      // The outline only: the rest travels in the MVIEW data.
      EXPECT_TRUE(b->frozenLayerIds.isEmpty());
      EXPECT_NE(b->statusFlags, a->statusFlags);
      continue;
    }
    EXPECT_EQ(b->frozenLayerIds, (KvArray<KvDbObjectId>{walls, doors}));
    EXPECT_EQ(text2(b->snapSpacing), text2(a->snapSpacing));
    EXPECT_EQ(b->viewCenter, a->viewCenter);
    EXPECT_EQ(b->target, a->target);
    EXPECT_DOUBLE_EQ(b->viewHeight, a->viewHeight);
    EXPECT_DOUBLE_EQ(b->snapAngle, a->snapAngle);
    expectSettings(a, b);
    EXPECT_EQ(b->shadePlotMode, version >= KvDb::kDwgAC1018 ? a->shadePlotMode : 0);
    EXPECT_EQ(b->gridMajor, version >= KvDb::kDwgAC1021 ? 7 : 5);
    EXPECT_EQ(b->defaultLightingOn, version < KvDb::kDwgAC1021);
    EXPECT_EQ(b->brightness, version >= KvDb::kDwgAC1021 ? 0.5 : 0.0);
  }
}

// The rows of the record by the filer's version number, the pre-releases included.
TEST_F(KvDbViewportTest, DwgRowsFollowTheVersionNumber) {
  const KvDbObjectId source = richViewport();
  const struct {
    DwgVersion version;
    bool snap;        // snap angle and snap base
    bool gridMajor;   // and the rows of the 2007 format
    bool shadePlot;
  } cases[] = {{KvDb::kDwgAC1500, true, false, false},   {KvDb::kDwgAC1015, true, false, false},
               {KvDb::kDwgAC1018Early, true, false, true},    {KvDb::kDwgAC1018, true, false, true},
               {KvDb::kDwgAC701a, false, true, true},    {KvDb::kDwgAC1021, true, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.version));
    const KvDbObjectId copy = readBackDwg(source, c.version);
    const KvDbViewportImpl* a = implOf(source);
    const KvDbViewportImpl* b = implOf(copy);
    EXPECT_EQ(b->viewCenter, a->viewCenter);
    EXPECT_EQ(b->frozenLayerIds, (KvArray<KvDbObjectId>{walls, doors}));
    EXPECT_EQ(b->snapAngle, c.snap ? a->snapAngle : 0.0);
    EXPECT_EQ(b->snapBase, c.snap ? a->snapBase : KvGePoint2d());
    EXPECT_EQ(text2(b->gridSpacing), text2(a->gridSpacing));
    EXPECT_EQ(b->gridMajor, c.gridMajor ? 7 : 5);
    EXPECT_EQ(b->brightness, c.gridMajor ? 0.5 : 0.0);
    EXPECT_EQ(b->shadePlotMode, c.shadePlot ? a->shadePlotMode : 0);
    expectSettings(a, b);
  }
}

namespace {
// A copy filer that writes the fields and notes which of the given ids goes out by which kind of
// reference (or is only announced).
class ReferenceKindFiler : public KvFlatFiler {
 public:
  void writeHardOwnerRef(const KvDbObjectId& id) override { note(id, "hard owner"); }
  void writeSoftOwnerRef(const KvDbObjectId& id) override { note(id, "soft owner"); }
  void writeSoftPointerRef(const KvDbObjectId& id) override { note(id, "soft pointer"); }
  void writeHardPointerRef(const KvDbObjectId& id) override { note(id, "hard pointer"); }
  void addReference(const KvDbObjectId& id, KvDb::ReferenceKind kind) override {
    note(id, "announced " + std::to_string(int(kind)));
  }
  void note(const KvDbObjectId& id, const std::string& kind) {
    for (const auto& [name, watched] : names)
      if (!id.isNull() && id == watched) kinds.push_back(name + ": " + kind);
  }
  std::vector<std::pair<std::string, KvDbObjectId>> names;
  std::vector<std::string> kinds;
};
}  // namespace

TEST_F(KvDbViewportTest, EachReferenceGoesOutByItsKindForTheVersion) {
  const KvDbObjectId id = richViewport();
  KvDbViewportImpl* impl = implOf(id);
  impl->vxRecordId = addLayer(u"Vx");
  impl->namedUcsId = addLayer(u"Named");
  impl->ucsBaseId = addLayer(u"Base");
  impl->backgroundId = addLayer(u"Background");
  impl->visualStyleId = addLayer(u"Style");
  impl->shadePlotId = addLayer(u"Shade");
  const KvDbObjectId sun =
      open(id, KvDb::openForWriting)->putSun(KvDbXrecord::createInstance().get());
  const struct {
    DwgVersion version;
    std::vector<std::string> kinds;
  } cases[] = {
      {KvDb::kDwgAC1014, {"vx: hard pointer", "sun: announced 3"}},
      {KvDb::kDwgAC1015,
       {"walls: hard pointer", "doors: hard pointer", "clip: hard pointer", "vx: hard pointer",
        "named: hard pointer", "base: hard pointer", "sun: announced 3"}},
      {KvDb::kDwgAC1018,
       {"walls: soft pointer", "doors: soft pointer", "clip: hard pointer", "named: hard pointer",
        "base: hard pointer", "sun: announced 3"}},
      {KvDb::kDwgAC1021,
       {"walls: soft pointer", "doors: soft pointer", "clip: hard pointer", "named: hard pointer",
        "base: hard pointer", "background: soft pointer", "style: hard pointer",
        "shade: soft pointer", "sun: hard owner"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.version));
    std::vector<uint8_t> bytes(8192, 0);
    const KvSmartPtr<KvFlatMemStream> stream =
        KvFlatMemStream::createNew(bytes.data(), bytes.size(), 0);
    KvStaticRxObject<ReferenceKindFiler> filer;
    filer.attachStream(stream.get(), c.version);
    filer.names = {{"walls", walls},
                   {"doors", doors},
                   {"clip", clip},
                   {"vx", impl->vxRecordId},
                   {"named", impl->namedUcsId},
                   {"base", impl->ucsBaseId},
                   {"background", impl->backgroundId},
                   {"style", impl->visualStyleId},
                   {"shade", impl->shadePlotId},
                   {"sun", sun}};
    open(id)->writeDwgFields(filer);
    EXPECT_EQ(filer.kinds, c.kinds);
  }
}

TEST_F(KvDbViewportTest, RenderModeOutsideTheTableReadsAsZero) {
  const KvDbObjectId source = addViewport();
  implOf(source)->renderMode = 9;
  EXPECT_EQ(implOf(readBackDwg(source, KvDb::kDwgAC1032))->renderMode, 0);
  for (const bool binary : {false, true})
    EXPECT_EQ(implOf(readBackDxf(source, KvDb::kDwgAC1032, binary))->renderMode, 0) << binary;
}

// Release 14 records carry the VX record only for a viewport of the active paper space.
TEST_F(KvDbViewportTest, OldRecordsNameTheVxRecordOnlyInTheActivePaperSpace) {
  const KvDbObjectId vx = addLayer(u"StandsForTheVxRecord");
  const KvDbObjectId inPaper = addViewport();
  const KvDbObjectId elsewhere = addViewport(modelBlock(), 1, 1, 2, 2);
  for (const KvDbObjectId id : {inPaper, elsewhere}) implOf(id)->vxRecordId = vx;
  for (const DwgVersion version : {KvDb::kDwgAC1014, KvDb::kDwgAC1015}) {
    SCOPED_TRACE(int(version));
    EXPECT_EQ(implOf(readBackDwg(inPaper, version))->vxRecordId, vx);
    EXPECT_EQ(implOf(readBackDwg(elsewhere, version))->vxRecordId, KvDbObjectId());
  }
}

// Before the 2007 format no row refers to the sun; the writer still hands it to the file.
TEST_F(KvDbViewportTest, OlderRecordsStillQueueTheSunForWriting) {
  const KvDbObjectId id = addViewport();
  const KvDbObjectId sun = open(id, KvDb::openForWriting)->putSun(KvDbXrecord::createInstance().get());
  ASSERT_FALSE(sun.isNull());
  for (const DwgVersion version :
       {KvDb::kDwgAC1012, KvDb::kDwgAC1014, KvDb::kDwgAC1015, KvDb::kDwgAC1018, KvDb::kDwgAC1021}) {
    SCOPED_TRACE(int(version));
    const KvSmartPtr<KvEntitiesTestController> controller = KvEntitiesTestController::create();
    controller->attachDatabase(database.get(), nullptr);
    controller->setVersion(version, 0);
    KvStaticRxObject<KvDwgFileStream> out;
    out.setController(controller.get());
    out.setCurrentObject(id);
    KvArray<uint8_t> bytes;
    out.attachForWrite(bytes);
    id.openOrThrow()->writeToDwgFiler(out);
    out.finishWrite();
    size_t sunQueued = 0;
    for (const KvDbTypedId& queued : controller->queuedReferences())
      if (queued.id == sun) ++sunQueued;
    EXPECT_EQ(sunQueued, 1u);
  }
}

TEST_F(KvDbViewportTest, CopyFilerKeepsNullAndErasedFrozenLayers) {
  const KvDbObjectId source = addViewport();
  const KvDbObjectId layer = addLayer(u"Gone");
  KvDbViewportImpl* impl = open(source, KvDb::openForWriting)->viewportImpl();
  impl->frozenLayerIds = KvArray<KvDbObjectId>{KvDbObjectId(), layer};
  layer.openOrThrow(KvDb::openForWriting)->setErased(true);
  KvArray<uint8_t> bytes;
  {
    KvStaticRxObject<KvDwgStream> out;
    out.attachForWrite(bytes);
    source.openOrThrow()->writeToDwgFiler(out);
    out.finishWrite();
  }
  const KvDbObjectId copy = addViewport();
  KvStaticRxObject<KvDwgStream> in;
  in.attachArrayForRead(bytes);
  copy.openOrThrow(KvDb::openForWriting)->readFromDwgFiler(in);
  EXPECT_EQ(implOf(copy)->frozenLayerIds, (KvArray<KvDbObjectId>{KvDbObjectId(), layer}));
}

TEST_F(KvDbViewportTest, DxfRecordsOfEveryVersionAndEncodingKeepTheFieldsTheyCarry) {
  const KvDbObjectId source = richViewport();
  for (const bool binary : {false, true}) {
    for (const DwgVersion version :
         {KvDb::kDwgAC1009, KvDb::kDwgAC1012, KvDb::kDwgAC1014, KvDb::kDwgAC1015, KvDb::kDwgAC1018,
          KvDb::kDwgAC1021, KvDb::kDwgAC1024, KvDb::kDwgAC1027, KvDb::kDwgAC1032}) {
      SCOPED_TRACE(std::string(kvdbDwgVersionString(version)) + (binary ? " binary" : " ascii"));
      const KvDbObjectId copy = readBackDxf(source, version, binary);
      const KvDbViewportImpl* a = implOf(source);
      const KvDbViewportImpl* b = implOf(copy);
      expectOutline(a, b);
      // Switched off: status 0 in the file, or the status word itself.
      EXPECT_TRUE(b->hasStatus(KvDbViewport::kViewportOff));
      EXPECT_EQ(b->fileViewportId, -1);
      if (version <= KvDb::kDwgAC1014) continue;
      expectView(a, b);
      expectSettings(a, b);
      EXPECT_EQ(b->shadePlotMode, version >= KvDb::kDwgAC1018 ? a->shadePlotMode : 0);
      EXPECT_EQ(b->gridMajor, version >= KvDb::kDwgAC1021 ? 7 : 5);
    }
  }
}

TEST_F(KvDbViewportTest, DxfGroupsFollowTheVersion) {
  const KvDbObjectId source = richViewport();
  const auto codesOf = [&](DwgVersion version) {
    std::vector<int> codes;
    for (const auto& [code, value] : dxfGroupsOf(writeDxf(source, version, false)))
      codes.push_back(code);
    return codes;
  };
  const auto has = [](const std::vector<int>& codes, int code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
  };
  const std::vector<int> r2000 = codesOf(KvDb::kDwgAC1015);
  EXPECT_TRUE(has(r2000, 341));
  EXPECT_FALSE(has(r2000, 331));
  EXPECT_FALSE(has(r2000, 68));  // switched off: status 0 is left out
  EXPECT_FALSE(has(r2000, 170));
  const std::vector<int> r2004 = codesOf(KvDb::kDwgAC1018);
  EXPECT_TRUE(has(r2004, 331));
  EXPECT_TRUE(has(r2004, 170));
  EXPECT_FALSE(has(r2004, 61));
  EXPECT_TRUE(has(codesOf(KvDb::kDwgAC1021), 61));
  const std::vector<int> r14 = codesOf(KvDb::kDwgAC1014);
  EXPECT_TRUE(has(r14, 68));
  EXPECT_FALSE(has(r14, 90));
}

// The subclass groups in their order, each for the versions that carry it.
TEST_F(KvDbViewportTest, DxfSubclassGroupsComeInTheirOrder) {
  const KvDbObjectId id = richViewport();
  {
    KvDbViewportImpl* impl = implOf(id);
    impl->namedUcsId = addLayer(u"Named");
    impl->ucsBaseId = addLayer(u"Base");
    impl->backgroundId = addLayer(u"Background");
    impl->shadePlotId = addLayer(u"Shade");
    impl->visualStyleId = addLayer(u"Style");
  }
  open(id, KvDb::openForWriting)->putSun(KvDbXrecord::createInstance().get());
  const auto subclassCodes = [&](DwgVersion version) {
    std::vector<int> codes;
    bool inside = false;
    for (const auto& [code, value] : dxfGroupsOf(writeDxf(id, version, false))) {
      if (inside && (code == 0 || code == 100 || code == 1001)) break;
      // The colour's true colour and name follow 63 as the colour has them.
      if (inside && code != 421 && code != 431) codes.push_back(code);
      if (code == 100 && value == "AcDbViewport") inside = true;
    }
    return codes;
  };
  const std::vector<int> outline = {10, 20, 30, 40, 41};
  const std::vector<int> view = {12, 22,  13, 23,  14, 24, 15, 25, 16, 26, 36, 17, 27, 37,
                                 42, 43,  44, 45,  50, 51, 72};
  const std::vector<int> ucs = {1,   281, 71,  74,  110, 120, 130, 111, 121,
                                131, 112, 122, 132, 345, 346, 79,  146};
  const auto join = [](std::initializer_list<std::vector<int>> parts) {
    std::vector<int> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  // Switched off, the viewport's status is 0: left out from the 2000 format on.
  const struct {
    DwgVersion version;
    std::vector<int> codes;
  } cases[] = {
      // Release 13 takes the status once, after the size, as later versions do.
      {KvDb::kDwgAC1012, join({outline, {68, 69}})},
      {KvDb::kDwgAC1014, join({outline, {68, 69}})},
      {KvDb::kDwgAC1015, join({outline, {69}, view, {341, 341, 90, 340}, ucs})},
      {KvDb::kDwgAC1018, join({outline, {69}, view, {331, 331, 90, 340}, ucs, {170}})},
      {KvDb::kDwgAC1032, join({outline, {69}, view, {331, 331, 90, 340}, ucs,
                               {170, 61, 332, 333, 348, 292, 282, 141, 142, 63, 361}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.version));
    EXPECT_EQ(subclassCodes(c.version), c.codes);
  }
}

TEST_F(KvDbViewportTest, Release12DxfCarriesTheGroupsItsVersionHolds) {
  const KvDbObjectId source = addViewport(5, 4, 10, 8);
  const struct {
    DwgVersion version;
    bool z;       // the centre as a 3D point
    bool status;  // code 68
  } cases[] = {{KvDb::kDwgAC1004, false, false}, {KvDb::kDwgAC1005, true, false},
               {KvDb::kDwgAC1006, true, false},  {KvDb::kDwgAC1007, true, true},
               {KvDb::kDwgAC1009, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.version));
    std::vector<int> codes;
    bool inCentre = false;
    for (const auto& [code, value] : dxfGroupsOf(writeDxf(source, c.version, false))) {
      if (code == 10) inCentre = true;
      if (!inCentre) continue;
      codes.push_back(code);
      if (code == 69) break;
    }
    std::vector<int> expected{10, 20};
    if (c.z) expected.push_back(30);
    expected.insert(expected.end(), {40, 41});
    if (c.status) expected.push_back(68);
    expected.push_back(69);
    EXPECT_EQ(codes, expected);
  }
}

TEST_F(KvDbViewportTest, NullReferencesAreLeftOutOfDxf) {
  const auto codesOf = [&](KvDbObjectId id) {
    std::vector<int> codes;
    for (const auto& [code, value] : dxfGroupsOf(writeDxf(id, KvDb::kDwgAC1032, false)))
      codes.push_back(code);
    return codes;
  };
  const auto has = [](const std::vector<int>& codes, int code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
  };
  const std::vector<int> plain = codesOf(addViewport());
  // A new viewport takes the drawing's visual style, so 348 is not among them.
  for (const int code : {340, 345, 346, 332, 333, 361}) {
    SCOPED_TRACE(code);
    EXPECT_FALSE(has(plain, code));
  }
  // An erased frozen layer is counted out as well.
  const KvDbObjectId rich = richViewport();
  const KvDbObjectId gone = addLayer(u"Gone");
  open(rich, KvDb::openForWriting)->addFrozenLayers(KvArray<KvDbObjectId>{gone});
  gone.openOrThrow(KvDb::openForWriting)->setErased(true);
  const std::vector<int> richCodes = codesOf(rich);
  EXPECT_TRUE(has(richCodes, 340));
  EXPECT_EQ(std::count(richCodes.begin(), richCodes.end(), 331), 2);
}

// A filer that keeps the values equal to their defaults.
class ViewportDefaultsFiler : public KvDbXrecDxfFiler {
 public:
  bool includesDefaults() const override { return true; }
};

TEST_F(KvDbViewportTest, AFilerKeepingDefaultsGetsTheStatusAndNullReferences) {
  const KvDbObjectId id = addViewport();
  open(id, KvDb::openForWriting)->setOff();
  const auto codesOf = [&](bool defaults) {
    KvSmartPtr<KvDbXrecDxfFiler> filer =
        defaults ? KvSmartPtr<KvDbXrecDxfFiler>(new KvRxObjectImpl<ViewportDefaultsFiler>(), kvAdopt)
                 : KvDbXrecDxfFiler::createForWrite(database.get(), KvDb::kDwgAC1032);
    open(id)->writeDxfFields(*filer);
    std::vector<int> codes;
    for (KvResBufPtr item = filer->takeChain(); item; item = item->nextInChain())
      codes.push_back(item->groupCode());
    return codes;
  };
  const auto has = [](const std::vector<int>& codes, int code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
  };
  const std::vector<int> kept = codesOf(true);
  const std::vector<int> plain = codesOf(false);
  for (const int code : {68, 340, 345, 346, 332, 333, 361}) {
    SCOPED_TRACE(code);
    EXPECT_TRUE(has(kept, code));
    EXPECT_FALSE(has(plain, code));
  }
}

// A record of the viewport subclass read into the viewport through a file filer.
TEST_F(KvDbViewportTest, DxfReaderTakesBothFrozenCodesAndNeedsTheMarker) {
  const KvDbObjectId walls = addLayer(u"Walls");
  const KvDbObjectId doors = addLayer(u"Doors");
  const auto read = [&](const std::string& groups) {
    const std::string text = "0\nVIEWPORT\n5\nFFF0\n100\nAcDbEntity\n67\n1\n8\n0\n" + groups +
                             "0\nEOF\n";
    const KvDbObjectId copy = addViewport(9, 9, 10, 8);
    KvDbViewportImpl* impl = implOf(copy);
    impl->frozenLayerIds = KvArray<KvDbObjectId>{doors};
    impl->fileStatus = 5;
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    stream->writeBytes(text.data(), uint32_t(text.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    const KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
    loader->setStream(stream.get());
    loader->attachDatabase(database.get(), nullptr);
    loader->setVersion(KvDb::kDwgAC1032, 0);
    loader->setCurrentObjectId(copy);
    const auto filer = newDxfFiler(false);
    filer->setController(loader.get());
    filer->nextGroupCode();
    filer->readStringValue();
    EXPECT_EQ(copy.openOrThrow(KvDb::openForWriting)->readDxf(*filer), eOk);
    return copy;
  };
  const std::string wallsHandle = walls.handle().toHexText().toAnsi();
  const std::string doorsHandle = doors.handle().toHexText().toAnsi();
  {
    const KvDbViewportImpl* impl = implOf(read("100\nAcDbViewport\n40\n3\n341\n" + wallsHandle +
                                               "\n331\n0\n331\n" + doorsHandle + "\n281\n9\n" +
                                               "63\n5\n142\n0.75\n"));
    EXPECT_EQ(impl->frozenLayerIds, (KvArray<KvDbObjectId>{walls, doors}));
    EXPECT_EQ(impl->ambientLightColor.indexValue(), 5);
    EXPECT_EQ(impl->contrast, 0.75);
    EXPECT_EQ(impl->renderMode, 0);
    EXPECT_EQ(impl->fileStatus, -1);
    EXPECT_EQ(impl->width, 3.0);
  }
  {
    // Without its marker nothing of the subclass is touched.
    const KvDbViewportImpl* impl = implOf(read(""));
    EXPECT_EQ(impl->frozenLayerIds, (KvArray<KvDbObjectId>{doors}));
    EXPECT_EQ(impl->fileStatus, 5);
    EXPECT_EQ(impl->width, 10.0);
  }
}

TEST_F(KvDbViewportTest, Release12DxfReaderTakesTheCentreByAxisAndDropsTheUcsFlag) {
  const std::string text =
      "0\nVIEWPORT\n5\nFFF0\n8\n0\n67\n1\n20\n2\n10\n1\n30\n3\n40\n4\n41\n5\n68\n1\n69\n2\n"
      "0\nEOF\n";
  const KvDbObjectId copy = addViewport(9, 9, 10, 8);
  KvDbViewportImpl* impl = implOf(copy);
  impl->ucsSavedWithViewport = true;
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
  stream->writeBytes(text.data(), uint32_t(text.size()));
  stream->moveTo(0, KvStreamBuf::kBegin);
  const KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
  loader->setStream(stream.get());
  loader->attachDatabase(database.get(), nullptr);
  loader->setVersion(KvDb::kDwgAC1009, 0);
  loader->setCurrentObjectId(copy);
  const auto filer = newDxfFiler(false);
  filer->setController(loader.get());
  filer->nextGroupCode();
  filer->readStringValue();
  ASSERT_EQ(copy.openOrThrow(KvDb::openForWriting)->readDxf(*filer), eOk);
  EXPECT_EQ(impl->centerPoint, KvGePoint3d(1, 2, 3));
  EXPECT_EQ(impl->width, 4.0);
  EXPECT_EQ(impl->height, 5.0);
  EXPECT_EQ(impl->fileStatus, 1);
  EXPECT_EQ(impl->fileViewportId, 2);
  EXPECT_FALSE(impl->ucsSavedWithViewport);
}

TEST_F(KvDbViewportTest, StatusZeroSwitchesOffOnlyInTheActivePaperSpace) {
  const std::string record =
      "0\nVIEWPORT\n5\nFFF0\n330\n%OWNER%\n100\nAcDbEntity\n67\n1\n8\n0\n"
      "100\nAcDbViewport\n10\n1\n20\n2\n30\n0\n40\n3\n41\n4\n68\n0\n69\n2\n"
      "0\nEOF\n";
  const struct {
    KvDbObjectId owner;
    bool off;
  } cases[] = {{paperBlock(), true}, {addPaperBlock(), false}};
  for (const auto& c : cases) {
    std::string text = record;
    text.replace(text.find("%OWNER%"), 7, c.owner.handle().toHexText().toAnsi());
    const KvDbObjectId copy = addViewport(c.owner, 0, 0, 1, 1);
    KvDbViewportImpl* impl = implOf(copy);
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    stream->writeBytes(text.data(), uint32_t(text.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    const KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
    loader->setStream(stream.get());
    loader->attachDatabase(database.get(), nullptr);
    loader->setVersion(KvDb::kDwgAC1014, 0);
    loader->setCurrentObjectId(copy);
    const auto filer = newDxfFiler(false);
    filer->setController(loader.get());
    filer->nextGroupCode();
    filer->readStringValue();
    ASSERT_EQ(copy.openOrThrow(KvDb::openForWriting)->readDxf(*filer), eOk);
    EXPECT_EQ(impl->hasStatus(KvDbViewport::kViewportOff), c.off);
    EXPECT_EQ(impl->fileStatus, 0);
    EXPECT_EQ(impl->fileViewportId, 2);
    EXPECT_EQ(impl->width, 3.0);
  }
}

// Saving as Release 14 or 13 DWG and reading back: the view comes back from the MVIEW data and
// the rest from the round-trip record.
TEST_F(KvDbViewportTest, OldDwgKeepsTheViewThroughMviewAndRoundTripRecords) {
  for (const DwgVersion version : {KvDb::kDwgAC1014, KvDb::kDwgAC1012}) {
    SCOPED_TRACE(kvdbDwgVersionString(version));
    const KvDbObjectId source = richViewport();
    {
      const KvDbViewportPtr vp = open(source, KvDb::openForWriting);
      vp->viewportImpl()->downgradeForSave(vp.get(), 0, version);
    }
    const KvSmartPtr<KvDbXrecord> record = KvDbXrecord::cast(
        kvdbXrecordAtKey(open(source).get(), KvString(u"ACAD_XREC_ROUNDTRIP"), false).get());
    ASSERT_NE(record.get(), nullptr);
    const KvResBufPtr chain = record->dataChain(database.get());
    ASSERT_NE(chain.get(), nullptr);
    EXPECT_EQ(std::string(chain->stringValue().toAnsi()),
              version == KvDb::kDwgAC1014 ? "UCS" : "VIEW");

    const KvDbObjectId copy = readBackDwg(source, version);
    {
      const KvDbViewportPtr vp = open(copy, KvDb::openForWriting);
      vp->viewportImpl()->upgradeAfterLoad(vp.get(), 0, version);
    }
    const KvDbViewportImpl* a = implOf(source);
    const KvDbViewportImpl* b = implOf(copy);
    expectOutline(a, b);
    expectView(a, b);
    EXPECT_EQ(b->renderMode, 3);
    EXPECT_TRUE(b->hasStatus(KvDbViewport::kViewportOff));
    EXPECT_TRUE(b->hasStatus(KvDbViewport::kDisplayLocked));
    EXPECT_EQ(b->clipEntityId, clip);
    EXPECT_TRUE(b->hasStatus(KvDbViewport::kNonRectClipOn));
    EXPECT_EQ(b->shadePlotMode, KvDbViewport::kHidden);
    EXPECT_EQ(b->gridMajor, 7);
    EXPECT_EQ(b->brightness, 0.5);
    EXPECT_FALSE(b->defaultLightingOn);
    if (version == KvDb::kDwgAC1014) {
      EXPECT_EQ(b->ucsOrigin, a->ucsOrigin);
      EXPECT_EQ(text3(b->ucsXAxis), text3(a->ucsXAxis));
    }
    // Everything was consumed: no MVIEW items and no round-trip record remain.
    EXPECT_EQ(implOf(copy)->KvDbObjectImpl::xDataForApp(KvString(u"ACAD")).get(), nullptr);
    EXPECT_EQ(kvdbXrecordAtKey(open(copy).get(), KvString(u"ACAD_XREC_ROUNDTRIP"), false).get(),
              nullptr);
  }
}

// The names of the round-trip groups in the viewport's xrecord, in order.
std::vector<std::string> roundTripGroups(const KvDbViewportPtr& vp, KvDbDatabase* database) {
  std::vector<std::string> names;
  const KvSmartPtr<KvDbXrecord> record =
      KvDbXrecord::cast(kvdbXrecordAtKey(vp.get(), KvString(u"ACAD_XREC_ROUNDTRIP"), false).get());
  if (!record) return names;
  for (KvResBufPtr item = record->dataChain(database); item; item = item->nextInChain())
    if (item->groupCode() == 102) names.push_back(item->stringValue().toAnsi());
  return names;
}

bool holdsMview(const KvDbViewportPtr& vp) {
  for (KvResBufPtr item = vp->viewportImpl()->KvDbObjectImpl::xDataForApp(KvString(u"ACAD"));
       item; item = item->nextInChain())
    if (item->groupCode() == 1000 && item->stringValue() == KvString(u"MVIEW")) return true;
  return false;
}

TEST_F(KvDbViewportTest, EachOlderVersionGetsTheMviewDataAndRoundTripGroupsItLacks) {
  using Names = std::vector<std::string>;
  const Names view = {"VIEW", "NONRECTVIEWCLIP", "NEWVIEWCONTROL"};
  const Names common = {"GRIDDISPLAY", "GRIDMAJOR", "DEFAULTLIGHTING", "DEFAULTLIGHTINGTYPE",
                        "BRIGHTNESS", "CONTRAST"};
  const auto join = [](std::initializer_list<Names> parts) {
    Names all;
    for (const Names& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  const struct {
    const char* name;
    int32_t format;  // 0 DWG, 1 DXF
    DwgVersion version;
    bool roundTrip, mview;
    Names groups;
  } cases[] = {
      {"Release 14 DWG", 0, KvDb::kDwgAC1014, true, true,
       join({{"UCS"}, view, {"SHADEPLOT"}, common})},
      {"Release 13 DWG", 0, KvDb::kDwgAC1012, true, true, join({view, {"SHADEPLOT"}, common})},
      {"Release 14 DXF", 1, KvDb::kDwgAC1014, true, true, {}},
      {"Release 14 DWG without round trip", 0, KvDb::kDwgAC1014, false, true, {}},
      {"2000 DWG", 0, KvDb::kDwgAC1015, true, false, join({{"SHADEPLOT"}, common})},
      {"2000 DXF", 1, KvDb::kDwgAC1015, true, false, join({{"SHADEPLOT"}, common})},
      {"2004 DWG", 0, KvDb::kDwgAC1018, true, false, common},
      {"2004 DWG without round trip", 0, KvDb::kDwgAC1018, false, false, {}},
      {"2007 DWG", 0, KvDb::kDwgAC1021, true, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host.assignSAVEROUNDTRIP(c.roundTrip);
    const KvDbObjectId id = richViewport();
    const KvDbViewportPtr vp = open(id, KvDb::openForWriting);
    vp->viewportImpl()->visualStyleId = KvDbObjectId();
    vp->viewportImpl()->downgradeForSave(vp.get(), c.format, c.version);
    EXPECT_EQ(holdsMview(vp), c.mview);
    EXPECT_EQ(roundTripGroups(vp, database.get()), c.groups);
  }
  host.assignSAVEROUNDTRIP(true);
}

// What the 2007 format added travels through a 2004 file in round-trip groups, the sun owned by
// the round-trip record meanwhile.
TEST_F(KvDbViewportTest, The2007SettingsComeBackFromTheirRoundTripGroups) {
  const KvDbObjectId id = richViewport();
  const KvDbObjectId background = addLayer(u"Background");
  const KvDbObjectId style = addLayer(u"Style");
  const KvDbObjectId shade = addLayer(u"Shade");
  KvDbObjectId sun;
  {
    const KvDbViewportPtr vp = open(id, KvDb::openForWriting);
    KvDbViewportImpl* impl = vp->viewportImpl();
    impl->backgroundId = background;
    impl->visualStyleId = style;
    impl->shadePlotId = shade;
    vp->putGridBoundToLimits(false);
    vp->putGridAdaptive(false);
    vp->putGridSubdivisionRestricted(false);
    vp->putGridFollow(true);
    vp->putDefaultLightingType(2);
    vp->putContrast(0.75);
    sun = vp->putSun(KvDbXrecord::createInstance().get());
    impl->downgradeForSave(vp.get(), 0, KvDb::kDwgAC1018);
  }
  const auto record = kvdbXrecordAtKey(open(id).get(), KvString(u"ACAD_XREC_ROUNDTRIP"), false);
  ASSERT_TRUE(record);
  EXPECT_EQ(sun.openOrThrow()->ownerObjectId(), record->id());
  const uint32_t grid = KvDbViewport::kGridBeyondLimits | KvDbViewport::kAdaptiveGrid |
                        KvDbViewport::kGridSubdivision | KvDbViewport::kGridFollowsWorkplane;
  const uint32_t gridBits = implOf(id)->statusFlags & grid;
  ASSERT_EQ(gridBits, KvDbViewport::kGridBeyondLimits | KvDbViewport::kGridSubdivision |
                          KvDbViewport::kGridFollowsWorkplane);
  {
    // What a 2004 file gives back of these.
    const KvDbViewportPtr vp = open(id, KvDb::openForWriting);
    KvDbViewportImpl* impl = vp->viewportImpl();
    impl->backgroundId = impl->visualStyleId = impl->shadePlotId = impl->sunId = KvDbObjectId();
    impl->statusFlags = (impl->statusFlags & ~grid) | KvDbViewport::kAdaptiveGrid;
    impl->defaultLightingType = 0;
    impl->contrast = 0;
    impl->brightness = 0;
    impl->gridMajor = 0;
    impl->upgradeAfterLoad(vp.get(), 0, KvDb::kDwgAC1018);
  }
  const KvDbViewportImpl* impl = implOf(id);
  EXPECT_EQ(impl->backgroundId, background);
  EXPECT_EQ(impl->visualStyleId, style);
  EXPECT_EQ(impl->shadePlotId, shade);
  EXPECT_EQ(impl->sunId, sun);
  EXPECT_EQ(impl->statusFlags & grid, gridBits);
  EXPECT_EQ(impl->defaultLightingType, 2);
  EXPECT_EQ(impl->contrast, 0.75);
  EXPECT_EQ(impl->brightness, 0.5);
  EXPECT_EQ(impl->gridMajor, 7);
  EXPECT_EQ(sun.openOrThrow()->ownerObjectId(), id);
}

TEST_F(KvDbViewportTest, LoadingDropsFrozenEntriesThatAreNoLayers) {
  const KvDbObjectId layer = addLayer(u"Layer");
  const KvDbObjectId notALayer = addViewport(1, 1, 1, 1);
  const KvDbObjectId id = addViewport();
  {
    const KvDbViewportPtr vp = open(id, KvDb::openForWriting);
    vp->viewportImpl()->frozenLayerIds = KvArray<KvDbObjectId>{notALayer, layer, notALayer};
    vp->viewportImpl()->upgradeAfterLoad(vp.get(), 0, KvDb::kDwgAC1032);
  }
  EXPECT_EQ(implOf(id)->frozenLayerIds, (KvArray<KvDbObjectId>{layer}));
}

TEST_F(KvDbViewportTest, TheOldestVersionsKeepOnlyViewportsOnALayoutsSheet) {
  const auto blocks =
      KvDbSymbolTable::cast(database->blockTableId().openOrThrow(KvDb::openForWriting).get());
  const auto ordinary = KvDbBlockTableRecord::createInstance();
  ordinary->putName(KvString(u"Ordinary"));
  const KvDbObjectId ordinaryBlock = blocks->addRecord(ordinary.get());
  const struct {
    const char* name;
    KvDbObjectId block;
    DwgVersion version;
    bool erased;
  } cases[] = {
      {"model space, Release 10", modelBlock(), KvDb::kDwgAC1006, true},
      {"ordinary block, Release 10", ordinaryBlock, KvDb::kDwgAC1006, true},
      {"layout sheet, Release 10", paperBlock(), KvDb::kDwgAC1006, false},
      {"model space, Release 12", modelBlock(), KvDb::kDwgAC1009, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId id = addViewport(c.block, 5, 4, 10, 8);
    const KvDbViewportPtr vp = open(id, KvDb::openForWriting);
    vp->viewportImpl()->downgradeForSave(vp.get(), 0, c.version);
    EXPECT_EQ(id.objectErased(), c.erased);
    // An erased viewport gets nothing else of the conversion.
    EXPECT_EQ(holdsMview(vp), !c.erased);
  }
}

TEST_F(KvDbViewportTest, AConsumedRoundTripLeavesNeitherRecordNorDictionary) {
  const KvDbObjectId id = addViewport();
  {
    const KvDbViewportPtr vp = open(id, KvDb::openForWriting);
    vp->viewportImpl()->putStatus(KvDbViewport::kNewViewControl, true);
    const auto record = kvdbXrecordAtKey(vp.get(), KvString(u"ACAD_XREC_ROUNDTRIP"), true);
    const KvResBufPtr chain = KvResBuf::createWithString(102, u"NEWVIEWCONTROL");
    const KvResBufPtr value = KvResBuf::createWithInt8(280, 0);
    chain->linkNext(value.get());
    record->storeResBufChain(chain.get(), database.get());
    ASSERT_FALSE(vp->extensionDictionaryId().isNull());
  }
  const KvDbViewportPtr vp = open(id, KvDb::openForWriting);
  vp->viewportImpl()->upgradeAfterLoad(vp.get(), 0, KvDb::kDwgAC1014);
  EXPECT_FALSE(vp->viewportImpl()->hasStatus(KvDbViewport::kNewViewControl));
  EXPECT_FALSE(vp->viewportImpl()->hasStatus(KvDbViewport::kViewportOff)) << "a 0 leaves it on";
  EXPECT_EQ(kvdbXrecordAtKey(vp.get(), KvString(u"ACAD_XREC_ROUNDTRIP"), false).get(), nullptr);
  EXPECT_TRUE(vp->extensionDictionaryId().isNull());
}

TEST_F(KvDbViewportTest, AFaultInTheUcsGroupDropsTheChainFromItOn) {
  const KvDbObjectId id = addViewport();
  {
    const KvDbViewportPtr vp = open(id, KvDb::openForWriting);
    const auto record = kvdbXrecordAtKey(vp.get(), KvString(u"ACAD_XREC_ROUNDTRIP"), true);
    std::vector<KvResBufPtr> items = {
        KvResBuf::createWithString(102, u"KEEPME"),
        KvResBuf::createWithInt16(70, 9),
        KvResBuf::createWithString(102, u"UCS"),
        KvResBuf::createWithInt16(74, 1),
        KvResBuf::createWithInt16(71, 1),
        KvResBuf::createWithPoint3d(10, KvGePoint3d(7, 8, 9)),
        // The two axes are missing.
        KvResBuf::createWithReal(146, 2.5),
        KvResBuf::createWithString(102, u"GRIDMAJOR"),
        KvResBuf::createWithInt16(70, 12),
    };
    for (size_t i = 0; i + 1 < items.size(); ++i) items[i]->linkNext(items[i + 1].get());
    record->storeResBufChain(items[0].get(), database.get());
  }
  const KvDbViewportPtr vp = open(id, KvDb::openForWriting);
  const int32_t gridMajor = vp->viewportImpl()->gridMajor;
  EXPECT_NO_THROW(vp->viewportImpl()->upgradeAfterLoad(vp.get(), 0, KvDb::kDwgAC1014));
  const KvDbViewportImpl* impl = vp->viewportImpl();
  EXPECT_TRUE(impl->ucsIconAtUcsOrigin) << "what was applied before the fault stays";
  EXPECT_EQ(impl->ucsOrigin, KvGePoint3d(7, 8, 9));
  EXPECT_EQ(impl->gridMajor, gridMajor) << "groups after the fault are dropped unread";
  EXPECT_EQ(roundTripGroups(vp, database.get()), std::vector<std::string>{"KEEPME"});
}

TEST_F(KvDbViewportTest, DamagedRoundTripGroupsAreDroppedAndLoadingGoesOn) {
  const KvDbObjectId id = addViewport();
  const KvDbObjectId other = addViewport(1, 1, 1, 1);
  {
    const KvDbViewportPtr vp = open(id, KvDb::openForWriting);
    const auto record = kvdbXrecordAtKey(vp.get(), KvString(u"ACAD_XREC_ROUNDTRIP"), true);
    std::vector<KvResBufPtr> items = {
        KvResBuf::createWithString(102, u"NONRECTVIEWCLIP"),
        KvResBuf::createWithInt16(70, 5),
        KvResBuf::createWithString(102, u"KEEPME"),
        KvResBuf::createWithInt16(70, 9),
        KvResBuf::createWithString(102, u"SHADEPLOT"),
        KvResBuf::createWithString(1, u"not a number"),
        KvResBuf::createWithString(102, u"GRIDMAJOR"),
        KvResBuf::createWithInt16(70, 12),
        KvResBuf::createWithString(102, u"NEWVIEWCONTROL"),
        KvResBuf::createWithInt8(280, 6),
        KvResBuf::createWithString(102, u"VIEW"),
    };
    for (size_t i = 0; i + 1 < items.size(); ++i)
      items[i]->linkNext(items[i + 1].get());
    record->storeResBufChain(items[0].get(), database.get());
    // A damaged MVIEW block: the first closing item is "(".
    std::vector<KvResBufPtr> x = {
        KvResBuf::createWithString(1001, u"ACAD"), KvResBuf::createWithString(1000, u"KEPT"),
        KvResBuf::createWithString(1000, u"MVIEW"), KvResBuf::createWithString(1002, u"(")};
    for (size_t i = 0; i + 1 < x.size(); ++i)
      x[i]->linkNext(x[i + 1].get());
    vp->setXData(x[0].get());
  }
  const KvDbViewportPtr vp = open(id, KvDb::openForWriting);
  EXPECT_NO_THROW(vp->viewportImpl()->upgradeAfterLoad(vp.get(), 0, KvDb::kDwgAC1014));
  const KvDbViewportImpl* impl = vp->viewportImpl();
  EXPECT_TRUE(impl->clipEntityId.isNull());
  EXPECT_EQ(impl->shadePlotMode, 0);
  EXPECT_EQ(impl->gridMajor, 12);
  EXPECT_TRUE(impl->hasStatus(KvDbViewport::kDisplayLocked));
  EXPECT_TRUE(impl->hasStatus(KvDbViewport::kNewViewControl));
  EXPECT_FALSE(impl->hasStatus(KvDbViewport::kViewportOff));
  // What no step knows stays in the record; the damaged groups are gone whole.
  const auto record =
      KvDbXrecord::cast(kvdbXrecordAtKey(vp.get(), KvString(u"ACAD_XREC_ROUNDTRIP"), false).get());
  ASSERT_NE(record.get(), nullptr);
  std::vector<std::string> left;
  for (KvResBufPtr item = record->dataChain(database.get()); item; item = item->nextInChain())
    left.push_back(
        std::to_string(item->groupCode()) +
        (item->groupCode() == 102 ? " " + std::string(item->stringValue().toAnsi()) : ""));
  EXPECT_EQ(left, (std::vector<std::string>{"102 KEEPME", "70"}));
  // The store keeps what came before the damaged block; callers see the fields' block first.
  const KvResBufPtr acad = impl->KvDbObjectImpl::xDataForApp(KvString(u"ACAD"));
  ASSERT_NE(acad.get(), nullptr);
  ASSERT_NE(acad->nextInChain().get(), nullptr);
  EXPECT_EQ(std::string(acad->nextInChain()->stringValue().toAnsi()), "KEPT");
  EXPECT_EQ(acad->nextInChain()->nextInChain().get(), nullptr);
  (void)other;
}


// --- the MVIEW block as callers see it -----------------------------------------------------------

namespace {

std::vector<int32_t> codesOf(KvResBufPtr chain) {
  std::vector<int32_t> codes;
  for (; chain; chain = chain->nextInChain()) codes.push_back(chain->groupCode());
  return codes;
}

KvResBufPtr chainOf(std::vector<KvResBufPtr> items) {
  for (size_t i = 0; i + 1 < items.size(); ++i) items[i]->linkNext(items[i + 1].get());
  return items.empty() ? KvResBufPtr() : items[0];
}

// A block with the view height, twist and snap spacing given, and the closing item given.
std::vector<KvResBufPtr> mviewBlock(double twist, double viewHeight, double snapX, double snapY,
                                    const KvChar* firstClosing) {
  using R = KvResBuf;
  std::vector<KvResBufPtr> items = {
      R::createWithString(1000, u"MVIEW"), R::createWithString(1002, u"{"),
      R::createWithInt16(1070, 16), R::createWithPoint3d(1010, KvGePoint3d(1, 2, 3)),
      R::createWithPoint3d(1010, KvGePoint3d(0, 0, 1)), R::createWithReal(1040, twist),
      R::createWithReal(1040, viewHeight)};
  for (const double v : {4.0, 5.0, 50.0, 0.0, 0.0}) items.push_back(R::createWithReal(1040, v));
  for (const int16_t v : {0, 100, 1, 3, 1, 1, 0, 0}) items.push_back(R::createWithInt16(1070, v));
  for (const double v : {0.0, 0.0, 0.0, snapX, snapY, 1.0, 1.0})
    items.push_back(R::createWithReal(1040, v));
  items.push_back(R::createWithInt16(1070, 0));
  items.push_back(R::createWithString(1002, u"{"));
  items.push_back(R::createWithString(1002, firstClosing));
  items.push_back(R::createWithString(1002, u"}"));
  return items;
}

}  // namespace

TEST_F(KvDbViewportTest, AskingForAcadDataShowsTheMviewBlockOfTheFields) {
  const KvDbObjectId id = addViewport();
  const KvDbObjectId frozen = addLayer(u"Hidden");
  const KvDbObjectId erased = addLayer(u"Gone");
  open(id, KvDb::openForWriting)->addFrozenLayers(KvArray<KvDbObjectId>{erased, frozen});
  erased.openOrThrow(KvDb::openForWriting)->setErased(true);
  ASSERT_TRUE(erased.objectErased());
  ASSERT_EQ(implOf(id)->frozenLayerIds.length(), 2);
  // The erased layer is left out: one 1003 item.
  const std::vector<int32_t> block = {1001, 1000, 1002, 1070, 1010, 1010, 1040, 1040, 1040,
                                      1040, 1040, 1040, 1040, 1070, 1070, 1070, 1070, 1070,
                                      1070, 1070, 1070, 1040, 1040, 1040, 1040, 1040, 1040,
                                      1040, 1070, 1002, 1003, 1002, 1002};
  for (const KvChar* name : {u"acad", u"ACAD", u""}) {
    SCOPED_TRACE(KvString(name).toAnsi());
    const KvResBufPtr chain = open(id)->xDataFor(KvString(name));
    EXPECT_EQ(codesOf(chain), block);
    ASSERT_TRUE(chain);
    EXPECT_EQ(std::string(chain->nextInChain()->stringValue().toAnsi()), "MVIEW");
    EXPECT_EQ(chain->nextInChain()->nextInChain()->nextInChain()->int16Value(), 16);
  }
  // Another application sees only what is stored: nothing.
  EXPECT_FALSE(open(id)->xDataFor(KvString(u"OTHER")));

  // Stored "ACAD" items follow the block.
  open(id, KvDb::openForWriting)
      ->setXData(chainOf({KvResBuf::createWithString(1001, u"ACAD"),
                          KvResBuf::createWithString(1000, u"MINE")})
                     .get());
  std::vector<int32_t> withMine = block;
  withMine.push_back(1000);
  const KvResBufPtr chain = open(id)->xDataFor(KvString(u"ACAD"));
  EXPECT_EQ(codesOf(chain), withMine);
}

// A transformation moves the frame's extended data with it; a refused one leaves it.
TEST_F(KvDbViewportTest, TransformingMovesTheExtendedDataWithTheFrame) {
  const KvDbObjectId id = addViewport(5, 5, 4, 2);
  database->ensureRegApp(KvString(u"OTHER"));
  open(id, KvDb::openForWriting)
      ->setXData(chainOf({KvResBuf::createWithString(1001, u"OTHER"),
                          KvResBuf::createWithPoint3d(1011, KvGePoint3d(1, 2, 3))})
                     .get());
  const auto positionOf = [&] {
    const KvResBufPtr chain = open(id)->xDataFor(KvString(u"OTHER"));
    EXPECT_TRUE(chain && chain->nextInChain());
    return chain && chain->nextInChain() ? chain->nextInChain()->point3dValue() : KvGePoint3d();
  };
  EXPECT_EQ(open(id, KvDb::openForWriting)->transformBy(KvGeMatrix3d::uniformScaleMatrix(2.0)),
            eOk);
  EXPECT_EQ(positionOf(), KvGePoint3d(2, 4, 6));
  EXPECT_EQ(open(id, KvDb::openForWriting)
                ->transformBy(KvGeMatrix3d::scaleMatrix(KvGeScale3d(1, 0, 1))),
            eInvalidInput);
  EXPECT_EQ(positionOf(), KvGePoint3d(2, 4, 6));
  // A viewport outside any drawing is no sheet's own viewport.
  EXPECT_FALSE(KvDbViewport::createInstance()->isOverallPaperViewport());
}

TEST_F(KvDbViewportTest, SettingAnMviewBlockFillsTheFieldsAndStoresTheRest) {
  const struct {
    const char* name;
    const KvChar* closing;
    double snapX, snapY;
    bool applied;  // the whole block was taken
  } cases[] = {
      {"whole block", u"}", 2.0, 3.0, true},
      {"snap spacing with a zero", u"}", 0.0, 0.5, true},
      {"snap spacing inside the tolerance", u"}", 1e-11, 0.5, true},
      {"negative snap spacing", u"}", -2.0, 3.0, true},
      {"first closing item is (", u"(", 2.0, 3.0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId id = addViewport();
    std::vector<KvResBufPtr> items = {KvResBuf::createWithString(1001, u"ACAD"),
                                      KvResBuf::createWithString(1000, u"BEFORE")};
    for (const KvResBufPtr& item : mviewBlock(0.25, 30.0, c.snapX, c.snapY, c.closing))
      items.push_back(item);
    items.push_back(KvResBuf::createWithString(1000, u"AFTER"));
    open(id, KvDb::openForWriting)->setXData(chainOf(items).get());
    const KvDbViewportImpl* impl = implOf(id);
    // Fields read before a fault keep their new values.
    EXPECT_EQ(impl->twistAngle, 0.25);
    EXPECT_EQ(impl->viewHeight, 30.0);
    EXPECT_EQ(impl->lensLength, 50.0);
    const bool snapTaken = std::fabs(c.snapX) > 1e-10 && std::fabs(c.snapY) > 1e-10;
    const KvGeVector2d snap = snapTaken ? KvGeVector2d(c.snapX, c.snapY) : KvGeVector2d(0.5, 0.5);
    EXPECT_EQ(impl->snapSpacing.x, snap.x);
    EXPECT_EQ(impl->snapSpacing.y, snap.y);
    // No MVIEW item is stored: "BEFORE", and "AFTER" unless the damaged block took it along.
    std::vector<std::string> stored;
    for (KvResBufPtr item = impl->KvDbObjectImpl::xDataForApp(KvString(u"ACAD")); item;
         item = item->nextInChain())
      stored.push_back(item->stringValue().toAnsi());
    const std::vector<std::string> expected =
        c.applied ? std::vector<std::string>{"ACAD", "BEFORE", "AFTER"}
                  : std::vector<std::string>{"ACAD", "BEFORE"};
    EXPECT_EQ(stored, expected);
  }
}

// The block holds the view, snap and grid of the fields, their flags one item each, and setting
// it on another viewport gives that viewport the same values.
TEST_F(KvDbViewportTest, TheMviewBlockCarriesTheFieldsAndSettingItGivesThemBack) {
  const KvDbObjectId source = richViewport();
  {
    const KvDbViewportPtr vp = open(source, KvDb::openForWriting);
    vp->enablePerspective();
    vp->enableBackClip();
    vp->disableFrontClipAtEye();
    vp->disableUcsIconAtOrigin();
    vp->enableIsometricSnap();
  }
  const KvDbViewportImpl* a = implOf(source);
  const KvResBufPtr chain = open(source)->xDataFor(KvString(u"ACAD"));
  std::vector<KvResBufPtr> items;
  for (KvResBufPtr item = chain; item; item = item->nextInChain()) items.push_back(item);
  ASSERT_GE(items.size(), 29u);
  // Item k of the block is items[k]: items[0] is the application.
  EXPECT_EQ(items[4]->point3dValue(), a->target);
  EXPECT_EQ(items[6]->doubleValue(), a->twistAngle);
  EXPECT_EQ(items[8]->doubleValue(), a->viewCenter.x);
  EXPECT_EQ(items[9]->doubleValue(), a->viewCenter.y);
  EXPECT_EQ(items[13]->int16Value(), int16_t(a->statusFlags & 0x1F));
  EXPECT_EQ(items[14]->int16Value(), a->circleZoomPercent);
  EXPECT_EQ(items[15]->int16Value(), 1) << "fast zoom";
  EXPECT_EQ(items[16]->int16Value(), 1) << "icon shown, not at the origin";
  EXPECT_EQ(items[17]->int16Value(), 1) << "snap";
  EXPECT_EQ(items[18]->int16Value(), 1) << "grid";
  EXPECT_EQ(items[19]->int16Value(), 1) << "isometric snap";
  EXPECT_EQ(items[20]->int16Value(), a->snapIsoPair);
  EXPECT_EQ(items[21]->doubleValue(), a->snapAngle);
  EXPECT_EQ(items[24]->doubleValue(), a->snapSpacing.x);
  EXPECT_EQ(items[27]->doubleValue(), a->gridSpacing.y);
  EXPECT_EQ(items[28]->int16Value(), 1) << "hidden in plot";

  const KvDbObjectId target = addViewport();
  open(target, KvDb::openForWriting)->setXData(chain.get());
  const KvDbViewportImpl* b = implOf(target);
  expectView(a, b);
  EXPECT_EQ(b->snapIsoPair, a->snapIsoPair);
  const uint32_t carried = 0x1F | 0x20 | 0x40 | 0x80 | 0x100 | 0x200 | 0x400 | 0x800;
  EXPECT_EQ(b->statusFlags & carried, a->statusFlags & carried);
}

TEST_F(KvDbViewportTest, AnMviewViewHeightOfZeroKeepsTheViewportsHeight) {
  for (const bool afterLoad : {false, true}) {
    SCOPED_TRACE(afterLoad);
    const KvDbObjectId id = addViewport();
    open(id, KvDb::openForWriting)->putViewHeight(12.0);
    std::vector<KvResBufPtr> items = {KvResBuf::createWithString(1001, u"ACAD")};
    for (const KvResBufPtr& item : mviewBlock(0.25, 0.0, 1.0, 1.0, u"}"))
      items.push_back(item);
    {
      const KvDbViewportPtr vp = open(id, KvDb::openForWriting);
      if (afterLoad) {
        vp->viewportImpl()->KvDbObjectImpl::setXDataChain(chainOf(items).get(), false, 16384);
        vp->viewportImpl()->upgradeAfterLoad(vp.get(), 0, KvDb::kDwgAC1014);
      } else {
        vp->setXData(chainOf(items).get());
      }
    }
    EXPECT_EQ(implOf(id)->twistAngle, 0.25);
    EXPECT_EQ(implOf(id)->viewHeight, 12.0);
  }
}

// Only the closing brackets are tested for their text; an opening item is tested for its code.
TEST_F(KvDbViewportTest, AnMviewBlockOpenedByAnotherBracketIsStillTaken) {
  const KvDbObjectId id = addViewport();
  std::vector<KvResBufPtr> items = {KvResBuf::createWithString(1001, u"ACAD")};
  for (const KvResBufPtr& item : mviewBlock(0.25, 30.0, 2.0, 3.0, u"}"))
    items.push_back(item);
  items[2] = KvResBuf::createWithString(1002, u"(");
  open(id, KvDb::openForWriting)->setXData(chainOf(items).get());
  EXPECT_EQ(implOf(id)->twistAngle, 0.25);
  EXPECT_EQ(implOf(id)->snapSpacing.x, 2.0);
  EXPECT_FALSE(implOf(id)->KvDbObjectImpl::xDataForApp(KvString(u"ACAD")));
}

TEST_F(KvDbViewportTest, MviewLayersReplaceTheListWhenSetAndJoinItAfterLoading) {
  const KvDbObjectId kept = addLayer(u"Kept");
  addLayer(u"Named");
  const struct {
    const char* name;
    bool afterLoad;
    std::vector<std::string> expected;
  } cases[] = {
      {"extended data set by a caller", false, {"Named"}},
      {"block stored by a file", true, {"Kept", "Named"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId id = addViewport();
    open(id, KvDb::openForWriting)->addFrozenLayers(KvArray<KvDbObjectId>{kept});
    std::vector<KvResBufPtr> items = {KvResBuf::createWithString(1001, u"ACAD")};
    for (const KvResBufPtr& item : mviewBlock(0.0, 30.0, 1.0, 1.0, u"}"))
      items.push_back(item);
    // The layer goes between the inner "{" and its "}"; an unknown name is dropped.
    items.insert(items.end() - 2, KvResBuf::createWithString(1003, u"Named"));
    items.insert(items.end() - 2, KvResBuf::createWithString(1003, u"Missing"));
    {
      const KvDbViewportPtr vp = open(id, KvDb::openForWriting);
      if (c.afterLoad) {
        vp->viewportImpl()->KvDbObjectImpl::setXDataChain(chainOf(items).get(), false, 16384);
        vp->viewportImpl()->upgradeAfterLoad(vp.get(), 0, KvDb::kDwgAC1014);
      } else {
        vp->setXData(chainOf(items).get());
      }
    }
    std::vector<std::string> names;
    for (const KvDbObjectId& layer : implOf(id)->frozenLayerIds)
      names.push_back(KvDbLayerTableRecord::cast(layer.openOrThrow().get())->fetchName().toAnsi());
    EXPECT_EQ(names, c.expected);
  }
}

TEST_F(KvDbViewportTest, AuditReportsAndRepairs) {
  const KvDbObjectId first = addViewport(5, 4, 10, 8);
  const KvDbObjectId frame = addLayer(u"Frame");
  struct Case {
    const char* name;
    std::function<void(KvDbViewport*, KvDbViewportImpl*)> damage;
    int measurement;
    std::vector<std::string> values;
    std::function<void(const KvDbViewportImpl*)> check;
  };
  const std::vector<Case> cases = {
      {"width 0",
       [](KvDbViewport*, KvDbViewportImpl* i) { i->width = 0; },
       0,
       {"Width (0)"},
       [](const KvDbViewportImpl* i) { EXPECT_EQ(i->width, 1.0); }},
      {"height not a number",
       [](KvDbViewport*, KvDbViewportImpl* i) { i->height = std::nan(""); },
       0,
       {"Height (nan)"},
       [](const KvDbViewportImpl* i) { EXPECT_EQ(i->height, 1.0); }},
      {"snap x",
       [](KvDbViewport*, KvDbViewportImpl* i) {
         i->snapSpacing = {0, 0.25};
       },
       0,
       {"Snap X increment 0"},
       [](const KvDbViewportImpl* i) {
         EXPECT_EQ(text2(i->snapSpacing), text2(KvGeVector2d(0.25, 0.25)));
       }},
      {"metric snap",
       [](KvDbViewport*, KvDbViewportImpl* i) {
         i->snapSpacing = {0, 0};
       },
       1,
       {"Snap X increment 0", "Snap Y increment 0"},
       [](const KvDbViewportImpl* i) {
         EXPECT_EQ(text2(i->snapSpacing), text2(KvGeVector2d(10, 10)));
       }},
      {"tiny snap",
       [](KvDbViewport*, KvDbViewportImpl* i) {
         i->snapSpacing = {1e-14, 5};
       },
       0,
       {"Snap X increment 1e-14"},
       [](const KvDbViewportImpl* i) {
         EXPECT_EQ(text2(i->snapSpacing), text2(KvGeVector2d(5, 5)));
       }},
      {"ucs x",
       [](KvDbViewport*, KvDbViewportImpl* i) {
         i->ucsXAxis = {0, 0, 0};
       },
       0,
       {"Viewport saved UCS"},
       [](const KvDbViewportImpl* i) {
         EXPECT_NEAR(i->ucsXAxis.dotProduct(KvGeVector3d(0, 1, 0)), 0.0, 1e-12);
         EXPECT_GT(i->ucsXAxis.length(), 0.5);
       }},
      {"ucs both",
       [](KvDbViewport*, KvDbViewportImpl* i) {
         i->ucsXAxis = i->ucsYAxis = {0, 0, 0};
       },
       0,
       {"Viewport saved UCS"},
       [](const KvDbViewportImpl* i) {
         EXPECT_EQ(text3(i->ucsXAxis), text3(KvGeVector3d(1, 0, 0)));
         EXPECT_EQ(text3(i->ucsYAxis), text3(KvGeVector3d(0, 1, 0)));
       }},
      {"ucs not saved",
       [](KvDbViewport*, KvDbViewportImpl* i) {
         i->ucsXAxis = {0, 0, 0};
         i->ucsSavedWithViewport = false;
       },
       0,
       {},
       [](const KvDbViewportImpl* i) {
         EXPECT_EQ(text3(i->ucsXAxis), text3(KvGeVector3d(0, 0, 0)));
       }},
  };
  for (const bool fixing : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (fixing ? " fixing" : ""));
      database->assignMEASUREMENT(c.measurement);
      const KvDbObjectId id = addViewport(1, 1, 2, 2);
      {
        const KvDbViewportPtr vp = open(id, KvDb::openForWriting);
        c.damage(vp.get(), vp->viewportImpl());
      }
      KvTestRecordingAudit audit;
      audit.setFixErrors(fixing);
      open(id, fixing ? KvDb::openForWriting : KvDb::openForReading)->auditObject(audit);
      std::vector<std::string> values;
      for (const KvTestReport& r : audit.reports)
        values.push_back(r.name.toAnsi());
      EXPECT_EQ(values, c.values);
      EXPECT_EQ(audit.numErrors(), int32_t(c.values.size()));
      EXPECT_EQ(audit.numFixes(), fixing ? int32_t(c.values.size()) : 0);
      if (fixing) c.check(implOf(id));
    }
  }
  // The overall viewport belongs on layer "0"; a floating one may lie on any layer.
  const KvDbObjectId floating = addViewport(1, 1, 2, 2);
  for (const KvDbObjectId id : {first, floating})
    open(id, KvDb::openForWriting)->putLayerId(frame);
  for (const KvDbObjectId id : {first, floating}) {
    KvTestRecordingAudit audit;
    audit.setFixErrors(true);
    open(id, KvDb::openForWriting)->auditObject(audit);
    if (id == floating) {
      EXPECT_TRUE(audit.reports.empty());
      continue;
    }
    ASSERT_EQ(audit.reports.size(), 1u);
    EXPECT_EQ(audit.reports[0].name.toAnsi(),
              "Layer Id " + std::string(frame.handleText().toAnsi()));
    EXPECT_EQ(std::string(audit.reports[0].fix.toAnsi()), "Set to default Layer \"0\"");
    EXPECT_EQ(std::string(audit.reports[0].validation.toAnsi()), "Set to default Layer \"0\"");
    EXPECT_EQ(open(id)->layerObjectId(), database->zeroLayerId());
  }
  // A clip entity that no longer exists: counted without a line, the flag cleared.
  const KvDbObjectId clipped = addViewport(1, 1, 2, 2);
  implOf(clipped)->statusFlags |= KvDbViewport::kNonRectClipOn;
  KvTestRecordingAudit audit;
  audit.setFixErrors(true);
  open(clipped, KvDb::openForWriting)->auditObject(audit);
  EXPECT_TRUE(audit.reports.empty());
  EXPECT_EQ(audit.numErrors(), 1);
  EXPECT_FALSE(implOf(clipped)->hasStatus(KvDbViewport::kNonRectClipOn));
}

// The loader makes a viewport of a VIEWPORT record by its DXF name.
// Each finding names what was checked and how it is repaired, in the audit's words.
TEST_F(KvDbViewportTest, AuditFindingsSayTheCheckAndTheRepair) {
  const struct {
    const char* name;
    std::function<void(KvDbViewportImpl*)> damage;
    int measurement;
    std::vector<KvTestReport> reports;
  } cases[] = {
      {"width", [](KvDbViewportImpl* i) { i->width = 0; }, 0,
       {{KvString(u"Width (0)"), KvString(u"Not >0"), KvString(u"Set to 1")}}},
      {"height", [](KvDbViewportImpl* i) { i->height = -2; }, 0,
       {{KvString(u"Height (-2)"), KvString(u"Not >0"), KvString(u"Set to 1")}}},
      {"imperial snap", [](KvDbViewportImpl* i) { i->snapSpacing = {0.25, 0}; }, 0,
       {{KvString(u"Snap Y increment 0"), KvString(u"Not >0"), KvString(u"Set to 0.5")}}},
      {"metric snap", [](KvDbViewportImpl* i) { i->snapSpacing = {0, 3}; }, 1,
       {{KvString(u"Snap X increment 0"), KvString(u"Not >0"), KvString(u"Set to 10")}}},
      {"saved UCS", [](KvDbViewportImpl* i) { i->ucsYAxis = {0, 0, 0}; }, 0,
       {{KvString(u"Viewport saved UCS"), KvString(u"Invalid"), KvString()}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    database->assignMEASUREMENT(c.measurement);
    const KvDbObjectId id = addViewport(1, 1, 2, 2);
    c.damage(implOf(id));
    KvTestRecordingAudit audit;
    audit.setFixErrors(true);
    open(id, KvDb::openForWriting)->auditObject(audit);
    EXPECT_EQ(audit.reports, c.reports);
  }
  // A degenerate y axis of a saved UCS becomes perpendicular to the x axis, which stays.
  const KvDbObjectId id = addViewport(1, 1, 2, 2);
  implOf(id)->ucsXAxis = KvGeVector3d(0, 1, 0);
  implOf(id)->ucsYAxis = KvGeVector3d(0, 0, 0);
  KvTestRecordingAudit audit;
  audit.setFixErrors(true);
  open(id, KvDb::openForWriting)->auditObject(audit);
  EXPECT_EQ(text3(implOf(id)->ucsXAxis), text3(KvGeVector3d(0, 1, 0)));
  EXPECT_NEAR(implOf(id)->ucsYAxis.dotProduct(KvGeVector3d(0, 1, 0)), 0.0, 1e-12);
  EXPECT_GT(implOf(id)->ucsYAxis.length(), 0.5);
  // A clip entity that still exists is no finding.
  const KvDbObjectId clip = addViewport(modelBlock(), 0, 0, 1, 1);
  const KvDbObjectId clipped = addViewport(1, 1, 2, 2);
  implOf(clipped)->statusFlags |= KvDbViewport::kNonRectClipOn;
  implOf(clipped)->clipEntityId = clip;
  KvTestRecordingAudit kept;
  kept.setFixErrors(true);
  open(clipped, KvDb::openForWriting)->auditObject(kept);
  EXPECT_EQ(kept.numErrors(), 0);
  EXPECT_TRUE(implOf(clipped)->hasStatus(KvDbViewport::kNonRectClipOn));
}

TEST_F(KvDbViewportTest, LoaderCreatesViewportsByName) {
  const std::string text =
      "0\nVIEWPORT\n5\nFFF1\n100\nAcDbEntity\n67\n1\n8\n0\n100\nAcDbViewport\n"
      "10\n1\n20\n2\n30\n0\n40\n3\n41\n4\n68\n1\n69\n1\n0\nEOF\n";
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
  stream->writeBytes(text.data(), uint32_t(text.size()));
  stream->moveTo(0, KvStreamBuf::kBegin);
  const KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
  loader->setStream(stream.get());
  loader->attachDatabase(database.get(), nullptr);
  loader->setVersion(KvDb::kDwgAC1032, 0);
  const auto filer = newDxfFiler(false);
  filer->setController(loader.get());
  const KvSmartPtr<KvDbObject> object = loader->loadDxfObject(*filer);
  const KvDbViewportPtr viewport = KvDbViewport::cast(object.get());
  ASSERT_NE(viewport.get(), nullptr);
  EXPECT_EQ(viewport->fetchWidth(), 3.0);
  EXPECT_EQ(viewport->fileStatus(), 1);
}

// A drawing whose paper layout holds the overall viewport and a floating one, written by the
// DXF writer: the independent reader sees the same viewports.
TEST_F(KvDbViewportTest, IndependentReaderSeesTheWrittenViewports) {
  if (!kvHaveIndependentReader())
    GTEST_SKIP() << "python3-ezdxf is not installed: no independent DXF reader";
  addViewport(5, 4, 10, 8);
  const KvDbObjectId floating = addViewport(3, 2, 4, 3);
  {
    const KvDbViewportPtr vp = open(floating, KvDb::openForWriting);
    vp->putViewCenter(KvGePoint2d(12.5, -3.25));
    vp->putViewHeight(42.5);
  }
  const std::string reduce =
      "import json, sys\n"
      "r = json.load(sys.stdin)[0]\n"
      "print('errors', r['errors'] + r['fixes'])\n"
      "for v in r.get('viewports', []):\n"
      "    print(v['layout'], v['center'], v['width'], v['height'], v['view_center'],"
      " v['view_height'], v['status'], v['id'])\n";
  // Named for this process: other builds on the machine run the same test in the same folder.
  const std::string own = std::to_string(::getpid());
  const std::string reducer = ::testing::TempDir() + "kv_viewport_reduce_" + own + ".py";
  std::ofstream(reducer) << reduce;
  const struct {
    DwgVersion version;
    bool binary;
  } cases[] = {{KvDb::kDwgAC1015, false},
               {KvDb::kDwgAC1018, false},
               {KvDb::kDwgAC1032, false},
               {KvDb::kDwgAC1032, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(kvdbDwgVersionString(c.version)) + (c.binary ? " binary" : ""));
    database->databaseImpl()->fileVersion_ = c.version;
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(1 << 16);
    const KvSmartPtr<KvDbDxfWriter> writer = KvDbDxfWriter::createInstance();
    const KvSmartPtr<KvDbDxfFiler> filer = newDxfFiler(c.binary);
    writer->setStream(stream.get());
    writer->setFiler(filer.get());
    if (c.binary) static_cast<KvDbBinaryDxfFilerImpl*>(filer.get())->writeSentinel();
    writer->writeFile(database.get());
    std::string bytes(size_t(stream->size()), '\0');
    stream->moveTo(0, KvStreamBuf::kBegin);
    stream->readBytes(bytes.data(), uint32_t(bytes.size()));
    const std::string path = ::testing::TempDir() + "kv_viewports_" + own + ".dxf";
    std::ofstream(path, std::ios::binary) << bytes;
    const std::string output = path + ".out";
    const std::string command = std::string("/usr/bin/python3 ") + kvDxfProbePath() + " " + path +
                                " | /usr/bin/python3 " + reducer + " >" + output + " 2>&1";
    std::system(command.c_str());
    std::ifstream in(output);
    const std::string seen((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    std::remove(output.c_str());
    EXPECT_EQ(seen,
              "errors []\n"
              "Layout1 [5.0, 4.0, 0.0] 10.0 8.0 [0.0, 0.0, 0.0] -1.0 1 1\n"
              "Layout1 [3.0, 2.0, 0.0] 4.0 3.0 [12.5, -3.25, 0.0] 42.5 2 2\n");
  }
  std::remove(reducer.c_str());
}

TEST_F(KvDbViewportTest, UcsByNameTakesTheRecordsAxesAndName) {
  const auto ucs = KvDbUCSTableRecord::createInstance();
  ucs->putName(KvString(u"Roof"));
  ucs->putOrigin(KvGePoint3d(1, 2, 3));
  ucs->putXAxis(KvGeVector3d(0, 1, 0));
  ucs->putYAxis(KvGeVector3d(0, 0, 1));
  const KvDbObjectId ucsId =
      KvDbSymbolTable::cast(database->ucsTableId().openOrThrow(KvDb::openForWriting).get())
          ->addRecord(ucs.get());
  const KvDbObjectId id = addViewport();
  implOf(id)->ucsBaseId = ucsId;
  implOf(id)->ucsOrthoType = 3;
  open(id, KvDb::openForWriting)->putUcsByName(ucsId);
  KvGePoint3d origin;
  KvGeVector3d x, y;
  open(id)->fetchUcs(origin, x, y);
  EXPECT_EQ(origin, KvGePoint3d(1, 2, 3));
  EXPECT_EQ(text3(x), text3(KvGeVector3d(0, 1, 0)));
  EXPECT_EQ(text3(y), text3(KvGeVector3d(0, 0, 1)));
  EXPECT_EQ(open(id)->fetchNamedUcsId(), ucsId);
  EXPECT_TRUE(implOf(id)->ucsBaseId.isNull());
  EXPECT_EQ(implOf(id)->ucsOrthoType, 0);
  // Another kind of record is refused and nothing changes.
  EXPECT_EQ(errorRaisedBy([&] { open(id, KvDb::openForWriting)->putUcsByName(addLayer(u"L")); }),
            eNotThatKindOfClass);
  EXPECT_EQ(open(id)->fetchNamedUcsId(), ucsId);
}

TEST_F(KvDbViewportTest, SunBecomesAnObjectTheViewportOwns) {
  const KvDbObjectId id = addViewport();
  const KvSmartPtr<KvDbXrecord> sun = KvDbXrecord::createInstance();
  const KvDbObjectId sunId = open(id, KvDb::openForWriting)->putSun(sun.get());
  ASSERT_FALSE(sunId.isNull());
  EXPECT_EQ(open(id)->fetchSun(), sunId);
  EXPECT_EQ(sunId.openOrThrow()->ownerObjectId(), id);
  const KvDbViewportPtr loose = KvDbViewport::createInstance();
  EXPECT_EQ(errorRaisedBy([&] { loose->putSun(KvDbXrecord::createInstance().get()); }),
            eNoDatabase);
}

TEST_F(KvDbViewportTest, ImplementationQueryAnswersThreeAndTheCommonRule) {
  const KvDbObjectId id = addViewport();
  const KvSmartPtr<KvDbXrecord> plain = KvDbXrecord::createInstance();
  struct Case {
    int32_t first, second;
    bool viewportBare, viewportWithDictionary, plainBare;
  };
  // The common rule needs an extension dictionary and a first value above 13; a viewport also
  // answers every query whose second value is 3.
  const Case cases[] = {
      {14, 3, true, true, false},
      {0, 3, true, true, false},
      {14, 2, false, true, false},
      {13, 2, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << ", " << c.second);
    EXPECT_EQ(KvDbObjectImpl::of(open(id).get())->answersImplementationQuery(c.first, c.second),
              c.viewportBare);
    EXPECT_EQ(KvDbObjectImpl::of(plain.get())->answersImplementationQuery(c.first, c.second),
              c.plainBare);
  }
  open(id, KvDb::openForWriting)->ensureExtensionDictionary();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << ", " << c.second << " with a dictionary");
    EXPECT_EQ(KvDbObjectImpl::of(open(id).get())->answersImplementationQuery(c.first, c.second),
              c.viewportWithDictionary);
  }
}

TEST_F(KvDbViewportTest, PlotsAsWireframeFollowsTheShadePlotObject) {
  auto style = [&](int32_t type, int32_t lighting, int32_t edges) {
    const KvSmartPtr<KvDbVisualStyle> made = KvDbVisualStyle::createInstance();
    made->setType(type);
    KvGiFaceStyleImpl face = made->faceStyle();
    face.putLightingModel(lighting);
    made->setFaceStyle(face);
    KvGiEdgeStyleImpl edge = made->edgeStyle();
    edge.putEdgeModel(edges);
    made->setEdgeStyle(edge);
    return database->addObject(made.get());
  };
  const struct {
    KvDbObjectId shadePlot;
    uint8_t renderMode;
    bool wireframe;
  } kCases[] = {
      {{}, 0, true},
      {{}, 1, true},
      {{}, 3, false},
      {style(4, 2, 2), 3, true},
      {style(5, 2, 2), 0, true},
      {style(2, 0, 1), 0, true},
      {style(2, 0, 2), 0, false},
      {style(2, 1, 1), 1, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << int(c.renderMode) << " " << c.wireframe);
    const KvDbObjectId id = addViewport();
    open(id, KvDb::openForWriting)->putShadePlot(KvDbViewport::kRendered, c.shadePlot);
    implOf(id)->renderMode = c.renderMode;
    EXPECT_EQ(open(id)->plotsAsWireframe(), c.wireframe);
    EXPECT_EQ(open(id)->plotsShaded(), !c.wireframe);
  }
  const KvDbObjectId id = addViewport();
  open(id, KvDb::openForWriting)->putShadePlot(KvDbViewport::kRendered, addLayer(u"NotAStyle"));
  EXPECT_EQ(errorRaisedBy([&] { open(id)->plotsAsWireframe(); }), eNotThatKindOfClass);
}

// A graphics-system view that records what the viewport asks of it.
class RecordingView : public KvGsViewVisibility {
 public:
  bool isViewVisible() const override { return visible; }
  void showView() override {
    visible = true;
    calls.push_back("show");
  }
  void hideView() override {
    visible = false;
    calls.push_back("hide");
  }
  bool visible = true;
  std::vector<std::string> calls;
};

TEST_F(KvDbViewportTest, ALinkedViewIsShownAndHiddenWithTheViewport) {
  const KvDbObjectId id = addViewport();
  RecordingView view;
  // Linking needs read access only and records nothing for undo.
  open(id)->putGsView(&view);
  EXPECT_EQ(open(id)->fetchGsView(), &view);
  open(id, KvDb::openForWriting)->setOn();  // already on: nothing asked
  open(id, KvDb::openForWriting)->setOff();
  open(id, KvDb::openForWriting)->setOff();  // already off
  open(id, KvDb::openForWriting)->setOn();
  EXPECT_EQ(view.calls, (std::vector<std::string>{"hide", "show"}));
  EXPECT_TRUE(view.visible);
  // Only a view whose visibility differs is asked.
  view.calls.clear();
  view.visible = false;
  open(id, KvDb::openForWriting)->setOff();
  open(id, KvDb::openForWriting)->setOn();
  EXPECT_EQ(view.calls, (std::vector<std::string>{"show"}));
  // The link is never filed: a copy read back has none.
  EXPECT_EQ(open(readBackDwg(id, KvDb::kDwgAC1032))->fetchGsView(), nullptr);
  open(id)->putGsView(nullptr);
}

}  // namespace

}  // namespace kvdbviewporttest
