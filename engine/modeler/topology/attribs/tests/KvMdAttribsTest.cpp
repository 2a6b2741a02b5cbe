#include "KvMdAttribs.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvJsonData.h"
#include "KvJsonTestDocs.h"
#include "KvMdAttribJson.h"
#include "KvMdJsonStream.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyCopier.h"
#include "KvRxClass.h"
#include "KvRxRuntime.h"

namespace kvmdattribstest {
namespace {

// An attribute whose answers a test sets, to reach every branch of the list operations.
class ProbeAttrib : public KvMdAttrib {
  KV_RX_DECLARE_MEMBERS(ProbeAttrib)

 public:
  static KvRxObjectPtr pseudoConstructor() { return KvRxObjectImpl<ProbeAttrib>::createObject(); }
  static KvSmartPtr<ProbeAttrib> make(int32_t label, int32_t split = 1, int32_t merge = 1,
                                      bool stays = false) {
    KvSmartPtr<ProbeAttrib> p = ProbeAttrib::cast(staticClass()->newInstance().get());
    p->label = label;
    p->split = split;
    p->merge = merge;
    p->stays = stays;
    return p;
  }
  bool isPersistent() const override { return persistent; }
  void writeJson(KvMdJsonStream& stream) const override { stream.writeInt("label", label); }
  void readJson(KvMdJsonStream& stream) override { label = stream.readInt("label"); }
  bool staysWithOwner() const override { return stays; }
  int32_t splitPolicy() const override { return split; }
  int32_t mergePolicy() const override { return merge; }
  int32_t booleanMergePolicy() const override { return booleanMerge; }
  int32_t coincidentFacePolicy(const KvMdCoincidentFaceContext&) const override {
    return coincident;
  }
  bool mergeInto(const KvMdAttrib*) const override { return absorbing; }
  void assignFrom(const KvRxObject* other) override {
    const auto* o = static_cast<const ProbeAttrib*>(other);
    label = o->label, split = o->split, merge = o->merge, stays = o->stays;
    booleanMerge = o->booleanMerge, coincident = o->coincident, persistent = o->persistent;
    absorbing = o->absorbing;
  }

  int32_t label = 0;
  int32_t split = 1;
  int32_t merge = 1;
  int32_t booleanMerge = 1;
  int32_t coincident = 0;
  bool stays = false;
  bool persistent = true;
  bool absorbing = false;
};

KV_RX_DEFINE_MEMBERS(ProbeAttrib, KvMdAttrib, &ProbeAttrib::pseudoConstructor)

// An attribute that answers every question with the base's own answers.
class BareAttrib : public KvMdAttrib {
 public:
  static KvSmartPtr<BareAttrib> make() { return KvRxObjectImpl<BareAttrib>::createObject(); }
};

// The same, but with a merge answer of its own, which the boolean's merge must follow.
class MergingAttrib : public KvMdAttrib {
 public:
  static KvSmartPtr<MergingAttrib> make() {
    return KvRxObjectImpl<MergingAttrib>::createObject();
  }
  int32_t mergePolicy() const override { return 3; }
};

// An attribute whose copy is whatever the test hands it, to reach the check on the copy.
class OddCopyAttrib : public KvMdAttrib {
 public:
  static KvSmartPtr<OddCopyAttrib> make() {
    return KvRxObjectImpl<OddCopyAttrib>::createObject();
  }
  KvRxObjectPtr duplicate() const override { return copy; }
  KvRxObjectPtr copy;
};

using Register = void (*)();
struct ClassEntry {
  Register registerClass;
  Register unregisterClass;
};
// Base first: every subclass names it as its parent.
const ClassEntry kClasses[] = {
    {&KvMdAttrib::registerClass, &KvMdAttrib::unregisterClass},
    {&KvMdUnknownAttrib::registerClass, &KvMdUnknownAttrib::unregisterClass},
    {&KvMdBxAttrib::registerClass, &KvMdBxAttrib::unregisterClass},
    {&KvMdBxAttribBodyBoolean::registerClass, &KvMdBxAttribBodyBoolean::unregisterClass},
    {&KvMdAcisColorAttrib::registerClass, &KvMdAcisColorAttrib::unregisterClass},
    {&KvMdAcisMaterialAttrib::registerClass, &KvMdAcisMaterialAttrib::unregisterClass},
    {&KvMdAuxillarySeamEdgeAttrib::registerClass, &KvMdAuxillarySeamEdgeAttrib::unregisterClass},
    {&ProbeAttrib::registerClass, &ProbeAttrib::unregisterClass},
};

class KvMdAttribsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    for (const ClassEntry& c : kClasses)
      c.registerClass();
  }
  void TearDown() override {
    for (auto it = std::rbegin(kClasses); it != std::rend(kClasses); ++it)
      it->unregisterClass();
    kvrxStopRuntime();
  }

  KvFakeSystemServices services_;
};

KvResult innerCode(const KvError& e) {
  return e.context()->previous() ? e.context()->previous()->resultCode() : e.resultCode();
}

std::string firstLine(const KvError& e) {
  const std::string full(e.fullText().toAnsi());
  return full.substr(0, full.find('\n'));
}

KvResult codeOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const KvError& e) {
    return innerCode(e);
  }
  return eOk;
}

// The attribute written as the one element of an "attribs" array, dumped.
std::string writtenForm(KvMdAttrib* attrib) {
  KvJsonData::JFile file;
  KvJsonData::Writer writer(file);
  KvMdAttribList list;
  list.append(KvMdAttribPtr(attrib));
  kvmdWriteAttribs(writer, list);
  return kvJsonTestDocs::dump(file.root());
}

// The list read from the members of the object literal.
KvMdAttribList readForm(const char* literal) {
  KvJsonData::JFile file;
  kvJsonTestDocs::fill(file, literal);
  KvJsonData::Reader reader(file.root());
  KvMdAttribList list;
  kvmdReadAttribs(reader, list);
  return list;
}

std::vector<int32_t> labels(const KvMdAttribList& list) {
  std::vector<int32_t> out;
  for (const KvMdAttribPtr& a : list) {
    const KvSmartPtr<ProbeAttrib> p = ProbeAttrib::query(a.get());
    out.push_back(p ? p->label : -1);
  }
  return out;
}

TEST_F(KvMdAttribsTest, ClassesRegisterUnderTheirNamesBelowTheBase) {
  const std::vector<std::pair<KvRxClass*, const char*>> rows = {
      {KvMdUnknownAttrib::staticClass(), "KvMdUnknownAttrib"},
      {KvMdBxAttrib::staticClass(), "KvMdBxAttrib"},
      {KvMdBxAttribBodyBoolean::staticClass(), "KvMdBxAttribBodyBoolean"},
      {KvMdAcisColorAttrib::staticClass(), "KvMdAcisColorAttrib"},
      {KvMdAcisMaterialAttrib::staticClass(), "KvMdAcisMaterialAttrib"},
      {KvMdAuxillarySeamEdgeAttrib::staticClass(), "KvMdAuxillarySeamEdgeAttrib"},
  };
  ASSERT_TRUE(KvMdAttrib::staticClass());
  EXPECT_EQ(std::string(KvMdAttrib::staticClass()->className().toAnsi()), "KvMdAttrib");
  EXPECT_EQ(KvMdAttrib::staticClass()->parentClass(), KvRxObject::staticClass());
  EXPECT_EQ(codeOf([] { KvMdAttrib::staticClass()->newInstance(); }), eNotApplicable);
  for (const auto& [c, name] : rows) {
    ASSERT_TRUE(c) << name;
    EXPECT_EQ(std::string(c->className().toAnsi()), name);
    EXPECT_EQ(c->parentClass(), KvMdAttrib::staticClass()) << name;
    const KvRxObjectPtr made = c->newInstance();
    ASSERT_TRUE(made) << name;
    EXPECT_EQ(made->dynamicClass(), c);
    EXPECT_EQ(made->referenceCount(), 1);
    EXPECT_EQ(std::string(KvMdAttrib::className(KvMdAttrib::cast(made.get()).get()).toAnsi()),
              name);
  }
  // Each derives from the base directly: the body boolean's data is no plain Bx attribute.
  EXPECT_FALSE(KvMdBxAttribBodyBoolean::createInstance()->isKindOf(KvMdBxAttrib::staticClass()));
  EXPECT_EQ(codeOf([] { KvMdAcisColorAttrib::registerClass(); }), eExtendedError);
  KvMdAuxillarySeamEdgeAttrib::unregisterClass();
  EXPECT_EQ(KvMdAuxillarySeamEdgeAttrib::staticClass(), nullptr);
  EXPECT_EQ(codeOf([] { KvMdAuxillarySeamEdgeAttrib::createInstance(); }), eNotInitializedYet);
  EXPECT_EQ(codeOf([] { KvMdAuxillarySeamEdgeAttrib::unregisterClass(); }), eNotInitializedYet);
  KvMdAuxillarySeamEdgeAttrib::registerClass();
  EXPECT_TRUE(KvMdAuxillarySeamEdgeAttrib::createInstance());
}

TEST_F(KvMdAttribsTest, NewAttributesHoldTheValuesAtCreation) {
  const auto color = KvMdAcisColorAttrib::createInstance();
  EXPECT_EQ(color->color.color(), 0xC2000000u);
  const auto material = KvMdAcisMaterialAttrib::createInstance();
  EXPECT_FALSE(material->hasMaterialId);
  EXPECT_FALSE(material->hasMaterialMapping);
  EXPECT_EQ(material->materialId, 0u);
  EXPECT_EQ(material->mapping.projection, 1);
  EXPECT_EQ(material->mapping.uTiling, 1);
  EXPECT_EQ(material->mapping.vTiling, 1);
  EXPECT_EQ(material->mapping.autoTransform, 1);
  EXPECT_TRUE(material->mapping.transform.isEqualTo(KvGeMatrix3d()));
  const auto bx = KvMdBxAttrib::createInstance();
  EXPECT_EQ(bx->tag, -1);
  EXPECT_FALSE(bx->swapFaces);
  const auto boolean = KvMdBxAttribBodyBoolean::createInstance();
  EXPECT_TRUE(boolean->edgeTagsOrder.isEmpty());
  EXPECT_TRUE(boolean->transientEntries.isEmpty());
  EXPECT_TRUE(boolean->shouldNormalizeInitialEdgeDirections);
  EXPECT_EQ(KvMdUnknownAttrib::createInstance()->storedObject(), nullptr);
}

TEST_F(KvMdAttribsTest, PolicyAnswersFollowEachClass) {
  struct Row {
    KvMdAttribPtr attrib;
    bool persistent, mergeInto, stays;
    int32_t split, merge, booleanMerge;
  };
  const std::vector<Row> rows = {
      {KvMdUnknownAttrib::createInstance(), true, false, false, 1, 1, 1},
      {KvMdBxAttrib::createInstance(), true, false, false, 1, 1, 1},
      {KvMdBxAttribBodyBoolean::createInstance(), true, false, false, 1, 1, 1},
      {KvMdAcisColorAttrib::createInstance(), true, true, false, 2, 1, 1},
      {KvMdAcisMaterialAttrib::createInstance(), true, true, false, 2, 1, 1},
      {KvMdAuxillarySeamEdgeAttrib::createInstance(), true, true, false, 2, 1, 1},
  };
  for (const Row& r : rows) {
    const std::string name(KvMdAttrib::className(r.attrib.get()).toAnsi());
    EXPECT_EQ(r.attrib->isPersistent(), r.persistent) << name;
    // The answer does not depend on the attribute already there.
    EXPECT_EQ(r.attrib->mergeInto(r.attrib.get()), r.mergeInto) << name;
    EXPECT_EQ(r.attrib->mergeInto(nullptr), r.mergeInto) << name;
    EXPECT_EQ(r.attrib->staysWithOwner(), r.stays) << name;
    EXPECT_EQ(r.attrib->splitPolicy(), r.split) << name;
    EXPECT_EQ(r.attrib->mergePolicy(), r.merge) << name;
    EXPECT_EQ(r.attrib->booleanMergePolicy(), r.booleanMerge) << name;
  }
}

TEST_F(KvMdAttribsTest, CoincidentFaceAnswersReadTheContext) {
  const auto color = KvMdAcisColorAttrib::createInstance();
  const auto seam = KvMdAuxillarySeamEdgeAttrib::createInstance();
  const auto material = KvMdAcisMaterialAttrib::createInstance();
  const auto bx = KvMdBxAttrib::createInstance();
  // Every context with codes 0 to 2 and both directions: the colour crosses only from an edge
  // onto a face through a curve, the seam mark only in direction 1 onto a face.
  for (int32_t direction = 0; direction < 2; ++direction)
    for (int32_t first = 0; first < 3; ++first)
      for (int32_t second = 0; second < 3; ++second)
        for (int32_t third = 0; third < 3; ++third) {
          const KvMdCoincidentFaceContext c{direction, first, second, third};
          const bool colorCase = first == 1 && second == 2 && third == 1;
          EXPECT_EQ(color->coincidentFacePolicy(c), colorCase ? (direction == 0 ? 1 : 2) : 0);
          const bool seamCase = direction == 1 && second == 2 && third == 1;
          EXPECT_EQ(seam->coincidentFacePolicy(c), seamCase ? 2 : 0);
          EXPECT_EQ(material->coincidentFacePolicy(c), 0);
          EXPECT_EQ(bx->coincidentFacePolicy(c), 0);
        }
}

TEST_F(KvMdAttribsTest, AddingKeepsOneColourButAnyNumberOfBxAttributes) {
  KvMdAttribList list;
  const auto first = KvMdAcisColorAttrib::createInstance();
  first->setColor(KvCmEntityColor(0xC2010203u));
  const auto second = KvMdAcisColorAttrib::createInstance();
  EXPECT_TRUE(kvmdAddAttrib(list, first.get()));
  EXPECT_FALSE(kvmdAddAttrib(list, second.get()));
  ASSERT_EQ(list.length(), 1);
  EXPECT_EQ(list[0].get(), first.get());
  EXPECT_EQ(first->referenceCount(), 2);
  EXPECT_EQ(second->referenceCount(), 1);
  EXPECT_TRUE(kvmdAddAttrib(list, KvMdBxAttrib::createInstance().get()));
  EXPECT_TRUE(kvmdAddAttrib(list, KvMdBxAttrib::createInstance().get()));
  EXPECT_EQ(list.length(), 3);
  // A Bx attribute is not the body boolean's class, so both of those go in.
  EXPECT_TRUE(kvmdAddAttrib(list, KvMdBxAttribBodyBoolean::createInstance().get()));
  EXPECT_TRUE(kvmdHasAttribOfClass(list, KvMdBxAttribBodyBoolean::staticClass()));
  EXPECT_FALSE(kvmdHasAttribOfClass(list, KvMdAcisMaterialAttrib::staticClass()));
}

TEST_F(KvMdAttribsTest, FindAnswersTheOneAttributeOfAClass) {
  KvMdAttribList list;
  const auto color = KvMdAcisColorAttrib::createInstance();
  kvmdAddAttrib(list, color.get());
  kvmdAddAttrib(list, KvMdBxAttrib::createInstance().get());
  EXPECT_EQ(kvmdFindAttrib(list, KvMdAcisColorAttrib::staticClass()), color.get());
  EXPECT_EQ(kvmdFindAttrib(list, KvMdAcisMaterialAttrib::staticClass()), nullptr);
  // The base class matches no attribute: the comparison is of the exact class.
  EXPECT_EQ(kvmdFindAttrib(list, KvMdAttrib::staticClass()), nullptr);
  kvmdAddAttrib(list, KvMdBxAttrib::createInstance().get());
  try {
    kvmdFindAttrib(list, KvMdBxAttrib::staticClass());
    ADD_FAILURE() << "two Bx attributes found as one";
  } catch (const KvError& e) {
    EXPECT_EQ(innerCode(e), eDuplicateKey);
    EXPECT_EQ(firstLine(e), "several attributes with name \"KvMdBxAttrib\"");
  }
  EXPECT_EQ(kvmdRemoveAttribsOfClass(list, KvMdBxAttrib::staticClass()), 2);
  EXPECT_EQ(kvmdRemoveAttribsOfClass(list, KvMdBxAttrib::staticClass()), 0);
  ASSERT_EQ(list.length(), 1);
  EXPECT_EQ(list[0].get(), color.get());
}

TEST_F(KvMdAttribsTest, SplittingCopiesColourMaterialAndSeamToThePiece) {
  KvMdAttribList element;
  const auto color = KvMdAcisColorAttrib::createInstance();
  color->setColor(KvCmEntityColor(0xC2112233u));
  const auto material = KvMdAcisMaterialAttrib::createInstance();
  material->setMaterialId(77);
  const auto seam = KvMdAuxillarySeamEdgeAttrib::createInstance();
  const auto bx = KvMdBxAttrib::createInstance();
  for (KvMdAttrib* a :
       {static_cast<KvMdAttrib*>(color.get()), static_cast<KvMdAttrib*>(material.get()),
        static_cast<KvMdAttrib*>(seam.get()), static_cast<KvMdAttrib*>(bx.get())})
    kvmdAddAttrib(element, a);
  KvMdAttribList piece;
  kvmdSplitAttribs(element, piece);
  ASSERT_EQ(element.length(), 4);
  EXPECT_EQ(element[0].get(), color.get());
  EXPECT_EQ(element[3].get(), bx.get());
  ASSERT_EQ(piece.length(), 3);
  const auto pieceColor = KvMdAcisColorAttrib::cast(piece[0].get());
  EXPECT_NE(pieceColor.get(), color.get());
  EXPECT_EQ(pieceColor->color.color(), 0xC2112233u);
  uint64_t id = 0;
  EXPECT_TRUE(KvMdAcisMaterialAttrib::cast(piece[1].get())->getMaterialId(id));
  EXPECT_EQ(id, 77u);
  EXPECT_EQ(piece[2]->dynamicClass(), KvMdAuxillarySeamEdgeAttrib::staticClass());
}

TEST_F(KvMdAttribsTest, SplitPoliciesDropKeepOrCopyInOrder) {
  KvMdAttribList element;
  for (int32_t i = 0; i < 6; ++i)
    kvmdAddAttrib(element, ProbeAttrib::make(i, i % 3).get());
  KvMdAttribList piece;
  kvmdAddAttrib(piece, ProbeAttrib::make(100).get());
  kvmdSplitAttribs(element, piece);
  EXPECT_EQ(labels(element), (std::vector<int32_t>{1, 2, 4, 5}));
  EXPECT_EQ(labels(piece), (std::vector<int32_t>{100, 2, 5}));
}

TEST_F(KvMdAttribsTest, MergingKeepsTheSurvivorsAttributesAndDropsTheAbsorbedOnes) {
  KvMdAttribList survivor;
  KvMdAttribList absorbed;
  const auto kept = KvMdAcisColorAttrib::createInstance();
  kept->setColor(KvCmEntityColor(0xC2000001u));
  const auto dropped = KvMdAcisColorAttrib::createInstance();
  kvmdAddAttrib(survivor, kept.get());
  kvmdAddAttrib(survivor, KvMdBxAttrib::createInstance().get());
  kvmdAddAttrib(absorbed, dropped.get());
  kvmdAddAttrib(absorbed, KvMdAcisMaterialAttrib::createInstance().get());
  kvmdMergeAttribs(survivor, absorbed, false);
  ASSERT_EQ(survivor.length(), 2);
  EXPECT_EQ(survivor[0].get(), kept.get());
  EXPECT_EQ(survivor[1]->dynamicClass(), KvMdBxAttrib::staticClass());
  EXPECT_EQ(absorbed.length(), 2) << "what does not come over stays where it was";
}

TEST_F(KvMdAttribsTest, MergePoliciesDecideWhatLeavesAndWhatComesOver) {
  // Survivor: policies 0..3 on labels 0..3; absorbed: 10..13.
  KvMdAttribList survivor;
  KvMdAttribList absorbed;
  for (int32_t p = 0; p < 4; ++p) {
    kvmdAddAttrib(survivor, ProbeAttrib::make(p, 1, p).get());
    kvmdAddAttrib(absorbed, ProbeAttrib::make(10 + p, 1, p).get());
  }
  kvmdMergeAttribs(survivor, absorbed, false);
  EXPECT_EQ(labels(survivor), (std::vector<int32_t>{1, 3, 12, 13}));
  EXPECT_EQ(labels(absorbed), (std::vector<int32_t>{10, 11}));

  // The boolean's merges ask their own question.
  KvMdAttribList s2;
  KvMdAttribList a2;
  const auto own = ProbeAttrib::make(1, 1, 1);
  own->booleanMerge = 0;
  const auto incoming = ProbeAttrib::make(2, 1, 1);
  incoming->booleanMerge = 3;
  kvmdAddAttrib(s2, own.get());
  kvmdAddAttrib(a2, incoming.get());
  KvMdAttribList s3 = s2;
  KvMdAttribList a3 = a2;
  kvmdMergeAttribs(s2, a2, true);
  EXPECT_EQ(labels(s2), (std::vector<int32_t>{2}));
  kvmdMergeAttribs(s3, a3, false);
  EXPECT_EQ(labels(s3), (std::vector<int32_t>{1}));
}

TEST_F(KvMdAttribsTest, CopyMoveAndAssignLeaveOwnerBoundAttributesBehind) {
  KvMdAttribList source;
  kvmdAddAttrib(source, ProbeAttrib::make(1).get());
  kvmdAddAttrib(source, ProbeAttrib::make(2, 1, 1, true).get());
  kvmdAddAttrib(source, ProbeAttrib::make(3).get());

  KvMdAttribList copied;
  kvmdCopyAttribs(source, copied);
  EXPECT_EQ(labels(copied), (std::vector<int32_t>{1, 3}));
  EXPECT_NE(copied[0].get(), source[0].get()) << "a copy is a new attribute";

  KvMdAttribList assigned;
  kvmdAddAttrib(assigned, ProbeAttrib::make(9).get());
  kvmdAssignAttribs(assigned, source);
  EXPECT_EQ(labels(assigned), (std::vector<int32_t>{1, 2, 3}));

  KvMdAttribList target;
  const auto color = KvMdAcisColorAttrib::createInstance();
  kvmdAddAttrib(target, color.get());
  kvmdAddAttrib(source, KvMdAcisColorAttrib::createInstance().get());
  const KvMdAttrib* moved = source[0].get();
  kvmdMoveAttribs(source, target);
  EXPECT_EQ(labels(source), (std::vector<int32_t>{2}));
  // The second colour is refused by the target and still leaves the source.
  ASSERT_EQ(target.length(), 3);
  EXPECT_EQ(target[0].get(), color.get());
  EXPECT_EQ(target[1].get(), moved) << "moving hands the attribute itself over";

  kvmdCopyAttribs(target, target);
  kvmdMoveAttribs(target, target);
  EXPECT_EQ(target.length(), 3);
}

TEST_F(KvMdAttribsTest, CoincidentFaceTransferFollowsDirectionAndPolicy) {
  struct Case {
    int32_t policy, direction, thirdCode;
    bool crosses;
  };
  const Case cases[] = {
      {0, 0, 1, false}, {1, 0, 1, true}, {1, 1, 1, false}, {2, 0, 1, false}, {2, 1, 1, true},
      {3, 0, 1, true},  {3, 1, 1, true}, {3, 0, 2, false}, {3, 1, 2, false}, {1, 0, 0, true},
  };
  for (const Case& c : cases) {
    KvMdAttribList source;
    const auto probe = ProbeAttrib::make(5);
    probe->coincident = c.policy;
    kvmdAddAttrib(source, probe.get());
    KvMdAttribList target;
    kvmdTransferCoincidentFaceAttribs(source, target, {c.direction, 0, 0, c.thirdCode});
    EXPECT_EQ(target.length(), c.crosses ? 1 : 0)
        << "policy " << c.policy << " direction " << c.direction << " third " << c.thirdCode;
    if (c.crosses) EXPECT_NE(target[0].get(), probe.get());
    EXPECT_EQ(source.length(), 1);
  }
  // The colour crosses from an edge-face pair through a curve.
  KvMdAttribList faceA;
  const auto color = KvMdAcisColorAttrib::createInstance();
  color->setColor(KvCmEntityColor(0xC2ABCDEFu));
  kvmdAddAttrib(faceA, color.get());
  KvMdAttribList faceB;
  kvmdTransferCoincidentFaceAttribs(faceA, faceB, {0, 1, 2, 1});
  ASSERT_EQ(faceB.length(), 1);
  EXPECT_EQ(KvMdAcisColorAttrib::cast(faceB[0].get())->color.color(), 0xC2ABCDEFu);
}

TEST_F(KvMdAttribsTest, DuplicatesCopyTheFieldsAssignmentAllows) {
  const auto bx = KvMdBxAttrib::createInstance();
  bx->tag = 42;
  bx->swapFaces = true;
  const auto bxCopy = KvMdBxAttrib::cast(KvMdAttrib::duplicateAttrib(bx.get()).get());
  EXPECT_EQ(bxCopy->tag, 42);
  EXPECT_TRUE(bxCopy->swapFaces);
  // From another class or from nothing a Bx attribute takes nothing.
  bxCopy->assignFrom(KvMdAcisColorAttrib::createInstance().get());
  bxCopy->assignFrom(nullptr);
  EXPECT_EQ(bxCopy->tag, 42);

  const auto material = KvMdAcisMaterialAttrib::createInstance();
  material->setMaterialId(5);
  KvMdMaterialMapping mapping;
  mapping.projection = 3;
  mapping.transform.setTranslationPart(KvGeVector3d(1, 2, 3));
  material->setMaterialMapping(mapping);
  const auto target = KvMdAcisMaterialAttrib::createInstance();
  target->materialId = 99;
  target->assignFrom(material.get());
  EXPECT_EQ(target->materialId, 5u);
  KvMdMaterialMapping out;
  ASSERT_TRUE(target->getMaterialMapping(out));
  EXPECT_EQ(out.projection, 3);
  EXPECT_TRUE(out.transform.isEqualTo(mapping.transform));
  // Behind a clear flag the previous value stays.
  const auto plain = KvMdAcisMaterialAttrib::createInstance();
  target->assignFrom(plain.get());
  uint64_t id = 0;
  EXPECT_FALSE(target->getMaterialId(id));
  EXPECT_EQ(id, 0u) << "no id handed out behind a clear flag";
  EXPECT_EQ(target->materialId, 5u);
  EXPECT_EQ(target->mapping.projection, 3);

  const auto boolean = KvMdBxAttribBodyBoolean::createInstance();
  boolean->edgeTagsOrder.append(7);
  boolean->transientEntries.append(KvMdBxTransientEntry{3, {}});
  boolean->shouldNormalizeInitialEdgeDirections = false;
  const auto booleanCopy =
      KvMdBxAttribBodyBoolean::cast(KvMdAttrib::duplicateAttrib(boolean.get()).get());
  EXPECT_EQ(booleanCopy->edgeTagsOrder.length(), 1);
  EXPECT_EQ(booleanCopy->transientEntries.length(), 1);
  EXPECT_FALSE(booleanCopy->shouldNormalizeInitialEdgeDirections);
  EXPECT_EQ(KvMdAttrib::duplicateAttrib(nullptr).get(), nullptr);
}

TEST_F(KvMdAttribsTest, DefaultColourWritesVersionZeroAndItsWord) {
  const auto color = KvMdAcisColorAttrib::createInstance();
  EXPECT_EQ(writtenForm(color.get()),
            "{attribs:[{name:\"KvMdAcisColorAttrib\",version:0,color:\"3254779904\"}]}");
  const KvMdAttribList back = readForm(
      "{\"attribs\": [{\"name\": \"KvMdAcisColorAttrib\", \"version\": 0, \"color\": "
      "\"3254779904\"}]}");
  ASSERT_EQ(back.length(), 1);
  KvCmEntityColor read(0);
  EXPECT_TRUE(KvMdAcisColorAttrib::cast(back[0].get())->getColor(read));
  EXPECT_EQ(read, KvCmEntityColor());
}

TEST_F(KvMdAttribsTest, EveryClassRoundTripsThroughItsJson) {
  const auto color = KvMdAcisColorAttrib::createInstance();
  color->setColor(KvCmEntityColor(0xC3000005u));
  const auto material = KvMdAcisMaterialAttrib::createInstance();
  material->setMaterialId(18446744073709551615ull);
  KvMdMaterialMapping mapping;
  mapping.projection = 2, mapping.uTiling = 3, mapping.vTiling = 4, mapping.autoTransform = 0;
  mapping.transform.setTranslationPart(KvGeVector3d(0.5, -2, 8));
  material->setMaterialMapping(mapping);
  const auto bx = KvMdBxAttrib::createInstance();
  bx->tag = 12;
  bx->swapFaces = true;
  const auto boolean = KvMdBxAttribBodyBoolean::createInstance();
  for (int32_t t : {4, -1, 9})
    boolean->edgeTagsOrder.append(t);
  boolean->shouldNormalizeInitialEdgeDirections = false;
  const auto seam = KvMdAuxillarySeamEdgeAttrib::createInstance();
  KvMdAttribList list;
  for (KvMdAttrib* a :
       {static_cast<KvMdAttrib*>(color.get()), static_cast<KvMdAttrib*>(material.get()),
        static_cast<KvMdAttrib*>(bx.get()), static_cast<KvMdAttrib*>(boolean.get()),
        static_cast<KvMdAttrib*>(seam.get())})
    list.append(KvMdAttribPtr(a));

  KvJsonData::JFile file;
  KvJsonData::Writer writer(file);
  kvmdWriteAttribs(writer, list);
  const std::string first = kvJsonTestDocs::dump(file.root());
  EXPECT_NE(first.find("{name:\"KvMdAuxillarySeamEdgeAttrib\"}"), std::string::npos) << first;
  EXPECT_NE(first.find("materialId:\"18446744073709551615\""), std::string::npos) << first;
  EXPECT_NE(first.find("edgeTagsOrderSize:3,edgeTagsOrder:[4,-1,9]"), std::string::npos) << first;

  KvJsonData::Reader reader(file.root());
  KvMdAttribList back;
  kvmdAddAttrib(back, KvMdBxAttrib::createInstance().get());  // emptied by the reader
  kvmdReadAttribs(reader, back);
  ASSERT_EQ(back.length(), 5);
  EXPECT_EQ(KvMdAcisColorAttrib::cast(back[0].get())->color.color(), 0xC3000005u);
  const auto m = KvMdAcisMaterialAttrib::cast(back[1].get());
  EXPECT_EQ(m->materialId, 18446744073709551615ull);
  EXPECT_EQ(m->mapping.vTiling, 4);
  EXPECT_EQ(m->mapping.autoTransform, 0);
  EXPECT_TRUE(m->mapping.transform.isEqualTo(mapping.transform));
  EXPECT_EQ(KvMdBxAttrib::cast(back[2].get())->tag, 12);
  const auto b = KvMdBxAttribBodyBoolean::cast(back[3].get());
  ASSERT_EQ(b->edgeTagsOrder.length(), 3);
  EXPECT_EQ(b->edgeTagsOrder[1], -1);
  EXPECT_FALSE(b->shouldNormalizeInitialEdgeDirections);

  KvJsonData::JFile again;
  KvJsonData::Writer rewriter(again);
  kvmdWriteAttribs(rewriter, back);
  EXPECT_EQ(kvJsonTestDocs::dump(again.root()), first);
}

TEST_F(KvMdAttribsTest, ListWriterSkipsWhatIsNotPersistent) {
  KvJsonData::JFile file;
  KvJsonData::Writer writer(file);
  kvmdWriteAttribs(writer, KvMdAttribList());
  EXPECT_EQ(kvJsonTestDocs::dump(file.root()), "{}");
  KvMdAttribList list;
  const auto hidden = ProbeAttrib::make(1);
  hidden->persistent = false;
  list.append(KvMdAttribPtr(hidden.get()));
  list.append(KvMdAttribPtr(ProbeAttrib::make(2).get()));
  kvmdWriteAttribs(writer, list);
  EXPECT_EQ(kvJsonTestDocs::dump(file.root()), "{attribs:[{name:\"ProbeAttrib\",label:2}]}");
  // An absent array reads as no attributes.
  KvMdAttribList emptied = list;
  KvJsonData::JFile none;
  KvJsonData::Reader reader(none.root());
  kvmdReadAttribs(reader, emptied);
  EXPECT_TRUE(emptied.isEmpty());
}

TEST_F(KvMdAttribsTest, MaterialWithoutIdWritesNoIdAndReadingKeepsTheOldOne) {
  const auto material = KvMdAcisMaterialAttrib::createInstance();
  EXPECT_EQ(writtenForm(material.get()),
            "{attribs:[{name:\"KvMdAcisMaterialAttrib\",version:0,hasMaterialId:false,"
            "hasMaterialMapping:false}]}");
  KvJsonData::JFile file;
  kvJsonTestDocs::fill(file,
                       "{\"version\": 0, \"hasMaterialId\": false, "
                       "\"hasMaterialMapping\": false}");
  KvJsonData::Reader reader(file.root());
  KvMdJsonStream stream(reader);
  const auto target = KvMdAcisMaterialAttrib::createInstance();
  target->materialId = 31;
  target->readJson(stream);
  EXPECT_EQ(target->materialId, 31u);
  EXPECT_FALSE(target->hasMaterialId);
}

// Reads one attribute object literal into a new instance of the class.
template <class T>
KvSmartPtr<T> readInto(const char* literal, KvSmartPtr<T> target = T::createInstance()) {
  KvJsonData::JFile file;
  kvJsonTestDocs::fill(file, literal);
  KvJsonData::Reader reader(file.root());
  KvMdJsonStream stream(reader);
  target->readJson(stream);
  return target;
}

TEST_F(KvMdAttribsTest, OlderVersionsReadWhatTheyHeld) {
  const auto bx = readInto<KvMdBxAttrib>("{\"version\": 1, \"tag\": 8, \"swapFaces\": true}");
  EXPECT_EQ(bx->tag, 8);
  EXPECT_FALSE(bx->swapFaces);
  const auto boolean = readInto<KvMdBxAttribBodyBoolean>(
      "{\"version\": 1, \"shouldNormalizeInitialEdgeDirections\": false, "
      "\"edgeTagsOrderSize\": 0, \"edgeTagsOrder\": []}");
  EXPECT_TRUE(boolean->shouldNormalizeInitialEdgeDirections);
  EXPECT_TRUE(boolean->edgeTagsOrder.isEmpty());
}

TEST_F(KvMdAttribsTest, EdgeTagCountMustMatchItsArray) {
  for (const char* literal : {"{\"version\": 2, \"shouldNormalizeInitialEdgeDirections\": true, "
                              "\"edgeTagsOrderSize\": -1, \"edgeTagsOrder\": []}",
                              "{\"version\": 2, \"shouldNormalizeInitialEdgeDirections\": true, "
                              "\"edgeTagsOrderSize\": 3, \"edgeTagsOrder\": [1, 2]}",
                              "{\"version\": 2, \"shouldNormalizeInitialEdgeDirections\": true, "
                              "\"edgeTagsOrderSize\": 1, \"edgeTagsOrder\": [1, 2]}"}) {
    const auto target = KvMdBxAttribBodyBoolean::createInstance();
    target->edgeTagsOrder.append(5);
    EXPECT_EQ(codeOf([&] { readInto<KvMdBxAttribBodyBoolean>(literal, target); }), eInvalidInput)
        << literal;
    EXPECT_TRUE(target->edgeTagsOrder.isEmpty()) << literal;
  }
}

TEST_F(KvMdAttribsTest, UnknownAttributeObjectsRoundTripWhole) {
  const char* literal =
      "{\"attribs\": [{\"name\": \"SomeoneElsesAttrib\", \"weight\": 2.5, \"parts\": [1, "
      "{\"deep\": true}], \"label\": \"x\"}, {\"name\": \"KvMdAttrib\", \"n\": 1}]}";
  KvJsonData::JFile source;
  kvJsonTestDocs::fill(source, literal);
  KvJsonData::Reader reader(source.root());
  KvMdAttribList list;
  kvmdReadAttribs(reader, list);
  ASSERT_EQ(list.length(), 2);
  // The abstract base makes no instances: its name is kept like an unknown one.
  for (const KvMdAttribPtr& a : list)
    EXPECT_EQ(a->dynamicClass(), KvMdUnknownAttrib::staticClass());
  const KvMdAttribList copies = [&] {
    KvMdAttribList out;
    kvmdCopyAttribs(list, out);
    return out;
  }();
  KvJsonData::JFile written;
  KvJsonData::Writer writer(written);
  kvmdWriteAttribs(writer, copies);
  EXPECT_EQ(kvJsonTestDocs::dump(written.root()), kvJsonTestDocs::dump(source.root()));
  const auto empty = KvMdUnknownAttrib::createInstance();
  try {
    writtenForm(empty.get());
    ADD_FAILURE() << "an unknown attribute without data was written";
  } catch (const KvError& e) {
    EXPECT_EQ(innerCode(e), eInvalidInput);
    EXPECT_EQ(firstLine(e), "Unknown attrib: null data");
  }
}

TEST_F(KvMdAttribsTest, NameIsReservedForTheClass) {
  KvJsonData::JFile file;
  KvJsonData::Writer writer(file);
  KvMdJsonStream stream(writer);
  const std::vector<std::function<void()>> refused = {
      [&] { stream.writeInt("name", 1); },
      [&] { stream.writeBool("name", true); },
      [&] { stream.writeUInt32Text("name", 1); },
      [&] { stream.writeUInt64Text("name", 1); },
      [&] { stream.writeMatrix("name", KvGeMatrix3d()); },
      [&] { stream.beginArray("name"); },
      [&] { stream.readUInt32Text("name"); },
      [&] { stream.readUInt64Text("name"); },
      [&] {
        KvGeMatrix3d m;
        stream.readMatrix("name", m);
      },
  };
  for (size_t i = 0; i < refused.size(); ++i) {
    try {
      refused[i]();
      ADD_FAILURE() << "call " << i << " took the key \"name\"";
    } catch (const KvError& e) {
      EXPECT_EQ(innerCode(e), eInvalidInput) << i;
      EXPECT_EQ(firstLine(e), "Properly \"name\" is reserved") << i;
    }
  }
  EXPECT_EQ(file.root()->first(), nullptr) << "nothing written under the reserved key";
  // Array elements have no key and pass.
  stream.beginArray("values");
  stream.writeInt(nullptr, 3);
  stream.exitNode();
  EXPECT_EQ(kvJsonTestDocs::dump(file.root()), "{values:[3]}");
}

TEST_F(KvMdAttribsTest, ColourTextsAreCheckedBeforeTheyAreStored) {
  const auto color = KvMdAcisColorAttrib::createInstance();
  color->setColor(KvCmEntityColor(0xC2010101u));
  // 0xC6000000 (layer off) and 0xFFFFFFFF are methods the colour refuses.
  for (const char* text : {"3321888768", "4294967295"}) {
    const std::string literal = std::string("{\"version\": 0, \"color\": \"") + text + "\"}";
    EXPECT_EQ(codeOf([&] { readInto<KvMdAcisColorAttrib>(literal.c_str(), color); }),
              eInvalidInput);
    EXPECT_EQ(color->color.color(), 0xC2010101u);
  }
  for (const char* text : {"", "12a", "-1", "4294967296", "99999999999999999999"}) {
    const std::string literal = std::string("{\"version\": 0, \"color\": \"") + text + "\"}";
    bool readerError = false;
    try {
      readInto<KvMdAcisColorAttrib>(literal.c_str(), color);
    } catch (const KvDataReaderError&) {
      readerError = true;
    }
    EXPECT_TRUE(readerError) << text;
    EXPECT_EQ(color->color.color(), 0xC2010101u) << text;
  }
  // An index colour keeps only its index bits, as the colour stores it.
  EXPECT_EQ(
      readInto<KvMdAcisColorAttrib>("{\"version\": 0, \"color\": \"3288268805\"}")->color.color(),
      0xC3000005u);
}

TEST_F(KvMdAttribsTest, ElementsHoldAndReleaseTheirAttributes) {
  std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 2, 3);
  const auto color = KvMdAcisColorAttrib::createInstance();
  const KvArray<KvMdFace*> faces = box->collectFaces();
  ASSERT_EQ(faces.length(), 6);
  for (KvMdFace* face : faces)
    kvmdAddAttrib(face->attribs, color.get());
  EXPECT_EQ(color->referenceCount(), 7);
  kvmdSplitAttribs(faces[0]->attribs, faces[1]->attribs);
  EXPECT_EQ(faces[1]->attribs.length(), 1) << "the piece already had a colour";
  box.reset();
  EXPECT_EQ(color->referenceCount(), 1);
}

TEST_F(KvMdAttribsTest, ACopiedBodyCarriesTheAttributesThatDoNotStayWithTheirOwner) {
  std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 2, 3);
  const KvArray<KvMdFace*> faces = box->collectFaces();
  ASSERT_EQ(faces.length(), 6);
  KvMdFace* face = faces[2];
  kvmdAddAttrib(face->attribs, ProbeAttrib::make(1).get());
  kvmdAddAttrib(face->attribs, ProbeAttrib::make(2, 1, 1, true).get());
  kvmdAddAttrib(box->attribs, ProbeAttrib::make(3).get());
  kvmdAddAttrib(box->attribs, ProbeAttrib::make(4, 1, 1, true).get());

  for (const bool preserveIds : {true, false}) {
    SCOPED_TRACE(preserveIds ? "ids kept" : "ids dense");
    std::unique_ptr<KvMdBody> copy(kvmdCopyBody(box.get(), preserveIds));
    ASSERT_TRUE(copy);
    EXPECT_EQ(labels(copy->attribs), (std::vector<int32_t>{3}));
    const KvArray<KvMdFace*> copied = copy->collectFaces();
    ASSERT_EQ(copied.length(), 6);
    int32_t carrying = 0;
    for (KvMdFace* f : copied) {
      if (f->attribs.isEmpty()) continue;
      ++carrying;
      EXPECT_EQ(labels(f->attribs), (std::vector<int32_t>{1}));
      EXPECT_NE(f->attribs[0].get(), face->attribs[0].get()) << "the copy's attribute is its own";
    }
    EXPECT_EQ(carrying, 1);
  }
  // The source keeps everything it had.
  EXPECT_EQ(labels(face->attribs), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(labels(box->attribs), (std::vector<int32_t>{3, 4}));
}

TEST_F(KvMdAttribsTest, ArrayFindsOneOfAClassAndNamesTheClassOfDuplicates) {
  KvMdAttribArray list;
  EXPECT_TRUE(list.add(ProbeAttrib::make(1)));
  EXPECT_FALSE(list.add(KvMdAttribPtr())) << "null is never appended";
  EXPECT_EQ(list.findByClass(ProbeAttrib::staticClass()), list[0].get());
  EXPECT_EQ(list.findByClass(KvMdAcisColorAttrib::staticClass()), nullptr);
  EXPECT_TRUE(list.add(ProbeAttrib::make(2)));
  try {
    list.findByClass(ProbeAttrib::staticClass());
    ADD_FAILURE() << "two probes found as one";
  } catch (const KvError& e) {
    EXPECT_EQ(int32_t(innerCode(e)), 27);
    EXPECT_EQ(firstLine(e), "several attributes with name \"ProbeAttrib\"");
  }
}

TEST_F(KvMdAttribsTest, RemovingAValueKeepsTheOrderOfTheRestFromTheStartIndex) {
  const auto a = ProbeAttrib::make(1);
  const auto b = ProbeAttrib::make(2);
  struct Case {
    const char* name;
    std::vector<int32_t> entries;  // 1 a, 2 b, 0 null
    int32_t value;
    int32_t start;
    std::vector<int32_t> left;
  };
  const Case cases[] = {
      {"every a", {1, 2, 1, 2, 1}, 1, 0, {2, 2}},
      {"a from index 2", {1, 2, 1, 2, 1}, 1, 2, {1, 2, 2}},
      {"start past the end", {1, 2}, 1, 5, {1, 2}},
      {"nulls", {0, 1, 0, 2, 0}, 0, 0, {1, 2}},
      {"absent value", {2, 2}, 1, 0, {2, 2}},
  };
  for (const Case& c : cases) {
    KvMdAttribArray list;
    for (int32_t e : c.entries)
      list.append(e == 1 ? KvMdAttribPtr(a) : e == 2 ? KvMdAttribPtr(b) : KvMdAttribPtr());
    list.removeValue(c.value == 1 ? KvMdAttribPtr(a) : KvMdAttribPtr(), c.start);
    std::vector<int32_t> left;
    for (const KvMdAttribPtr& p : list)
      left.push_back(!p ? 0 : p.get() == a.get() ? 1 : 2);
    EXPECT_EQ(left, c.left) << c.name;
  }
  EXPECT_EQ(a->referenceCount(), 1) << "removed entries release their reference";
}

TEST_F(KvMdAttribsTest, SplittingByDropKeepAndCopyLeavesTheLastTwoAndCopiesTheThird) {
  KvMdAttribArray element;
  for (int32_t behaviour = 0; behaviour < 3; ++behaviour)
    element.add(ProbeAttrib::make(behaviour, behaviour));
  const KvMdAttrib* third = element[2].get();
  KvMdAttribArray piece;
  element.applySplitBehaviour(piece);
  EXPECT_EQ(labels(element), (std::vector<int32_t>{1, 2}));
  ASSERT_EQ(labels(piece), (std::vector<int32_t>{2}));
  EXPECT_NE(piece[0].get(), third) << "the piece gets a copy";
  EXPECT_EQ(element[1].get(), third);
}

TEST_F(KvMdAttribsTest, CombiningTakesOverTheAbsorbedAttributeUnlessTheSurvivorsAbsorbsIt) {
  for (const bool absorbing : {false, true}) {
    KvMdAttribArray survivor;
    KvMdAttribArray absorbed;
    const auto own = ProbeAttrib::make(1);
    own->booleanMerge = 3;
    const auto incoming = ProbeAttrib::make(2);
    incoming->booleanMerge = 3;
    incoming->absorbing = absorbing;
    survivor.add(own);
    absorbed.add(incoming);
    survivor.mergeFrom(absorbed);
    const std::vector<int32_t> expected =
        absorbing ? std::vector<int32_t>{1} : std::vector<int32_t>{1, 2};
    EXPECT_EQ(labels(survivor), expected) << "absorbing " << absorbing;
    EXPECT_TRUE(absorbed.isEmpty()) << "what comes over leaves the absorbed element";
    for (const KvMdAttribPtr& p : absorbed)
      EXPECT_TRUE(p) << "no null entry is left behind";
  }
  // The plain merge asks the merge answer, the combination its own.
  KvMdAttribArray survivor;
  KvMdAttribArray absorbed;
  const auto incoming = ProbeAttrib::make(7, 1, 0);
  incoming->booleanMerge = 2;
  absorbed.add(incoming);
  KvMdAttribArray survivor2 = survivor;
  KvMdAttribArray absorbed2 = absorbed;
  survivor.applyMergeBehaviour(absorbed);
  EXPECT_TRUE(survivor.isEmpty());
  survivor2.mergeFrom(absorbed2);
  EXPECT_EQ(labels(survivor2), (std::vector<int32_t>{7}));
}

TEST_F(KvMdAttribsTest, TransfersFollowTheKindsOfSourceTargetAndIntersection) {
  struct Case {
    const char* attrib;
    KvMdCoincidentFaceContext record;  // side, source kind, target kind, element kind
    bool copied;
  };
  const Case cases[] = {
      {"colour", {0, 1, 2, 1}, true},   {"colour", {1, 1, 2, 1}, true},
      {"colour", {0, 2, 2, 1}, false},  {"colour", {0, 1, 1, 1}, false},
      {"colour", {0, 1, 2, 0}, false},  {"colour", {0, 1, 2, 2}, false},
      {"seam", {1, 0, 2, 1}, true},     {"seam", {1, 2, 2, 1}, true},
      {"seam", {0, 1, 2, 1}, false},    {"seam", {1, 1, 1, 1}, false},
      {"seam", {1, 1, 2, 0}, false},    {"material", {0, 1, 2, 1}, false},
      {"material", {1, 1, 2, 1}, false},
  };
  for (const Case& c : cases) {
    KvMdAttribPtr attrib;
    const std::string name = c.attrib;
    if (name == "colour") {
      const auto color = KvMdAcisColorAttrib::createInstance();
      color->setColor(KvCmEntityColor(0xC2445566u));
      attrib = color;
    } else if (name == "seam") {
      attrib = KvMdAuxillarySeamEdgeAttrib::createInstance();
    } else {
      attrib = KvMdAcisMaterialAttrib::createInstance();
    }
    KvMdAttribArray source;
    source.add(attrib);
    KvMdAttribArray target;
    source.copyForTransfer(target, c.record);
    const std::string label = name + " {" + std::to_string(c.record.direction) + "," +
                              std::to_string(c.record.firstCode) + "," +
                              std::to_string(c.record.secondCode) + "," +
                              std::to_string(c.record.thirdCode) + "}";
    ASSERT_EQ(target.length(), c.copied ? 1 : 0) << label;
    EXPECT_EQ(source.length(), 1) << label;
    if (!c.copied) continue;
    EXPECT_NE(target[0].get(), attrib.get()) << label;
    EXPECT_EQ(target[0]->dynamicClass(), attrib->dynamicClass()) << label;
  }
  // Whatever an attribute answers, nothing crosses through a surface element.
  KvMdAttribArray source;
  const auto always = ProbeAttrib::make(1);
  always->coincident = 3;
  source.add(always);
  KvMdAttribArray target;
  source.copyForTransfer(target, {0, 2, 2, 2});
  source.copyForTransfer(target, {1, 2, 2, 2});
  EXPECT_TRUE(target.isEmpty());
}

TEST_F(KvMdAttribsTest, ListJsonUnderItsOwnArrayName) {
  KvMdAttribArray empty;
  KvJsonData::JFile nothing;
  KvJsonData::Writer emptyWriter(nothing);
  kvmdWriteAttribs(emptyWriter, empty, "edgeAttribs");
  EXPECT_EQ(nothing.root()->first(), nullptr) << "an empty list writes not even an empty array";

  KvMdAttribArray list;
  list.add(ProbeAttrib::make(4));
  list.add(ProbeAttrib::make(5));
  KvJsonData::JFile file;
  KvJsonData::Writer writer(file);
  kvmdWriteAttribs(writer, list, "edgeAttribs");
  const std::string dumped = kvJsonTestDocs::dump(file.root());
  EXPECT_EQ(dumped,
            "{edgeAttribs:[{name:\"ProbeAttrib\",label:4},{name:\"ProbeAttrib\",label:5}]}");

  KvJsonData::Reader reader(file.root());
  KvMdAttribArray back;
  back.add(ProbeAttrib::make(99));
  kvmdReadAttribs(reader, back, "attribs");
  EXPECT_TRUE(back.isEmpty()) << "an absent array clears the list";
  KvJsonData::Reader reader2(file.root());
  kvmdReadAttribs(reader2, back, "edgeAttribs");
  EXPECT_EQ(labels(back), (std::vector<int32_t>{4, 5}));
  KvJsonData::JFile again;
  KvJsonData::Writer againWriter(again);
  kvmdWriteAttribs(againWriter, back, "edgeAttribs");
  EXPECT_EQ(kvJsonTestDocs::dump(again.root()), dumped);
}

TEST_F(KvMdAttribsTest, ReadingARegisteredClassThatIsNoAttributeIsRefused) {
  ASSERT_TRUE(kvrxCreateInstanceByName(KvString(u"KvEdCommandStack")))
      << "the test needs a registered class that is no attribute";
  KvJsonData::JFile file;
  kvJsonTestDocs::fill(file,
                       "{\"attribs\": [{\"name\": \"ProbeAttrib\", \"label\": 1}, "
                       "{\"name\": \"KvEdCommandStack\"}]}");
  KvMdAttribArray list;
  list.add(ProbeAttrib::make(99));
  EXPECT_EQ(codeOf([&] {
              KvJsonData::Reader reader(file.root());
              kvmdReadAttribs(reader, list);
            }),
            eNotThatKindOfClass);
  EXPECT_TRUE(list.isEmpty()) << "nothing half read is kept";
}

TEST_F(KvMdAttribsTest, UnknownAttributesAreMadeThroughTheirRegisteredClass) {
  const KvSmartPtr<KvMdUnknownAttrib> made = kvmdCreateUnknownAttrib();
  ASSERT_TRUE(made);
  EXPECT_EQ(made->dynamicClass(), KvMdUnknownAttrib::staticClass());
  EXPECT_EQ(made->storedObject(), nullptr);
  KvMdUnknownAttrib::unregisterClass();
  EXPECT_EQ(codeOf([] { kvmdCreateUnknownAttrib(); }), eNotInitializedYet);
  // A file's unknown name cannot be kept while the class that keeps it is missing.
  KvJsonData::JFile file;
  kvJsonTestDocs::fill(file, "{\"attribs\": [{\"name\": \"SomeoneElsesAttrib\"}]}");
  KvMdAttribArray list;
  EXPECT_EQ(codeOf([&] {
              KvJsonData::Reader reader(file.root());
              kvmdReadAttribs(reader, list);
            }),
            eNotInitializedYet);
  KvMdUnknownAttrib::registerClass();
}


TEST_F(KvMdAttribsTest, TheBaseAnswersTheDefaultsAndHasNoJsonOfItsOwn) {
  const auto bare = BareAttrib::make();
  EXPECT_TRUE(bare->isPersistent());
  EXPECT_FALSE(bare->mergeInto(bare.get()));
  EXPECT_FALSE(bare->staysWithOwner());
  EXPECT_EQ(bare->splitPolicy(), 1);
  EXPECT_EQ(bare->mergePolicy(), 1);
  EXPECT_EQ(bare->booleanMergePolicy(), 1);
  EXPECT_EQ(bare->coincidentFacePolicy({0, 1, 2, 1}), 0);
  EXPECT_EQ(MergingAttrib::make()->booleanMergePolicy(), 3);
  KvJsonData::JFile file;
  kvJsonTestDocs::fill(file, "{\"version\": 0}");
  KvJsonData::Reader reader(file.root());
  KvMdJsonStream in(reader);
  EXPECT_EQ(codeOf([&] { bare->readJson(in); }), eNotImplementedYet);
  KvJsonData::JFile out;
  KvJsonData::Writer writer(out);
  KvMdJsonStream stream(writer);
  EXPECT_EQ(codeOf([&] { bare->writeJson(stream); }), eNotImplementedYet);
  EXPECT_EQ(out.root()->first(), nullptr) << "nothing is written";
}

TEST_F(KvMdAttribsTest, ADuplicateThatIsNoAttributeIsRefused) {
  const auto odd = OddCopyAttrib::make();
  EXPECT_EQ(KvMdAttrib::duplicateAttrib(odd.get()).get(), nullptr) << "a null copy gives null";
  odd->copy = kvrxCreateInstanceByName(KvString(u"KvEdCommandStack"));
  ASSERT_TRUE(odd->copy) << "the test needs a registered class that is no attribute";
  EXPECT_EQ(codeOf([&] { KvMdAttrib::duplicateAttrib(odd.get()); }), eNotThatKindOfClass);
  odd->copy = ProbeAttrib::make(6);
  const KvMdAttribPtr copy = KvMdAttrib::duplicateAttrib(odd.get());
  EXPECT_EQ(copy.get(), odd->copy.get());
}


TEST_F(KvMdAttribsTest, ReadingKeepsEveryAttributeTheFileHolds) {
  // The one-colour rule belongs to additions; a file read back holds what was written.
  const KvMdAttribList list = readForm(
      "{\"attribs\": [{\"name\": \"KvMdAcisColorAttrib\", \"version\": 0, \"color\": "
      "\"3254779905\"}, {\"name\": \"KvMdAcisColorAttrib\", \"version\": 0, \"color\": "
      "\"3254779906\"}]}");
  ASSERT_EQ(list.length(), 2);
  EXPECT_EQ(KvMdAcisColorAttrib::cast(list[0].get())->color.color(), 3254779905u);
  EXPECT_EQ(KvMdAcisColorAttrib::cast(list[1].get())->color.color(), 3254779906u);
}

}  // namespace
}  // namespace kvmdattribstest
