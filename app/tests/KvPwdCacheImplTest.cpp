#include "KvPwdCacheImpl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kvpwdcacheimpltest {

namespace {

std::vector<std::string> walk(KvPwdCache& cache) {
  std::vector<std::string> seen;
  for (KvSmartPtr<KvPwdIterator> it = cache.newIterator(); !it->done(); it->next()) {
    KvString password;
    it->get(password);
    seen.push_back(password.toAnsi());
  }
  return seen;
}

struct Wiped {
  const KvChar* buffer;
  std::u16string contents;
};

}  // namespace

TEST(KvPwdCacheImpl, ANewCacheIsDoneAtOnce) {
  KvSmartPtr<KvPwdCache> cache = KvRxObjectImpl<KvPwdCacheImpl>::createObject();
  KvSmartPtr<KvPwdIterator> it = cache->newIterator();
  EXPECT_TRUE(it->done());
  KvString password(u"untouched");
  it->get(password);
  EXPECT_EQ(std::string(password.toAnsi()), "untouched");
}

TEST(KvPwdCacheImpl, YieldsThePasswordsInOrderThenLeavesTheArgumentUnchanged) {
  KvSmartPtr<KvPwdCache> cache = KvRxObjectImpl<KvPwdCacheImpl>::createObject();
  cache->add(KvString(u"first"));
  cache->add(KvString(u"second"));
  KvSmartPtr<KvPwdIterator> it = cache->newIterator();
  KvString password;
  ASSERT_FALSE(it->done());
  it->get(password);
  EXPECT_EQ(std::string(password.toAnsi()), "first");
  it->next();
  ASSERT_FALSE(it->done());
  it->get(password);
  EXPECT_EQ(std::string(password.toAnsi()), "second");
  it->next();
  EXPECT_TRUE(it->done());
  it->get(password);
  EXPECT_EQ(std::string(password.toAnsi()), "second");
  it->next();
  EXPECT_TRUE(it->done());
}

TEST(KvPwdCacheImpl, APasswordAddedTwiceIsKeptTwice) {
  KvSmartPtr<KvPwdCache> cache = KvRxObjectImpl<KvPwdCacheImpl>::createObject();
  cache->add(KvString(u"same"));
  cache->add(KvString(u"other"));
  cache->add(KvString(u"same"));
  EXPECT_EQ(walk(*cache), (std::vector<std::string>{"same", "other", "same"}));
}

TEST(KvPwdCacheImpl, IteratorsSeePasswordsAddedAfterThem) {
  KvSmartPtr<KvPwdCache> cache = KvRxObjectImpl<KvPwdCacheImpl>::createObject();
  KvSmartPtr<KvPwdIterator> it = cache->newIterator();
  EXPECT_TRUE(it->done());
  cache->add(KvString(u"late"));
  EXPECT_FALSE(it->done());
}

TEST(KvPwdCacheImpl, PasswordsGoInAndOutAsPrivateCopies) {
  KvSmartPtr<KvPwdCacheImpl> cache = KvRxObjectImpl<KvPwdCacheImpl>::createObject();
  const KvString given(u"s3cret");
  cache->add(given);
  EXPECT_EQ(given.referenceCount(), 1);
  EXPECT_NE(cache->storedBufferForTest(0), given.wideText());
  KvString out;
  cache->newIterator()->get(out);
  EXPECT_EQ(std::string(out.toAnsi()), "s3cret");
  EXPECT_NE(out.wideText(), cache->storedBufferForTest(0));
}

TEST(KvPwdCacheImpl, EveryPasswordBufferIsWipedBeforeItIsFreed) {
  std::vector<Wiped> wiped;
  std::vector<const KvChar*> stored;
  {
    KvSmartPtr<KvPwdCacheImpl> cache =
        KvRxObjectImpl<KvPwdCacheImpl>::createObject([&](const KvChar* buffer, int32_t units) {
          wiped.push_back({buffer, std::u16string(buffer, size_t(units))});
        });
    const KvChar* passwords[] = {u"correct horse", u"", u"battery staple", u"x"};
    for (const KvChar* p : passwords)
      cache->add(KvString(p));
    // Readers hold copies of their own; those are not the cache's to wipe.
    KvString copy;
    cache->newIterator()->get(copy);
    for (int32_t i : {0, 2, 3})
      stored.push_back(cache->storedBufferForTest(i));
  }
  // The empty password holds no buffer of its own.
  ASSERT_EQ(wiped.size(), 3u);
  for (size_t i = 0; i < wiped.size(); ++i) {
    EXPECT_EQ(wiped[i].buffer, stored[i]) << i;
    EXPECT_GE(wiped[i].contents.size(), i == 2 ? 2u : 14u) << i;
    EXPECT_TRUE(std::all_of(wiped[i].contents.begin(), wiped[i].contents.end(), [](char16_t c) {
      return c == 0;
    })) << i;
  }
}

}  // namespace kvpwdcacheimpltest
