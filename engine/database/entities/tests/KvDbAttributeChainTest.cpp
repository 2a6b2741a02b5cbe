#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbAttribute.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockReferenceImpl.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbLine.h"
#include "KvDbSequenceEnd.h"
#include "KvDbTextTestSupport.h"
#include "KvGeScale3d.h"

namespace kvdbattributechaintest {

namespace {

class AttributeChain : public KvDbTextTest {
 protected:
  static KvDbObjectId addBlock(KvDbDatabase* db, const KvChar* name) {
    KvDbHeader::DatabaseIds& ids = db->databaseImpl()->header_.ids;
    if (ids.blockTable.isNull())
      ids.blockTable = db->addObject(KvDbBlockTable::createInstance().get());
    const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::createInstance();
    record->putName(KvString(name));
    return KvDbBlockTable::query(ids.blockTable.openOrThrow(KvDb::openForWriting).get())
        ->addRecord(record.get());
  }

  // A reader over the text whose loader serves the target database.
  struct Reader {
    KvSmartPtr<KvDbDxfLoader> loader;
    KvSmartPtr<KvDbDxfFiler> filer;
  };
  Reader reader(KvDbDatabase* into, const std::string& text, KvDb::DwgVersion version) {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    stream->writeBytes(text.data(), uint32_t(text.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    Reader r;
    r.loader = KvDbDxfLoader::createInstance();
    r.loader->setStream(stream.get());
    r.loader->attachDatabase(into, nullptr);
    r.loader->setVersion(version, 0);
    r.filer = KvDbAsciiDxfFilerImpl::createInstance().get();
    r.filer->setController(r.loader.get());
    return r;
  }

  static std::vector<KvString> tagsOf(const KvDbBlockReference& reference) {
    std::vector<KvString> tags;
    for (KvDbObjectIteratorPtr it = reference.attributeIterator(); !it->done();
         it->step(true, true))
      tags.push_back(KvDbAttribute::cast(it->objectId().openOrThrow().get())->fetchTag());
    return tags;
  }
};

std::string insert(bool r12, const char* handle) {
  if (r12) return std::string("0\nINSERT\n8\n0\n66\n1\n2\nDOOR\n10\n1\n20\n2\n30\n0\n");
  return std::string("0\nINSERT\n5\n") + handle +
         "\n100\nAcDbEntity\n8\n0\n100\nAcDbBlockReference\n66\n1\n2\nDOOR\n10\n1\n20\n2\n30\n0\n";
}

std::string attrib(bool r12, const char* handle, const char* tag) {
  if (r12)
    return std::string("0\nATTRIB\n8\n0\n10\n0\n20\n0\n30\n0\n40\n1\n1\nv\n2\n") + tag +
           "\n70\n0\n";
  return std::string("0\nATTRIB\n5\n") + handle +
         "\n100\nAcDbEntity\n8\n0\n100\nAcDbText\n10\n0\n20\n0\n30\n0\n40\n1\n1\nv\n"
         "100\nAcDbAttribute\n2\n" +
         tag + "\n70\n0\n";
}

std::string seqend(bool r12, const char* handle) {
  if (r12) return "0\nSEQEND\n8\n0\n";
  return std::string("0\nSEQEND\n5\n") + handle + "\n100\nAcDbEntity\n8\n0\n";
}

std::string line(bool r12, const char* handle) {
  if (r12) return "0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n1\n21\n1\n31\n0\n";
  return std::string("0\nLINE\n5\n") + handle +
         "\n100\nAcDbEntity\n8\n0\n100\nAcDbLine\n10\n0\n20\n0\n30\n0\n11\n1\n21\n1\n31\n0\n";
}

TEST_F(AttributeChain, ReadsTheAttributesThatFollowAnInsertUpToItsSequenceEnd) {
  for (const bool r12 : {false, true}) {
    const struct {
      const char* what;
      std::string records;
      std::vector<KvString> tags;
      bool sequenceEnd;
      KvRxClass* (*nextClass)();  // the class of the record left for the caller; null: the end
    } cases[] = {
        {"INSERT, ATTRIB, ATTRIB, SEQEND",
         insert(r12, "30") + attrib(r12, "31", "A") + attrib(r12, "32", "B") + seqend(r12, "33"),
         {KvString(u"A"), KvString(u"B")},
         true,
         nullptr},
        {"INSERT, INSERT",
         insert(r12, "30") + insert(r12, "34"),
         {},
         false,
         &KvDbBlockReference::staticClass},
        {"INSERT, ATTRIB, LINE",
         insert(r12, "30") + attrib(r12, "31", "A") + line(r12, "35"),
         {KvString(u"A")},
         false,
         &KvDbLine::staticClass},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (r12 ? " R12" : " R2000"));
      const KvSmartPtr<KvDbDatabase> target = readerDatabase();
      addBlock(target.get(), u"DOOR");
      const KvDb::DwgVersion version = r12 ? KvDb::kDwgAC1009 : KvDb::kDwgAC1015;
      Reader r = reader(target.get(), c.records + "0\nEOF\n", version);
      const KvDbBlockReferencePtr reference =
          KvDbBlockReference::cast(r.loader->loadDxfObject(*r.filer).get());
      ASSERT_NE(reference.get(), nullptr);
      EXPECT_EQ(tagsOf(*reference), c.tags);
      for (KvDbObjectIteratorPtr it = reference->attributeIterator(); !it->done();
           it->step(true, true))
        EXPECT_EQ(it->objectId().openOrThrow()->ownerObjectId(), reference->id());
      // A chain that ends without its SEQEND gets one when the reference is closed.
      const KvDbObjectId end = reference->referenceImpl()->sequenceEndId();
      EXPECT_EQ(!end.isNull(), !c.tags.empty());
      if (!end.isNull()) {
        EXPECT_EQ(end.openOrThrow()->ownerObjectId(), reference->id());
        if (c.sequenceEnd && !r12) {
          EXPECT_EQ(end.openOrThrow()->objectHandle(), KvDbHandle(0x33));
        }
      }
      if (c.nextClass) {
        const KvSmartPtr<KvDbObject> next = r.loader->loadDxfObject(*r.filer);
        EXPECT_EQ(next->dynamicClass(), c.nextClass());
      } else {
        EXPECT_EQ(r.filer->nextGroupCode(), 0);
        EXPECT_EQ(r.filer->readStringValue(), KvString(u"EOF"));
      }
    }
  }
}

TEST_F(AttributeChain, AuditGivesAChainWithoutSequenceEndANewOne) {
  const KvSmartPtr<KvDbDatabase> target = readerDatabase();
  addBlock(target.get(), u"DOOR");
  Reader r = reader(target.get(),
                    insert(false, "30") + attrib(false, "31", "A") + line(false, "35") + "0\nEOF\n",
                    KvDb::kDwgAC1015);
  const KvDbObjectId id = r.loader->loadDxfObject(*r.filer)->id();
  r.loader->loadDxfObject(*r.filer);
  KvDbAuditInfo audit;
  audit.setFixErrors(true);
  {
    const KvDbBlockReferencePtr reference = open<KvDbBlockReference>(id, KvDb::openForWriting);
    // As a chain whose sequence end was lost.
    reference->referenceImpl()->setSequenceEndId(KvDbObjectId());
    reference->auditObject(audit);
  }
  EXPECT_EQ(audit.numErrors(), 1);
  EXPECT_EQ(audit.numFixes(), 1);
  const KvDbBlockReferencePtr reference = open<KvDbBlockReference>(id);
  const KvDbObjectId end = reference->referenceImpl()->sequenceEndId();
  ASSERT_FALSE(end.isNull());
  EXPECT_EQ(end.openOrThrow()->ownerObjectId(), id);
}

TEST_F(AttributeChain, WrittenChainComesBackInOrderInEveryDxfForm) {
  const KvDbObjectId block = addBlock(database.get(), u"DOOR");
  const KvDbObjectId id = add(KvDbBlockReference::createInstance().get());
  {
    const KvDbBlockReferencePtr r = open<KvDbBlockReference>(id, KvDb::openForWriting);
    r->putBlockRecordId(block);
    for (const KvChar* tag : {u"FIRST", u"SECOND", u"THIRD"}) {
      const KvDbAttributePtr a = KvDbAttribute::createInstance();
      a->putTag(KvString(tag));
      a->putHeight(1.0);
      a->putTextString(KvString(tag) + KvString(u" value"));
      r->appendAttribute(a.get());
    }
  }
  const std::vector<KvString> expected = {KvString(u"FIRST"), KvString(u"SECOND"),
                                          KvString(u"THIRD")};
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1009, KvDb::kDwgAC1015, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(int(version));
    const std::string text = writeDxf(id, version);
    std::vector<std::string> names;
    for (const auto& g : dxfGroups(text))
      if (g.first == 0) names.push_back(g.second);
    EXPECT_EQ(names, (std::vector<std::string>{"INSERT", "ATTRIB", "ATTRIB", "ATTRIB", "SEQEND"}));
    EXPECT_EQ(groupValue(dxfGroups(text), 66), "1");
    const KvSmartPtr<KvDbDatabase> target = readerDatabase();
    addBlock(target.get(), u"DOOR");
    Reader r = reader(target.get(), text, version);
    const KvDbBlockReferencePtr back =
        KvDbBlockReference::cast(r.loader->loadDxfObject(*r.filer).get());
    ASSERT_NE(back.get(), nullptr);
    EXPECT_EQ(tagsOf(*back), expected);
    EXPECT_FALSE(back->referenceImpl()->sequenceEndId().isNull());
  }
}

TEST_F(AttributeChain, AttributesMoveWithTheirReference) {
  const struct {
    const char* what;
    KvGeMatrix3d matrix;
    KvGePoint3d position;
    double rotation;
  } cases[] = {
      {"move", KvGeMatrix3d::translationMatrix(KvGeVector3d(10, 20, 0)), {11, 22, 0}, 0.0},
      {"turn",
       KvGeMatrix3d::rotationMatrix(std::numbers::pi / 2, KvGeVector3d(0, 0, 1)),
       {-2, 1, 0},
       std::numbers::pi / 2},
      // MIRRTEXT is off: the attribute keeps reading forwards.
      {"mirror", KvGeMatrix3d::scaleMatrix(KvGeScale3d(-1, 1, 1)), {-1, 2, 0}, 0.0},
  };
  const KvDbObjectId block = addBlock(database.get(), u"DOOR");
  database->assignMIRRTEXT(false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvDbObjectId id = add(KvDbBlockReference::createInstance().get());
    KvDbObjectId attribute;
    {
      const KvDbBlockReferencePtr r = open<KvDbBlockReference>(id, KvDb::openForWriting);
      r->putBlockRecordId(block);
      const KvDbAttributePtr a = KvDbAttribute::createInstance();
      a->putTag(KvString(u"T"));
      a->putTextString(KvString(u"value"));
      a->putHeight(1.0);
      a->putPosition(KvGePoint3d(1, 2, 0));
      attribute = r->appendAttribute(a.get());
    }
    ASSERT_EQ(open<KvDbBlockReference>(id, KvDb::openForWriting)->transformBy(c.matrix), eOk);
    const KvDbAttributePtr a = open<KvDbAttribute>(attribute);
    EXPECT_TRUE(a->fetchPosition().isEqualTo(c.position))
        << a->fetchPosition().x << "," << a->fetchPosition().y;
    EXPECT_NEAR(a->fetchRotation(), c.rotation, 1e-12);
    EXPECT_FALSE(a->isMirroredInX());
  }
}

TEST_F(AttributeChain, ReferenceWithoutAttributesWritesNoChain) {
  const KvDbObjectId block = addBlock(database.get(), u"DOOR");
  const KvDbObjectId id = add(KvDbBlockReference::createInstance().get());
  open<KvDbBlockReference>(id, KvDb::openForWriting)->putBlockRecordId(block);
  const Groups g = dxfGroups(writeDxf(id, KvDb::kDwgAC1015));
  int records = 0;
  for (const auto& x : g)
    records += x.first == 0;
  EXPECT_EQ(records, 1);
  EXPECT_FALSE(hasGroup(g, 66));
}

TEST_F(AttributeChain, AttributesGoThroughDwgWithTheirReference) {
  const KvDbObjectId block = addBlock(database.get(), u"DOOR");
  const KvDbObjectId id = add(KvDbBlockReference::createInstance().get());
  KvDbObjectId first;
  {
    const KvDbBlockReferencePtr r = open<KvDbBlockReference>(id, KvDb::openForWriting);
    r->putBlockRecordId(block);
    const KvDbAttributePtr a = KvDbAttribute::createInstance();
    a->putTag(KvString(u"ONLY"));
    first = r->appendAttribute(a.get());
  }
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1015, KvDb::kDwgAC1018, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(int(version));
    const KvArray<uint8_t> bytes = writeDwg(id, version);
    const KvDbObjectId back = readDwg(KvDbBlockReference::staticClass(), bytes, version);
    const KvDbBlockReferencePtr r = open<KvDbBlockReference>(back);
    EXPECT_FALSE(r->referenceImpl()->sequenceEndId().isNull());
    if (version >= KvDb::kDwgAC1018) {
      KvDbObjectIteratorPtr it = r->attributeIterator();
      ASSERT_FALSE(it->done());
      EXPECT_EQ(it->objectId(), first);
    }
  }
}

}  // namespace

}  // namespace kvdbattributechaintest
