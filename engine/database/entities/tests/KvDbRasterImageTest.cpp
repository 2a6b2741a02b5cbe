#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../objects/tests/KvDbObjectsFilingTest.h"
#include "KvAuditInfo.h"
#include "KvDbDwgFiler.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbLine.h"
#include "KvDbObjectImpl.h"
#include "KvDbObjectReactor.h"
#include "KvDbRasterImage.h"
#include "KvDbRasterImageDef.h"
#include "KvDbRasterImageImpl.h"
#include "KvDbRasterImageModule.h"
#include "KvDbRasterVariables.h"
#include "KvDbRecordingDraw.h"
#include "KvDbWipeout.h"
#include "KvDbWipeoutVariables.h"
#include "KvError.h"
#include "KvGeExtents3d.h"
#include "KvGeMatrix3d.h"
#include "KvGiContext.h"
#include "KvGiRasterImage.h"
#include "KvGiTextStyle.h"
#include "KvRxClass.h"
#include "KvRxDynamicLinker.h"

namespace kvdbrasterimagetest {

namespace {

using Points2d = KvArray<KvGePoint2d>;

bool same(const KvGeVector3d& a, const KvGeVector3d& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}

// An image whose DWG record announces far more polygon points than it holds.
class BoastingImage : public KvDbRasterImage {
 public:
  void writeDwgFields(KvDbDwgFiler& filer) const override {
    KvDbEntity::writeDwgFields(filer);
    filer.writeInt32(0);
    filer.writePoint3d(KvGePoint3d());
    filer.writeVector3d(KvGeVector3d(1, 0, 0));
    filer.writeVector3d(KvGeVector3d(0, 1, 0));
    filer.writeVector2d(KvGeVector2d(4, 4));
    filer.writeInt16(7);
    filer.writeBool(true);
    filer.writeUInt8(50);
    filer.writeUInt8(50);
    filer.writeUInt8(0);
    if (filer.dwgVersion() > 27) filer.writeBool(false);
    filer.writeInt16(kPolygonOutline);
    filer.writeInt32(50000000);
    for (int i = 0; i < 3; ++i)
      filer.writePoint2d(KvGePoint2d(i, i));
    filer.writeHardPointerRef(KvDbObjectId());
    filer.writeHardOwnerRef(KvDbObjectId());
  }
};

// An image whose DWG record states the outline kind and polygon count given, with no points
// after them.
class StatedOutlineImage : public KvDbRasterImage {
 public:
  StatedOutlineImage(int16_t kind, int32_t count) : kind_(kind), count_(count) {}
  void writeDwgFields(KvDbDwgFiler& filer) const override {
    KvDbEntity::writeDwgFields(filer);
    filer.writeInt32(0);
    filer.writePoint3d(KvGePoint3d());
    filer.writeVector3d(KvGeVector3d(1, 0, 0));
    filer.writeVector3d(KvGeVector3d(0, 1, 0));
    filer.writeVector2d(KvGeVector2d(4, 4));
    filer.writeInt16(7);
    filer.writeBool(true);
    filer.writeUInt8(50);
    filer.writeUInt8(50);
    filer.writeUInt8(0);
    if (filer.dwgVersion() > 27) filer.writeBool(false);
    filer.writeInt16(kind_);
    if (kind_ == kPolygonOutline) filer.writeInt32(count_);
    filer.writeHardPointerRef(KvDbObjectId());
    filer.writeHardOwnerRef(KvDbObjectId());
  }

 private:
  int16_t kind_;
  int32_t count_;
};

// A drawing context over the test's database that may be plotting.
class Context : public KvGiDummyContext<KvGiContext> {
 public:
  void addReference() const override {}
  void release() const override {}
  int32_t referenceCount() const override { return 1; }
  KvDbDatabase* database() const override { return drawing; }
  bool isPlotOutput() const override { return plotting; }
  uint32_t paletteBackground() const override { return background; }
  KvDbDatabase* drawing = nullptr;
  bool plotting = false;
  uint32_t background = 0;  // red in the low byte
};

// Traits that keep the transparencies and true colours given to them.
class FrameTraits : public KvRecordingTraits {
 public:
  void assignTransparency(const KvCmTransparency& transparency) override {
    transparencies.push_back(transparency.serializeOut());
  }
  void assignTrueColor(const KvCmEntityColor& color) override { trueColors.push_back(color); }
  std::vector<uint32_t> transparencies;
  std::vector<KvCmEntityColor> trueColors;
};

// World geometry that also records filled polygons.
class PolygonWorld : public KvRecordingWorldGeometry {
 public:
  explicit PolygonWorld(KvRecordingGeometry& geometry)
      : KvRecordingWorldGeometry(geometry), geometry_(geometry) {}
  void emitPolygon(int32_t count, const KvGePoint3d* points) override {
    geometry_.primitives.emplace_back("polygon", std::vector<KvGePoint3d>(points, points + count),
                                      0.0, KvGeVector3d(), 0.0, std::vector<int32_t>());
  }

 private:
  KvRecordingGeometry& geometry_;
};

class ContextWorldDraw : public KvRecordingDrawOf<KvGiWorldDraw> {
 public:
  ContextWorldDraw(int32_t kind, KvGiContext* context)
      : KvRecordingDrawOf(kind), world_(geometry_), context_(context) {}
  KvGiWorldGeometry& worldGeometry() const override { return world_; }
  KvGiContext* drawContext() const override { return context_; }
  KvGiSubEntityTraits& traits() const override { return frameTraits; }
  mutable FrameTraits frameTraits;

 private:
  mutable PolygonWorld world_;
  KvGiContext* context_;
};

// Viewport geometry that records the images and texts it is given.
class ImageGeometry : public KvRecordingGeometry {
 public:
  struct Image {
    KvGePoint3d origin;
    KvGeVector3d u, v;
    int32_t boundaryCount;
    bool transparent;
    double brightness, contrast, fade;
  };
  struct Text {
    KvGePoint3d position;
    std::string text;
    double height;
  };
  void emitImageDevice(const KvGePoint3d& origin, const KvGeVector3d& u, const KvGeVector3d& v,
                       const KvGiRasterImage*, int32_t boundaryCount, const KvGePoint2d*,
                       bool transparent, double brightness, double contrast,
                       double fade) override {
    images.push_back({origin, u, v, boundaryCount, transparent, brightness, contrast, fade});
  }
  void emitText(const KvGePoint3d& position, const KvGeVector3d&, const KvGeVector3d&,
                const KvChar* characters, int32_t length, bool,
                const KvGiTextStyle* style) override {
    texts.push_back({position, KvString(characters, length).toAnsi(),
                     style ? style->textHeight() : 0.0});
  }
  std::vector<Image> images;
  std::vector<Text> texts;
};

// A context whose text boxes are 0.6 of the height per character.
class TextContext : public Context {
 public:
  void textBox(const KvGiTextStyle& style, const KvChar*, int32_t length, uint32_t,
               KvGePoint3d& low, KvGePoint3d& high, KvGePoint3d*) override {
    low = KvGePoint3d(0, 0, 0);
    high = KvGePoint3d(0.6 * style.textHeight() * length, style.textHeight(), 0);
  }
};

class ImageViewportDraw : public KvRecordingViewportDraw {
 public:
  explicit ImageViewportDraw(KvGiContext* context)
      : KvRecordingViewportDraw(2), context_(context) {}
  KvGiViewportGeometry& viewportGeometry() const override { return recorded; }
  KvGiContext* drawContext() const override { return context_; }
  mutable ImageGeometry recorded;

 private:
  KvGiContext* context_;
};

}  // namespace

class RasterImage : public KvDbObjectsFilingTest {
 protected:
  void SetUp() override {
    KvDbObjectsFilingTest::SetUp();
    ASSERT_NE(kvrxLoadModuleOrEntry(KvString(kvdbWipeoutModuleName), kvdbWipeoutModuleEntry),
              nullptr);
  }
  void TearDown() override {
    drawing.reset();
    database = nullptr;
    loadedInto.clear();
    for (const KvChar* name : {kvdbWipeoutModuleName, kvdbRasterImageModuleName})
      if (kvrxDynamicLinker()->findModule(KvString(name)))
        kvrxDynamicLinker()->closeModule(KvString(name));
    KvDbObjectsFilingTest::TearDown();
  }

  // An image of the size without a definition, resident in the database.
  KvDbObjectId addImage(const Points2d& clip, KvGeVector2d size = KvGeVector2d(40, 30)) {
    const KvDbRasterImagePtr image = KvDbRasterImage::createInstance();
    const KvDbObjectId id = database->addObject(image.get());
    KvDbRasterImageImpl::of(image.get())->imageSize = size;
    image->putClipOutline(clip);
    return id;
  }
  static KvDbRasterImagePtr open(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbRasterImage::cast(id.openOrThrow(mode).get());
  }
  static std::vector<KvGePoint2d> clipOf(KvDbObjectId id) {
    const KvArray<KvGePoint2d> clip = open(id)->fetchClipOutline();
    return std::vector<KvGePoint2d>(clip.begin(), clip.end());
  }
};

namespace {

// What an image's close announces to a transient reactor on it.
class ImageCloseAnnouncements : public KvRxObjectImpl<KvDbObjectReactor> {
 public:
  void onChanged(const KvDbObject*) override { heard += "changed;"; }
  void onGraphicsChanged(const KvDbObject*) override { heard += "graphics;"; }
  std::string heard;
};

}  // namespace

// A new image showing a definition makes, on its first close, the reactor it owns and hangs it
// on the definition; a changed definition then has the image drawn again, which is no change of
// the image's data.
TEST_F(RasterImage, ADefinitionsChangeAsksItsImagesForARedrawOnly) {
  const KvDbObjectId definition = database->addObject(KvDbRasterImageDef::createInstance().get());
  KvDbObjectId id;
  {
    const KvDbRasterImagePtr image = KvDbRasterImage::createInstance();
    id = database->addObject(image.get(), drawing->modelSpace);
    image->putDefinitionId(definition);
  }
  const KvDbObjectId reactor = open(id)->fetchReactorId();
  ASSERT_FALSE(reactor.isNull());
  EXPECT_TRUE(KvDbRasterImageDefReactor::query(reactor.openOrThrow().get()));
  EXPECT_EQ(reactor.openOrThrow()->ownerObjectId(), id);
  EXPECT_TRUE(definition.openOrThrow()->hasPersistentReactor(reactor));
  // The whole-image outline is given to an image closed without one.
  EXPECT_EQ(open(id)->fetchClipOutline().length(), 2);

  const KvSmartPtr<ImageCloseAnnouncements> notes(new ImageCloseAnnouncements(), kvAdopt);
  open(id)->addTransientReactor(notes.get());
  KvDbRasterImageDef::cast(definition.openOrThrow(KvDb::openForWriting).get())
      ->putPixelSize(KvGeVector2d(0.5, 0.5));
  EXPECT_EQ(notes->heard, "graphics;");
  open(id)->removeTransientReactor(notes.get());
}

TEST_F(RasterImage, ModulesRegisterTheirClassesAndTakeThemAway) {
  for (const char16_t* name : {u"AcDbImage", u"AcDbRasterImage", u"AcDbRasterImageDef",
                               u"AcDbRasterImageDefReactor", u"KvDbRasterImageDefTransReactor",
                               u"AcDbRasterVariables", u"AcDbWipeout", u"AcDbWipeoutVariables"})
    EXPECT_TRUE(kvdbHasRegisteredClass(name)) << KvString(name).toAnsi();
  const KvRxClass* image = KvDbRasterImage::staticClass();
  uint16_t maintenance = 9;
  EXPECT_EQ(image->classVersion(&maintenance), 21);
  EXPECT_EQ(image->proxyBits(), 0x807F);
  EXPECT_EQ(image->dxfClassName(), KvString(u"IMAGE"));
  EXPECT_EQ(image->parentClass(), KvDbImage::staticClass());
  EXPECT_EQ(KvDbWipeout::staticClass()->parentClass(), image);
  EXPECT_EQ(KvDbWipeout::staticClass()->classVersion(&maintenance), 23);
  EXPECT_EQ(KvDbRasterImageDefReactor::staticClass()->proxyBits(), 0x8001);
  try {
    KvDbRasterImage::registerClass();
    ADD_FAILURE() << "registered twice";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eExtendedError);
  }
  // A second load without an unload fails on its first class and leaves the classes of the
  // first load registered.
  KvRxModule* again = kvdbRasterImageModuleEntry(KvString(kvdbRasterImageModuleName));
  try {
    again->onLoad();
    ADD_FAILURE() << "loaded twice";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eExtendedError);
  }
  again->destroyModule();
  for (const char16_t* name : {u"AcDbImage", u"AcDbRasterImage", u"AcDbRasterImageDef",
                               u"AcDbRasterImageDefReactor", u"KvDbRasterImageDefTransReactor",
                               u"AcDbRasterVariables"})
    EXPECT_TRUE(kvdbHasRegisteredClass(name)) << KvString(name).toAnsi();
  // The wipeout module holds the image module: closing the wipeout module lets both go.
  kvrxDynamicLinker()->closeModule(KvString(kvdbWipeoutModuleName));
  for (const char16_t* name : {u"AcDbWipeout", u"AcDbWipeoutVariables", u"AcDbRasterImage",
                               u"AcDbRasterImageDef", u"AcDbRasterImageDefReactor",
                               u"KvDbRasterImageDefTransReactor", u"AcDbRasterVariables"})
    EXPECT_FALSE(kvdbHasRegisteredClass(name)) << KvString(name).toAnsi();
  KvRxModule* unloaded = kvdbRasterImageModuleEntry(KvString(kvdbRasterImageModuleName));
  try {
    unloaded->onUnload();
    ADD_FAILURE() << "unloaded a module not loaded";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eNotInitializedYet);
  }
  unloaded->destroyModule();
}

TEST_F(RasterImage, RasterUnitsInMillimetres) {
  const struct {
    int32_t code;
    double millimetres;
  } cases[] = {{1, 1.0},
               {2, 10.0},
               {3, 1000.0},
               {4, 1000000.0},
               {5, 25.4},
               {6, 304.79999999999995},
               {7, 914.3999999999999},
               {8, 1609343.9999999998},
               {9, 2.5399999999999997e-05},
               {10, 0.0254},
               {11, 1.0000000000000001e-07},
               {12, 1e-06},
               {13, 0.001},
               {14, 100.0},
               {15, 10000.0},
               {16, 100000.0},
               {17, 1000000000000.0},
               {18, 1.495978707e+14},
               {19, 9.4607304725808e+18},
               {20, 3.08567758146719e+19},
               {21, 1.0},
               {-3, 1.0}};
  for (const auto& c : cases)
    EXPECT_EQ(kvdbRasterUnitMillimetres(c.code), c.millimetres) << c.code;
  try {
    kvdbRasterUnitMillimetres(0);
    ADD_FAILURE() << "unit 0 has a length";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eInvalidInput);
  }
}

// Two points are a rectangle (kind 1); a polygon A, B, C is kept as A, B, C, A and files its
// three points without the closing one. DWG and DXF give the outline back in every version.
TEST_F(RasterImage, ClipOutlinesGoThroughDwgAndDxf) {
  const struct {
    Points2d clip;
    KvDbRasterImage::ClipOutlineKind kind;
    const char* groups;  // 71 and 91 as DXF writes them
  } cases[] = {
      {Points2d{{2, 3}, {30, 25}}, KvDbRasterImage::kRectangleOutline, "71=1 91=2 14x2"},
      {Points2d{{5, 5}, {20, 6}, {12, 20}, {5, 5}}, KvDbRasterImage::kPolygonOutline,
       "71=2 91=4 14x4"},
  };
  for (const auto& c : cases) {
    const KvDbObjectId id = addImage(c.clip);
    EXPECT_EQ(open(id)->clipOutlineKind(), c.kind);
    for (const KvDb::DwgVersion version : dwgVersions()) {
      if (version < KvDb::kDwgAC1014) continue;
      SCOPED_TRACE(int(version));
      const KvDbObjectId back =
          readDwg(KvDbRasterImage::staticClass(), writeDwg(id, version), version);
      EXPECT_EQ(clipOf(back), clipOf(id));
      const Groups groups = subclassGroups(dxfGroups(writeDxf(id, version)), "AcDbRasterImage");
      std::string seen;
      int points = 0;
      bool inverted = false;
      for (const auto& [code, value] : groups) {
        if (code == 71) seen += "71=" + value + " ";
        if (code == 91) seen += "91=" + value + " ";
        if (code == 14) ++points;
        if (code == 290) inverted = true;
      }
      EXPECT_EQ(seen + "14x" + std::to_string(points), c.groups);
      EXPECT_EQ(inverted, version > 27);
      const KvSmartPtr<KvDbObject> loaded =
          loadDxf(writeDxf(id, version), version, false, KvDbRasterImage::staticClass());
      ASSERT_TRUE(loaded);
      const KvArray<KvGePoint2d> clip = KvDbRasterImage::cast(loaded.get())->fetchClipOutline();
      EXPECT_EQ(std::vector<KvGePoint2d>(clip.begin(), clip.end()), clipOf(id));
    }
  }
}

// A count the record cannot hold is refused before room is made for it.
TEST_F(RasterImage, APolygonCountBeyondTheRecordIsImproperlyRead) {
  const KvSmartPtr<BoastingImage> boasting(new BoastingImage(), kvAdopt);
  const KvDbObjectId id = database->addObject(boasting.get());
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1015, KvDb::kDwgAC1032}) {
    const KvArray<uint8_t> record = writeDwg(id, version);
    try {
      readDwg(KvDbRasterImage::staticClass(), record, version);
      ADD_FAILURE() << "read 50,000,000 points from " << record.length() << " bytes";
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eDwgObjectImproperlyRead);
    }
  }
}

// A polygon of no points, and an outline kind outside 0 to 2, read as no outline at all.
TEST_F(RasterImage, AnEmptyOrUnknownDwgOutlineReadsAsNone) {
  const struct {
    int16_t kind;
    int32_t count;
  } cases[] = {{KvDbRasterImage::kPolygonOutline, 0}, {KvDbRasterImage::kPolygonOutline, -1}, {3, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.count));
    const KvSmartPtr<StatedOutlineImage> stated(new StatedOutlineImage(c.kind, c.count), kvAdopt);
    const KvDbObjectId id = database->addObject(stated.get());
    stated->putClipOutline(Points2d{{0, 0}, {1, 1}});
    stated->downgradeToRead();
    const KvDbObjectId back =
        readDwg(KvDbRasterImage::staticClass(), writeDwg(id, KvDb::kDwgAC1032), KvDb::kDwgAC1032);
    EXPECT_TRUE(open(back)->fetchClipOutline().isEmpty());
    EXPECT_EQ(open(back)->clipOutlineKind(), KvDbRasterImage::kNoOutline);
  }
}

// Closing a changed image with an inverted clip drops the keyhole cache, to be built again when
// needed; one without an inverted clip keeps whatever it holds.
TEST_F(RasterImage, ClosingAChangedInvertedClipDropsItsKeyhole) {
  for (const bool inverted : {true, false}) {
    SCOPED_TRACE(inverted);
    const KvDbObjectId id = addImage(Points2d{{2, 3}, {30, 25}});
    {
      const KvDbRasterImagePtr image = open(id, KvDb::openForWriting);
      image->putClipInverted(inverted);
      KvDbRasterImageImpl::of(image.get())->invertedClipOutline = Points2d{{0, 0}, {1, 1}, {2, 2}};
    }
    EXPECT_EQ(KvDbRasterImageImpl::of(open(id).get())->invertedClipOutline.isEmpty(), inverted);
  }
}

// A DXF image takes every 14 group whatever 91 says; a negative 91 only reserves room.
TEST_F(RasterImage, DxfClipPointsDoNotDependOnTheirCount) {
  const KvDbObjectId id = addImage(Points2d{{2, 3}, {30, 25}});
  for (const char* count : {"-1", "1", "900000000"}) {
    Groups groups = dxfGroups(writeDxf(id, KvDb::kDwgAC1032));
    for (auto& [code, value] : groups)
      if (code == 91) value = count;
    const KvSmartPtr<KvDbObject> loaded =
        loadDxf(dxfText(groups), KvDb::kDwgAC1032, false, KvDbRasterImage::staticClass());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(KvDbRasterImage::cast(loaded.get())->fetchClipOutline().length(), 2) << count;
  }
}

TEST_F(RasterImage, NewImageDefaultsAndValueChecks) {
  const KvDbRasterImagePtr image = KvDbRasterImage::createInstance();
  EXPECT_EQ(image->fetchImageSize(true).x, 0.0);
  EXPECT_EQ(image->fetchImageSize(true).y, 0.0);
  EXPECT_EQ(image->fetchBrightness(), 50);
  EXPECT_EQ(image->fetchContrast(), 50);
  EXPECT_EQ(image->fetchFade(), 0);
  EXPECT_FALSE(image->fetchClipping());
  EXPECT_TRUE(image->hasDisplayOption(KvDbRasterImage::kShowImage |
                                      KvDbRasterImage::kShowUnaligned |
                                      KvDbRasterImage::kUseClipOutline));
  EXPECT_FALSE(image->putPlacement(KvGePoint3d(), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0)));
  EXPECT_EQ(image->putBrightness(101), eInvalidInput);
  EXPECT_EQ(image->fetchBrightness(), 50);
  try {
    image->putClipOutline(Points2d{{1, 1}});
    ADD_FAILURE() << "one point taken";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eInvalidInput);
  }
}

// The audit resets a clip outline of fewer than 2 points and drops a reactor of another class.
TEST_F(RasterImage, AuditRepairsTheOutlineAndTheReactor) {
  const KvDbObjectId id = addImage(Points2d{{2, 3}, {30, 25}});
  const KvDbObjectId stranger = database->addObject(KvDbRasterImageDef::createInstance().get());
  {
    const KvDbRasterImagePtr image = open(id, KvDb::openForWriting);
    KvDbRasterImageImpl::of(image.get())->clipOutline.clear();
    image->putReactorId(stranger);
  }
  KvDbAuditInfo info;
  info.setFixErrors(true);
  open(id, KvDb::openForWriting)->auditObject(info);
  EXPECT_EQ(info.numErrors(), 2);
  EXPECT_EQ(info.numFixes(), 2);
  EXPECT_EQ(clipOf(id), (std::vector<KvGePoint2d>{{-0.5, -0.5}, {39.5, 29.5}}));
  EXPECT_TRUE(open(id)->fetchReactorId().isNull());
}

TEST_F(RasterImage, BothImageClassesAreRegisteredWithTheirRows) {
  const KvRxClass* abstract = KvDbImage::staticClass();
  ASSERT_NE(abstract, nullptr);
  EXPECT_EQ(abstract->className(), KvString(u"AcDbImage"));
  EXPECT_EQ(abstract->parentClass(), KvDbEntity::staticClass());
  EXPECT_TRUE(abstract->dxfClassName().isEmpty());
  EXPECT_EQ(abstract->classVersion(), 0);
  EXPECT_EQ(abstract->proxyBits(), 0);
  const KvRxClass* image = KvDbRasterImage::staticClass();
  EXPECT_EQ(image->className(), KvString(u"AcDbRasterImage"));
  EXPECT_EQ(image->applicationName(), KvString(u"ISM"));
  EXPECT_EQ(image->customBits(), 387u);
  uint16_t maintenance = 9;
  image->classVersion(&maintenance);
  EXPECT_EQ(maintenance, 0);
}

// An image of 40 x 30 pixels placed at (1, 2) two units a pixel: the pixel point (x, y) lies at
// origin + (x + 0.5) u + (h - 0.5 - y) v.
TEST_F(RasterImage, ThePlacementMapsPixelsOntoTheDrawing) {
  const KvDbObjectId id = addImage(Points2d{{2, 3}, {30, 25}});
  const KvDbRasterImagePtr image = open(id, KvDb::openForWriting);
  ASSERT_TRUE(image->putPlacement(KvGePoint3d(1, 2, 0), KvGeVector3d(80, 0, 0),
                                  KvGeVector3d(0, 60, 0)));
  KvGePoint3d origin;
  KvGeVector3d u, v;
  image->fetchPlacement(origin, u, v);
  EXPECT_TRUE(origin.isEqualTo(KvGePoint3d(1, 2, 0)));
  EXPECT_TRUE((KvGePoint3d() + u).isEqualTo(KvGePoint3d(80, 0, 0)));
  EXPECT_TRUE((KvGePoint3d() + v).isEqualTo(KvGePoint3d(0, 60, 0)));
  const KvGeMatrix3d m = image->pixelToModelMatrix();
  EXPECT_TRUE((m * KvGePoint3d(-0.5, 29.5, 0)).isEqualTo(KvGePoint3d(1, 2, 0)));
  EXPECT_TRUE((m * KvGePoint3d(39.5, -0.5, 0)).isEqualTo(KvGePoint3d(81, 62, 0)));
  EXPECT_TRUE((m * KvGePoint3d(0, 0, 0)).isEqualTo(KvGePoint3d(2, 61, 0)));
  // The clip rectangle, clipping on, gives its five corners; without the clip option the frame.
  KvArray<KvGePoint3d> points;
  image->collectOutlinePoints(points);
  const std::vector<KvGePoint3d> clipCorners{{6, 55, 0}, {6, 11, 0}, {62, 11, 0}, {62, 55, 0}, {6, 55, 0}};
  ASSERT_EQ(points.length(), 5);
  for (int32_t i = 0; i < 5; ++i) EXPECT_TRUE(points[i].isEqualTo(clipCorners[size_t(i)])) << i;
  KvGeExtents3d extents;
  ASSERT_EQ(image->geometricExtents(extents), eOk);
  EXPECT_TRUE(extents.minPoint.isEqualTo(KvGePoint3d(6, 11, 0)));
  EXPECT_TRUE(extents.maxPoint.isEqualTo(KvGePoint3d(62, 55, 0)));
  image->putDisplayOption(KvDbRasterImage::kUseClipOutline, false);
  EXPECT_FALSE(image->hasDisplayOption(KvDbRasterImage::kUseClipOutline));
  EXPECT_TRUE(image->hasDisplayOption(KvDbRasterImage::kUseClipOutline | KvDbRasterImage::kShowImage));
  points.clear();
  image->collectOutlinePoints(points);
  const std::vector<KvGePoint3d> frame{{1, 2, 0}, {81, 2, 0}, {81, 62, 0}, {1, 62, 0}, {1, 2, 0}};
  ASSERT_EQ(points.length(), 5);
  for (int32_t i = 0; i < 5; ++i) EXPECT_TRUE(points[i].isEqualTo(frame[size_t(i)])) << i;
  ASSERT_EQ(image->geometricExtents(extents), eOk);
  EXPECT_TRUE(extents.minPoint.isEqualTo(KvGePoint3d(1, 2, 0)));
  EXPECT_TRUE(extents.maxPoint.isEqualTo(KvGePoint3d(81, 62, 0)));
  // Any matrix is taken, a stretch too.
  KvGeMatrix3d stretch;
  stretch.entry[0][0] = 2.0;
  ASSERT_EQ(image->transformByMatrix(stretch), eOk);
  image->fetchPlacement(origin, u, v);
  EXPECT_TRUE(origin.isEqualTo(KvGePoint3d(2, 2, 0)));
  EXPECT_TRUE((KvGePoint3d() + u).isEqualTo(KvGePoint3d(160, 0, 0)));
  EXPECT_TRUE((KvGePoint3d() + v).isEqualTo(KvGePoint3d(0, 60, 0)));
}

TEST_F(RasterImage, AnImageOutsideADrawingScalesByItsVectors) {
  const KvDbRasterImagePtr image = KvDbRasterImage::createInstance();
  KvDbRasterImageImpl::of(image.get())->imageSize = KvGeVector2d(40, 30);
  ASSERT_TRUE(image->putPlacement(KvGePoint3d(), KvGeVector3d(80, 0, 0), KvGeVector3d(0, 90, 0)));
  const KvGeVector2d scale = image->fetchScale();
  EXPECT_DOUBLE_EQ(scale.x, 80.0);
  EXPECT_DOUBLE_EQ(scale.y, 90.0);
  EXPECT_EQ(image->putContrast(101), eInvalidInput);
  EXPECT_EQ(image->fetchContrast(), 50);
  EXPECT_EQ(image->putFade(101), eInvalidInput);
  EXPECT_EQ(image->fetchFade(), 0);
  EXPECT_EQ(image->putFade(100), eOk);
  EXPECT_EQ(image->fetchFade(), 100);
}

TEST_F(RasterImage, Release12FilesLeaveImagesOut) {
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1009, KvDb::kDwgAC1012}) {
    SCOPED_TRACE(int(version));
    const KvDbObjectId id = addImage(Points2d{{2, 3}, {30, 25}});
    {
      const KvDbRasterImagePtr image = open(id, KvDb::openForWriting);
      KvDbObjectImpl::of(image.get())->downgradeForSave(image.get(), 0, version);
    }
    EXPECT_EQ(id.isErasedOrOwnerErased(), version == KvDb::kDwgAC1009);
  }
}

// The world drawing leaves a shown image to the viewport drawing; it draws the outline, as one
// polyline, for an image that is not shown, for the extents and for proxy graphics.
TEST_F(RasterImage, TheWorldDrawingDrawsTheOutlineWhereTheViewportDoesNot) {
  const KvDbObjectId defId = database->addObject(KvDbRasterImageDef::createInstance().get());
  const KvDbObjectId id = addImage(Points2d{{-0.5, -0.5}, {39.5, 29.5}});
  open(id, KvDb::openForWriting)->putDefinitionId(defId);
  Context context;
  context.drawing = database.get();
  const struct {
    const char* name;
    bool shown;
    int32_t kind;
    bool returns;
    size_t polylines;
  } cases[] = {
      {"shown, on screen", true, 2, false, 0},
      {"shown, extents", true, 7, true, 1},
      {"shown, proxy graphics", true, 6, true, 1},
      {"not shown", false, 2, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);

    open(id, KvDb::openForWriting)->putDisplayOption(KvDbRasterImage::kShowImage, c.shown);
    ContextWorldDraw draw(c.kind, &context);
    EXPECT_EQ(open(id)->drawWorld(&draw), c.returns);
    size_t polylines = 0;
    for (const auto& p : draw.primitives())
      if (p.kind == "polyline") {
        ++polylines;
        EXPECT_EQ(p.points.size(), 5u);
      }
    EXPECT_EQ(polylines, c.polylines);
    EXPECT_EQ(draw.primitives().size(), c.polylines);
  }
  // Without a definition to load nothing is drawn.
  open(id, KvDb::openForWriting)->putDefinitionId(KvDbObjectId());
  ContextWorldDraw bare(7, &context);
  EXPECT_TRUE(open(id)->drawWorld(&bare));
  EXPECT_TRUE(bare.primitives().empty());
}

TEST_F(RasterImage, TraitsAddTheImageAttribute) {
  const KvDbObjectId id = addImage(Points2d{{2, 3}, {30, 25}});
  FrameTraits traits;
  EXPECT_EQ(open(id)->applyTraits(&traits) & 0x10000u, 0x10000u);
}

// The image takes its size from its definition; resetting the clip gives the whole image and
// ends an inverted clip but leaves clipping as it was.
TEST_F(RasterImage, TheSizeComesFromTheDefinitionAndTheResetClipIsTheWholeImage) {
  const KvDbRasterImageDefPtr def = KvDbRasterImageDef::createInstance();
  const KvDbObjectId defId = database->addObject(def.get());
  const KvSmartPtr<KvGiRasterImageBuffer> pixels = KvGiRasterImageBuffer::createNew();
  pixels->setSize(64, 48);
  def->putImage(pixels.get());
  const KvDbObjectId id = addImage(Points2d{{2, 3}, {30, 25}});
  const KvDbRasterImagePtr image = open(id, KvDb::openForWriting);
  image->putDefinitionId(defId);
  EXPECT_EQ(image->fetchImageSize(true).x, 64.0);
  EXPECT_EQ(image->fetchImageSize(true).y, 48.0);
  image->putClipInverted(true);
  image->resetClipOutline();
  const KvArray<KvGePoint2d> clip = image->fetchClipOutline();
  EXPECT_EQ(std::vector<KvGePoint2d>(clip.begin(), clip.end()),
            (std::vector<KvGePoint2d>{{-0.5, -0.5}, {63.5, 47.5}}));
  EXPECT_FALSE(image->fetchClipInverted());
  EXPECT_TRUE(image->fetchClipping());
  // A definition id that names another kind of object is refused when the size is asked for.
  image->putDefinitionId(KvDbObjectId());
  KvDbRasterImageImpl::of(image.get())->definitionId = database->addObject(KvDbRasterVariablesObject::createInstance().get());
  try {
    image->fetchImageSize(false);
    ADD_FAILURE() << "sized from raster variables";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eNotThatKindOfClass);
  }
}

// The viewport drawing hands the image its brightness, contrast, fade and transparency, and the
// clip boundary only while the clip option is on: the inverted clip as its keyhole polygon.
TEST_F(RasterImage, TheImageIsDrawnWithItsSettingsAndBoundary) {
  const KvDbRasterImageDefPtr def = KvDbRasterImageDef::createInstance();
  const KvDbObjectId defId = database->addObject(def.get());
  const KvSmartPtr<KvGiRasterImageBuffer> pixels = KvGiRasterImageBuffer::createNew();
  pixels->setSize(40, 30);
  def->putImage(pixels.get());
  const KvDbObjectId id = addImage(Points2d{{5, 5}, {20, 6}, {12, 20}, {5, 5}});
  {
    const KvDbRasterImagePtr image = open(id, KvDb::openForWriting);
    image->putDefinitionId(defId);
    KvDbRasterImageImpl::of(image.get())->clipOutline =
        Points2d{{5, 5}, {20, 6}, {12, 20}, {5, 5}};
    image->putBrightness(70);
    image->putContrast(40);
    image->putFade(10);
    image->putDisplayOption(KvDbRasterImage::kTransparencyOn, true);
  }
  Context context;
  context.drawing = database.get();
  const struct {
    const char* name;
    bool useClip, inverted;
    int32_t boundary;
  } cases[] = {
      {"clip", true, false, 4},
      // The keyhole: the four clip points, the two on the frame edge, the four corners.
      {"inverted clip", true, true, 4 + 7},
      {"no clip option", false, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      const KvDbRasterImagePtr image = open(id, KvDb::openForWriting);
      image->putDisplayOption(KvDbRasterImage::kUseClipOutline, c.useClip);
      image->putClipInverted(c.inverted);
    }
    ImageViewportDraw draw(&context);
    open(id)->drawViewport(&draw);
    ASSERT_EQ(draw.recorded.images.size(), 1u);
    const ImageGeometry::Image& drawn = draw.recorded.images[0];
    EXPECT_EQ(drawn.boundaryCount, c.boundary);
    EXPECT_TRUE(drawn.transparent);
    EXPECT_EQ(drawn.brightness, 70.0);
    EXPECT_EQ(drawn.contrast, 40.0);
    EXPECT_EQ(drawn.fade, 10.0);
  }
}

// The 10 x 10 square: u (10, 0, 0), v (0, 10, 0), the outline in the unit square's pixels.
// An image explodes into the lines of its outline, in world space and closed: the wipeout of a
// square into its four sides, a triangle into three. The lines keep the image's colour.
TEST_F(RasterImage, ExplodesIntoTheLinesOfItsOutline) {
  // The lines come from the entities module.
  ASSERT_NE(kvrxLoadModuleOrEntry(KvString(kvdbEntitiesModuleName), kvdbEntitiesModuleEntry),
            nullptr);
  struct Unload {
    ~Unload() { kvrxDynamicLinker()->closeModule(KvString(kvdbEntitiesModuleName)); }
  } unload;
  const KvArray<KvGePoint3d> square{{2, 1, 0}, {12, 1, 0}, {12, 11, 0}, {2, 11, 0}, {2, 1, 0}};
  const KvArray<KvGePoint3d> triangle{{0, 0, 3}, {8, 0, 3}, {4, 6, 3}, {0, 0, 3}};
  for (const KvArray<KvGePoint3d>* corners : {&square, &triangle}) {
    const KvDbWipeoutPtr wipeout = KvDbWipeout::createInstance();
    database->addObject(wipeout.get());
    wipeout->putBoundaryPoints(*corners);
    wipeout->putColorIndex(3);
    KvArray<KvDbObjectPtr> pieces;
    ASSERT_EQ(wipeout->explodeEntity(pieces), eOk);
    const int32_t sides = corners->length() - 1;
    ASSERT_EQ(pieces.length(), sides);
    std::vector<KvGePoint3d> starts;
    for (int32_t i = 0; i < sides; ++i) {
      const KvSmartPtr<KvDbLine> line = KvDbLine::cast(pieces[i].get());
      ASSERT_TRUE(line) << i;
      EXPECT_EQ(line->fetchColorIndex(), 3);
      const KvSmartPtr<KvDbLine> next = KvDbLine::cast(pieces[(i + 1) % sides].get());
      EXPECT_TRUE(line->fetchEndPoint().isEqualTo(next->fetchStartPoint(), KvGeTolerance{1e-9, 1e-9}))
          << i;
      starts.push_back(line->fetchStartPoint());
    }
    // Every corner is the start of one side.
    for (int32_t c = 0; c < sides; ++c) {
      int found = 0;
      for (const KvGePoint3d& p : starts)
        if (p.isEqualTo((*corners)[c], KvGeTolerance{1e-9, 1e-9})) ++found;
      EXPECT_EQ(found, 1) << c;
    }
  }
}

TEST_F(RasterImage, WipeoutFromASquare) {
  const KvArray<KvGePoint3d> square{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}};
  const KvArray<KvGePoint3d> clockwise{{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}, {0, 0, 0}};
  for (const KvArray<KvGePoint3d>& points : {square, clockwise}) {
    const KvDbWipeoutPtr wipeout = KvDbWipeout::createInstance();
    database->addObject(wipeout.get());
    wipeout->putBoundaryPoints(points);
    KvGePoint3d origin;
    KvGeVector3d u, v;
    wipeout->fetchPlacement(origin, u, v);
    EXPECT_EQ(origin, KvGePoint3d(0, 0, 0));
    EXPECT_TRUE(same(u, KvGeVector3d(10, 0, 0)));
    EXPECT_TRUE(same(v, KvGeVector3d(0, 10, 0)));
    EXPECT_TRUE(same(u.cross(v).unitCopy(), KvGeVector3d(0, 0, 1)));
  }
  const KvDbWipeoutPtr wipeout = KvDbWipeout::createInstance();
  database->addObject(wipeout.get());
  wipeout->putBoundaryPoints(square);
  const KvArray<KvGePoint2d> clip = wipeout->fetchClipOutline();
  const std::vector<KvGePoint2d> expected = {
      {-0.5, 0.5}, {0.5, 0.5}, {0.5, -0.5}, {-0.5, -0.5}, {-0.5, 0.5}};
  ASSERT_EQ(clip.length(), 5);
  for (int i = 0; i < 5; ++i)
    EXPECT_TRUE(clip[i].isEqualTo(expected[size_t(i)])) << i;
  // A rectangle 10 wide and 4 high keeps the 10 x 10 square.
  wipeout->putBoundaryPoints(KvArray<KvGePoint3d>{{0, 0, 0}, {10, 0, 0}, {10, 4, 0}, {0, 4, 0}});
  KvGePoint3d origin;
  KvGeVector3d u, v;
  wipeout->fetchPlacement(origin, u, v);
  EXPECT_TRUE(same(v, KvGeVector3d(0, 10, 0)));
  const struct {
    KvArray<KvGePoint3d> points;
    KvResult code;
  } refused[] = {
      {KvArray<KvGePoint3d>{}, eInvalidIndex},
      {KvArray<KvGePoint3d>{{1, 1, 1}}, eInvalidInput},
      {KvArray<KvGePoint3d>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 5}}, eNonCoplanarGeometry}};
  for (const auto& r : refused) {
    try {
      wipeout->putBoundaryPoints(r.points);
      ADD_FAILURE() << "taken: " << r.points.length() << " points";
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), r.code);
    }
  }
  KvSmartPtr<KvDbEntity> copy;
  EXPECT_EQ(wipeout->copyTransformed(KvGeMatrix3d().makeScale3d(KvGeScale3d(1, 2, 1)), copy),
            eCannotScaleNonUniformly);
}

TEST_F(RasterImage, WipeoutClassesAreRegisteredWithTheirRows) {
  const struct {
    const KvRxClass* cls;
    const char* name;
    const char* dxf;
    const KvRxClass* parent;
    int proxy;
    uint32_t custom;
  } rows[] = {
      {KvDbWipeoutVariablesObject::staticClass(), "AcDbWipeoutVariables", "WIPEOUTVARIABLES",
       KvDbObject::staticClass(), 0, 384u},
      {KvDbWipeout::staticClass(), "AcDbWipeout", "WIPEOUT", KvDbRasterImage::staticClass(),
       0x807F, 387u},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_NE(row.cls, nullptr);
    EXPECT_EQ(std::string(row.cls->className().toAnsi()), row.name);
    EXPECT_EQ(std::string(row.cls->dxfClassName().toAnsi()), row.dxf);
    EXPECT_EQ(row.cls->parentClass(), row.parent);
    uint16_t maintenance = 9;
    EXPECT_EQ(row.cls->classVersion(&maintenance), 23);
    EXPECT_EQ(maintenance, 0);
    EXPECT_EQ(row.cls->proxyBits(), row.proxy);
    EXPECT_EQ(row.cls->customBits(), row.custom);
    EXPECT_EQ(std::string(row.cls->applicationName().toAnsi()).rfind("WipeOut|AutoCAD Express Tool|", 0),
              0u);
  }
}

// A wipeout is an image of 1 x 1 pixel: a stored size below 0.5 reads back as 1; its DXF record
// carries its own marker.
TEST_F(RasterImage, AWipeoutKeepsItsOnePixelSize) {
  const KvDbWipeoutPtr wipeout = KvDbWipeout::createInstance();
  EXPECT_EQ(wipeout->fetchImageSize(true).x, 1.0);
  EXPECT_EQ(wipeout->fetchImageSize(true).y, 1.0);
  const KvDbObjectId id = database->addObject(wipeout.get());
  wipeout->putBoundaryPoints(
      KvArray<KvGePoint3d>{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}});
  KvDbRasterImageImpl::of(wipeout.get())->imageSize = KvGeVector2d(0.25, 0.75);
  wipeout->downgradeToRead();
  const KvDbObjectId back =
      readDwg(KvDbWipeout::staticClass(), writeDwg(id, KvDb::kDwgAC1032), KvDb::kDwgAC1032);
  EXPECT_EQ(open(back)->fetchImageSize(true).x, 1.0);
  EXPECT_EQ(open(back)->fetchImageSize(true).y, 0.75);
  const std::string text = writeDxf(id, KvDb::kDwgAC1032);
  EXPECT_TRUE(subclassGroups(dxfGroups(text), "AcDbRasterImage").empty());
  EXPECT_FALSE(subclassGroups(dxfGroups(text), "AcDbWipeout").empty());
  const KvSmartPtr<KvDbObject> loaded =
      loadDxf(text, KvDb::kDwgAC1032, false, KvDbWipeout::staticClass());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(KvDbWipeout::cast(loaded.get())->fetchImageSize(true).x, 1.0);
  EXPECT_EQ(KvDbWipeout::cast(loaded.get())->fetchClipOutline().length(), 5);
}

TEST_F(RasterImage, WipeoutVariablesStartShownAndLeaveTheHeaderWhenAsked) {
  const KvSmartPtr<KvDbWipeoutVariablesObject> vars = KvDbWipeoutVariablesObject::createInstance();
  database->addObject(vars.get());
  EXPECT_TRUE(vars->fetchShowFrame());
  database->assignWIPEOUTFRAME(2);
  vars->putShowFrame(false, false);
  EXPECT_FALSE(vars->fetchShowFrame());
  EXPECT_EQ(database->fetchWIPEOUTFRAME(), 2);
  vars->putShowFrame(true, true);
  EXPECT_EQ(database->fetchWIPEOUTFRAME(), 1);
  vars->putShowFrame(false, false);
  vars->downgradeToRead();
  const KvDbObjectId dwg = readDwg(KvDbWipeoutVariablesObject::staticClass(),
                                   writeDwg(vars->id(), KvDb::kDwgAC1018), KvDb::kDwgAC1018);
  EXPECT_FALSE(KvDbWipeoutVariablesObject::cast(dwg.openOrThrow().get())->fetchShowFrame());
  const KvSmartPtr<KvDbObject> dxf = loadDxf(writeDxf(vars->id(), KvDb::kDwgAC1018),
                                             KvDb::kDwgAC1018, false,
                                             KvDbWipeoutVariablesObject::staticClass());
  ASSERT_TRUE(dxf);
  EXPECT_FALSE(KvDbWipeoutVariablesObject::cast(dxf.get())->fetchShowFrame());
}

// Points on one line give no plane of their own: the wipeout keeps the plane of its placement.
// A shape-keeping copy is made; Release 12 files leave wipeouts out.
TEST_F(RasterImage, AWipeoutOnALineKeepsItsPlaneAndCopiesKeepShapes) {
  const KvDbWipeoutPtr wipeout = KvDbWipeout::createInstance();
  const KvDbObjectId id = database->addObject(wipeout.get());
  wipeout->putBoundaryPoints(
      KvArray<KvGePoint3d>{{0, 0, 0}, {0, 10, 10}, {0, 0, 10}, {0, 0, 0}});
  KvGePoint3d origin;
  KvGeVector3d u, v;
  wipeout->fetchPlacement(origin, u, v);
  const KvGeVector3d normal = u.cross(v).unitCopy();
  wipeout->putBoundaryPoints(KvArray<KvGePoint3d>{{0, 1, 1}, {0, 3, 3}, {0, 5, 5}});
  wipeout->fetchPlacement(origin, u, v);
  const KvGeVector3d kept = u.cross(v).unitCopy();
  EXPECT_NEAR(std::abs(kept.x), 1.0, 1e-12);
  EXPECT_NEAR(kept.x, normal.x, 1e-12);
  KvSmartPtr<KvDbEntity> copy;
  ASSERT_EQ(wipeout->copyTransformed(
                KvGeMatrix3d::translationMatrix(KvGeVector3d(5, 0, 0)) *
                    KvGeMatrix3d::uniformScaleMatrix(2.0),
                copy),
            eOk);
  ASSERT_TRUE(copy);
  KvGePoint3d copiedOrigin;
  KvDbWipeout::cast(copy.get())->fetchPlacement(copiedOrigin, u, v);
  EXPECT_TRUE(copiedOrigin.isEqualTo(KvGePoint3d(origin.x * 2 + 5, origin.y * 2, origin.z * 2)));
  wipeout->downgradeToRead();
  wipeout->upgradeToWrite();
  {
    KvDbObjectImpl::of(wipeout.get())->downgradeForSave(wipeout.get(), 0, KvDb::kDwgAC1012);
  }
  EXPECT_FALSE(wipeout->isMarkedErased());
  KvDbObjectImpl::of(wipeout.get())->downgradeForSave(wipeout.get(), 0, KvDb::kDwgAC1009);
  EXPECT_TRUE(id.isErasedOrOwnerErased());
}

// For the extents a wipeout draws its frame only; without a drawing context it is not filled.
TEST_F(RasterImage, AWipeoutIsFilledOnlyInADrawingContext) {
  const KvDbWipeoutPtr wipeout = KvDbWipeout::createInstance();
  database->addObject(wipeout.get());
  wipeout->putBoundaryPoints(
      KvArray<KvGePoint3d>{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}});
  database->assignWIPEOUTFRAME(0);
  Context context;
  context.drawing = database.get();
  for (const bool extents : {true, false}) {
    SCOPED_TRACE(extents);
    ContextWorldDraw draw(extents ? 7 : 2, extents ? &context : nullptr);
    EXPECT_TRUE(wipeout->drawWorld(&draw));
    for (const auto& p : draw.primitives()) EXPECT_EQ(p.kind, "polyline");
    EXPECT_EQ(draw.primitives().size(), 4u);
    // Shown for the extents and without a context, whatever WIPEOUTFRAME says.
    EXPECT_TRUE(draw.frameTraits.transparencies.empty());
    EXPECT_TRUE(draw.frameTraits.trueColors.empty());
  }
  // In a context the fill's colour gives way to the entity's own afterwards.
  ContextWorldDraw filled(2, &context);
  wipeout->drawWorld(&filled);
  ASSERT_GE(filled.frameTraits.trueColors.size(), 2u);
  EXPECT_EQ(filled.frameTraits.trueColors.back().color(), wipeout->fetchEntityColor().color());
}

// WIPEOUTFRAME 1 draws frames everywhere, 2 on screen only, 0 nowhere (but selectable); the
// fill is one polygon, or a shell of triangles with hidden edges when the outline crosses
// itself.
TEST_F(RasterImage, WipeoutFramesFollowWipeoutFrame) {
  const KvDbWipeoutPtr wipeout = KvDbWipeout::createInstance();
  database->addObject(wipeout.get());
  wipeout->putBoundaryPoints(
      KvArray<KvGePoint3d>{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}});
  Context context;
  context.drawing = database.get();
  context.background = 0x302010;
  const struct {
    int16_t frame;
    bool plotting;
    bool shown;
  } cases[] = {
      {1, false, true}, {1, true, true}, {2, false, true}, {2, true, false}, {0, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.frame) + (c.plotting ? " plot" : " screen"));
    database->assignWIPEOUTFRAME(c.frame);
    context.plotting = c.plotting;
    ContextWorldDraw draw(2, &context);
    EXPECT_TRUE(wipeout->drawWorld(&draw));
    const auto& drawn = draw.primitives();
    ASSERT_EQ(drawn.size(), 5u);
    EXPECT_EQ(drawn[0].kind, "polygon");
    EXPECT_EQ(drawn[0].points.size(), 4u);
    EXPECT_EQ(draw.frameTraits.drawFlagsSeen & 0x2010090u, 0x2010090u);
    // The fill takes the view's background colour.
    ASSERT_FALSE(draw.frameTraits.trueColors.empty());
    const KvCmEntityColor fill = draw.frameTraits.trueColors[0];
    EXPECT_TRUE(fill.isByColor());
    EXPECT_EQ(fill.red(), 0x10);
    EXPECT_EQ(fill.green(), 0x20);
    EXPECT_EQ(fill.blue(), 0x30);
    // The frame's four edges; hidden ones are still drawn, fully transparent, for selection.
    EXPECT_EQ(drawn[1].kind, "polyline");
    const bool transparent = !draw.frameTraits.transparencies.empty() &&
                             draw.frameTraits.transparencies[0] == 0x02000000u;
    EXPECT_EQ(transparent, !c.shown);
  }
  wipeout->putBoundaryPoints(
      KvArray<KvGePoint3d>{{0, 0, 0}, {10, 10, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 0}});
  ContextWorldDraw draw(2, &context);
  wipeout->drawWorld(&draw);
  ASSERT_FALSE(draw.primitives().empty());
  const KvRecordedPrimitive& shell = draw.primitives()[0];
  EXPECT_EQ(shell.kind, "shell");
  EXPECT_EQ(shell.faces.size() % 4, 0u);
  EXPECT_EQ(shell.edgeVisibility, std::vector<int32_t>(3 * (shell.faces.size() / 4), 0));
}

TEST_F(RasterImage, WipeoutVariablesFollowWipeoutFrame) {
  const KvSmartPtr<KvDbWipeoutVariablesObject> vars = KvDbWipeoutVariablesObject::createInstance();
  database->addObject(vars.get());
  database->assignWIPEOUTFRAME(1);
  vars->putShowFrame(false, true);
  EXPECT_FALSE(vars->fetchShowFrame());
  EXPECT_EQ(database->fetchWIPEOUTFRAME(), 0);
  vars->downgradeToRead();
  const Groups groups =
      subclassGroups(dxfGroups(writeDxf(vars->id(), KvDb::kDwgAC1018)), "AcDbWipeoutVariables");
  EXPECT_EQ(groups, (Groups{{100, "AcDbWipeoutVariables"}, {70, "0"}}));
}

// A loaded image goes to the device in its place; a definition whose file could not be read
// shows the file's name across the image's middle instead; an empty name shows nothing (it was
// a division by zero).
TEST_F(RasterImage, ViewportDrawingShowsTheImageOrTheNameOfItsMissingFile) {
  const KvDbRasterImageDefPtr def = KvDbRasterImageDef::createInstance();
  const KvDbObjectId defId = database->addObject(def.get());
  const KvDbObjectId id = addImage(Points2d{{-0.5, -0.5}, {39.5, 29.5}});
  {
    const KvDbRasterImagePtr image = open(id, KvDb::openForWriting);
    image->putDefinitionId(defId);
    image->putDisplayOption(KvDbRasterImage::kShowImage, true);
  }
  TextContext context;
  context.drawing = database.get();

  const KvSmartPtr<KvGiRasterImageBuffer> pixels = KvGiRasterImageBuffer::createNew();
  pixels->setSize(40, 30);
  def->putImage(pixels.get());
  {
    ImageViewportDraw draw(&context);
    open(id)->drawViewport(&draw);
    ASSERT_EQ(draw.recorded.images.size(), 1u);
    EXPECT_EQ(draw.recorded.images[0].origin, KvGePoint3d(0, 0, 0));
    EXPECT_TRUE(draw.recorded.images[0].u.equalsComponentwise(KvGeVector3d(1, 0, 0), 0.0));
    EXPECT_TRUE(draw.recorded.images[0].v.equalsComponentwise(KvGeVector3d(0, 1, 0), 0.0));
    EXPECT_EQ(draw.recorded.images[0].boundaryCount, 2) << "the clip rectangle";
    EXPECT_TRUE(draw.recorded.texts.empty());
  }

  const struct {
    const char* name;
    bool text;
  } cases[] = {{"missing.png", true}, {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    def->unloadImage();
    def->putSourceFileName(KvString(c.name, kvCodePageUtf8));
    EXPECT_NE(def->loadImage(), eOk);
    ASSERT_TRUE(def->isImageLoaded());
    ImageViewportDraw draw(&context);
    open(id)->drawViewport(&draw);
    EXPECT_TRUE(draw.recorded.images.empty());
    ASSERT_EQ(draw.recorded.texts.size(), c.text ? 1u : 0u);
    if (!c.text) continue;
    const ImageGeometry::Text& text = draw.recorded.texts[0];
    EXPECT_EQ(text.text, c.name);
    // As wide as the image: 40 units over 11 characters, centred on (20, 15).
    const double height = 40.0 / 11.0;
    EXPECT_DOUBLE_EQ(text.height, height);
    EXPECT_NEAR(text.position.x, 20.0 - 0.3 * height * 11, 1e-12);
    EXPECT_NEAR(text.position.y, 15.0 - height / 2, 1e-12);
  }
}

}  // namespace kvdbrasterimagetest
