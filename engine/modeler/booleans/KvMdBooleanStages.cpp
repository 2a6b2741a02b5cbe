// The driver's hand-over to the stages of its two body modifiers, one function per stage.

#include "KvMdBoolean.h"
#include "KvMdBooleanBodyModifier.h"
#include "KvMdBooleanImpl.h"

int32_t KvMdBooleanImpl::subdivideInput(int32_t index) {
  return m_modifiers[index]->subdivide(m_graph, m_settings.tolerance);
}

int32_t KvMdBooleanImpl::restoreOverlaps() {
  return m_modifiers[0]->restoreOverlaps(m_graph, m_settings.tolerance);
}

int32_t KvMdBooleanImpl::findShellComponents() {
  m_modifiers[0]->findShellComponents();
  m_modifiers[1]->findShellComponents();
  return 0;
}

int32_t KvMdBooleanImpl::filterShellComponents() {
  m_modifiers[0]->filterShellComponents(m_settings.operation);
  m_modifiers[1]->filterShellComponents(m_settings.operation);
  return 0;
}

int32_t KvMdBooleanImpl::prepareTransitions() {
  m_modifiers[0]->prepareTransitionCoedges();
  m_modifiers[1]->prepareTransitionCoedges();
  m_modifiers[0]->prepareTransitionData();
  m_modifiers[1]->prepareTransitionData();
  return 0;
}

int32_t KvMdBooleanImpl::mergeShellComponents(bool splitNonManifold) {
  return m_modifiers[0]->mergeShellComponents(m_settings.operation, splitNonManifold)
             ? 0
             : int32_t(KvMdBoolean::kMergeShellComponentsFailed);
}

int32_t KvMdBooleanImpl::combineSheets() {
  m_modifiers[0]->combineSheets(m_settings.operation);
  return 0;
}

int32_t KvMdBooleanImpl::assembleResult(bool copy) {
  m_modifiers[0]->assembleResult(copy);
  return 0;
}

int32_t KvMdBooleanImpl::assembleSheetSolid() {
  return m_modifiers[0]->assembleSheetSolid(m_settings.operation)
             ? 0
             : int32_t(KvMdBoolean::kMergeShellComponentsFailed);
}
