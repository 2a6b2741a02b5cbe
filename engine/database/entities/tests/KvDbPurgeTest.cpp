#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "KvDbDimStyleTestSupport.h"
#include "KvDbGraph.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLine.h"

namespace kvdbpurgetest {

namespace {

class PurgeTest : public KvDbDimStyleTest {
 protected:
  KvDbObjectId addLayer(const KvChar* name) {
    return addRecord(database->layerTableId(), KvDbLayerTableRecord::createInstance().get(), name);
  }
  KvDbObjectId addLine(KvDbObjectId layer) {
    const KvSmartPtr<KvDbLine> line(new KvDbLine(), kvAdopt);
    const auto space = KvSmartPtr<KvDbBlockTableRecord>::fromObject(
        database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
    const KvDbObjectId id = space->addEntity(line.get());
    EXPECT_EQ(line->putLayerId(layer), eOk);
    return id;
  }
  KvDbObjectId textStyle(const KvChar* name) { return recordOf(database->textStyleTableId(), name); }
  KvDbObjectId addDimStyle(const KvChar* name, KvDbObjectId textStyleId) {
    const KvDbDimStyleTableRecordPtr style = KvDbDimStyleTableRecord::createInstance();
    KvDbDimVarSet vars;
    vars.dimtxsty = textStyleId;
    style->storeDimVars(vars);
    return addRecord(database->dimStyleTableId(), style.get(), name);
  }
  static std::vector<KvDbObjectId> idsOf(const KvArray<KvDbObjectId>& ids) {
    return std::vector<KvDbObjectId>(ids.begin(), ids.end());
  }
  static KvSmartPtr<KvDbObjectIdGraphNode> nodeFor(KvDbObjectId id) {
    const KvSmartPtr<KvDbObjectIdGraphNode> node = KvDbObjectIdGraphNode::createInstance();
    node->setObjectId(id);
    return node;
  }
  static std::vector<KvDbObjectId> graphIds(const KvDbGraph& graph) {
    std::vector<KvDbObjectId> out;
    for (int32_t i = 0; i < graph.nodeCount(); ++i)
      out.push_back(static_cast<KvDbObjectIdGraphNode*>(graph.nodeAt(i))->objectId());
    return out;
  }
};

}  // namespace

TEST_F(PurgeTest, PurgeIdsKeepsOnlyWhatNothingRefersTo) {
  const KvDbObjectId unused = addLayer(u"Unused");
  const KvDbObjectId drawn = addLayer(u"Drawn");
  addLine(drawn);
  const KvDbObjectId current = addLayer(u"Current");
  database->assignCLAYER(current);
  const KvDbObjectId layerZero = recordOf(database->layerTableId(), u"0");
  const KvDbObjectId standard = textStyle(u"Standard");

  KvArray<KvDbObjectId> ids;
  for (KvDbObjectId id : {unused, drawn, current, layerZero, standard}) ids.pushBack(id);
  EXPECT_EQ(database->purgeIds(ids), eOk);
  // The current layer is held by the header's hard pointer, "Drawn" by its line's, "Standard"
  // by the header's TEXTSTYLE; layer "0" by the default dimension style's records and the
  // layouts' viewports is not guaranteed, so it is not asked about.
  std::vector<KvDbObjectId> kept = idsOf(ids);
  EXPECT_NE(std::find(kept.begin(), kept.end(), unused), kept.end());
  EXPECT_EQ(std::find(kept.begin(), kept.end(), drawn), kept.end());
  EXPECT_EQ(std::find(kept.begin(), kept.end(), current), kept.end());
  EXPECT_EQ(std::find(kept.begin(), kept.end(), standard), kept.end());

  // The marks of one call do not carry over: once the line is gone, its layer is free.
  database->assignCLAYER(layerZero);
  KvArray<KvDbObjectId> again;
  again.pushBack(current);
  again.pushBack(unused);
  database->purgeIds(again);
  EXPECT_EQ(idsOf(again), (std::vector<KvDbObjectId>{current, unused}));
  for (KvDbStub* stub : {current.stub(), unused.stub(), drawn.stub()})
    EXPECT_FALSE(stub->hasFlag(KvDbFilingMarks::kHardPointed | KvDbFilingMarks::kQueued));
}

TEST_F(PurgeTest, AnEmptyArrayReturnsWithoutWalking) {
  // A walk would load and mark; an empty request leaves every mark as it was.
  const KvDbObjectId layer = addLayer(u"Marked");
  layer.stub()->setFlags(KvDbFilingMarks::kHardPointed);
  KvArray<KvDbObjectId> none;
  EXPECT_EQ(database->purgeIds(none), eOk);
  EXPECT_TRUE(none.isEmpty());
  EXPECT_TRUE(layer.stub()->hasFlag(KvDbFilingMarks::kHardPointed));
  KvDbGraph graph;
  EXPECT_EQ(database->purgeGraph(graph), eOk);
  EXPECT_TRUE(layer.stub()->hasFlag(KvDbFilingMarks::kHardPointed));
  layer.stub()->clearFlags(KvDbFilingMarks::kHardPointed);
}

TEST_F(PurgeTest, CountHardReferencesCountsHardPointersOnly) {
  const KvDbObjectId twice = addLayer(u"Twice");
  const KvDbObjectId once = addLayer(u"Once");
  const KvDbObjectId none = addLayer(u"None");
  addLine(twice);
  addLine(twice);
  addLine(once);
  const KvDbObjectId erased = addLayer(u"Erased");
  erased.openOrThrow(KvDb::openForWriting)->setErased(true);

  const struct {
    const char* what;
    KvDbObjectId id;
    uint32_t start;
    uint32_t expected;
  } cases[] = {
      {"two lines on the layer", twice, 0, 2},
      {"one line", once, 0, 1},
      // The layer table owns its records softly: ownership is not counted.
      {"owned by its table only", none, 0, 0},
      {"counters grow from where they stand", once, 5, 6},
      {"the layer table, owned hard by the header", database->layerTableId(), 0, 1},
      {"an erased id is not counted", erased, 0, 0},
      {"the null id", KvDbObjectId(), 0, 0},
  };
  std::vector<KvDbObjectId> ids;
  std::vector<uint32_t> counts;
  for (const auto& c : cases) {
    ids.push_back(c.id);
    counts.push_back(c.start);
  }
  database->countHardReferences(ids.data(), counts.data(), int32_t(ids.size()));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(counts[i], cases[i].expected);
  }
}

TEST_F(PurgeTest, PurgeGraphReleasesCandidatesOnlyReferencedByOtherCandidates) {
  const KvDbObjectId font = addRecord(database->textStyleTableId(),
                                      KvDbTextStyleTableRecord::createInstance().get(), u"Font");
  const KvDbObjectId style = addDimStyle(u"Candidate", font);
  const KvDbObjectId lonely = addLayer(u"Lonely");

  {
    // Nothing outside the candidates refers to the dimension style: it and the text style it
    // names both stay purgeable.
    KvDbGraph graph;
    for (KvDbObjectId id : {font, style, lonely}) graph.insertNode(nodeFor(id).get());
    EXPECT_EQ(database->purgeGraph(graph), eOk);
    EXPECT_EQ(graphIds(graph), (std::vector<KvDbObjectId>{font, style, lonely}));
  }
  // Once the dimension style is current it is referenced, and through it the text style.
  database->assignDIMSTYLE(style);
  {
    KvDbGraph graph;
    for (KvDbObjectId id : {font, style, lonely}) graph.insertNode(nodeFor(id).get());
    EXPECT_EQ(database->purgeGraph(graph), eOk);
    EXPECT_EQ(graphIds(graph), (std::vector<KvDbObjectId>{lonely}));
  }
}

}  // namespace kvdbpurgetest
