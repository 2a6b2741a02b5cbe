// libFuzzer target for builder replay files: the bytes steer the writing of a replay input
// section (edges of every recorded kind with values on a small grid, now and then a hostile one
// or a missing key; complexes, shells, faces, loops and coedges with indices that may point
// anywhere), which goes through its text form into the operator's reader, a rebuild into a
// fresh builder and the inspection document. Errors are answers; the run must end without a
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
#include "KvJsonTree.h"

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

void replayFuzzTriple(ReplayFuzzBytes& in, KvJsonTree::Writer& w, const char* name, int n = 3) {
  if (in.byte() % 16 == 0) return;  // now and then the key is missing
  w.addArray(name);
  for (int i = 0; i < n; ++i)
    w.putNumber(nullptr, in.value());
  w.exitNode();
}

void replayFuzzCurve3d(ReplayFuzzBytes& in, KvJsonTree::Writer& w) {
  w.addObject(nullptr);
  switch (in.byte() % 4) {
    case 0:
      w.putText("type", "lineSeg3d");
      replayFuzzTriple(in, w, "origin");
      replayFuzzTriple(in, w, "direction");
      replayFuzzTriple(in, w, "interval", 2);
      break;
    case 1:
      w.putText("type", "circArc3d");
      replayFuzzTriple(in, w, "center");
      replayFuzzTriple(in, w, "normal");
      replayFuzzTriple(in, w, "refVec");
      w.putNumber("radius", in.value());
      replayFuzzTriple(in, w, "angles", 2);
      break;
    case 2:
      w.putText("type", "nurbCurve3d");
      w.putNumber("degree", in.byte() % 4);
      replayFuzzTriple(in, w, "knots", 4 + in.byte() % 3);
      replayFuzzTriple(in, w, "controlPoints", 6 + in.byte() % 4);
      break;
    default:
      w.putText("type", "helix");
  }
  w.exitNode();
}

void replayFuzzSurface(ReplayFuzzBytes& in, KvJsonTree::Writer& w) {
  w.addObject("surface");
  if (in.byte() % 2 == 0) {
    w.putText("type", "plane");
    replayFuzzTriple(in, w, "origin");
    replayFuzzTriple(in, w, "uAxis");
    replayFuzzTriple(in, w, "vAxis");
  } else {
    w.putText("type", "cylinder");
    w.putNumber("radius", in.value());
    replayFuzzTriple(in, w, "origin");
    replayFuzzTriple(in, w, "axis");
    replayFuzzTriple(in, w, "refAxis");
    replayFuzzTriple(in, w, "height", 2);
    replayFuzzTriple(in, w, "angles", 2);
    w.putBool("outerNormal", in.byte() & 1);
  }
  w.putBool("normalFlipped", in.byte() & 1);
  w.exitNode();
}

void replayFuzzFile(ReplayFuzzBytes& in, KvJsonTree& data) {
  KvJsonTree::Writer w = KvJsonTree::Writer::init(data);
  w.putNumber("constructionFlag", in.byte() % 3);
  w.putNumber("validation", in.byte() % 2);
  w.addArray("edges");
  const int32_t edges = in.count() + 1;
  for (int32_t e = 0; e < edges; ++e)
    replayFuzzCurve3d(in, w);
  w.exitNode();
  w.addArray("complexes");
  for (int32_t c = in.count(); c > 0; --c) {
    w.addArray(nullptr);
    for (int32_t s = in.count(); s > 0; --s) {
      w.addArray(nullptr);
      for (int32_t f = in.count(); f > 0; --f) {
        w.addObject(nullptr);
        replayFuzzSurface(in, w);
        w.putBool("reversed", in.byte() & 1);
        w.addArray("loops");
        for (int32_t l = in.count(); l > 0; --l) {
          w.addArray(nullptr);
          for (int32_t k = in.count(); k > 0; --k) {
            w.addObject(nullptr);
            const uint8_t pick = in.byte();
            w.putNumber("edge", pick == 255 ? 0.5 : double(int(pick % (edges + 2)) - 1));
            w.putBool("reversed", in.byte() & 1);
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
}

}  // namespace kvbrepbuilderreplayfuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvbrepbuilderreplayfuzz;
  ReplayFuzzBytes in(data, size);
  KvJsonTree written;
  replayFuzzFile(in, written);
  KvJsonTree file;
  file.fromText(written.toText());
  KvBrepBuilderBaseReplay replay;
  try {
    replay.readInput(file);
  } catch (const KvError&) {
    return 0;
  }
  KvBrepBuilderHandle handle(std::make_unique<ReplayFuzzBuilder>());
  replay.rebuildInto(handle, (in.byte() & 1) != 0);
  try {
    KvJsonTree inspection;
    replay.writeExtraOutput(inspection, file);
    inspection.toText();
  } catch (const KvError&) {
  }
  return 0;
}
