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
  KvDbHyperlinkCollection links;
  links.append(KvString(u"https://example.invalid/a"), KvString(u"first"), KvString());
  links.append(KvString(u"b"), KvString(), KvString());
  ofField->storeHyperlinks(field.get(), links);
  field->downgradeToRead();
  const KvDbHyperlinkCollection back = ofField->collectHyperlinks(field.get(), false);
  ASSERT_EQ(back.size(), 2);
  EXPECT_EQ(back.at(0).fetchDescription(), KvString(u"first"));
  EXPECT_EQ(back.at(1).fetchName(), KvString(u"b"));
  EXPECT_EQ(ofField->countHyperlinksOfIds(KvArray<KvDbObjectId>{fieldId}), 2);
}

}  // namespace

}  // namespace kvdbhyperlinkextensiontest
