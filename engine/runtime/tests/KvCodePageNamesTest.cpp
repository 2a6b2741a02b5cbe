#include "KvCodePageNames.h"

#include <gtest/gtest.h>

#include "KvString.h"
#include "KvTestSupport.h"

namespace kvcodepagenamestest {

TEST(KvCodePageNames, FromNameIgnoresCaseAndGivesZeroForUnknownNames) {
  const struct {
    const char16_t* name;
    int32_t id;
  } cases[] = {{u"ANSI_1252", 30}, {u"Ansi_932", 38}, {u"ansi_1252", 30}, {u"cnt", 45},
               {u"ascii", 1},      {u"ISO8859-1", 2}, {u"MAC-ROMAN", 23}, {u"ansi_1200", 43},
               {u"undefined", 0},  {u"iso8859_1", 0}, {u"ansi_125", 0},   {u"", 0},
               {u"ansi_12522", 0}, {u"utf_8", 0}};
  for (const auto& c : cases)
    EXPECT_EQ(kvCodePageFromName(KvString(c.name)), c.id) << KvString(c.name).toAnsi();
}

TEST(KvCodePageNames, EveryNameReadsBackAsItsId) {
  for (int32_t id = 1; id < kvCodePageNameCount; ++id)
    EXPECT_EQ(kvCodePageFromName(kvCodePageName(KvCodePage(id))), id);
  EXPECT_EQ(kvCodePageName(KvCodePage(0)), KvString(u"undefined"));
  EXPECT_EQ(kvCodePageName(KvCodePage(45)), KvString(u"cnt"));
}

TEST(KvCodePageNames, IdOutsideTheTableIsInvalidInput) {
  for (int32_t id : {46, -1, 1000})
    EXPECT_EQ(errorRaisedBy([&] { kvCodePageName(KvCodePage(id)); }), eInvalidInput) << id;
}

}  // namespace kvcodepagenamestest
