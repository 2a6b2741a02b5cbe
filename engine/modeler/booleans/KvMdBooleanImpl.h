#ifndef KV_MD_BOOLEAN_IMPL_H
#define KV_MD_BOOLEAN_IMPL_H

// The boolean driver as far as its body modifiers read it: the settings record it copies at
// construction, whose tolerance its preprocessing may raise during a run.

#include "KvGeTolerance.h"
#include "KvMdOptionRecords.h"

class KvMdBooleanImpl {
 public:
  explicit KvMdBooleanImpl(const KvMdBooleanSettings& settings) : m_settings(settings) {}
  virtual ~KvMdBooleanImpl() = default;
  KvMdBooleanImpl(const KvMdBooleanImpl&) = delete;
  KvMdBooleanImpl& operator=(const KvMdBooleanImpl&) = delete;

  KvGeTolerance& tolerance() { return m_settings.tolerance; }
  const KvMdBooleanSettings& settings() const { return m_settings; }

 private:
  KvMdBooleanSettings m_settings;
};

#endif  // KV_MD_BOOLEAN_IMPL_H
