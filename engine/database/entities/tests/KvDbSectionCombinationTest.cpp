// How a section's cut combines the entity's body with the cutting body once the modeller module
// is there: which booleans run with which kinds, where their pieces and the split's parts land,
// what the modeller's section filling is handed, and when the cut stops. The modeller is a
// recording stand-in; the module is a stand-in that only has to be loaded. Also the lock that
// guards a live section's list of cutting bodies.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "KvDb3dSolid.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbLine.h"
#include "KvDbModelerGeometry.h"
#include "KvDbModelerGeometryImpl.h"
#include "KvDbRegion.h"
#include "KvDbSection.h"
#include "KvDbSectionGeometryContext.h"
#include "KvDbSectionSettings.h"
#include "KvDbSurface.h"
#include "KvGeMatrix3d.h"
#include "KvGiSectionGeometryManagerImpl.h"
#include "KvModelerGeometry.h"
#include "KvMutexPool.h"
#include "KvRxDynamicLinker.h"
#include "KvThreadRegistry.h"

namespace kvdbsectioncombinationtest {
namespace {

const KvGeVector3d kUp(0, 0, 1);
constexpr int32_t kIntersect = 1;
constexpr int32_t kSubtract = 2;

// Answers the operations of a cut as each case sets them and records how it was asked.
class RecordingModeler : public KvModelerGeometry {
 public:
  struct Boolean {
    int32_t operation;
    const KvModelerGeometry* other;
    int32_t kind;
    int32_t otherKind;
  };
  // Per operation (1 intersect, 2 subtract): the answer, whether a piece comes back and how many
  // touching entities are handed out beside it.
  KvResult answer[3] = {eOk, eOk, eOk};
  bool givesPiece[3] = {false, false, false};
  int32_t touching[3] = {0, 0, 0};
  std::vector<Boolean> booleans;
  // With a prism named, a boolean with any other body (a piece of the exploded cutter) answers
  // faceAnswer, with a piece when that is eOk.
  const KvModelerGeometry* prism = nullptr;
  KvResult faceAnswer = eOk;

  KvResult splitAnswer = eOk;
  bool negativePart = false;
  bool positivePart = false;
  int32_t splits = 0;

  KvResult extentsAnswer = eOk;
  int32_t extentsQueries = 0;
  int32_t rays = 0;

  bool explodes = true;
  int32_t faces = 1;
  mutable int32_t explosions = 0;

  KvResult fillAnswer = eOk;
  // A line the filling adds to the boundary list.
  bool addsBoundary = false;
  int32_t fills = 0;
  const KvDbEntity* filled = nullptr;
  bool producedAtFill = false;
  bool redoAtFill = false;
  int32_t backgroundAtFill = -1, foregroundAtFill = -1, workAtFill = -1;

  int32_t getBodyKind() const override { return 2; }

  KvResult booleanOper(KvDbDatabase*, int32_t operation, KvModelerGeometry* other, int32_t kind,
                       int32_t otherKind, KvModelerGeometryPtr& result,
                       KvArray<KvDbEntity*>* pieces) override {
    booleans.push_back({operation, other, kind, otherKind});
    if (operation < 1 || operation > 2) return eInvalidInput;
    if (prism && other != prism) {
      if (faceAnswer == eOk) result = make();
      return faceAnswer;
    }
    if (givesPiece[operation]) result = make();
    for (int32_t i = 0; pieces && i < touching[operation]; ++i) {
      const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
      line->addReference();  // handed out with one reference
      pieces->append(line.get());
    }
    return answer[operation];
  }

  KvResult unprovidedOperationAH(KvRxObjectPtr, void* negative, void* positive, void*) override {
    ++splits;
    if (negativePart) *static_cast<KvDbEntity**>(negative) = handedOutSurface();
    if (positivePart) *static_cast<KvDbEntity**>(positive) = handedOutSurface();
    return splitAnswer;
  }

  KvResult unprovidedOperationBM(int32_t) override {
    ++extentsQueries;
    return extentsAnswer;
  }

  KvResult unprovidedOperationBJ(void*, void*, double, void*, void*) override {
    ++rays;
    return eOk;
  }

  bool explodeToEntities(KvArray<KvDbEntityPtr>& entities) const override {
    ++explosions;
    if (!explodes) return false;
    for (int32_t i = 0; i < faces; ++i) {
      const KvSmartPtr<KvDbSurface> face = KvDbSurface::createInstance();
      KvDbModelerGeometryImpl::of(face.get())->attachModeler(make());
      entities.append(KvDbEntityPtr(face.get()));
    }
    return true;
  }

  KvResult fillSectionGeometry(KvDbSectionGeometryContext& context, KvDbEntity* entity,
                               bool* produced) override {
    ++fills;
    filled = entity;
    producedAtFill = produced && *produced;
    redoAtFill = context.redoSectionPass;
    backgroundAtFill = context.backgroundEntities.length();
    foregroundAtFill = context.foregroundEntities.length();
    workAtFill = context.workEntities.length();
    if (addsBoundary)
      context.boundaryEntities.append(KvDbEntityPtr(KvDbLine::createInstance().get()));
    return fillAnswer;
  }

  static KvModelerGeometryPtr make() {
    return KvModelerGeometryPtr(new KvRxObjectImpl<RecordingModeler>(), kvAdopt);
  }

 private:
  static KvDbEntity* handedOutSurface() {
    const KvSmartPtr<KvDbSurface> part = KvDbSurface::createInstance();
    part->addReference();
    return part.get();
  }
};

KvSmartPtr<RecordingModeler> recording() {
  return KvSmartPtr<RecordingModeler>(new KvRxObjectImpl<RecordingModeler>(), kvAdopt);
}

// A module that only has to be loaded under the modeller's name.
class StandInModelerModule : public KvRxModule {
 public:
  void onLoad() override {}
  void onUnload() override {}
};

constexpr KvRxStaticModuleRecord kWithModeler[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {kKvGiModuleName, kvgiModuleEntry},
    {kvdbEntitiesModuleName, kvdbEntitiesModuleEntry},
    {kvModelerGeometryModuleName, KvRxStaticModule<StandInModelerModule>::entry},
    {nullptr, nullptr},
};

// What the settings ask for in a case.
struct Visibility {
  bool live = true;        // cut with the live section type's settings
  bool foreground = true;  // foreground geometry of the type used
  bool background = true;  // background geometry of the 2D type (used when live is false)
};

struct Outcome {
  KvResult result;
  int32_t background, foreground;
};

class SectionCombination : public KvDbEntitiesTest {
 protected:
  void SetUp() override {
    KvDbEntitiesTest::SetUp();
    kvrxSetStaticModuleTable(kWithModeler);
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvModelerGeometryModuleName)).get(), nullptr);
  }
  void TearDown() override {
    kvrxDynamicLinker()->closeModule(KvString(kvModelerGeometryModuleName));
    KvDbEntitiesTest::TearDown();
  }

  // A live section of three points in the state, its cutting body kept as cutter.
  KvSmartPtr<KvDbSection> liveSection(int32_t state, RecordingModeler* cutter,
                                      const Visibility& v) {
    const KvArray<KvGePoint3d> line{KvGePoint3d(-10, 0, 0), KvGePoint3d(0, 0, 0),
                                    KvGePoint3d(10, 0, 0)};
    KvSmartPtr<KvDbSection> section = KvDbSection::createWithVertices(line, kUp);
    section->putState(state);
    section->putLiveSectionEnabled(true);
    const KvSmartPtr<KvDbSectionSettings> settings = KvDbSectionSettings::createInstance();
    settings->putCurrentSectionType(2);
    settings->putGeometryVisible(v.live ? 1 : 2, 8, v.foreground);
    settings->putGeometryVisible(2, 4, v.background);
    section->setSettingsObject(settings.get());
    KvDbSectionCutterNode* node = section->takeCutterNode();
    node->body = KvModelerGeometryPtr(cutter);
    section->returnCutterNode(node);
    kvdbReleaseCutterNode(node);
    return section;
  }

  // The cut of the entity; the lists start with a marker each so that emptying shows.
  Outcome cut(KvDbSection* section, const KvDbEntity* entity, bool live) {
    const KvDbEntityPtr marker(KvDbLine::createInstance().get());
    KvArray<KvDbEntityPtr> l[5];
    for (auto& one : l)
      one.append(marker);
    const KvResult r = section->generateSectionGeometry(entity, l[0], l[1], l[2], l[3], l[4], live);
    EXPECT_EQ(l[4].length(), r == eOk ? 1 : 0) << "the tangency list is only ever emptied";
    if (r != eOk)
      for (const auto& one : l)
        EXPECT_TRUE(one.isEmpty());
    return {r, l[2].length(), l[3].length()};
  }

  KvSmartPtr<KvDb3dSolid> solidWith(RecordingModeler* body) {
    KvSmartPtr<KvDb3dSolid> solid = KvDb3dSolid::createInstance();
    KvDbModelerGeometryImpl::of(solid.get())->attachModeler(KvModelerGeometryPtr(body));
    return solid;
  }
};

// A plane section of three or more points: the body is intersected with the sheet; a meeting
// splits the body into its two sides, background behind and foreground in front, and the cut
// faces come from each piece of the exploded sheet inside the body; a miss asks for the body's
// box, which this interface cannot fill, so the side is never known.
TEST_F(SectionCombination, APlaneSectionSplitsTheBodyByTheSheet) {
  const struct {
    const char* what;
    Visibility visibility;
    KvResult intersect;
    bool negative, positive;
    KvResult split;
    KvResult extents;
    bool explodes;
    Outcome expected;
    int32_t splits, extentsQueries, workBooleans;
    bool filled, producedAtFill;
    int32_t workAtFill;
  } rows[] = {
      {"the boolean fails",
       {},
       eNotImplementedYet,
       true,
       true,
       eOk,
       eOk,
       true,
       {eGeneralModelingFailure, 0, 0},
       0,
       0,
       0,
       false,
       false,
       0},
      {"both parts", {}, eOk, true, true, eOk, eOk, true, {eOk, 1, 1}, 1, 0, 1, true, true, 1},
      {"foreground not shown",
       {.foreground = false},
       eOk,
       true,
       true,
       eOk,
       eOk,
       true,
       {eOk, 1, 0},
       1,
       0,
       1,
       true,
       true,
       1},
      {"only the front part",
       {},
       eOk,
       true,
       false,
       eOk,
       eOk,
       true,
       {eOk, 0, 1},
       1,
       0,
       0,
       true,
       true,
       0},
      {"the split fails",
       {},
       eOk,
       true,
       true,
       eNotImplementedYet,
       eOk,
       true,
       {eNotImplementedYet, 0, 0},
       1,
       0,
       0,
       false,
       false,
       0},
      {"the sheet cannot be exploded",
       {},
       eOk,
       true,
       true,
       eOk,
       eOk,
       false,
       {eOk, 1, 1},
       1,
       0,
       0,
       false,
       false,
       0},
      {"a miss, extents answered",
       {},
       eNoIntersections,
       false,
       false,
       eOk,
       eOk,
       true,
       {eInvalidInput, 0, 0},
       0,
       1,
       0,
       false,
       false,
       0},
      {"a miss, extents refused",
       {},
       eNoIntersections,
       false,
       false,
       eOk,
       eNotImplementedYet,
       true,
       {eInvalidInput, 0, 0},
       0,
       1,
       0,
       false,
       false,
       0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const KvSmartPtr<RecordingModeler> body = recording();
    const KvSmartPtr<RecordingModeler> cutter = recording();
    body->answer[kIntersect] = r.intersect;
    body->givesPiece[kIntersect] = true;
    body->negativePart = r.negative;
    body->positivePart = r.positive;
    body->splitAnswer = r.split;
    body->extentsAnswer = r.extents;
    cutter->explodes = r.explodes;
    const KvSmartPtr<KvDb3dSolid> solid = solidWith(body.get());
    const KvSmartPtr<KvDbSection> section =
        liveSection(KvDbSection::kPlane, cutter.get(), r.visibility);
    const Outcome o = cut(section.get(), solid.get(), r.visibility.live);
    EXPECT_EQ(o.result, r.expected.result);
    EXPECT_EQ(o.background, r.expected.background);
    EXPECT_EQ(o.foreground, r.expected.foreground);
    ASSERT_GE(body->booleans.size(), 1u);
    EXPECT_EQ(body->booleans[0].operation, kIntersect);
    EXPECT_EQ(body->booleans[0].other, cutter.get());
    EXPECT_EQ(body->booleans[0].kind, 2);
    EXPECT_EQ(body->booleans[0].otherKind, 2);
    EXPECT_EQ(int32_t(body->booleans.size()) - 1, r.workBooleans);
    EXPECT_EQ(body->splits, r.splits);
    EXPECT_EQ(body->extentsQueries, r.extentsQueries);
    EXPECT_EQ(cutter->rays, 0);
    EXPECT_EQ(body->fills, 0) << "the cutter fills, not the cut body";
    EXPECT_EQ(cutter->fills, r.filled ? 1 : 0);
    if (r.filled) {
      EXPECT_EQ(cutter->filled, solid.get());
      EXPECT_EQ(cutter->producedAtFill, r.producedAtFill);
      EXPECT_EQ(cutter->workAtFill, r.workAtFill);
      EXPECT_FALSE(cutter->redoAtFill);
    }
    EXPECT_EQ(section->cachedCutterCount(), 1) << "the node is back";
  }
}

// A plane cut whose intersection answers nothing at all, and a plane section of two points that
// builds no sheet, both hand a copy of the entity to the copy's own modeller to cut by the plane:
// neither the cut body nor the cutter fills, and no other boolean or split runs. A body its
// modeller cannot write copies into an entity without modeller, which cannot be cut: the cut
// answers eInvalidInput with every list emptied, as for such an entity given directly.
TEST_F(SectionCombination, ACopyOfTheEntityIsCutByThePlaneWhenNoSheetMeetsIt) {
  for (const bool twoPoints : {false, true}) {
    SCOPED_TRACE(twoPoints ? "two points" : "nothing back from the sheet");
    const KvSmartPtr<RecordingModeler> body = recording();
    const KvSmartPtr<RecordingModeler> cutter = recording();
    const KvSmartPtr<KvDb3dSolid> solid = solidWith(body.get());
    KvSmartPtr<KvDbSection> section = liveSection(KvDbSection::kPlane, cutter.get(), {});
    if (twoPoints) {
      section = KvDbSection::createWithVertices(
          KvArray<KvGePoint3d>{KvGePoint3d(-10, 0, 0), KvGePoint3d(10, 0, 0)}, kUp);
      section->setSettingsObject(KvDbSectionSettings::createInstance().get());
    }
    const KvDbEntityPtr copy = KvDbEntityPtr::fromObject(solid->duplicate().get());
    const KvModelerGeometryPtr copied = kvdbModelerGeometryOf(copy.get());
    ASSERT_FALSE(copied);
    const Outcome o = cut(section.get(), solid.get(), true);
    EXPECT_EQ(o.result, eInvalidInput);
    EXPECT_EQ(body->booleans.size(), twoPoints ? 0u : 1u);
    EXPECT_EQ(body->splits, 0);
    EXPECT_EQ(body->extentsQueries, 0);
    EXPECT_EQ(body->fills, 0);
    EXPECT_EQ(cutter->fills, 0);
    EXPECT_EQ(cutter->explosions, 0);
  }
}

// A boundary or volume section (the volume state keeps its prism unchanged): the intersection
// with the prism is the background, the difference the foreground; a background not to be made
// stops the cut before any boolean.
TEST_F(SectionCombination, AVolumeSectionSplitsTheBodyByThePrism) {
  const struct {
    const char* what;
    Visibility visibility;
    KvResult intersect, subtract;
    bool intersectPiece, subtractPiece;
    int32_t touching;
    Outcome expected;
    std::vector<int32_t> operations;  // the booleans on the body, in order
    bool filled, producedAtFill;
  } rows[] = {
      {"both pieces", {}, eOk, eOk, true, true, 0, {eOk, 1, 1}, {1, 2, 1}, true, true},
      {"touching curves join the lists",
       {},
       eOk,
       eOk,
       true,
       true,
       2,
       {eOk, 3, 3},
       {1, 2, 1},
       true,
       true},
      {"no meeting",
       {},
       eNoIntersections,
       eNoIntersections,
       false,
       false,
       0,
       {eOk, 0, 0},
       {1, 2},
       true,
       false},
      {"the intersection fails",
       {},
       eNotImplementedYet,
       eOk,
       true,
       true,
       0,
       {eGeneralModelingFailure, 0, 0},
       {1},
       false,
       false},
      {"the difference fails",
       {},
       eOk,
       eNotImplementedYet,
       true,
       true,
       0,
       {eGeneralModelingFailure, 0, 0},
       {1, 2},
       false,
       false},
      {"foreground not shown, background made",
       {.foreground = false},
       eOk,
       eOk,
       true,
       true,
       0,
       {eOk, 1, 0},
       {1, 1},
       true,
       true},
      {"foreground not shown, no background",
       {.foreground = false},
       eNoIntersections,
       eOk,
       false,
       true,
       0,
       {eOk, 0, 0},
       {1, 2},
       true,
       true},
      {"background of the 2D type switched off",
       {.live = false, .background = false},
       eOk,
       eOk,
       true,
       true,
       0,
       {eInvalidInput, 0, 0},
       {},
       false,
       false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const KvSmartPtr<RecordingModeler> body = recording();
    const KvSmartPtr<RecordingModeler> cutter = recording();
    body->answer[kIntersect] = r.intersect;
    body->answer[kSubtract] = r.subtract;
    body->givesPiece[kIntersect] = r.intersectPiece;
    body->givesPiece[kSubtract] = r.subtractPiece;
    body->touching[kIntersect] = body->touching[kSubtract] = r.touching;
    const KvSmartPtr<KvDb3dSolid> solid = solidWith(body.get());
    const KvSmartPtr<KvDbSection> section =
        liveSection(KvDbSection::kVolume, cutter.get(), r.visibility);
    const Outcome o = cut(section.get(), solid.get(), r.visibility.live);
    EXPECT_EQ(o.result, r.expected.result);
    EXPECT_EQ(o.background, r.expected.background);
    EXPECT_EQ(o.foreground, r.expected.foreground);
    std::vector<int32_t> operations;
    for (const RecordingModeler::Boolean& b : body->booleans) {
      operations.push_back(b.operation);
      EXPECT_EQ(b.kind, 2);
      EXPECT_EQ(b.otherKind, 2);
    }
    EXPECT_EQ(operations, r.operations);
    if (operations.size() >= 2 && operations[1] == kSubtract)
      EXPECT_EQ(body->booleans[1].other, cutter.get());
    EXPECT_EQ(cutter->fills, r.filled ? 1 : 0);
    if (r.filled) {
      EXPECT_EQ(cutter->producedAtFill, r.producedAtFill);
      EXPECT_EQ(cutter->backgroundAtFill, r.expected.background);
      EXPECT_EQ(cutter->foregroundAtFill, r.expected.foreground);
    }
    EXPECT_EQ(section->cachedCutterCount(), 1);
  }
}

// The graphics system's cut of one entity with a live section it made: no boundary, the
// foreground takes the cut entity's common properties and the transparencies of the section's
// live settings.
TEST_F(SectionCombination, ATransientLiveSectionGivesNoBoundaryAndAForegroundLikeTheEntity) {
  const KvSmartPtr<KvGiSectionGeometryManagerImpl> manager =
      KvRxObjectImpl<KvGiSectionGeometryManagerImpl>::createObject();
  const KvArray<KvGePoint3d> line{KvGePoint3d(-10, 0, 0), KvGePoint3d(0, 0, 0),
                                  KvGePoint3d(10, 0, 0)};
  const double top = 4.0;
  const KvSmartPtr<KvGiDrawable> drawable =
      manager->createLiveSection(database.get(), nullptr, line, kUp, &top, nullptr);
  const KvSmartPtr<KvDbSection> section = KvDbSection::cast(drawable.get());
  ASSERT_EQ(section->fetchState(), KvDbSection::kVolume);
  const KvSmartPtr<RecordingModeler> cutter = recording();
  cutter->addsBoundary = true;
  KvDbSectionCutterNode* node = section->takeCutterNode();
  node->body = KvModelerGeometryPtr(cutter.get());
  section->returnCutterNode(node);
  kvdbReleaseCutterNode(node);
  const KvSmartPtr<RecordingModeler> body = recording();
  body->givesPiece[1] = body->givesPiece[2] = true;
  const KvSmartPtr<KvDb3dSolid> solid = solidWith(body.get());
  solid->putColorIndex(3);

  KvGiSectionGeometryRecord record;
  ASSERT_TRUE(
      manager->generateForEntity(drawable.get(), solid.get(), KvGeMatrix3d(), record, nullptr));
  EXPECT_EQ(cutter->fills, 1);
  EXPECT_TRUE(record.boundaryEntities.isEmpty()) << "a section of no drawing draws no boundary";
  ASSERT_EQ(record.foregroundEntities.length(), 1);
  const KvDbEntityPtr foreground = KvDbEntityPtr::queryFrom(record.foregroundEntities[0].get());
  ASSERT_TRUE(foreground);
  EXPECT_EQ(foreground->fetchColorIndex(), 3);
  EXPECT_EQ(record.foregroundFaceTransparency, 0);
  EXPECT_EQ(record.foregroundEdgeTransparency, 0);
}

// The cut faces: one intersection of the body with each exploded piece that has a modeller; the
// pieces are skipped while a shown background or foreground came out empty.
TEST_F(SectionCombination, TheCutFacesAreTheExplodedCutterInsideTheBody) {
  const struct {
    const char* what;
    int32_t faces;
    KvResult faceAnswer;
    KvResult expected;
    int32_t work;
  } rows[] = {{"two faces", 2, eOk, eOk, 2},
              {"a face misses", 1, eNoIntersections, eOk, 0},
              {"a face fails", 2, eNotImplementedYet, eGeneralModelingFailure, -1}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const KvSmartPtr<RecordingModeler> body = recording();
    const KvSmartPtr<RecordingModeler> cutter = recording();
    body->givesPiece[kIntersect] = body->givesPiece[kSubtract] = true;
    cutter->faces = r.faces;
    const KvSmartPtr<KvDb3dSolid> solid = solidWith(body.get());
    const KvSmartPtr<KvDbSection> section = liveSection(KvDbSection::kVolume, cutter.get(), {});
    body->prism = cutter.get();
    body->faceAnswer = r.faceAnswer;
    KvArray<KvDbEntityPtr> l[5];
    const KvResult result =
        section->generateSectionGeometry(solid.get(), l[0], l[1], l[2], l[3], l[4], true);
    EXPECT_EQ(result, r.expected);
    EXPECT_EQ(cutter->explosions, 1);
    // The first failing face ends the cut.
    EXPECT_EQ(int32_t(body->booleans.size()),
              2 + (r.faceAnswer == eNotImplementedYet ? 1 : r.faces));
    if (r.work >= 0) {
      ASSERT_EQ(cutter->fills, 1);
      EXPECT_EQ(cutter->workAtFill, r.work);
    }
  }
}

// The body kind each boolean is told follows the cut entity: 2 for a 3D solid, 3 for a region,
// 4 for a surface; the cutter is always 2.
TEST_F(SectionCombination, TheBooleansAreToldTheCutEntitysKind) {
  const KvSmartPtr<RecordingModeler> forSolid = recording();
  const KvSmartPtr<RecordingModeler> forRegion = recording();
  const KvSmartPtr<RecordingModeler> forSurface = recording();
  const KvSmartPtr<KvDb3dSolid> solid = solidWith(forSolid.get());
  const KvSmartPtr<KvDbRegion> region = KvDbRegion::createInstance();
  KvDbModelerGeometryImpl::of(region.get())->attachModeler(KvModelerGeometryPtr(forRegion.get()));
  const KvSmartPtr<KvDbSurface> surface = KvDbSurface::createInstance();
  KvDbModelerGeometryImpl::of(surface.get())->attachModeler(KvModelerGeometryPtr(forSurface.get()));
  const struct {
    const KvDbEntity* entity;
    RecordingModeler* body;
    int32_t kind;
  } rows[] = {{solid.get(), forSolid.get(), 2},
              {region.get(), forRegion.get(), 3},
              {surface.get(), forSurface.get(), 4}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.kind);
    const KvSmartPtr<RecordingModeler> cutter = recording();
    const KvSmartPtr<KvDbSection> section = liveSection(KvDbSection::kVolume, cutter.get(), {});
    cut(section.get(), r.entity, true);
    ASSERT_FALSE(r.body->booleans.empty());
    for (const RecordingModeler::Boolean& b : r.body->booleans) {
      EXPECT_EQ(b.kind, r.kind);
      EXPECT_EQ(b.otherKind, 2);
    }
  }
}

// Several threads may cut with one live section of a drawing kept multi-threaded: a thread that
// takes a cutting body off the list, or gives one back, waits while another holds the list.
TEST_F(SectionCombination, TheListOfCuttingBodiesIsTakenUnderTheDrawingsLock) {
  const KvArray<KvGePoint3d> line{KvGePoint3d(0, 0, 0), KvGePoint3d(10, 0, 0)};
  const KvSmartPtr<KvDbSection> section = KvDbSection::createWithVertices(line, kUp);
  section->applyDatabaseDefaults(database.get());
  section->putLiveSectionEnabled(true);
  database->setMultiThreadMode(2);
  KvThreadRegistry& threads = kvrxActiveThreads();
  threads.activeCount.fetch_add(1);
  KvMutexPool* pool = database->databaseImpl()->mutexPool_.get();
  ASSERT_TRUE(pool);
  KvDbSectionCutterNode* node = nullptr;
  for (const bool taking : {true, false}) {
    SCOPED_TRACE(taking ? "take" : "give back");
    std::atomic<bool> done{false};
    KvMutexPoolLock held(section->cutterListLockKey(), pool);
    ASSERT_TRUE(held.isLocked());
    std::thread worker([&] {
      if (taking)
        node = section->takeCutterNode();
      else
        section->returnCutterNode(node);
      done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(done.load());
    held.unlock();
    worker.join();
    EXPECT_TRUE(done.load());
  }
  threads.activeCount.fetch_sub(1);
  database->setMultiThreadMode(0);
  EXPECT_EQ(section->cachedCutterCount(), 1);
  kvdbReleaseCutterNode(node);
}

}  // namespace
}  // namespace kvdbsectioncombinationtest
