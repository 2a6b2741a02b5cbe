// The current annotation scale as a header variable: set by name and by object, announced,
// recorded for undo and told to the annotation-scale reactors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDbAnnotationScale.h"
#include "KvDbAnnotationScaleReactorMgr.h"
#include "KvDbCurrentAnnotationScale.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDatabaseReactor.h"
#include "KvDbDictionary.h"
#include "KvDbObjectContext.h"
#include "KvDbScaleList.h"
#include "KvDbScaleTestSupport.h"
#include "KvError.h"
#include "KvResBuf.h"
#include "KvTestSupport.h"

namespace kvdbcurrentannotationscaletest {

namespace {

class RecordingReactor : public KvStaticRxObject<KvDbDatabaseReactor> {
 public:
  void variableWillChange(const KvDbDatabase*, const KvString& name) override {
    events.push_back("will " + std::string(name.toAnsi()));
  }
  void willChangeCANNOSCALE(const KvDbDatabase*) override { events.push_back("will own"); }
  void variableChanged(const KvDbDatabase*, const KvString& name) override {
    events.push_back("changed " + std::string(name.toAnsi()));
  }
  void changedCANNOSCALE(const KvDbDatabase*) override { events.push_back("changed own"); }
  std::vector<std::string> events;
};

class RecordingScaleReactor : public KvDbAnnotationScaleReactor {
 public:
  explicit RecordingScaleReactor(std::vector<std::string>& log) : log_(log) {}
  void annotationScaleChanged(KvDbDatabase*, KvDbObject* object, const KvDbAnnotationScale* scale,
                              bool initial) override {
    log_.push_back(std::string("scale ") + (scale ? scale->fetchName().toAnsi() : "none") +
                   (initial ? " initial" : "") + (object ? " object" : ""));
  }

 private:
  std::vector<std::string>& log_;
};

class CurrentAnnotationScale : public KvDbDrawingTest {
 protected:
  std::string current() {
    const KvDbObjectContextPtr scale = database->currentAnnotationScale();
    return scale ? scale->fetchName().toAnsi() : "none";
  }
  KvResult setByName(const KvChar* name) {
    const KvResBufPtr value = KvResBuf::createWithString(5005, name);
    return errorRaisedBy([&] { kvdbSysVarSetCANNOSCALE(database.get(), value.get()); });
  }
  KvDbAnnotationScaleCollectionBase& scales() { return *kvdbAnnotationScales(database.get()); }
};

TEST_F(CurrentAnnotationScale, SetByNameAmongTheScalesOfTheScaleList) {
  const struct {
    int32_t measurement;
    const KvChar* name;
  } cases[] = {{1, u"1:2"}, {0, u"1/4\" = 1'-0\""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.measurement);
    newDrawing(c.measurement);
    const std::string wanted = KvString(c.name).toAnsi();
    EXPECT_EQ(current(), "1:1");
    EXPECT_EQ(setByName(c.name), eOk);
    EXPECT_EQ(current(), wanted);
    // The collection follows the variable.
    EXPECT_EQ(scales().currentContext()->fetchName(), KvString(c.name));
    // Names are matched exactly; a refused name leaves the scale as it was.
    for (const KvChar* refused : {u"3:7", u"", u"1:1 "}) {
      EXPECT_EQ(setByName(refused), eInvalidInput);
      EXPECT_EQ(current(), wanted);
    }
  }
  // Without a database nothing is read or set.
  const KvResBufPtr value = KvResBuf::createWithString(5005, u"1:4");
  EXPECT_EQ(errorRaisedBy([&] { kvdbSysVarSetCANNOSCALE(nullptr, value.get()); }), eOk);
}

TEST_F(CurrentAnnotationScale, AChangeIsAnnouncedAndTheSameNameIsNot) {
  newDrawing(1);
  RecordingReactor reactor;
  database->addReactor(&reactor);
  ASSERT_EQ(setByName(u"1:4"), eOk);
  EXPECT_EQ(reactor.events, (std::vector<std::string>{"will CANNOSCALE", "will own",
                                                      "changed CANNOSCALE", "changed own"}));
  reactor.events.clear();
  // Another object of the held scale's name takes its place without a change.
  const KvSmartPtr<KvDbAnnotationScale> twin = KvDbAnnotationScale::createInstance();
  twin->data().name = KvString(u"1:4");
  database->assignCANNOSCALE(twin.get());
  EXPECT_TRUE(reactor.events.empty());
  EXPECT_EQ(database->currentAnnotationScale().get(), twin.get());
  // No scale at all is a change.
  database->assignCANNOSCALE(nullptr);
  EXPECT_EQ(reactor.events.size(), 4u);
  database->removeReactor(&reactor);
}

TEST_F(CurrentAnnotationScale, UndoPutsBackTheScalesByName) {
  newDrawing(1);
  database->startUndoStep();
  ASSERT_EQ(setByName(u"1:2"), eOk);
  ASSERT_EQ(setByName(u"1:8"), eOk);
  database->assignCANNOSCALE(nullptr);
  database->undo();
  EXPECT_EQ(current(), "1:1");
  EXPECT_EQ(scales().currentContext()->fetchName(), KvString(u"1:1"));
}

TEST_F(CurrentAnnotationScale, ReactorsHearOfEveryChangeWithTheInitialFlag) {
  newDrawing(1);
  const KvSmartPtr<KvDbAnnotationScaleReactorMgr> manager = kvdbAnnotationScaleReactorMgr();
  ASSERT_NE(manager.get(), nullptr);
  std::vector<std::string> log;
  RecordingScaleReactor reactor(log);
  manager->addReactor(&reactor);
  ASSERT_EQ(setByName(u"1:2"), eOk);
  database->assignCANNOSCALE(nullptr);
  ASSERT_EQ(setByName(u"1:5"), eOk);
  ASSERT_EQ(setByName(u"1:5"), eOk);
  manager->removeReactor(&reactor);
  EXPECT_EQ(log, (std::vector<std::string>{"scale 1:2", "scale none", "scale 1:5 initial"}));
}

TEST_F(CurrentAnnotationScale, ANewDrawingHoldsTheDefaultScaleListAndItsFirstScale) {
  for (const int32_t measurement : {0, 1}) {
    SCOPED_TRACE(measurement);
    newDrawing(measurement);
    // Made with the drawing, not on first use.
    const KvDbDictionaryPtr named = KvDbDictionary::cast(
        database->namedObjectsDictionaryId().openOrThrow(KvDb::openForReading).get());
    const KvDbObjectId listId = named->idFor(KvString(u"ACAD_SCALELIST"));
    ASSERT_FALSE(listId.isNull());
    const KvDbDictionaryPtr list =
        KvDbDictionary::cast(listId.openOrThrow(KvDb::openForReading).get());
    EXPECT_EQ(list->entryCount(), kvdbDefaultScaleCount);
    EXPECT_EQ(database->databaseImpl()->currentAnnotationScale_->fetchName(), KvString(u"1:1"));
  }
}

}  // namespace

}  // namespace kvdbcurrentannotationscaletest
