// libFuzzer target for the proxy graphics player. Every stream must play to its end without
// reading outside its bytes, sizing anything from a count alone or looping on a record; a
// damaged stream leaves no model transform of its own pushed.
//
// Input: bit 0 of byte 0 picks the surface:
//  0: the bytes after byte 0 are the stream itself;
//  1: edits (KvFuzzEdits.h) applied to a stream the recorder made of every record it writes.
// A stream that plays without damage is recorded from its playing; that recording, played and
// recorded once more, draws the same geometry.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "KvDbCoreModule.h"
#include "KvDbEntity.h"
#include "KvDbEntityImpl.h"
#include "KvDbIOModule.h"
#include "KvDbIOModuleImpl.h"
#include "KvDbProxyEntity.h"
#include "KvError.h"
#include "KvFuzzEdits.h"
#include "KvGiEdgeData.h"
#include "KvGiModule.h"
#include "KvGiTextStyle.h"
#include "KvGrDataDrawer.h"
#include "KvGrDataLogDraw.h"
#include "KvGrDataSaver.h"
#include "KvQuietSystemServices.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"

namespace kvgrdataplayerfuzz {

using Bytes = std::vector<uint8_t>;

constexpr KvRxStaticModuleRecord kModules[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {kKvGiModuleName, kvgiModuleEntry},
    {kvdbIOModuleName, kvdbIOModuleEntry},
    {nullptr, nullptr},
};

void startOnce() {
  static KvQuietSystemServices services;
  static const bool started = [] {
    kvrxSetStaticModuleTable(kModules);
    return kvrxStartRuntime(&services) && kvrxLoadModuleByName(KvString(kvdbCoreModuleName)) &&
           kvrxLoadModuleByName(KvString(kvdbIOModuleName));
  }();
  if (!started) std::abort();
}

// An entity that draws one of everything the recorder writes.
class Everything : public KvDbEntity {
 public:
  Everything() : KvDbEntity(new KvDbEntityImpl()) {}

 protected:
  bool onDrawWorld(KvGiWorldDraw* w) const override {
    static const KvGePoint3d p[4] = {{0, 0, 0}, {3, 0, 0}, {3, 2, 0}, {0, 2, 1}};
    static const int32_t faces[5] = {4, 0, 1, 2, 3};
    static const int16_t colors[4] = {1, 2, 3, 4};
    const KvGeVector3d up(0, 0, 1);
    KvGiWorldGeometry& g = w->worldGeometry();
    w->traits().assignColorIndex(3);
    w->traits().assignTrueColor(KvCmEntityColor(0xC2102030));
    w->traits().assignSelectionMarker(7);
    w->traits().assignLineWeight(25);
    g.pushTransformMatrix(KvGeMatrix3d::translationMatrix(KvGeVector3d(1, 2, 3)));
    g.emitCircle(p[1], 2, up);
    g.emitArc(p[0], 1, up, KvGeVector3d(1, 0, 0), 2, 1);
    g.emitPolyline(4, p, &up, -1);
    g.popTransform();
    g.emitPolygon(3, p);
    g.emitCircleThroughPoints(p[0], p[1], p[2]);
    g.emitArcThroughPoints(p[0], p[2], p[1], 0);
    KvGiEdgeData e;
    e.setColors(colors);
    g.emitShell(4, p, 5, faces, &e, nullptr, nullptr);
    g.emitMesh(2, 2, p, nullptr, nullptr, nullptr);
    g.emitTextScaled(p[2], up, KvGeVector3d(1, 0, 0), 1, 1, 0, u"fuzz");
    KvGiTextStyle style;
    style.assignFontFile(KvString(u"txt.shx"));
    g.emitText(p[1], up, KvGeVector3d(0, 1, 0), u"styled", -1, false, &style);
    g.emitXline(p[0], p[1]);
    g.emitRay(p[1], p[2]);
    return true;
  }
};

const Bytes& seed() {
  static const Bytes bytes = [] {
    const KvSmartPtr<Everything> entity(new Everything(), kvAdopt);
    KvArray<uint8_t> recorded;
    kvdbRecordProxyGraphics(entity.get(), KvDb::kDwgAC1032, recorded, nullptr, true);
    return Bytes(recorded.begin(), recorded.end());
  }();
  return bytes;
}

struct Played {
  std::vector<kvgrdata_log::Entry> log;
  bool damaged;
};

Played playOnce(const Bytes& stream) {
  kvgrdata_log::LogDraw draw;
  GrDataDrawer drawer(stream.data(), stream.size(), nullptr);
  drawer.play(&draw);
  if (drawer.damaged() && draw.geometry.depth != 0) {
    std::fprintf(stderr, "a damaged stream left %d transforms pushed\n", draw.geometry.depth);
    std::abort();
  }
  return {draw.log, drawer.damaged()};
}

// The stream played into the recorder through a proxy entity that holds it.
Bytes recordPlayed(const Bytes& stream) {
  const KvSmartPtr<KvDbProxyEntity> proxy = KvDbProxyEntity::createInstance();
  if (!stream.empty()) {
    uint8_t* buffer = KvDbEntityImpl::of(proxy.get())->graphicsBuffer(stream.size());
    std::copy(stream.begin(), stream.end(), buffer);
  }
  KvArray<uint8_t> recorded;
  kvdbRecordProxyGraphics(proxy.get(), KvDb::kDwgAC1032, recorded, nullptr, true);
  return Bytes(recorded.begin(), recorded.end());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  startOnce();
  if (size == 0) return 0;
  Bytes stream;
  if (data[0] & 1) {
    const Bytes& s = seed();
    const std::string edited =
        kvApplyFuzzEdits(std::string(s.begin(), s.end()), data, size);
    stream.assign(edited.begin(), edited.end());
  } else {
    stream.assign(data + 1, data + size);
  }
  if (playOnce(stream).damaged) return 0;
  // A recording of what played is the recorder's own form: recorded again, it draws the same.
  Bytes second, third;
  try {
    second = recordPlayed(stream);
    third = recordPlayed(second);
  } catch (const KvError& e) {
    std::fprintf(stderr, "recording a cleanly played stream raised %d\n", int(e.resultCode()));
    std::abort();
  }
  const Played fromSecond = playOnce(second);
  const Played fromThird = playOnce(third);
  if (fromSecond.damaged || fromThird.damaged ||
      !kvgrdata_log::compareLogs(kvgrdata_log::geometryOf(fromSecond.log),
                                 kvgrdata_log::geometryOf(fromThird.log), 0.0)
           .empty()) {
    std::fprintf(stderr, "a recording of a played stream draws otherwise when recorded again\n");
    std::abort();
  }
  return 0;
}

}  // namespace kvgrdataplayerfuzz
