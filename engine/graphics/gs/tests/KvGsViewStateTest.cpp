// A view's cache record: every field written, read into a fresh view and written again byte for
// byte; the state word without its never-stored bits; roots without an id left out; the root
// geometry as a lone end mark, a nested metafile or what the view's vectorizer records; loaded
// roots matched by id or appended, their nodes waiting in the substitutor; the device's invalid
// flag; forged counts and sections.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeExtents3d.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvGiDrawable.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGsBaseModel.h"
#include "KvGsBaseVectorizeDevice.h"
#include "KvGsBaseVectorizer.h"
#include "KvGsFiler.h"
#include "KvGsNestedMetafile.h"
#include "KvGsNode.h"
#include "KvGsNodeRecordFormat.h"
#include "KvGsViewImpl.h"
#include "KvMemoryStream.h"
#include "KvResult.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

namespace kvgsviewstatetest {

// A drawing whose ids are stub addresses: handle = address + 1.
class ViewStateDrawing : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(ViewStateDrawing)
};

class ViewStateDrawingLink : public KvStaticRxObject<KvGsFilerDbLinkPE> {
 public:
  KvBinaryData databaseHash(const KvRxObject*) const override { return {}; }
  uint64_t handleOfId(KvDbStub* id) const override { return id ? uint64_t(uintptr_t(id)) + 1 : 0; }
  KvDbStub* idOfHandle(const KvRxObject*, uint64_t handle) const override {
    return handle ? reinterpret_cast<KvDbStub*>(uintptr_t(handle - 1)) : nullptr;
  }
  KvRxObjectPtr forward(const KvRxObject*, KvRxObject*) const override { return {}; }
};

}  // namespace kvgsviewstatetest

using kvgsviewstatetest::ViewStateDrawing;
KV_RX_DEFINE_MEMBERS(ViewStateDrawing, KvRxObject, nullptr)

namespace kvgsviewstatetest {

namespace {

using ViewBytes = std::vector<uint8_t>;

KvDbStub* viewStub(uintptr_t address) { return reinterpret_cast<KvDbStub*>(address); }

ViewBytes viewBytesOf(KvStreamBuf& stream) {
  ViewBytes bytes(size_t(stream.size()));
  stream.toStart();
  if (!bytes.empty()) stream.readBytes(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

KvSmartPtr<KvMemoryStream> viewStreamOf(const ViewBytes& bytes) {
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(64);
  if (!bytes.empty()) stream->writeBytes(bytes.data(), uint32_t(bytes.size()));
  stream->toStart();
  return stream;
}

void appendWord(ViewBytes& bytes, uint32_t word) {
  for (int i = 0; i < 4; ++i)
    bytes.push_back(uint8_t(word >> (8 * i)));
}

uint32_t wordAt(const ViewBytes& bytes, size_t at) {
  uint32_t w = 0;
  for (int i = 0; i < 4; ++i)
    w |= uint32_t(bytes.at(at + i)) << (8 * i);
  return w;
}

// A drawable of the drawing, known by its id.
class StoredDrawable : public KvGiDrawable {
 public:
  bool isStored() const override { return true; }
  KvGiObjectId storedId() const override { return id; }
  void attachGsNode(KvGsCache*) override {}
  KvGsCache* attachedGsNode() const override { return nullptr; }
  KvDbStub* id = nullptr;

 protected:
  uint32_t onApplyTraits(KvGiDrawableTraits*) const override { return 0; }
  bool onDrawWorld(KvGiWorldDraw*) const override { return true; }
  void onDrawViewport(KvGiViewportDraw*) const override {}
};

// A drawable of no database: a view holds it, and its record cannot name it.
class TransientDrawable : public KvGiDrawable {
 public:
  bool isStored() const override { return false; }
  KvGiObjectId storedId() const override { return nullptr; }
  void attachGsNode(KvGsCache*) override {}
  KvGsCache* attachedGsNode() const override { return nullptr; }

 protected:
  uint32_t onApplyTraits(KvGiDrawableTraits*) const override { return 0; }
  bool onDrawWorld(KvGiWorldDraw*) const override { return true; }
  void onDrawViewport(KvGiViewportDraw*) const override {}
};

KvSmartPtr<StoredDrawable> storedDrawable(uintptr_t id) {
  const KvSmartPtr<StoredDrawable> d = KvRxObjectImpl<StoredDrawable>::createObject();
  d->id = viewStub(id);
  return d;
}

// Geometry a vectorizer recorded: a tag it writes and reads back.
class TaggedGeometry : public KvRxObject {
 public:
  uint32_t tag = 0;
};

KvRxObjectPtr taggedGeometry(uint32_t tag) {
  const KvSmartPtr<TaggedGeometry> g = KvRxObjectImpl<TaggedGeometry>::createObject();
  g->tag = tag;
  return KvRxObjectPtr(g.get());
}

// Records every call; may refuse, answer null, or write a word its reader leaves unread.
class RecordingVectorizer : public KvGsBaseVectorizer {
 public:
  bool saveMetafile(const KvRxObject* geometry, KvGsFiler* filer) override {
    ++saves;
    const auto* tagged = dynamic_cast<const TaggedGeometry*>(geometry);
    if (refuseSave || !tagged) return false;
    filer->writeUInt32(tagged->tag);
    if (writeExtraWord) filer->writeUInt32(0);
    return true;
  }
  KvRxObjectPtr loadMetafile(KvGsFiler* filer) override {
    ++loads;
    if (answerNull) return {};
    return taggedGeometry(filer->readUInt32());
  }
  int saves = 0, loads = 0;
  bool refuseSave = false, answerNull = false, writeExtraWord = false;
};

// A view that hands out its recording vectorizer and counts the loans.
class VectorizingView : public KvGsViewImpl {
 public:
  KvGsBaseVectorizer* acquireVectorizer() const override {
    ++acquired;
    return &vectorizer;
  }
  void releaseVectorizer(KvGsBaseVectorizer* v) const override {
    if (v == &vectorizer) ++released;
  }
  mutable RecordingVectorizer vectorizer;
  mutable int acquired = 0, released = 0;
};

class ViewStateDevice : public KvGsBaseVectorizeDevice {};

class GsViewState : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    KvGsFiler::registerClass();
    KvGsFilerDbLinkPE::registerClass();
    ViewStateDrawing::registerClass();
    ViewStateDrawing::staticClass()->addExtension(KvGsFilerDbLinkPE::staticClass(), &link_);
    KvGsNode::registerClass();
    KvGsEntityNode::registerClass();
  }
  void TearDown() override {
    KvGsEntityNode::unregisterClass();
    KvGsNode::unregisterClass();
    ViewStateDrawing::staticClass()->removeExtension(KvGsFilerDbLinkPE::staticClass());
    ViewStateDrawing::unregisterClass();
    KvGsFilerDbLinkPE::unregisterClass();
    KvGsFiler::unregisterClass();
  }

  // The whole file of one view record (header included); sections in off are not written.
  ViewBytes store(const KvGsViewImpl& view, std::vector<int32_t> off = {6}, bool* answer = nullptr,
                  KvSmartPtr<KvGsFiler>* kept = nullptr) {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(64);
    const auto filer = kvgsFilerCreator().createFiler(stream.get(), true, &drawing_);
    EXPECT_TRUE(filer);
    for (int32_t type : off)
      filer->setWriteSection(type, false);
    const bool ok = view.saveViewState(filer.get());
    if (answer)
      *answer = ok;
    else
      EXPECT_TRUE(ok);
    if (kept) *kept = filer;
    return viewBytesOf(*stream);
  }

  // What an empty nested metafile writes of itself, taken from a filer of its own.
  ViewBytes emptyNestedMetafileRecord() {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(64);
    const auto filer = kvgsFilerCreator().createFiler(stream.get(), true, &drawing_);
    EXPECT_TRUE(filer);
    const size_t before = size_t(stream->size());
    const KvRxObjectPtr nested = KvGsNestedMetafile::pseudoConstructor();
    EXPECT_TRUE(static_cast<KvGsNestedMetafile*>(nested.get())->save(filer.get()));
    const ViewBytes all = viewBytesOf(*stream);
    return ViewBytes(all.begin() + ptrdiff_t(before), all.end());
  }

  // Reads the record into the view; the filer stays for its substitutions.
  KvSmartPtr<KvGsFiler> load(const ViewBytes& bytes, KvGsViewImpl& view, bool* answer) {
    auto filer = kvgsFilerCreator().createFiler(viewStreamOf(bytes).get(), false, &drawing_);
    EXPECT_TRUE(filer);
    if (filer) *answer = view.loadViewState(filer.get());
    return filer;
  }

  kvgi_pipeline_test::Runtime runtime_;
  ViewStateDrawingLink link_;
  KvStaticRxObject<ViewStateDrawing> drawing_;
};

// Every field away from its default.
void fillView(KvGsViewImpl& view) {
  view.assignClientViewInfo({7, -3, viewStub(0x1000), 0x12, nullptr});
  view.assignBorderStyle(0xFF00FF80u, 3);
  view.assignFrontClip(2.5);
  view.assignBackClip(-4.25);
  view.assignScreenRect({10, 200, 300, 20});
  view.assignViewportCorners(KvGePoint2d(0.1, 0.2), KvGePoint2d(0.7, 0.9));
  view.placeCamera(KvGePoint3d(1, 2, 3), KvGePoint3d(4, 5, 6), KvGeVector3d(0, 0, 1), 40, 30, 1);
  view.assignLensLength(85);
  KvArray<int32_t> counts;
  counts.pushBack(3);
  counts.pushBack(4);
  KvArray<KvGsDCPointDouble> points;
  for (int i = 0; i < 7; ++i)
    points.pushBack({double(i) * 1.5, double(i * i)});
  view.assignClipRegion(counts, points);
  view.assignLineweightToDcScale(0.75);
  const uint8_t pixels[] = {1, 2, 3};
  view.assignLineweightPixels(3, pixels);
  view.assignLinetypeScaleMultiplier(2.5);
  view.assignMode(5);
  view.addFrozenLayer(viewStub(0x2000));
  view.addFrozenLayer(viewStub(0x2010));
  KvGsViewImpl::RecordSettings s;
  s.infoValue = 0xABCDEF01u;
  s.switches[1] = true;
  s.projectionValue = 0.125;
  s.vectors[0] = KvGeVector3d(1, 0, 2);
  s.vectors[1] = KvGeVector3d(-3, 4, 0);
  s.matrices[0] = KvGeMatrix3d::translationMatrix(KvGeVector3d(5, 6, 7));
  s.matrices[1] = KvGeMatrix3d::uniformScaleMatrix(3.0);
  s.scale = 0.5;
  for (int i = 0; i < 5; ++i)
    s.deviations[i] = 0.01 * (i + 1);
  s.overlayExtents = KvGeExtents3d(KvGePoint3d(-1, -2, -3), KvGePoint3d(4, 5, 6));
  s.ids[0] = viewStub(0x3000);
  s.ids[1] = viewStub(0x3010);
  s.settings[0] = 17;
  s.settings[1] = 0x80000001u;
  s.secondIds.pushBack(viewStub(0x4000));
  view.assignRecordSettings(s);
  // Border, front clip, hidden, background bit 0x80 and a bit the view has no switch for.
  view.assignStateFlags(KvGsViewImpl::kBorderShown | KvGsViewImpl::kFrontClipOn |
                        KvGsViewImpl::kHidden | KvGsViewImpl::kPerspective | 0x80u | 0x10000u);
}

void expectSameViewState(const KvGsViewImpl& a, const KvGsViewImpl& b) {
  EXPECT_EQ(a.clientViewInfo(), b.clientViewInfo());
  EXPECT_EQ(a.stateFlags(), b.stateFlags());
  uint32_t ca = 0, cb = 0;
  int32_t wa = 0, wb = 0;
  a.getBorderStyle(ca, wa);
  b.getBorderStyle(cb, wb);
  EXPECT_EQ(ca, cb);
  EXPECT_EQ(wa, wb);
  EXPECT_EQ(a.frontClip(), b.frontClip());
  EXPECT_EQ(a.backClip(), b.backClip());
  EXPECT_EQ(a.getScreenRect(), b.getScreenRect());
  KvGePoint2d la, ua, lb, ub;
  a.getViewportCorners(la, ua);
  b.getViewportCorners(lb, ub);
  EXPECT_TRUE(la == lb && ua == ub);
  EXPECT_TRUE(a.cameraPosition() == b.cameraPosition());
  EXPECT_TRUE(a.cameraTarget() == b.cameraTarget());
  EXPECT_TRUE(a.cameraUp().equalsComponentwise(b.cameraUp(), 0.0));
  EXPECT_EQ(a.viewFieldWidth(), b.viewFieldWidth());
  EXPECT_EQ(a.viewFieldHeight(), b.viewFieldHeight());
  EXPECT_EQ(a.isPerspectiveView(), b.isPerspectiveView());
  EXPECT_EQ(a.currentLensLength(), b.currentLensLength());
  KvArray<int32_t> na, nb;
  KvArray<KvGsDCPointDouble> pa, pb;
  a.getClipRegion(na, pa);
  b.getClipRegion(nb, pb);
  EXPECT_TRUE(na == nb);
  EXPECT_TRUE(pa == pb);
  EXPECT_EQ(a.lineweightToDcScale(), b.lineweightToDcScale());
  EXPECT_TRUE(a.lineweightPixels() == b.lineweightPixels());
  EXPECT_EQ(a.linetypeScaleMultiplier(), b.linetypeScaleMultiplier());
  EXPECT_EQ(a.mode(), b.mode());
  EXPECT_TRUE(a.frozenLayers() == b.frozenLayers());
  const KvGsViewImpl::RecordSettings& sa = a.recordSettings();
  const KvGsViewImpl::RecordSettings& sb = b.recordSettings();
  EXPECT_EQ(sa.infoValue, sb.infoValue);
  EXPECT_EQ(sa.switches[0], sb.switches[0]);
  EXPECT_EQ(sa.switches[1], sb.switches[1]);
  EXPECT_EQ(sa.projectionValue, sb.projectionValue);
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(sa.vectors[i].equalsComponentwise(sb.vectors[i], 0.0));
    EXPECT_TRUE(sa.matrices[i] == sb.matrices[i]);
    EXPECT_EQ(sa.ids[i], sb.ids[i]);
    EXPECT_EQ(sa.settings[i], sb.settings[i]);
  }
  EXPECT_EQ(sa.scale, sb.scale);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(sa.deviations[i], sb.deviations[i]);
  EXPECT_TRUE(sa.overlayExtents.minPoint == sb.overlayExtents.minPoint);
  EXPECT_TRUE(sa.overlayExtents.maxPoint == sb.overlayExtents.maxPoint);
  EXPECT_TRUE(sa.secondIds == sb.secondIds);
}

TEST_F(GsViewState, StoresEveryFieldReadsItIntoAFreshViewAndStoresTheSameBytes) {
  const KvSmartPtr<KvGsViewImpl> original = KvGsViewImpl::createNew();
  fillView(*original);
  const KvSmartPtr<KvGsBaseModel> model = KvGsBaseModel::createNew();
  original->addDrawable(storedDrawable(0x5000).get(), model.get());
  original->roots().back().extents = KvGeExtents3d(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 1, 1));
  original->roots().back().value = 99;
  original->roots().back().geometry = KvGsNestedMetafile::pseudoConstructor();
  original->addDrawable(storedDrawable(0x5010).get(), nullptr);
  const ViewBytes first = store(*original);
  const KvSmartPtr<KvGsViewImpl> restored = KvGsViewImpl::createNew();
  bool loaded = false;
  const KvSmartPtr<KvGsFiler> filer = load(first, *restored, &loaded);
  ASSERT_TRUE(loaded);
  expectSameViewState(*original, *restored);
  ASSERT_EQ(restored->roots().size(), 2u);
  EXPECT_EQ(restored->roots()[0].drawableId, viewStub(0x5000));
  EXPECT_EQ(restored->roots()[0].value, 99u);
  EXPECT_TRUE(dynamic_cast<KvGsNestedMetafile*>(restored->roots()[0].geometry.get()));
  EXPECT_EQ(restored->roots()[1].drawableId, viewStub(0x5010));
  EXPECT_FALSE(restored->roots()[1].geometry);
  // The device's restore attaches the models; the record itself gives none.
  EXPECT_FALSE(restored->roots()[0].model);
  // The count of roots with a model is written as it is, and not taken over when read.
  EXPECT_EQ(original->attachedDrawableCount(), 1);
  EXPECT_EQ(restored->attachedDrawableCount(), 0);
  // The device's restore gives the roots their models and takes the count afresh; so given,
  // the view stores the bytes it was read from.
  restored->roots()[0].model = KvSmartPtr<KvGsModel>(model.get());
  restored->rebuildModelBookkeeping();
  EXPECT_EQ(restored->attachedDrawableCount(), 1);
  ASSERT_EQ(restored->attachedModels().size(), 1u);
  EXPECT_EQ(model->views().size(), 2u);
  EXPECT_EQ(store(*restored), first);
}

double doubleAt(const ViewBytes& bytes, size_t at) {
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i)
    bits |= uint64_t(bytes.at(at + i)) << (8 * i);
  double d = 0;
  std::memcpy(&d, &bits, 8);
  return d;
}

TEST_F(GsViewState, FieldsLieWhereTheRecordsLayoutPutsThem) {
  // The record's fields in order with their widths; arrays as count plus elements.
  const KvSmartPtr<KvGsViewImpl> view = KvGsViewImpl::createNew();
  fillView(*view);
  struct Field {
    const char* name;
    size_t bytes;
  } layout[] = {
      {"viewport id", 4},
      {"window id", 4},
      {"viewport object", 8},
      {"info flags", 4},
      {"info value", 4},
      {"state word", 4},
      {"border colour", 4},
      {"border weight", 4},
      {"front clip", 8},
      {"back clip", 8},
      {"switches", 2},
      {"screen rect", 32},
      {"corners", 32},
      {"field width", 8},
      {"field height", 8},
      {"lens length", 8},
      {"projection value", 8},
      {"position", 24},
      {"target", 24},
      {"up", 24},
      {"vectors", 48},
      {"matrices", 256},
      {"clip counts", 4 + 2 * 4},
      {"clip points", 4 + 7 * 16},
      {"lineweight scale", 8},
      {"linetype scale", 8},
      {"scale", 8},
      {"pixels", 4 + 3},
      {"deviations", 40},
      {"attached", 4},
      {"overlay", 48},
      {"ids", 16},
      {"settings", 8},
      {"mode", 4},
      {"frozen", 4 + 2 * 8},
      {"second ids", 4 + 8},
      {"root count", 4},
      {"client end", 4},
  };
  std::map<std::string, size_t> offset;
  size_t at = 20;
  for (const Field& f : layout) {
    offset[f.name] = at;
    at += f.bytes;
  }
  const ViewBytes bytes = store(*view);
  EXPECT_EQ(bytes.size(), at);
  EXPECT_EQ(wordAt(bytes, offset["window id"]), uint32_t(-3));
  EXPECT_EQ(wordAt(bytes, offset["border colour"]), 0xFF00FF80u);
  EXPECT_EQ(wordAt(bytes, offset["border weight"]), 3u);
  EXPECT_EQ(doubleAt(bytes, offset["back clip"]), -4.25);
  EXPECT_EQ(bytes.at(offset["switches"] + 1), 1u);
  EXPECT_EQ(doubleAt(bytes, offset["screen rect"] + 8), 200.0);
  EXPECT_EQ(doubleAt(bytes, offset["lens length"]), 85.0);
  EXPECT_EQ(doubleAt(bytes, offset["target"] + 16), 6.0);
  EXPECT_EQ(doubleAt(bytes, offset["vectors"] + 24), -3.0);
  // Row by row: the translation's z sits at the end of the third row.
  EXPECT_EQ(doubleAt(bytes, offset["matrices"] + 11 * 8), 7.0);
  EXPECT_EQ(wordAt(bytes, offset["clip counts"] + 8), 4u);
  EXPECT_EQ(doubleAt(bytes, offset["linetype scale"]), 2.5);
  EXPECT_EQ(bytes.at(offset["pixels"] + 4 + 2), 3u);
  EXPECT_EQ(doubleAt(bytes, offset["deviations"] + 32), 0.05);
  EXPECT_EQ(wordAt(bytes, offset["settings"] + 4), 0x80000001u);
  EXPECT_EQ(wordAt(bytes, offset["mode"]), 5u);
  EXPECT_EQ(wordAt(bytes, offset["frozen"]), 2u);
  // Ids are handles: the address plus one with this drawing.
  EXPECT_EQ(wordAt(bytes, offset["second ids"] + 4), 0x4001u);
  EXPECT_EQ(wordAt(bytes, offset["client end"]), 0xFFFFFFFFu);
}

TEST_F(GsViewState, StateWordIsStoredWithoutBitsNineAndTenAndLoadedWhole) {
  struct Case {
    uint32_t assigned;
    uint32_t stored;
  } cases[] = {
      {0x601, 0x001},           {0x7D, 0x7D}, {0x380, 0x180}, {0x10000000, 0x10000000},
      {0xFFFFFFFF, 0xFFFFF9FF},
  };
  for (const Case& c : cases) {
    const KvSmartPtr<KvGsViewImpl> view = KvGsViewImpl::createNew();
    view->assignStateFlags(c.assigned);
    const ViewBytes bytes = store(*view);
    // Header 20 bytes, then two integers, an id and the info flags and value: 24 bytes.
    EXPECT_EQ(wordAt(bytes, 20 + 24), c.stored) << std::hex << c.assigned;
    const KvSmartPtr<KvGsViewImpl> loaded = KvGsViewImpl::createNew();
    bool ok = false;
    load(bytes, *loaded, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(loaded->stateFlags(), c.stored) << std::hex << c.assigned;
    EXPECT_EQ(loaded->isValid(), (c.stored & KvGsViewImpl::kInvalid) == 0);
    EXPECT_EQ(loaded->isPerspectiveView(), (c.stored & KvGsViewImpl::kPerspective) != 0);
    EXPECT_EQ(loaded->isViewVisible(), (c.stored & KvGsViewImpl::kHidden) == 0);
    EXPECT_EQ(loaded->hasBackClip(), (c.stored & KvGsViewImpl::kBackClipOn) != 0);
  }
}

TEST_F(GsViewState, RootGeometryIsAnEndMarkANestedMetafileOrTheVectorizersRecord) {
  enum Geometry { kNone, kNested, kTagged };
  struct Case {
    Geometry geometry;
    bool section12;
    bool vectorizer;
    std::vector<uint32_t> words;  // the tail after the root's value, end marks included
    bool nestedByte;              // section 12 opens with this is-nested byte
  } cases[] = {
      {kNone, true, true, {0xFFFFFFFF}, false},     {kNested, true, false, {12, 0}, true},
      {kNested, false, false, {0xFFFFFFFF}, false}, {kTagged, true, false, {0xFFFFFFFF}, false},
      {kTagged, false, true, {0xFFFFFFFF}, false},  {kTagged, true, true, {12, 9}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(&c - cases));
    const KvSmartPtr<VectorizingView> view = KvRxObjectImpl<VectorizingView>::createObject();
    KvGsViewImpl* plain = view.get();
    const KvSmartPtr<KvGsViewImpl> bare = KvGsViewImpl::createNew();
    KvGsViewImpl& source = c.vectorizer ? *plain : *bare;
    source.addDrawable(storedDrawable(0x6000).get(), nullptr);
    if (c.geometry == kNested) source.roots()[0].geometry = KvGsNestedMetafile::pseudoConstructor();
    if (c.geometry == kTagged) source.roots()[0].geometry = taggedGeometry(0xC0FFEE);
    std::vector<int32_t> off = {6};
    if (!c.section12) off.push_back(12);
    const ViewBytes bytes = store(source, off);
    ViewBytes expected;
    for (uint32_t w : c.words)
      appendWord(expected, w);
    if (c.words.size() == 2) {
      expected.push_back(c.nestedByte ? 1 : 0);
      if (c.nestedByte) {
        const ViewBytes record = emptyNestedMetafileRecord();
        expected.insert(expected.end(), record.begin(), record.end());
        // The section's length word covers the is-nested byte, the metafile's record and the
        // end mark after it.
        const uint32_t length = uint32_t(1 + record.size() + 4);
        for (int i = 0; i < 4; ++i)
          expected[size_t(4 + i)] = uint8_t(length >> (8 * i));
      } else {
        appendWord(expected, 0xC0FFEE);
      }
      appendWord(expected, 0xFFFFFFFF);
    }
    appendWord(expected, 0xFFFFFFFF);  // the client section left out
    ASSERT_GE(bytes.size(), expected.size());
    EXPECT_EQ(ViewBytes(bytes.end() - ptrdiff_t(expected.size()), bytes.end()), expected);
    const bool recorded = c.geometry == kTagged && c.section12 && c.vectorizer;
    EXPECT_EQ(view->vectorizer.saves, recorded ? 1 : 0);
    EXPECT_EQ(view->acquired, view->released);
    // Read back through a view with a vectorizer: the geometry comes back as it went.
    const KvSmartPtr<VectorizingView> target = KvRxObjectImpl<VectorizingView>::createObject();
    bool ok = false;
    load(bytes, *target, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(target->roots().size(), 1u);
    const KvRxObject* back = target->roots()[0].geometry.get();
    const bool nestedBack = c.geometry == kNested && c.section12;
    EXPECT_EQ(dynamic_cast<const KvGsNestedMetafile*>(back) != nullptr, nestedBack);
    const auto* tagged = dynamic_cast<const TaggedGeometry*>(back);
    EXPECT_EQ(tagged != nullptr, recorded);
    if (tagged) EXPECT_EQ(tagged->tag, 0xC0FFEEu);
    EXPECT_EQ(target->vectorizer.loads, recorded ? 1 : 0);
    EXPECT_EQ(target->acquired, target->released);
  }
}

// A vectorizing view that keeps a word of its own in the client section.
class ClientWordView : public VectorizingView {
 public:
  bool saveClientViewState(KvGsFiler* filer) const override {
    filer->writeUInt32(word);
    return true;
  }
  bool loadClientViewState(KvGsFiler* filer) override {
    read.push_back(filer->readUInt32());
    return true;
  }
  uint32_t word = 0x0C11E47u;
  std::vector<uint32_t> read;
};

TEST_F(GsViewState, OptionalSectionsLeftOutOfTheReadArePassedOverWithinTheirRecord) {
  // Two roots with geometry of either kind, the client section, and a word after the record
  // where the device's file goes on.
  const KvSmartPtr<ClientWordView> source = KvRxObjectImpl<ClientWordView>::createObject();
  fillView(*source);
  source->addDrawable(storedDrawable(0x7000).get(), nullptr);
  source->addDrawable(storedDrawable(0x7010).get(), nullptr);
  source->roots()[0].geometry = taggedGeometry(0xBEEF);
  source->roots()[0].value = 5;
  source->roots()[1].geometry = KvGsNestedMetafile::pseudoConstructor();
  ViewBytes bytes = store(*source, {});
  const uint32_t kAfterRecord = 0x5157;
  appendWord(bytes, kAfterRecord);
  const struct {
    const char* what;
    std::vector<int32_t> off;
  } cases[] = {
      {"the client section", {6}},
      {"the roots' geometry", {12}},
      {"both", {6, 12}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto has = [&](int32_t type) {
      return std::find(c.off.begin(), c.off.end(), type) == c.off.end();
    };
    const auto filer = kvgsFilerCreator().createFiler(viewStreamOf(bytes).get(), false, &drawing_);
    ASSERT_TRUE(filer);
    for (int32_t type : c.off)
      filer->setReadSection(type, false);
    const KvSmartPtr<ClientWordView> back = KvRxObjectImpl<ClientWordView>::createObject();
    bool loaded = false;
    try {
      loaded = back->loadViewState(filer.get());
      // The read stops at the record's end.
      EXPECT_EQ(filer->readUInt32(), kAfterRecord);
    } catch (const KvError& error) {
      ADD_FAILURE() << "refused with " << error.resultCode();
    }
    ASSERT_TRUE(loaded);
    EXPECT_EQ(filer->bytesLeft(), 0u);
    expectSameViewState(*source, *back);
    EXPECT_EQ(back->read, has(6) ? std::vector<uint32_t>{source->word} : std::vector<uint32_t>{});
    ASSERT_EQ(back->roots().size(), 2u);
    EXPECT_EQ(back->roots()[0].value, 5u);
    EXPECT_EQ(back->roots()[1].drawableId, viewStub(0x7010));
    const auto* tagged = dynamic_cast<const TaggedGeometry*>(back->roots()[0].geometry.get());
    EXPECT_EQ(tagged != nullptr, has(12));
    EXPECT_EQ(back->vectorizer.loads, has(12) ? 1 : 0);
    EXPECT_EQ(back->roots()[1].geometry != nullptr, has(12));
    EXPECT_EQ(store(*back, c.off), store(*source, c.off));
  }
}

TEST_F(GsViewState, VectorizerFailuresEndTheSaveOrTheLoad) {
  const KvSmartPtr<VectorizingView> view = KvRxObjectImpl<VectorizingView>::createObject();
  view->addDrawable(storedDrawable(0x6100).get(), nullptr);
  view->roots()[0].geometry = taggedGeometry(7);
  view->vectorizer.refuseSave = true;
  bool answer = true;
  store(*view, {6}, &answer);
  EXPECT_FALSE(answer);
  EXPECT_EQ(view->acquired, view->released);
  view->vectorizer.refuseSave = false;
  const ViewBytes good = store(*view);
  // A vectorizer that gives nothing back fails the load.
  const KvSmartPtr<VectorizingView> nothing = KvRxObjectImpl<VectorizingView>::createObject();
  nothing->vectorizer.answerNull = true;
  bool ok = true;
  load(good, *nothing, &ok);
  EXPECT_FALSE(ok);
  // So does a view without a vectorizer.
  const KvSmartPtr<KvGsViewImpl> bare = KvGsViewImpl::createNew();
  ok = true;
  load(good, *bare, &ok);
  EXPECT_FALSE(ok);
  // A record the reader leaves a word of misses its end mark.
  view->vectorizer.writeExtraWord = true;
  const ViewBytes longer = store(*view);
  const KvSmartPtr<VectorizingView> reader = KvRxObjectImpl<VectorizingView>::createObject();
  try {
    load(longer, *reader, &ok);
    ADD_FAILURE() << "a section 12 not read to its end must raise";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eInvalidInput);
  }
}

TEST_F(GsViewState, RootsWithoutIdAreNotStoredAndLoadedRootsMatchByIdOrAreAppended) {
  const KvSmartPtr<KvGsBaseModel> model = KvGsBaseModel::createNew();
  const KvSmartPtr<KvGsNode> node =
      model->createNodeOfKind(KvGsBaseModel::kEntityNode, nullptr, false);
  const KvSmartPtr<KvGsViewImpl> source = KvGsViewImpl::createNew();
  source->addDrawable(storedDrawable(0x7000).get(), model.get());
  source->roots().back().rootNode = node.get();
  // Not of the drawing: held, and left out of the record.
  const KvSmartPtr<TransientDrawable> transient = KvRxObjectImpl<TransientDrawable>::createObject();
  source->addDrawable(transient.get(), model.get());
  ASSERT_EQ(source->roots().back().drawable.get(), transient.get());
  source->addDrawable(storedDrawable(0x7010).get(), nullptr);
  KvSmartPtr<KvGsFiler> writer;
  const ViewBytes bytes = store(*source, {6}, nullptr, &writer);
  const uint32_t nodeKey = writer->keyOfPointer(node.get());
  ASSERT_NE(nodeKey, 0u);
  // Header, then the fixed part up to the root count: the two stored roots only.
  const KvSmartPtr<KvGsViewImpl> counted = KvGsViewImpl::createNew();
  bool ok = false;
  load(bytes, *counted, &ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(counted->roots().size(), 2u);

  // The target shows 0x7000 with a model of its own and a root the file does not name.
  const KvSmartPtr<KvGsBaseModel> targetModel = KvGsBaseModel::createNew();
  const KvSmartPtr<KvGsViewImpl> target = KvGsViewImpl::createNew();
  target->addDrawable(storedDrawable(0x7000).get(), targetModel.get());
  target->addDrawable(storedDrawable(0x7999).get(), nullptr);
  ok = false;
  const KvSmartPtr<KvGsFiler> reader = load(bytes, *target, &ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(target->roots().size(), 3u);
  EXPECT_EQ(target->roots()[0].drawableId, viewStub(0x7000));
  EXPECT_EQ(target->roots()[0].model.get(), targetModel.get());
  EXPECT_EQ(target->roots()[1].drawableId, viewStub(0x7999));
  EXPECT_EQ(target->roots()[2].drawableId, viewStub(0x7010));
  EXPECT_FALSE(target->roots()[2].model);
  // The root node waits for the node filed under its key.
  EXPECT_EQ(target->roots()[0].rootNode, nullptr);
  const KvSmartPtr<KvGsNode> restoredNode =
      targetModel->createNodeOfKind(KvGsBaseModel::kEntityNode, nullptr, false);
  KvGsNode* value = restoredNode.get();
  reader->substitutor()->setValue(&nodeKey, &value, kvgsnoderecord::kKeySize, true, true,
                                  kvgsnoderecord::nodeKind());
  EXPECT_EQ(target->roots()[0].rootNode, restoredNode.get());
  EXPECT_EQ(target->roots()[2].rootNode, nullptr);
}

TEST_F(GsViewState, LoadedViewIsInvalidWhenItWasOrItsDeviceIs) {
  struct Case {
    bool viewInvalid;
    bool deviceInvalid;
  } cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
  for (const Case& c : cases) {
    const KvSmartPtr<KvGsViewImpl> source = KvGsViewImpl::createNew();
    if (!c.viewInvalid) source->markUpToDate();
    const ViewBytes bytes = store(*source);
    const KvSmartPtr<ViewStateDevice> device = KvRxObjectImpl<ViewStateDevice>::createObject();
    const KvSmartPtr<KvGsView> made = device->makeView(nullptr);
    auto* view = dynamic_cast<KvGsViewImpl*>(made.get());
    ASSERT_TRUE(view);
    device->appendView(view);
    if (c.deviceInvalid) device->invalidateAll();
    // The view's own flag before the load does not count: the record replaces it.
    view->markUpToDate();
    bool ok = false;
    load(bytes, *view, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(view->isValid(), !c.viewInvalid && !c.deviceInvalid)
        << c.viewInvalid << c.deviceInvalid;
  }
}

TEST_F(GsViewState, ForgedRootCountsAreRefused) {
  const KvSmartPtr<KvGsViewImpl> view = KvGsViewImpl::createNew();
  const ViewBytes bytes = store(*view);
  // The record ends with the root count and the client section's end mark.
  ASSERT_EQ(wordAt(bytes, bytes.size() - 8), 0u);
  struct Case {
    size_t fromEnd;
    uint32_t word;
  } cases[] = {
      {8, 0x7FFFFFFF},  // roots the bytes left cannot hold
      {8, 1},           // one root, but only the end mark follows
  };
  for (const Case& c : cases) {
    ViewBytes forged = bytes;
    const size_t at = forged.size() - c.fromEnd;
    for (int i = 0; i < 4; ++i)
      forged[at + i] = uint8_t(c.word >> (8 * i));
    const KvSmartPtr<KvGsViewImpl> target = KvGsViewImpl::createNew();
    bool ok = true;
    try {
      load(forged, *target, &ok);
      ADD_FAILURE() << "forged root count " << c.word;
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eInvalidInput) << c.word;
    }
  }
}

}  // namespace

}  // namespace kvgsviewstatetest
