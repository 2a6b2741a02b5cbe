#include "KvAuditInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvCapturedStdout.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

namespace kvauditinfotest {

namespace {

// Records what the audit reports.
template <class Base>
class RecordingAuditInfo : public Base {
 public:
  void printErrorText(const KvString& name, const KvString& value, const KvString& validation,
                      const KvString& defaultValue) override {
    errors.push_back(std::string(name.toAnsi()) + "|" + value.toAnsi() + "|" + validation.toAnsi() +
                     "|" + defaultValue.toAnsi());
  }
  std::vector<std::string> errors;
};

class Widget : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(Widget)
};
KV_RX_DEFINE_MEMBERS(Widget, KvRxObject, nullptr)

template <class T>
class KvAuditInfoKinds : public ::testing::Test {};
using AuditInfoKinds = ::testing::Types<KvAuditInfo, KvDbAuditInfo>;
TYPED_TEST_SUITE(KvAuditInfoKinds, AuditInfoKinds);

struct HookRecord {
  KvAuditInfo* info = nullptr;
  int32_t errors = -1;
  int calls = 0;
};
HookRecord gHook;

}  // namespace

TYPED_TEST(KvAuditInfoKinds, StartsWithNoErrorsFixingOffAndPrintLevel3) {
  TypeParam info;
  EXPECT_EQ(info.numErrors(), 0);
  EXPECT_EQ(info.numFixes(), 0);
  EXPECT_EQ(info.numAudited(), 0);
  EXPECT_FALSE(info.isFixing());
  EXPECT_FALSE(info.isRepaired());
  EXPECT_EQ(info.printLevel(), 3);
  EXPECT_TRUE(info.lastInfo().name.isEmpty());
  EXPECT_FALSE(info.lastInfo().flag);
}

TYPED_TEST(KvAuditInfoKinds, ErrorsNotCountedAreLeftOutOfTheTotal) {
  TypeParam info;
  info.addErrorsFound(5);
  info.addErrorsNotCounted(2);
  EXPECT_EQ(info.numErrors(), 3);
  info.addErrorsFound(4);
  info.addErrorsNotCounted(1);
  EXPECT_EQ(info.numErrors(), 6);
  info.addErrorsFixed(2);
  info.addErrorsFixed(3);
  EXPECT_EQ(info.numFixes(), 5);
  EXPECT_EQ(info.numErrors(), 6);
}

TYPED_TEST(KvAuditInfoKinds, SettingsAndMarksKeepWhatTheyAreGiven) {
  TypeParam info;
  info.setFixErrors(true);
  EXPECT_TRUE(info.isFixing());
  info.setFixErrors(false);
  EXPECT_FALSE(info.isFixing());
  for (int i = 0; i < 3; ++i)
    info.incrementAudited();
  EXPECT_EQ(info.numAudited(), 3);
  info.markRepaired();
  EXPECT_TRUE(info.isRepaired());
  info.setPrintLevel(1);
  EXPECT_EQ(info.printLevel(), 1);
}

TYPED_TEST(KvAuditInfoKinds, SetLastInfoCopiesTheRecord) {
  TypeParam info;
  KvAuditLastInfo given{KvString(u"LTSCALE"), KvString(u"-1"), KvString(u"Not >0"),
                        KvString(u"1.0"), true};
  info.setLastInfo(given);
  given.name = KvString(u"changed afterwards");
  const KvAuditLastInfo& kept = info.lastInfo();
  EXPECT_EQ(std::string(kept.name.toAnsi()), "LTSCALE");
  EXPECT_EQ(std::string(kept.value.toAnsi()), "-1");
  EXPECT_EQ(std::string(kept.validation.toAnsi()), "Not >0");
  EXPECT_EQ(std::string(kept.defaultValue.toAnsi()), "1.0");
  EXPECT_TRUE(kept.flag);
}

TYPED_TEST(KvAuditInfoKinds, DefaultReportsPrintNothing) {
  Widget::registerClass();
  {
    TypeParam info;
    KvStaticRxObject<Widget> widget;
    KvCapturedStdout out;
    info.printError(&widget, KvString(u"v"), KvString(u"Not 0"), KvString(u"1"));
    info.printErrorText(KvString(u"n"), KvString(u"v"), KvString(u"Not 0"), KvString(u"1"));
    info.printInfo(KvString(u"3 objects audited"));
    EXPECT_EQ(out.text(), "");
  }
  Widget::unregisterClass();
}

TYPED_TEST(KvAuditInfoKinds, PrintErrorNamesTheObjectsClass) {
  Widget::registerClass();
  {
    RecordingAuditInfo<TypeParam> info;
    KvStaticRxObject<Widget> widget;
    info.printError(&widget, KvString(u"7"), KvString(u"Not >0"), KvString(u"1"));
    info.printError(nullptr, KvString(u"a"), KvString(u"b"), KvString(u"c"));
    EXPECT_EQ(info.errors, (std::vector<std::string>{"Widget|7|Not >0|1", "|a|b|c"}));
  }
  Widget::unregisterClass();
}

TYPED_TEST(KvAuditInfoKinds, DestructionHookSeesTheObjectWithItsCounts) {
  gHook = HookRecord();
  kvdbSetAuditInfoDestructionHook([](KvAuditInfo* info) {
    gHook.info = info;
    gHook.errors = info->numErrors();
    ++gHook.calls;
  });
  KvAuditInfo* address = nullptr;
  {
    TypeParam info;
    info.addErrorsFound(4);
    address = &info;
  }
  kvdbSetAuditInfoDestructionHook(nullptr);
  EXPECT_EQ(gHook.calls, 1);
  EXPECT_EQ(gHook.info, address);
  EXPECT_EQ(gHook.errors, 4);
  { TypeParam later; }
  EXPECT_EQ(gHook.calls, 1);
}

}  // namespace kvauditinfotest
