#include "KvBagFiler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDb2dPolyline.h"
#include "KvDb2dVertex.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbEntityImpl.h"
#include "KvDbIOModuleImpl.h"
#include "KvDbLine.h"
#include "KvDbSequenceEnd.h"
#include "KvEntityContainer.h"
#include "KvError.h"
#include "KvGePoint3d.h"

namespace kvbagfilertest {

namespace {

class BagFiler : public KvDbEntitiesTest {
 protected:
  static std::vector<int> codesOf(const KvResBufPtr& chain) {
    std::vector<int> codes;
    for (KvResBufPtr b = chain; b; b = b->nextInChain())
      codes.push_back(b->groupCode());
    return codes;
  }

  // Every code nextGroupCode returns until the end of the chain.
  static std::vector<int> readCodes(KvBagFiler& bag) {
    std::vector<int> codes;
    for (int code = bag.nextGroupCode(); code != -9999; code = bag.nextGroupCode())
      codes.push_back(code);
    return codes;
  }

  // The application names after the -3 item of a chain.
  static std::vector<std::string> applicationsOf(const KvResBufPtr& chain) {
    std::vector<std::string> names;
    bool inXData = false;
    for (KvResBufPtr b = chain; b; b = b->nextInChain()) {
      if (b->groupCode() == -3) {
        EXPECT_FALSE(inXData) << "a second -3 item";
        inXData = true;
      }
      if (b->groupCode() == 1001) {
        EXPECT_TRUE(inXData);
        names.push_back(std::string(b->stringValue().toAnsi()));
      }
    }
    return names;
  }
};

TEST_F(BagFiler, WritesAChainAndReadsItBack) {
  const KvSmartPtr<KvBagFiler> bag = KvBagFiler::createInstance();
  EXPECT_EQ(bag->filerKind(), KvDb::kBagFiler);
  EXPECT_EQ(bag->nextGroupCode(), -9999);
  EXPECT_EQ(bag->tell(), 0);
  bag->writeTagString(0, KvString(u"LINE"));
  bag->writeString(8, KvString(u"0"));
  bag->writePoint3d(10, KvGePoint3d(1, 2, 3));
  bag->writeAngle(50, 1.25);
  EXPECT_EQ(bag->tell(), 3);
  bag->seek(0, 0);
  EXPECT_EQ(bag->nextGroupCode(), 0);
  EXPECT_EQ(bag->nextGroupCode(), 8);
  EXPECT_EQ(bag->readStringValue(), KvString(u"0"));
  EXPECT_FALSE(bag->atSubclassDataEnd());
  EXPECT_EQ(bag->nextGroupCode(), 10);
  KvGePoint3d p;
  bag->readPoint3d(p);
  EXPECT_EQ(p, KvGePoint3d(1, 2, 3));
  EXPECT_EQ(bag->nextGroupCode(), 50);
  EXPECT_DOUBLE_EQ(bag->readAngle(), 1.25);  // radians stay radians
  EXPECT_TRUE(bag->atSubclassDataEnd());
  EXPECT_TRUE(bag->atEndOfObject());
  EXPECT_EQ(bag->nextGroupCode(), -9999);
  EXPECT_EQ(bag->tell(), 4);
  bag->pushBackItem();  // no current item: nothing to go back to
  EXPECT_EQ(bag->nextGroupCode(), -9999);

  // Writing in the middle drops the rest of the chain.
  bag->seek(1, 0);
  bag->writeInt16(62, 5);
  EXPECT_EQ(codesOf(bag->head()), (std::vector<int>{0, 8, 62}));
  bag->seek(0, 2);
  EXPECT_EQ(bag->nextGroupCode(), -9999);
}

TEST_F(BagFiler, PositionsAndTheirErrors) {
  const KvSmartPtr<KvBagFiler> bag = KvBagFiler::createInstance();
  EXPECT_THROW(bag->seek(0, 2), KvError);  // no chain yet
  EXPECT_THROW(bag->setPrecision(3), KvError);
  const KvResBufPtr chain = KvResBuf::createWithObjectId(-1, KvDbObjectId());
  KvResBufPtr last = chain->linkNext(KvResBuf::createWithString(0, u"LINE").get());
  last = last->linkNext(KvResBuf::createWithString(100, u"AcDbEntity").get());
  last = last->linkNext(KvResBuf::createWithString(8, u"Walls").get());
  last = last->linkNext(KvResBuf::create(-3).get());
  last = last->linkNext(KvResBuf::createWithString(1001, u"APP").get());
  last->linkNext(KvResBuf::createWithInt16(1070, 7).get());
  bag->init(database.get(), KvDb::kDwgAC1015, chain.get());
  EXPECT_EQ(bag->dwgVersion(), KvDb::kDwgAC1015);
  EXPECT_EQ(bag->database(), database.get());
  EXPECT_THROW(bag->seek(1, 1), KvError);
  EXPECT_THROW(bag->seek(-1, 0), KvError);
  EXPECT_THROW(bag->seek(1, 2), KvError);
  EXPECT_EQ(bag->tell(), 1);  // the entity-name item is passed over
  EXPECT_FALSE(bag->atSubclassMarker(KvString(u"AcDbLine")));
  EXPECT_TRUE(bag->atSubclassMarker(KvString(u"AcDbEntity")));
  EXPECT_EQ(bag->nextGroupCode(), 8);
  EXPECT_TRUE(bag->atSubclassDataEnd());
  EXPECT_TRUE(bag->atExtendedData());  // moves onto the -3 item
  EXPECT_EQ(bag->nextGroupCode(), 1001);
  const KvResBufPtr item = bag->readResBuf();
  EXPECT_EQ(item->groupCode(), 1070);
  EXPECT_EQ(bag->readInt16(), 7);
  bag->pushBackItem();
  EXPECT_EQ(bag->nextGroupCode(), 1070);
  KvString text;
  EXPECT_THROW(bag->readString(text), KvError) << "a 16-bit item read as text";
}

TEST_F(BagFiler, ObjectChainCarriesTheSelectedExtendedData) {
  const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
  line->putEndPoint(KvGePoint3d(3, 4, 0));
  const KvDbObjectId id = add(line.get());
  for (const char16_t* app : {u"ACAD", u"ACADX", u"OTHER"})
    database->ensureRegApp(KvString(app));
  {
    const auto open = KvDbLine::cast(id.openOrThrow(KvDb::openForWriting).get());
    const KvResBufPtr xData = KvResBuf::createWithString(1001, u"ACAD");
    KvResBufPtr last = xData->linkNext(KvResBuf::createWithString(1000, u"a").get());
    last = last->linkNext(KvResBuf::createWithString(1001, u"OTHER").get());
    last = last->linkNext(KvResBuf::createWithInt16(1070, 2).get());
    last = last->linkNext(KvResBuf::createWithString(1001, u"ACADX").get());
    last->linkNext(KvResBuf::createWithReal(1040, 0.5).get());
    open->setXData(xData.get());
  }
  const auto line2 = KvDbLine::cast(id.openOrThrow().get());
  // The I/O module's copy operation, without loading the module by name.
  KvRxStaticModule<KvDbIOModuleImpl> io{KvString(kvdbIOModuleName)};
  const struct {
    const char16_t* filter;
    std::vector<std::string> applications;
  } cases[] = {
      {u"", {}},
      {u"ACAD", {"ACAD"}},
      {u"NONE", {}},
      {u"AC*", {"ACAD", "ACADX"}},
      {u"~AC*", {"OTHER"}},
      {u"OTHER,ACAD", {"ACAD", "OTHER"}},
  };
  for (const auto& c : cases) {
    const KvResBufPtr chain = kvdbObjectToResBufChain(line2.get(), KvString(c.filter));
    ASSERT_TRUE(chain);
    EXPECT_EQ(chain->groupCode(), -1);
    EXPECT_EQ(chain->objectIdValue(database.get()), id);
    EXPECT_EQ(chain->nextInChain()->stringValue(), KvString(u"LINE"));
    EXPECT_EQ(applicationsOf(chain), c.applications) << std::u16string(c.filter).size();
  }
  // A new line read from a chain takes the fields and the extended data it carries.
  const KvResBufPtr chain = kvdbObjectToResBufChain(line2.get(), KvString(u"AC*"));
  const KvSmartPtr<KvBagFiler> bag = KvBagFiler::createInstance();
  bag->init(database.get(), KvDb::kDwgAC1032, chain.get());
  const KvSmartPtr<KvDbLine> copy = KvDbLine::createInstance();
  ASSERT_EQ(copy->readDxf(*bag), eOk);
  EXPECT_EQ(copy->fetchEndPoint(), KvGePoint3d(3, 4, 0));
  std::vector<int> expected = {1001, 1000, 1001, 1040};
  EXPECT_EQ(codesOf(copy->xDataFor()), expected);
  EXPECT_EQ(copy->xDataFor(KvString(u"ACADX"))->nextInChain()->doubleValue(), 0.5);
  // The module's copy is the same chain.
  const KvResBufPtr viaModule = io.copyObjectThroughBagFiler(line2.get(), KvString(u"ACAD"));
  EXPECT_EQ(codesOf(viaModule), codesOf(kvdbObjectToResBufChain(line2.get(), KvString(u"ACAD"))));
}

TEST_F(BagFiler, SequenceEndFillsTheUnsetWidthsOfItsPolylineVertices) {
  const KvDb2dPolylinePtr polyline = KvDb2dPolyline::createInstance();
  polyline->putDefaultStartWidth(0.5);
  polyline->putDefaultEndWidth(1.0);
  const double widths[][2] = {{-1.0, -1.0}, {0.25, -1.0}, {2.0, 3.0}};
  for (const auto& w : widths) {
    const KvDb2dVertexPtr v = KvDb2dVertex::createInstance();
    v->putStartWidth(w[0]);
    v->putEndWidth(w[1]);
    polyline->appendVertex(v.get());
  }
  const KvDbObjectId id = add(polyline.get());
  KvDbObjectId endId;
  {
    const auto p = KvDb2dPolyline::cast(id.openOrThrow(KvDb::openForWriting).get());
    static_cast<KvEntitySeqEndContainer*>(KvDbEntityImpl::of(p.get())->subEntityContainer())
        ->ensureSequenceEnd();
    const KvSmartPtr<KvDbSequenceEnd> end = p->openSequenceEnd(KvDb::openForReading);
    ASSERT_TRUE(end);
    endId = end->id();
    // Unset until something gives them the defaults.
    const auto first = KvDb2dVertex::cast(p->vertexIterator()->objectId().openOrThrow().get());
    EXPECT_EQ(first->fetchStartWidth(), -1.0);
  }
  const KvResBufPtr chain =
      kvdbObjectToResBufChain(endId.openOrThrow().get(), KvString());
  bool ownerGroup = false;
  for (KvResBufPtr b = chain; b; b = b->nextInChain())
    if (b->groupCode() == -2) ownerGroup = b->objectIdValue(database.get()) == id;
  EXPECT_TRUE(ownerGroup);

  const KvSmartPtr<KvBagFiler> bag = KvBagFiler::createInstance();
  bag->init(database.get(), KvDb::kDwgAC1032, chain.get());
  const KvDbObjectPtr end = endId.openOrThrow(KvDb::openForWriting);
  ASSERT_EQ(end->readDxf(*bag), eOk);
  EXPECT_EQ(end->ownerObjectId(), id);

  const auto p = KvDb2dPolyline::cast(id.openOrThrow().get());
  const double expected[][2] = {{0.5, 1.0}, {0.25, 1.0}, {2.0, 3.0}};
  int i = 0;
  for (KvDbObjectIteratorPtr it = p->vertexIterator(); !it->done(); it->step(true, true), ++i) {
    const auto v = KvDb2dVertex::cast(it->objectId().openOrThrow().get());
    ASSERT_LT(i, 3);
    EXPECT_EQ(v->fetchStartWidth(), expected[i][0]) << i;
    EXPECT_EQ(v->fetchEndWidth(), expected[i][1]) << i;
  }
  EXPECT_EQ(i, 3);
}

}  // namespace

}  // namespace kvbagfilertest
