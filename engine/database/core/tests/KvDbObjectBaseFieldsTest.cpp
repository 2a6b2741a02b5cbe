// The common fields of the object base as undo records and copies into another drawing carry
// them, and what a DXF write or read of a whole object does around them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbFakeFilers.h"
#include "KvDbFilerController.h"
#include "KvDbHostAppServices.h"
#include "KvDbObject.h"
#include "KvDbObjectId.h"
#include "KvDbObjectImpl.h"
#include "KvDbTestObjects.h"
#include "KvTestHostAppServices.h"

namespace kvdbobjectbasefieldstest {

namespace {

using Field = KvFakeDwgField;

class WarningHost : public KvTestHostAppServices {
 public:
  void reportWarningText(const KvString& text) override { warnings.push_back(text.toAnsi()); }
  std::vector<std::string> warnings;
};

class CountingMeter : public KvDbHostAppProgressMeter {
 public:
  void start(const KvString&) override {}
  void stop() override {}
  void meterProgress() override { ++steps; }
  void setLimit(int32_t) override {}
  int steps = 0;
};

class Controller : public KvDbFilerController {
 public:
  void loadObjectAt(int64_t) override {}
};

// Ids as handles of the filer's database, and an optional controller.
class TestDxfFiler : public KvFakeDxfFiler {
 public:
  using KvFakeDxfFiler::KvFakeDxfFiler;
  KvDbFilerController* controller() const override { return controller_; }
  void writeObjectId(int code, const KvDbObjectId& id) override {
    writeHandle(code, id.isNull() ? KvDbHandle() : id.handle());
  }
  void readObjectId(KvDbObjectId& id) override {
    const KvDbHandle h = readHandle();
    id = h.isNull() ? KvDbObjectId() : database()->getObjectIdByHandle(h);
  }
  KvDbFilerController* controller_ = nullptr;
};

// An object whose own DXF groups fail to read.
class FailingFields : public KvDbTestObject {
 public:
  KvResult readDxfFields(KvDbDxfFiler& filer) override {
    KvDbObject::readDxfFields(filer);
    return eInvalidInput;
  }
};

std::vector<Field::Kind> kindsOf(const KvFakeDwgFiler& filer) {
  std::vector<Field::Kind> kinds;
  for (const Field& f : filer.fields)
    kinds.push_back(f.kind);
  return kinds;
}

using BaseFields = KvDbObjectModel;

}  // namespace

// The owner travels as a soft pointer, or as a hard one into another drawing, and undo records
// put the erase state before it; what is written as soft is read as hard and the other way round,
// as file streams carry the kind in the reference.
TEST_F(BaseFields, TheOwnerAndTheUndoFlagsFollowTheFilerKind) {
  const KvDbObjectId owner = addClosed();
  const KvDbObjectId id = addClosed(KvDbHandle(), owner);
  struct Case {
    const char* name;
    KvDb::FilerKind kind;
    std::vector<Field::Kind> written;
  };
  const Case cases[] = {
      {"file", KvDb::kFileFiler, {Field::kSoftPointer, Field::kInt32, Field::kBool}},
      {"copy", KvDb::kCopyFiler, {Field::kInt32, Field::kBool}},
      {"undo", KvDb::kUndoFiler, {Field::kUInt8, Field::kSoftPointer, Field::kInt32, Field::kBool}},
      {"other drawing", KvDb::kOtherDatabaseCopyFiler,
       {Field::kHardPointer, Field::kInt32, Field::kBool}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvFakeDwgFiler filer(KvDb::kDwgAC1018, c.kind);
    openTest(id, KvDb::openForReading)->writeDwgFields(filer);
    EXPECT_EQ(kindsOf(filer), c.written);
    // Read back the owner as the other kind of pointer.
    for (Field& f : filer.fields) {
      if (f.kind == Field::kSoftPointer)
        f.kind = Field::kHardPointer;
      else if (f.kind == Field::kHardPointer)
        f.kind = Field::kSoftPointer;
    }
    openTest(id, KvDb::openForWriting)->readDwgFields(filer);
    EXPECT_EQ(filer.readPos, filer.fields.size());
    EXPECT_EQ(id.stub()->owner(), owner);
  }
}

// An undo record read back erases or unerases the object the ordinary way and restores the
// addition mark.
TEST_F(BaseFields, AnUndoRecordRestoresTheEraseStateAndTheAdditionMark) {
  database->startUndoStep();
  const KvDbObjectId id = addClosed();
  struct Case {
    const char* name;
    uint8_t flags;
    bool erased;
    bool addition;
  };
  const Case cases[] = {
      {"erased", 0x1, true, false},
      {"live again", 0x0, false, false},
      {"addition mark", 0x2, false, true},
      {"erased with the mark", 0x3, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvFakeDwgFiler filer(KvDb::kDwgAC1018, KvDb::kUndoFiler);
    filer.writeUInt8(c.flags);
    filer.writeHardPointerRef(KvDbObjectId());
    filer.writeInt32(0);
    filer.writeBool(true);
    KvSmartPtr<KvDbTestObject> o(
        static_cast<KvDbTestObject*>(id.openOrThrow(KvDb::openForWriting, true).get()));
    o->readDwgFields(filer);
    EXPECT_EQ(o->isMarkedErased(), c.erased);
    EXPECT_EQ(id.objectErased(), c.erased);
    EXPECT_EQ(o->impl()->hasState(KvDbObjectState::kAdditionUndo), c.addition);
    // What was read is written again.
    KvFakeDwgFiler again(KvDb::kDwgAC1018, KvDb::kUndoFiler);
    o->writeDwgFields(again);
    ASSERT_FALSE(again.fields.empty());
    EXPECT_EQ(again.fields[0].integer, c.flags);
  }
}

// A second write of an ordinary object in one save is left out and the host is told which
// reference was owned twice; each object written steps the controller's meter.
TEST_F(BaseFields, ASecondDxfWriteWarnsTheHostAndEachWriteStepsTheMeter) {
  WarningHost host;
  KvDbDatabaseImpl::of(database.get())->hostServices_ = &host;
  CountingMeter meter;
  KvSmartPtr<Controller> controller(new KvRxObjectImpl<Controller>(), kvAdopt);
  controller->attachDatabase(database.get(), &meter);
  const KvDbObjectId id = addClosed(KvDbHandle(0x4B));
  TestDxfFiler filer(KvDb::kDwgAC1032, KvDb::kFileFiler, database.get());
  filer.controller_ = controller.get();
  openTest(id, KvDb::openForReading)->writeDxf(filer);
  const size_t once = filer.items.size();
  EXPECT_EQ(meter.steps, 1);
  EXPECT_TRUE(host.warnings.empty());
  openTest(id, KvDb::openForReading)->writeDxf(filer);
  EXPECT_EQ(filer.items.size(), once);
  EXPECT_EQ(meter.steps, 1);
  EXPECT_EQ(host.warnings, std::vector<std::string>{"Duplicate ownership of reference (4B)"});
  database->setFilerController(nullptr);
  KvDbDatabaseImpl::of(database.get())->hostServices_ = nullptr;
}

// When the class's own groups fail, readDxf answers their result and leaves the extended data
// unread.
TEST_F(BaseFields, AFailingClassReadStopsBeforeTheExtendedData) {
  KvSmartPtr<FailingFields> object(new FailingFields(), kvAdopt);
  const KvDbObjectId id = database->addObject(object.get());
  object = nullptr;
  TestDxfFiler filer(KvDb::kDwgAC1032, KvDb::kFileFiler, database.get());
  filer.items = {{5, int64_t(0x40)}, {330, int64_t(0)}, {1001, KvString(u"APP")},
                 {1000, KvString(u"text")}};
  KvSmartPtr<KvDbObject> o = id.openOrThrow(KvDb::openForWriting);
  EXPECT_EQ(o->readDxf(filer), eInvalidInput);
  EXPECT_EQ(filer.nextGroupCode(), 1001);
}

}  // namespace kvdbobjectbasefieldstest
