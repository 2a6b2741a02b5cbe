// Real entities drawn through the base vectorizer into the hidden-line remover: a LINE passing
// under a SOLID with thickness comes out in its known visible and hidden pieces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvGiBaseVectorizer.h"
#include "KvGiContextForDbDatabase.h"
#include "KvGiConveyorClasses.h"
#include "KvGiDbDrawingFixture.h"
#include "KvGiHLRemoverImpl.h"
#include "KvGiModelToViewProcImpl.h"

namespace kvgihiddenlinedrawingtest {
namespace {

// A LINE at z 0 across the plan of a SOLID whose base lies at elevation 1 with thickness 2, so
// its top face (z 3) is nearer to a viewer looking down z than the line; a second LINE on top.
const std::string kDrawing = kvgiR12Drawing(
    "0\nLINE\n8\n0\n10\n-5\n20\n5\n30\n0\n11\n15\n21\n5\n31\n0\n"
    "0\nSOLID\n8\n0\n39\n2\n10\n0\n20\n0\n30\n1\n11\n10\n21\n0\n31\n1\n"
    "12\n0\n22\n10\n32\n1\n13\n10\n23\n10\n33\n1\n"
    "0\nLINE\n8\n0\n10\n-5\n20\n7\n30\n4\n11\n15\n21\n7\n31\n4\n");

using Pieces = std::vector<std::pair<KvGePoint3d, KvGePoint3d>>;

Pieces pairs(const KvArray<KvGePoint3d>& points) {
  Pieces out;
  for (int32_t i = 0; i + 1 < points.length(); i += 2) out.emplace_back(points[i], points[i + 1]);
  return out;
}

void expectPieces(const Pieces& got, const Pieces& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_LT(got[i].first.distanceTo(want[i].first), 1e-9) << i;
    EXPECT_LT(got[i].second.distanceTo(want[i].second), 1e-9) << i;
  }
}

class HiddenLineDrawingTest : public KvGiDbPipelineFixture {};

TEST_F(HiddenLineDrawingTest, ALineUnderASolidWithThicknessLosesTheCoveredStretch) {
  const KvSmartPtr<KvDbDatabase> db = read(kDrawing);
  const auto entities = modelSpace(db.get());
  ASSERT_EQ(entities.size(), 3u);
  KvGiDbDrawingSession<> session(db.get(), true);
  KvGiBaseVectorizer& v = session.vectorizer;
  KvSmartPtr<KvGiHLRemoverImpl> remover = KvRxObjectImpl<KvGiHLRemoverImpl>::createObject();
  remover->setDeviation(kvgiUniformDeviations(0.0));
  remover->setDrawHidden(true);
  remover->enable(true);
  remover->inputSide().attachSource(v.outputFace());
  v.beginDrawing();
  remover->setDrawContext(&v);
  // Each entity's lines are collected under its own key.
  for (uint32_t i = 0; i < entities.size(); ++i) {
    KvArray<uint32_t> key;
    key.pushBack(i + 1);
    remover->setGroupKey(key);
    v.drawNested(entities[i].get());
  }
  v.endDrawing();
  remover->process();
  uint32_t count = 0;
  KvSmartPtr<KvGiHLRemoverImpl::DataIterator> it = remover->results(&count);
  std::vector<const KvGiHLRemoverImpl::Entry*> byKey[4];
  while (const KvGiHLRemoverImpl::Entry* e = it->next()) {
    KvArray<uint32_t> key;
    it->groupKey(key);
    ASSERT_EQ(key.length(), 1);
    ASSERT_LE(key[0], 3u);
    byKey[key[0]].push_back(e);
  }
  ASSERT_EQ(byKey[1].size(), 1u) << "the first LINE";
  expectPieces(pairs(byKey[1][0]->visible), {{{-5, 5, 0}, {0, 5, 0}}, {{10, 5, 0}, {15, 5, 0}}});
  expectPieces(pairs(byKey[1][0]->points), {{{0, 5, 0}, {10, 5, 0}}});
  ASSERT_EQ(byKey[3].size(), 1u) << "the LINE above the solid";
  expectPieces(pairs(byKey[3][0]->visible), {{{-5, 7, 4}, {15, 7, 4}}});
  EXPECT_TRUE(byKey[3][0]->points.isEmpty());
  EXPECT_FALSE(byKey[2].empty()) << "the solid's own edges are lines too";
  remover->inputSide().detachSource(v.outputFace());
}

}  // namespace
}  // namespace kvgihiddenlinedrawingtest
