#ifndef KV_PWD_CACHE_IMPL_H
#define KV_PWD_CACHE_IMPL_H

#include <cstdint>
#include <functional>

#include "KvArray.h"
#include "KvPwdCache.h"
#include "KvString.h"

// The host's password cache. Each password lives in a buffer that only the cache holds: add
// stores a private copy and the iterators hand out private copies, so the cache can wipe every
// buffer before it is freed. Nothing here writes a password anywhere but into those buffers.
class KvPwdCacheImpl : public KvPwdCache {
 public:
  // Sees each password buffer right after it was wiped and before it is freed.
  using WipeObserver = std::function<void(const KvChar* buffer, int32_t units)>;

  explicit KvPwdCacheImpl(WipeObserver observer = WipeObserver());
  ~KvPwdCacheImpl() override;
  KvPwdCacheImpl(const KvPwdCacheImpl&) = delete;
  KvPwdCacheImpl& operator=(const KvPwdCacheImpl&) = delete;

  void add(const KvString& password) override;
  KvSmartPtr<KvPwdIterator> newIterator() override;

  // The buffer that holds the password at index, for tests that check the wiping.
  const KvChar* storedBufferForTest(int32_t index) const;

 private:
  KvArray<KvString> passwords_;
  WipeObserver observer_;
};

// Walks a cache's passwords through a pointer to its array: it holds no reference on the cache
// and must not outlive it.
class KvPwdIteratorImpl : public KvPwdIterator {
 public:
  explicit KvPwdIteratorImpl(const KvArray<KvString>* passwords) : passwords_(passwords) {}
  bool done() const override;
  void next() override;
  void get(KvString& password) const override;

 private:
  int32_t index_ = 0;
  const KvArray<KvString>* passwords_;
};

#endif  // KV_PWD_CACHE_IMPL_H
