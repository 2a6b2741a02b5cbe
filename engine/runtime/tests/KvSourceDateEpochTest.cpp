// The fixed clock of SOURCE_DATE_EPOCH: which values fix it, the time stamps and identifiers it
// gives, and the system's clock and random identifiers when it is unset.
#include <gtest/gtest.h>

#include <time.h>

#include <cctype>
#include <cstdint>
#include <string>

#include "KvGuid.h"
#include "KvRxSystemServices.h"
#include "KvScopedEnvironment.h"
#include "KvSourceDateEpoch.h"
#include "KvString.h"
#include "KvTimeStamp.h"

namespace kvsourcedateepochtest {

namespace {

constexpr const char* kVariable = "SOURCE_DATE_EPOCH";

std::string textOf(const KvGuid& g) { return g.toString(1).toAnsi(); }

}  // namespace

TEST(KvSourceDateEpoch, OnlyACountOfSecondsFixesTheClock) {
  const struct {
    const char* value;
    bool fixed;
    int64_t seconds;
  } cases[] = {
      {"1767225600", true, 1767225600},
      {"0", true, 0},
      {"0042", true, 42},
      // The last second of 9999, and the one after it.
      {"253402300799", true, 253402300799},
      {"253402300800", false, 0},
      {"99999999999999999999999", false, 0},
      {"", false, 0},
      {"-1", false, 0},
      {"12ab", false, 0},
      {" 12", false, 0},
      {"12 ", false, 0},
      {"1.5", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const KvScopedEnvironment epoch(kVariable, c.value);
    int64_t seconds = -7;
    EXPECT_EQ(kvrxSourceDateEpoch(seconds), c.fixed);
    if (c.fixed) EXPECT_EQ(seconds, c.seconds);
  }
  const KvScopedEnvironment unset(kVariable, nullptr);
  int64_t seconds = -7;
  EXPECT_FALSE(kvrxSourceDateEpoch(seconds));
}

TEST(KvSourceDateEpoch, NowIsTheFixedInstantInBothZones) {
  // 2026-01-01 12:34:56 UTC.
  const KvScopedEnvironment epoch(kVariable, "1767270896");
  EXPECT_EQ(kvrxUnixSecondsNow(), 1767270896);
  const KvTimeStamp universal(KvTimeStamp::kUniversalNow);
  EXPECT_EQ(universal.julianDay(), 2440588u + 1767270896 / 86400);
  EXPECT_EQ(universal.msecPastMidnight(), uint32_t(1767270896 % 86400) * 1000);
  KvTimeStamp local(KvTimeStamp::kLocalNow);
  local.localToUniversal();
  EXPECT_TRUE(local == universal);
}

TEST(KvSourceDateEpoch, WithoutItNowIsTheSystemClock) {
  const KvScopedEnvironment unset(kVariable, nullptr);
  const int64_t before = int64_t(time(nullptr));
  const int64_t now = kvrxUnixSecondsNow();
  const int64_t stamped = KvTimeStamp(KvTimeStamp::kUniversalNow).toUnixSeconds();
  const int64_t after = int64_t(time(nullptr));
  // time() reads the coarse clock, which can lag the precise one by a tick across a second's
  // turn: a second of slack on the late side.
  EXPECT_GE(now, before);
  EXPECT_LE(now, after + 1);
  EXPECT_GE(stamped, before);
  EXPECT_LE(stamped, after + 1);
}

TEST(KvSourceDateEpoch, IdentifiersRepeatFromTheFixedInstant) {
  std::string first[3], other;
  {
    // Another instant first, so that the sequence starts from the one under test.
    const KvScopedEnvironment start(kVariable, "1");
    kvrxNewGuid();
  }
  {
    const KvScopedEnvironment epoch(kVariable, "1767225600");
    for (std::string& g : first) g = textOf(kvrxNewGuid());
  }
  {
    const KvScopedEnvironment epoch(kVariable, "1767225601");
    other = textOf(kvrxNewGuid());
  }
  const KvScopedEnvironment epoch(kVariable, "1767225600");
  for (const std::string& g : first) {
    SCOPED_TRACE(g);
    EXPECT_EQ(textOf(kvrxNewGuid()), g);
    // Random identifiers of version 4, variant 1.
    EXPECT_EQ(g[14], '4');
    EXPECT_NE(std::string("89ab").find(char(tolower(g[19]))), std::string::npos);
    EXPECT_NE(g, other);
  }
  EXPECT_NE(first[0], first[1]);
  EXPECT_NE(first[1], first[2]);
}

TEST(KvSourceDateEpoch, WithoutItIdentifiersAreRandom) {
  std::string fixed;
  {
    const KvScopedEnvironment epoch(kVariable, "1767225600");
    fixed = textOf(kvrxNewGuid());
  }
  const KvScopedEnvironment unset(kVariable, nullptr);
  const std::string a = textOf(kvrxNewGuid()), b = textOf(kvrxNewGuid());
  EXPECT_NE(a, b);
  EXPECT_NE(a, fixed);
  EXPECT_EQ(a[14], '4');
}

}  // namespace kvsourcedateepochtest
