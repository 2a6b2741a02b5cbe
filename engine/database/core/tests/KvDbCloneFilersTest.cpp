#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "KvDbCloneFilers.h"
#include "KvDbCopyProbe.h"
#include "KvDbIdMapping.h"
#include "KvDbIdMappingImpl.h"
#include "KvDbObjectImpl.h"
#include "KvDbObjectReactor.h"
#include "KvError.h"
#include "KvRxClass.h"
#include "KvString.h"
#include "KvTestSupport.h"

namespace kvdbclonefilerstest {

namespace {

// The four reference writes, then the references announced through addReference by kind.
enum class Ref {
  kSoftOwner,
  kHardOwner,
  kSoftPointer,
  kHardPointer,
  kAddSoftPointer,
  kAddHardPointer,
  kAddSoftOwner,
  kAddHardOwner
};

// A probe whose reading marks its graphics changed, as a class that recomputes them on read does.
class RedrawingProbe : public KvDbCopyProbe {
 public:
  void readDwgFields(KvDbDwgFiler& filer) override {
    KvDbCopyProbe::readDwgFields(filer);
    KvDbObjectImpl::of(this)->state_ |= KvDbObjectState::kGraphicsModified;
  }
};

class CopiedHeard : public KvRxObjectImpl<KvDbObjectReactor> {
 public:
  void onCopied(const KvDbObject* object, const KvDbObject* copy) override {
    heard.push_back({object->id(), copy->id()});
  }
  std::vector<std::pair<KvDbObjectId, KvDbObjectId>> heard;
};

class CloneFilers : public KvDbCopyProbeTest {
 protected:
  void SetUp() override {
    KvDbCopyProbeTest::SetUp();
    other = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  }
  void TearDown() override {
    other = nullptr;
    KvDbCopyProbeTest::TearDown();
  }
  static void write(KvDbDwgFiler& filer, Ref ref, KvDbObjectId id) {
    switch (ref) {
      case Ref::kSoftOwner:
        filer.writeSoftOwnerRef(id);
        break;
      case Ref::kHardOwner:
        filer.writeHardOwnerRef(id);
        break;
      case Ref::kSoftPointer:
        filer.writeSoftPointerRef(id);
        break;
      case Ref::kHardPointer:
        filer.writeHardPointerRef(id);
        break;
      case Ref::kAddSoftPointer:
        filer.addReference(id, KvDb::kSoftPointerReference);
        break;
      case Ref::kAddHardPointer:
        filer.addReference(id, KvDb::kHardPointerReference);
        break;
      case Ref::kAddSoftOwner:
        filer.addReference(id, KvDb::kSoftOwnershipRef);
        break;
      case Ref::kAddHardOwner:
        filer.addReference(id, KvDb::kHardOwnershipRef);
        break;
    }
  }
  static std::vector<KvDbObjectId> pendingOf(KvDbDeepCloneFiler& filer) {
    std::vector<KvDbObjectId> ids;
    filer.rewindPending();
    for (KvDbObjectId id; filer.nextPending(id);)
      ids.push_back(id);
    return ids;
  }

  KvSmartPtr<KvDbDatabase> other;
};

TEST_F(CloneFilers, EachFilerQueuesAndMarksTheReferencesItsKindCopies) {
  struct Case {
    bool otherDatabase;  // the filer of a copy into another database (kind 9), else kind 6
    Ref ref;
    bool erased;
    bool queued;
    bool paired;
    bool ownerTranslated;
  };
  const Case cases[] = {
      {false, Ref::kSoftOwner, false, true, true, true},
      {false, Ref::kHardOwner, false, true, true, true},
      {false, Ref::kSoftPointer, false, false, false, false},
      {false, Ref::kHardPointer, false, false, false, false},
      {true, Ref::kSoftOwner, false, false, true, true},
      {true, Ref::kHardOwner, false, true, true, true},
      {true, Ref::kSoftPointer, false, false, false, false},
      {true, Ref::kHardPointer, false, true, true, false},
      {false, Ref::kHardOwner, true, false, false, false},
      {true, Ref::kSoftOwner, true, false, false, false},
      {true, Ref::kHardPointer, true, false, false, false},
      {false, Ref::kAddSoftPointer, false, false, false, false},
      {false, Ref::kAddHardPointer, false, false, false, false},
      {false, Ref::kAddSoftOwner, false, true, true, false},
      {false, Ref::kAddHardOwner, false, true, true, false},
      {true, Ref::kAddSoftPointer, false, false, false, false},
      {true, Ref::kAddHardPointer, false, true, true, false},
      {true, Ref::kAddSoftOwner, false, false, false, false},
      {true, Ref::kAddHardOwner, false, true, true, false},
      {false, Ref::kAddHardOwner, true, false, false, false},
      {true, Ref::kAddHardPointer, true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.ref)) + (c.otherDatabase ? " kind 9" : " kind 6") +
                 (c.erased ? " erased" : ""));
    const KvDbObjectId target = addProbe(7);
    if (c.erased) {
      ASSERT_EQ(openProbe(target, KvDb::openForWriting)->setErased(true), eOk);
    }
    KvStaticRxObject<KvDbIdMappingImpl> map(database.get(),
                                            c.otherDatabase ? other.get() : database.get(),
                                            KvDbCloneContext::kCopyObjects);
    const KvSmartPtr<KvDbDeepCloneFiler> filer =
        c.otherDatabase ? KvSmartPtr<KvDbDeepCloneFiler>(KvDbWblockCloneFiler::createFor(map))
                        : KvDbDeepCloneFiler::createFor(map);
    EXPECT_EQ(filer->filerKind(),
              c.otherDatabase ? KvDb::kOtherDatabaseCopyFiler : KvDb::kDeepCloneFiler);
    write(*filer, c.ref, target);
    EXPECT_EQ(pendingOf(*filer),
              c.queued ? std::vector<KvDbObjectId>{target} : std::vector<KvDbObjectId>{});
    KvDbCloneIdPair pair{target};
    ASSERT_EQ(map.lookup(pair), c.paired);
    if (c.paired) {
      EXPECT_TRUE(pair.value.isNull());
      EXPECT_FALSE(pair.cloned);
      EXPECT_FALSE(pair.primary);
      EXPECT_EQ(pair.ownerTranslated, c.ownerTranslated);
    }
    if (c.ref >= Ref::kAddSoftPointer) continue;  // an announced reference writes nothing
    // The id went into the stream either way and reads back as written.
    filer->seek(0, KvDb::kSeekFromStart);
    KvDbObjectId back;
    filer->readHardPointerRef(back);
    EXPECT_EQ(back, target);
  }
}

TEST_F(CloneFilers, CopyingThePendingObjectsPassesOverOnesThatNoLongerOpen) {
  const KvDbObjectId gone = addProbe(1), kept = addProbe(2);
  KvStaticRxObject<KvDbIdMappingImpl> map(database.get(), database.get(),
                                          KvDbCloneContext::kCopyObjects);
  const KvSmartPtr<KvDbDeepCloneFiler> filer = KvDbDeepCloneFiler::createFor(map);
  filer->writeHardOwnerRef(gone);
  filer->writeHardOwnerRef(kept);
  ASSERT_EQ(pendingOf(*filer), (std::vector<KvDbObjectId>{gone, kept}));
  ASSERT_EQ(openProbe(gone, KvDb::openForWriting)->setErased(true), eOk);
  filer->copyPending();
  EXPECT_TRUE(kvdbCloneIdOf(map, gone).isNull());
  const KvDbObjectId copy = kvdbCloneIdOf(map, kept);
  ASSERT_FALSE(copy.isNull());
  EXPECT_EQ(openProbe(copy)->value(), 2);
}

TEST_F(CloneFilers, AnObjectAlreadyCopiedIsNotQueuedAgainAndKeepsItsMarks) {
  const KvDbObjectId source = addProbe(1), copy = addProbe(2);
  KvStaticRxObject<KvDbIdMappingImpl> map(database.get(), other.get(),
                                          KvDbCloneContext::kCopyObjects);
  map.record(KvDbCloneIdPair{source, copy, true, false, true});
  const KvSmartPtr<KvDbWblockCloneFiler> filer = KvDbWblockCloneFiler::createFor(map);
  filer->writeHardPointerRef(source);
  filer->writeHardPointerRef(source);
  EXPECT_TRUE(pendingOf(*filer).empty());
  KvDbCloneIdPair pair{source};
  ASSERT_TRUE(map.lookup(pair));
  EXPECT_TRUE(pair.primary);
  // An owner reference to it places it under the copy being made.
  filer->writeHardOwnerRef(source);
  ASSERT_TRUE(map.lookup(pair));
  EXPECT_TRUE(pair.ownerTranslated);
  EXPECT_EQ(pair.value, copy);
}

TEST_F(CloneFilers, CopiesIntoAnotherDatabaseTakeHardReferencesAlongButNotSoftOwnedObjects) {
  // The probe hard-owns its child and hard-points at a free-standing probe.
  const KvDbObjectId source = addFamily(10);
  const KvDbObjectId child = openProbe(source)->child();
  const KvDbObjectId referenced = openProbe(source)->ref();
  for (const bool intoOther : {false, true}) {
    SCOPED_TRACE(intoOther ? "into another database" : "deep copy");
    KvStaticRxObject<KvDbIdMappingImpl> map(
        database.get(), intoOther ? other.get() : database.get(), KvDbCloneContext::kCopyObjects);
    const KvDbObjectPtr copy = intoOther
                                   ? openProbe(source)->copyForOtherDatabase(nullptr, map, true)
                                   : openProbe(source)->copyDeep(nullptr, map, true);
    ASSERT_TRUE(copy);
    kvdbTranslateClones(map);
    const KvSmartPtr<KvDbCopyProbe> made = openProbe(copy->id());
    EXPECT_EQ(made->value(), 10);
    const KvDbObjectId childCopy = kvdbCloneIdOf(map, child);
    ASSERT_FALSE(childCopy.isNull());
    EXPECT_EQ(made->child(), childCopy);
    EXPECT_EQ(childCopy.stub()->owner(), copy->id());
    EXPECT_EQ(openProbe(childCopy)->value(), 11);
    const KvDbObjectId refCopy = kvdbCloneIdOf(map, referenced);
    if (intoOther) {
      ASSERT_FALSE(refCopy.isNull());
      EXPECT_EQ(refCopy.database(), other.get());
      EXPECT_EQ(made->ref(), refCopy);
    } else {
      // A deep copy leaves pointers at the objects they name.
      EXPECT_TRUE(refCopy.isNull());
      EXPECT_EQ(made->ref(), referenced);
    }
  }
}

TEST_F(CloneFilers, TranslationKeepsOnlyReferencesThatCanStandInTheDestination) {
  const KvDbObjectId copied = addProbe(1), clone = addProbe(2, KvDbObjectId(), other.get());
  const KvDbObjectId left = addProbe(3), there = addProbe(4, KvDbObjectId(), other.get());
  const KvDbObjectId known = addProbe(5);
  KvStaticRxObject<KvDbIdMappingImpl> map(database.get(), other.get(),
                                          KvDbCloneContext::kCopyObjects);
  map.record(KvDbCloneIdPair{copied, clone, true});
  map.record(KvDbCloneIdPair{known});
  KvStaticRxObject<KvDbXlateFilerImpl> filer(map);
  EXPECT_EQ(filer.filerKind(), KvDb::kIdTranslationFiler);
  EXPECT_EQ(filer.translateReference(copied), clone);
  // A reference into the drawing the copy came from is dropped.
  EXPECT_TRUE(filer.translateReference(left).isNull());
  EXPECT_EQ(filer.translateReference(there), there);
  // Paired without a clone: nothing stands for it.
  EXPECT_TRUE(filer.translateReference(known).isNull());
  EXPECT_TRUE(filer.translateReference(KvDbObjectId()).isNull());
}

TEST_F(CloneFilers, AMarkedOnlyPassLeavesObjectsThatWereNotCopiedAlone) {
  const KvDbObjectId a = addProbe(1), b = addProbe(2);
  openProbe(a, KvDb::openForWriting)->setRef(b);
  KvStaticRxObject<KvDbIdMappingImpl> map(database.get(), nullptr, KvDbCloneContext::kCopyObjects);
  const KvDbObjectId stand = addProbe(3);
  map.record(KvDbCloneIdPair{b, stand, true});
  KvStaticRxObject<KvDbXlateFilerImpl> filer(map, true);
  EXPECT_FALSE(filer.translateObject(*openProbe(a, KvDb::openForWriting)));
  EXPECT_EQ(openProbe(a)->ref(), b);
  KvStaticRxObject<KvDbXlateFilerImpl> all(map, false);
  EXPECT_TRUE(all.translateObject(*openProbe(a, KvDb::openForWriting)));
  EXPECT_EQ(openProbe(a)->ref(), stand);
}

TEST_F(CloneFilers, TheFilersAnswerTheCurrentFormatAndAreRegisteredWithoutConstructors) {
  KvStaticRxObject<KvDbIdMappingImpl> map(database.get(), other.get(),
                                          KvDbCloneContext::kCopyObjects);
  KvStaticRxObject<KvDbXlateFilerImpl> translation(map);
  const KvSmartPtr<KvDbDeepCloneFiler> deep = KvDbDeepCloneFiler::createFor(map);
  const KvSmartPtr<KvDbWblockCloneFiler> wblock = KvDbWblockCloneFiler::createFor(map);
  struct Case {
    const KvDbDwgFiler* filer;
    KvRxClass* cls;
    const char16_t* name;
    KvRxClass* parent;
  };
  const Case cases[] = {
      {deep.get(), KvDbDeepCloneFiler::staticClass(), u"KvDbDeepCloneFiler",
       KvDbDwgFiler::staticClass()},
      {wblock.get(), KvDbWblockCloneFiler::staticClass(), u"KvDbWblockCloneFiler",
       KvDbDeepCloneFiler::staticClass()},
      {&translation, KvDbXlateFilerImpl::staticClass(), u"KvDbXlateFilerImpl",
       KvDbDwgFiler::staticClass()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(KvString(c.name).toAnsi());
    int32_t release = -1;
    EXPECT_EQ(c.filer->dwgVersion(&release), KvDb::kDwgAC1032);
    EXPECT_EQ(release, 55);
    EXPECT_EQ(c.filer->dwgVersion(), KvDb::kDwgAC1032);
    ASSERT_NE(c.cls, nullptr);
    EXPECT_EQ(c.cls->className(), KvString(c.name));
    EXPECT_EQ(c.cls->parentClass(), c.parent);
    EXPECT_EQ(errorRaisedBy([&] { c.cls->newInstance(); }), eNotApplicable);
  }
}

TEST_F(CloneFilers, TranslationKeepsTheChangedStateAsItWas) {
  const KvDbObjectId a =
      database->addObject(KvSmartPtr<RedrawingProbe>(new RedrawingProbe(), kvAdopt).get());
  KvStaticRxObject<KvDbIdMappingImpl> map(database.get(), nullptr, KvDbCloneContext::kCopyObjects);
  KvStaticRxObject<KvDbXlateFilerImpl> filer(map, true);
  for (const bool changed : {false, true}) {
    SCOPED_TRACE(changed ? "changed" : "unchanged");
    const KvSmartPtr<KvDbCopyProbe> object = openProbe(a, KvDb::openForWriting);
    KvDbObjectImpl* impl = KvDbObjectImpl::of(object.get());
    impl->state_ = (impl->state_ & ~KvDbObjectState::kGraphicsModified) |
                   KvDbObjectState::kUndoOff | (changed ? KvDbObjectState::kGraphicsModified : 0u);
    EXPECT_TRUE(filer.translateObject(*object));
    EXPECT_FALSE(impl->hasState(KvDbObjectState::kUndoOff));
    EXPECT_EQ(impl->hasState(KvDbObjectState::kGraphicsModified), changed);
  }
}

TEST_F(CloneFilers, TranslatingAllTouchesOnlyClonesAndTellsTheirSources) {
  const KvDbObjectId b = addProbe(2), stand = addProbe(3);
  const KvDbObjectId source = addProbe(1), copy = addProbe(1);
  const KvDbObjectId other = addProbe(4), notCloned = addProbe(4);
  for (const KvDbObjectId id : {copy, notCloned}) {
    const KvSmartPtr<KvDbCopyProbe> object = openProbe(id, KvDb::openForWriting);
    object->setRef(b);
    KvDbObjectImpl::of(object.get())->setState(KvDbObjectState::kUndoOff);
  }
  const KvSmartPtr<CopiedHeard> reactor(new CopiedHeard(), kvAdopt);
  openProbe(source, KvDb::openForWriting)->addTransientReactor(reactor.get());
  openProbe(other, KvDb::openForWriting)->addTransientReactor(reactor.get());
  KvStaticRxObject<KvDbIdMappingImpl> map(database.get(), nullptr, KvDbCloneContext::kCopyObjects);
  map.record(KvDbCloneIdPair{source, copy, true, true, true});
  map.record(KvDbCloneIdPair{other, notCloned, false, true, true});
  map.record(KvDbCloneIdPair{b, stand, true, true});
  KvStaticRxObject<KvDbXlateFilerImpl> filer(map, true);
  filer.translateAll(map);
  EXPECT_EQ(openProbe(copy)->ref(), stand);
  EXPECT_EQ(openProbe(notCloned)->ref(), b);
  EXPECT_TRUE(KvDbObjectImpl::of(openProbe(notCloned).get())->hasState(KvDbObjectState::kUndoOff));
  EXPECT_EQ(reactor->heard, (std::vector<std::pair<KvDbObjectId, KvDbObjectId>>{{source, copy}}));
  openProbe(source, KvDb::openForWriting)->removeTransientReactor(reactor.get());
  openProbe(other, KvDb::openForWriting)->removeTransientReactor(reactor.get());
}

}  // namespace

}  // namespace kvdbclonefilerstest
