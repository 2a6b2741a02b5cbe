#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDbDictionary.h"
#include "KvDbDictionaryVar.h"
#include "KvDbLayoutEntitiesTestSupport.h"
#include "KvDbOleFrame.h"
#include "KvDbRecordingDraw.h"
#include "KvError.h"
#include "KvGiContext.h"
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
    }
    const auto& t = draw.frameTraits.transparencies;
    EXPECT_EQ(!t.empty() && t.front() == 0x02000000u, c.transparent);
    if (c.transparent)
      EXPECT_EQ(draw.frameTraits.selectionOnly, (std::vector<bool>{true, false}));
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
  }
  database->databaseImpl()->hostServices_ = &host;
}

}  // namespace

}  // namespace kvdboleframedrawingtest
