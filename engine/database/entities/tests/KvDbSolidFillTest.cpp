// When a SOLID is drawn filled: the fill type and draw flags its shells carry, and the draw
// flags it hands back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "KvDbBlockTableRecord.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbPoint.h"
#include "KvDbRecordingDraw.h"
#include "KvDbSolid.h"
#include "KvGiGeometrySimplifier.h"

namespace kvdbsolidfilltest {

namespace {

using SolidFill = KvDbEntitiesTest;
using Corners = std::vector<KvGePoint3d>;

// Flags the caller had set before the solid is drawn; they must be there again afterwards.
constexpr uint32_t kCallerFlags = 0x4;
constexpr uint32_t kFacesFlag = KvGiGeometrySimplifier::kDrawFacesInWireframe;
constexpr uint32_t kByTypeFlag = KvGiGeometrySimplifier::kDrawFillByType;

const Corners kSquare = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
const Corners kTriangle = {{0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {0, 0, 0}};
const Corners kBowTie = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

// Face-list entries of one face of each size.
size_t faceListSize(const std::vector<int32_t>& faceSizes) {
  size_t size = 0;
  for (int32_t n : faceSizes)
    size += size_t(n) + 1;
  return size;
}

enum class Place { kNoDrawing, kModelSpace, kBlock };

TEST_F(SolidFill, FilledWhenSeenAlongItsNormalOrInsideADimensionBlock) {
  const double r = 1.0 / std::sqrt(2.0);
  const struct {
    const char* name;
    Place place;
    const char16_t* block;
    bool fillMode;
    Corners corners;
    KvGeVector3d normal;
    KvGeVector3d view;
    double thickness;
    std::vector<int32_t> fillTypes;  // one per shell drawn
    uint32_t addedFlags;
    std::vector<size_t> faceLists;  // the face-list size of each shell
  } kCases[] = {
      {"no drawing, plan view",
       Place::kNoDrawing,
       nullptr,
       true,
       kSquare,
       {0, 0, 1},
       {0, 0, 1},
       0,
       {1},
       kFacesFlag,
       {faceListSize({4})}},
      {"no drawing, oblique view",
       Place::kNoDrawing,
       nullptr,
       true,
       kSquare,
       {0, 0, 1},
       {0, 1, 1},
       0,
       {2},
       0,
       {faceListSize({4})}},
      {"model space, view against the normal",
       Place::kModelSpace,
       nullptr,
       true,
       kSquare,
       {0, 0, 1},
       {0, 0, -3},
       0,
       {1},
       kFacesFlag,
       {faceListSize({4})}},
      {"tilted normal seen along it",
       Place::kModelSpace,
       nullptr,
       true,
       kSquare,
       {0, r, r},
       {0, 2, 2},
       0,
       {1},
       kFacesFlag,
       {faceListSize({4})}},
      {"tilted normal seen from above",
       Place::kModelSpace,
       nullptr,
       true,
       kSquare,
       {0, r, r},
       {0, 0, 1},
       0,
       {2},
       0,
       {faceListSize({4})}},
      {"model space, FILLMODE off",
       Place::kModelSpace,
       nullptr,
       false,
       kSquare,
       {0, 0, 1},
       {0, 0, 1},
       0,
       {2},
       0,
       {faceListSize({4})}},
      {"dimension block, oblique view",
       Place::kBlock,
       u"*D7",
       true,
       kSquare,
       {0, 0, 1},
       {1, 0, 0},
       0,
       {1},
       kFacesFlag | kByTypeFlag,
       {faceListSize({4})}},
      {"dimension block named in lower case",
       Place::kBlock,
       u"*d7",
       true,
       kSquare,
       {0, 0, 1},
       {1, 0, 0},
       0,
       {1},
       kFacesFlag | kByTypeFlag,
       {faceListSize({4})}},
      {"dimension block, FILLMODE off",
       Place::kBlock,
       u"*D7",
       false,
       kSquare,
       {0, 0, 1},
       {0, 0, 1},
       0,
       {2},
       0,
       {faceListSize({4})}},
      {"other anonymous block, oblique view",
       Place::kBlock,
       u"*U3",
       true,
       kSquare,
       {0, 0, 1},
       {1, 0, 0},
       0,
       {2},
       0,
       {faceListSize({4})}},
      {"named block, plan view",
       Place::kBlock,
       u"DOOR",
       true,
       kSquare,
       {0, 0, 1},
       {0, 0, 1},
       0,
       {1},
       kFacesFlag,
       {faceListSize({4})}},
      // Extruded: the bottom alone filled, then the whole shell unfilled.
      {"extruded square, plan view",
       Place::kModelSpace,
       nullptr,
       true,
       kSquare,
       {0, 0, 1},
       {0, 0, 1},
       2,
       {1, 2},
       kFacesFlag,
       {faceListSize({4}), faceListSize({4, 4, 4, 4, 4, 4})}},
      {"extruded triangle, plan view",
       Place::kModelSpace,
       nullptr,
       true,
       kTriangle,
       {0, 0, 1},
       {0, 0, 1},
       2,
       {1, 2},
       kFacesFlag,
       {faceListSize({3}), faceListSize({3, 4, 4, 3})}},
      {"extruded bow tie, plan view",
       Place::kModelSpace,
       nullptr,
       true,
       kBowTie,
       {0, 0, 1},
       {0, 0, 1},
       2,
       {1, 2},
       kFacesFlag,
       {faceListSize({3, 3}), faceListSize({3, 3, 4, 4, 4, 4, 4, 4, 3, 3})}},
      {"extruded square in a dimension block",
       Place::kBlock,
       u"*D2",
       true,
       kSquare,
       {0, 0, 1},
       {1, 0, 0},
       -1,
       {1, 2},
       kFacesFlag | kByTypeFlag,
       {faceListSize({4}), faceListSize({4, 4, 4, 4, 4, 4})}},
      {"extruded square, oblique view",
       Place::kModelSpace,
       nullptr,
       true,
       kSquare,
       {0, 0, 1},
       {1, 1, 0},
       2,
       {2},
       0,
       {faceListSize({4, 4, 4, 4, 4, 4})}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    database->assignFILLMODE(c.fillMode);
    auto made = KvDbSolid::createInstance();
    for (int i = 0; i < 4; ++i)
      made->putPointAt(i, c.corners[size_t(i)]);
    made->putNormal(c.normal);
    made->putThickness(c.thickness);
    KvSmartPtr<KvDbSolid> solid = made;
    if (c.place != Place::kNoDrawing) {
      KvDbObjectId owner = drawing->modelSpace;
      if (c.place == Place::kBlock) {
        const auto block = KvDbBlockTableRecord::createInstance();
        block->recordImpl()->assignName(KvString(c.block));
        owner = database->addObject(block.get());
      }
      const KvDbObjectId id = database->addObject(made.get(), owner);
      made = nullptr;
      solid = KvDbSolid::cast(id.openOrThrow().get());
    }
    KvRecordingViewportDraw draw(KvDbPoint::kStandardDisplay);
    draw.setViewDirection(c.view);
    draw.recordedTraits().assignDrawFlags(kCallerFlags);
    solid->drawViewport(&draw);

    const auto& shells = draw.primitives();
    ASSERT_EQ(shells.size(), c.fillTypes.size());
    for (size_t i = 0; i < shells.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(shells[i].kind, "shell");
      EXPECT_EQ(shells[i].fillType, c.fillTypes[i]);
      // Only the filled drawing carries the added flags; the unfilled shell of an extruded
      // solid is drawn with the caller's.
      EXPECT_EQ(shells[i].drawFlags, kCallerFlags | (c.fillTypes[i] == 1 ? c.addedFlags : 0u));
      EXPECT_EQ(shells[i].faces.size(), c.faceLists[i]);
    }
    // The filled bottom is the head of the whole shell: same vertices, leading faces and edges.
    if (shells.size() == 2) {
      const auto& bottom = shells[0];
      const auto& whole = shells[1];
      ASSERT_LE(bottom.faces.size(), whole.faces.size());
      // Each bottom face names the same points as the face it leads in the whole shell, and the
      // bottom keeps only the points it uses.
      std::vector<bool> used(bottom.points.size(), false);
      for (size_t at = 0; at < bottom.faces.size(); at += size_t(bottom.faces[at]) + 1) {
        ASSERT_EQ(bottom.faces[at], whole.faces[at]);
        for (size_t k = 1; k <= size_t(bottom.faces[at]); ++k) {
          const size_t mine = size_t(bottom.faces[at + k]);
          ASSERT_LT(mine, bottom.points.size());
          used[mine] = true;
          EXPECT_TRUE(bottom.points[mine].isEqualTo(whole.points[size_t(whole.faces[at + k])]));
        }
      }
      EXPECT_EQ(std::count(used.begin(), used.end(), false), 0);
      const size_t edges =
          bottom.faces.size() - (c.fillTypes.size() == 2 && c.faceLists[0] == 8 ? 2 : 1);
      ASSERT_GE(bottom.edgeMarkers.size(), edges);
      EXPECT_TRUE(std::equal(bottom.edgeMarkers.begin(), bottom.edgeMarkers.begin() + long(edges),
                             whole.edgeMarkers.begin()));
    }
    EXPECT_EQ(draw.recordedTraits().drawFlags, kCallerFlags);
    // Inside a drawing the solid draws with the drawing's "Continuous" linetype.
    EXPECT_EQ(draw.recordedTraits().lineTypeSet, c.place != Place::kNoDrawing);
    if (c.place != Place::kNoDrawing)
      EXPECT_EQ(draw.recordedTraits().lineType, drawing->continuous.stub());
  }
}

}  // namespace

}  // namespace kvdbsolidfilltest
