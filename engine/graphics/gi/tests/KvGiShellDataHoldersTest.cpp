#include "KvGiShellDataHolders.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "KvCmEntityColor.h"
#include "KvError.h"
#include "KvGeVector3d.h"

namespace kvgishelldataholderstest {
namespace {

const int16_t kHolderMaskMark16 = 0;
const uint8_t kHolderMaskMark8 = 0;

KvGiEdgeDataHolder filledEdges() {
  KvGiEdgeDataHolder h;
  h.colors = {1, 2, 3};
  h.trueColors = {KvCmEntityColor(0xC2FF0000), KvCmEntityColor(0xC200FF00),
                  KvCmEntityColor(0xC20000FF)};
  h.selectionMarkers = {7, 8, 9};
  h.visibility = {1, 0, 2};
  return h;
}

TEST(KvGiShellDataHolders, EdgeHolderExposesWhatTheMaskSelects) {
  struct Case {
    const char* name;
    bool mask, colors, visibility;
    // Which members end up exposed.
    bool colorsOut, trueColorsOut, markersOut, visibilityOut;
  };
  const Case cases[] = {
      {"no mask selects all", false, false, false, true, true, true, true},
      {"colours and visibility", true, true, true, true, false, false, true},
      {"visibility alone", true, false, true, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvGiEdgeDataHolder h = filledEdges();
    KvGiShellEdgeData mask;
    if (c.colors) mask.setColors(&kHolderMaskMark16);
    if (c.visibility) mask.setVisibility(&kHolderMaskMark8);
    h.expose(c.mask ? &mask : nullptr);
    EXPECT_EQ(h.data.colors() == h.colors.data(), c.colorsOut);
    EXPECT_EQ(h.data.trueColors() == h.trueColors.data(), c.trueColorsOut);
    EXPECT_EQ(h.data.selectionMarkers() == h.selectionMarkers.data(), c.markersOut);
    EXPECT_EQ(h.data.visibility() == h.visibility.data(), c.visibilityOut);
    // Arrays never filled stay absent.
    EXPECT_EQ(h.data.layers(), nullptr);
    EXPECT_EQ(h.data.linetypes(), nullptr);
    if (c.visibilityOut) EXPECT_EQ(h.data.visibility()[2], 2);
  }
}

TEST(KvGiShellDataHolders, ReserveAndClearTouchOnlyTheSelectedArrays) {
  KvGiEdgeDataHolder h = filledEdges();
  KvGiShellEdgeData mask;
  mask.setColors(&kHolderMaskMark16);
  h.reserve(&mask, 100);
  EXPECT_GE(h.colors.physicalLength(), 100);
  EXPECT_LT(h.visibility.physicalLength(), 100);
  h.clear(&mask);
  EXPECT_TRUE(h.colors.isEmpty());
  EXPECT_EQ(h.visibility.length(), 3);
  EXPECT_EQ(h.trueColors.length(), 3);
  h.expose(nullptr);
  EXPECT_EQ(h.data.colors(), nullptr);  // emptied: exposed as absent
  h.clear(nullptr);
  EXPECT_TRUE(h.visibility.isEmpty() && h.trueColors.isEmpty() && h.selectionMarkers.isEmpty());
}

TEST(KvGiShellDataHolders, FaceHolderHoldsNineArraysAndNeverTheFillPlacement) {
  KvGiFaceDataHolder h;
  h.normals = {KvGeVector3d(0, 0, 1), KvGeVector3d(0, 1, 0)};
  h.materials = {nullptr, nullptr};
  KvGiMapper mapper;
  mapper.projection = 3;
  h.mappers = {mapper, mapper};
  h.transparencies = {KvCmTransparency(0), KvCmTransparency(0)};
  const KvGePoint2d origin(1, 2);
  h.data.fillOrigins = &origin;  // not the holder's: left as it is
  KvGiFaceData mask;
  const KvGeVector3d someNormal;
  mask.normals = &someNormal;
  h.expose(&mask);
  EXPECT_EQ(h.data.normals, h.normals.data());
  EXPECT_EQ(h.data.mappers, nullptr);
  h.expose(nullptr);
  EXPECT_EQ(h.data.mappers, h.mappers.data());
  EXPECT_EQ(h.data.mappers[1].projection, 3);
  EXPECT_EQ(h.data.transparencies, h.transparencies.data());
  EXPECT_EQ(h.data.colors, nullptr);
  EXPECT_EQ(h.data.fillOrigins, &origin);
  EXPECT_EQ(h.data.fillDirections, nullptr);
}

TEST(KvGiShellDataHolders, ShellHolderExposesOnlyTheGivenParts) {
  KvGiShellDataHolder h;
  h.vertices = {KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0), KvGePoint3d(0, 1, 0)};
  h.faceList = {3, 0, 1, 2};
  h.faces.visibility = {1};
  h.edges.visibility = {1, 1, 0};
  h.vertexNormals = {KvGeVector3d(0, 0, 1), KvGeVector3d(0, 0, 1), KvGeVector3d(0, 0, 1)};
  KvGiFaceData faceMask;
  faceMask.visibility = &kHolderMaskMark8;
  KvGiShellVertexData vertexMask;
  const KvGeVector3d someNormal;
  vertexMask.normals = &someNormal;
  h.expose(nullptr, &faceMask, &vertexMask);
  EXPECT_EQ(h.vertexList, h.vertices.data());
  EXPECT_EQ(h.faceListData, h.faceList.data());
  EXPECT_EQ(h.edgeData, nullptr);
  ASSERT_EQ(h.faceData, &h.faces.data);
  EXPECT_EQ(h.faceData->visibility[0], 1);
  ASSERT_EQ(h.vertexData, &h.vertexAttributes);
  EXPECT_EQ(h.vertexData->normals, h.vertexNormals.data());
  EXPECT_EQ(h.vertexData->trueColors, nullptr);

  h.reserve(nullptr, nullptr, &vertexMask, 50, 60, 0, 0);
  EXPECT_GE(h.vertices.physicalLength(), 50);
  EXPECT_GE(h.faceList.physicalLength(), 60);
  EXPECT_GE(h.vertexNormals.physicalLength(), 50);

  // Clearing always empties vertices and face list; attributes only as masked.
  h.clear(nullptr, nullptr, nullptr);
  EXPECT_TRUE(h.vertices.isEmpty());
  EXPECT_TRUE(h.faceList.isEmpty());
  EXPECT_EQ(h.edges.visibility.length(), 3);
  EXPECT_EQ(h.vertexNormals.length(), 3);
  h.clear(nullptr, &faceMask, &vertexMask);
  EXPECT_TRUE(h.faces.visibility.isEmpty());
  EXPECT_TRUE(h.vertexNormals.isEmpty());
  h.expose(nullptr, nullptr, nullptr);
  EXPECT_EQ(h.vertexList, nullptr);
  EXPECT_EQ(h.faceData, nullptr);
  EXPECT_EQ(h.vertexData, nullptr);
}

TEST(KvGiShellDataHolders, CopiedShellDataLivesInTheHolderAndKeepsItsNulls) {
  const KvGePoint3d vertices[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const int32_t faceList[5] = {4, 0, 1, 2, 3};
  const int16_t edgeColors[4] = {5, 6, 7, 8};
  const uint8_t faceVisibility[1] = {0};
  const KvGePoint2d origin(3, 4);
  const KvCmEntityColor vertexColors[4] = {
      KvCmEntityColor(0xC2010203), KvCmEntityColor(0xC2040506), KvCmEntityColor(0xC2070809),
      KvCmEntityColor(0xC20A0B0C)};
  KvGiShellEdgeData edges;
  edges.setColors(edgeColors);
  KvGiFaceData faces;
  faces.visibility = faceVisibility;
  faces.fillOrigins = &origin;
  KvGiShellVertexData vertexData;
  vertexData.trueColors = vertexColors;
  vertexData.orientation = -1;
  KvGiShellDataCounts counts;
  counts.vertexCount = 4;
  counts.faceListSize = 5;
  counts.edgeCount = 4;
  counts.faceCount = 1;

  KvGiShellDataHolder h;
  kvgiCopyShellData(h, counts, vertices, faceList, &edges, &faces, &vertexData);
  ASSERT_NE(h.vertexList, nullptr);
  EXPECT_NE(h.vertexList, vertices);
  EXPECT_EQ(h.vertexList, h.vertices.data());
  EXPECT_EQ(h.vertexList[2], vertices[2]);
  ASSERT_EQ(h.faceListData, h.faceList.data());
  for (int i = 0; i < 5; ++i) EXPECT_EQ(h.faceListData[i], faceList[i]);
  ASSERT_EQ(h.edgeData, &h.edges.data);
  ASSERT_EQ(h.edgeData->colors(), h.edges.colors.data());
  EXPECT_EQ(h.edgeData->colors()[3], 8);
  EXPECT_EQ(h.edgeData->visibility(), nullptr);
  ASSERT_EQ(h.faceData, &h.faces.data);
  ASSERT_EQ(h.faceData->visibility, h.faces.visibility.data());
  EXPECT_EQ(h.faceData->visibility[0], 0);
  EXPECT_EQ(h.faceData->colors, nullptr);
  EXPECT_EQ(h.faceData->fillOrigins, nullptr);
  ASSERT_EQ(h.vertexData, &h.vertexAttributes);
  EXPECT_EQ(h.vertexData->orientation, -1);
  ASSERT_EQ(h.vertexData->trueColors, h.vertexColors.data());
  EXPECT_EQ(h.vertexData->trueColors[3].color(), 0xC20A0B0Cu);
  EXPECT_EQ(h.vertexData->normals, nullptr);

  // Copied again without edge data and with no faces to hold: those pointers become null and
  // nothing of the first copy shows through.
  counts.faceCount = 0;
  kvgiCopyShellData(h, counts, vertices, faceList, nullptr, &faces, nullptr);
  EXPECT_EQ(h.edgeData, nullptr);
  EXPECT_EQ(h.faceData, nullptr);
  EXPECT_EQ(h.vertexData, nullptr);
  EXPECT_EQ(h.vertices.length(), 4);
}

TEST(KvGiShellDataHolders, ACopyLongerThanAnArrayHoldsIsRefusedBeforeReading) {
  KvArray<uint8_t> held = {1, 2};
  const uint8_t one = 9;
  // The count is not read through: only one byte lies behind the pointer.
  EXPECT_THROW(kvgiCopyRecordArray(held, &one, int64_t(INT32_MAX) + 1), KvError);
  kvgiCopyRecordArray(held, &one, 1);
  ASSERT_EQ(held.length(), 1);
  EXPECT_EQ(held[0], 9);
  kvgiCopyRecordArray(held, static_cast<const uint8_t*>(nullptr), 5);
  EXPECT_TRUE(held.isEmpty());
}

}  // namespace
}  // namespace kvgishelldataholderstest
