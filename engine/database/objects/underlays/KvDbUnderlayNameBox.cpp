#include "KvDbUnderlayNameBox.h"

std::unique_ptr<KvDbUnderlayNameBox> KvDbUnderlayNameBox::create() {
  return std::unique_ptr<KvDbUnderlayNameBox>(new KvDbUnderlayNameBox());
}

std::unique_ptr<KvDbUnderlayNameBox> KvDbUnderlayNameBox::copy() const {
  std::unique_ptr<KvDbUnderlayNameBox> box(new KvDbUnderlayNameBox());
  box->name_ = name_;
  box->value_ = value_;
  return box;
}
