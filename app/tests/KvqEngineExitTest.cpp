// The converter program ends its process right after its conversions: once it says so, a
// converter that goes leaves the engine running instead of undoing its start. Each case runs in
// a child process, where an engine left running harms no later test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "KvAppTestSupport.h"
#include "KvDbDatabaseReactor.h"
#include "KvRxDynamicLinker.h"
#include "KvqDrawingSave.h"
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

// Counts the drawings the converter read that have gone.
struct GoneCounter : KvDbDatabaseReactor {
  void databaseGoingAway(const KvDbDatabase*) override { ++gone; }
  int gone = 0;
};

class CountingConverter : public KvqServices {
 public:
  explicit CountingConverter(GoneCounter& counter) : counter_(counter) {}
  KvSmartPtr<KvDbDatabase> loadDrawingFile(const KvString& fileName, bool codePageFlag,
                                           bool partialLoad, uint32_t shareMode,
                                           const KvString& password) override {
    KvSmartPtr<KvDbDatabase> database =
        KvqServices::loadDrawingFile(fileName, codePageFlag, partialLoad, shareMode, password);
    if (database) database->addReactor(&counter_);
    return database;
  }

 private:
  GoneCounter& counter_;
};

// The drawings gone after the first conversion, after the second and after the converter, as
// the digits of the exit status; a 9 before them where a conversion failed.
[[noreturn]] void convertTwiceAndLeave(bool leftToTheExit) {
  if (leftToTheExit) kvqLeaveEngineToTheExit();
  // The drawing left to the exit keeps its reactor for good.
  static KvStaticRxObject<GoneCounter> counter;
  KvTempFolder temp;
  int status = 0;
  {
    CountingConverter converter(counter);
    converter.initializeKit();
    if (!converter.isKitInitialized()) _exit(9);
    saveDrawingFile(converter.newDatabase(true).get(), temp.path("in.dxf"), kFileTypeAsciiDxf,
                    KvDb::kDwgAC1032);
    for (const char* output : {"first.dwg", "second.dwg"}) {
      if (converter.convertOneFile(temp.path("in.dxf"), temp.path(output), kFileTypeDwg, 12) != 0)
        status = 9;
      status = status * 10 + counter.gone;
    }
  }
  status = status * 10 + counter.gone;
  // _exit skips the folder's own removal.
  std::error_code ignored;
  std::filesystem::remove_all(temp.folder(), ignored);
  _exit(status);
}

// Ending the process frees every drawing at once: a converter that leaves the engine to the exit
// keeps the last drawing it converted instead of tearing it down, but frees it before it reads
// the next, so that a batch holds one drawing at a time.
TEST(KvqEngineExitTest, OnlyTheLastDrawingIsLeftToTheExit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(convertTwiceAndLeave(true), ::testing::ExitedWithCode(11), "");
  EXPECT_EXIT(convertTwiceAndLeave(false), ::testing::ExitedWithCode(122), "");
}

}  // namespace kvqengineexittest
