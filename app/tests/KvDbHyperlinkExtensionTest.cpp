// With the whole engine loaded, entities, block records and fields answer to the one hyperlink
// extension object, and a field keeps its links in its "PE_URL" extended data as entities do.
#include <gtest/gtest.h>

#include "KvDbDatabase.h"
#include "KvDbEngineTest.h"
#include "KvDbField.h"
#include "KvDbHyperlink.h"
#include "KvDbLine.h"

namespace kvdbhyperlinkextensiontest {

namespace {

using KvDbHyperlinkExtension = KvDbDrawingEngineTest<>;

TEST_F(KvDbHyperlinkExtension, FieldsShareTheEntitiesExtension) {
  const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
  const KvSmartPtr<KvDbField> field = KvDbField::createInstance();
  const KvSmartPtr<KvDbEntityHyperlinkPE> ofLine = KvDbEntityHyperlinkPE::query(line.get());
  const KvSmartPtr<KvDbEntityHyperlinkPE> ofField = KvDbEntityHyperlinkPE::query(field.get());
  ASSERT_TRUE(ofLine);
  EXPECT_EQ(ofField.get(), ofLine.get());
  const KvDbObjectId fieldId = database->addObject(field.get());
  const KvDbHyperlinkCollectionPtr links = kvdbNewHyperlinkCollection();
  links->append(KvString(u"https://example.invalid/a"), KvString(u"first"), KvString());
  links->append(KvString(u"b"), KvString(), KvString());
  ofField->storeHyperlinks(field.get(), links.get());
  field->downgradeToRead();
  const KvDbHyperlinkCollectionPtr back = ofField->collectHyperlinks(field.get(), false);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->isEqualTo(links.get()));
  // With the entities module loaded the list is of the registered collection class.
  ASSERT_NE(KvDbHyperlinkCollection::staticClass(), nullptr);
  EXPECT_EQ(back->dynamicClass(), KvDbHyperlinkCollection::staticClass());
  EXPECT_EQ(KvDbHyperlinkCollection::cast(back.get()).get(), back.get());
  EXPECT_EQ(back->referenceCount(), 1);
  EXPECT_EQ(ofField->countHyperlinksOfIds(KvArray<KvDbObjectId>{fieldId}), 2);
}

}  // namespace

}  // namespace kvdbhyperlinkextensiontest
