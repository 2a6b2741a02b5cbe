// libFuzzer target for the geometry readers of replay documents: the bytes steer the writing of
// typed objects (a "type" of the three tables or none, then keys of the records with numbers
// from a small set of odd and plain values, arrays of any size, objects and texts where numbers
// belong, keys left out), which every reader of a curve, a surface and the values then reads.
// Objects may be registered for links and values may be links to them, so that edge curves read
// in link form resolve at the end of reading. An array of intersection records and a settings
// object are made the same way from their own keys and read by the intersection readers. Reader
// errors are answers; the run must end without a crash, a hang or a leak.
#include <cstdint>
#include <memory>

#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeEdgeCurve.h"
#include "KvGeJsonCurveCurveInt.h"
#include "KvGeJsonGeometryIntersector.h"
#include "KvGeJsonIntersections.h"
#include "KvGeJsonSerializer.h"
#include "KvGeKnotSequence.h"
#include "KvGeParamInterval.h"
#include "KvGeRegion.h"
#include "KvGeSurface.h"
#include "KvGeUvBox.h"
#include "KvJsonData.h"
#include "KvString.h"

namespace kvgejsonreadersfuzz {

constexpr const char* kGeFuzzTypes[] = {"line3d",
                                        "ray3d",
                                        "lineseg3d",
                                        "circarc3d",
                                        "elliparc3d",
                                        "nurbcurve3d",
                                        "polyline3d",
                                        "line2d",
                                        "ray2d",
                                        "lineseg2d",
                                        "circarc2d",
                                        "elliparc2d",
                                        "nurbcurve2d",
                                        "polyline2d",
                                        "plane",
                                        "boundedplane",
                                        "cylinder",
                                        "cone",
                                        "ellipcylinder",
                                        "ellipcone",
                                        "sphere",
                                        "torus",
                                        "nurbsurface",
                                        "spiral",
                                        "offsetcurve3d",
                                        "compositecurve3d",
                                        "surfacecurve2dto3d",
                                        "edgecurve",
                                        "offsetcurve2d",
                                        "compositecurve2d",
                                        "offsetsurface",
                                        "revolvedsurface",
                                        "ruledsurface",
                                        "spunsurface",
                                        "curve3d",
                                        "refine",
                                        "exact",
                                        "tolerant",
                                        "closed|nonmanifold",
                                        "onsecondsurface|onsecondsurface",
                                        "42",
                                        " 7x",
                                        "-3",
                                        "18446744073709551616"};

constexpr const char* kGeFuzzKeys[] = {"origin",
                                       "direction",
                                       "reversed",
                                       "start",
                                       "end",
                                       "interval",
                                       "center",
                                       "normal",
                                       "refVec",
                                       "minorAxis",
                                       "radius",
                                       "startAngle",
                                       "endAngle",
                                       "paramToAngle",
                                       "startParam",
                                       "endParam",
                                       "clockwise",
                                       "majorAxis",
                                       "majorRadius",
                                       "minorRadius",
                                       "degree",
                                       "periodic",
                                       "rational",
                                       "knots",
                                       "points",
                                       "u",
                                       "v",
                                       "dom",
                                       "axisOfSymmetry",
                                       "refAxis",
                                       "height",
                                       "uScale",
                                       "outerNormal",
                                       "baseRadius",
                                       "baseCenter",
                                       "halfAngle",
                                       "northAxis",
                                       "startAngleU",
                                       "endAngleU",
                                       "startAngleV",
                                       "endAngleV",
                                       "reverseV",
                                       "degreeU",
                                       "degreeV",
                                       "pointsCountU",
                                       "pointsCountV",
                                       "rationalU",
                                       "closedV",
                                       "poleMinU",
                                       "knotsU",
                                       "knotsV",
                                       "envelope",
                                       "array",
                                       "tolerance",
                                       "lowerBound",
                                       "upperBound",
                                       "boundedBelow",
                                       "boundedAbove",
                                       "type",
                                       "curves",
                                       "base",
                                       "offset",
                                       "profile",
                                       "axis",
                                       "ref",
                                       "range",
                                       "badRef",
                                       "point1",
                                       "profile1",
                                       "point2",
                                       "profile2",
                                       "uvcurve",
                                       "surface",
                                       "mode",
                                       "ectype",
                                       "flags",
                                       "curve3d",
                                       "domain3d",
                                       "surface0",
                                       "uvCurve0",
                                       "uvDomain0",
                                       "uvReversed0",
                                       "surface1",
                                       "uvCurve1",
                                       "uvDomain1",
                                       "uvReversed1",
                                       "uniqueCurves3d",
                                       "uniqueCurves2d",
                                       "loopReversed",
                                       "curves2d",
                                       "ranges2d",
                                       "reversed2d",
                                       "displacements2d",
                                       "curves3d",
                                       "ranges3d",
                                       "reversed3d",
                                       "curveTolerances",
                                       "vertexPoints",
                                       "vertexTolerances",
                                       "pointInRegion3d"};

// Stand-ins for the objects the top-level nodes are registered for; links name them.
char geFuzzMarkers[3];
constexpr int32_t kGeFuzzLinkKinds[] = {0, kvGeLinkCurve2d, kvGeLinkCurve3d, kvGeLinkSurface};

constexpr const char* kGeFuzzIntersectionKeys[] = {"dim",
                                                   "param1",
                                                   "param2",
                                                   "params1",
                                                   "params2",
                                                   "range",
                                                   "range1",
                                                   "range2",
                                                   "reversed",
                                                   "reversed1",
                                                   "reversed2",
                                                   "curve",
                                                   "curve1",
                                                   "curve2",
                                                   "tol3d",
                                                   "zeroCurveLength",
                                                   "genericAlgorithm",
                                                   "unboundedMode",
                                                   "curve2d1",
                                                   "curve3d1",
                                                   "curve3d2",
                                                   "surface1",
                                                   "surface2",
                                                   "domain1",
                                                   "domain2",
                                                   "ignoreDom1",
                                                   "settings",
                                                   "planeNormal",
                                                   "tolerance",
                                                   "points",
                                                   "curve1Params",
                                                   "curve2Params",
                                                   "overlapCurve1Interval",
                                                   "overlapCurve2Interval"};

class GeFuzzBytes {
 public:
  GeFuzzBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  bool more() const { return at_ < size_; }
  double value() {
    static constexpr double kOdd[] = {1e300, -1e300, 1e-300, 0.0, -1e-12, 1e7, 2.5, -0.5,
                                      1.5,   0.25,   -3.0,   7.0, 1e-9,   4.0, 0.1, 1e20};
    const uint8_t kind = byte();
    if (kind < 64) return kOdd[kind % 16];
    return double(int(kind % 7) - 2);
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// One value under the name: numbers most of the time, then arrays of numbers or arrays, small
// objects of keys, booleans and texts; nesting stops at the depth.
void geFuzzValue(GeFuzzBytes& in, KvJsonData::Writer& w, const char* name, int depth) {
  const uint8_t pick = in.byte();
  switch (depth <= 0 ? pick % 3 : pick % 9) {
    case 0:
    case 1:
      w.addNumber(name, in.value());
      break;
    case 2:
      w.addBool(name, pick & 16);
      break;
    case 3:
    case 4: {
      w.addArray(name, true);
      for (int n = in.byte() % 6; n > 0; --n)
        geFuzzValue(in, w, nullptr, depth - 2);
      w.exitNode();
      break;
    }
    case 5: {
      w.addArray(name);
      for (int n = in.byte() % 5; n > 0; --n) {
        w.addArray(nullptr, true);
        for (int k = in.byte() % 5; k > 0; --k)
          w.addNumber(nullptr, in.value());
        w.exitNode();
      }
      w.exitNode();
      break;
    }
    case 6: {
      w.addObject(name);
      for (int n = in.byte() % 5; n > 0; --n)
        geFuzzValue(in, w, kGeFuzzKeys[in.byte() % std::size(kGeFuzzKeys)], depth - 1);
      w.exitNode();
      break;
    }
    case 7:
      w.addLink(name, {kGeFuzzLinkKinds[in.byte() % 4], &geFuzzMarkers[in.byte() % 3]});
      break;
    default:
      w.addString(name,
                  KvString(kGeFuzzTypes[in.byte() % std::size(kGeFuzzTypes)], kvCodePageUtf8));
  }
}

// Keys of intersection records, settings and operator inputs; those of curves and surfaces
// mostly hold typed objects like the ones above.
void geFuzzIntersectionKeys(GeFuzzBytes& in, KvJsonData::Writer& w, int count) {
  for (int k = count; k > 0; --k) {
    const char* key = kGeFuzzIntersectionKeys[in.byte() % std::size(kGeFuzzIntersectionKeys)];
    if ((key[0] == 'c' || key[0] == 's') && in.byte() % 2 == 0) {
      w.addObject(key);
      w.addString("type",
                  KvString(kGeFuzzTypes[in.byte() % std::size(kGeFuzzTypes)], kvCodePageUtf8));
      for (int m = in.byte() % 8; m > 0; --m)
        geFuzzValue(in, w, kGeFuzzKeys[in.byte() % std::size(kGeFuzzKeys)], 2);
      w.exitNode();
    } else {
      geFuzzValue(in, w, key, 2);
    }
  }
}

void geFuzzDocument(GeFuzzBytes& in, KvJsonData::JFile& file) {
  KvJsonData::Writer w(file);
  for (int object = 0; object < 3 && in.more(); ++object) {
    static const char* const kNames[] = {"a", "b", "c"};
    w.addObject(kNames[object]);
    const uint8_t registration = in.byte();
    if (registration % 2)
      w.mapWrittenObject({kGeFuzzLinkKinds[registration % 4], &geFuzzMarkers[object]});
    if (in.byte() % 16 != 0)
      w.addString("type",
                  KvString(kGeFuzzTypes[in.byte() % std::size(kGeFuzzTypes)], kvCodePageUtf8));
    for (int n = in.byte() % 14; n > 0; --n)
      geFuzzValue(in, w, kGeFuzzKeys[in.byte() % std::size(kGeFuzzKeys)], 3);
    w.exitNode();
  }
  // The records: elements are mostly objects of the intersection keys.
  w.addArray("d");
  for (int n = in.byte() % 6; n > 0 && in.more(); --n) {
    if (in.byte() % 16 == 0) {
      geFuzzValue(in, w, nullptr, 1);
      continue;
    }
    w.addObject(nullptr);
    geFuzzIntersectionKeys(in, w, in.byte() % 10);
    w.exitNode();
  }
  w.exitNode();
  // Settings, or the input of an intersection operator.
  w.addObject("e");
  geFuzzIntersectionKeys(in, w, in.byte() % 10);
  w.exitNode();
  w.finishWriting();
}

template <class Read>
void geFuzzRead(KvJsonData::JFile& file, Read&& read) {
  KvJsonData::Reader r(file.root());
  KvGeJsonDeserializer d(r);
  try {
    read(d);
  } catch (const KvError&) {
  }
}

}  // namespace kvgejsonreadersfuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvgejsonreadersfuzz;
  GeFuzzBytes in(data, size);
  KvJsonData::JFile file;
  geFuzzDocument(in, file);
  for (const char* name : {"d", "e", "a"}) {
    geFuzzRead(file, [&](KvGeJsonDeserializer&) {
      KvJsonData::Reader r(file.root());
      struct Owned {
        KvArray<KvGeIntersectionRecord> records;
        ~Owned() { kvgeDeleteIntersectionCurves(records); }
      } owned;
      KvArray<KvGeIntersectionRecord>& records = owned.records;
      kvgeReadIntersectionRecords(r, name, records);
      // What was read writes again with any kinds of sides, and its curves are the caller's.
      KvJsonData::JFile again;
      KvJsonData::Writer w(again);
      for (const int32_t kind : {1, 2})
        kvgeWriteIntersectionRecords(w, "r", kind, 3 - kind, records);
      kvgeWriteIntersectionRecords(w, "s", 2, 2, records);
    });
    geFuzzRead(file, [&](KvGeJsonDeserializer&) {
      KvJsonData::Reader r(file.root());
      KvGeIntersectorSettings settings;
      kvgeReadIntersectorSettings(r, name, settings);
      KvJsonData::JFile again;
      KvJsonData::Writer w(again);
      kvgeWriteIntersectorSettings(w, "s", settings);
    });
    geFuzzRead(file, [&](KvGeJsonDeserializer&) {
      // An operator's input read, written again and its output written after no run.
      const KvJsonData::JProperty* p = KvJsonData::findProperty(file.root(), name, nullptr);
      if (!p || p->value().type() != KvJsonData::kObject) return;
      const KvReplay::OperatorCodec& codec = kvGeReplayIntersectorCodecs[0];
      std::unique_ptr<KvReplay::Operator> op(codec.create());
      codec.readInput(*op, p->value().node());
      KvJsonData::JFile again;
      codec.writeInput(*op, again);
      codec.writeOutput(*op, again, false);
    });
    for (const KvReplay::OperatorCodec* codec = kvGeReplayCurveCurveIntCodecs; codec->name;
         ++codec) {
      // Curve intersections: the input and the output read, validated and written again.
      geFuzzRead(file, [&](KvGeJsonDeserializer&) {
        const KvJsonData::JProperty* p = KvJsonData::findProperty(file.root(), name, nullptr);
        if (!p || p->value().type() != KvJsonData::kObject) return;
        std::unique_ptr<KvReplay::Operator> op(codec->create());
        try {
          codec->readOutput(*op, p->value().node());
        } catch (const KvError&) {
        }
        codec->readInput(*op, p->value().node());
        op->validate();
        KvJsonData::JFile again;
        codec->writeInput(*op, again);
        codec->writeOutput(*op, again, false);
      });
    }
  }
  for (const char* name : {"a", "b", "c"}) {
    geFuzzRead(file, [&](KvGeJsonDeserializer& d) { d.readCurve3d(name); });
    geFuzzRead(file, [&](KvGeJsonDeserializer& d) { d.readCurve2d(name); });
    geFuzzRead(file, [&](KvGeJsonDeserializer& d) {
      std::unique_ptr<KvGeSurface> surface = d.readSurface(name);
      // What was read writes again.
      KvJsonData::JFile again;
      KvJsonData::Writer w(again);
      KvGeJsonSerializer(w).writeSurface("s", *surface);
    });
    geFuzzRead(file, [&](KvGeJsonDeserializer& d) {
      KvGeKnotSequence knots(1e-9);
      d.readKnots(name, knots);
    });
    geFuzzRead(file, [&](KvGeJsonDeserializer& d) {
      KvGeUvBox box;
      d.readUvBox(name, box);
    });
    geFuzzRead(file, [&](KvGeJsonDeserializer& d) { d.readTolerance(name); });
    geFuzzRead(file, [&](KvGeJsonDeserializer& d) { d.readBooleanOperation(name, 0); });
    geFuzzRead(file, [&](KvGeJsonDeserializer& d) {
      KvGeRegion region;
      d.readRegion(name, region);
    });
    geFuzzRead(file, [&](KvGeJsonDeserializer& d) { d.readUInt32Text(name); });
    geFuzzRead(file, [&](KvGeJsonDeserializer& d) { d.readUInt64Text(name); });
  }
  // The objects read with registration, then each top-level object as an edge curve in link
  // form, resolved against them when reading finishes.
  {
    KvJsonData::Reader r(file.root());
    KvGeJsonDeserializer d(r);
    std::unique_ptr<KvGeCurve3d> curve3d;
    std::unique_ptr<KvGeCurve2d> curve2d;
    std::unique_ptr<KvGeSurface> surface;
    std::unique_ptr<KvGeEdgeCurve> edges[3];
    try {
      if (d.isCurve3dObject("a")) curve3d = d.readCurve3d("a", true);
      if (d.isCurve2dObject("b")) curve2d = d.readCurve2d("b", true);
      if (d.isSurfaceObject("c")) surface = d.readSurface("c", true);
      int32_t i = 0;
      for (const char* name : {"a", "b", "c"}) {
        if (!r.peekValue(name, KvJsonData::kObject)) continue;
        r.enterObject(name);
        edges[i++] = d.readEdgeCurve(true);
        r.exitNode();
      }
      r.finishReading();
    } catch (const KvError&) {
    }
  }
  return 0;
}
