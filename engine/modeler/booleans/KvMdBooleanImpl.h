#ifndef KV_MD_BOOLEAN_IMPL_H
#define KV_MD_BOOLEAN_IMPL_H

// The boolean that owns the two body modifiers, as far as they read it: the settings supply
// the mode, the operation and the tolerances.

#include "KvMdOptionRecords.h"

class KvMdBooleanImpl {
 public:
  explicit KvMdBooleanImpl(const KvMdBooleanSettings& settings) : m_settings(settings) {}

  KvMdBooleanSettings m_settings;
};

#endif  // KV_MD_BOOLEAN_IMPL_H
