#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbDictionary.h"
#include "KvDbDictionaryVar.h"
#include "KvDbLayoutEntitiesTestSupport.h"
#include "KvDbOleFrame.h"
#include "KvDbRecordingDraw.h"
#include "KvError.h"
#include "KvGiContext.h"
#include "KvGeMatrix3d.h"
#include "KvResBuf.h"
#include "KvTestSupport.h"

namespace kvdboleframedrawingtest {

namespace {

using FramePtr = KvSmartPtr<KvDbOle2Frame>;

KvBinaryData pattern(int32_t n) {
  KvBinaryData data;
  for (int32_t i = 0; i < n; ++i)
    data.pushBack(uint8_t(i * 11 + 5));
  return data;
}
std::vector<uint8_t> bytes(const KvBinaryData& d) {
  return std::vector<uint8_t>(d.begin(), d.end());
}

// A drawing context over the test's database that may be plotting.
class Context : public KvGiDummyContext<KvGiContext> {
 public:
  void addReference() const override {}
  void release() const override {}
  int32_t referenceCount() const override { return 1; }
  KvDbDatabase* database() const override { return drawing; }
  bool isPlotOutput() const override { return plotting; }
  KvDbDatabase* drawing = nullptr;
  bool plotting = false;
};

class FrameTraits : public KvRecordingTraits {
 public:
  void assignTransparency(const KvCmTransparency& transparency) override {
    transparencies.push_back(transparency.serializeOut());
  }
  void assignSelectionGeom(bool on) override { selectionOnly.push_back(on); }
  std::vector<uint32_t> transparencies;
  std::vector<bool> selectionOnly;
};

class ContextViewportDraw : public KvRecordingViewportDraw {
 public:
  ContextViewportDraw(int32_t kind, KvGiContext* context)
      : KvRecordingViewportDraw(kind), context_(context) {}
  KvGiContext* drawContext() const override { return context_; }
  KvGiSubEntityTraits& traits() const override { return frameTraits; }
  mutable FrameTraits frameTraits;

 private:
  KvGiContext* context_;
};

struct WarningHost : KvTestHostAppServices {
  void reportWarningText(const KvString& text) override { warnings.push_back(text.toAnsi()); }
  std::vector<std::string> warnings;
};

class OleFrameDrawing : public KvDbLayoutEntitiesFilingTest {
 protected:
  KvDbObjectId addFrame(int32_t itemBytes = 100) {
    const FramePtr f = KvDbOle2Frame::createInstance();
    const KvDbObjectId id = database->addObject(f.get(), drawing->modelSpace);
    f->setPosition({KvGePoint3d(0, 10, 0), KvGePoint3d(20, 10, 0), KvGePoint3d(0, 0, 0),
                    KvGePoint3d(20, 0, 0)});
    f->setItemData(pattern(itemBytes));
    f->setItemId(4);
    return id;
  }
  static FramePtr open(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbOle2Frame::cast(id.openOrThrow(mode).get());
  }
  void setOleFrame(int32_t value) {
    const KvSmartPtr<KvDbDictionaryVar> variable = KvDbDictionaryVar::cast(
        database->variableDictionaryEntry(KvString(u"OLEFRAME"), KvDb::openForWriting).get());
    ASSERT_NE(variable.get(), nullptr);
    variable->writeInt(value);
  }
};

TEST_F(OleFrameDrawing, ClassDefaultsTakeTheHostsOleQuality) {
  const KvDbObjectId id = addFrame();
  host.assignOLEQUALITY(2);
  EXPECT_EQ(open(id, KvDb::openForWriting)->applyDatabaseDefaults(database.get()), eOk);
  EXPECT_EQ(open(id)->plotQuality(), 2);
  host.assignOLEQUALITY(0);
  open(id, KvDb::openForWriting)->applyClassDefaults(nullptr);
  EXPECT_EQ(open(id)->plotQuality(), 2);
  open(id, KvDb::openForWriting)->applyClassDefaults(database.get());
  EXPECT_EQ(open(id)->plotQuality(), 0);
}

TEST_F(OleFrameDrawing, WorldDrawDeclaresTheCornersBoxAndIsDoneOnlyForExtents) {
  const KvDbObjectId id = addFrame();
  for (int32_t kind : {2, 7}) {
    SCOPED_TRACE(kind);
    KvRecordingWorldDraw draw(kind);
    EXPECT_EQ(open(id)->drawWorld(&draw), kind == 7);
    ASSERT_EQ(draw.primitives().size(), 1u);
    EXPECT_EQ(draw.primitives()[0].kind, "extents");
    EXPECT_EQ(draw.primitives()[0].points,
              (std::vector<KvGePoint3d>{KvGePoint3d(0, 0, 0), KvGePoint3d(20, 10, 0)}));
  }
}

// OLEFRAME 0 hides the border (still selectable), 1 shows it, 2 (also when the drawing has no
// such variable) shows it on screen only. Explode and proxy graphics leave a hidden border out.
TEST_F(OleFrameDrawing, TheBorderFollowsOleFrame) {
  const KvDbObjectId id = addFrame();
  Context context;
  context.drawing = database.get();
  // First without the drawing's dictionaries, then with them but without OLEFRAME.
  for (bool plotting : {false, true}) {
    context.plotting = plotting;
    ContextViewportDraw draw(2, &context);
    open(id)->drawViewport(&draw);
    EXPECT_EQ(draw.primitives().size(), 4u);
    EXPECT_EQ(draw.frameTraits.transparencies.empty(), !plotting);
  }
  database->databaseImpl()->header_.ids.namedObjectsDictionary =
      database->addObject(KvDbDictionary::createInstance().get());
  const struct {
    int32_t oleFrame;  // -1: the drawing has no OLEFRAME
    int32_t kind;
    bool plotting;
    size_t segments;
    bool transparent;
  } cases[] = {
      {-1, 2, false, 4, false}, {-1, 2, true, 4, true}, {2, 2, true, 4, true},
      {2, 2, false, 4, false},  {1, 2, true, 4, false}, {0, 2, false, 4, true},
      {0, 5, false, 0, false},  {0, 6, false, 0, false}, {1, 5, false, 4, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.oleFrame) + " kind " + std::to_string(c.kind) +
                 (c.plotting ? " plot" : " screen"));
    if (c.oleFrame >= 0) setOleFrame(c.oleFrame);
    context.plotting = c.plotting;
    ContextViewportDraw draw(c.kind, &context);
    open(id)->drawViewport(&draw);
    const auto& drawn = draw.primitives();
    ASSERT_EQ(drawn.size(), c.segments);
    const KvGePoint3d ring[5] = {{0, 10, 0}, {20, 10, 0}, {20, 0, 0}, {0, 0, 0}, {0, 10, 0}};
    for (size_t i = 0; i < drawn.size(); ++i) {
      EXPECT_EQ(drawn[i].kind, "polyline");
      EXPECT_EQ(drawn[i].points, (std::vector<KvGePoint3d>{ring[i], ring[i + 1]}));
      // The frame asks for marker 1, which the outline gives as 2 to every segment.
      EXPECT_EQ(drawn[i].baseMarker, 2);
    }
    const auto& t = draw.frameTraits.transparencies;
    EXPECT_EQ(!t.empty() && t.front() == 0x02000000u, c.transparent);
    if (c.transparent) {
      EXPECT_EQ(draw.frameTraits.selectionOnly, (std::vector<bool>{true, false}));
    }
  }
}

TEST_F(OleFrameDrawing, OleHideDecidesWhereTheContentShows) {
  const struct {
    int32_t oleHide;
    bool model;
    bool dragging;
    bool shown;
  } cases[] = {
      {0, true, false, true},  {0, false, false, true}, {1, true, false, false},
      {1, false, false, true}, {2, true, false, true},  {2, false, false, false},
      {3, true, false, false}, {3, false, false, false}, {0, true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.oleHide) + (c.model ? " model" : " paper"));
    EXPECT_EQ(kvdbOleContentShown(c.oleHide, c.model, c.dragging), c.shown);
  }
}

// The DXF block is gathered from the 310 groups that follow 90, passing over other groups; when
// the subclass data ends first the reading stops (it used to wait for a 310 forever), the host
// hears why and the frame keeps its values. An item length beyond the block is refused before
// anything is allocated for it.
TEST_F(OleFrameDrawing, DxfBlocksEndWithTheSubclassData) {
  WarningHost warningHost;
  database->databaseImpl()->hostServices_ = &warningHost;
  const KvDbObjectId source = addFrame(100);
  const Groups written = dxfGroups(writeDxf(source, KvDb::kDwgAC1015));

  Groups interleaved;
  int chunks = 0;
  for (const auto& g : written) {
    interleaved.push_back(g);
    if (g.first == 310 && ++chunks == 3) interleaved.emplace_back(1, "OLE");
  }
  const KvDbObjectId whole = addFrame(5);
  EXPECT_EQ(readDxfInto(whole, dxfText(interleaved), KvDb::kDwgAC1015), eOk);
  EXPECT_EQ(bytes(open(whole)->itemData()), bytes(pattern(100)));

  Groups truncated;
  chunks = 0;
  for (const auto& g : written)
    if (g.first != 310 || ++chunks <= 3) truncated.push_back(g);
  Groups hugeItem = written;
  chunks = 0;
  for (auto& g : hugeItem)
    // Bytes 124 to 127 of the block (106 + 18), in the fourth chunk: the item's length.
    if (g.first == 310 && ++chunks == 4) g.second.replace(2 * (124 - 96), 8, "FFFFFF7F");
  for (const Groups* damaged : {&truncated, &hugeItem}) {
    warningHost.warnings.clear();
    const KvDbObjectId id = addFrame(5);
    EXPECT_EQ(readDxfInto(id, dxfText(*damaged), KvDb::kDwgAC1015), eExtendedError);
    EXPECT_EQ(bytes(open(id)->itemData()), bytes(pattern(5)));
    EXPECT_EQ(warningHost.warnings.size(), 1u);
    // A recovering read hears the error itself, to recover the object its own way.
    KvDbAuditInfo recovering;
    EXPECT_EQ(errorRaisedBy([&] {
                readDxfInto(addFrame(5), dxfText(*damaged), KvDb::kDwgAC1015, &recovering);
              }),
              eEndOfFile);
  }
  database->databaseImpl()->hostServices_ = &host;
}

// A viewport pass that records what the frame hands to the device to draw itself.
class OwnerGeometry : public KvRecordingGeometry {
 public:
  struct Call {
    KvGePoint3d origin;
    KvGeVector3d u, v;
    const KvGiDrawable* drawable;
    bool aligned, clipped;
  };
  void emitOwnerDraw(const KvGePoint3d& origin, const KvGeVector3d& u, const KvGeVector3d& v,
                     const KvGiDrawable* drawable, bool aligned, bool clipped) override {
    calls.push_back({origin, u, v, drawable, aligned, clipped});
  }
  std::vector<Call> calls;
};

class OwnerDrawViewportDraw : public ContextViewportDraw {
 public:
  OwnerDrawViewportDraw(KvGiContext* context, bool dragging)
      : ContextViewportDraw(2, context), dragging_(dragging) {}
  KvGiViewportGeometry& viewportGeometry() const override { return owner; }
  bool whileDragging() const override { return dragging_; }
  mutable OwnerGeometry owner;

 private:
  bool dragging_;
};

// The content goes to the device as a parallelogram on the lower-left corner; OLEHIDE and
// dragging keep it away (the border is drawn either way).
TEST_F(OleFrameDrawing, ShownContentIsHandedToTheDeviceToDraw) {
  const KvDbObjectId id = addFrame();
  Context context;
  context.drawing = database.get();
  const struct {
    int32_t oleHide;
    bool dragging;
    bool drawn;
  } cases[] = {{0, false, true}, {2, false, true}, {1, false, false}, {3, false, false},
               {0, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.oleHide) + (c.dragging ? " dragging" : ""));
    host.assignOLEHIDE(int8_t(c.oleHide));
    OwnerDrawViewportDraw draw(&context, c.dragging);
    open(id)->drawViewport(&draw);
    ASSERT_EQ(draw.owner.calls.size(), c.drawn ? 1u : 0u);
    EXPECT_FALSE(draw.owner.primitives.empty()) << "the border";
    if (!c.drawn) continue;
    const OwnerGeometry::Call& call = draw.owner.calls[0];
    EXPECT_EQ(call.origin, KvGePoint3d(0, 0, 0));
    EXPECT_TRUE(call.u.equalsComponentwise(KvGeVector3d(20, 0, 0), 0.0));
    EXPECT_TRUE(call.v.equalsComponentwise(KvGeVector3d(0, 10, 0), 0.0));
    EXPECT_TRUE(call.aligned);
    EXPECT_FALSE(call.clipped);
    EXPECT_NE(call.drawable, nullptr);
  }
}

KvResBufPtr chain(std::initializer_list<std::pair<int32_t, int32_t>> items) {
  // Code 1000 items are the strings OLEBEGIN (value 0) and OLEEND (value 1); 1070 and 1071 items
  // carry the value.
  KvResBufPtr head, tail;
  for (const auto& [code, value] : items) {
    KvResBufPtr item;
    if (code == 1000)
      item = KvResBuf::createWithString(1000, value == 0 ? u"OLEBEGIN" : u"OLEEND");
    else if (code == 1071)
      item = KvResBuf::newWithInt32(1071, value);
    else
      item = KvResBuf::createWithInt16(code, int16_t(value));
    if (tail)
      tail->linkNext(item.get());
    else
      head = item;
    tail = item;
  }
  return head;
}

TEST_F(OleFrameDrawing, UniformScalingFlagFromTheOleBlock) {
  const struct {
    const char* name;
    KvResBufPtr data;
    int expected;  // -1: eInvalidResBuf
  } cases[] = {
      {"no data", nullptr, 1},
      {"no block", chain({{1070, 71}, {1070, 0}}), 1},
      {"no key 71", chain({{1000, 0}, {1070, 72}, {1070, 0}, {1000, 1}}), 1},
      {"71 off", chain({{1000, 0}, {1070, 70}, {1070, 5}, {1070, 71}, {1070, 0}, {1000, 1}}), 0},
      {"71 on", chain({{1000, 0}, {1070, 71}, {1070, 1}, {1000, 1}}), 1},
      {"value not 1070", chain({{1000, 0}, {1070, 71}, {1071, 0}, {1000, 1}}), -1},
      {"not closed", chain({{1000, 0}, {1070, 71}, {1070, 0}}), -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.expected < 0) {
      try {
        kvdbOleUniformScaling(c.data.get());
        ADD_FAILURE() << "no error";
      } catch (const KvError& e) {
        EXPECT_EQ(e.resultCode(), eInvalidResBuf);
      }
    } else {
      EXPECT_EQ(kvdbOleUniformScaling(c.data.get()), c.expected == 1);
    }
  }
}

// Scaling by 2 in x only: without the flag both sides take the x factor about the moved centre;
// with the flag off only the width changes.
TEST_F(OleFrameDrawing, TransformKeepsAnUprightRectangle) {
  const KvGeMatrix3d matrix = KvGeMatrix3d::translationMatrix(KvGeVector3d(5, 5, 0)) *
                              KvGeMatrix3d::scaleMatrix(KvGeScale3d(2, 1, 1));
  const KvDbObjectId uniform = addFrame();
  ASSERT_EQ(open(uniform, KvDb::openForWriting)->transformByMatrix(matrix), eOk);
  KvDbOle2Frame::Position p = open(uniform)->position();
  // The centre (10, 5) goes to (25, 10); half sides 20 and 10.
  EXPECT_EQ(p.lowerLeft, KvGePoint3d(5, 0, 0));
  EXPECT_EQ(p.upperRight, KvGePoint3d(45, 20, 0));
  EXPECT_EQ(p.upperLeft, KvGePoint3d(5, 20, 0));
  EXPECT_EQ(p.lowerRight, KvGePoint3d(45, 0, 0));

  const KvDbObjectId own = addFrame();
  {
    const FramePtr frame = open(own, KvDb::openForWriting);
    KvResBufPtr data = KvResBuf::createWithString(1001, u"ACAD");
    data->linkNext(chain({{1000, 0}, {1070, 71}, {1070, 0}, {1000, 1}}).get());
    frame->setXData(data.get());
    ASSERT_TRUE(frame->xDataFor(KvString(u"ACAD")));
    ASSERT_EQ(frame->transformByMatrix(matrix), eOk);
  }
  p = open(own)->position();
  EXPECT_EQ(p.lowerLeft, KvGePoint3d(5, 5, 0));
  EXPECT_EQ(p.upperRight, KvGePoint3d(45, 15, 0));
}

}  // namespace

}  // namespace kvdboleframedrawingtest
