#include "KvPwdCacheImpl.h"

#include <string.h>

#include <utility>

namespace {

// A copy with a representation of its own, so that wiping it touches no other string.
KvString privateCopy(const KvString& text) { return KvString(text.view()); }

}  // namespace

KvPwdCacheImpl::KvPwdCacheImpl(WipeObserver observer) : observer_(std::move(observer)) {}

KvPwdCacheImpl::~KvPwdCacheImpl() {
  for (int32_t i = 0, n = passwords_.length(); i < n; ++i) {
    KvString& password = passwords_.writableAt(i);
    if (password.isEmpty()) continue;
    // The representation is this string's alone, so this is the buffer itself, not a copy.
    KvChar* units = password.writableBuffer(0);
    const int32_t count = password.allocatedLength() + 1;
    explicit_bzero(units, size_t(count) * sizeof(KvChar));
    if (observer_) observer_(units, count);
  }
}

void KvPwdCacheImpl::add(const KvString& password) { passwords_.pushBack(privateCopy(password)); }

KvSmartPtr<KvPwdIterator> KvPwdCacheImpl::newIterator() {
  return KvRxObjectImpl<KvPwdIteratorImpl>::createObject(&passwords_);
}

const KvChar* KvPwdCacheImpl::storedBufferForTest(int32_t index) const {
  return passwords_.checkedAt(index).wideText();
}

bool KvPwdIteratorImpl::done() const { return index_ >= passwords_->length(); }

void KvPwdIteratorImpl::next() {
  // Past the end every further step would change nothing but could overflow the index.
  if (!done()) ++index_;
}

void KvPwdIteratorImpl::get(KvString& password) const {
  if (index_ >= 0 && index_ < passwords_->length()) password = privateCopy((*passwords_)[index_]);
}
