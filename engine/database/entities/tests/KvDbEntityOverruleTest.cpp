#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "KvDbBlockReference.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbEntityOverrules.h"
#include "KvDbLine.h"
#include "KvDbRecordingDraw.h"
#include "KvDbSubentPath.h"
#include "KvDbText.h"
#include "KvGeExtents3d.h"
#include "KvGePlane.h"
#include "KvGiOverrule.h"
#include "KvRuntimeInterfaces.h"

namespace kvdbentityoverruletest {

namespace {

// Each overrule takes only red entities and answers eOk, counting its calls.
bool isRed(const KvRxObject* object) {
  const auto entity = KvSmartPtr<KvDbEntity>::queryFrom(object);
  return entity && entity->fetchColorIndex() == 1;
}

class GeometryOverrule : public KvDbGeometryOverrule {
 public:
  bool isApplicable(const KvRxObject* object) const override { return isRed(object); }
  KvResult geometricExtents(const KvDbEntity*, KvGeExtents3d& extents) override {
    ++calls;
    extents = KvGeExtents3d({-1, -1, -1}, {1, 1, 1});
    return eOk;
  }
  KvResult intersectWith(const KvDbEntity*, const KvDbEntity*, int32_t,
                         KvArray<KvGePoint3d>& points, intptr_t, intptr_t) override {
    ++calls;
    points.append(KvGePoint3d(4, 4, 0));
    return eOk;
  }
  KvResult intersectWithProjected(const KvDbEntity*, const KvDbEntity*, int32_t, const KvGePlane&,
                                  KvArray<KvGePoint3d>&, intptr_t, intptr_t) override {
    ++calls;
    return eOk;
  }
  int calls = 0;
};

class SubentityOverrule : public KvDbSubentityOverrule {
 public:
  bool isApplicable(const KvRxObject* object) const override { return isRed(object); }
  KvResult compoundTransform(const KvDbEntity*, KvGeMatrix3d& matrix) override {
    ++calls;
    matrix = KvGeMatrix3d::translationMatrix({1, 0, 0});
    return eOk;
  }
  KvResult subentPathsAtMarker(const KvDbEntity*, int32_t, intptr_t, const KvGePoint3d&,
                               const KvGeMatrix3d&, KvArray<KvDbFullSubentPath>&,
                               const KvArray<KvDbObjectId>*) override {
    return counted();
  }
  // The part is drawn with two markers.
  KvResult markersAtSubentPath(const KvDbEntity*, const KvDbFullSubentPath&,
                               KvArray<intptr_t>& markers) override {
    markers.pushBack(3);
    markers.pushBack(7);
    return counted();
  }
  KvResult gripPointsAtSubentPath(const KvDbEntity*, const KvDbFullSubentPath&,
                                  KvArray<KvDbGripData>&, double, int32_t, const KvGeVector3d&,
                                  uint32_t) override {
    return counted();
  }
  KvResult moveGripPointsAtSubentPaths(KvDbEntity*, const KvArray<KvDbFullSubentPath>&,
                                       const KvArray<void*>&, const KvGeVector3d&,
                                       uint32_t) override {
    return counted();
  }
  KvResult addSubentPaths(KvDbEntity*, const KvArray<KvDbFullSubentPath>&) override {
    return counted();
  }
  KvResult deleteSubentPaths(KvDbEntity*, const KvArray<KvDbFullSubentPath>&) override {
    return counted();
  }
  KvSmartPtr<KvDbEntity> subentObject(const KvDbEntity*, const KvDbFullSubentPath&) override {
    counted();
    return KvDbLine::createInstance();
  }
  KvResult transformSubentPaths(KvDbEntity*, const KvArray<KvDbFullSubentPath>&,
                                const KvGeMatrix3d&) override {
    return counted();
  }
  KvResult subentGripStatus(KvDbEntity*, int32_t, const KvDbFullSubentPath&) override {
    return counted();
  }
  KvResult subentClassId(const KvDbEntity*, const KvDbFullSubentPath&,
                         KvRxClass*& partClass) override {
    partClass = KvDbLine::staticClass();
    return counted();
  }
  KvResult counted() {
    ++calls;
    return eOk;
  }
  int calls = 0;
};

class GripOverrule : public KvDbGripOverrule {
 public:
  bool isApplicable(const KvRxObject* object) const override { return isRed(object); }
  KvResult gripPoints(const KvDbEntity*, KvArray<KvGePoint3d>& points) override {
    ++calls;
    points.append(KvGePoint3d(9, 9, 9));
    return eOk;
  }
  KvResult moveGripPointsByIndex(KvDbEntity*, const KvArray<int32_t>&,
                                 const KvGeVector3d&) override {
    ++calls;
    return eOk;
  }
  KvResult stretchPoints(const KvDbEntity*, KvArray<KvGePoint3d>&) override {
    ++calls;
    return eOk;
  }
  KvResult gripDataPoints(const KvDbEntity*, KvArray<KvDbGripData>& grips, double, int32_t,
                          const KvGeVector3d&, uint32_t) override {
    ++calls;
    grips.pushBack(KvDbGripData{KvGePoint3d(9, 9, 9)});
    return eOk;
  }
  KvResult moveGripData(KvDbEntity*, const KvArray<void*>&, const KvGeVector3d&,
                        uint32_t) override {
    ++calls;
    return eOk;
  }
  int calls = 0;
};

class TransformOverrule : public KvDbTransformOverrule {
 public:
  bool isApplicable(const KvRxObject* object) const override { return isRed(object); }
  KvResult transformBy(KvDbEntity*, const KvGeMatrix3d&) override {
    ++calls;
    return eOk;
  }
  KvResult explode(const KvDbEntity*, KvArray<KvDbObjectPtr>& pieces) override {
    ++calls;
    pieces.append(KvDbObjectPtr(KvDbLine::createInstance().get()));
    return eOk;
  }
  int calls = 0;
};

class OsnapOverrule : public KvDbOsnapOverrule {
 public:
  bool isApplicable(const KvRxObject* object) const override { return isRed(object); }
  KvResult snapPoints(const KvDbEntity*, int32_t, intptr_t, const KvGePoint3d&, const KvGePoint3d&,
                      const KvGeMatrix3d&, KvArray<KvGePoint3d>&, const KvGeMatrix3d*) override {
    ++calls;
    return eOk;
  }
  int calls = 0;
};

class EntityOverrules : public KvDbEntitiesTest {
 protected:
  void SetUp() override {
    KvDbEntitiesTest::SetUp();
    for (const auto& [kind, overrule] : registrations())
      ASSERT_TRUE(kvrxAddOverrule(KvDbLine::staticClass(), kind, overrule));
  }
  void TearDown() override {
    for (const auto& [kind, overrule] : registrations())
      EXPECT_TRUE(kvrxRemoveOverrule(KvDbLine::staticClass(), kind, overrule));
    KvDbEntitiesTest::TearDown();
  }
  std::vector<std::pair<int32_t, KvRxOverrule*>> registrations() {
    return {{KvDbOverruleKind::kGeometry, &geometry},
            {KvDbOverruleKind::kSubentity, &subentity},
            {KvDbOverruleKind::kGrip, &grip},
            {KvDbOverruleKind::kTransform, &transform},
            {KvDbOverruleKind::kOsnap, &osnap}};
  }
  int overruleCalls() const {
    return geometry.calls + subentity.calls + grip.calls + transform.calls + osnap.calls;
  }
  static KvSmartPtr<KvDbLine> line(int16_t color) {
    auto l = KvDbLine::createInstance();
    l->putStartPoint({0, 0, 0});
    l->putEndPoint({3, 4, 0});
    l->putColorIndex(color);
    return l;
  }

  KvStaticRxObject<GeometryOverrule> geometry;
  KvStaticRxObject<SubentityOverrule> subentity;
  KvStaticRxObject<GripOverrule> grip;
  KvStaticRxObject<TransformOverrule> transform;
  KvStaticRxObject<OsnapOverrule> osnap;
};

using Operation = std::function<KvResult(KvDbLine&)>;

struct OperationCase {
  const char* name;
  Operation run;
  KvResult byDefault;
};

const OperationCase kOperations[] = {
    {"transform by a rotation",
     [](KvDbLine& l) {
       return l.transformEntity(KvGeMatrix3d::rotationMatrix(0.5, KvGeVector3d(0, 0, 1)));
     },
     eOk},
    // A line takes any matrix itself.
    {"transform by a non-uniform scale",
     [](KvDbLine& l) { return l.transformEntity(KvGeMatrix3d::scaleMatrix(KvGeScale3d(2, 1, 1))); },
     eOk},
    {"explode",
     [](KvDbLine& l) {
       KvArray<KvDbObjectPtr> pieces;
       return l.explodeEntity(pieces);
     },
     eNotApplicable},
    {"grip points",
     [](KvDbLine& l) {
       KvArray<KvGePoint3d> points;
       return l.gripPoints(points);
     },
     eNotImplementedYet},
    {"stretch points",
     [](KvDbLine& l) {
       KvArray<KvGePoint3d> points;
       return l.stretchPoints(points);
     },
     eNotImplementedYet},
    {"move grips of no index",
     [](KvDbLine& l) {
       return l.moveGripPointsByIndex(KvArray<int32_t>(), {1, 0, 0});
     },
     eInvalidInput},
    {"intersection",
     [](KvDbLine& l) {
       KvArray<KvGePoint3d> points;
       return l.intersectWith(&l, 0, points);
     },
     eNotImplementedYet},
    {"projected intersection",
     [](KvDbLine& l) {
       KvArray<KvGePoint3d> points;
       return l.intersectWithProjected(&l, 0, KvGePlane(KvGePoint3d::kOrigin, {0, 0, 1}), points);
     },
     eNotImplementedYet},
    {"compound transform",
     [](KvDbLine& l) {
       KvGeMatrix3d m = KvGeMatrix3d::translationMatrix({5, 5, 5});
       const KvResult r = l.compoundTransform(m);
       return r == eNotApplicable && m != KvGeMatrix3d() ? eInvalidInput : r;
     },
     eNotApplicable},
    {"snap points",
     [](KvDbLine& l) {
       KvArray<KvGePoint3d> points;
       return l.snapPoints(1, 0, {0, 0, 0}, {0, 0, 0}, KvGeMatrix3d(), points);
     },
     eNotImplementedYet},
    {"grip data",
     [](KvDbLine& l) {
       KvArray<KvDbGripData> grips;
       return l.gripDataPoints(grips, 1.0, 3, {0, 0, 1}, 0);
     },
     eNotImplementedYet},
    {"move grip data",
     [](KvDbLine& l) { return l.moveGripData(KvArray<void*>(), {1, 0, 0}, 0); },
     eNotImplementedYet},
    {"paths at a marker",
     [](KvDbLine& l) {
       KvArray<KvDbFullSubentPath> paths;
       return l.subentPathsAtMarker(2, 1, {0, 0, 0}, KvGeMatrix3d(), paths);
     },
     eNotApplicable},
    {"markers at a path",
     [](KvDbLine& l) {
       KvArray<intptr_t> markers;
       return l.markersAtSubentPath(KvDbFullSubentPath(), markers);
     },
     eNotApplicable},
    {"grips at a path",
     [](KvDbLine& l) {
       KvArray<KvDbGripData> grips;
       return l.gripPointsAtSubentPath(KvDbFullSubentPath(), grips, 1.0, 3, {0, 0, 1}, 0);
     },
     eNotImplementedYet},
    {"move grips at paths",
     [](KvDbLine& l) {
       return l.moveGripPointsAtSubentPaths(KvArray<KvDbFullSubentPath>(), KvArray<void*>(),
                                            {1, 0, 0}, 0);
     },
     eNotImplementedYet},
    {"add paths", [](KvDbLine& l) { return l.addSubentPaths(KvArray<KvDbFullSubentPath>()); },
     eNotApplicable},
    {"delete paths",
     [](KvDbLine& l) { return l.deleteSubentPaths(KvArray<KvDbFullSubentPath>()); },
     eNotApplicable},
    {"object of a path",
     [](KvDbLine& l) {
       return l.subentObject(KvDbFullSubentPath()) ? eOk : eNotApplicable;
     },
     eNotApplicable},
    {"transform paths",
     [](KvDbLine& l) {
       return l.transformSubentPaths(KvArray<KvDbFullSubentPath>(), KvGeMatrix3d());
     },
     eNotApplicable},
    {"grip status of a path",
     [](KvDbLine& l) { return l.subentGripStatus(1, KvDbFullSubentPath()); }, eNotApplicable},
    {"class of a path",
     [](KvDbLine& l) {
       KvRxClass* partClass = nullptr;
       const KvResult r = l.subentClassId(KvDbFullSubentPath(), partClass);
       return r == eOk && partClass != KvDbLine::staticClass() ? eInvalidInput : r;
     },
     eNotApplicable},
};

// A graphics-cache node that can highlight, noting each call.
class HighlightNode : public KvGsCache, public KvDbGsHighlightTarget {
 public:
  struct Call {
    std::vector<KvDbObjectId> path;
    intptr_t marker;
    bool on;
  };
  void highlight(const KvArray<KvDbObjectId>& path, intptr_t marker, bool on) override {
    calls.push_back({std::vector<KvDbObjectId>(path.begin(), path.end()), marker, on});
  }
  std::vector<Call> calls;
};

TEST_F(EntityOverrules, OperationsGoToAnApplicableOverruleAndOtherwiseToTheDefault) {
  const struct {
    bool overruling;
    int16_t color;
    bool overruled;
  } kModes[] = {{false, 1, false}, {true, 3, false}, {true, 1, true}};
  for (const auto& mode : kModes) {
    kvrxSetOverruling(mode.overruling);
    for (const OperationCase& op : kOperations) {
      SCOPED_TRACE(std::string(op.name) + (mode.overruling ? ", overruling on" : ", off") +
                   ", colour " + std::to_string(mode.color));
      const int before = overruleCalls();
      const auto l = line(mode.color);
      EXPECT_EQ(op.run(*l), mode.overruled ? eOk : op.byDefault);
      EXPECT_EQ(overruleCalls() - before, mode.overruled ? 1 : 0);
    }
  }
  kvrxSetOverruling(false);
}

TEST_F(EntityOverrules, OverruledAnswersReachTheCaller) {
  KvRxOverrulingScope on;
  const auto red = line(1);
  KvGeExtents3d box;
  EXPECT_EQ(red->computeExtents(box), eOk);
  EXPECT_EQ(box.maxPoint, KvGePoint3d(1, 1, 1));
  KvArray<KvGePoint3d> grips;
  EXPECT_EQ(red->gripPoints(grips), eOk);
  ASSERT_EQ(grips.length(), 1);
  EXPECT_EQ(grips[0], KvGePoint3d(9, 9, 9));
  KvArray<KvDbObjectPtr> pieces;
  EXPECT_EQ(red->explodeEntity(pieces), eOk);
  EXPECT_EQ(pieces.length(), 1);
  // Without one the line measures its drawing.
  const auto green = line(3);
  EXPECT_EQ(green->computeExtents(box), eOk);
  EXPECT_EQ(box.maxPoint, KvGePoint3d(3, 4, 0));
}

TEST_F(EntityOverrules, OverrulingStaysOffAtStart) { EXPECT_FALSE(kvrxIsOverruling()); }

// Highlighting goes to the graphics-cache node: the whole entity on the path of its owners, or a
// part marker by marker on the path from the outermost owner of the path's first object; without
// a node nothing happens.
TEST_F(EntityOverrules, HighlightReachesTheCacheNodeOnThePathOfOwners) {
  KvRxOverrulingScope on;
  for (int16_t color : {3, 1}) {  // the red one's parts are drawn with markers 3 and 7
    SCOPED_TRACE(color);
    const auto l = line(color);
    const KvDbObjectId id = add(l.get());
    l->highlightPath(nullptr, true);  // no node yet: nothing to reach, nothing fails
    KvStaticRxObject<HighlightNode> node;
    l->attachGsNode(&node);
    l->highlightPath(nullptr, true);
    ASSERT_EQ(node.calls.size(), 1u);
    const std::vector<KvDbObjectId> owners = node.calls[0].path;
    ASSERT_GE(owners.size(), 2u);
    EXPECT_EQ(owners.back(), id);
    EXPECT_EQ(owners[owners.size() - 2], database->modelSpaceBlockId());
    EXPECT_EQ(node.calls[0].marker, 0);
    EXPECT_TRUE(node.calls[0].on);

    node.calls.clear();
    KvDbFullSubentPath part;
    part.objectIds.pushBack(id);
    part.subentId = {2, 1};
    l->highlightPath(&part, false);
    const std::vector<intptr_t> markers =
        color == 1 ? std::vector<intptr_t>{3, 7} : std::vector<intptr_t>{0};
    ASSERT_EQ(node.calls.size(), markers.size());
    for (size_t i = 0; i < markers.size(); ++i) {
      EXPECT_EQ(node.calls[i].path, owners);
      EXPECT_EQ(node.calls[i].marker, markers[i]);
      EXPECT_FALSE(node.calls[i].on);
    }
    const KvDbFullSubentPath empty;
    EXPECT_THROW(l->highlightPath(&empty, true), KvError);
    l->attachGsNode(nullptr);
  }
}

class EntityDefaults : public KvDbEntitiesTest {};

TEST_F(EntityDefaults, AnEntityWithoutGeometryRefusesToTransform) {
  const auto entity = KvDbTestEntity::create();
  EXPECT_EQ(entity->transformEntity(KvGeMatrix3d::rotationMatrix(0.5, KvGeVector3d(0, 0, 1))),
            eNotApplicable);
  EXPECT_EQ(entity->transformEntity(KvGeMatrix3d::scaleMatrix(KvGeScale3d(2, 1, 1))),
            eCannotScaleNonUniformly);
}

TEST_F(EntityDefaults, TransformedCopyLeavesTheOriginalAndGivesNoCopyOnFailure) {
  // A text scales only uniformly.
  const auto label = KvDbText::createInstance();
  KvSmartPtr<KvDbEntity> copy;
  EXPECT_EQ(label->transformedCopy(KvGeMatrix3d::scaleMatrix(KvGeScale3d(1, 2, 1)), copy),
            eCannotScaleNonUniformly);
  EXPECT_EQ(copy.get(), nullptr);

  const auto reference = KvDbBlockReference::createInstance();
  reference->putPosition({1, 1, 0});
  EXPECT_EQ(reference->transformedCopy(KvGeMatrix3d::translationMatrix({2, 0, 0}), copy), eOk);
  ASSERT_NE(copy.get(), nullptr);
  EXPECT_EQ(KvDbBlockReference::cast(copy.get())->fetchPosition(), KvGePoint3d(3, 1, 0));
  EXPECT_EQ(reference->fetchPosition(), KvGePoint3d(1, 1, 0));
}

TEST_F(EntityDefaults, MovingGripsWithoutAGripExtensionMovesTheWholeEntity) {
  const auto reference = KvDbBlockReference::createInstance();
  reference->putPosition({1, 1, 0});
  KvArray<int32_t> indices;
  EXPECT_EQ(reference->moveGripPointsByIndex(indices, {5, 0, 0}), eInvalidInput);
  EXPECT_EQ(reference->fetchPosition(), KvGePoint3d(1, 1, 0));
  indices.append(0);
  EXPECT_EQ(reference->moveGripPointsByIndex(indices, {5, 0, 0}), eOk);
  EXPECT_EQ(reference->fetchPosition(), KvGePoint3d(6, 1, 0));
}

// A block reference compounds its parts by its insertion matrix, answers markers for itself as
// a whole, and passes questions about the parts it inserts on to them.
TEST_F(EntityDefaults, ABlockReferenceAnswersForItselfAndPassesPartsOn) {
  const auto reference = KvDbBlockReference::createInstance();
  reference->putPosition({4, 2, 0});
  reference->putRotation(0.5);
  const KvDbObjectId self = add(reference.get());
  const KvDbObjectId other = add(KvDbBlockReference::createInstance().get());
  const KvDbObjectId inserted = add(KvDbLine::createInstance().get());
  KvGeMatrix3d m;
  EXPECT_EQ(reference->compoundTransform(m), eOk);
  EXPECT_TRUE(m.isEqualTo(reference->insertTransform()));

  const auto pathOf = [](std::vector<KvDbObjectId> ids, int32_t type, intptr_t index) {
    KvDbFullSubentPath path;
    for (const KvDbObjectId& id : ids) path.objectIds.pushBack(id);
    path.subentId = {type, index};
    return path;
  };
  const struct {
    const char* what;
    KvDbFullSubentPath path;
    KvResult result;
    std::vector<intptr_t> markers;
  } markerCases[] = {
      {"no ids", pathOf({}, 0, 5), eInvalidInput, {}},
      {"a null last id", pathOf({KvDbObjectId()}, 0, 5), eNullObjectId, {}},
      {"itself whole", pathOf({self}, 0, 5), eOk, {5}},
      {"an edge of itself", pathOf({self}, 2, 5), eIllegalEntityType, {}},
      {"another reference", pathOf({other}, 0, 5), eIllegalEntityType, {}},
      {"an inserted line", pathOf({self, inserted}, 2, 1), eNotApplicable, {}},
  };
  for (const auto& c : markerCases) {
    SCOPED_TRACE(c.what);
    KvArray<intptr_t> markers;
    EXPECT_EQ(reference->markersAtSubentPath(c.path, markers), c.result);
    EXPECT_EQ(std::vector<intptr_t>(markers.begin(), markers.end()), c.markers);
  }

  const auto pathsAt = [&](const KvArray<KvDbObjectId>* stack) {
    KvArray<KvDbFullSubentPath> paths;
    return reference->subentPathsAtMarker(2, 1, {0, 0, 0}, KvGeMatrix3d(), paths, stack);
  };
  EXPECT_EQ(pathsAt(nullptr), eInvalidInput);
  const KvArray<KvDbObjectId> none;
  EXPECT_THROW(pathsAt(&none), KvError);
  for (const auto& [first, result] : {std::pair{KvDbObjectId(), eNullObjectId},
                                      std::pair{other, eInvalidInput},
                                      std::pair{inserted, eNotApplicable}}) {
    KvArray<KvDbObjectId> stack;
    stack.pushBack(first);
    EXPECT_EQ(pathsAt(&stack), result);
  }
}

TEST_F(EntityDefaults, TraitsCarryTheEntityFlagsAndItsProperties) {
  const struct {
    bool reference;
    int32_t visibility;
    uint32_t flags;
  } kCases[] = {{false, 0, 0x1}, {false, 1, 0x11}, {true, 0, 0x5}, {true, 1, 0x15}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.reference ? "reference" : "line");
    KvSmartPtr<KvDbEntity> entity;
    if (c.reference)
      entity = KvDbBlockReference::createInstance();
    else
      entity = KvDbLine::createInstance();
    entity->putVisibility(c.visibility);
    const KvDbObjectId id = add(entity.get());
    entity = nullptr;
    const auto open = KvDbEntity::cast(id.openOrThrow().get());
    KvRecordingTraits traits;
    EXPECT_EQ(open->applyTraits(&traits), c.flags);
    EXPECT_EQ(traits.layer, drawing->layer0.stub());
  }
}

}  // namespace

}  // namespace kvdbentityoverruletest
