// Multileader breaks: the leader lines and the dogleg of a multileader cut where the entities of
// its break data cross them, stored back as gap pairs per segment; no break data changes nothing;
// a dogleg shared by two lines is cut once; the multileader breaks a dimension's lines too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDbBreakData.h"
#include "KvDbDictionary.h"
#include "KvDbLine.h"
#include "KvDbMLeader.h"
#include "KvDbMLeaderImpl.h"
#include "KvDbMLeaderStyle.h"
#include "KvDimBlockTestHelpers.h"
#include "KvDimBreaker.h"
#include "KvRecomputeDimTestSupport.h"

namespace kvmleaderrecomputetest {

namespace {

using namespace kvdimblocktesthelpers;

KvGePoint3d pt(double x, double y) { return KvGePoint3d(x, y, 0.0); }

// A gap as its two ends.
struct Gap {
  KvGePoint3d start, end;
};

std::string text(const std::vector<Gap>& gaps) {
  std::string out;
  for (const Gap& g : gaps)
    out += str(g.start) + "-" + str(g.end) + " ";
  return out;
}

bool sameGaps(const KvArray<KvGePoint3d>& starts, const KvArray<KvGePoint3d>& ends,
              const std::vector<Gap>& expected) {
  if (starts.length() != int32_t(expected.size()) || ends.length() != starts.length()) return false;
  for (int32_t k = 0; k < starts.length(); ++k)
    if (!near(starts[k], expected[size_t(k)].start, 1e-9) ||
        !near(ends[k], expected[size_t(k)].end, 1e-9))
      return false;
  return true;
}

}  // namespace

class MLeaderRecompute : public KvRecomputeDimTest {
 protected:
  // A multileader whose one leader has the given lines, each ending at the leader's connection
  // point (10, 0), with a dogleg of length 2 along +X to a text content; the style's break size
  // is 0.5. A line's vertices are the ones before the connection point.
  KvDbObjectId addMLeader(const std::vector<std::vector<KvGePoint3d>>& lines) {
    const KvDbMLeaderStylePtr style = KvDbMLeaderStyle::createInstance();
    style->putBreakGapSize(0.5);
    const auto styles = KvSmartPtr<KvDbDictionary>::queryFrom(
        database->mleaderStyleDictionaryId(true).openOrThrow(KvDb::openForWriting).get());
    const KvDbObjectId styleId = styles->store(KvString(u"Breaks"), style.get());

    const KvDbMLeaderPtr m = KvDbMLeader::createInstance();
    KvDbMLeaderImpl* impl = m->mleaderImpl();
    impl->styleId = styleId;
    KvDbMLeaderAnnotContextImpl& c = impl->contextData;
    c.setContentType(2);
    c.hasTextContent = true;
    MLeaderRoot root;
    root.rootIndex = 0;
    root.connectionPointSet = root.doglegDirectionSet = true;
    root.connectionPoint = pt(10, 0);
    root.doglegDirection = KvGeVector3d(1, 0, 0);
    root.doglegLength = 2.0;
    int32_t index = 0;
    for (const auto& vertices : lines) {
      MLeaderLine l;
      for (const KvGePoint3d& v : vertices)
        l.vertices.pushBack(v);
      l.lineIndex = index++;
      // A stale gap that every recompute with break data replaces.
      MLeaderLineBreak stale;
      stale.segmentIndex = 0;
      stale.starts.pushBack(pt(-1, -1));
      stale.ends.pushBack(pt(-2, -2));
      l.breaks.pushBack(stale);
      root.lines.pushBack(l);
    }
    c.appendRoot(root);
    return addToModelSpace(m.get());
  }

  // The break data, watched by the breaking objects when asked.
  KvDbObjectId breakWith(KvDbObjectId owner, const std::vector<KvDbObjectId>& breaking,
                         bool watched = false) {
    const KvDbBreakDataPtr data = KvDbBreakData::createInstance();
    data->putDimensionId(owner);
    for (const KvDbObjectId& id : breaking) {
      const KvDbBreakPointRefPtr ref = KvDbBreakPointRef::createInstance();
      KvDbBreakSubentPath path;
      path.ids.push_back(id);
      ref->putSubentPath(path);
      data->addPointRef(ref);
    }
    const auto opened = KvDbEntity::cast(owner.openOrThrow(KvDb::openForWriting).get());
    opened->ensureExtensionDictionary();
    const auto dictionary = KvSmartPtr<KvDbDictionary>::queryFrom(
        opened->extensionDictionaryId().openOrThrow(KvDb::openForWriting).get());
    const KvDbObjectId id = dictionary->store(KvString(u"ACAD_BREAKDATA"), data.get());
    if (watched)
      for (const KvDbObjectId& b : breaking)
        b.openOrThrow(KvDb::openForWriting)->attachPersistentReactor(id);
    return id;
  }

  KvDbObjectId vertical(double x) {
    const auto l = KvDbLine::createInstance();
    l->putStartPoint(pt(x, -5));
    l->putEndPoint(pt(x, 5));
    return addToModelSpace(l.get());
  }

  KvResult recompute(KvDbObjectId id) {
    return KvDbMLeader::cast(id.openOrThrow(KvDb::openForWriting).get())->recomputeBreaks();
  }

  // The stored gaps of a line by segment index (-1: none stored for that segment).
  std::vector<std::vector<Gap>> lineGaps(KvDbObjectId id, int32_t line, int32_t segments) {
    KvArray<KvMLeaderSegmentBreaks> records;
    EXPECT_EQ(KvDbMLeader::cast(id.openOrThrow().get())->leaderLineBreaks(line, records), eOk);
    std::vector<std::vector<Gap>> out(static_cast<size_t>(segments));
    for (const KvMLeaderSegmentBreaks& r : records) {
      EXPECT_EQ(r.gapStarts.length(), r.gapEnds.length());
      for (int32_t k = 0; k < r.gapStarts.length(); ++k)
        out.at(size_t(r.segmentIndex)).push_back({r.gapStarts[k], r.gapEnds[k]});
    }
    return out;
  }
};

// One line (0,0)-(5,0)-(10,0) and the dogleg (10,0)-(12,0), half break size 0.25.
TEST_F(MLeaderRecompute, CrossingsCutTheLeaderLineSegmentBySegment) {
  struct Case {
    const char* name;
    std::vector<double> crossings;
    std::vector<std::vector<Gap>> segments;
    std::vector<Gap> dogleg;
  };
  const Case cases[] = {
      {"one crossing in segment 1", {7}, {{}, {{pt(6.75, 0), pt(7.25, 0)}}}, {}},
      {"two crossings in one segment",
       {6, 8},
       {{}, {{pt(5.75, 0), pt(6.25, 0)}, {pt(7.75, 0), pt(8.25, 0)}}},
       {}},
      // The last piece ends before B: the gap runs to B.
      {"near the segment's end", {9.9}, {{}, {{pt(9.65, 0), pt(10, 0)}}}, {}},
      // The first piece begins after A: the gap runs from A. The crossing lies past the end of
      // segment 0, which keeps whole.
      {"near a segment's start", {5.1}, {{}, {{pt(5, 0), pt(5.35, 0)}}}, {}},
      {"across the dogleg", {11}, {{}, {}}, {{pt(10.75, 0), pt(11.25, 0)}}},
      {"nothing crosses", {30}, {{}, {}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId m = addMLeader({{pt(0, 0), pt(5, 0)}});
    std::vector<KvDbObjectId> breaking;
    for (double x : c.crossings)
      breaking.push_back(vertical(x));
    breakWith(m, breaking);
    ASSERT_EQ(recompute(m), eOk);
    const auto gaps = lineGaps(m, 0, 2);
    for (size_t s = 0; s < 2; ++s) {
      EXPECT_EQ(text(gaps[s]), text(c.segments[s])) << "segment " << s;
    }
    const KvDbMLeaderPtr opened = KvDbMLeader::cast(m.openOrThrow().get());
    const MLeaderRoot& root = opened->mleaderImpl()->contextData.leaderRoots[0];
    EXPECT_TRUE(sameGaps(root.breakStarts, root.breakEnds, c.dogleg));
  }
}

// A segment shorter than the gap is swallowed whole: it is one gap from its start to its end,
// not an unbroken segment.
TEST_F(MLeaderRecompute, ASegmentInsideAGapIsOneGap) {
  const KvDbObjectId m = addMLeader({{pt(0, 0), pt(5, 0), pt(5.2, 0)}});
  breakWith(m, {vertical(5.1)});
  ASSERT_EQ(recompute(m), eOk);
  const auto gaps = lineGaps(m, 0, 3);
  EXPECT_EQ(text(gaps[0]), "");
  EXPECT_EQ(text(gaps[1]), text({{pt(5, 0), pt(5.2, 0)}}));
  EXPECT_EQ(text(gaps[2]), "");
}

TEST_F(MLeaderRecompute, TheModuleIsLoadedWhenNothingIsAttached) {
  const KvDbObjectId m = addMLeader({{pt(0, 0), pt(5, 0)}});
  breakWith(m, {vertical(7)});
  kvrxDynamicLinker()->closeModule(KvString(kvdbRecomputeDimBlockModuleName));
  ASSERT_FALSE(KvDbMLeaderRecomputePE::extensionOf(m.openOrThrow().get()));
  ASSERT_EQ(recompute(m), eOk);
  EXPECT_TRUE(KvDbMLeaderRecomputePE::extensionOf(m.openOrThrow().get()));
  EXPECT_EQ(text(lineGaps(m, 0, 2)[1]), text({{pt(6.75, 0), pt(7.25, 0)}}));
}

TEST_F(MLeaderRecompute, TheGapsFollowTheLineThatCutsThem) {
  const KvDbObjectId m = addMLeader({{pt(0, 0), pt(5, 0)}});
  const KvDbObjectId line = vertical(7);
  breakWith(m, {line}, true);
  ASSERT_EQ(recompute(m), eOk);
  EXPECT_EQ(text(lineGaps(m, 0, 2)[1]), text({{pt(6.75, 0), pt(7.25, 0)}}));
  {
    const auto moved = KvDbLine::cast(line.openOrThrow(KvDb::openForWriting).get());
    moved->putStartPoint(pt(8, -5));
    moved->putEndPoint(pt(8, 5));
  }
  EXPECT_EQ(text(lineGaps(m, 0, 2)[1]), text({{pt(7.75, 0), pt(8.25, 0)}}));
}

TEST_F(MLeaderRecompute, WithoutBreakDataNothingChanges) {
  const KvDbObjectId m = addMLeader({{pt(0, 0), pt(5, 0)}});
  EXPECT_EQ(recompute(m), eNotApplicable);
  // The stale gap stays.
  const auto gaps = lineGaps(m, 0, 2);
  ASSERT_EQ(gaps[0].size(), 1u);
  EXPECT_TRUE(near(gaps[0][0].start, pt(-1, -1)));
}

TEST_F(MLeaderRecompute, TwoLinesShareTheirDoglegAndASingleVertexLineHasNoSegment) {
  // The second line holds no vertex of its own: its one vertex is the connection point.
  const KvDbObjectId m = addMLeader({{pt(0, 5), pt(5, 5)}, {pt(0, -5)}, {}});
  breakWith(m, {vertical(11), vertical(2)});
  ASSERT_EQ(recompute(m), eOk);
  const KvDbMLeaderPtr opened = KvDbMLeader::cast(m.openOrThrow().get());
  const MLeaderRoot& root = opened->mleaderImpl()->contextData.leaderRoots[0];
  // The dogleg (10,0)-(12,0) once, though three lines end at its start.
  EXPECT_TRUE(sameGaps(root.breakStarts, root.breakEnds, {{pt(10.75, 0), pt(11.25, 0)}}));
  // x = 2 crosses the first line's first segment (0,5)-(5,5) and the second line's segment
  // (0,-5)-(10,0) at y = -4.
  const auto first = lineGaps(m, 0, 2);
  EXPECT_EQ(text(first[0]), text({{pt(1.75, 5), pt(2.25, 5)}}));
  const auto second = lineGaps(m, 1, 1);
  ASSERT_EQ(second[0].size(), 1u);
  EXPECT_NEAR(second[0][0].start.distanceTo(second[0][0].end), 0.5, 1e-9);
  EXPECT_NEAR(second[0][0].start.x + second[0][0].end.x, 4.0, 1e-9);
  // The third line is only its connection point: nothing to cut, the stale gap cleared.
  KvArray<KvMLeaderSegmentBreaks> none;
  EXPECT_EQ(opened->leaderLineBreaks(2, none), eOk);
  EXPECT_TRUE(none.isEmpty());
}

TEST_F(MLeaderRecompute, StoringChecksTheLineAndItsSegments) {
  const KvDbObjectId id = addMLeader({{pt(0, 0), pt(5, 0)}});
  const KvDbMLeaderPtr m = KvDbMLeader::cast(id.openOrThrow(KvDb::openForWriting).get());
  auto record = [](int32_t segment, int32_t starts, int32_t ends) {
    KvMLeaderSegmentBreaks r;
    r.segmentIndex = segment;
    for (int32_t k = 0; k < starts; ++k)
      r.gapStarts.pushBack(pt(k, 0));
    for (int32_t k = 0; k < ends; ++k)
      r.gapEnds.pushBack(pt(k, 0));
    return r;
  };
  const struct {
    const char* name;
    int32_t line;
    KvMLeaderSegmentBreaks record;
    KvResult expected;
  } cases[] = {
      {"an unknown line", 4, record(0, 1, 1), eInvalidIndex},
      {"a segment past the line", 0, record(2, 1, 1), eInvalidInput},
      {"a negative segment", 0, record(-1, 1, 1), eInvalidInput},
      {"unequal counts", 0, record(1, 2, 1), eInvalidInput},
      {"the last segment", 0, record(1, 1, 1), eOk},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KvArray<KvMLeaderSegmentBreaks> records;
    records.pushBack(c.record);
    EXPECT_EQ(m->storeLeaderLineBreaks(c.line, records), c.expected);
  }
  KvArray<KvGePoint3d> two, one;
  two.pushBack(pt(0, 0));
  two.pushBack(pt(1, 0));
  one.pushBack(pt(0, 0));
  EXPECT_EQ(m->storeDoglegBreaks(0, two, one), eInvalidInput);
  EXPECT_EQ(m->storeDoglegBreaks(3, one, one), eInvalidIndex);
  KvGePoint3d p;
  EXPECT_THROW(m->leaderLineVertexAt(0, 3, p), KvError);
  m->leaderLineVertexAt(0, 2, p);
  EXPECT_TRUE(near(p, pt(10, 0)));
  EXPECT_EQ(m->contentPointFacing(KvGeVector3d(), p), eInvalidInput);
  ASSERT_EQ(m->contentPointFacing(KvGeVector3d(-1, 0, 0), p), eOk);
  EXPECT_TRUE(near(p, pt(12, 0)));
  EXPECT_EQ(m->contentPointFacing(KvGeVector3d(1, 0, 0), p), eNotApplicable);
}

TEST_F(MLeaderRecompute, AMultileaderBreaksTheLinesOfADimension) {
  const KvDbObjectId m = addMLeader({{pt(0, 0), pt(5, 0)}});
  // Block lines across the leader line at x = 3 and across the dogleg at x = 11.
  for (double x : {3.0, 11.0}) {
    const auto line = KvDbLine::createInstance();
    line->putStartPoint(pt(x, -4));
    line->putEndPoint(pt(x, 4));
    KvDbEntityArray block{KvSmartPtr<KvDbEntity>(line.get())};
    const KvDbBreakDataPtr data = KvDbBreakData::createInstance();
    const KvDbBreakPointRefPtr ref = KvDbBreakPointRef::createInstance();
    KvDbBreakSubentPath path;
    path.ids.push_back(m);
    ref->putSubentPath(path);
    data->addPointRef(ref);
    KvDimBreaker breaker(0.5);
    breaker.setUp(block, KvGeMatrix3d());
    breaker.applyBreaks(*data);
    SCOPED_TRACE(x);
    ASSERT_EQ(breaker.result.size(), 2u);
    EXPECT_TRUE(hasLine(breaker.result, pt(x, -4), pt(x, -0.25), 1e-9));
    EXPECT_TRUE(hasLine(breaker.result, pt(x, 0.25), pt(x, 4), 1e-9));
  }
}

}  // namespace kvmleaderrecomputetest
