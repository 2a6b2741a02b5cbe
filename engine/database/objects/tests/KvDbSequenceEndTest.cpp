#include <gtest/gtest.h>

#include <string>

#include "KvDbAsciiDxfFilerImpl.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDxfLoader.h"
#include "KvDbDxfWriter.h"
#include "KvDbEntity.h"
#include "KvDbFilerController.h"
#include "KvDbObjectImpl.h"
#include "KvDbObjectsTestRuntime.h"
#include "KvDbSequenceEnd.h"
#include "KvMemoryStream.h"
#include "KvTestSupport.h"

namespace kvdbsequenceendtest {

namespace {

class Thing : public KvDbObject {
 public:
  Thing() : KvDbObject(new KvDbObjectImpl()) {}
};

class SequenceEnd : public KvDbObjectsTestRuntime {
 protected:
  void SetUp() override {
    KvDbObjectsTestRuntime::SetUp();
    database = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    KvSmartPtr<KvDbObject> o(new Thing(), kvAdopt);
    owner = database->addObject(o.get(), KvDbObjectId(), KvDbHandle(0x30));
  }
  void TearDown() override {
    writer = nullptr;
    loader = nullptr;
    database = nullptr;
    KvDbObjectsTestRuntime::TearDown();
  }
  KvDbObjectId addEnd(uint64_t handle) {
    const auto end = KvDbSequenceEnd::createInstance();
    return database->addObject(end.get(), owner, KvDbHandle(handle));
  }

  KvSmartPtr<KvDbDatabase> database;
  KvSmartPtr<KvDbDxfWriter> writer;
  KvSmartPtr<KvDbDxfLoader> loader;
  KvDbObjectId owner;
};

TEST_F(SequenceEnd, IsTheEntityClassOfDwgType6) {
  KvRxClass* c = KvDbSequenceEnd::staticClass();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(kvdbBuiltinClass(KvDbBuiltinType::kSequenceEnd), c);
  EXPECT_EQ(c->className(), KvString(u"AcDbSequenceEnd"));
  EXPECT_EQ(c->dxfClassName(), KvString(u"SEQEND"));
  EXPECT_EQ(c->parentClass(), KvDbEntity::staticClass());
  const auto made = KvDbSequenceEnd::createInstance();
  ASSERT_TRUE(made);
  EXPECT_EQ(made->referenceCount(), 1);
  EXPECT_EQ(made->dynamicClass(), c);
}

TEST_F(SequenceEnd, DxfRecordCarriesTheCommonEntityGroupsOnly) {
  const KvDbObjectId end = addEnd(0x40);
  KvDbFilerController::clearFilingMarks(database.get());
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
  writer = KvDbDxfWriter::createInstance();
  writer->setStream(stream.get());
  writer->attachDatabase(database.get(), nullptr);
  writer->setVersion(KvDb::kDwgAC1018, 0);
  auto out = KvDbAsciiDxfFilerImpl::createInstance();
  out->setController(writer.get());
  end.openOrThrow()->writeDxf(*out);
  out->writeString(0, KvString(u"EOF"));

  stream->moveTo(0, KvStreamBuf::kBegin);
  loader = KvDbDxfLoader::createInstance();
  loader->setStream(stream.get());
  loader->attachDatabase(database.get(), nullptr);
  loader->setVersion(KvDb::kDwgAC1018, 0);
  const KvDbObjectId copy = addEnd(0x41);
  loader->setCurrentObjectId(copy);
  auto in = KvDbAsciiDxfFilerImpl::createInstance();
  in->setController(loader.get());
  std::vector<std::string> subclasses;
  ASSERT_EQ(in->nextGroupCode(), 0);
  EXPECT_EQ(in->readStringValue().toAnsi(), std::string("SEQEND"));
  for (int code = in->nextGroupCode(); !(code == 0); code = in->nextGroupCode())
    if (code == 100) subclasses.push_back(in->readStringValue().toAnsi());
  EXPECT_EQ(subclasses, (std::vector<std::string>{"AcDbEntity"}));

  // Read back into another sequence end up to the next record.
  stream->moveTo(0, KvStreamBuf::kBegin);
  auto again = KvDbAsciiDxfFilerImpl::createInstance();
  again->setController(loader.get());
  ASSERT_EQ(again->nextGroupCode(), 0);
  again->readStringValue();
  EXPECT_EQ(copy.openOrThrow(KvDb::openForWriting)->readDxf(*again), eOk);
  EXPECT_EQ(again->nextGroupCode(), 0);
  EXPECT_EQ(again->readStringValue().toAnsi(), std::string("EOF"));
}

TEST_F(SequenceEnd, RefusesErasure) {
  const KvDbObjectId end = addEnd(0x40);
  EXPECT_EQ(end.openOrThrow(KvDb::openForWriting)->setErased(true), eCannotBeErasedByCaller);
  EXPECT_FALSE(end.objectErased());
}

}  // namespace

}  // namespace kvdbsequenceendtest
