// What a solid-model entity hands its modeller besides modelling requests: the B-rep handle
// over the body (with the one error the caller hears of) and the body's share of a section cut.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvBrEntity.h"
#include "KvDb3dSolid.h"
#include "KvDbBody.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbEntityImpl.h"
#include "KvDbLine.h"
#include "KvDbModelerGeometry.h"
#include "KvDbModelerGeometryImpl.h"
#include "KvDbRegion.h"
#include "KvError.h"
#include "KvModelerGeometry.h"

namespace kvdbmodelergeometryhandovertest {

namespace {

// Notes each hand-over; attachBrep answers `attaches` or raises `raise` when it is not eOk.
class HandOverModeler : public KvModelerGeometry {
 public:
  std::vector<std::string>* log = nullptr;
  KvResult raise = eOk;
  bool attaches = true;
  KvResult sectionAnswer = eOk;
  const void* contextSeen = nullptr;
  const KvDbEntity* entitySeen = nullptr;
  const bool* producedSeen = nullptr;

  bool attachBrep(KvBrBrep&) const override {
    log->push_back("attachBrep");
    if (raise != eOk) throw KvError(raise);
    return attaches;
  }
  KvResult fillSectionGeometry(KvDbSectionGeometryContext& context, KvDbEntity* entity,
                               bool* produced) override {
    log->push_back("fillSectionGeometry");
    contextSeen = &context;
    entitySeen = entity;
    producedSeen = produced;
    if (produced) *produced = true;
    return sectionAnswer;
  }
};

KvDbModelerGeometryImpl& handOverImplOf(const KvDbEntity& entity) {
  auto* impl = dynamic_cast<KvDbModelerGeometryImpl*>(KvDbEntityImpl::of(&entity));
  if (!impl) throw KvError(eNotThatKindOfClass);
  return *impl;
}

class ModelerHandOver : public KvDbEntitiesTest {
 protected:
  std::vector<std::string> log;
  KvSmartPtr<HandOverModeler> attach(KvDbEntity& entity) {
    KvSmartPtr<HandOverModeler> m(new KvRxObjectImpl<HandOverModeler>(), kvAdopt);
    m->log = &log;
    handOverImplOf(entity).attachModeler(KvModelerGeometryPtr(m.get()));
    return m;
  }
};

// The modeller's answer comes back; a modeller that is not ready reaches the caller as its
// error, any other error only answers false; without a modeller nothing is asked.
TEST_F(ModelerHandOver, TheBrepHandleComesFromTheModellerWithOnlyItsNotReadyError) {
  struct Row {
    const char* name;
    bool withModeler;
    KvResult raise;
    bool attaches;
    bool expected;
    KvResult raised;
  };
  const Row rows[] = {{"attached", true, eOk, true, true, eOk},
                      {"refused", true, eOk, false, false, eOk},
                      {"not ready", true, eNotInitializedYet, true, false, eNotInitializedYet},
                      {"other error", true, eInvalidInput, true, false, eOk},
                      {"modelling failure", true, eGeneralModelingFailure, true, false, eOk},
                      {"no modeller", false, eOk, true, false, eOk}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    log.clear();
    const auto solid = KvDb3dSolid::createInstance();
    if (row.withModeler) {
      const KvSmartPtr<HandOverModeler> m = attach(*solid);
      m->raise = row.raise;
      m->attaches = row.attaches;
    }
    KvBrBrep brep;
    bool answer = !row.expected;
    KvResult raised = eOk;
    try {
      answer = kvdbAttachBrepOf(*solid, brep);
    } catch (const KvError& e) {
      raised = e.resultCode();
    }
    EXPECT_EQ(raised, row.raised);
    if (row.raised == eOk) EXPECT_EQ(answer, row.expected);
    EXPECT_EQ(log.size(), row.withModeler ? 1u : 0u);
  }
  // Only modeller entities have a body to hand over.
  KvBrBrep brep;
  const auto region = KvDbRegion::createInstance();
  EXPECT_FALSE(kvdbAttachBrepOf(*region, brep)) << "a region without data";
  const auto line = KvDbLine::createInstance();
  KvResult raised = eOk;
  try {
    kvdbAttachBrepOf(*line, brep);
  } catch (const KvError& e) {
    raised = e.resultCode();
  }
  EXPECT_EQ(raised, eNotThatKindOfClass);
}

// The cut's context, the entity and the produced flag reach the modeller's section operation as
// they are, and its answer comes back; without a modeller the answer is eInvalidInput.
TEST_F(ModelerHandOver, ABodySectionIsTheModellersShareOfTheCut) {
  alignas(16) unsigned char storage[64] = {};
  auto& context = *reinterpret_cast<KvDbSectionGeometryContext*>(storage);
  const auto body = KvDbBody::createInstance();
  const auto cut = KvDb3dSolid::createInstance();
  bool produced = false;
  EXPECT_EQ(handOverImplOf(*body).generateBodySection(context, cut.get(), &produced),
            eInvalidInput);
  EXPECT_TRUE(log.empty());
  const KvSmartPtr<HandOverModeler> m = attach(*body);
  const int32_t changes = handOverImplOf(*body).modificationCount();
  for (KvResult answer : {eOk, eGeneralModelingFailure}) {
    m->sectionAnswer = answer;
    log.clear();
    produced = false;
    EXPECT_EQ(handOverImplOf(*body).generateBodySection(context, cut.get(), &produced), answer);
    EXPECT_EQ(log, (std::vector<std::string>{"fillSectionGeometry"}));
    EXPECT_EQ(m->contextSeen, static_cast<const void*>(storage));
    EXPECT_EQ(m->entitySeen, cut.get());
    EXPECT_EQ(m->producedSeen, &produced);
    EXPECT_TRUE(produced);
  }
  EXPECT_EQ(handOverImplOf(*body).modificationCount(), changes) << "a cut changes no data";
}

}  // namespace

}  // namespace kvdbmodelergeometryhandovertest
