#ifndef KV_PWD_CACHE_H
#define KV_PWD_CACHE_H

#include "KvRxObject.h"
#include "KvString.h"

class KvPwdIterator;

// The passwords that opened protected drawings of this batch, in the order they were added, so
// that the drawing reader tries them before it asks the host again. The host keeps one for as
// long as it lives; it holds the passwords in memory only.
class KvPwdCache : public KvRxObject {
 public:
  // Adds a copy of the password; a password added twice is kept twice.
  virtual void add(const KvString& password) = 0;
  // A new iterator at the first password. It must not outlive the cache.
  virtual KvSmartPtr<KvPwdIterator> newIterator() = 0;
};

// Walks the passwords of a cache; the cache is not changed while an iterator walks it.
class KvPwdIterator : public KvRxObject {
 public:
  // True at or past the last password.
  virtual bool done() const = 0;
  virtual void next() = 0;
  // Copies the current password into the argument; past the last one it is left unchanged.
  virtual void get(KvString& password) const = 0;
};

#endif  // KV_PWD_CACHE_H
