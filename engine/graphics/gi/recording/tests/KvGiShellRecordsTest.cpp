// Shells and meshes kept beyond their call, as metafile records and in the record stream, play
// back exactly the call a direct draw made: every edge, face and vertex attribute, field by field.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "KvGiGeometryRecorder.h"
#include "KvGiGeometryRecorderTraits.h"
#include "KvGiMetafileRecords.h"
#include "KvGiRasterImage.h"
#include "KvGiRecordInput.h"
#include "KvGiRecordingLog.h"

namespace kvgishellrecordstest {

using kvgi_recording_test::LogGeometry;

KvGiObjectId shellRecordsId(uint64_t n) {
  return reinterpret_cast<KvGiObjectId>(uintptr_t(n) * 16);
}

// A shell (rows 0) or a mesh with the arrays of a random choice of attributes. Each structure is
// given or not; a given one may carry no array at all.
struct ShellRecordsCase {
  int32_t rows = 0, columns = 0;
  std::vector<KvGePoint3d> vertices;
  std::vector<int32_t> faceList;
  int64_t edgeCount = 0, faceCount = 0;

  std::vector<int16_t> edgeColors, faceColors;
  std::vector<KvCmEntityColor> edgeTrueColors, faceTrueColors, vertexColors;
  std::vector<KvGiObjectId> edgeLayers, edgeLinetypes, faceLayers, faceMaterials;
  std::vector<intptr_t> edgeMarkers, faceMarkers;
  std::vector<uint8_t> edgeVisibility, faceVisibility;
  std::vector<KvGeVector3d> faceNormals, vertexNormals;
  std::vector<KvGiMapper> faceMappers;
  std::vector<KvCmTransparency> faceTransparencies;
  std::vector<KvGePoint2d> fillOrigins;
  std::vector<KvGeVector2d> fillDirections;
  std::vector<KvGePoint3d> mappingCoords;

  KvGiEdgeData edges;
  KvGiFaceData faces;
  KvGiVertexData vertexData;
  bool hasEdges = false, hasFaces = false, hasVertexData = false;

  const KvGiEdgeData* edgeData() const { return hasEdges ? &edges : nullptr; }
  const KvGiFaceData* faceData() const { return hasFaces ? &faces : nullptr; }
  const KvGiVertexData* vertexAttributes() const { return hasVertexData ? &vertexData : nullptr; }

  void drawInto(KvGiConveyorGeometry& g) const {
    if (rows > 0)
      g.meshProc(rows, columns, vertices.data(), edgeData(), faceData(), vertexAttributes());
    else
      g.shellProc(int32_t(vertices.size()), vertices.data(), int32_t(faceList.size()),
                  faceList.data(), edgeData(), faceData(), vertexAttributes());
  }
  std::unique_ptr<CBaseRecord> record() const {
    if (rows > 0)
      return std::make_unique<RecMesh>(rows, columns, vertices.data(), edgeData(), faceData(),
                                       vertexAttributes());
    return std::make_unique<RecShell>(int32_t(vertices.size()), vertices.data(),
                                      int32_t(faceList.size()), faceList.data(), edgeData(),
                                      faceData(), vertexAttributes());
  }
  // Overwrites every array the caller lent, as a caller reusing its buffers would.
  void scribble() {
    for (KvGePoint3d& p : vertices)
      p = KvGePoint3d(-7, -7, -7);
    for (size_t i = 1; i < faceList.size(); ++i)
      faceList[i] = 0;
    for (auto& v : edgeColors)
      v = -1;
    for (auto& v : faceColors)
      v = -1;
    for (auto* a : {&edgeTrueColors, &faceTrueColors, &vertexColors})
      for (auto& v : *a)
        v = KvCmEntityColor(0xC3000007u);
    for (auto* a : {&edgeLayers, &edgeLinetypes, &faceLayers, &faceMaterials})
      for (auto& v : *a)
        v = shellRecordsId(999);
    for (auto* a : {&edgeMarkers, &faceMarkers})
      for (auto& v : *a)
        v = -99;
    for (auto* a : {&edgeVisibility, &faceVisibility})
      for (auto& v : *a)
        v = 77;
    for (auto* a : {&faceNormals, &vertexNormals})
      for (auto& v : *a)
        v = KvGeVector3d(9, 9, 9);
    for (auto& v : faceMappers)
      v = KvGiMapper();
    for (auto& v : faceTransparencies)
      v = KvCmTransparency(0);
    for (auto& v : fillOrigins)
      v = KvGePoint2d(-5, -5);
    for (auto& v : fillDirections)
      v = KvGeVector2d(-5, -5);
    for (auto& v : mappingCoords)
      v = KvGePoint3d(-3, -3, -3);
    vertexData.orientation = 12345;
  }
};

// A seeded random case.
ShellRecordsCase shellRecordsRandomCase(std::mt19937& rng, bool mesh, int32_t size) {
  auto pick = [&](int32_t lo, int32_t hi) {
    return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
  };
  auto coin = [&] { return pick(0, 1) == 1; };
  auto real = [&] { return std::uniform_real_distribution<double>(-100.0, 100.0)(rng); };
  ShellRecordsCase c;
  int32_t vertexCount = 0;
  if (mesh) {
    c.rows = pick(2, size);
    c.columns = pick(2, size);
    vertexCount = c.rows * c.columns;
    c.edgeCount = int64_t(c.rows) * (c.columns - 1) + int64_t(c.columns) * (c.rows - 1);
    c.faceCount = int64_t(c.rows - 1) * (c.columns - 1);
  } else {
    vertexCount = pick(3, 3 * size);
    const int32_t loops = pick(1, size);
    for (int32_t l = 0; l < loops; ++l) {
      const int32_t n = pick(3, 6);
      // Holes follow a face; a list never starts with one here.
      const bool hole = l > 0 && pick(0, 3) == 0;
      c.faceList.push_back(hole ? -n : n);
      for (int32_t k = 0; k < n; ++k)
        c.faceList.push_back(pick(0, vertexCount - 1));
      c.edgeCount += n;
      c.faceCount += hole ? 0 : 1;
    }
  }
  for (int32_t i = 0; i < vertexCount; ++i)
    c.vertices.emplace_back(real(), real(), real());
  auto rgb = [&] {
    KvCmEntityColor col;
    col.assignRgb(uint8_t(pick(0, 255)), uint8_t(pick(0, 255)), uint8_t(pick(0, 255)));
    return col;
  };
  const auto e = size_t(c.edgeCount), f = size_t(c.faceCount), v = size_t(vertexCount);
  c.hasEdges = pick(0, 3) != 0;
  if (c.hasEdges) {
    if (coin()) {
      for (size_t i = 0; i < e; ++i)
        c.edgeColors.push_back(int16_t(pick(0, 256)));
      c.edges.setColors(c.edgeColors.data());
    }
    if (coin()) {
      for (size_t i = 0; i < e; ++i)
        c.edgeTrueColors.push_back(rgb());
      c.edges.setTrueColors(c.edgeTrueColors.data());
    }
    if (coin()) {
      for (size_t i = 0; i < e; ++i)
        c.edgeLayers.push_back(shellRecordsId(uint64_t(pick(1, 9))));
      c.edges.setLayers(c.edgeLayers.data());
    }
    if (coin()) {
      for (size_t i = 0; i < e; ++i)
        c.edgeLinetypes.push_back(shellRecordsId(uint64_t(pick(10, 19))));
      c.edges.setLinetypes(c.edgeLinetypes.data());
    }
    if (coin()) {
      for (size_t i = 0; i < e; ++i)
        c.edgeMarkers.push_back(intptr_t(pick(-5, 100000)));
      c.edges.setSelectionMarkers(c.edgeMarkers.data());
    }
    if (coin()) {
      for (size_t i = 0; i < e; ++i)
        c.edgeVisibility.push_back(uint8_t(pick(0, 2)));
      c.edges.setVisibility(c.edgeVisibility.data());
    }
  }
  c.hasFaces = pick(0, 3) != 0;
  if (c.hasFaces) {
    if (coin()) {
      for (size_t i = 0; i < f; ++i)
        c.faceColors.push_back(int16_t(pick(0, 256)));
      c.faces.colors = c.faceColors.data();
    }
    if (coin()) {
      for (size_t i = 0; i < f; ++i)
        c.faceTrueColors.push_back(rgb());
      c.faces.trueColors = c.faceTrueColors.data();
    }
    if (coin()) {
      for (size_t i = 0; i < f; ++i)
        c.faceLayers.push_back(shellRecordsId(uint64_t(pick(1, 9))));
      c.faces.layers = c.faceLayers.data();
    }
    if (coin()) {
      for (size_t i = 0; i < f; ++i)
        c.faceMarkers.push_back(intptr_t(pick(-5, 100000)));
      c.faces.selectionMarkers = c.faceMarkers.data();
    }
    if (coin()) {
      for (size_t i = 0; i < f; ++i)
        c.faceVisibility.push_back(uint8_t(pick(0, 1)));
      c.faces.visibility = c.faceVisibility.data();
    }
    if (coin()) {
      for (size_t i = 0; i < f; ++i)
        c.faceNormals.emplace_back(real(), real(), real());
      c.faces.normals = c.faceNormals.data();
    }
    if (coin()) {
      for (size_t i = 0; i < f; ++i)
        c.faceMaterials.push_back(shellRecordsId(uint64_t(pick(20, 29))));
      c.faces.materials = c.faceMaterials.data();
    }
    if (coin()) {
      for (size_t i = 0; i < f; ++i) {
        KvGiMapper m;
        m.projection = pick(1, 4);
        m.uTiling = pick(1, 3);
        m.vTiling = pick(1, 3);
        m.autoTransform = pick(1, 4);
        for (auto& row : m.transform.entry)
          for (double& x : row)
            x = real();
        c.faceMappers.push_back(m);
      }
      c.faces.mappers = c.faceMappers.data();
    }
    if (coin()) {
      for (size_t i = 0; i < f; ++i)
        c.faceTransparencies.emplace_back(0x02000000u | uint32_t(pick(0, 255)));
      c.faces.transparencies = c.faceTransparencies.data();
    }
    if (coin()) {
      for (size_t i = 0; i < f; ++i) {
        c.fillOrigins.emplace_back(real(), real());
        c.fillDirections.emplace_back(real(), real());
      }
      c.faces.fillOrigins = c.fillOrigins.data();
      c.faces.fillDirections = c.fillDirections.data();
    }
  }
  c.hasVertexData = pick(0, 3) != 0;
  if (c.hasVertexData) {
    // The record stream keeps the orientation in 16 bits.
    c.vertexData.orientation = pick(-2, 2);
    if (coin()) {
      for (size_t i = 0; i < v; ++i)
        c.vertexNormals.emplace_back(real(), real(), real());
      c.vertexData.normals = c.vertexNormals.data();
    }
    if (coin()) {
      for (size_t i = 0; i < v; ++i)
        c.vertexColors.push_back(rgb());
      c.vertexData.trueColors = c.vertexColors.data();
    }
    if (coin()) {
      for (size_t i = 0; i < v; ++i)
        c.mappingCoords.emplace_back(real(), real(), real());
      c.vertexData.mappingCoords = c.mappingCoords.data();
    }
  }
  return c;
}

std::vector<ShellRecordsCase> shellRecordsCases(uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<ShellRecordsCase> cases;
  // Small primitives, and large ones whose arrays cross the stream's 4096-byte pages.
  for (int i = 0; i < 120; ++i)
    cases.push_back(shellRecordsRandomCase(rng, i % 3 == 0, i % 10 == 9 ? 60 : 5));
  return cases;
}

std::vector<std::string> shellRecordsDirect(const std::vector<ShellRecordsCase>& cases) {
  std::vector<std::string> log;
  LogGeometry direct(log);
  for (const ShellRecordsCase& c : cases)
    c.drawInto(direct);
  return log;
}

TEST(KvGiShellRecords, MetafileRecordsPlayWhatTheDirectDrawGave) {
  std::vector<ShellRecordsCase> cases = shellRecordsCases(20270101);
  const std::vector<std::string> expected = shellRecordsDirect(cases);
  std::vector<std::unique_ptr<CBaseRecord>> records;
  for (const ShellRecordsCase& c : cases)
    records.push_back(c.record());
  // The records hold their own copies: the caller's arrays may change after the call.
  for (ShellRecordsCase& c : cases)
    c.scribble();
  ASSERT_NE(shellRecordsDirect(cases), expected);
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<std::string> played;
    LogGeometry g(played);
    for (const auto& r : records)
      r->play(g, nullptr);
    ASSERT_EQ(played.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
      EXPECT_EQ(played[i], expected[i]) << "case " << i;
  }
}

TEST(KvGiShellRecords, MetafileRecordsReportTheirMemoryFigures) {
  const std::vector<ShellRecordsCase> cases = shellRecordsCases(77);
  for (const ShellRecordsCase& c : cases) {
    const uint64_t v = c.vertices.size(), e = uint64_t(c.edgeCount), f = uint64_t(c.faceCount);
    const uint64_t want = c.rows > 0
                              ? 92 + 24 * e + 44 * f + 40 * v
                              : 100 + 40 * v + 4 * uint64_t(c.faceList.size()) + 44 * f + 24 * e;
    EXPECT_EQ(c.record()->memoryUsage(), want);
  }
}

TEST(KvGiShellRecords, RecordStreamReplaysWhatTheDirectDrawGave) {
  const std::vector<ShellRecordsCase> cases = shellRecordsCases(4242);
  const std::vector<std::string> expected = shellRecordsDirect(cases);
  KvGiGeometryRecorder recorder;
  for (const ShellRecordsCase& c : cases)
    c.drawInto(recorder);
  const auto end = uint32_t(recorder.size());
  {
    std::vector<std::string> played;
    LogGeometry g(played);
    recorder.toStart();
    KvGiGeometryRecorderReader reader(&recorder, &g);
    EXPECT_EQ(reader.replay(end), end);
    EXPECT_EQ(played, expected);
  }
  // The traits reader with one array set for all records: what one record left in the set's
  // holder never reaches the next.
  for (KvGiArraySet* arrays : {static_cast<KvGiArraySet*>(nullptr), new KvGiArraySet}) {
    std::unique_ptr<KvGiArraySet> owned(arrays);
    std::vector<std::string> played;
    LogGeometry g(played);
    KvGiGeometryRecorderTraitsReader reader(&recorder, &g, nullptr, nullptr, arrays);
    EXPECT_EQ(reader.replay(end), end);
    EXPECT_EQ(played, expected);
  }
}

TEST(KvGiShellRecords, EmptyPartsAndMissingDataKeepTheirNulls) {
  const KvGePoint3d p[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const int32_t quad[5] = {4, 0, 1, 2, 3};
  const KvGiEdgeData bareEdges;
  const KvGiFaceData bareFaces;
  KvGiVertexData bareVertices;
  bareVertices.orientation = -1;
  auto play = [](const CBaseRecord& r) {
    std::vector<std::string> played;
    LogGeometry g(played);
    r.play(g, nullptr);
    EXPECT_EQ(played.size(), 1u);
    return played.empty() ? std::string() : played[0];
  };
  // Structures without arrays stay structures without arrays.
  {
    std::vector<std::string> direct;
    LogGeometry g(direct);
    g.shellProc(4, p, 5, quad, &bareEdges, &bareFaces, &bareVertices);
    EXPECT_EQ(play(RecShell(4, p, 5, quad, &bareEdges, &bareFaces, &bareVertices)), direct[0]);
  }
  // No edges or faces to hold: the structures become none; the vertices keep theirs.
  const std::string noList =
      play(RecShell(4, p, 0, nullptr, &bareEdges, &bareFaces, &bareVertices));
  EXPECT_NE(noList.find(" noedges nofaces -1 none none none"), std::string::npos) << noList;
  const std::string noVertices =
      play(RecShell(0, nullptr, 0, nullptr, &bareEdges, &bareFaces, &bareVertices));
  EXPECT_NE(noVertices.find(" noedges nofaces novertices"), std::string::npos) << noVertices;
  // A mesh of one row has row edges but no faces.
  const std::string oneRow = play(RecMesh(1, 4, p, &bareEdges, &bareFaces, nullptr));
  EXPECT_NE(oneRow.find(" none none none none none none nofaces novertices"), std::string::npos)
      << oneRow;
}

TEST(KvGiShellRecords, AFaceListRunningPastItsEndKeepsNoAttributes) {
  // The loop claims 9 vertices of a list of 4 integers: the edge and face counts it implies
  // would read past the caller's three-element arrays.
  const KvGePoint3d p[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const int32_t bad[4] = {9, 0, 1, 2};
  const int16_t colors[3] = {1, 2, 3};
  KvGiEdgeData edges;
  edges.setColors(colors);
  KvGiFaceData faces;
  faces.colors = colors;
  RecShell shell(3, p, 4, bad, &edges, &faces, nullptr);
  EXPECT_EQ(shell.memoryUsage(), 100u + 40 * 3 + 4 * 4);
  std::vector<std::string> played;
  LogGeometry g(played);
  shell.play(g, nullptr);
  ASSERT_EQ(played.size(), 1u);
  EXPECT_NE(played[0].find("noedges nofaces novertices"), std::string::npos) << played[0];
}

// The faces' hatch placement travels in the face block under presence bits 0x200 (origins) and
// 0x400 (directions), after every other array, 16 bytes per face each.
TEST(KvGiShellRecords, TheFaceBlockCarriesTheHatchPlacementLast) {
  const KvGePoint3d p[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const int32_t triangle[4] = {3, 0, 1, 2};
  const uint8_t visibility[1] = {1};
  const KvGePoint2d origin(2.5, -4);
  const KvGeVector2d direction(0.25, 8);
  KvGiFaceData faces;
  faces.visibility = visibility;
  faces.fillOrigins = &origin;
  faces.fillDirections = &direction;
  KvGiGeometryRecorder recorder;
  recorder.shellProc(3, p, 4, triangle, nullptr, &faces, nullptr);
  // opcode, vertex count, vertices, list size, list, edge count 0, face count, bits, visibility,
  // origin, direction, vertex count 0.
  const uint64_t blockAt = 4 + 4 + 72 + 4 + 16 + 4;
  ASSERT_EQ(recorder.size(), blockAt + 4 + 2 + 1 + 16 + 16 + 4);
  std::vector<uint8_t> bytes(size_t(recorder.size()));
  recorder.toStart();
  recorder.readBytes(bytes.data(), uint32_t(bytes.size()));
  int32_t count = 0;
  uint16_t bits = 0;
  double placed[4] = {};
  std::memcpy(&count, bytes.data() + blockAt, 4);
  std::memcpy(&bits, bytes.data() + blockAt + 4, 2);
  std::memcpy(placed, bytes.data() + blockAt + 7, 32);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(bits, 0x620);
  EXPECT_EQ(bytes[size_t(blockAt + 6)], 1);
  EXPECT_EQ(placed[0], 2.5);
  EXPECT_EQ(placed[1], -4.0);
  EXPECT_EQ(placed[2], 0.25);
  EXPECT_EQ(placed[3], 8.0);
}

}  // namespace kvgishellrecordstest
