// The name record that underlay definitions and references hand between each other: a name and a
// 32-bit value, kept on the heap so that either side can hold it beyond the other's lifetime.
#ifndef KV_DB_UNDERLAY_NAME_BOX_H
#define KV_DB_UNDERLAY_NAME_BOX_H

#include <cstdint>
#include <memory>

#include "KvString.h"

class KvDbUnderlayNameBox {
 public:
  // An empty name and the value 1.
  static std::unique_ptr<KvDbUnderlayNameBox> create();
  // A record of its own with the same name and value.
  std::unique_ptr<KvDbUnderlayNameBox> copy() const;

  const KvString& name() const { return name_; }
  void setName(const KvString& name) { name_ = name; }
  int32_t value() const { return value_; }
  void setValue(int32_t value) { value_ = value; }

 private:
  KvDbUnderlayNameBox() = default;

  KvString name_;
  int32_t value_ = 1;
};

#endif  // KV_DB_UNDERLAY_NAME_BOX_H
