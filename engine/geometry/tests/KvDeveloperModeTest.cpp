#include <gtest/gtest.h>

#include "KvDeveloperMode.h"
#include "KvFakeSystemServices.h"
#include "KvRxRuntime.h"

namespace kvdevelopermodetest {

namespace {

class EnvironmentServices : public KvFakeSystemServices {
 public:
  bool set = false;
  KvString developerMode;
  int asked = 0;
  KvResult getEnvVar(const KvString& name, KvString& value) override {
    ++asked;
    if (!set || !(name == u"KV_DEVELOPER_MODE")) return eKeyNotFound;
    value = developerMode;
    return eOk;
  }
};

// Reports the variable as not set yet leaves a value in the output, as a careless host might.
class UnsetButFilledServices : public KvFakeSystemServices {
 public:
  KvResult getEnvVar(const KvString&, KvString& value) override {
    value = KvString(u"TRUE");
    return eKeyNotFound;
  }
};

}  // namespace

TEST(KvDeveloperMode, AnUnsetVariableIsOffWhateverTheOutputHolds) {
  UnsetButFilledServices services;
  ASSERT_TRUE(kvrxStartRuntime(&services));
  EXPECT_FALSE(kvIsDeveloperMode());
  kvrxStopRuntime();
}

TEST(KvDeveloperMode, OffWithoutSystemServices) { EXPECT_FALSE(kvIsDeveloperMode()); }

TEST(KvDeveloperMode, ReadsTheVariableAnewOnEveryCall) {
  EnvironmentServices services;
  ASSERT_TRUE(kvrxStartRuntime(&services));
  struct Case {
    const char16_t* value;
    bool on;
  };
  const Case cases[] = {{u"true", true}, {u"True", true}, {u"TRUE", true}, {u"1", true},
                        {u"yes", false}, {u"0", false},   {u"", false},    {u" true", false}};
  for (const Case& c : cases) {
    services.set = true;
    services.developerMode = c.value;
    const int before = services.asked;
    EXPECT_EQ(kvIsDeveloperMode(), c.on) << KvString(c.value).toAnsi();
    EXPECT_EQ(services.asked, before + 1);
  }
  services.set = false;
  EXPECT_FALSE(kvIsDeveloperMode());
  kvrxStopRuntime();
}

}  // namespace kvdevelopermodetest
