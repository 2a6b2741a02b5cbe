#include <gtest/gtest.h>

#include <cstdint>

#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbFileDependencyRef.h"
#include "KvDbLoadedCore.h"
#include "KvFileDependencyManager.h"
#include "KvString.h"

namespace kvdbfiledependencyreftest {

namespace {

const KvString kImage(u"Acad:Image");

class FileDependencyRef : public KvDbLoadedCore {
 protected:
  int32_t registrations(const KvChar* file, const KvString& feature = kImage) const {
    return list().registrationCount(feature, KvString(file));
  }
  int32_t entries() const { return list().entryCount(); }
  const KvFileDependencyManager& list() const {
    return database->databaseImpl()->fileDependencies_;
  }
  KvDbDatabase* db() const { return database.get(); }
};

TEST_F(FileDependencyRef, ANameSetInADatabaseIsListedUnderTheFeature) {
  KvDbFileDependencyRef ref{KvString(u"Acad:XRef")};
  ref.setFileName(KvString(u"site.dwg"), db());
  EXPECT_EQ(registrations(u"site.dwg", KvString(u"Acad:XRef")), 1);
  EXPECT_EQ(registrations(u"site.dwg"), 0);  // the feature is part of the key
  EXPECT_EQ(entries(), 1);
  EXPECT_TRUE(ref.isRegistered());
  EXPECT_TRUE(ref.holdsEntry());
  EXPECT_EQ(ref.fileName(), KvString(u"site.dwg"));
}

TEST_F(FileDependencyRef, RenamingMovesTheRegistrationAndAnEmptyNameDropsIt) {
  KvDbFileDependencyRef ref{kImage};
  struct Step {
    const KvChar* name;
    int32_t entries;
    int32_t onA, onB;
  };
  const Step steps[] = {
      {u"a.png", 1, 1, 0},
      {u"a.png", 1, 1, 0},  // the same name keeps its one registration
      {u"b.png", 1, 0, 1},
      {u"", 0, 0, 0},
      {u"", 0, 0, 0},
      {u"a.png", 1, 1, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(KvString(s.name).toAnsi());
    ref.setFileName(KvString(s.name), db());
    EXPECT_EQ(entries(), s.entries);
    EXPECT_EQ(registrations(u"a.png"), s.onA);
    EXPECT_EQ(registrations(u"b.png"), s.onB);
    EXPECT_EQ(ref.fileName(), KvString(s.name));
  }
}

TEST_F(FileDependencyRef, ANameSetOutsideADatabaseIsListedWhenEnsured) {
  KvDbFileDependencyRef ref{kImage};
  ref.setFileName(KvString(u"logo.png"), nullptr);
  EXPECT_EQ(entries(), 0);
  EXPECT_FALSE(ref.isRegistered());
  ref.ensureRegistered(nullptr);
  EXPECT_EQ(entries(), 0);
  ref.ensureRegistered(db());
  EXPECT_EQ(registrations(u"logo.png"), 1);
  ref.ensureRegistered(db());  // registered already
  EXPECT_EQ(registrations(u"logo.png"), 1);

  KvDbFileDependencyRef unnamed{kImage};
  unnamed.ensureRegistered(db());
  EXPECT_FALSE(unnamed.isRegistered());
  EXPECT_EQ(entries(), 1);
}

TEST_F(FileDependencyRef, EraseAndUneraseGiveBackAndTakeTheRegistrationOnce) {
  KvDbFileDependencyRef ref{kImage};
  KvDbFileDependencyRef other{kImage};
  ref.setFileName(KvString(u"shared.png"), db());
  other.setFileName(KvString(u"shared.png"), db());
  EXPECT_EQ(registrations(u"shared.png"), 2);
  EXPECT_EQ(entries(), 1);

  ref.setRegistered(true, db());
  EXPECT_FALSE(ref.isRegistered());
  EXPECT_EQ(registrations(u"shared.png"), 1);
  ref.setRegistered(true, db());  // a second erase must not take the other object's share
  EXPECT_EQ(registrations(u"shared.png"), 1);
  ref.setRegistered(false, db());
  EXPECT_TRUE(ref.isRegistered());
  EXPECT_EQ(registrations(u"shared.png"), 2);
  ref.setRegistered(false, db());
  EXPECT_EQ(registrations(u"shared.png"), 2);

  // Nothing without a database or a name.
  ref.setRegistered(true, nullptr);
  EXPECT_TRUE(ref.isRegistered());
  EXPECT_EQ(registrations(u"shared.png"), 2);
  KvDbFileDependencyRef unnamed{kImage};
  unnamed.setRegistered(false, db());
  EXPECT_FALSE(unnamed.isRegistered());
  EXPECT_EQ(entries(), 1);
}

TEST_F(FileDependencyRef, ARenameGivesBackOnlyARegistrationTheReferenceTook) {
  KvDbFileDependencyRef listed{kImage};
  listed.setFileName(KvString(u"plan.png"), db());
  // Named outside the drawing, then renamed inside it: it never listed plan.png, so the
  // rename must leave the other reference's registration alone.
  KvDbFileDependencyRef detached{kImage};
  detached.setFileName(KvString(u"plan.png"), nullptr);
  detached.setFileName(KvString(u"elevation.png"), db());
  EXPECT_EQ(registrations(u"plan.png"), 1);
  EXPECT_EQ(registrations(u"elevation.png"), 1);

  // Marked registered without listing (the list is the caller's business then): neither a
  // rename nor an erase takes anything from the list.
  KvDbFileDependencyRef unlisted{kImage};
  unlisted.setFileName(KvString(u"plan.png"), db(), false);
  EXPECT_TRUE(unlisted.isRegistered());
  EXPECT_FALSE(unlisted.holdsEntry());
  EXPECT_EQ(registrations(u"plan.png"), 1);
  unlisted.setRegistered(true, db());
  EXPECT_EQ(registrations(u"plan.png"), 1);
  unlisted.setRegistered(false, db());
  EXPECT_EQ(registrations(u"plan.png"), 2);
  unlisted.setFileName(KvString(u"section.png"), db());
  EXPECT_EQ(registrations(u"plan.png"), 1);
  EXPECT_EQ(registrations(u"section.png"), 1);
  EXPECT_EQ(entries(), 3);
}

}  // namespace

}  // namespace kvdbfiledependencyreftest
