// The current-time kinds of the database's date value.
#include <gtest/gtest.h>
#include <time.h>

#include <cstdint>

#include "KvDbDate.h"
#include "KvScopedEnvironment.h"

namespace kvdbdatenowtest {

// The universal time is the local time less the zone's offset: five hours east of Greenwich, the
// local date value runs five hours ahead.
TEST(DbDateNow, TheUniversalKindIsTheLocalOneLessTheZoneOffset) {
  const KvScopedEnvironment clock("SOURCE_DATE_EPOCH", nullptr);
  {
    const KvScopedEnvironment zone("TZ", "XST-5");
    tzset();
    const KvDbDate local(KvTimeStamp::kLocalNow);
    const KvDbDate universal(KvTimeStamp::kUniversalNow);
    EXPECT_NEAR(double(local.toUnixSeconds() - universal.toUnixSeconds()), 5 * 3600.0, 5.0);
  }
  tzset();
}

}  // namespace kvdbdatenowtest
