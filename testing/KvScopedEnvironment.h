// An environment variable as a test wants it, set or cleared, and put back as it was (its old
// value, or no variable at all) when the scope ends. The process must run no other thread that
// reads the environment meanwhile.
#ifndef KV_SCOPED_ENVIRONMENT_H
#define KV_SCOPED_ENVIRONMENT_H

#include <stdlib.h>

#include <optional>
#include <string>

class KvScopedEnvironment {
 public:
  // A null value clears the variable.
  KvScopedEnvironment(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) before_ = old;
    put(value);
  }
  ~KvScopedEnvironment() { put(before_ ? before_->c_str() : nullptr); }
  KvScopedEnvironment(const KvScopedEnvironment&) = delete;
  KvScopedEnvironment& operator=(const KvScopedEnvironment&) = delete;

 private:
  void put(const char* value) {
    if (value)
      setenv(name_.c_str(), value, 1);
    else
      unsetenv(name_.c_str());
  }

  std::string name_;
  std::optional<std::string> before_;
};

#endif  // KV_SCOPED_ENVIRONMENT_H
