#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeCircArc2d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeParamInterval.h"
#include "KvGiGeometryRecorder.h"
#include "KvGiGeometryRecorderTraits.h"
#include "KvGiRPlPlineProc.h"
#include "KvGiRecordStreamFormat.h"
#include "KvGiRecordingLog.h"
#include "KvMemoryStream.h"
#include "KvResult.h"

namespace kvgigeometryrecordertest {

using kvgi_recording_test::LogGeometry;
using kvgi_recording_test::LogTraits;
namespace rs = KvGiRecordStream;

// A lightweight polyline over vertex tables, in the plane z = elevation with normal +z.
class Polyline : public KvStaticRxObject<KvGiPolyline> {
 public:
  std::vector<KvGePoint2d> v;
  std::vector<double> bulge, startWidth, endWidth;
  bool closed = false;

  int32_t vertexCount() const override { return int32_t(v.size()); }
  bool isClosedChain() const override { return closed; }
  KvGeVector3d normal() const override { return KvGeVector3d(0, 0, 1); }
  double thickness() const override { return 0.5; }
  double constantWidth() const override { return 0.0; }
  bool hasVertexWidths() const override { return !startWidth.empty(); }
  bool hasLinetypeGeneration() const override { return true; }
  double elevation() const override { return 2.0; }
  SegmentType segmentType(int32_t i) const override {
    const auto n = int32_t(v.size());
    if (!closed && i == n - 1) return kPoint;
    if (v[size_t(i)] == v[size_t((i + 1) % n)]) return kCoincident;
    return bulgeAt(i) != 0.0 ? kArc : kLine;
  }
  void lineSegment3dAt(int32_t, KvGeLineSeg3d&) const override {}
  void lineSegment2dAt(int32_t i, KvGeLineSeg2d& s) const override {
    s.set(v[size_t(i)], v[size_t((i + 1) % v.size())]);
  }
  void arcSegment3dAt(int32_t, KvGeCircArc3d&) const override {}
  void arcSegment2dAt(int32_t, KvGeCircArc2d&) const override {}
  void point2dAt(int32_t i, KvGePoint2d& p) const override { p = v[size_t(i)]; }
  double bulgeAt(int32_t i) const override { return bulge.empty() ? 0.0 : bulge[size_t(i)]; }
  void widthsAt(int32_t i, double& s, double& e) const override {
    s = startWidth.empty() ? 0.0 : startWidth[size_t(i)];
    e = endWidth.empty() ? 0.0 : endWidth[size_t(i)];
  }
};

KvGiObjectId id(intptr_t n) { return reinterpret_cast<KvGiObjectId>(n); }

// One call of every primitive the stream records, with every optional argument given in one
// call or another; extrusions are never zero here, since a zero extrusion replays as none.
void drawEverything(KvGiConveyorGeometry& g) {
  const KvGePoint3d p[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0.5}};
  const KvGeVector3d z(0, 0, 1), x(1, 0, 0), ext(0, 0, 3);
  const KvGePoint3d corners[2] = {{-1, -2, -3}, {4, 5, 6}};
  g.extentsProc(corners, true);
  g.circleProc(p[1], 2.5, z, &ext);
  g.circleProc(p[2], 1.0, z, nullptr);
  g.circle3ptProc(p[0], p[1], p[2], nullptr);
  g.circArcProc(p[0], 3.0, z, x, 1.25, 2, &ext);
  g.circArc3ptProc(p[0], p[1], p[3], 1, nullptr);
  g.polylineProc(4, p, &z, &ext, 77);
  g.polylineProc(2, p, nullptr, nullptr, -1);
  Polyline pl;
  pl.v = {{0, 0}, {4, 0}, {4, 3}};
  pl.bulge = {0.0, 0.5, 0.0};
  pl.startWidth = {0.1, 0.2, 0.0};
  pl.endWidth = {0.3, 0.4, 0.0};
  KvGeMatrix3d m;
  m.entry[0][3] = 7.0;
  g.plineProc(pl, &m, 0, 2);
  pl.closed = true;
  g.plineProc(pl, nullptr, 1, 0);
  g.polygonProc(3, p, nullptr, &ext);
  // A 2 x 3 mesh: 7 edges, 2 faces, 6 vertices.
  const KvGePoint3d mv[6] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 1}};
  const int16_t edgeColors[7] = {1, 2, 3, 4, 5, 6, 7};
  const uint8_t edgeVisibility[7] = {1, 0, 1, 0, 1, 0, 1};
  const intptr_t edgeMarkers[7] = {-5, 6, 7, 8, 9, 10, 1LL << 40};
  KvGiEdgeData edges;
  edges.setColors(edgeColors);
  edges.setVisibility(edgeVisibility);
  edges.setSelectionMarkers(edgeMarkers);
  const KvGeVector3d faceNormals[2] = {{0, 0, 1}, {0, 0.6, 0.8}};
  const KvGiObjectId faceLayers[2] = {id(0x1000), id(0x2000)};
  KvGiMapper mappers[2];
  mappers[1].projection = 4;
  mappers[1].transform.entry[0][3] = 2.5;
  const KvCmTransparency faceAlpha[2] = {KvCmTransparency(0x02000080), KvCmTransparency(0x01000000)};
  KvGiFaceData faces;
  faces.normals = faceNormals;
  faces.layers = faceLayers;
  faces.mappers = mappers;
  faces.transparencies = faceAlpha;
  const KvCmEntityColor vertexColors[6] = {KvCmEntityColor(0xC2010203), KvCmEntityColor(0xC3000005),
                                           KvCmEntityColor(0xC0000000), KvCmEntityColor(0xC1000000),
                                           KvCmEntityColor(0xC2FFFFFF), KvCmEntityColor(0xC8000000)};
  KvGiVertexData vertices;
  vertices.orientation = -1;
  vertices.trueColors = vertexColors;
  vertices.mappingCoords = mv;
  g.meshProc(2, 3, mv, &edges, &faces, &vertices);
  g.meshProc(2, 3, mv, nullptr, nullptr, nullptr);
  // A square with a square hole: 8 edges, 1 face.
  const KvGePoint3d sv[8] = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0},
                             {1, 1, 0}, {2, 1, 0}, {2, 2, 0}, {1, 2, 0}};
  const int32_t faceList[10] = {4, 0, 1, 2, 3, -4, 4, 5, 6, 7};
  const int16_t shellEdgeColors[8] = {1, 1, 2, 2, 3, 3, 4, 4};
  KvGiEdgeData shellEdges;
  shellEdges.setColors(shellEdgeColors);
  const int16_t shellFaceColors[1] = {9};
  KvGiFaceData shellFaces;
  shellFaces.colors = shellFaceColors;
  g.shellProc(8, sv, 10, faceList, &shellEdges, &shellFaces, nullptr);
  const KvChar hello[] = u"Hello";
  auto* style = reinterpret_cast<const KvGiTextStyle*>(intptr_t(0x5000));
  g.textProc(p[0], x, KvGeVector3d(0, 1, 0), hello, -1, false, style, &ext);
  g.textProc(p[1], x, KvGeVector3d(0, 1, 0), hello, 3, true, nullptr, nullptr);
  g.textProc2(p[2], x, KvGeVector3d(0, 1, 0), hello, 5, false, style, nullptr, corners);
  g.shapeProc(p[3], x, KvGeVector3d(0, 1, 0), 135, style, nullptr);
  const double knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
  const KvGePoint3d cps[4] = {{0, 0, 0}, {1, 2, 0}, {3, 2, 0}, {4, 0, 1}};
  const double weights[4] = {1, 0.5, 0.5, 1};
  g.nurbsProc(KvGeNurbCurve3d(3, 8, knots, 4, cps, weights));
  g.nurbsProc(KvGeNurbCurve3d(3, 8, knots, 4, cps, nullptr));
  const KvGeEllipArc3d ellipse(p[1], x, KvGeVector3d(0, 1, 0), 3.0, 1.5, 0.25, 2.5);
  const KvGePoint3d ends[2] = {{9, 9, 9}, {8, 8, 8}};
  g.ellipArcProc(ellipse, ends, 1, &ext);
  g.ellipArcProc(ellipse, nullptr, 0, nullptr);
  const KvGePoint2d boundary[5] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
  auto* image = reinterpret_cast<const KvGiRasterImage*>(intptr_t(0x6000));
  g.rasterImageProc(p[0], x, z, image, 5, boundary, true, 40.0, 60.0, 10.0);
  g.metafileProc(p[1], x, z, reinterpret_cast<const KvGiMetafile*>(intptr_t(0x7000)), true, false);
  g.xlineProc(p[0], p[1]);
  g.rayProc(p[1], p[2]);
  const KvCmEntityColor pointColors[3] = {KvCmEntityColor(0xC3000001), KvCmEntityColor(0xC3000002),
                                          KvCmEntityColor(0xC3000003)};
  const intptr_t pointMarkers[3] = {11, -12, 13};
  const KvGeVector3d pointExtrusions[3] = {{0, 0, 1}, {0, 0, 2}, {0, 0, 3}};
  g.polypointProc(3, p, pointColors, nullptr, nullptr, pointExtrusions, pointMarkers, 4);
  g.rowOfDotsProc(5, p[0], x);
  g.xlineProc2(p[2], x);
  g.rayProc2(p[3], z);
  g.circleProc2(p[0], 4.0, z, x, &ext);
  const uint8_t types[8] = {6, 2, 2, 3, 6, 2, 2, 3};
  KvGiFaceData glyphFaces;
  glyphFaces.normals = faceNormals;
  g.ttfPolyDrawProc(8, sv, 10, faceList, types, &glyphFaces);
  KvArray<KvGeCurve2d*> curves;
  curves.append(reinterpret_cast<KvGeCurve2d*>(intptr_t(0x8000)));
  curves.append(reinterpret_cast<KvGeCurve2d*>(intptr_t(0x8100)));
  g.edgeProc(curves, &m);
  g.edgeProc(KvArray<KvGeCurve2d*>(), nullptr);
}

// The traits a drawable might set between its primitives, every setter the stream records.
void setEveryTrait(KvGiSubEntityTraits& t, const KvGiMapper& mapper,
                   const KvGiDgLinetypeModifiers& modifiers) {
  t.assignColorIndex(5);
  t.assignTrueColor(KvCmEntityColor(0xC2102030));
  t.assignLayer(id(0x100));
  t.assignLineType(id(0x200));
  t.assignSelectionMarker(-3);
  t.assignFillType(1);
  const KvGeVector3d plane(0, 0, 1);
  t.assignFillPlane(&plane);
  t.assignFillPlane(nullptr);
  t.assignLineWeight(35);
  t.assignLineTypeScale(2.5);
  t.assignThickness(0.75);
  t.assignPlotStyle(1, id(0x300));
  t.assignMaterial(id(0x400));
  t.assignMapper(&mapper);
  t.assignMapper(nullptr);
  t.assignVisualStyle(id(0x500));
  t.assignTransparency(KvCmTransparency(0x0200007F));
  t.assignDrawFlags(0x80000001u);
  t.assignLockFlags(4);
  t.assignSelectionGeom(true);
  t.assignShadowFlags(2);
  t.assignSectionable(true);
  t.assignSelectionFlags(0x12);
  t.assignSecondaryTrueColor(KvCmEntityColor(0xC2FF0000));
  t.assignLineStyleModifiers(&modifiers);
  t.assignLineStyleModifiers(nullptr);
  t.assignFill(nullptr);
}

int32_t codeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const KvError& e) {
    return e.resultCode();
  }
  return 0;
}

TEST(KvGiGeometryRecorderTest, ReplaysEveryPrimitiveWithItsArguments) {
  std::vector<std::string> direct, replayed;
  LogGeometry directLog(direct), replayLog(replayed);
  drawEverything(directLog);
  KvGiGeometryRecorder recorder;
  drawEverything(recorder);
  recorder.toStart();
  KvGiGeometryRecorderReader reader(&recorder, &replayLog);
  EXPECT_EQ(reader.replay(uint32_t(recorder.size())), recorder.size());
  ASSERT_EQ(replayed.size(), direct.size());
  for (size_t i = 0; i < direct.size(); ++i) EXPECT_EQ(replayed[i], direct[i]) << i;
  // A second replay from the start gives the same, and the stream pages are 4096 bytes.
  EXPECT_EQ(recorder.pageSize(), 4096u);
  replayed.clear();
  recorder.toStart();
  reader.replay(uint32_t(recorder.size()));
  EXPECT_EQ(replayed, direct);
}

TEST(KvGiGeometryRecorderTest, ReplaysTheSameThroughACopiedStreamWithNoPageView) {
  // A stream of another page size and alignment: every array is copied instead of viewed.
  std::vector<std::string> direct, replayed;
  LogGeometry directLog(direct), replayLog(replayed);
  drawEverything(directLog);
  KvGiGeometryRecorder recorder;
  drawEverything(recorder);
  const auto size = uint32_t(recorder.size());
  std::vector<uint8_t> bytes(size);
  recorder.toStart();
  recorder.readBytes(bytes.data(), size);
  KvMemoryStreamPtr copy = KvMemoryStreamImpl<KvMemoryStream>::createNew();
  copy->setPageSize(61);
  copy->writeBytes(bytes.data(), size);
  copy->toStart();
  KvGiGeometryRecorderReader(copy.get(), &replayLog).replay(size);
  EXPECT_EQ(replayed, direct);
}

TEST(KvGiGeometryRecorderTest, PolylinePresenceBitsFollowTheOptionalArguments) {
  struct Case {
    bool normal, extrusion;
    intptr_t marker;
    uint16_t bits;
    uint64_t size;
  };
  const Case cases[] = {{false, false, -1, 0x0, 4 + 4 + 24 + 2},
                        {true, false, -1, 0x1, 4 + 4 + 24 + 2 + 24},
                        {false, true, -1, 0x2, 4 + 4 + 24 + 2 + 24},
                        {false, false, 0, 0x4, 4 + 4 + 24 + 2 + 8},
                        {true, true, -7, 0x7, 4 + 4 + 24 + 2 + 24 + 24 + 8}};
  const KvGePoint3d point(1, 2, 3);
  const KvGeVector3d n(0, 0, 1), e(0, 0, 2);
  for (const Case& c : cases) {
    KvGiGeometryRecorder recorder;
    recorder.polylineProc(1, &point, c.normal ? &n : nullptr, c.extrusion ? &e : nullptr,
                          c.marker);
    ASSERT_EQ(recorder.size(), c.size);
    uint8_t head[34];
    recorder.toStart();
    recorder.readBytes(head, 34);
    int32_t opcode = 0;
    uint16_t bits = 0;
    std::memcpy(&opcode, head, 4);
    std::memcpy(&bits, head + 32, 2);
    EXPECT_EQ(opcode, 5);
    EXPECT_EQ(bits, c.bits);
    std::vector<std::string> log;
    LogGeometry out(log);
    recorder.toStart();
    KvGiGeometryRecorderReader(&recorder, &out).replay(uint32_t(c.size));
    std::vector<std::string> expected;
    LogGeometry(expected).polylineProc(1, &point, c.normal ? &n : nullptr,
                                       c.extrusion ? &e : nullptr, c.marker);
    EXPECT_EQ(log, expected);
  }
}

TEST(KvGiGeometryRecorderTest, NearZeroExtrusionReplaysAsNone) {
  struct Case {
    const KvGeVector3d* extrusion;
    bool replayed;
  };
  const KvGeVector3d zero(0, 0, 0), tiny(0, 0, 1e-11), small(0, 0, 1e-9);
  const Case cases[] = {{nullptr, false}, {&zero, false}, {&tiny, false}, {&small, true}};
  for (const Case& c : cases) {
    KvGiGeometryRecorder recorder;
    recorder.circleProc(KvGePoint3d(), 1.0, KvGeVector3d(0, 0, 1), c.extrusion);
    std::vector<std::string> log;
    LogGeometry out(log);
    recorder.toStart();
    KvGiGeometryRecorderReader(&recorder, &out).replay(uint32_t(recorder.size()));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].find("none") == std::string::npos, c.replayed) << log[0];
  }
}

TEST(KvGiGeometryRecorderTest, TextKeepsTheLengthItWasGiven) {
  KvGiGeometryRecorder recorder;
  recorder.textProc(KvGePoint3d(), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), u"abcdef", -1,
                    false, nullptr, nullptr);
  recorder.textProc(KvGePoint3d(), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), u"abcdef", 3,
                    false, nullptr, nullptr);
  std::vector<std::string> log;
  LogGeometry out(log);
  recorder.toStart();
  KvGiGeometryRecorderReader(&recorder, &out).replay(uint32_t(recorder.size()));
  ASSERT_EQ(log.size(), 2u);
  EXPECT_NE(log[0].find(" -1 abcdef "), std::string::npos) << log[0];
  EXPECT_NE(log[1].find(" 3 abc "), std::string::npos) << log[1];
}

TEST(KvGiGeometryRecorderTest, EmptyRecordingAndZeroEndReplayNothing) {
  KvGiGeometryRecorder recorder;
  std::vector<std::string> log;
  LogGeometry out(log);
  KvGiGeometryRecorderReader reader(&recorder, &out);
  EXPECT_EQ(reader.replay(0), 0u);
  recorder.rowOfDotsProc(2, KvGePoint3d(), KvGeVector3d(1, 0, 0));
  recorder.toStart();
  EXPECT_EQ(reader.replay(0), 0u);
  EXPECT_TRUE(log.empty());
}

TEST(KvGiGeometryRecorderTest, MeshOfOneVertexWritesItsEdgeBlockAsAZeroCount) {
  const KvGePoint3d v(1, 2, 3);
  const int16_t colors[1] = {3};
  KvGiEdgeData edges;
  edges.setColors(colors);
  KvGiFaceData faces;
  faces.colors = colors;
  const KvGeVector3d normal(0, 0, 1);
  KvGiVertexData vertices;
  vertices.normals = &normal;
  KvGiGeometryRecorder recorder;
  recorder.meshProc(1, 1, &v, &edges, &faces, &vertices);
  recorder.circleProc(v, 1.0, normal, nullptr);
  // opcode, rows, columns, one vertex, edge count 0, face count 0, vertex block (count, bits,
  // orientation, one normal), then the circle.
  EXPECT_EQ(recorder.size(), 4u + 4 + 4 + 24 + 4 + 4 + (4 + 2 + 2 + 24) + (4 + 24 + 8 + 24 + 24));
  std::vector<std::string> log;
  LogGeometry out(log);
  recorder.toStart();
  KvGiGeometryRecorderReader(&recorder, &out).replay(uint32_t(recorder.size()));
  ASSERT_EQ(log.size(), 2u);
  EXPECT_NE(log[0].find("noedges nofaces 0 0 0 1"), std::string::npos) << log[0];
  EXPECT_EQ(log[1].rfind("circle", 0), 0u);
}

TEST(KvGiGeometryRecorderTest, MarkersReplayAcrossAPageBoundary) {
  // Pad the first page so that the marker array straddles the boundary.
  KvGiGeometryRecorder recorder;
  const KvGePoint3d p[40] = {};
  recorder.polylineProc(40, p, nullptr, nullptr, -1);  // 4 + 4 + 960 + 2 bytes
  std::vector<KvGePoint3d> points(100);
  std::vector<KvGeVector3d> extrusions(100, KvGeVector3d(0, 0, 1));
  std::vector<intptr_t> markers(100);
  for (size_t i = 0; i < markers.size(); ++i) markers[i] = intptr_t(i * 3 + 1);
  recorder.polypointProc(100, points.data(), nullptr, nullptr, nullptr, extrusions.data(),
                         markers.data(), 1);
  ASSERT_GT(recorder.size(), 4096u);
  std::vector<std::string> log, expected;
  LogGeometry out(log);
  recorder.toStart();
  KvGiGeometryRecorderReader(&recorder, &out).replay(uint32_t(recorder.size()));
  LogGeometry want(expected);
  want.polylineProc(40, p, nullptr, nullptr, -1);
  want.polypointProc(100, points.data(), nullptr, nullptr, nullptr, extrusions.data(),
                     markers.data(), 1);
  EXPECT_EQ(log, expected);
}

TEST(KvGiGeometryRecorderTest, TraitRecordInAPlainStreamIsRefusedAfterTheRecordsBefore) {
  KvGiGeometryRecorderTraits recorder;
  recorder.circleProc(KvGePoint3d(), 1.0, KvGeVector3d(0, 0, 1), nullptr);
  recorder.subEntityTraits().assignLineWeight(13);
  recorder.circleProc(KvGePoint3d(), 2.0, KvGeVector3d(0, 0, 1), nullptr);
  std::vector<std::string> log;
  LogGeometry out(log);
  recorder.toStart();
  KvGiGeometryRecorderReader reader(&recorder, &out);
  EXPECT_EQ(codeOf([&] { reader.replay(uint32_t(recorder.size())); }), eInvalidInput);
  EXPECT_EQ(log.size(), 1u);
}

// The bytes of a recording, for streams built by hand.
std::vector<uint8_t> bytesOf(KvGiGeometryRecorder& recorder) {
  std::vector<uint8_t> bytes(size_t(recorder.size()));
  recorder.toStart();
  recorder.readBytes(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

KvMemoryStreamPtr streamOf(const std::vector<uint8_t>& bytes) {
  KvMemoryStreamPtr s = KvMemoryStreamImpl<KvMemoryStream>::createNew();
  s->setPageSize(4096);
  s->writeBytes(bytes.data(), uint32_t(bytes.size()));
  s->toStart();
  return s;
}

TEST(KvGiGeometryRecorderTest, StreamCutInsideAShellEndsWithEndOfFileAfterEarlierRecords) {
  KvGiGeometryRecorder recorder;
  recorder.circleProc(KvGePoint3d(), 1.0, KvGeVector3d(0, 0, 1), nullptr);
  const uint64_t circleEnd = recorder.position();
  const KvGePoint3d v[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const int32_t faces[4] = {3, 0, 1, 2};
  recorder.shellProc(3, v, 4, faces, nullptr, nullptr, nullptr);
  std::vector<uint8_t> bytes = bytesOf(recorder);
  // Cut at every byte inside the shell record.
  for (size_t cut = size_t(circleEnd) + 1; cut < bytes.size(); ++cut) {
    const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + long(cut));
    KvMemoryStreamPtr s = streamOf(part);
    std::vector<std::string> log;
    LogGeometry out(log);
    KvGiGeometryRecorderReader reader(s.get(), &out);
    EXPECT_EQ(codeOf([&] { reader.replay(uint32_t(bytes.size())); }), eEndOfFile) << cut;
    EXPECT_EQ(log.size(), 1u) << cut;
  }
}

TEST(KvGiGeometryRecorderTest, ImpossibleCountsAreRefused) {
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> corrupt;
    int32_t code;
  };
  // A shell of 3 vertices and one face with face data of 1 face: opcode at 0, vertex count at 4,
  // vertices at 8, face-list size at 80, face list at 84, edge count at 100, face count at 104.
  auto put = [](std::vector<uint8_t>& b, size_t at, int32_t v) { std::memcpy(&b[at], &v, 4); };
  const Case cases[] = {
      {"negative vertex count", [&](auto& b) { put(b, 4, -1); }, eInvalidInput},
      {"vertex count past the end", [&](auto& b) { put(b, 4, 1000000); }, eEndOfFile},
      {"face list size past the end", [&](auto& b) { put(b, 80, 0x7FFFFFFF); }, eEndOfFile},
      {"face index out of range", [&](auto& b) { put(b, 92, 3); }, eInvalidInput},
      {"loop longer than the list", [&](auto& b) { put(b, 84, 4); }, eInvalidInput},
      {"face block of the wrong count", [&](auto& b) { put(b, 104, 2); }, eInvalidInput},
      {"unknown opcode", [&](auto& b) { put(b, 0, 25); }, eInvalidInput},
  };
  const KvGePoint3d v[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const int32_t faces[4] = {3, 0, 1, 2};
  const int16_t colors[1] = {4};
  KvGiFaceData faceData;
  faceData.colors = colors;
  KvGiGeometryRecorder recorder;
  recorder.shellProc(3, v, 4, faces, nullptr, &faceData, nullptr);
  const std::vector<uint8_t> good = bytesOf(recorder);
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    c.corrupt(bytes);
    KvMemoryStreamPtr s = streamOf(bytes);
    std::vector<std::string> log;
    LogGeometry out(log);
    KvGiGeometryRecorderReader reader(s.get(), &out);
    EXPECT_EQ(codeOf([&] { reader.replay(uint32_t(bytes.size())); }), c.code) << c.name;
    EXPECT_TRUE(log.empty()) << c.name;
  }
}

TEST(KvGiGeometryRecorderTest, PolylineBlockRestoresTheHasWidthAnswer) {
  Polyline pl;
  pl.v = {{0, 0}, {1, 0}, {1, 1}};
  pl.startWidth = {0.0, 0.5, 0.0};
  pl.endWidth = {0.0, 0.0, 0.0};
  struct Capture : KvGiEmptyGeometry {
    bool hasWidth = false;
    int32_t vertices = 0;
    void plineProc(const KvGiPolyline& p, const KvGeMatrix3d*, uint32_t, uint32_t) override {
      hasWidth = p.hasVertexWidths();
      vertices = p.vertexCount();
    }
  } out;
  for (bool withWidth : {true, false}) {
    if (!withWidth) pl.startWidth = {0.0, 0.0, 0.0};
    KvGiGeometryRecorder recorder;
    recorder.plineProc(pl, nullptr, 0, 0);
    recorder.toStart();
    KvGiGeometryRecorderReader(&recorder, &out).replay(uint32_t(recorder.size()));
    EXPECT_EQ(out.hasWidth, withWidth);
    EXPECT_EQ(out.vertices, 3);
  }
}

TEST(KvGiGeometryRecorderTest, PeriodicNurbsReplaysTheSameCurve) {
  const double knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
  const KvGePoint3d cps[4] = {{0, 0, 0}, {1, 2, 0}, {3, 2, 0}, {0, 0, 0}};
  KvGeNurbCurve3d curve(3, 8, knots, 4, cps, nullptr);
  curve.makePeriodic();
  int32_t degree = 0;
  bool rational = false, periodic = false;
  KvGeKnotSequence k;
  KvArray<KvGePoint3d> p;
  KvArray<double> w;
  curve.getDefinition(degree, rational, periodic, k, p, w);
  ASSERT_TRUE(periodic);
  struct Capture : KvGiEmptyGeometry {
    KvGeNurbCurve3d curve;
    void nurbsProc(const KvGeNurbCurve3d& c) override { curve = c; }
  } out;
  KvGiGeometryRecorder recorder;
  recorder.nurbsProc(curve);
  recorder.toStart();
  KvGiGeometryRecorderReader(&recorder, &out).replay(uint32_t(recorder.size()));
  KvGeParamInterval a, b;
  curve.getInterval(a);
  out.curve.getInterval(b);
  EXPECT_NEAR(a.lowerBound, b.lowerBound, 1e-12);
  EXPECT_NEAR(a.upperBound, b.upperBound, 1e-12);
  for (int i = 0; i <= 8; ++i) {
    const double t = a.lowerBound + (a.upperBound - a.lowerBound) * i / 8.0;
    const KvGePoint3d x = curve.evalPoint(t), y = out.curve.evalPoint(t);
    EXPECT_NEAR(x.distanceTo(y), 0.0, 1e-9) << t;
  }
}

TEST(KvGiGeometryRecorderTest, RecordsHaveTheFieldWidthsOfTheFormat) {
  const uint64_t ref = sizeof(void*);
  const KvGePoint3d pts[2] = {{1, 2, 3}, {4, 5, 6}};
  const KvGeVector3d x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
  const KvGePoint2d corners[3] = {{0, 0}, {1, 0}, {1, 1}};
  const int32_t faces[4] = {3, 0, 1, 0};
  Polyline pl;
  pl.v = {{0, 0}, {1, 0}};
  struct Case {
    const char* name;
    std::function<void(KvGiConveyorGeometry&)> draw;
    int32_t opcode;
    uint64_t size;
  };
  const Case cases[] = {
      {"extents", [&](auto& g) { g.extentsProc(pts, true); }, 0, 4 + 48 + 1},
      {"circle", [&](auto& g) { g.circleProc(pts[0], 1.0, z, nullptr); }, 1, 4 + 24 + 8 + 24 + 24},
      {"circle 3 points", [&](auto& g) { g.circle3ptProc(pts[0], pts[1], pts[0], &z); }, 2,
       4 + 72 + 24},
      {"arc", [&](auto& g) { g.circArcProc(pts[0], 1.0, z, x, 1.0, 2, nullptr); }, 3,
       4 + 24 + 8 + 24 + 24 + 8 + 2 + 24},
      {"arc 3 points", [&](auto& g) { g.circArc3ptProc(pts[0], pts[1], pts[0], 1, nullptr); }, 4,
       4 + 72 + 2 + 24},
      {"lightweight polyline", [&](auto& g) { g.plineProc(pl, nullptr, 0, 0); }, 6,
       4 + 1 + 24 + 8 + 8 + 1 + 8 + 4 + 2 * 64 + 1 + 4 + 4},
      {"polygon", [&](auto& g) { g.polygonProc(2, pts, &z, nullptr); }, 7, 4 + 4 + 48 + 1 + 24},
      {"mesh", [&](auto& g) { g.meshProc(1, 2, pts, nullptr, nullptr, nullptr); }, 8,
       4 + 8 + 48 + 4 + 4 + 4},
      {"shell", [&](auto& g) { g.shellProc(2, pts, 4, faces, nullptr, nullptr, nullptr); }, 9,
       4 + 4 + 48 + 4 + 16 + 4 + 4 + 4},
      {"text with extents", [&](auto& g) {
         g.textProc2(pts[0], x, y, u"ab", 2, false, nullptr, nullptr, pts);
       }, 10, 4 + 72 + 4 + 4 + 1 + ref + 2 + 48},
      {"text", [&](auto& g) { g.textProc(pts[0], x, y, u"ab", -1, true, nullptr, nullptr); }, 11,
       4 + 72 + 4 + 4 + 1 + ref + 24},
      {"shape", [&](auto& g) { g.shapeProc(pts[0], x, y, 7, nullptr, nullptr); }, 12,
       4 + 72 + 4 + ref + 24},
      {"elliptical arc", [&](auto& g) {
         g.ellipArcProc(KvGeEllipArc3d(pts[0], x, y, 2.0, 1.0, 0.0, 1.0), nullptr, 0, nullptr);
       }, 14, 4 + 72 + 8 + 8 + 2 + 2},
      {"raster image", [&](auto& g) {
         g.rasterImageProc(pts[0], x, y, nullptr, 3, corners, false, 50, 50, 0);
       }, 15, 4 + 72 + ref + 4 + 48 + 1 + 24},
      {"metafile", [&](auto& g) { g.metafileProc(pts[0], x, y, nullptr, true, false); }, 16,
       4 + 72 + ref + 2},
      {"polypoint", [&](auto& g) {
         g.polypointProc(2, pts, nullptr, nullptr, nullptr, nullptr, nullptr, 3);
       }, 36, 4 + 4 + 4 + 48 + 4},
      {"row of dots", [&](auto& g) { g.rowOfDotsProc(3, pts[0], x); }, 37, 4 + 4 + 48},
      {"circle with start", [&](auto& g) { g.circleProc2(pts[0], 1.0, z, x, nullptr); }, 40,
       4 + 24 + 8 + 24 + 24 + 24},
      {"edges", [&](auto& g) { g.edgeProc(KvArray<KvGeCurve2d*>(), nullptr); }, 42, 4 + 4 + 1},
  };
  for (const Case& c : cases) {
    KvGiGeometryRecorder recorder;
    c.draw(recorder);
    EXPECT_EQ(recorder.size(), c.size) << c.name;
    int32_t opcode = -1;
    recorder.toStart();
    recorder.readBytes(reinterpret_cast<uint8_t*>(&opcode), 4);
    EXPECT_EQ(opcode, c.opcode) << c.name;
  }
}

TEST(KvGiGeometryRecorderTest, EllipticalArcWritesTheExtrusionBeforeTheEndPoints) {
  const KvGePoint3d ends[2] = {{9, 9, 9}, {8, 8, 8}};
  const KvGeVector3d extrusion(0, 0, 5);
  KvGiGeometryRecorder recorder;
  recorder.ellipArcProc(KvGeEllipArc3d(KvGePoint3d(), KvGeVector3d(1, 0, 0),
                                       KvGeVector3d(0, 1, 0), 2.0, 1.0, 0.0, 1.0),
                        ends, 0, &extrusion);
  ASSERT_EQ(recorder.size(), 4u + 72 + 8 + 8 + 2 + 2 + 24 + 48);
  double tail[9];
  std::vector<uint8_t> bytes(size_t(recorder.size()));
  recorder.toStart();
  recorder.readBytes(bytes.data(), uint32_t(bytes.size()));
  uint16_t bits = 0;
  std::memcpy(&bits, bytes.data() + 4 + 72 + 16 + 2, 2);
  EXPECT_EQ(bits, 0x3);
  std::memcpy(tail, bytes.data() + bytes.size() - sizeof(tail), sizeof(tail));
  EXPECT_EQ(tail[2], 5.0) << "the extrusion first";
  EXPECT_EQ(tail[3], 9.0);
  EXPECT_EQ(tail[8], 8.0);
}

TEST(KvGiRPlPlineProcTest, OpenPolylineGetsAClosingEntryAndChecksIndices) {
  Polyline pl;
  pl.v = {{0, 0}, {2, 0}, {2, 2}};
  KvGiRPlPlineProc copy;
  copy.assignFrom(pl);
  ASSERT_EQ(copy.vertexCount(), 3);
  EXPECT_FALSE(copy.isClosedChain());
  EXPECT_EQ(copy.segmentType(2), KvGiPolyline::kLine);
  KvGeLineSeg2d last;
  copy.lineSegment2dAt(2, last);
  KvGePoint2d s, e;
  last.pointAtStart(s);
  last.pointAtEnd(e);
  EXPECT_EQ(s, KvGePoint2d(2, 2));
  EXPECT_EQ(e, KvGePoint2d(0, 0));
  EXPECT_EQ(codeOf([&] { copy.bulgeAt(3); }), eInvalidIndex);
  EXPECT_EQ(codeOf([&] { copy.segmentType(-1); }), eInvalidIndex);
}

TEST(KvGiRPlPlineProcTest, ArcSegmentLiesInThePlaneOfTheNormal) {
  KvGiRPlPlineProc pl;
  pl.normalVector = KvGeVector3d(1, 0, 0);
  pl.elevationValue = 5.0;
  KvGiRPlPlineProc::Entry e;
  e.type = KvGiPolyline::kArc;
  e.start = KvGePoint2d(0, 0);
  e.end = KvGePoint2d(2, 0);
  e.bulge = 1.0;  // a half circle
  pl.entries = {e, e};
  KvGeCircArc3d arc;
  pl.arcSegment3dAt(0, arc);
  EXPECT_NEAR(arc.radius(), 1.0, 1e-12);
  // Every point of the arc lies at x = elevation in world space.
  EXPECT_NEAR(arc.center().x, 5.0, 1e-12);
  EXPECT_NEAR(arc.evalPoint(0.3).x, 5.0, 1e-12);
}

}  // namespace kvgigeometryrecordertest
