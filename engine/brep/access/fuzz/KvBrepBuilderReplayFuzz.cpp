// libFuzzer target for builder replay files: the bytes steer the writing of a replay input
// section (edges of every recorded kind with values on a small grid, now and then a hostile one
// or a missing key; complexes, shells, faces, loops and coedges with indices that may point
// anywhere) into a replay document, which is copied into a second document and goes from there
// into the operator's reader, a rebuild into a fresh builder and the inspection document with
// its replay text. Errors are answers; the run must end without a
// crash or a hang.
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "KvBrepBuilderBase.h"
#include "KvBrepBuilderBaseReplay.h"
#include "KvBrepBuilderHandle.h"
#include "KvCmEntityColor.h"
#include "KvError.h"
#include "KvGiMapper.h"
#include "KvJsonData.h"
#include "KvJsonWriter.h"
#include "KvRxObject.h"
#include "KvStreamBuf.h"
#include "KvString.h"

namespace kvbrepbuilderreplayfuzz {

constexpr int32_t kReplayFuzzMaxItems = 6;

class ReplayFuzzBytes {
 public:
  ReplayFuzzBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  int32_t count() { return byte() % kReplayFuzzMaxItems; }
  double value() {
    static constexpr double kOdd[] = {1e300, -1e300, 1e-300, 0.0, -1e-12, 1e7, 2.5, -0.5};
    const uint8_t kind = byte();
    if (kind < 16) return kOdd[kind % 8];
    return double(int(kind % 5) - 2);
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

class ReplayFuzzBuilder : public KvBrepBuilderBase {
 public:
  ReplayFuzzBuilder() : KvBrepBuilderBase(2) {}
  KvResult setFaceMaterialMapping(const KvBrepBuilderId& face, const KvGiMapper& m) override {
    return applyFaceMaterialMapping(face, m);
  }
  KvResult setEdgeColor(const KvBrepBuilderId& edge, const KvCmEntityColor& c) override {
    return applyEdgeColor(edge, c);
  }
  KvResult setFaceColor(const KvBrepBuilderId& face, const KvCmEntityColor& c) override {
    return applyFaceColor(face, c);
  }
};

void replayFuzzTriple(ReplayFuzzBytes& in, KvJsonData::Writer& w, const char* name, int n = 3) {
  if (in.byte() % 16 == 0) return;  // now and then the key is missing
  w.addArray(name, true);
  for (int i = 0; i < n; ++i)
    w.addNumber(nullptr, in.value());
  w.exitNode();
}

void replayFuzzInterval(ReplayFuzzBytes& in, KvJsonData::Writer& w, const char* name) {
  if (in.byte() % 16 == 0) return;
  w.addObject(name, true);
  const uint8_t sides = in.byte();
  if (sides & 1)
    w.addBool("boundedBelow", false);
  else
    w.addNumber("lowerBound", in.value());
  if (sides & 2)
    w.addBool("boundedAbove", false);
  else
    w.addNumber("upperBound", in.value());
  w.exitNode();
}

void replayFuzzCurve3d(ReplayFuzzBytes& in, KvJsonData::Writer& w) {
  w.addObject(nullptr);
  switch (in.byte() % 5) {
    case 0:
      w.addString("type", KvString(u"lineseg3d"));
      replayFuzzTriple(in, w, "start");
      replayFuzzTriple(in, w, "end");
      replayFuzzInterval(in, w, "interval");
      break;
    case 1:
      w.addString("type", KvString(u"circarc3d"));
      replayFuzzTriple(in, w, "center");
      replayFuzzTriple(in, w, "normal");
      replayFuzzTriple(in, w, "refVec");
      w.addNumber("radius", in.value());
      w.addNumber("startAngle", in.value());
      w.addNumber("endAngle", in.value());
      if (in.byte() & 1) w.addNumber("paramToAngle", in.value());
      break;
    case 2: {
      w.addString("type", KvString(u"nurbcurve3d"));
      w.addNumber("degree", in.byte() % 4);
      if (in.byte() & 1) w.addBool("rational", true);
      replayFuzzTriple(in, w, "knots", 4 + in.byte() % 3);
      w.addArray("points");
      for (int32_t i = 2 + in.byte() % 3; i > 0; --i)
        replayFuzzTriple(in, w, nullptr, 3 + in.byte() % 2);
      w.exitNode();
      break;
    }
    case 3:
      w.addString("type", KvString(u"polyline3d"));
      if (in.byte() & 1) replayFuzzTriple(in, w, "knots", 1 + in.byte() % 4);
      w.addArray("points");
      for (int32_t i = in.count(); i > 0; --i)
        replayFuzzTriple(in, w, nullptr);
      w.exitNode();
      break;
    default:
      w.addString("type", KvString(u"helix"));
  }
  w.exitNode();
}

void replayFuzzSurface(ReplayFuzzBytes& in, KvJsonData::Writer& w) {
  w.addObject("surface");
  if (in.byte() % 2 == 0) {
    w.addString("type", KvString(u"plane"));
    if (in.byte() & 1) w.addBool("reversed", true);
    replayFuzzTriple(in, w, "origin");
    replayFuzzTriple(in, w, "u");
    replayFuzzTriple(in, w, "v");
    w.addObject("dom");
    replayFuzzInterval(in, w, "u");
    replayFuzzInterval(in, w, "v");
    w.exitNode();
  } else {
    w.addString("type", KvString(u"cylinder"));
    if (in.byte() & 1) w.addBool("reversed", true);
    w.addNumber("radius", in.value());
    replayFuzzTriple(in, w, "origin");
    replayFuzzTriple(in, w, "axisOfSymmetry");
    replayFuzzTriple(in, w, "refAxis");
    replayFuzzInterval(in, w, "height");
    w.addNumber("startAngle", in.value());
    w.addNumber("endAngle", in.value());
    if (in.byte() & 1) w.addNumber("uScale", in.value());
    if (in.byte() & 1) w.addBool("outerNormal", false);
  }
  w.exitNode();
}

void replayFuzzFile(ReplayFuzzBytes& in, KvJsonData::JFile& data) {
  KvJsonData::Writer w(data);
  w.addNumber("constructionFlag", in.byte() % 3);
  w.addNumber("validation", in.byte() % 2);
  w.addArray("edges");
  const int32_t edges = in.count() + 1;
  for (int32_t e = 0; e < edges; ++e) {
    if (in.byte() % 32 == 0)
      w.newPropertyAt(w.entry(), nullptr);  // a curve whose copy failed
    else
      replayFuzzCurve3d(in, w);
  }
  w.exitNode();
  w.addArray("complexes");
  for (int32_t c = in.count(); c > 0; --c) {
    w.addArray(nullptr);
    for (int32_t s = in.count(); s > 0; --s) {
      w.addArray(nullptr);
      for (int32_t f = in.count(); f > 0; --f) {
        w.addObject(nullptr);
        replayFuzzSurface(in, w);
        w.addBool("reversed", in.byte() & 1);
        w.addArray("loops");
        for (int32_t l = in.count(); l > 0; --l) {
          w.addArray(nullptr);
          for (int32_t k = in.count(); k > 0; --k) {
            w.addObject(nullptr);
            const uint8_t pick = in.byte();
            w.addNumber("edge", pick == 255 ? 0.5 : double(int(pick % (edges + 2)) - 1));
            w.addBool("reversed", in.byte() & 1);
            w.exitNode();
          }
          w.exitNode();
        }
        w.exitNode();
        w.exitNode();
      }
      w.exitNode();
    }
    w.exitNode();
  }
  w.exitNode();
  w.finishWriting();
}

class ReplayFuzzSinkBase : public KvStreamBuf {
 public:
  void writeBytes(const void*, uint32_t count) override { written += count; }
  uint64_t written = 0;
};

}  // namespace kvbrepbuilderreplayfuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvbrepbuilderreplayfuzz;
  ReplayFuzzBytes in(data, size);
  KvJsonData::JFile written;
  replayFuzzFile(in, written);
  KvJsonData::JFile file(false);
  KvJsonData::JNode* input = file.duplicate(written.root(), true);
  KvBrepBuilderBaseReplay replay;
  try {
    replay.readInput(input);
  } catch (const KvError&) {
    return 0;
  }
  KvBrepBuilderHandle handle(std::make_unique<ReplayFuzzBuilder>());
  replay.rebuildInto(handle, (in.byte() & 1) != 0);
  try {
    KvJsonData::JFile inspection;
    KvStaticRxObject<ReplayFuzzSinkBase> sink;
    KvJsonWriter().write(replay.writeExtraOutput(inspection, input), sink);
  } catch (const KvError&) {
  }
  return 0;
}
