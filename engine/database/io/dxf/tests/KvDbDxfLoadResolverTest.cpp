// The deferred fix-ups of a DXF load: the order they run in, those added while they run, and a
// fix-up that fails.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "KvDbDatabase.h"
#include "KvDbDxfLoader.h"
#include "KvDbEntityResolvers.h"
#include "KvDxfTestFiles.h"
#include "KvError.h"
#include "KvResult.h"
#include "KvTestSupport.h"

namespace kvdbdxfloadresolvertest {

namespace {

// Records its number when it runs; it may add a follower to the controller or fail.
class NumberedResolver : public DxfLoadResolver {
 public:
  NumberedResolver(std::vector<int>& ran, int number, KvDbFilerController* addsTo = nullptr,
                   bool fails = false)
      : ran_(ran), number_(number), addsTo_(addsTo), fails_(fails) {}
  void resolve(KvDbDatabase*) override {
    ran_.push_back(number_);
    if (addsTo_)
      addsTo_->addDxfLoadResolver(std::make_unique<NumberedResolver>(ran_, number_ * 10));
    if (fails_) kvThrowError(eInvalidInput);
  }

 private:
  std::vector<int>& ran_;
  int number_;
  KvDbFilerController* addsTo_;
  bool fails_;
};

}  // namespace

TEST(KvDbDxfLoadResolvers, RunNewestFirstWithThoseAddedWhileRunningNext) {
  const KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
  std::vector<int> ran;
  loader->addDxfLoadResolver(std::make_unique<NumberedResolver>(ran, 1));
  loader->addDxfLoadResolver(std::make_unique<NumberedResolver>(ran, 2, loader.get()));
  loader->addDxfLoadResolver(std::make_unique<NumberedResolver>(ran, 3));
  loader->runDxfLoadResolvers();
  // 2 adds 20, which runs before the older 1; nothing is left behind.
  EXPECT_EQ(ran, (std::vector<int>{3, 2, 20, 1}));
  ran.clear();
  loader->runDxfLoadResolvers();
  EXPECT_TRUE(ran.empty());
}

TEST(KvDbDxfLoadResolvers, AFailingResolverLeavesTheOlderOnesPendingAndReleasedUnrun) {
  std::vector<int> ran;
  {
    const KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
    loader->addDxfLoadResolver(std::make_unique<NumberedResolver>(ran, 1));
    loader->addDxfLoadResolver(std::make_unique<NumberedResolver>(ran, 2, nullptr, true));
    loader->addDxfLoadResolver(std::make_unique<NumberedResolver>(ran, 3));
    EXPECT_EQ(errorRaisedBy([&] { loader->runDxfLoadResolvers(); }), eInvalidInput);
    EXPECT_EQ(ran, (std::vector<int>{3, 2}));
    // A later run takes up what is still pending.
    loader->runDxfLoadResolvers();
    EXPECT_EQ(ran, (std::vector<int>{3, 2, 1}));
    loader->addDxfLoadResolver(std::make_unique<NumberedResolver>(ran, 4));
  }
  // The loader went with 4 still pending: released, never run.
  EXPECT_EQ(ran, (std::vector<int>{3, 2, 1}));
}

TEST(KvDbDxfLoadResolvers, ANewFilerDropsTheFixUpsOfTheEarlierRun) {
  const KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
  std::vector<int> ran;
  loader->addDxfLoadResolver(std::make_unique<NumberedResolver>(ran, 1));
  const KvSmartPtr<KvMemoryStream> stream = kvTestStreamOf("  0\nEOF\n");
  loader->setFiler(kvTestFiler<KvDbAsciiDxfFilerImpl>(stream.get(), KvDb::kDwgAC1015).get());
  loader->runDxfLoadResolvers();
  EXPECT_TRUE(ran.empty());
}

}  // namespace kvdbdxfloadresolvertest
