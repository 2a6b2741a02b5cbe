#ifndef KV_MD_BOOLEAN_IMPL_H
#define KV_MD_BOOLEAN_IMPL_H

// The boolean that owns the two body modifiers, as far as they read it: the settings supply
// the mode, the operation and the tolerances; preprocessing may raise the tolerance during a
// run. The dense topology ids let the result's elements take over their sources' ids.

#include <cstdint>

#include "KvGeTolerance.h"
#include "KvMdBooleanEvents.h"
#include "KvMdOptionRecords.h"

class KvMdBooleanImpl {
 public:
  explicit KvMdBooleanImpl(const KvMdBooleanSettings& settings) : m_settings(settings) {}

  KvGeTolerance& tolerance() { return m_settings.tolerance; }
  const KvMdBooleanSettings& settings() const { return m_settings; }

  // The dense ids of the elements of one run (see KvMdBooleanTopologyIds).
  int32_t topologyId(const void* element) { return m_topologyIds.topologyId(element); }
  void reserveTopologyIds(uint32_t count) { m_topologyIds.reserve(count); }
  void inheritTopologyId(const void* piece, const void* original) {
    m_topologyIds.inherit(piece, original);
  }

  KvMdBooleanSettings m_settings;

 private:
  KvMdBooleanTopologyIds m_topologyIds;
};

#endif  // KV_MD_BOOLEAN_IMPL_H
