// The driver's hand-over to the stages of its two body modifiers, one function per stage. A
// stage that is not part of this build answers 1 ("Not implemented") without touching the
// bodies, so a run never takes a missing stage for a successful one.

#include "KvMdBoolean.h"
#include "KvMdBooleanBodyModifier.h"
#include "KvMdBooleanImpl.h"

int32_t KvMdBooleanImpl::subdivideInput(int32_t index) {
  return m_modifiers[index]->subdivide(m_graph, m_settings.tolerance);
}

int32_t KvMdBooleanImpl::restoreOverlaps() {
  return m_modifiers[0]->restoreOverlaps(m_graph, m_settings.tolerance);
}

int32_t KvMdBooleanImpl::findShellComponents() { return KvMdBoolean::kNotImplemented; }

int32_t KvMdBooleanImpl::filterShellComponents() { return KvMdBoolean::kNotImplemented; }

int32_t KvMdBooleanImpl::prepareTransitions() { return KvMdBoolean::kNotImplemented; }

int32_t KvMdBooleanImpl::mergeShellComponents(bool) { return KvMdBoolean::kNotImplemented; }

int32_t KvMdBooleanImpl::combineSheets() { return KvMdBoolean::kNotImplemented; }

int32_t KvMdBooleanImpl::assembleResult(bool) { return KvMdBoolean::kNotImplemented; }

int32_t KvMdBooleanImpl::assembleSheetSolid() { return KvMdBoolean::kNotImplemented; }
