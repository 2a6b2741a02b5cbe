// Profiles for making surfaces and solids: a profile's data take an entity as a private copy or
// shared, record a drawing entity's id as its path, and copy between profiles field by field.
#include <gtest/gtest.h>

#include <string>

#include "KvDb3dProfile.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbLine.h"
#include "KvError.h"

namespace kvdb3dprofiletest {

namespace {

KvResult codeOf(void (*step)()) {
  try {
    step();
  } catch (const KvError& e) {
    return e.resultCode();
  }
  return eOk;
}

KvSmartPtr<KvDbLine> lineFrom(double x) {
  KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
  line->putStartPoint(KvGePoint3d(x, 0, 0));
  line->putEndPoint(KvGePoint3d(x, 5, 0));
  return line;
}

using Profiles = KvDbEntitiesTest;

}  // namespace

TEST_F(Profiles, DataStartEmptyAndAreMadeOnlyThroughTheirRegisteredClass) {
  const KvSmartPtr<KvDb3dProfileData> data = KvDb3dProfileData::createInstance();
  ASSERT_TRUE(data);
  EXPECT_EQ(data->dynamicClass(), KvDb3dProfileData::staticClass());
  EXPECT_EQ(data->referenceCount(), 1);
  EXPECT_FALSE(data->entity());
  EXPECT_TRUE(data->holdsPrivateCopy());
  EXPECT_TRUE(data->entityPaths().empty());
  EXPECT_TRUE(data->partPaths().empty());
  EXPECT_TRUE(data->heldObjects().empty());
  EXPECT_EQ(data->firstSetting, 0);
  EXPECT_EQ(data->secondSetting, 0);
  EXPECT_EQ(data->markers[0], 255);
  EXPECT_EQ(data->markers[1], 255);
  // A profile made through its class has no data until it is assigned.
  const KvSmartPtr<KvDb3dProfile> profile =
      KvDb3dProfile::cast(KvDb3dProfile::staticClass()->newInstance().get());
  EXPECT_FALSE(profile->data());

  KvDb3dProfileData::unregisterClass();
  EXPECT_EQ(codeOf([] { KvDb3dProfileData::createInstance(); }), eNotInitializedYet);
  KvDb3dProfileData::registerClass();
  EXPECT_EQ(codeOf(KvDb3dProfileData::registerClass), eExtendedError);
}

// Both classes are registered once: a second registration and a second removal are refused;
// each answers itself when asked for its own class.
TEST_F(Profiles, BothClassesRegisterOnceAndAnswerForTheirOwnClass) {
  const struct {
    const char* name;
    void (*registerClass)();
    void (*unregisterClass)();
    KvRxClass* (*staticClass)();
  } rows[] = {
      {"KvDb3dProfile", KvDb3dProfile::registerClass, KvDb3dProfile::unregisterClass,
       KvDb3dProfile::staticClass},
      {"KvDb3dProfileData", KvDb3dProfileData::registerClass, KvDb3dProfileData::unregisterClass,
       KvDb3dProfileData::staticClass},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(row.staticClass());
    EXPECT_EQ(std::string(row.staticClass()->className().toAnsi()), row.name);
    EXPECT_EQ(codeOf(row.registerClass), eExtendedError);
    row.unregisterClass();
    EXPECT_EQ(codeOf(row.unregisterClass), eNotInitializedYet);
    row.registerClass();
    const KvRxObjectPtr made = row.staticClass()->newInstance();
    ASSERT_TRUE(made);
    KvRxObject* own = made->extensionFor(row.staticClass());
    EXPECT_EQ(own, made.get());
    if (own) own->release();
  }
}

TEST_F(Profiles, AnEntityIsCopiedOrSharedAndADrawingEntityGivesItsIdAsThePath) {
  const KvSmartPtr<KvDbLine> resident = lineFrom(1);
  const KvDbObjectId id = add(resident.get());
  const struct {
    bool inDrawing;
    bool copy;
    bool partsHeld;
  } cases[] = {{true, true, false},
               {true, false, false},
               {false, true, false},
               {false, false, false},
               {true, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.inDrawing << c.copy << c.partsHeld);
    const KvSmartPtr<KvDbLine> loose = lineFrom(2);
    KvDbLine* given = c.inDrawing ? resident.get() : loose.get();
    const KvSmartPtr<KvDb3dProfileData> data = KvDb3dProfileData::createInstance();
    if (c.partsHeld) data->partPaths().push_back(KvDbFullSubentPath());
    data->markers[0] = 7;
    data->secondSetting = 9;
    data->setEntity(given, c.copy);
    ASSERT_TRUE(data->entity());
    EXPECT_EQ(data->holdsPrivateCopy(), c.copy);
    if (c.copy) {
      EXPECT_NE(data->entity().get(), given);
      const KvSmartPtr<KvDbLine> copy = KvDbLine::cast(data->entity().get());
      ASSERT_TRUE(copy);
      EXPECT_EQ(copy->fetchStartPoint(), given->fetchStartPoint());
      EXPECT_TRUE(copy->id().isNull()) << "the copy stays outside the drawing";
    } else {
      EXPECT_EQ(data->entity().get(), given);
    }
    const bool path = c.inDrawing && !c.partsHeld;
    ASSERT_EQ(data->entityPaths().size(), path ? 1u : 0u);
    if (path) {
      ASSERT_EQ(data->entityPaths()[0].objectIds.length(), 1);
      EXPECT_EQ(data->entityPaths()[0].objectIds[0], id);
      EXPECT_EQ(data->entityPaths()[0].subentId, KvDbSubentId());
    }
    EXPECT_EQ(data->markers[0], 255);
    EXPECT_EQ(data->secondSetting, 0);
  }
  const KvSmartPtr<KvDb3dProfileData> none = KvDb3dProfileData::createInstance();
  none->setEntity(resident.get(), true);
  none->setEntity(nullptr, true);
  EXPECT_FALSE(none->entity());
  EXPECT_FALSE(none->holdsPrivateCopy());
  EXPECT_EQ(none->entityPaths().size(), 1u) << "dropping the entity keeps the paths";
}

TEST_F(Profiles, AssigningCopiesEverythingButTheHeldObjects) {
  const KvSmartPtr<KvDbLine> resident = lineFrom(3);
  const KvDbObjectId id = add(resident.get());
  const KvSmartPtr<KvDb3dProfileData> source = KvDb3dProfileData::createInstance();
  source->setEntity(resident.get(), false);
  KvDbFullSubentPath part;
  part.objectIds.pushBack(id);
  part.subentId = KvDbSubentId{2, 4};
  source->partPaths().push_back(part);
  source->markers[0] = 1;
  source->markers[1] = 2;
  source->firstSetting = 11;
  source->secondSetting = 12;
  source->heldObjects().push_back(KvDbObjectPtr(lineFrom(9).get()));

  const KvSmartPtr<KvDb3dProfileData> target = KvDb3dProfileData::createInstance();
  target->assign(*source);
  ASSERT_TRUE(target->entity());
  EXPECT_NE(target->entity().get(), resident.get()) << "the target holds a copy of its own";
  EXPECT_EQ(KvDbLine::cast(target->entity().get())->fetchStartPoint(), resident->fetchStartPoint());
  EXPECT_FALSE(target->holdsPrivateCopy()) << "the source's flag";
  ASSERT_EQ(target->entityPaths().size(), 1u);
  EXPECT_EQ(target->entityPaths()[0].objectIds[0], id);
  ASSERT_EQ(target->partPaths().size(), 1u);
  EXPECT_EQ(target->partPaths()[0].subentId, (KvDbSubentId{2, 4}));
  EXPECT_EQ(target->markers[0], 1);
  EXPECT_EQ(target->markers[1], 2);
  EXPECT_EQ(target->firstSetting, 11);
  EXPECT_EQ(target->secondSetting, 12);
  EXPECT_TRUE(target->heldObjects().empty());
  // Changing the copy's paths leaves the source's as they were.
  target->partPaths().clear();
  EXPECT_EQ(source->partPaths().size(), 1u);

  // Onto itself, through the runtime's assignment: nothing changes.
  source->assignFrom(source.get());
  EXPECT_EQ(source->entity().get(), resident.get());
  EXPECT_EQ(source->partPaths().size(), 1u);
  EXPECT_EQ(source->heldObjects().size(), 1u);
  EXPECT_EQ(source->firstSetting, 11);
  // Something that is no profile data is passed over.
  source->assignFrom(resident.get());
  EXPECT_EQ(source->secondSetting, 12);
}

TEST_F(Profiles, AProfileTakesDataOfItsOwnFromAnother) {
  const KvSmartPtr<KvDb3dProfile> empty =
      KvDb3dProfile::cast(KvDb3dProfile::staticClass()->newInstance().get());
  const KvSmartPtr<KvDb3dProfile> target =
      KvDb3dProfile::cast(KvDb3dProfile::staticClass()->newInstance().get());
  // A source without data still gives the target fresh, empty data.
  target->assignFrom(empty.get());
  ASSERT_TRUE(target->data());
  EXPECT_FALSE(target->data()->entity());
  EXPECT_TRUE(target->data()->entityPaths().empty());
  EXPECT_FALSE(empty->data());

  const KvSmartPtr<KvDb3dProfile> source =
      KvDb3dProfile::cast(KvDb3dProfile::staticClass()->newInstance().get());
  source->assignFrom(empty.get());
  const KvSmartPtr<KvDbLine> line = lineFrom(4);
  source->data()->setEntity(line.get(), false);
  source->data()->firstSetting = 5;
  const KvDb3dProfileData* before = target->data().get();
  target->assignFrom(source.get());
  EXPECT_EQ(target->data().get(), before) << "the target keeps its own data object";
  EXPECT_NE(target->data().get(), source->data().get());
  EXPECT_EQ(target->data()->firstSetting, 5);
  EXPECT_NE(target->data()->entity().get(), line.get());
  // Anything but a profile changes nothing.
  target->assignFrom(line.get());
  EXPECT_EQ(target->data()->firstSetting, 5);
}

}  // namespace kvdb3dprofiletest
