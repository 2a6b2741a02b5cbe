// A text of an audit report made when the report first needs it: nearly every object an audit
// checks reports nothing, and its description and message texts would be formatted for nothing.
#ifndef KV_DB_AUDIT_TEXT_H
#define KV_DB_AUDIT_TEXT_H

#include <utility>

#include "KvString.h"

class KvDbAuditText {
 public:
  // make() is called once, at the first use.
  template <class Make>
  const KvString& get(Make&& make) {
    if (!made_) {
      text_ = std::forward<Make>(make)();
      made_ = true;
    }
    return text_;
  }

 private:
  KvString text_;
  bool made_ = false;
};

#endif  // KV_DB_AUDIT_TEXT_H
