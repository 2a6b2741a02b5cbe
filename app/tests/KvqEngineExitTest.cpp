// The converter program ends its process right after its conversions: once it says so, a
// converter that goes leaves the engine running instead of undoing its start. Each case runs in
// a child process, where an engine left running harms no later test.
#include <gtest/gtest.h>
#include <unistd.h>

#include "KvRxDynamicLinker.h"
#include "KvqServices.h"

namespace kvqengineexittest {

// 0 when the engine runs after the converter went, 1 when it was stopped, 2 when it never
// started.
[[noreturn]] void convertAndLeave(bool leftToTheExit) {
  if (leftToTheExit) kvqLeaveEngineToTheExit();
  {
    KvqServices converter;
    converter.initializeKit();
    if (!converter.isKitInitialized() || !kvrxDynamicLinker()) _exit(2);
  }
  // The linker alone: the system services were the converter itself.
  _exit(kvrxDynamicLinker() ? 0 : 1);
}

TEST(KvqEngineExitTest, OnlyAProgramThatLeavesTheEngineToTheExitKeepsItRunning) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    bool leftToTheExit;
    int status;
  } cases[] = {{true, 0}, {false, 1}};
  for (const Case& c : cases)
    EXPECT_EXIT(convertAndLeave(c.leftToTheExit), ::testing::ExitedWithCode(c.status), "")
        << (c.leftToTheExit ? "left to the exit" : "stopped");
}

}  // namespace kvqengineexittest
