// Proxy graphics recorded from what an entity draws and played back: the records and their sizes
// for each target version, the traits records, transforms kept or applied, the player's handling
// of damaged streams, and record-play-record round trips.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "KvCmEntityColor.h"
#include "KvDbEntity.h"
#include "KvDbEntityImpl.h"
#include "KvDbIOTestRuntime.h"
#include "KvDbProxyEntity.h"
#include "KvDwgFormatCheck.h"
#include "KvGeMatrix3d.h"
#include "KvGiEdgeData.h"
#include "KvGiFaceData.h"
#include "KvGiSubEntityTraits.h"
#include "KvGiTextStyle.h"
#include "KvGrDataDrawer.h"
#include "KvGrDataFormat.h"
#include "KvGrDataLogDraw.h"
#include "KvGrDataSaver.h"
#include "KvMemoryStream.h"

namespace kvgrdatastreamtest {

namespace {

using KvDb::DwgVersion;
using kvgrdata_log::Entry;
using kvgrdata_log::LogDraw;
using Bytes = std::vector<uint8_t>;
using DrawFn = std::function<void(KvGiWorldDraw*)>;

// An entity whose drawing is the test's function.
class Drawn : public KvDbEntity {
 public:
  explicit Drawn(DrawFn f) : KvDbEntity(new KvDbEntityImpl()), draw_(std::move(f)) {}

 protected:
  bool onDrawWorld(KvGiWorldDraw* w) const override {
    draw_(w);
    return true;
  }

 private:
  DrawFn draw_;
};

Bytes record(const DrawFn& f, DwgVersion version, const KvGeMatrix3d* matrix = nullptr) {
  const KvSmartPtr<Drawn> entity(new Drawn(f), kvAdopt);
  KvArray<uint8_t> bytes;
  kvdbRecordProxyGraphics(entity.get(), version, bytes, matrix, true);
  return Bytes(bytes.begin(), bytes.end());
}

int32_t int32At(const Bytes& b, size_t at) {
  int32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

double doubleAt(const Bytes& b, size_t at) {
  double v = 0;
  std::memcpy(&v, b.data() + at, 8);
  return v;
}

struct Frame {
  int32_t type;
  int32_t size;
  size_t at;  // payload offset
  bool operator==(const Frame& o) const { return type == o.type && size == o.size; }
};

// The records of a well-formed stream; the header must state the length and the count.
std::vector<Frame> framesOf(const Bytes& b) {
  std::vector<Frame> frames;
  EXPECT_GE(b.size(), 8u);
  if (b.size() < 8) return frames;
  EXPECT_EQ(size_t(int32At(b, 0)), b.size());
  size_t at = 8;
  while (at + 8 <= b.size()) {
    const int32_t size = int32At(b, at);
    frames.push_back({int32At(b, at + 4), size, at + 8});
    if (size < 8) break;
    at += size_t(size);
  }
  EXPECT_EQ(at, b.size());
  EXPECT_EQ(size_t(int32At(b, 4)), frames.size());
  return frames;
}

std::vector<int32_t> typesOf(const Bytes& b) {
  std::vector<int32_t> types;
  for (const Frame& f : framesOf(b)) types.push_back(f.type);
  return types;
}

struct Played {
  std::vector<Entry> log;
  bool damaged = false;
  int32_t depth = 0;
};

Played play(const Bytes& b, KvDbDatabase* database = nullptr) {
  LogDraw draw;
  GrDataDrawer drawer(b.data(), b.size(), database);
  EXPECT_TRUE(drawer.play(&draw));
  return {draw.log, drawer.damaged(), draw.geometry.depth};
}

std::vector<Entry> direct(const DrawFn& f) {
  LogDraw draw;
  f(&draw);
  return draw.log;
}

// Streams written by hand, for what no recorder writes.
class Builder {
 public:
  Builder& i32(int32_t v) { return raw(&v, 4); }
  Builder& i16(int16_t v) { return raw(&v, 2); }
  Builder& f64(double v) { return raw(&v, 8); }
  Builder& point(double x, double y, double z) { return f64(x).f64(y).f64(z); }
  Builder& raw(const void* p, size_t n) {
    const auto* c = static_cast<const uint8_t*>(p);
    body_.insert(body_.end(), c, c + n);
    return *this;
  }
  // A record whose size is its true length, or the given one.
  Builder& rec(int32_t type, const Builder& payload, int32_t size = -1) {
    i32(size >= 0 ? size : int32_t(8 + payload.body_.size())).i32(type);
    body_.insert(body_.end(), payload.body_.begin(), payload.body_.end());
    ++count_;
    return *this;
  }
  Builder& circle(double x = 1, double r = 2) {
    Builder p;
    p.point(x, 0, 0).f64(r).point(0, 0, 1);
    return rec(KvGrData::kCircle, p);
  }
  Bytes bytes() const {
    Bytes out(8);
    const int32_t length = int32_t(8 + body_.size());
    std::memcpy(out.data(), &length, 4);
    std::memcpy(out.data() + 4, &count_, 4);
    out.insert(out.end(), body_.begin(), body_.end());
    return out;
  }

 private:
  Bytes body_;
  int32_t count_ = 0;
};

const KvGePoint3d kTriangle[3] = {KvGePoint3d(0, 0, 0), KvGePoint3d(4, 0, 0),
                                  KvGePoint3d(4, 3, 0)};
const KvGeVector3d kUp(0, 0, 1);

class GrDataStream : public KvDbIOLoadedTest {};

}  // namespace

TEST_F(GrDataStream, NothingDrawnIsTheEightByteHeader) {
  for (const DwgVersion v : {KvDb::kDwgAC1014, KvDb::kDwgAC1015, KvDb::kDwgAC1032}) {
    EXPECT_EQ(record([](KvGiWorldDraw*) {}, v), Bytes({8, 0, 0, 0, 0, 0, 0, 0})) << int(v);
  }
}

TEST_F(GrDataStream, EachPrimitiveIsOneRecordOfItsTypeAndSize) {
  static const int16_t kEdgeColors[7] = {1, 2, 3, 4, 5, 6, 7};
  static const int16_t kFaceColors[2] = {1, 2};
  static const KvGePoint3d kGrid[6] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 2, 0}, {1, 2, 0}};
  static const KvGePoint3d kSeven[7] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                        {5, 0, 0}, {6, 0, 0}, {6, 1, 0}};
  static const int32_t kFaceList[9] = {4, 0, 1, 2, 3, -3, 4, 5, 6};
  struct Case {
    const char* name;
    DwgVersion version;
    DrawFn draw;
    int32_t type;
    int32_t size;
  };
  const auto g = [](KvGiWorldDraw* w) -> KvGiWorldGeometry& { return w->worldGeometry(); };
  const std::vector<Case> cases = {
      {"circle", KvDb::kDwgAC1032, [&](KvGiWorldDraw* w) { g(w).emitCircle({1, 2, 3}, 4, kUp); }, 2, 64},
      {"circle through points", KvDb::kDwgAC1032,
       [&](KvGiWorldDraw* w) { g(w).emitCircleThroughPoints(kTriangle[0], kTriangle[1], kTriangle[2]); }, 3, 80},
      {"arc", KvDb::kDwgAC1032,
       [&](KvGiWorldDraw* w) { g(w).emitArc({0, 0, 0}, 2, kUp, {1, 0, 0}, 1.5, 0); }, 4, 100},
      {"arc through points", KvDb::kDwgAC1032,
       [&](KvGiWorldDraw* w) { g(w).emitArcThroughPoints(kTriangle[0], kTriangle[1], kTriangle[2], 1); }, 5, 84},
      {"polyline", KvDb::kDwgAC1032,
       [&](KvGiWorldDraw* w) { g(w).emitPolyline(3, kTriangle, nullptr, -1); }, 6, 84},
      {"polyline with normal at 21", KvDb::kDwgAC1014,
       [&](KvGiWorldDraw* w) { g(w).emitPolyline(3, kTriangle, &kUp, -1); }, 6, 84},
      {"polyline with normal at 23", KvDb::kDwgAC1015,
       [&](KvGiWorldDraw* w) { g(w).emitPolyline(3, kTriangle, &kUp, -1); }, 32, 108},
      {"polygon", KvDb::kDwgAC1032, [&](KvGiWorldDraw* w) { g(w).emitPolygon(3, kTriangle); }, 7, 84},
      {"xline", KvDb::kDwgAC1032, [&](KvGiWorldDraw* w) { g(w).emitXline(kTriangle[0], kTriangle[1]); }, 12, 56},
      {"ray", KvDb::kDwgAC1032, [&](KvGiWorldDraw* w) { g(w).emitRay(kTriangle[0], kTriangle[1]); }, 13, 56},
      {"mesh 3 x 2", KvDb::kDwgAC1032,
       [&](KvGiWorldDraw* w) { g(w).emitMesh(3, 2, kGrid, nullptr, nullptr, nullptr); }, 8, 16 + 144 + 12},
      // 7 edges of int16 and one int16 0; 2 faces of int16.
      {"mesh 3 x 2 with colours", KvDb::kDwgAC1032,
       [&](KvGiWorldDraw* w) {
         KvGiEdgeData e;
         e.setColors(kEdgeColors);
         KvGiFaceData f;
         f.colors = kFaceColors;
         g(w).emitMesh(3, 2, kGrid, &e, &f, nullptr);
       },
       8, 16 + 144 + 12 + 16 + 4},
      {"shell with a hole", KvDb::kDwgAC1032,
       [&](KvGiWorldDraw* w) { g(w).emitShell(7, kSeven, 9, kFaceList, nullptr, nullptr, nullptr); }, 9,
       16 + 168 + 36 + 12},
      // One face and seven edges.
      {"shell with colours", KvDb::kDwgAC1032,
       [&](KvGiWorldDraw* w) {
         KvGiEdgeData e;
         e.setColors(kEdgeColors);
         KvGiFaceData f;
         f.colors = kFaceColors;
         g(w).emitShell(7, kSeven, 9, kFaceList, &e, &f, nullptr);
       },
       9, 16 + 168 + 36 + 12 + 16 + 4},
      {"text of 4 bytes at 25", KvDb::kDwgAC1018,
       [&](KvGiWorldDraw* w) { g(w).emitTextScaled({0, 0, 0}, kUp, {1, 0, 0}, 2, 1, 0, u"abcd"); }, 10, 112},
      {"text of 5 bytes at 25", KvDb::kDwgAC1018,
       [&](KvGiWorldDraw* w) { g(w).emitTextScaled({0, 0, 0}, kUp, {1, 0, 0}, 2, 1, 0, u"abcde"); }, 10, 112},
      {"text of 3 characters at 27", KvDb::kDwgAC1021,
       [&](KvGiWorldDraw* w) { g(w).emitTextScaled({0, 0, 0}, kUp, {1, 0, 0}, 2, 1, 0, u"abc"); }, 36, 112},
      {"text of 2 characters at 27", KvDb::kDwgAC1021,
       [&](KvGiWorldDraw* w) { g(w).emitTextScaled({0, 0, 0}, kUp, {1, 0, 0}, 2, 1, 0, u"ab"); }, 36, 112},
      // position, normal, direction, text 4, length, raw, 4 doubles, 5 flags, two empty names.
      {"styled text at 25", KvDb::kDwgAC1018,
       [&](KvGiWorldDraw* w) {
         KvGiTextStyle s;
         s.assignFontFile(KvString());
         g(w).emitText({0, 0, 0}, kUp, {1, 0, 0}, u"abc", -1, false, &s);
       },
       11, 8 + 72 + 4 + 4 + 4 + 32 + 20 + 4 + 4},
      {"styled text at 27", KvDb::kDwgAC1021,
       [&](KvGiWorldDraw* w) {
         KvGiTextStyle s;
         s.assignFontFile(KvString());
         g(w).emitText({0, 0, 0}, kUp, {1, 0, 0}, u"abc", 3, false, &s);
       },
       38, 8 + 72 + 8 + 4 + 4 + 32 + 20 + 16 + 4 + 4 + 4},
      {"extents", KvDb::kDwgAC1032,
       [&](KvGiWorldDraw* w) {
         const KvGePoint3d box[2] = {{0, 0, 0}, {1, 1, 1}};
         w->worldGeometry().declareExtents(box);
       },
       1, 56},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes bytes = record(c.draw, c.version);
    const std::vector<Frame> frames = framesOf(bytes);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].type, c.type);
    EXPECT_EQ(frames[0].size, c.size);
    // What the recorder writes keeps every rule the loaders' format check holds streams to.
    EXPECT_EQ(std::string(kvdbProxyGraphicsBreach(bytes.data(), bytes.size(), c.version).toAnsi()), "");
  }
}

TEST_F(GrDataStream, TheFormatCheckNamesEachSizeOrCountThatTheBytesDoNotHold) {
  const auto draw = [](KvGiWorldDraw* w) {
    w->worldGeometry().emitCircle({1, 2, 3}, 4, kUp);
    w->worldGeometry().emitPolyline(3, kTriangle, &kUp, -1);
  };
  const Bytes good = record(draw, KvDb::kDwgAC1032);
  ASSERT_EQ(std::string(kvdbProxyGraphicsBreach(good.data(), good.size(), KvDb::kDwgAC1032).toAnsi()), "");
  const auto put = [](Bytes& b, size_t at, int32_t value) { std::memcpy(b.data() + at, &value, 4); };
  // The circle's record starts at 8 (64 bytes), the polyline's at 72: size, type, count.
  struct Case {
    const char* name;
    std::function<void(Bytes&)> spoil;
    DwgVersion version;
    const char* said;
  };
  const Case cases[] = {
      {"header length", [&](Bytes& b) { put(b, 0, int32_t(b.size()) + 4); }, KvDb::kDwgAC1032,
       "header says"},
      {"one record more", [&](Bytes& b) { put(b, 4, 3); }, KvDb::kDwgAC1032, "end within the frame"},
      {"a record past the end", [&](Bytes& b) { put(b, 8, 0x7FFFFFF0); }, KvDb::kDwgAC1032,
       "claims"},
      {"a fixed size changed", [&](Bytes& b) { put(b, 8, 60); }, KvDb::kDwgAC1032, "has 60 bytes"},
      {"a point count beyond the record", [&](Bytes& b) { put(b, 80, 1000000); },
       KvDb::kDwgAC1032, "counts more"},
      {"a negative point count", [&](Bytes& b) { put(b, 80, -1); }, KvDb::kDwgAC1032,
       "counts more"},
      {"a type no record has", [&](Bytes& b) { put(b, 12, 77); }, KvDb::kDwgAC1032,
       "no graphics record has"},
      {"a record Release 14 cannot hold", [](Bytes&) {}, KvDb::kDwgAC1014, "cannot hold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes spoilt = good;
    c.spoil(spoilt);
    const std::string said(kvdbProxyGraphicsBreach(spoilt.data(), spoilt.size(), c.version).toAnsi());
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
  }
  const std::string cut(kvdbProxyGraphicsBreach(good.data(), 4, KvDb::kDwgAC1032).toAnsi());
  EXPECT_NE(cut.find("shorter"), std::string::npos) << cut;
}

TEST_F(GrDataStream, StringsArePaddedToTheNextMultipleOfFour) {
  // "abcd" is followed by four zero bytes, "abc" as UTF-16 by two.
  const Bytes narrow = record(
      [](KvGiWorldDraw* w) { w->worldGeometry().emitTextScaled({0, 0, 0}, kUp, {1, 0, 0}, 2, 1, 0, u"abcd"); },
      KvDb::kDwgAC1018);
  ASSERT_EQ(narrow.size(), 8u + 112u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(narrow.data()) + 8 + 104, 8),
            std::string("abcd\0\0\0\0", 8));
  const Bytes wide = record(
      [](KvGiWorldDraw* w) { w->worldGeometry().emitTextScaled({0, 0, 0}, kUp, {1, 0, 0}, 2, 1, 0, u"abc"); },
      KvDb::kDwgAC1021);
  ASSERT_EQ(wide.size(), 8u + 112u);
  EXPECT_EQ(Bytes(wide.begin() + 112, wide.end()), Bytes({'a', 0, 'b', 0, 'c', 0, 0, 0}));
}

TEST_F(GrDataStream, TraitsAreWrittenOnlyWhenTheyChange) {
  struct Case {
    const char* name;
    DrawFn draw;
    std::vector<int32_t> types;
  };
  const std::vector<Case> cases = {
      {"the same colour twice",
       [](KvGiWorldDraw* w) {
         w->traits().assignColorIndex(3);
         w->worldGeometry().emitPolyline(3, kTriangle, nullptr, -1);
         w->traits().assignColorIndex(3);
         w->worldGeometry().emitPolyline(3, kTriangle, nullptr, -1);
       },
       {14, 6, 6}},
      // Red's nearest index is 1: the index does not change, the raw value does.
      {"a true colour then its nearest index",
       [](KvGiWorldDraw* w) {
         w->traits().assignTrueColor(KvCmEntityColor(0xC2FF0000));
         w->worldGeometry().emitPolyline(3, kTriangle, nullptr, -1);
         w->traits().assignColorIndex(1);
         w->worldGeometry().emitPolyline(3, kTriangle, nullptr, -1);
       },
       {14, 22, 6, 22, 6}},
      {"a marker set twice to one value",
       [](KvGiWorldDraw* w) {
         w->traits().assignSelectionMarker(5);
         w->traits().assignSelectionMarker(5);
         w->worldGeometry().emitPolyline(3, kTriangle, nullptr, -1);
       },
       {19, 19, 6}},
      {"every other trait",
       [](KvGiWorldDraw* w) {
         w->traits().assignFillType(1);
         w->traits().assignLineWeight(30);
         w->traits().assignLineTypeScale(2.5);
         w->traits().assignThickness(0.5);
         w->worldGeometry().emitPolyline(3, kTriangle, nullptr, -1);
         w->traits().assignLineWeight(30);
         w->worldGeometry().emitPolyline(3, kTriangle, nullptr, -1);
       },
       {20, 23, 24, 25, 6, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(typesOf(record(c.draw, KvDb::kDwgAC1032)), c.types);
  }
  // The values go back into the traits on playback.
  const Played p = play(record(cases[3].draw, KvDb::kDwgAC1032));
  std::vector<std::pair<std::string, double>> traits;
  for (const Entry& e : p.log)
    if (e.kind.rfind("trait:", 0) == 0) traits.emplace_back(e.kind, e.numbers[0]);
  EXPECT_EQ(traits, (std::vector<std::pair<std::string, double>>{{"trait:filltype", 1},
                                                                 {"trait:lineweight", 30},
                                                                 {"trait:ltscale", 2.5},
                                                                 {"trait:thickness", 0.5}}));
}

TEST_F(GrDataStream, TransformsAreRecordsFrom22AndAppliedToTheGeometryBelow) {
  const KvGeMatrix3d shift = KvGeMatrix3d::translationMatrix(KvGeVector3d(10, 20, 30));
  const DrawFn draw = [&](KvGiWorldDraw* w) {
    w->worldGeometry().pushTransformMatrix(shift);
    w->worldGeometry().emitPolyline(3, kTriangle, &kUp, -1);
    w->worldGeometry().popTransform();
  };
  const Bytes r14 = record(draw, KvDb::kDwgAC1014);
  const std::vector<Frame> f14 = framesOf(r14);
  ASSERT_EQ(f14.size(), 1u);
  EXPECT_EQ(f14[0].type, 6);
  EXPECT_EQ(f14[0].size, 84);
  // The second point (4, 0, 0) moved by the pushed transform.
  EXPECT_EQ(doubleAt(r14, f14[0].at + 4 + 24), 14.0);
  EXPECT_EQ(doubleAt(r14, f14[0].at + 4 + 32), 20.0);
  EXPECT_EQ(doubleAt(r14, f14[0].at + 4 + 40), 30.0);

  EXPECT_EQ(typesOf(record(draw, KvDb::kDwgAC1500)), (std::vector<int32_t>{29, 32, 31}));
  // Played, both give the same world geometry.
  const auto world = [](const Played& p) {
    std::vector<Entry> out;
    KvGeMatrix3d m;
    std::vector<KvGeMatrix3d> stack;
    for (const Entry& e : p.log) {
      if (e.kind == "push") {
        stack.push_back(m);
        KvGeMatrix3d pushed;
        for (int i = 0; i < 16; ++i) pushed.entry[i / 4][i % 4] = e.numbers[size_t(i)];
        m = m * pushed;
      } else if (e.kind == "pop") {
        m = stack.back();
        stack.pop_back();
      } else if (e.kind.rfind("polyline", 0) == 0) {
        Entry moved{"polyline", {}, {}};
        for (size_t i = 0; i + 2 < e.numbers.size() && moved.numbers.size() < 9; i += 3) {
          const KvGePoint3d q = m * KvGePoint3d(e.numbers[i], e.numbers[i + 1], e.numbers[i + 2]);
          moved.numbers.insert(moved.numbers.end(), {q.x, q.y, q.z});
        }
        out.push_back(moved);
      }
    }
    return out;
  };
  EXPECT_EQ(kvgrdata_log::compareLogs(world(play(r14)), world(play(record(draw, KvDb::kDwgAC1015)))), "");
}

TEST_F(GrDataStream, TheRelease14RecorderIgnoresAPopWithoutAPush) {
  const DrawFn draw = [](KvGiWorldDraw* w) {
    w->worldGeometry().popTransform();
    w->worldGeometry().emitPolyline(3, kTriangle, nullptr, -1);
  };
  const Bytes r14 = record(draw, KvDb::kDwgAC1014);
  ASSERT_EQ(typesOf(r14), std::vector<int32_t>{6});
  EXPECT_EQ(doubleAt(r14, 8 + 8 + 4 + 24), 4.0);
}

// An entity that says it is a compound object (attribute flag 0x4) hands its own traits on as the
// by-block traits of what it draws nested; any other entity leaves by-block to the default white.
TEST_F(GrDataStream, ACompoundEntityIsTheByBlockFrameOfWhatItDrawsNested) {
  // Sets its colour and its attribute flags itself, so that no database is needed.
  class Coloured : public Drawn {
   public:
    Coloured(DrawFn f, int16_t color, uint32_t attributes)
        : Drawn(std::move(f)), color_(color), attributes_(attributes) {}

   protected:
    uint32_t onApplyTraits(KvGiDrawableTraits* traits) const override {
      if (auto* sub = dynamic_cast<KvGiSubEntityTraits*>(traits)) sub->assignColorIndex(color_);
      return attributes_;
    }

   private:
    int16_t color_;
    uint32_t attributes_;
  };
  struct Case {
    const char* name;
    uint32_t attributes;
    uint32_t nestedSees;  // the effective colour while the nested entity draws
  };
  const std::vector<Case> cases = {
      {"compound", 0x4, 0xC3000005},
      {"not compound", 0x0, 0xC3000007},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvGrDataSaver saver;
    uint32_t seen = 0;
    const DrawFn drawNested = [&](KvGiWorldDraw* w) {
      seen = saver.effectiveTraits().trueColor.color();
      w->worldGeometry().emitPolyline(3, kTriangle, nullptr, -1);
    };
    const KvSmartPtr<Coloured> nested(new Coloured(drawNested, 0, 0), kvAdopt);
    const KvDbEntity* inner = nested.get();
    const KvSmartPtr<Coloured> outer(new Coloured(
                                         [inner](KvGiWorldDraw* w) {
                                           w->worldGeometry().drawNested(inner);
                                         },
                                         5, c.attributes),
                                     kvAdopt);
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(2048);
    saver.startRecording(stream.get(), database.get(), KvDb::kDwgAC1032);
    saver.recordGraphics(outer.get());
    EXPECT_EQ(seen, c.nestedSees);
    // By-block colour is recorded as by-block: the proxy's owner resolves it when drawn.
    EXPECT_EQ(saver.recordCount(), 2);
  }
}

TEST_F(GrDataStream, TheTransformerScalesCirclesAndTextHeights) {
  const KvGeMatrix3d twice = KvGeMatrix3d::uniformScaleMatrix(2.0);
  const DrawFn draw = [](KvGiWorldDraw* w) {
    w->worldGeometry().emitCircle({1, 1, 0}, 3, kUp);
    w->worldGeometry().emitTextScaled({1, 0, 0}, kUp, {1, 0, 0}, 2.5, 0.75, 0, u"x");
  };
  const Played p = play(record(draw, KvDb::kDwgAC1032, &twice));
  ASSERT_EQ(p.log.size(), 2u);
  EXPECT_EQ(p.log[0].numbers, (std::vector<double>{2, 2, 0, 6, 0, 0, 1}));
  // Height doubled; the width factor is a factor of the height and stays.
  EXPECT_EQ(p.log[1].numbers[0], 2.0);
  EXPECT_EQ(p.log[1].numbers[9], 5.0);
  EXPECT_EQ(p.log[1].numbers[10], 0.75);
}

TEST_F(GrDataStream, PlayedRecordsDrawWhatWasDrawnAndRecordAgainToTheSameBytes) {
  static const int16_t kEdgeColors[7] = {1, 2, 3, 4, 5, 6, 7};
  static const uint8_t kVisibility[7] = {1, 0, 1, 1, 0, 1, 1};
  static const KvGeVector3d kFaceNormal[1] = {{0, 0, 1}};
  static const KvGePoint3d kSeven[7] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                        {5, 0, 0}, {6, 0, 0}, {6, 1, 0}};
  static const int32_t kFaceList[9] = {4, 0, 1, 2, 3, -3, 4, 5, 6};
  const DrawFn draw = [](KvGiWorldDraw* w) {
    KvGiWorldGeometry& g = w->worldGeometry();
    g.emitCircle({1, 2, 3}, 4, KvGeVector3d(0, 1, 0));
    g.emitCircleThroughPoints(kTriangle[0], kTriangle[1], kTriangle[2]);
    g.emitArc({0, 0, 0}, 2, kUp, {0, 1, 0}, 2.25, 2);
    g.emitArcThroughPoints(kTriangle[0], kTriangle[2], kTriangle[1], 0);
    g.emitPolyline(3, kTriangle, nullptr, -1);
    g.emitPolyline(3, kTriangle, &kUp, -1);
    g.emitPolygon(3, kTriangle);
    g.emitXline({1, 1, 1}, {2, 3, 4});
    g.emitRay({1, 1, 1}, {-2, 3, 4});
    KvGiEdgeData e;
    e.setColors(kEdgeColors);
    e.setVisibility(kVisibility);
    KvGiFaceData f;
    f.normals = kFaceNormal;
    g.emitShell(7, kSeven, 9, kFaceList, &e, &f, nullptr);
    g.emitMesh(3, 2, kSeven, nullptr, nullptr, nullptr);
    g.emitTextScaled({1, 2, 0}, kUp, {1, 0, 0}, 2.5, 0.8, 0.1, u"Proxy text");
    KvGiTextStyle style;
    style.assignFontFile(KvString());
    style.assignTextHeight(1.5);
    style.assignWidthFactor(1.25);
    style.assignUnderline(true);
    g.emitText({3, 4, 0}, kUp, {0, 1, 0}, u"Styled", -1, true, &style);
    g.pushTransformMatrix(KvGeMatrix3d::translationMatrix(KvGeVector3d(1, 1, 1)));
    g.emitPolygon(3, kTriangle);
    g.popTransform();
    KvGiClipBoundary clip;
    clip.normal = kUp;
    clip.points.pushBack(KvGePoint2d(0, 0));
    clip.points.pushBack(KvGePoint2d(5, 5));
    clip.clipFront = true;
    clip.frontClipZ = 2;
    g.pushClipRegion(&clip);
    g.emitCircle({0, 0, 0}, 1, kUp);
    g.popClipRegion();
  };
  for (const DwgVersion v : {KvDb::kDwgAC1018, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(int(v));
    const Bytes first = record(draw, v);
    const Played p = play(first);
    EXPECT_FALSE(p.damaged);
    EXPECT_EQ(p.depth, 0);
    EXPECT_EQ(kvgrdata_log::compareLogs(kvgrdata_log::geometryOf(p.log), direct(draw)), "");

    // A proxy holding the bytes records them again unchanged.
    const KvSmartPtr<KvDbProxyEntity> proxy = KvDbProxyEntity::createInstance();
    uint8_t* buffer = KvDbEntityImpl::of(proxy.get())->graphicsBuffer(first.size());
    std::memcpy(buffer, first.data(), first.size());
    KvArray<uint8_t> again;
    kvdbRecordProxyGraphics(proxy.get(), v, again, nullptr, true);
    EXPECT_EQ(Bytes(again.begin(), again.end()), first);
  }
}

TEST_F(GrDataStream, NarrowAndWideTextConvertBetweenVersions) {
  const DrawFn draw = [](KvGiWorldDraw* w) {
    KvGiTextStyle style;
    style.assignFontFile(KvString(u"txt.shx"));
    w->worldGeometry().emitText({0, 0, 0}, kUp, {1, 0, 0}, u"Wide", -1, false, &style);
    w->worldGeometry().emitTextScaled({0, 0, 0}, kUp, {1, 0, 0}, 1, 1, 0, u"Simple");
  };
  const Bytes wide = record(draw, KvDb::kDwgAC1032);
  EXPECT_EQ(typesOf(wide), (std::vector<int32_t>{38, 36}));
  const KvSmartPtr<KvDbProxyEntity> proxy = KvDbProxyEntity::createInstance();
  uint8_t* buffer = KvDbEntityImpl::of(proxy.get())->graphicsBuffer(wide.size());
  std::memcpy(buffer, wide.data(), wide.size());
  KvArray<uint8_t> narrow;
  kvdbRecordProxyGraphics(proxy.get(), KvDb::kDwgAC1015, narrow, nullptr, true);
  const Bytes converted(narrow.begin(), narrow.end());
  EXPECT_EQ(typesOf(converted), (std::vector<int32_t>{11, 10}));
  EXPECT_EQ(kvgrdata_log::compareLogs(play(converted).log, play(wide).log), "");
}

// A style names its font by typeface or by font files; played back, a Unicode styled text keeps
// the typeface with its bold, italic, character set and pitch words, and the big font beside it.
TEST_F(GrDataStream, AUnicodeStyledTextKeepsItsTypefaceWhenPlayed) {
  const struct {
    const char* what;
    const char16_t* typeface;
    const char16_t* font;
    const char16_t* bigFont;
  } cases[] = {
      {"a typeface", u"Arial", nullptr, nullptr},
      {"a typeface and a big font", u"Arial", nullptr, u"bigfont.shx"},
      {"font files", nullptr, u"txt.shx", u"bigfont.shx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const DrawFn draw = [&c](KvGiWorldDraw* w) {
      KvGiTextStyle style;
      if (c.font) style.assignFontFile(KvString(c.font));
      if (c.typeface) style.assignTypeface(KvString(c.typeface), true, true, 161, 34);
      if (c.bigFont) style.assignBigFontFile(KvString(c.bigFont));
      w->worldGeometry().emitText({1, 2, 0}, kUp, {1, 0, 0}, u"Styled", -1, false, &style);
    };
    const Bytes first = record(draw, KvDb::kDwgAC1032);
    ASSERT_EQ(typesOf(first), (std::vector<int32_t>{38}));
    const KvSmartPtr<KvDbProxyEntity> proxy = KvDbProxyEntity::createInstance();
    uint8_t* buffer = KvDbEntityImpl::of(proxy.get())->graphicsBuffer(first.size());
    std::memcpy(buffer, first.data(), first.size());
    KvArray<uint8_t> again;
    kvdbRecordProxyGraphics(proxy.get(), KvDb::kDwgAC1032, again, nullptr, true);
    EXPECT_EQ(Bytes(again.begin(), again.end()), first);
  }
}

TEST_F(GrDataStream, ThePlayerSkipsWhatItCannotUse) {
  struct Case {
    const char* name;
    Bytes stream;
    size_t circles;  // circles drawn
    bool damaged;
  };
  const auto polyline = [](int32_t n) {
    Builder p;
    p.i32(n).point(0, 0, 0).point(1, 1, 1);
    return p;
  };
  Builder zeroNormal;
  zeroNormal.point(0, 0, 0).f64(1).point(0, 0, 0);
  Builder unknown;
  unknown.i32(1).i32(2).i32(3);
  Builder meshOverflow;
  meshOverflow.i32(0x10000).i32(0x10000).point(0, 0, 0);
  Builder meshNegative;
  meshNegative.i32(-2).i32(3).point(0, 0, 0);
  Builder shellIndex;
  shellIndex.i32(3).point(0, 0, 0).point(1, 0, 0).point(0, 1, 0).i32(4).i32(3).i32(0).i32(1).i32(7);
  Builder shellList;
  shellList.i32(1).point(0, 0, 0).i32(0x7FFFFFFF).i32(1);
  Builder imageZero;
  imageZero.i32(0).i32(5);
  Builder imageOverflow;
  imageOverflow.i32(0x10000).i32(0x10000).i32(0);
  Builder dots;
  dots.i32(0x7FFFFFFF).point(0, 0, 0).point(1, 0, 0);
  Builder polygonSet;
  polygonSet.i32(0x40000000).i32(0);
  Builder unterminated;
  unterminated.point(0, 0, 0).point(0, 0, 1).point(1, 0, 0).f64(1).f64(1).f64(0).raw("abcd", 4);
  Builder pop;

  std::vector<Case> cases;
  cases.push_back({"a type 60 of size 20", Builder().rec(60, unknown).circle().bytes(), 1, true});
  cases.push_back({"a zero normal", Builder().rec(2, zeroNormal).circle().bytes(), 1, false});
  cases.push_back({"a negative polyline count", Builder().rec(6, polyline(-1)).circle().bytes(), 1, true});
  cases.push_back({"a huge polyline count", Builder().rec(6, polyline(0x7FFFFFFF)).circle().bytes(), 1, true});
  cases.push_back({"a mesh whose size overflows", Builder().rec(8, meshOverflow).circle().bytes(), 1, true});
  cases.push_back({"a mesh of negative rows", Builder().rec(8, meshNegative).circle().bytes(), 1, true});
  cases.push_back({"a shell index past its vertices", Builder().rec(9, shellIndex).circle().bytes(), 1, true});
  cases.push_back({"a huge shell face list", Builder().rec(9, shellList).circle().bytes(), 1, true});
  cases.push_back({"an image of width 0", Builder().rec(42, imageZero).circle().bytes(), 1, true});
  cases.push_back({"an image whose size overflows", Builder().rec(42, imageOverflow).circle().bytes(), 1, true});
  cases.push_back({"a huge row of dots", Builder().rec(43, dots).circle().bytes(), 1, true});
  cases.push_back({"a huge polygon set", Builder().rec(48, polygonSet).circle().bytes(), 1, true});
  cases.push_back({"a text that runs to the end", Builder().circle().rec(10, unterminated).bytes(), 1, true});
  cases.push_back({"a pop without a push", Builder().rec(31, pop).circle().bytes(), 1, true});
  cases.push_back({"a size below the frame", Builder().circle().rec(2, zeroNormal, 4).circle().bytes(), 1, true});
  cases.push_back({"a size past the end", Builder().circle().rec(2, zeroNormal, 4000).bytes(), 1, true});
  cases.push_back({"a record read past its size", Builder().rec(2, zeroNormal, 40).circle().bytes(), 0, true});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Played p = play(c.stream);
    size_t circles = 0;
    for (const Entry& e : p.log) circles += e.kind == "circle";
    EXPECT_EQ(circles, c.circles);
    EXPECT_EQ(p.damaged, c.damaged);
    EXPECT_EQ(p.depth, 0);
  }
}

TEST_F(GrDataStream, NotANumberReadsAsZero) {
  Builder p;
  p.i32(2).point(std::numeric_limits<double>::quiet_NaN(), 1, std::numeric_limits<double>::infinity())
      .point(2, 3, 4);
  const Played played = play(Builder().rec(6, p).bytes());
  ASSERT_EQ(played.log.size(), 1u);
  EXPECT_EQ(played.log[0].numbers, (std::vector<double>{0, 1, 0, 2, 3, 4}));
  EXPECT_FALSE(played.damaged);
}

TEST_F(GrDataStream, OpenTransformsArePoppedOnlyForADamagedStream) {
  Builder matrix;
  for (int i = 0; i < 16; ++i) matrix.f64(i % 5 == 0 ? 1.0 : 0.0);
  Builder empty;
  Builder normal;
  normal.point(0, 0, 1);
  struct Case {
    const char* name;
    Bytes stream;
    int32_t depth;
  };
  const std::vector<Case> cases = {
      {"balanced", Builder().rec(29, matrix).circle().rec(31, empty).bytes(), 0},
      {"unmatched, intact", Builder().rec(29, matrix).rec(30, normal).circle().rec(31, empty).bytes(), 1},
      {"unmatched, with an unknown record",
       Builder().rec(29, matrix).rec(30, normal).rec(70, empty).circle().rec(31, empty).bytes(), 0},
      {"unmatched, truncated",
       [&] {
         Bytes b = Builder().rec(29, matrix).circle().bytes();
         b.resize(b.size() - 5);
         return b;
       }(),
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(play(c.stream).depth, c.depth);
  }
}

TEST_F(GrDataStream, EveryTruncationOfAStreamPlaysWithoutHarm) {
  const DrawFn draw = [](KvGiWorldDraw* w) {
    w->traits().assignColorIndex(2);
    w->worldGeometry().pushTransformMatrix(KvGeMatrix3d::translationMatrix(KvGeVector3d(1, 0, 0)));
    w->worldGeometry().emitPolyline(3, kTriangle, &kUp, -1);
    w->worldGeometry().popTransform();
    w->worldGeometry().emitTextScaled({0, 0, 0}, kUp, {1, 0, 0}, 1, 1, 0, u"cut here");
    static const int32_t kFace[4] = {3, 0, 1, 2};
    w->worldGeometry().emitShell(3, kTriangle, 4, kFace, nullptr, nullptr, nullptr);
  };
  const Bytes full = record(draw, KvDb::kDwgAC1032);
  const size_t whole = play(full).log.size();
  // Cuts at the header's end or between records leave a shorter stream that is not damaged.
  std::vector<size_t> boundaries = {0, 8};
  for (const Frame& f : framesOf(full)) boundaries.push_back(f.at - 8 + size_t(f.size));
  for (size_t n = 0; n < full.size(); ++n) {
    SCOPED_TRACE(n);
    const Bytes cut(full.begin(), full.begin() + std::ptrdiff_t(n));
    const Played p = play(cut);
    EXPECT_LT(p.log.size(), whole);
    const bool boundary = std::find(boundaries.begin(), boundaries.end(), n) != boundaries.end();
    EXPECT_EQ(p.damaged, !boundary);
    if (p.damaged) {
      EXPECT_EQ(p.depth, 0);
    }
  }
}

TEST_F(GrDataStream, TheModuleRecordsWithTheRelease14FormUpTo21) {
  const KvSmartPtr<KvDbIOModule> io = kvdbLoadIOModule();
  const KvSmartPtr<Drawn> entity(new Drawn([](KvGiWorldDraw* w) {
                                   w->worldGeometry().pushTransformNormal(KvGeVector3d(0, 1, 0));
                                   w->worldGeometry().emitPolyline(3, kTriangle, &kUp, -1);
                                   w->worldGeometry().popTransform();
                                 }),
                                 kvAdopt);
  KvArray<uint8_t> at21, at22;
  io->saveProxyGraphics(entity.get(), at21, KvDb::kDwgAC1014);
  io->saveProxyGraphics(entity.get(), at22, KvDb::kDwgAC1500);
  EXPECT_EQ(typesOf(Bytes(at21.begin(), at21.end())), std::vector<int32_t>{6});
  // A push by a normal is the 32-byte record of the normal, not the matrix it stands for.
  const Bytes bytes22(at22.begin(), at22.end());
  EXPECT_EQ(typesOf(bytes22), (std::vector<int32_t>{30, 32, 31}));
  const std::vector<Frame> frames22 = framesOf(bytes22);
  ASSERT_EQ(frames22.size(), 3u);
  EXPECT_EQ(frames22[0].size, 32);
  EXPECT_EQ(doubleAt(bytes22, frames22[0].at + 8), 1.0);
  // Played, the record pushes the same transform again, and records the same bytes.
  const KvSmartPtr<KvDbProxyEntity> proxy = KvDbProxyEntity::createInstance();
  uint8_t* buffer = KvDbEntityImpl::of(proxy.get())->graphicsBuffer(bytes22.size());
  std::memcpy(buffer, bytes22.data(), bytes22.size());
  KvArray<uint8_t> again;
  kvdbRecordProxyGraphics(proxy.get(), KvDb::kDwgAC1500, again, nullptr, true);
  EXPECT_EQ(Bytes(again.begin(), again.end()), bytes22);
  // The transforming recorder keeps the normal as it was pushed.
  const KvGeMatrix3d twice = KvGeMatrix3d::uniformScaleMatrix(2.0);
  KvArray<uint8_t> scaled;
  kvdbRecordProxyGraphics(entity.get(), KvDb::kDwgAC1500, scaled, &twice, true);
  const Bytes scaledBytes(scaled.begin(), scaled.end());
  EXPECT_EQ(typesOf(scaledBytes), (std::vector<int32_t>{30, 32, 31}));
  EXPECT_EQ(Bytes(scaledBytes.begin() + 8, scaledBytes.begin() + 40),
            Bytes(bytes22.begin() + 8, bytes22.begin() + 40));
}

TEST_F(GrDataStream, WithoutProxyGraphicsOnlyTheBoxAndTheClassNameAreRecorded) {
  struct Case {
    const char* name;
    KvGePoint3d far;
    std::vector<int32_t> types;
    std::vector<int32_t> sizes;
  };
  const std::vector<Case> cases = {
      {"flat", {2, 1, 0}, {11, 6}, {0, 12 + 120}},
      {"with depth", {2, 1, 3}, {11, 6, 6, 6, 6, 6, 6}, {0, 132, 132, 60, 60, 60, 60}},
  };
  database->assignPROXYGRAPHICS(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KvGePoint3d corner = c.far;
    const KvSmartPtr<Drawn> entity(new Drawn([corner](KvGiWorldDraw* w) {
                                     const KvGePoint3d line[2] = {{0, 0, 0}, corner};
                                     w->worldGeometry().emitPolyline(2, line, nullptr, -1);
                                   }),
                                   kvAdopt);
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(2048);
    KvGrDataSaver saver;
    saver.startRecording(stream.get(), database.get(), KvDb::kDwgAC1015);
    saver.recordEntity(entity.get());
    EXPECT_EQ(saver.recordCount(), int32_t(c.types.size()));
    const uint64_t length = stream->position();
    Bytes body(length);
    stream->moveTo(0, KvStreamBuf::kBegin);
    stream->readBytes(body.data(), uint32_t(length));
    Bytes framed = Builder().bytes();
    const int32_t total = int32_t(8 + length);
    const int32_t count = saver.recordCount();
    std::memcpy(framed.data(), &total, 4);
    std::memcpy(framed.data() + 4, &count, 4);
    framed.insert(framed.end(), body.begin(), body.end());
    const std::vector<Frame> frames = framesOf(framed);
    ASSERT_EQ(frames.size(), c.types.size());
    for (size_t i = 0; i < frames.size(); ++i) {
      EXPECT_EQ(frames[i].type, c.types[i]) << i;
      if (c.sizes[i]) {
        EXPECT_EQ(frames[i].size, c.sizes[i]) << i;
      }
    }
  }
}

TEST_F(GrDataStream, OnlyStreamsWhoseRecordsFollowSoundlyCountAsConvertible) {
  Builder empty;
  const Bytes good = Builder().circle().rec(31, empty).bytes();
  Bytes shortTail = good;
  shortTail.push_back(0);
  const uint8_t junk[16] = {16, 0, 0, 0, 1, 0, 0, 0, 0xAB, 0xCD, 0xEF, 1, 2, 3, 4, 5};
  struct Case {
    const char* name;
    Bytes stream;
    bool sound;
  };
  const std::vector<Case> cases = {
      {"records to the end", good, true},
      {"the header alone", Builder().bytes(), true},
      {"shorter than a header", Bytes(good.begin(), good.begin() + 5), false},
      {"a byte after the last record", shortTail, false},
      {"a size past the end", Bytes(junk, junk + 16), false},
      {"an unknown type", Builder().rec(60, empty).bytes(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kvdbGrDataFramesAreSound(c.stream.data(), c.stream.size()), c.sound);
  }
}

// Only streams that provably draw nothing count as empty: no record at all, or records that set
// traits and push and pop transforms and clips for primitives that never come. Whatever might
// draw or say where the entity lies (a primitive, an extents box, a type of no known meaning, a
// frame a reader cannot follow) keeps the stream. What the rule calls empty the player draws
// nothing of.
TEST_F(GrDataStream, OnlyStreamsWithoutAPrimitiveDrawNothing) {
  using namespace KvGrData;
  auto ints = [](std::initializer_list<int32_t> values) {
    Builder b;
    for (const int32_t v : values)
      b.i32(v);
    return b;
  };
  auto doubles = [](std::initializer_list<double> values) {
    Builder b;
    for (const double v : values)
      b.f64(v);
    return b;
  };
  Builder identity;
  for (int i = 0; i < 16; ++i)
    identity.f64(i % 5 == 0 ? 1.0 : 0.0);
  Builder mapper = ints({0, 0, 1, 1, 1, 0});
  mapper.raw(identity.bytes().data() + 8, 128);
  Builder clip = doubles({0, 0, 1, 0, 0, 0});
  clip.i32(0);
  clip.raw(identity.bytes().data() + 8, 128).raw(identity.bytes().data() + 8, 128);
  clip.i32(0).i32(0).f64(0).f64(0).i32(0);
  Builder styles;
  styles.rec(kColor, ints({3}))
      .rec(kLayer, ints({0}))
      .rec(kLinetype, ints({kByLayerLinetypeIndex}))
      .rec(kMarker, ints({7}))
      .rec(kFillType, ints({1}))
      .rec(kTrueColor, ints({int32_t(0xC2FF0000u)}))
      .rec(kLineweight, ints({25}))
      .rec(kLinetypeScale, doubles({2}))
      .rec(kThickness, doubles({1}))
      .rec(kPlotStyle, ints({0, 0}))
      .rec(kMaterial, ints({0, 0}))
      .rec(kMapper, mapper)
      .rec(kTransparency, ints({0}));
  Builder placements;
  placements.rec(kPushMatrix, identity)
      .rec(kPushNormal, doubles({0, 0, 1}))
      .rec(kPushTranslation2d, ints({0}).f64(1).f64(2))
      .rec(kPushScale2d, ints({0}).f64(2).f64(2))
      .rec(kPushIdentity, ints({0}))
      .rec(kPushTranslation3d, ints({0}).f64(1).f64(2).f64(3))
      .rec(kPushScale3d, ints({0}).f64(2).f64(2).f64(2));
  for (int i = 0; i < 7; ++i)
    placements.rec(kPopTransform, Builder());
  placements.rec(kPushClip, clip).rec(kPopClip, Builder());
  Bytes stray = Builder().bytes();
  stray.insert(stray.end(), {0, 0, 0, 0});
  stray[0] = uint8_t(stray.size());
  struct Case {
    const char* name;
    Bytes stream;
    bool nothing;
  };
  const std::vector<Case> cases = {
      {"no bytes", Bytes(), true},
      {"the header alone", Builder().bytes(), true},
      {"the header and four stray bytes", stray, true},
      {"every trait record", styles.bytes(), true},
      {"every transform and clip, pushed and popped", placements.bytes(), true},
      {"a circle", Builder().circle().bytes(), false},
      {"traits and a circle", Builder(styles).circle().bytes(), false},
      {"a circle after the transforms", Builder(placements).circle().bytes(), false},
      {"an extents box", Builder().rec(kExtents, doubles({0, 0, 0, 1, 1, 1})).bytes(), false},
      {"a type of no meaning", Builder().rec(15, ints({0})).bytes(), false},
      {"an unknown type", Builder().rec(60, ints({0})).bytes(), false},
      {"a colour whose size runs past the end", Builder().rec(kColor, ints({3}), 100).bytes(),
       false},
      {"a colour whose size is shorter than its frame", Builder().rec(kColor, ints({3}), 4).bytes(),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kvdbGrDataDrawsNothing(c.stream.data(), c.stream.size()), c.nothing);
    if (!c.nothing) continue;
    for (const Entry& e : kvgrdata_log::geometryOf(play(c.stream).log))
      EXPECT_TRUE(e.kind == "push" || e.kind == "pop" || e.kind == "pushclip" ||
                  e.kind == "popclip")
          << e.kind;
  }
  // The rule looks at the records, not at what the header says of them.
  Bytes circleBehindAnEmptyHeader = Builder().circle().bytes();
  circleBehindAnEmptyHeader[0] = 8;
  circleBehindAnEmptyHeader[4] = 0;
  EXPECT_FALSE(
      kvdbGrDataDrawsNothing(circleBehindAnEmptyHeader.data(), circleBehindAnEmptyHeader.size()));
}

}  // namespace kvgrdatastreamtest
