#include <gtest/gtest.h>

#include <string>

#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbHyperlink.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLayoutTestSupport.h"
#include "KvDbSymbolTable.h"
#include "KvError.h"
#include "KvResBuf.h"

namespace kvdbhyperlinktest {

namespace {

std::string narrow(const KvString& text) {
  std::string out;
  for (KvChar c : text.view())
    out += char(c);
  return out;
}

std::string describe(const KvDbHyperlinkCollection* links) {
  std::string out;
  for (int32_t i = 0; i < links->size(); ++i) {
    const KvDbHyperlink& link = links->at(i);
    out += "(" + narrow(link.fetchName()) + "," + narrow(link.fetchDescription()) + "," +
           narrow(link.fetchSubLocation()) + "," + std::to_string(link.fetchFlags()) + ")";
  }
  return out;
}

std::string describe(const KvDbHyperlinkCollectionPtr& links) { return describe(links.get()); }

std::string describeChain(const KvResBuf* item) {
  std::string out;
  for (KvResBufPtr at(const_cast<KvResBuf*>(item)); at; at = at->nextInChain()) {
    out += std::to_string(at->groupCode()) + ":";
    out += (at->groupCode() == 1070 || at->groupCode() == 1071) ? std::to_string(at->intValue())
                                                                : narrow(at->stringValue());
    out += " ";
  }
  return out;
}

// A chain from (code, text) items; 1070 and 1071 items take the text as a number.
KvResBufPtr chainOf(std::initializer_list<std::pair<int32_t, const KvChar*>> items) {
  KvResBufPtr head, last;
  for (const auto& [code, text] : items) {
    KvResBufPtr item = code == 1070
                           ? KvResBuf::createWithInt16(code, int16_t(std::stoi(narrow(text))))
                       : code == 1071 ? KvResBuf::newWithInt32(code, std::stoi(narrow(text)))
                                      : KvResBuf::createWithString(code, text);
    if (!head)
      head = item;
    else
      last->linkNext(item.get());
    last = item;
  }
  return head;
}

// The runtime with its result-buffer class is running in every test. The objects module attaches
// the extension once the root module has registered its class; these tests run without the root
// module, so they register the class themselves and attach as the objects module does.
class Hyperlinks : public KvDbLayoutTest {
 protected:
  void SetUp() override {
    KvDbLayoutTest::SetUp();
    KvDbEntityHyperlinkPE::registerClass();
    kvdbAttachHyperlinkPE();
  }
  void TearDown() override {
    kvdbDetachHyperlinkPE();
    KvDbEntityHyperlinkPE::unregisterClass();
    KvDbLayoutTest::TearDown();
  }
};

TEST_F(Hyperlinks, WritesTheBraceBlockWhenDescriptionOrSubLocationIsSet) {
  const struct {
    const KvChar* name;
    const KvChar* description;
    const KvChar* subLocation;
    const char* chain;
  } cases[] = {
      {u"a", u"d", u"s", "1001:PE_URL 1000:a 1002:{ 1000:d 1000:s 1002:} "},
      {u"a", u"", u"s", "1001:PE_URL 1000:a 1002:{ 1000: 1000:s 1002:} "},
      {u"a", u"d", u"", "1001:PE_URL 1000:a 1002:{ 1000:d 1002:} "},
      {u"a", u"", u"", "1001:PE_URL 1000:a "},
  };
  for (const auto& c : cases) {
    const KvDbHyperlinkCollectionPtr links = kvdbNewHyperlinkCollection();
    links->append(KvString(c.name), KvString(c.description), KvString(c.subLocation));
    links->append(KvString(u"next"), KvString(), KvString());
    const KvResBufPtr chain = kvdbHyperlinkChain(links.get());
    EXPECT_EQ(describeChain(chain.get()), std::string(c.chain) + "1000:next ");
    EXPECT_EQ(describe(kvdbReadHyperlinks(chain.get(), false)), describe(links))
        << "every field and the link after it come back";
  }
}

TEST_F(Hyperlinks, ReadsFlagsBlockAndTheLinksAfterIt) {
  const KvResBufPtr chain = chainOf({{1001, u"PE_URL"},
                                     {1000, u"a"},
                                     {1002, u"{"},
                                     {1000, u"d"},
                                     {1000, u"s"},
                                     {1002, u"{"},
                                     {1071, u"5"},
                                     {1002, u"}"},
                                     {1002, u"}"},
                                     {1000, u"b"}});
  EXPECT_EQ(describe(kvdbReadHyperlinks(chain.get(), false)), "(a,d,s,5)(b,,,0)");
  EXPECT_EQ(describe(kvdbReadHyperlinks(chain.get(), true)), "(a,d,s,5)");

  const KvResBufPtr bad = chainOf({{1001, u"PE_URL"},
                                   {1000, u"a"},
                                   {1002, u"{"},
                                   {1000, u"d"},
                                   {1000, u"s"},
                                   {1002, u"{"},
                                   {1000, u"x"}});
  EXPECT_THROW(kvdbReadHyperlinks(bad.get(), false), KvError);
  // Malformed data keeps the links read before it.
  const KvResBufPtr cut =
      chainOf({{1001, u"PE_URL"}, {1000, u"a"}, {1000, u"b"}, {1003, u"x"}, {1000, u"c"}});
  EXPECT_EQ(describe(kvdbReadHyperlinks(cut.get(), false)), "(a,,,0)(b,,,0)");
  const KvResBufPtr open = chainOf({{1001, u"PE_URL"}, {1000, u"a"}, {1000, u"b"}, {1002, u"{"}});
  EXPECT_EQ(describe(kvdbReadHyperlinks(open.get(), false)), "(a,,,0)");
}

TEST_F(Hyperlinks, CollectionEditsByIndex) {
  const KvDbHyperlinkCollectionPtr links = kvdbNewHyperlinkCollection();
  links->append(KvString(u"b"), KvString(), KvString());
  links->insertFirst(KvString(u"a"), KvString(), KvString());
  links->insertAt(5, KvString(u"x"), KvString(), KvString());
  EXPECT_EQ(links->size(), 2);
  links->insertAt(2, KvString(u"c"), KvString(), KvString());
  links->insertAt(1, KvString(u"m"), KvString(u"M"), KvString());
  EXPECT_EQ(describe(links), "(a,,,0)(m,M,,0)(b,,,0)(c,,,0)");
  // A copy is a list of its own with the same links, flags included.
  links->at(3).putFlags(7);
  // Without the entities module the class is not registered, so no cast through it.
  const KvRxObjectPtr duplicate = links->duplicate();
  const KvDbHyperlinkCollectionPtr copy(dynamic_cast<KvDbHyperlinkCollection*>(duplicate.get()));
  ASSERT_TRUE(copy);
  EXPECT_NE(copy.get(), links.get());
  EXPECT_TRUE(copy->isEqualTo(links.get()));
  EXPECT_EQ(describe(copy), "(a,,,0)(m,M,,0)(b,,,0)(c,,,7)");
  copy->at(0).putSubLocation(KvString(u"s"));
  EXPECT_FALSE(copy->isEqualTo(links.get()));
  EXPECT_EQ(describe(links), "(a,,,0)(m,M,,0)(b,,,0)(c,,,7)");
  links->removeAt(1);
  links->removeFirst();
  links->removeLast();
  EXPECT_EQ(describe(links), "(b,,,0)");
  links->removeLast();
  EXPECT_THROW(links->removeFirst(), KvError);
  EXPECT_THROW(links->at(0), KvError);
  EXPECT_THROW(links->removeAt(-1), KvError);

  KvDbHyperlinkImpl link(KvString(u"n"), KvString(), KvString(u"s"));
  EXPECT_EQ(narrow(link.displayText()), "n - s");
  link.putDescription(KvString(u"D"));
  EXPECT_EQ(narrow(link.displayText()), "D");
  EXPECT_EQ(narrow(KvDbHyperlinkImpl(KvString(u"n"), KvString(), KvString()).displayText()), "n");
  EXPECT_EQ(narrow(KvDbHyperlinkImpl().displayText()), "");
  // A description alone is shown without the name it stands for.
  EXPECT_EQ(narrow(KvDbHyperlinkImpl(KvString(), KvString(u"D"), KvString(u"s")).displayText()),
            "D");
}

TEST_F(Hyperlinks, StoredOnAnObjectAndCounted) {
  const auto layer = KvDbLayerTableRecord::createInstance();
  layer->putName(KvString(u"L"));
  const KvDbObjectId id =
      KvDbSymbolTable::cast(database->layerTableId().openOrThrow(KvDb::openForWriting).get())
          ->addRecord(layer.get());
  const KvDbHyperlinkCollectionPtr links = kvdbNewHyperlinkCollection();
  links->append(KvString(u"a"), KvString(u"d"), KvString(u"s"));
  links->append(KvString(u"b"), KvString(), KvString(u"s2"));
  links->append(KvString(u"c"), KvString(), KvString());
  const KvDbEntityHyperlinkPE& pe = kvdbEntityHyperlinkPE();
  pe.storeHyperlinks(id.openOrThrow(KvDb::openForWriting).get(), links.get());
  KvArray<KvDbObjectId> ids;
  ids.pushBack(id);
  ids.pushBack(id);
  EXPECT_EQ(pe.countHyperlinksOfIds(ids), 6);
  EXPECT_TRUE(pe.anyHyperlinkOfIds(ids));
  EXPECT_EQ(describe(pe.collectHyperlinksOfIds(ids, true)), "(a,d,s,0)");
  EXPECT_EQ(describe(pe.collectHyperlinks(id.openOrThrow().get(), false)), describe(links));

  pe.storeHyperlinks(id.openOrThrow(KvDb::openForWriting).get(),
                     kvdbNewHyperlinkCollection().get());
  EXPECT_FALSE(pe.anyHyperlink(id.openOrThrow().get())) << "an empty list removes the data";
  pe.storeHyperlinks(id.openOrThrow(KvDb::openForWriting).get(), links.get());
  pe.storeHyperlinks(id.openOrThrow(KvDb::openForWriting).get(), nullptr);
  EXPECT_FALSE(pe.anyHyperlink(id.openOrThrow().get())) << "so does a null one";
  EXPECT_THROW(pe.countHyperlinks(nullptr), KvError);
}

// The objects module attaches the one extension object to entities and block records, and to
// nothing else; through it an entity keeps its links in "PE_URL".
TEST_F(Hyperlinks, EntitiesAndBlockRecordsAnswerToTheExtension) {
  ASSERT_NE(KvDbEntityHyperlinkPE::staticClass(), nullptr);
  const KvDbObjectId entityId =
      KvDbBlockTableRecord::query(
          database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
          ->addEntity(KvDbTestEntity::create().get());
  const KvDbObjectPtr entity = entityId.openOrThrow(KvDb::openForWriting);
  const KvSmartPtr<KvDbEntityHyperlinkPE> pe = KvDbEntityHyperlinkPE::query(entity.get());
  ASSERT_TRUE(pe);
  EXPECT_EQ(pe.get(), &kvdbEntityHyperlinkPE());
  const KvDbObjectPtr block = database->modelSpaceBlockId().openOrThrow();
  EXPECT_EQ(KvDbEntityHyperlinkPE::query(block.get()).get(), pe.get());
  const KvDbObjectPtr layers = database->layerTableId().openOrThrow();
  EXPECT_FALSE(KvDbEntityHyperlinkPE::query(layers.get()));

  const KvDbHyperlinkCollectionPtr links = kvdbNewHyperlinkCollection();
  links->append(KvString(u"a"), KvString(), KvString(u"s"));
  pe->storeHyperlinks(entity.get(), links.get());
  EXPECT_TRUE(KvDbSymbolTable::cast(database->regAppTableId().openOrThrow().get())
                  ->containsName(KvString(u"PE_URL")));
  EXPECT_EQ(describeChain(entity->xDataFor(KvString(u"PE_URL")).get()),
            "1001:PE_URL 1000:a 1002:{ 1000: 1000:s 1002:} ");
  EXPECT_EQ(describe(pe->collectHyperlinks(entity.get(), false)), "(a,,s,0)");
  EXPECT_EQ(pe->countHyperlinks(entity.get()), 1);
}

// The brace item's text is not looked at; the flags take a 16-bit or a 32-bit integer and
// nothing else.
TEST_F(Hyperlinks, BracesAreCountedNotReadAndFlagsAreIntegers) {
  const KvResBufPtr anyBrace =
      chainOf({{1001, u"PE_URL"}, {1000, u"a"}, {1002, u"x"}, {1000, u"d"}, {1002, u"y"}});
  EXPECT_EQ(describe(kvdbReadHyperlinks(anyBrace.get(), false)), "(a,d,,0)");
  const KvResBufPtr shortFlags = chainOf({{1001, u"PE_URL"},
                                          {1000, u"a"},
                                          {1002, u"{"},
                                          {1000, u"d"},
                                          {1000, u"s"},
                                          {1002, u"{"},
                                          {1070, u"3"},
                                          {1002, u"}"},
                                          {1002, u"}"}});
  EXPECT_EQ(describe(kvdbReadHyperlinks(shortFlags.get(), false)), "(a,d,s,3)");
  const KvResBufPtr realFlags = chainOf({{1001, u"PE_URL"},
                                         {1000, u"a"},
                                         {1002, u"{"},
                                         {1000, u"d"},
                                         {1000, u"s"},
                                         {1002, u"{"},
                                         {1000, u"5"}});
  EXPECT_THROW(kvdbReadHyperlinks(realFlags.get(), false), KvError_InvalidResBuf);
}

// Collected with first-only, the walk over ids stops at the first object that has a link and
// gives that link alone; an object without links is passed over.
TEST_F(Hyperlinks, FirstOnlyStopsAtTheFirstObjectWithALink) {
  const auto addLayer = [&](const KvChar* name) {
    const auto layer = KvDbLayerTableRecord::createInstance();
    layer->putName(KvString(name));
    return KvDbSymbolTable::cast(database->layerTableId().openOrThrow(KvDb::openForWriting).get())
        ->addRecord(layer.get());
  };
  const KvDbObjectId none = addLayer(u"N"), two = addLayer(u"T"), one = addLayer(u"O");
  const KvDbEntityHyperlinkPE& pe = kvdbEntityHyperlinkPE();
  const KvDbHyperlinkCollectionPtr pair = kvdbNewHyperlinkCollection();
  pair->append(KvString(u"a"), KvString(), KvString());
  pair->append(KvString(u"b"), KvString(), KvString());
  pe.storeHyperlinks(two.openOrThrow(KvDb::openForWriting).get(), pair.get());
  const KvDbHyperlinkCollectionPtr single = kvdbNewHyperlinkCollection();
  single->append(KvString(u"c"), KvString(), KvString());
  pe.storeHyperlinks(one.openOrThrow(KvDb::openForWriting).get(), single.get());
  KvArray<KvDbObjectId> ids;
  for (const KvDbObjectId& id : {none, two, one})
    ids.pushBack(id);
  EXPECT_EQ(describe(pe.collectHyperlinksOfIds(ids, true)), "(a,,,0)");
  EXPECT_EQ(describe(pe.collectHyperlinksOfIds(ids, false)), "(a,,,0)(b,,,0)(c,,,0)");
  EXPECT_EQ(describe(pe.collectHyperlinks(two.openOrThrow().get(), true)), "(a,,,0)");
  EXPECT_EQ(pe.countHyperlinksOfIds(ids), 3);
  EXPECT_FALSE(pe.anyHyperlink(none.openOrThrow().get()));
  EXPECT_FALSE(pe.anyHyperlinkOfIds(KvArray<KvDbObjectId>()));
  KvArray<KvDbObjectId> bare;
  bare.pushBack(none);
  EXPECT_FALSE(pe.anyHyperlinkOfIds(bare));
  bare.pushBack(one);
  EXPECT_TRUE(pe.anyHyperlinkOfIds(bare));
}

}  // namespace

}  // namespace kvdbhyperlinktest
