#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "KvDbCopyProbe.h"
#include "KvDbIdMappingImpl.h"
#include "KvDbObjectOverrule.h"
#include "KvGiOverrule.h"
#include "KvRxValue.h"
#include "KvTestSupport.h"

namespace kvdbobjectoverruletest {

namespace {

// Writes every call it takes and either refuses it with its code or passes it on to the
// object's own step.
class RecordingObjectOverrule : public KvDbObjectOverrule {
 public:
  KvResult open(KvDbObject* object, KvDb::OpenMode mode) override {
    calls.push_back("open " + std::to_string(int(mode)));
    return refusal != eOk ? refusal : KvDbObjectOverrule::open(object, mode);
  }
  void close(KvDbObject* object) override {
    calls.push_back("close");
    KvDbObjectOverrule::close(object);
  }
  KvResult erase(KvDbObject* object, bool erasing) override {
    calls.push_back(erasing ? "erase true" : "erase false");
    return refusal != eOk ? refusal : KvDbObjectOverrule::erase(object, erasing);
  }
  KvSmartPtr<KvDbObject> deepCopy(KvDbObject* object, KvDbObject* owner, KvDbIdMapping& map,
                                  bool primary) override {
    calls.push_back("deep copy");
    return KvDbObjectOverrule::deepCopy(object, owner, map, primary);
  }
  KvSmartPtr<KvDbObject> copyForOtherDatabase(KvDbObject* object, KvDbObject* owner,
                                              KvDbIdMapping& map, bool primary) override {
    calls.push_back("copy for other database");
    return KvDbObjectOverrule::copyForOtherDatabase(object, owner, map, primary);
  }
  std::vector<std::string> calls;
  KvResult refusal = eOk;
};

class ObjectOverrules : public KvDbCopyProbeTest {
 protected:
  void SetUp() override {
    KvDbCopyProbeTest::SetUp();
    ASSERT_TRUE(kvrxAddOverrule(KvDbCopyProbe::probeClass, KvDbOverruleKind::kObject, &overrule));
  }
  void TearDown() override {
    EXPECT_TRUE(
        kvrxRemoveOverrule(KvDbCopyProbe::probeClass, KvDbOverruleKind::kObject, &overrule));
    KvDbCopyProbeTest::TearDown();
  }
  KvStaticRxObject<RecordingObjectOverrule> overrule;
};

TEST_F(ObjectOverrules, TheObjectsStepsGoThroughTheOverruleWhileOverrulingIsOn) {
  using Calls = std::vector<std::string>;
  struct Case {
    const char* name;
    std::function<void(KvDbObjectId, KvDbDatabase*)> step;
    Calls expected;
  };
  const Case cases[] = {
      {"open for reading", [](KvDbObjectId id, KvDbDatabase*) { openProbe(id); }, {"open 0"}},
      {"open for writing and close",
       [](KvDbObjectId id, KvDbDatabase*) { openProbe(id, KvDb::openForWriting); },
       {"open 1", "close"}},
      {"erase",
       [](KvDbObjectId id, KvDbDatabase*) {
         EXPECT_EQ(openProbe(id, KvDb::openForWriting)->setErased(true), eOk);
       },
       {"open 1", "erase true", "close"}},
      {"deep copy",
       [](KvDbObjectId id, KvDbDatabase* db) {
         KvStaticRxObject<KvDbIdMappingImpl> map(db, nullptr, KvDbCloneContext::kDeepCopy);
         EXPECT_TRUE(openProbe(id)->copyDeep(nullptr, map, true));
       },
       {"open 0", "deep copy"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId id = addProbe(5);
    overrule.calls.clear();
    {
      KvRxOverrulingScope on;
      c.step(id, database.get());
    }
    // The copy's own opening is a probe too: only the source's steps are asked for.
    Calls seen(overrule.calls.begin(),
               overrule.calls.begin() + std::min(overrule.calls.size(), c.expected.size()));
    EXPECT_EQ(seen, c.expected);
    // Switched off, the same step reaches the object alone.
    overrule.calls.clear();
    c.step(addProbe(6), database.get());
    EXPECT_TRUE(overrule.calls.empty());
  }
}

TEST_F(ObjectOverrules, ACopyForAnotherDatabaseGoesThroughTheOverrule) {
  const KvDbObjectId source = addProbe(3);
  const KvSmartPtr<KvDbDatabase> other =
      KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  KvStaticRxObject<KvDbIdMappingImpl> map(database.get(), other.get(),
                                          KvDbCloneContext::kCopyToOtherDatabase);
  KvRxOverrulingScope on;
  const KvDbObjectPtr copy = openProbe(source)->copyForOtherDatabase(nullptr, map, true);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->owningDatabase(), other.get());
  ASSERT_GE(overrule.calls.size(), 2u);
  EXPECT_EQ(overrule.calls[1], "copy for other database");
}

TEST_F(ObjectOverrules, ARefusalOfTheOverruleStopsTheStepAndLeavesTheObjectAsItWas) {
  const KvDbObjectId id = addProbe(4);
  KvRxOverrulingScope on;
  {
    // Refusing a write open while the object is open for reading keeps the read open alone.
    const KvSmartPtr<KvDbCopyProbe> reader = openProbe(id);
    const uint32_t before = KvDbObjectImpl::of(reader.get())->state_;
    overrule.refusal = eInvalidInput;
    KvDbObjectPtr writer;
    EXPECT_EQ(id.openCore(writer, KvDb::openForWriting), eInvalidInput);
    EXPECT_FALSE(writer);
    EXPECT_EQ(KvDbObjectImpl::of(reader.get())->state_, before);
    overrule.refusal = eOk;
  }
  {
    const KvSmartPtr<KvDbCopyProbe> writer = openProbe(id, KvDb::openForWriting);
    overrule.refusal = eNotApplicable;
    EXPECT_EQ(writer->setErased(true), eNotApplicable);
    overrule.refusal = eOk;
  }
  EXPECT_FALSE(id.objectErased());
}

// Answers the properties it is asked for by name, passing the rest on.
class NamingPropertiesOverrule : public KvDbPropertiesOverrule {
 public:
  KvResult query(const KvDbObject* object, const KvString& name, KvRxValue& value) override {
    asked.push_back(name.toAnsi());
    return name == KvString(u"Known") ? eOk : KvDbPropertiesOverrule::query(object, name, value);
  }
  std::vector<std::string> asked;
};

TEST_F(ObjectOverrules, APropertiesOverruleAnswersPropertyQueriesWhileOverrulingIsOn) {
  KvStaticRxObject<NamingPropertiesOverrule> properties;
  ASSERT_TRUE(
      kvrxAddOverrule(KvDbCopyProbe::probeClass, KvDbOverruleKind::kProperties, &properties));
  const KvDbObjectId id = addProbe(1);
  const struct {
    bool overruling;
    const KvChar* name;
    KvResult result;
    size_t asked;
  } cases[] = {
      {true, u"Known", eOk, 1},
      {true, u"Other", eNotImplementedYet, 2},
      {false, u"Known", eNotImplementedYet, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(KvString(c.name).toAnsi());
    kvrxSetOverruling(c.overruling);
    KvRxValue value;
    EXPECT_EQ(openProbe(id)->queryProperty(KvString(c.name), value), c.result);
    EXPECT_EQ(properties.asked.size(), c.asked);
    kvrxSetOverruling(false);
  }
  KvRxValue value;
  EXPECT_EQ(errorRaisedBy([&] {
              const KvSmartPtr<KvDbCopyProbe> probe = openProbe(id);
              KvDbObjectImpl::of(probe.get())->applyOpenMode(KvDb::kNotOpen);
              struct Reopen {
                KvDbObjectImpl* impl;
                ~Reopen() { impl->applyOpenMode(KvDb::openForReading); }
              } reopen{KvDbObjectImpl::of(probe.get())};
              probe->queryProperty(KvString(u"Known"), value);
            }),
            eNotOpenForRead);
  EXPECT_TRUE(
      kvrxRemoveOverrule(KvDbCopyProbe::probeClass, KvDbOverruleKind::kProperties, &properties));
}

TEST_F(ObjectOverrules, TheDatabaseObjectItselfIsNeverOverruled) {
  KvStaticRxObject<RecordingObjectOverrule> onDatabase;
  ASSERT_TRUE(kvrxAddOverrule(KvDbDatabase::staticClass(), KvDbOverruleKind::kObject, &onDatabase));
  const KvDbObjectId self = database->id();
  ASSERT_FALSE(self.isNull());
  {
    KvRxOverrulingScope on;
    KvDbObjectPtr o;
    EXPECT_EQ(self.openCore(o, KvDb::openForReading), eOk);
    EXPECT_EQ(o.get(), database.get());
    EXPECT_EQ(kvdbObjectOverrule(database.get(), self), nullptr);
  }
  EXPECT_TRUE(onDatabase.calls.empty());
  EXPECT_TRUE(
      kvrxRemoveOverrule(KvDbDatabase::staticClass(), KvDbOverruleKind::kObject, &onDatabase));
}

}  // namespace

}  // namespace kvdbobjectoverruletest
