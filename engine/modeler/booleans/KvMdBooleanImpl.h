#ifndef KV_MD_BOOLEAN_IMPL_H
#define KV_MD_BOOLEAN_IMPL_H

// The boolean that owns the two body modifiers, as far as they read it: the settings supply
// the mode, the operation and the tolerances; preprocessing may raise the tolerance during a
// run.

#include "KvGeTolerance.h"
#include "KvMdOptionRecords.h"

class KvMdBooleanImpl {
 public:
  explicit KvMdBooleanImpl(const KvMdBooleanSettings& settings) : m_settings(settings) {}

  KvGeTolerance& tolerance() { return m_settings.tolerance; }
  const KvMdBooleanSettings& settings() const { return m_settings; }

  KvMdBooleanSettings m_settings;
};

#endif  // KV_MD_BOOLEAN_IMPL_H
