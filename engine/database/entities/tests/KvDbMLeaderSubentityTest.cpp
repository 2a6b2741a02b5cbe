// The multileader's picked parts as entities: the leader properties they take from the style
// (the substitute one when the style is missing) and the look their vertices share.
#include <gtest/gtest.h>

#include <vector>

#include "KvDb2dPolyline.h"
#include "KvDb3dPolyline.h"
#include "KvDbLine.h"
#include "KvDbMLeader.h"
#include "KvDbMLeaderImpl.h"
#include "KvDbMLeaderStyle.h"
#include "KvDbMLeaderTestSupport.h"
#include "KvDbRawHeader.h"
#include "KvDbSubentPath.h"
#include "KvError.h"

namespace kvdbmleadersubentitytest {

namespace {

using MLeaderSubentityTest = KvDbEntitiesTest;
using kvdbmleadertestsupport::indexed;

// One root (index 3) whose dogleg runs from (10, 0) to (12, 0), one straight line (index 4)
// through the given vertices.
KvDbMLeaderPtr leaderThrough(const KvArray<KvGePoint3d>& vertices) {
  const KvDbMLeaderPtr m = KvDbMLeader::createInstance();
  KvDbMLeaderAnnotContextImpl& c = m->mleaderImpl()->contextData;
  MLeaderRoot r;
  r.connectionPointSet = true;
  r.doglegDirectionSet = true;
  r.connectionPoint = {10.0, 0.0, 0.0};
  r.doglegDirection = {1.0, 0.0, 0.0};
  r.doglegLength = 2.0;
  r.rootIndex = 3;
  MLeaderLine l;
  l.vertices = vertices;
  l.lineIndex = 4;
  l.rootIndex = 3;
  r.lines = {l};
  c.appendRoot(r);
  c.rebuildPlane();
  return m;
}

KvDbFullSubentPath pathTo(KvDbObjectId id, intptr_t marker) {
  KvDbFullSubentPath path;
  path.objectIds = {id};
  path.subentId = {5, marker};
  return path;
}

}  // namespace

// With no style of its own a picked part reads the drawing's current style, except where the
// entity overrides it.
TEST_F(MLeaderSubentityTest, PartsOfAMultileaderWithoutAStyleReadTheCurrentStyle) {
  const KvDbMLeaderStylePtr current = KvDbMLeaderStyle::createInstance();
  current->styleImpl()->leaderColor = indexed(5);
  current->styleImpl()->leaderLinetypeId = drawing->dashed;
  current->styleImpl()->leaderLineweight = 50;
  kvdbRawHeader(database.get()).vars.CMLEADERSTYLE = database->addObject(current.get());
  current->downgradeToRead();

  const struct Case {
    const char* name;
    uint32_t overrides;
    int16_t color;
    bool dashed;
    int32_t lineweight;
  } kCases[] = {
      {"nothing overridden", 0, 5, true, 50},
      {"colour overridden", KvDbMLeaderImpl::kLeaderColorOverride, 2, true, 50},
      {"linetype overridden", KvDbMLeaderImpl::kLeaderLinetypeOverride, 5, false, 50},
      {"lineweight overridden", KvDbMLeaderImpl::kLeaderLineweightOverride, 5, true, 13},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    const KvDbMLeaderPtr m = leaderThrough({{0.0, 0.0, 0.0}});
    KvDbMLeaderImpl* impl = m->mleaderImpl();
    impl->leaderColor = indexed(2);
    impl->leaderLinetypeId = drawing->continuous;
    impl->leaderLineweight = 13;
    impl->overrideFlags = k.overrides;
    const KvDbObjectId id = add(m.get());
    for (const intptr_t marker : {intptr_t(10004), intptr_t(5005)}) {
      const KvSmartPtr<KvDbLine> part = KvDbLine::query(m->subentObject(pathTo(id, marker)).get());
      ASSERT_TRUE(part) << marker;
      EXPECT_EQ(part->colorValue(), indexed(k.color)) << marker;
      EXPECT_EQ(part->fetchLinetypeId(), k.dashed ? drawing->dashed : drawing->continuous)
          << marker;
      EXPECT_EQ(part->fetchLineWeight(), k.lineweight) << marker;
    }
  }
}

TEST_F(MLeaderSubentityTest, AStyleIdOfAnotherClassIsRefused) {
  const KvDbMLeaderPtr m = leaderThrough({{0.0, 0.0, 0.0}});
  m->mleaderImpl()->styleId = drawing->walls;
  const KvDbObjectId id = add(m.get());
  try {
    m->subentObject(pathTo(id, 5005));
    ADD_FAILURE() << "a layer is no multileader style";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eNotThatKindOfClass);
  }
}

// Every vertex of a leader polyline, plane or not, wears the polyline's layer, colour, linetype,
// linetype scale and lineweight.
TEST_F(MLeaderSubentityTest, LeaderPolylineVerticesWearThePolylinesLook) {
  const KvDbMLeaderStylePtr style = KvDbMLeaderStyle::createInstance();
  style->styleImpl()->leaderColor = indexed(6);
  style->styleImpl()->leaderLinetypeId = drawing->dashed;
  style->styleImpl()->leaderLineweight = 35;
  const KvDbObjectId styleId = database->addObject(style.get());
  style->downgradeToRead();
  const struct Case {
    const char* name;
    KvArray<KvGePoint3d> vertices;
    bool planar;
  } kCases[] = {
      {"planar", {{0.0, 0.0, 0.0}, {5.0, 3.0, 0.0}}, true},
      {"lifted", {{0.0, 0.0, 0.0}, {5.0, 3.0, 2.0}, {7.0, -1.0, 0.0}}, false},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    const KvDbMLeaderPtr m = leaderThrough(k.vertices);
    m->mleaderImpl()->styleId = styleId;
    const KvDbObjectId id = add(m.get());
    ASSERT_EQ(m->putLayerId(drawing->walls), eOk);
    const KvSmartPtr<KvDbEntity> part = m->subentObject(pathTo(id, 5005));
    ASSERT_TRUE(part);
    KvDbObjectIteratorPtr it;
    if (k.planar) {
      const KvSmartPtr<KvDb2dPolyline> poly = KvDb2dPolyline::query(part.get());
      ASSERT_TRUE(poly);
      it = poly->vertexIterator();
    } else {
      const KvSmartPtr<KvDb3dPolyline> poly = KvDb3dPolyline::query(part.get());
      ASSERT_TRUE(poly);
      it = poly->vertexIterator();
    }
    EXPECT_EQ(part->layerObjectId(), drawing->walls);
    EXPECT_EQ(part->colorValue(), indexed(6));
    EXPECT_EQ(part->fetchLinetypeId(), drawing->dashed);
    int32_t count = 0;
    for (; !it->done(); it->step()) {
      const KvSmartPtr<KvDbEntity> v = KvSmartPtr<KvDbEntity>::queryFrom(it->entity().get());
      ASSERT_TRUE(v);
      ++count;
      EXPECT_EQ(v->layerObjectId(), drawing->walls) << count;
      EXPECT_EQ(v->colorValue(), indexed(6)) << count;
      EXPECT_EQ(v->fetchLinetypeId(), drawing->dashed) << count;
      EXPECT_DOUBLE_EQ(v->fetchLinetypeScale(), part->fetchLinetypeScale()) << count;
      EXPECT_EQ(v->fetchLineWeight(), 35) << count;
    }
    EXPECT_EQ(count, k.vertices.length() + 1);
  }
}

}  // namespace kvdbmleadersubentitytest
