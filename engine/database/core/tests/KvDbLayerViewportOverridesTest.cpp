// Per-viewport layer overrides: the five kinds answered, found and removed for one viewport,
// blocks shared and damaged, the world drawing's answer and the traits of a viewport drawing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "KvDbDictionary.h"
#include "KvDbLayerTableFixture.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLayerTableRecordImpl.h"
#include "KvDbLayerViewportOverrides.h"
#include "KvDbLoadedCore.h"
#include "KvDbRecordingHost.h"
#include "KvDbSymbolTables.h"
#include "KvDbXrecord.h"
#include "KvDbXrecordImpl.h"
#include "KvDbXrecordIteratorEx.h"
#include "KvGiCommonDraw.h"
#include "KvGiViewportIdSource.h"
#include "KvLayerOverrideTestSupport.h"
#include "KvResBuf.h"

namespace kvdblayerviewportoverridestest {

namespace {

using Items = KvTestItems;
constexpr auto block = kvTestOverrideBlock;
constexpr auto chainOf = kvTestChainOf;
constexpr auto textsOf = kvTestOverrideTexts;

const KvChar* keyOf(KvDbLayerOverrideKind kind) { return kvdbLayerOverrideEntry(kind).key; }
const KvChar* tagOf(KvDbLayerOverrideKind kind) { return kvdbLayerOverrideEntry(kind).tag; }

// --- a viewport drawing that records the traits it is given -------------------------------------

class RecordingTraits : public KvStaticRxObject<KvGiSubEntityTraits> {
 public:
  void assignColorIndex(int16_t) override {}
  void assignTrueColor(const KvCmEntityColor& c) override { color = c; }
  void assignLayer(KvGiObjectId) override {}
  void assignLineType(KvGiObjectId id) override { lineType = id; }
  void assignSelectionMarker(intptr_t) override {}
  void assignFillType(int32_t) override {}
  void assignLineWeight(int32_t w) override { lineWeight = w; }
  void assignLineTypeScale(double) override {}
  void assignThickness(double) override {}
  void assignPlotStyle(int32_t kind, KvGiObjectId id) override {
    plotStyleKind = kind;
    plotStyle = id;
  }
  void assignMaterial(KvGiObjectId) override {}
  void assignMapper(const KvGiMapper*) override {}
  void assignTransparency(const KvCmTransparency& t) override { transparency = t; }
  int16_t getColorIndex() const override { return color.indexValue(); }
  KvCmEntityColor getTrueColor() const override { return color; }
  KvGiObjectId getLayer() const override { return nullptr; }
  KvGiObjectId getLineType() const override { return lineType; }
  int32_t getFillType() const override { return 0; }
  int32_t getLineWeight() const override { return lineWeight; }
  double getLineTypeScale() const override { return 1.0; }
  double getThickness() const override { return 0.0; }
  int32_t getPlotStyleType() const override { return plotStyleKind; }
  KvGiObjectId getPlotStyleId() const override { return plotStyle; }
  KvGiObjectId getMaterial() const override { return nullptr; }
  const KvGiMapper* getMapper() const override { return nullptr; }
  KvCmTransparency getTransparency() const override { return transparency; }

  KvCmEntityColor color;
  KvGiObjectId lineType = nullptr;
  int32_t lineWeight = 0;
  int32_t plotStyleKind = 0;
  KvGiObjectId plotStyle = nullptr;
  KvCmTransparency transparency;
};

// A view that names no viewport object, and one that names one.
class PlainView : public KvStaticRxObject<KvGiViewport> {
 public:
  KvGeVector3d viewDirection() const override { return KvGeVector3d(0, 0, 1); }
  KvGeMatrix3d modelToEyeTransform() const override { return KvGeMatrix3d(); }
  KvGeMatrix3d eyeToWorldTransform() const override { return KvGeMatrix3d(); }
  void viewportDcCorners(KvGePoint2d& lowerLeft, KvGePoint2d& upperRight) const override {
    lowerLeft = KvGePoint2d(0, 0);
    upperRight = KvGePoint2d(1, 1);
  }
  void pixelsPerUnit(const KvGePoint3d&, KvGePoint2d& pixels, bool) const override {
    pixels = KvGePoint2d(1, 1);
  }
};

class ViewOfViewport : public PlainView, public KvGiViewportIdSource {
 public:
  explicit ViewOfViewport(KvDbObjectId id) : id_(id) {}
  KvGiObjectId viewportObjectId() const override { return id_.stub(); }

 private:
  KvDbObjectId id_;
};

class RecordingViewportDraw : public KvStaticRxObject<KvGiViewportDraw> {
 public:
  explicit RecordingViewportDraw(KvGiViewport& view) : view_(view) {}
  int32_t regenKind() const override { return 2; }
  bool regenAborted() const override { return false; }
  KvGiSubEntityTraits& traits() const override { return traits_; }
  KvGiGeometry& anyGeometry() const override { throw KvError(eNotApplicable); }
  bool whileDragging() const override { return false; }
  double deviationFor(int32_t, const KvGePoint3d&) const override { return 0.0; }
  uint32_t isolineCount() const override { return 4; }
  KvGiContext* drawContext() const override { return nullptr; }
  const KvGiPathNode* currentPath() const override { return nullptr; }
  bool displaySilhouettes() const override { return false; }
  KvGiViewport& viewportInfo() const override { return view_; }
  KvGiViewportGeometry& viewportGeometry() const override { throw KvError(eNotApplicable); }

  mutable RecordingTraits traits_;

 private:
  KvGiViewport& view_;
};

// The protected drawing slots, reached as the graphics system reaches them.
bool drawWorld(const KvDbLayerTableRecord& layer) {
  return static_cast<const KvGiDrawable&>(layer).drawWorld(nullptr);
}

// --- fixture ------------------------------------------------------------------------------------

class LayerOverrides : public KvDbLayerTableFixture {
 protected:
  void SetUp() override {
    KvDbLayerTableFixture::SetUp();
    viewportA = addObject();
    viewportB = addObject();
  }
  KvDbObjectId addObject() { return database->addObject(KvDbTestObject::create().get()); }
  static void writeRecord(KvDbObjectId layer, const KvChar* key, const Items& items) {
    const KvSmartPtr<KvDbXrecord> x =
        kvdbXrecordAtKey(open(layer, KvDb::openForWriting).get(), KvString(key), true);
    EXPECT_EQ(x->storeResBufChain(chainOf(items).get()), eOk);
  }
  // What the layer's record under the key holds; empty when it has none.
  static std::vector<std::string> recordOf(KvDbObjectId layer, const KvChar* key) {
    const KvSmartPtr<KvDbXrecord> x = kvdbLayerOverrideXrecord(open(layer).get(), KvString(key));
    return x ? textsOf(x->dataChain(nullptr)) : std::vector<std::string>();
  }
  static bool dictionaryHolds(KvDbObjectId layer, const KvChar* key) {
    const KvDbObjectId dictionary = open(layer)->extensionDictionaryId();
    return !dictionary.isNull() &&
           KvDbDictionary::cast(dictionary.openOrThrow().get())->hasKey(KvString(key));
  }

  KvDbObjectId viewportA, viewportB;
};

// --- the five kinds -----------------------------------------------------------------------------

TEST_F(LayerOverrides, EachKindAnswersItsOverrideForItsViewportOnlyUntilRemoved) {
  const KvDbObjectId dashed = addObject(), hidden = addObject();
  const KvDbObjectId styleA = addObject(), styleB = addObject();
  using Fetch = std::function<uint64_t(const KvDbLayerTableRecord&, KvDbObjectId, bool*)>;
  const struct {
    KvDbLayerOverrideKind kind;
    KvResBufPtr value;
    Fetch fetch;
    uint64_t overridden;
    uint64_t own;
  } kCases[] = {
      {KvDbLayerOverrideKind::kColor, KvResBuf::newWithInt32(420, int32_t(0xC2FF8000)),
       [](const KvDbLayerTableRecord& l, KvDbObjectId v, bool* f) {
         return uint64_t(l.fetchViewportColor(v, f).packedColor());
       },
       0xC2FF8000, 0xC3000003},
      {KvDbLayerOverrideKind::kLinetype, KvResBuf::createWithObjectId(340, hidden),
       [](const KvDbLayerTableRecord& l, KvDbObjectId v, bool* f) {
         return l.fetchViewportLinetypeId(v, f).handleValue().value();
       },
       hidden.handleValue().value(), dashed.handleValue().value()},
      {KvDbLayerOverrideKind::kLineweight, KvResBuf::createWithInt16(370, 50),
       [](const KvDbLayerTableRecord& l, KvDbObjectId v, bool* f) {
         return uint64_t(l.fetchViewportLineweight(v, f));
       },
       50, 35},
      {KvDbLayerOverrideKind::kPlotStyle, KvResBuf::createWithObjectId(390, styleB),
       [](const KvDbLayerTableRecord& l, KvDbObjectId v, bool* f) {
         return l.fetchViewportPlotStyleNameId(v, f).handleValue().value();
       },
       styleB.handleValue().value(), styleA.handleValue().value()},
      {KvDbLayerOverrideKind::kTransparency, KvResBuf::newWithInt32(440, 0x0200007F),
       [](const KvDbLayerTableRecord& l, KvDbObjectId v, bool* f) {
         return uint64_t(l.fetchViewportTransparency(v, f));
       },
       0x0200007F, 0x02000040},
  };
  int n = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(KvString(keyOf(c.kind)).toAnsi());
    const KvDbObjectId layer = addLayer(KvString(std::u16string(u"L") + char16_t(u'0' + n++)));
    {
      const KvDbLayerTableRecordPtr r = open(layer, KvDb::openForWriting);
      r->putColor([] {
        KvCmColor green(KvCmEntityColor::kByACI);
        green.setIndexColor(3);
        return green;
      }());
      r->putLinetypeId(dashed);
      r->putLineweight(35);
      r->putPlotStyleNameId(styleA);
      r->setXData(chainOf({KvResBuf::createWithString(1001, u"AcCmTransparency"),
                           KvResBuf::newWithInt32(1071, 0x02000040)})
                      .get());
    }
    writeRecord(layer, keyOf(c.kind), block(tagOf(c.kind), viewportA, c.value));

    bool found = false;
    EXPECT_EQ(c.fetch(*open(layer), viewportA, &found), c.overridden);
    EXPECT_TRUE(found);
    EXPECT_EQ(c.fetch(*open(layer), viewportB, &found), c.own);
    EXPECT_FALSE(found);
    EXPECT_TRUE(open(layer)->hasViewportOverrides(viewportA));
    EXPECT_FALSE(open(layer)->hasViewportOverrides(viewportB));
    EXPECT_TRUE(open(layer)->hasAnyViewportOverrides());

    open(layer, KvDb::openForWriting)->removeViewportOverrides(viewportA);
    EXPECT_FALSE(dictionaryHolds(layer, keyOf(c.kind)));
    EXPECT_EQ(c.fetch(*open(layer), viewportA, &found), c.own);
    EXPECT_FALSE(found);
    EXPECT_FALSE(open(layer)->hasViewportOverrides(viewportA));
    EXPECT_FALSE(open(layer)->hasAnyViewportOverrides());
  }
}

// --- blocks sharing one record ------------------------------------------------------------------

TEST_F(LayerOverrides, TheFirstOfTwoBlocksForOneViewportWinsAndRemovalTakesOnlyIt) {
  const KvDbObjectId layer = addLayer(u"Walls");
  const KvDbLayerOverrideKind kind = KvDbLayerOverrideKind::kLineweight;
  const Items second = block(tagOf(kind), viewportA, KvResBuf::createWithInt16(370, 70));
  writeRecord(layer, keyOf(kind),
              block(tagOf(kind), viewportA, KvResBuf::createWithInt16(370, 13)) + second);
  EXPECT_EQ(open(layer)->fetchViewportLineweight(viewportA), 13);

  open(layer, KvDb::openForWriting)->removeViewportOverrides(viewportA);
  EXPECT_EQ(recordOf(layer, keyOf(kind)), textsOf(chainOf(second)));
  EXPECT_EQ(open(layer)->fetchViewportLineweight(viewportA), 70);
}

TEST_F(LayerOverrides, RemovingOneOfTwoBlocksKeepsTheOtherAndTheLastErasesTheRecord) {
  const KvDbObjectId layer = addLayer(u"Walls");
  const KvDbLayerOverrideKind kind = KvDbLayerOverrideKind::kColor;
  const Items forB =
      block(tagOf(kind), viewportB, KvResBuf::newWithInt32(420, int32_t(0xC3000005)));
  writeRecord(
      layer, keyOf(kind),
      block(tagOf(kind), viewportA, KvResBuf::newWithInt32(420, int32_t(0xC3000001))) + forB);

  open(layer, KvDb::openForWriting)->removeViewportOverrides(viewportA);
  EXPECT_EQ(recordOf(layer, keyOf(kind)), textsOf(chainOf(forB)));
  bool found = true;
  EXPECT_EQ(open(layer)->fetchViewportColor(viewportA, &found).indexValue(), 7);
  EXPECT_FALSE(found);
  EXPECT_EQ(open(layer)->fetchViewportColor(viewportB).indexValue(), 5);

  const KvDbObjectId record =
      kvdbLayerOverrideXrecord(open(layer).get(), KvString(keyOf(kind)))->id();
  open(layer, KvDb::openForWriting)->removeViewportOverrides(viewportB);
  EXPECT_TRUE(record.objectErased());
  EXPECT_FALSE(dictionaryHolds(layer, keyOf(kind)));
}

// --- the world drawing's answer -----------------------------------------------------------------

TEST_F(LayerOverrides, ATransparencyRecordAloneKeepsTheWorldDrawingFromCompleting) {
  const KvDbObjectId plain = addLayer(u"Plain");
  EXPECT_FALSE(open(plain)->hasAnyViewportOverrides());
  EXPECT_TRUE(drawWorld(*open(plain)));

  const KvDbObjectId glass = addLayer(u"Glass");
  const KvDbLayerOverrideKind kind = KvDbLayerOverrideKind::kTransparency;
  writeRecord(glass, keyOf(kind),
              block(tagOf(kind), viewportA, KvResBuf::newWithInt32(440, 0x02000010)));
  EXPECT_TRUE(open(glass)->hasAnyViewportOverrides());
  EXPECT_FALSE(drawWorld(*open(glass)));

  // The answer is kept until overrides are removed: a record added to the plain layer is not
  // seen by its drawing before then.
  writeRecord(plain, keyOf(kind),
              block(tagOf(kind), viewportA, KvResBuf::newWithInt32(440, 0x02000010)));
  EXPECT_TRUE(drawWorld(*open(plain)));
  open(plain, KvDb::openForWriting)->removeViewportOverrides(viewportB);
  EXPECT_FALSE(drawWorld(*open(plain)));

  open(glass, KvDb::openForWriting)->removeViewportOverrides(viewportA);
  EXPECT_FALSE(open(glass)->hasAnyViewportOverrides());
  EXPECT_TRUE(drawWorld(*open(glass)));
}

// --- odd and damaged records --------------------------------------------------------------------

TEST_F(LayerOverrides, TheNullViewportNeverMatches) {
  const KvDbObjectId layer = addLayer(u"Walls");
  const KvDbLayerOverrideKind kind = KvDbLayerOverrideKind::kLineweight;
  writeRecord(layer, keyOf(kind),
              block(tagOf(kind), KvDbObjectId(), KvResBuf::createWithInt16(370, 50)));
  const std::vector<std::string> before = recordOf(layer, keyOf(kind));
  ASSERT_EQ(before.size(), 4u);
  EXPECT_EQ(before[1], "335:0");

  bool found = true;
  EXPECT_EQ(open(layer)->fetchViewportLineweight(KvDbObjectId(), &found), -3);
  EXPECT_FALSE(found);
  EXPECT_FALSE(open(layer)->hasViewportOverrides(KvDbObjectId()));
  open(layer, KvDb::openForWriting)->removeViewportOverrides(KvDbObjectId());
  EXPECT_EQ(recordOf(layer, keyOf(kind)), before);
}

TEST_F(LayerOverrides, BlocksAreFoundByTagAndViewportWhateverSurroundsThem) {
  const KvDbLayerOverrideKind kind = KvDbLayerOverrideKind::kLineweight;
  const Items value = {KvResBuf::createWithInt16(370, 60)};
  const struct {
    const char* name;
    Items items;
    bool found;
  } kCases[] = {
      {"a block of another tag for the viewport comes first",
       block(u"{OTHER", viewportA, KvResBuf::createWithInt16(370, 1)) +
           block(tagOf(kind), viewportA, value[0]),
       true},
      {"an opening tag with no handle after it",
       Items{KvResBuf::createWithString(102, u"{X")} + block(tagOf(kind), viewportA, value[0]),
       true},
      {"loose items before the block",
       Items{KvResBuf::createWithInt16(370, 2), KvResBuf::createWithInt16(370, 3)} +
           block(tagOf(kind), viewportA, value[0]),
       true},
      {"only another viewport's block", block(tagOf(kind), viewportB, value[0]), false},
      {"a block cut after its handle",
       Items{KvResBuf::createWithString(102, tagOf(kind)),
             KvResBuf::createWithObjectId(335, viewportA)},
       false},
  };
  int n = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId layer = addLayer(KvString(std::u16string(u"L") + char16_t(u'0' + n++)));
    writeRecord(layer, keyOf(kind), c.items);
    bool found = !c.found;
    const int32_t lineweight = open(layer)->fetchViewportLineweight(viewportA, &found);
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(lineweight, c.found ? 60 : -3);
  }
}

TEST_F(LayerOverrides, AShortRawValueIsAnInvalidGroupCode) {
  const KvDbObjectId layer = addLayer(u"Walls");
  const KvDbLayerOverrideKind kind = KvDbLayerOverrideKind::kColor;
  writeRecord(layer, keyOf(kind), block(tagOf(kind), viewportA, KvResBuf::createWithInt16(70, 5)));
  try {
    open(layer)->fetchViewportColor(viewportA);
    ADD_FAILURE() << "a 16-bit colour was read as 32 bits";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eInvalidGroupCode);
  }
  EXPECT_EQ(open(layer)->fetchViewportColor(viewportB).indexValue(), 7);
}

TEST_F(LayerOverrides, ABlockLeftOpenIsNotCutWithTheNextViewportsBlock) {
  const KvDbObjectId layer = addLayer(u"Walls");
  const KvDbLayerOverrideKind kind = KvDbLayerOverrideKind::kLineweight;
  const Items unclosed = {KvResBuf::createWithString(102, tagOf(kind)),
                          KvResBuf::createWithObjectId(335, viewportA),
                          KvResBuf::createWithInt16(370, 9)};
  writeRecord(layer, keyOf(kind),
              unclosed + block(tagOf(kind), viewportB, KvResBuf::createWithInt16(370, 18)));
  const std::vector<std::string> before = recordOf(layer, keyOf(kind));

  open(layer, KvDb::openForWriting)->removeViewportOverrides(viewportA);
  EXPECT_EQ(recordOf(layer, keyOf(kind)), before);
  EXPECT_EQ(open(layer)->fetchViewportLineweight(viewportB), 18);
}

TEST_F(LayerOverrides, AnEntryOfAnotherClassHoldsNoOverride) {
  const KvDbObjectId layer = addLayer(u"Walls");
  const KvDbLayerOverrideKind kind = KvDbLayerOverrideKind::kColor;
  {
    const KvDbLayerTableRecordPtr r = open(layer, KvDb::openForWriting);
    r->ensureExtensionDictionary();
    KvDbDictionary::cast(r->extensionDictionaryId().openOrThrow(KvDb::openForWriting).get())
        ->store(KvString(keyOf(kind)), KvDbTestObject::create().get());
  }
  EXPECT_TRUE(open(layer)->hasAnyViewportOverrides());
  bool found = true;
  EXPECT_EQ(open(layer)->fetchViewportColor(viewportA, &found).indexValue(), 7);
  EXPECT_FALSE(found);
  open(layer, KvDb::openForWriting)->removeViewportOverrides(viewportA);
  EXPECT_TRUE(dictionaryHolds(layer, keyOf(kind)));
}

TEST_F(LayerOverrides, EveryCutOfARecordAnswersOrRaisesAnEngineError) {
  const KvDbLayerOverrideKind kind = KvDbLayerOverrideKind::kColor;
  const KvDbObjectId layer = addLayer(u"Walls");
  writeRecord(layer, keyOf(kind),
              block(tagOf(kind), viewportB, KvResBuf::newWithInt32(420, int32_t(0xC3000002))) +
                  block(tagOf(kind), viewportA, KvResBuf::newWithInt32(420, int32_t(0xC3000001))));
  const KvSmartPtr<KvDbXrecord> record =
      kvdbLayerOverrideXrecord(open(layer).get(), KvString(keyOf(kind)));
  const KvArray<uint8_t> whole = static_cast<KvDbXrecordImpl*>(record->impl())->data_;
  const KvDbObjectId recordId = record->id();
  int answered = 0;
  for (int32_t n = 0; n < whole.length(); ++n) {
    {
      const KvDbObjectPtr x = recordId.openOrThrow(KvDb::openForWriting);
      KvArray<uint8_t>& data = static_cast<KvDbXrecordImpl*>(x->impl())->data_;
      data = whole;
      data.eraseRange(n, whole.length());
    }
    try {
      open(layer)->fetchViewportColor(viewportA);
      open(layer)->hasViewportOverrides(viewportB);
      open(layer, KvDb::openForWriting)->removeViewportOverrides(viewportA);
      ++answered;
    } catch (const KvError&) {
      // A cut inside an item.
    }
  }
  // Cuts between blocks read as shorter records.
  EXPECT_GE(answered, 3);
}

// --- plot style text and the viewport drawing ---------------------------------------------------

TEST_F(LayerOverrides, PlotStyleNameFollowsTheEffectiveColourAndStyle) {
  const KvDbObjectId layer = addLayer(u"Walls");
  const KvDbLayerOverrideKind kind = KvDbLayerOverrideKind::kColor;
  writeRecord(layer, keyOf(kind),
              block(tagOf(kind), viewportA, KvResBuf::newWithInt32(420, int32_t(0xC3000005))));
  bool found = false;
  EXPECT_EQ(std::string(open(layer)->fetchViewportPlotStyleName(viewportA, &found).toAnsi()),
            "Color_5");
  EXPECT_TRUE(found);
  EXPECT_EQ(std::string(open(layer)->fetchViewportPlotStyleName(viewportB, &found).toAnsi()),
            "Color_7");
  EXPECT_FALSE(found);
  // Named plot styles in a drawing without their dictionary.
  database->databaseImpl()->header_.vars.PSTYLEMODE = false;
  EXPECT_EQ(std::string(open(layer)->fetchViewportPlotStyleName(viewportA).toAnsi()), "Normal");
}

TEST_F(LayerOverrides, AViewportDrawingTakesTheEffectiveTraits) {
  const KvDbObjectId hidden = addObject(), style = addObject(), styleB = addObject();
  const KvDbObjectId layer = addLayer(u"Walls");
  {
    const KvDbLayerTableRecordPtr r = open(layer, KvDb::openForWriting);
    r->putLineweight(25);
    r->putPlotStyleNameId(style);
  }
  using K = KvDbLayerOverrideKind;
  writeRecord(layer, keyOf(K::kColor),
              block(tagOf(K::kColor), viewportA, KvResBuf::newWithInt32(420, int32_t(0xC2102030))));
  writeRecord(layer, keyOf(K::kLinetype),
              block(tagOf(K::kLinetype), viewportA, KvResBuf::createWithObjectId(340, hidden)));
  writeRecord(layer, keyOf(K::kLineweight),
              block(tagOf(K::kLineweight), viewportA, KvResBuf::createWithInt16(370, 100)));
  writeRecord(layer, keyOf(K::kPlotStyle),
              block(tagOf(K::kPlotStyle), viewportA, KvResBuf::createWithObjectId(390, styleB)));
  writeRecord(layer, keyOf(K::kTransparency),
              block(tagOf(K::kTransparency), viewportA, KvResBuf::newWithInt32(440, 0x02000080)));

  ViewOfViewport viewA(viewportA), viewB(viewportB);
  PlainView plain;
  const struct {
    const char* name;
    KvGiViewport& view;
    uint32_t color;
    KvDbObjectId lineType;
    int32_t lineWeight;
    KvDbObjectId plotStyle;
    uint32_t transparency;
  } kCases[] = {
      {"the overridden viewport", viewA, 0xC2102030, hidden, 100, styleB, 0x02000080},
      {"another viewport", viewB, 0xC3000007, KvDbObjectId(), 25, style, 0},
      {"a view of no viewport", plain, 0xC3000007, KvDbObjectId(), 25, style, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    RecordingViewportDraw draw(c.view);
    static_cast<const KvGiDrawable&>(*open(layer)).drawViewport(&draw);
    EXPECT_EQ(draw.traits_.color.color(), c.color);
    EXPECT_EQ(draw.traits_.lineType, c.lineType.stub());
    EXPECT_EQ(draw.traits_.lineWeight, c.lineWeight);
    EXPECT_EQ(draw.traits_.plotStyleKind, 3);
    EXPECT_EQ(draw.traits_.plotStyle, c.plotStyle.stub());
    EXPECT_EQ(draw.traits_.transparency.serializeOut(), c.transparency);
  }
}

// --- the positioning cursor ---------------------------------------------------------------------

TEST_F(LayerOverrides, TheCursorGoesBackReadsRawValuesAndCutsOnlyTheDataItWalked) {
  const KvSmartPtr<KvDbXrecord> x = KvDbXrecord::createInstance();
  database->addObject(x.get());
  ASSERT_EQ(x->storeResBufChain(
                chainOf({KvResBuf::newWithInt32(90, 0x11223344), KvResBuf::createWithInt16(70, 7),
                         KvResBuf::createWithReal(40, 1.0), KvResBuf::createWithString(1, u"tail")})
                    .get()),
            eOk);
  KvDbXrecordIteratorEx items(*x);
  EXPECT_EQ(items.currentRaw32(), 0x11223344u);
  const int32_t first = items.position();
  ASSERT_TRUE(items.next());
  const int32_t second = items.position();
  try {
    items.currentRaw32();
    ADD_FAILURE() << "two bytes were read as four";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eInvalidGroupCode);
  }
  ASSERT_TRUE(items.next());
  EXPECT_EQ(items.currentRaw32(), 0u);  // the low half of the double 1.0
  ASSERT_TRUE(items.next());
  EXPECT_EQ(std::string(items.currentString().toAnsi()), "tail");
  items.seek(first);
  EXPECT_EQ(items.groupCode(), 90);

  items.removeItems(*x, second, second);  // nothing between equal positions
  items.seek(second);
  ASSERT_TRUE(items.next());
  items.removeItems(*x, second, items.position());
  std::vector<int32_t> codes;
  for (KvResBufPtr b = x->dataChain(nullptr); b; b = b->nextInChain())
    codes.push_back(b->groupCode());
  EXPECT_EQ(codes, (std::vector<int32_t>{90, 40, 1}));
  // The xrecord no longer holds what the cursor walked.
  EXPECT_THROW(items.removeItems(*x, first, second), KvError);
}

}  // namespace

}  // namespace kvdblayerviewportoverridestest
