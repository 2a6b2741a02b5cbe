// Where a section's cutting bodies lie, how a live section's height range grows, how the cut
// refuses without the modeller module, and how the section geometry service classifies boxes.
#include <gtest/gtest.h>

#include <cmath>

#include "KvDb3dSolid.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbEntityImpl.h"
#include "KvDbLine.h"
#include "KvDbModelerGeometryImpl.h"
#include "KvDbSection.h"
#include "KvDbSectionCutters.h"
#include "KvDbSectionGeometryContext.h"
#include "KvDbSectionSettings.h"
#include "KvDbSubDMesh.h"
#include "KvDbVisualStyle.h"
#include "KvError.h"
#include "KvGeMatrix3d.h"
#include "KvGiPathNode.h"
#include "KvGiSectionGeometryManagerImpl.h"
#include "KvModelerGeometry.h"

namespace kvdbsectiongeometrytest {
namespace {

const KvGeVector3d kUp(0, 0, 1);

bool near(const KvGePoint3d& a, const KvGePoint3d& b, double t = 1e-9) {
  return (a - b).length() <= t;
}

TEST(SectionCutters, TheSheetIsTheSectionLineLoweredWithItsEndsCarriedBeyondTheBody) {
  const KvArray<KvGePoint3d> line{KvGePoint3d(0, 0, 0), KvGePoint3d(10, 0, 0),
                                  KvGePoint3d(10, 10, 0)};
  // A box whose diagonal is 2.
  const KvGeExtents3d box(KvGePoint3d(0, 0, 0), KvGePoint3d(2 / std::sqrt(3.0),
                                                           2 / std::sqrt(3.0),
                                                           2 / std::sqrt(3.0)));
  const KvArray<KvGePoint3d> q = kvdbCutterSheetPoints(line, kUp, -5, box);
  ASSERT_EQ(q.length(), 3);
  EXPECT_TRUE(near(q[0], KvGePoint3d(-10, 0, -5)));
  EXPECT_TRUE(near(q[1], KvGePoint3d(10, 0, -5)));
  EXPECT_TRUE(near(q[2], KvGePoint3d(10, 30, -5)));

  // A box the extents query left unfilled carries the ends by its own diagonal; one of no size
  // by 1.
  const double s = 2e20 * std::sqrt(3.0);
  const KvArray<KvGePoint3d> far = kvdbCutterSheetPoints(line, kUp, -5, KvGeExtents3d());
  EXPECT_NEAR(far[0].x / (10 - 10 * s), 1.0, 1e-12);
  EXPECT_NEAR(far[2].y / (10 * s), 1.0, 1e-12);
  const KvArray<KvGePoint3d> unit =
      kvdbCutterSheetPoints(line, kUp, 0, KvGeExtents3d(KvGePoint3d(1, 1, 1), KvGePoint3d(1, 1, 1)));
  EXPECT_TRUE(near(unit[0], KvGePoint3d(0, 0, 0)));
  EXPECT_TRUE(near(unit[2], KvGePoint3d(10, 20, 0)));
  EXPECT_TRUE(kvdbCutterSheetPoints(KvArray<KvGePoint3d>{line[0], line[1]}, kUp, 0, box).isEmpty());
}

TEST(SectionCutters, ThePrismBaseClosesTheSectionAndBackLinesAtTheBottomHeight) {
  const KvArray<KvGePoint3d> polygon{KvGePoint3d(0, 0, 0), KvGePoint3d(10, 0, 0),
                                     KvGePoint3d(10, 5, 0), KvGePoint3d(0, 5, 0)};
  const KvArray<KvDbCutterSegment> s = kvdbCutterPrismSegments(polygon, kUp, -2);
  ASSERT_EQ(s.length(), 4);
  const KvGePoint3d expected[4][2] = {{{0, 0, -2}, {10, 0, -2}},
                                      {{10, 0, -2}, {10, 5, -2}},
                                      {{10, 5, -2}, {0, 5, -2}},
                                      {{0, 5, -2}, {0, 0, -2}}};
  for (int32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(near(s[i].start, expected[i][0]));
    EXPECT_TRUE(near(s[i].end, expected[i][1]));
  }
}

TEST(SectionCutters, RangesWidenTenfoldAroundTheirMiddle) {
  const struct {
    double lo, hi, wideLo, wideHi;
  } rows[] = {{2, 3, -2.5, 7.5}, {4, 4, -1, 9}, {-1, 1, -10, 10}, {4, 4 + 1e-11, -1, 9}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.lo);
    double lo = r.lo, hi = r.hi;
    kvdbWidenRange(lo, hi);
    EXPECT_NEAR(lo, r.wideLo, 1e-9);
    EXPECT_NEAR(hi, r.wideHi, 1e-9);
  }
}

// A kept range [-2.5, 7.5] serves entities strictly inside it; others extend and widen it.
TEST(SectionCutters, AKeptRangeIsReusedOnlyForEntitiesStrictlyInside) {
  const struct {
    double minimum, maximum;
    bool changed;
    double lo, hi;
  } rows[] = {{0, 7, false, -2.5, 7.5},
              {0, 7.5, true, -47.5, 52.5},
              {-2.5, 0, true, -47.5, 52.5},
              {-2.5 + 2e-10, 7.5 - 2e-10, false, -2.5, 7.5}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.maximum);
    double lo = -2.5, hi = 7.5;
    bool changed = !r.changed;
    kvdbCoverHeightRange(r.minimum, r.maximum, lo, hi, changed);
    EXPECT_EQ(changed, r.changed);
    EXPECT_NEAR(lo, r.lo, 1e-9);
    EXPECT_NEAR(hi, r.hi, 1e-9);
  }
}

TEST(SectionCutters, TheHeightRangeOfABoxIsThatOfItsCorners) {
  double minimum = 0, maximum = 0;
  const KvGePlane plane(KvGePoint3d(0, 0, 1), kUp);
  ASSERT_TRUE(kvdbBoxHeightRange(
      plane, KvGeExtents3d(KvGePoint3d(-1, -1, 2), KvGePoint3d(1, 1, 4)), minimum, maximum));
  EXPECT_NEAR(minimum, 1, 1e-12);
  EXPECT_NEAR(maximum, 3, 1e-12);
  EXPECT_FALSE(kvdbBoxHeightRange(plane, KvGeExtents3d(), minimum, maximum));
}

// A modeller that answers every boolean as if it cut: the cut must never reach it without the
// modeller module.
class CountingModeler : public KvModelerGeometry {
 public:
  int booleans = 0;
  int32_t getBodyKind() const override { return 2; }
  KvResult booleanOper(KvDbDatabase*, int32_t, KvModelerGeometry*, int32_t, int32_t,
                       KvModelerGeometryPtr&, KvArray<KvDbEntity*>*) override {
    ++booleans;
    return eOk;
  }
};

class SectionCut : public KvDbEntitiesTest {};

// A live section whose cutting body is kept answers eGeneralModelingFailure while the modeller
// module is not loaded, and leaves all five lists empty. A boundary section must first fit its
// kept prism to the entity's extents, which no modeller here gives: no cutter, eInvalidInput.
TEST_F(SectionCut, WithoutTheModellerModuleTheCutAnswersModelingFailure) {
  const KvSmartPtr<KvDb3dSolid> solid = KvDb3dSolid::createInstance();
  KvSmartPtr<CountingModeler> body(new KvRxObjectImpl<CountingModeler>(), kvAdopt);
  KvDbModelerGeometryImpl::of(solid.get())->attachModeler(KvModelerGeometryPtr(body.get()));
  KvSmartPtr<CountingModeler> cutter(new KvRxObjectImpl<CountingModeler>(), kvAdopt);
  const struct {
    int32_t state;
    KvResult expected;
  } rows[] = {{KvDbSection::kPlane, eGeneralModelingFailure},
              {KvDbSection::kBoundary, eInvalidInput},
              {KvDbSection::kVolume, eGeneralModelingFailure}};
  for (const auto& [state, expected] : rows) {
    SCOPED_TRACE(state);
    const KvArray<KvGePoint3d> line{KvGePoint3d(-10, 0, 0), KvGePoint3d(0, 0, 0),
                                    KvGePoint3d(10, 0, 0)};
    const KvSmartPtr<KvDbSection> section = KvDbSection::createWithVertices(line, kUp);
    section->putState(state);
    section->putLiveSectionEnabled(true);
    const KvSmartPtr<KvDbSectionSettings> settings = KvDbSectionSettings::createInstance();
    section->setSettingsObject(settings.get());
    KvDbSectionCutterNode* node = section->takeCutterNode();
    node->body = KvModelerGeometryPtr(cutter.get());
    section->returnCutterNode(node);
    kvdbReleaseCutterNode(node);

    const KvDbEntityPtr marker(KvDbLine::createInstance().get());
    KvArray<KvDbEntityPtr> l[5];
    for (auto& one : l) one.append(marker);
    EXPECT_EQ(section->generateSectionGeometry(solid.get(), l[0], l[1], l[2], l[3], l[4], true),
              expected);
    for (const auto& one : l) EXPECT_TRUE(one.isEmpty());
    // The node came back with its body for the next cut.
    EXPECT_EQ(section->cachedCutterCount(), 1);
  }
  EXPECT_EQ(body->booleans, 0);
  EXPECT_EQ(cutter->booleans, 0);
}

TEST_F(SectionCut, OnlyPlaneSectionsClassifyBoxes) {
  const KvSmartPtr<KvGiSectionGeometryManagerImpl> made =
      KvRxObjectImpl<KvGiSectionGeometryManagerImpl>::createObject();
  KvGiSectionGeometryManagerImpl& manager = *made;
  const KvArray<KvGePoint3d> line{KvGePoint3d(0, 0, 0), KvGePoint3d(10, 0, 0)};
  const KvSmartPtr<KvDbSection> plane = KvDbSection::createWithVertices(line, kUp);
  const KvSmartPtr<KvDbSection> boundary = KvDbSection::createWithVertices(line, kUp);
  boundary->putState(KvDbSection::kBoundary);
  const KvSmartPtr<KvDbSection> volume = KvDbSection::createWithVertices(line, kUp);
  volume->putState(KvDbSection::kVolume);
  const KvSmartPtr<KvDbLine> notASection = KvDbLine::createInstance();
  const KvGeVector3d back = plane->fetchBackDirection();
  ASSERT_GT(back.length(), 0.5);
  const KvGePoint3d mid(5, 0, 0);
  auto boxAround = [](const KvGePoint3d& c) {
    return KvGeExtents3d(c - KvGeVector3d(1, 1, 1), c + KvGeVector3d(1, 1, 1));
  };
  const struct {
    const char* what;
    const KvGiDrawable* section;
    KvGeExtents3d box;
    int32_t expected;
  } rows[] = {
      {"boundary", boundary.get(), boxAround(mid), -2},
      {"volume", volume.get(), boxAround(mid), -2},
      {"a line", notASection.get(), boxAround(mid), -2},
      {"behind", plane.get(), boxAround(mid + back * 5), -1},
      {"in front", plane.get(), boxAround(mid - back * 5), 1},
      {"crossing", plane.get(), boxAround(mid), 0},
      {"touching", plane.get(), boxAround(mid + back * 1), 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(manager.classifyExtents(r.section, r.box), r.expected);
  }
  const KvSmartPtr<KvDbSection> degenerate = KvDbSection::createWithVertices(
      KvArray<KvGePoint3d>{KvGePoint3d(0, 0, 0), KvGePoint3d(0, 0, 0)}, kUp);
  EXPECT_EQ(manager.classifyExtents(degenerate.get(), boxAround(KvGePoint3d(0, 50, 0))), 0);
}

struct PathNode : KvGiPathNode {
  const KvGiPathNode* up = nullptr;
  KvGiObjectId id = nullptr;
  const KvGiPathNode* parent() const override { return up; }
  KvGiObjectId persistentDrawableId() const override { return id; }
  const KvGiDrawable* transientDrawable() const override { return nullptr; }
  intptr_t selectionMarker() const override { return 0; }
};

KvGiObjectId fakeId(uintptr_t n) { return reinterpret_cast<KvGiObjectId>(n * 64); }

// One generation per section and path: the same key answers the same record, a failed
// generation is remembered as none, a path whose leaf has no id answers none, and a cleared map
// generates again.
TEST_F(SectionCut, TheCacheKeepsOneRecordPerSectionAndPath) {
  const KvSmartPtr<KvGiSectionGeometryManagerImpl> manager =
      KvRxObjectImpl<KvGiSectionGeometryManagerImpl>::createObject();
  const KvSmartPtr<KvGiSectionGeometryMap> map = manager->createMap();
  const KvArray<KvGePoint3d> line{KvGePoint3d(0, 0, 0), KvGePoint3d(10, 0, 0),
                                  KvGePoint3d(10, 10, 0)};
  const KvSmartPtr<KvGiDrawable> section =
      manager->createLiveSection(database.get(), nullptr, line, kUp, nullptr, nullptr);
  ASSERT_TRUE(manager->isLiveSection(section.get()));
  // A subdivision mesh is passed over by the cut with success: an empty record.
  const KvSmartPtr<KvDbSubDMesh> mesh = KvDbSubDMesh::createInstance();
  const KvSmartPtr<KvDbLine> notCut = KvDbLine::createInstance();
  const KvGeMatrix3d identity;

  PathNode top, leaf, leafWithoutId, single;
  top.id = fakeId(1);
  leaf.id = fakeId(2);
  leaf.up = &top;
  leafWithoutId.up = &top;
  single.id = fakeId(2);

  KvGiSectionGeometryRecord* first = map->getGeometry(section.get(), &leaf, mesh.get(), identity);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->boundaryEntities.isEmpty());
  EXPECT_EQ(first->foregroundFaceTransparency, 50);
  EXPECT_EQ(map->getGeometry(section.get(), &leaf, mesh.get(), identity), first);
  // The same leaf id without its parent is another key; a failing entity is remembered as none
  // even when later asked with one that would succeed.
  KvGiSectionGeometryRecord* alone = map->getGeometry(section.get(), &single, mesh.get(), identity);
  ASSERT_NE(alone, nullptr);
  EXPECT_NE(alone, first);
  PathNode other;
  other.id = fakeId(3);
  EXPECT_EQ(map->getGeometry(section.get(), &other, notCut.get(), identity), nullptr);
  EXPECT_EQ(map->getGeometry(section.get(), &other, mesh.get(), identity), nullptr);
  EXPECT_EQ(map->getGeometry(section.get(), &leafWithoutId, mesh.get(), identity), nullptr);
  map->clear();
  EXPECT_NE(map->getGeometry(section.get(), &other, mesh.get(), identity), nullptr);
}

// The geometry of one entity: only a section cuts and only an entity is cut; an entity drawn
// under a transform is cut as a copy placed there.
TEST_F(SectionCut, GeometryForAnEntityNeedsASectionAndAnEntity) {
  const KvSmartPtr<KvGiSectionGeometryManagerImpl> manager =
      KvRxObjectImpl<KvGiSectionGeometryManagerImpl>::createObject();
  const KvArray<KvGePoint3d> line{KvGePoint3d(0, 0, 0), KvGePoint3d(10, 0, 0)};
  const KvSmartPtr<KvGiDrawable> section =
      manager->createLiveSection(database.get(), nullptr, line, kUp, nullptr, nullptr);
  const KvSmartPtr<KvDbSubDMesh> mesh = KvDbSubDMesh::createInstance();
  ASSERT_EQ(mesh->putControlMesh(
                KvArray<KvGePoint3d>{KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0),
                                     KvGePoint3d(0, 1, 0)},
                KvArray<int32_t>{3, 0, 1, 2}),
            eOk);
  const KvSmartPtr<KvDbSubDMesh> empty = KvDbSubDMesh::createInstance();
  const KvSmartPtr<KvDbLine> other = KvDbLine::createInstance();
  KvGeMatrix3d moved;
  moved.makeTranslation(KvGeVector3d(1, 2, 3));
  const struct {
    const char* what;
    const KvGiDrawable* section;
    const KvGiDrawable* entity;
    KvGeMatrix3d matrix;
    bool made;
  } rows[] = {
      {"a mesh where it stands", section.get(), mesh.get(), KvGeMatrix3d(), true},
      {"a mesh drawn moved", section.get(), mesh.get(), moved, true},
      {"a mesh that cannot be moved (no vertices)", section.get(), empty.get(), moved, false},
      {"no section to cut with", other.get(), mesh.get(), KvGeMatrix3d(), false},
      {"a line, which has no body", section.get(), other.get(), KvGeMatrix3d(), false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    KvGiSectionGeometryRecord record;
    record.foregroundFaceTransparency = 7;
    EXPECT_EQ(manager->generateForEntity(r.section, r.entity, r.matrix, record, nullptr), r.made);
    EXPECT_TRUE(record.boundaryEntities.isEmpty() && record.foregroundEntities.isEmpty());
    EXPECT_EQ(record.foregroundFaceTransparency, 7) << "no foreground: the value stays";
  }
}

// A boundary or volume cut starts from the background: a 2D section type whose background
// geometry is off produces nothing and answers eInvalidInput before any boolean is reached,
// while the live section type always produces its background.
TEST_F(SectionCut, WithoutItsBackgroundAPrismCutProducesNothing) {
  const KvSmartPtr<KvDb3dSolid> solid = KvDb3dSolid::createInstance();
  KvSmartPtr<CountingModeler> body(new KvRxObjectImpl<CountingModeler>(), kvAdopt);
  KvDbModelerGeometryImpl::of(solid.get())->attachModeler(KvModelerGeometryPtr(body.get()));
  KvSmartPtr<CountingModeler> cutter(new KvRxObjectImpl<CountingModeler>(), kvAdopt);
  const struct {
    const char* what;
    bool backgroundOn;
    bool useLiveSettings;
    KvResult expected;
  } rows[] = {
      {"2D type, background off", false, false, eInvalidInput},
      {"2D type, background on: the booleans are wanted", true, false, eGeneralModelingFailure},
      {"live settings: the background is always wanted", false, true, eGeneralModelingFailure},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const KvArray<KvGePoint3d> line{KvGePoint3d(-10, 0, 0), KvGePoint3d(0, 0, 0),
                                    KvGePoint3d(10, 0, 0)};
    const KvSmartPtr<KvDbSection> section = KvDbSection::createWithVertices(line, kUp);
    section->putState(KvDbSection::kVolume);
    section->putLiveSectionEnabled(true);
    const KvSmartPtr<KvDbSectionSettings> settings = KvDbSectionSettings::createInstance();
    settings->putCurrentSectionType(2);
    settings->putGeometryVisible(2, 4, r.backgroundOn);
    section->setSettingsObject(settings.get());
    KvDbSectionCutterNode* node = section->takeCutterNode();
    node->body = KvModelerGeometryPtr(cutter.get());
    section->returnCutterNode(node);
    kvdbReleaseCutterNode(node);
    const KvDbEntityPtr marker(KvDbLine::createInstance().get());
    KvArray<KvDbEntityPtr> l[5];
    for (auto& one : l) one.append(marker);
    EXPECT_EQ(section->generateSectionGeometry(solid.get(), l[0], l[1], l[2], l[3], l[4],
                                               r.useLiveSettings),
              r.expected);
    for (const auto& one : l) EXPECT_TRUE(one.isEmpty());
  }
  EXPECT_EQ(body->booleans, 0);
}

// The live section of a block comes from the drawing's section manager: only a section of that
// block with a line and a vertical direction counts, and its settings are made on the way.
TEST_F(SectionCut, TheLiveSectionOfABlockIsTheManagersUsableOne) {
  const bool ownsStyleClass = !KvDbVisualStyle::staticClass();
  if (ownsStyleClass) KvDbVisualStyle::registerClass();
  const KvDbObjectId named = database->addObject(KvDbDictionary::createInstance().get());
  database->databaseImpl()->header_.ids.namedObjectsDictionary = named;
  const KvSmartPtr<KvGiSectionGeometryManagerImpl> manager =
      KvRxObjectImpl<KvGiSectionGeometryManagerImpl>::createObject();
  KvGiObjectId settings = nullptr;
  EXPECT_EQ(manager->findLiveSection(drawing->modelSpace.stub(), settings), nullptr)
      << "no manager yet";
  KvSmartPtr<KvDbSection> s = KvDbSection::createWithVertices(
      KvArray<KvGePoint3d>{KvGePoint3d(0, 0, 0), KvGePoint3d(10, 0, 0)}, kUp);
  s->putLiveSectionEnabled(true);
  const KvDbObjectId live = add(s.get());
  s = nullptr;
  EXPECT_EQ(manager->findLiveSection(KvGiObjectId(nullptr), settings), nullptr);
  EXPECT_EQ(manager->findLiveSection(named.stub(), settings), nullptr)
      << "the live section is not an entity of that object";
  EXPECT_EQ(manager->findLiveSection(drawing->modelSpace.stub(), settings), live.stub());
  const KvDbObjectId settingsId(settings);
  EXPECT_FALSE(settingsId.isNull());
  EXPECT_EQ(settingsId, KvDbSection::cast(live.openOrThrow().get())->storedSettingsId());
  // A live section without a line to cut along is none.
  KvDbSection::cast(live.openOrThrow(KvDb::openForWriting).get())
      ->putSectionLine(KvArray<KvGePoint3d>{KvGePoint3d(0, 0, 0)});
  EXPECT_EQ(manager->findLiveSection(drawing->modelSpace.stub(), settings), nullptr);
  if (ownsStyleClass) KvDbVisualStyle::unregisterClass();
}

TEST_F(SectionCut, ALiveSectionsStateFollowsItsPointsAndHeights) {
  const KvSmartPtr<KvGiSectionGeometryManagerImpl> manager =
      KvRxObjectImpl<KvGiSectionGeometryManagerImpl>::createObject();
  const KvArray<KvGePoint3d> closed{KvGePoint3d(0, 0, 0), KvGePoint3d(10, 0, 0),
                                    KvGePoint3d(10, 10, 0), KvGePoint3d(0, 0, 0)};
  const KvArray<KvGePoint3d> open{KvGePoint3d(0, 0, 0), KvGePoint3d(10, 0, 0)};
  const double top = 3.0, bottom = 2.0;
  const struct {
    const char* what;
    const KvArray<KvGePoint3d>* points;
    const double* top;
    const double* bottom;
    int32_t state;
    double topBack, bottomBack;
  } rows[] = {{"closed", &closed, nullptr, nullptr, KvDbSection::kBoundary, 5.0, 5.0},
              {"top only", &closed, &top, nullptr, KvDbSection::kVolume, 3.0, 5.0},
              {"bottom only", &open, nullptr, &bottom, KvDbSection::kVolume, 5.0, 2.0},
              {"open", &open, nullptr, nullptr, KvDbSection::kPlane, 5.0, 5.0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const KvSmartPtr<KvGiDrawable> drawable =
        manager->createLiveSection(database.get(), nullptr, *r.points, kUp, r.top, r.bottom);
    const KvSmartPtr<KvDbSection> s = KvDbSection::cast(drawable.get());
    EXPECT_EQ(s->fetchState(), r.state);
    EXPECT_TRUE(s->isLiveSectionEnabled());
    EXPECT_TRUE(manager->isLiveSection(drawable.get()));
    EXPECT_DOUBLE_EQ(s->fetchTopHeight(), r.topBack);
    EXPECT_DOUBLE_EQ(s->fetchBottomHeight(), r.bottomBack);
    const KvSmartPtr<KvDbSectionSettings> settings = s->fetchSettings();
    ASSERT_TRUE(settings);
    EXPECT_TRUE(settings->isGeometryVisible(1, 8));
    EXPECT_FALSE(settings->isHatchVisible(1, 2));
    EXPECT_EQ(settings->fetchFaceTransparency(1, 8), 0);
    EXPECT_EQ(settings->fetchEdgeTransparency(1, 8), 0);
    // Switched off, it is no live section any more.
    s->putLiveSectionEnabled(false);
    EXPECT_FALSE(manager->isLiveSection(drawable.get()));
  }
  EXPECT_FALSE(manager->isLiveSection(KvDbLine::createInstance().get()));
  // The defaults come from a drawing: without one the caller hears of it.
  try {
    manager->createLiveSection(nullptr, nullptr, open, kUp, nullptr, nullptr);
    ADD_FAILURE() << "no error";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eNoDatabase);
  }
}

}  // namespace
}  // namespace kvdbsectiongeometrytest
