#include "KvDbMlineStyleTestSupport.h"
#include "KvResBuf.h"
#include "KvSysVarInfo.h"
#include "KvSysVarTranslators.h"
#include "KvTestSupport.h"

namespace kvsysvarmlinestyletranslatortest {

namespace {

using MlineStyleTranslator = KvDbMlineStyleTest;

}  // namespace

TEST_F(MlineStyleTranslator, CurrentStyleShowsTheStylesOwnNameAndIsTypedByItsKey) {
  // The key and the name a style holds may differ: the name is shown, the key is typed.
  const KvDbObjectId dashed = addStyle(database.get(), KvString(u"Dashed"), KvString(u"DASHES"));
  const KvResBufPtr b = KvResBuf::createWithString(KvResBufCode::kString, KvString(u"dashed"));
  kvdbSysVarMlineStyleTranslator(database.get(), b.get(), kSysVarToStored);
  EXPECT_EQ(b->groupCode(), 330);
  EXPECT_EQ(b->objectIdValue(database.get()), dashed);
  kvdbSysVarMlineStyleTranslator(database.get(), b.get(), kSysVarToShown);
  EXPECT_EQ(b->groupCode(), KvResBufCode::kString);
  EXPECT_EQ(b->stringValue(), KvString(u"DASHES"));

  // The null id and an object of another kind cannot be shown.
  const KvResBufPtr none = KvResBuf::createWithObjectId(330, KvDbObjectId());
  EXPECT_NE(errorRaisedBy([&] {
              kvdbSysVarMlineStyleTranslator(database.get(), none.get(), kSysVarToShown);
            }),
            eOk);
  const KvResBufPtr layer = KvResBuf::createWithObjectId(330, database->fetchCLAYER());
  EXPECT_EQ(errorRaisedBy([&] {
              kvdbSysVarMlineStyleTranslator(database.get(), layer.get(), kSysVarToShown);
            }),
            eNotThatKindOfClass);
}

}  // namespace kvsysvarmlinestyletranslatortest
