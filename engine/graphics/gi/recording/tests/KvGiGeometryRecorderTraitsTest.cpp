#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGiDgLinetypeModifiers.h"
#include "KvGiGeometryRecorderTraits.h"
#include "KvGiHatchPattern.h"
#include "KvGiSubEntityTraits.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiRecordingLog.h"
#include "KvGiSubEntityTraitsToData.h"
#include "KvResult.h"

namespace kvgigeometryrecordertraitstest {

using kvgi_recording_test::LogGeometry;
using kvgi_recording_test::LogTraits;

KvGiObjectId id(intptr_t n) { return reinterpret_cast<KvGiObjectId>(n); }

// A conveyor context that logs its flushes into the same log as the traits and primitives.
class LogContext : public kvgi_pipeline_test::Context {
 public:
  explicit LogContext(std::vector<std::string>& log) : log_(log), logTraits_(log) {}
  KvGiSubEntityTraits& traits() const override { return logTraits_; }
  void flushTraits() override { log_.push_back("flush"); }

 private:
  std::vector<std::string>& log_;
  mutable LogTraits logTraits_;
};

// What a drawable does: traits, a flush, primitives, more traits.
void draw(KvGiSubEntityTraits& t, KvGiConveyorContext& c, KvGiConveyorGeometry& g,
          const KvGiMapper& mapper, const KvGiDgLinetypeModifiers& modifiers) {
  t.assignColorIndex(5);
  t.assignTrueColor(KvCmEntityColor(0xC2102030));
  t.assignLayer(id(0x100));
  t.assignLineType(id(0x200));
  t.assignSelectionMarker(-3);
  t.assignFillType(1);
  c.flushTraits();
  const KvGePoint3d p[3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  g.polylineProc(3, p, nullptr, nullptr, 4);
  const KvGeVector3d plane(0, 0, 1);
  t.assignFillPlane(&plane);
  t.assignFillPlane(nullptr);
  t.assignLineWeight(35);
  t.assignLineTypeScale(2.5);
  t.assignThickness(0.75);
  t.assignPlotStyle(1, id(0x300));
  t.assignMaterial(id(0x400));
  t.assignMapper(&mapper);
  t.assignMapper(nullptr);
  t.assignVisualStyle(id(0x500));
  t.assignTransparency(KvCmTransparency(0x0200007F));
  t.assignDrawFlags(0x80000001u);
  t.assignLockFlags(4);
  t.assignSelectionGeom(true);
  t.assignShadowFlags(2);
  t.assignSectionable(true);
  t.assignSelectionFlags(0x12);
  t.assignSecondaryTrueColor(KvCmEntityColor(0xC2FF0000));
  t.assignLineStyleModifiers(&modifiers);
  t.assignLineStyleModifiers(nullptr);
  t.assignFill(nullptr);
  c.flushTraits();
  const int32_t faces[4] = {3, 0, 1, 2};
  g.shellProc(3, p, 4, faces, nullptr, nullptr, nullptr);
  g.circleProc(p[1], 2.0, plane, nullptr);
}

TEST(KvGiGeometryRecorderTraitsTest, ReplaysTraitsFlushesAndPrimitivesInTheirOrder) {
  KvGiMapper mapper;
  mapper.projection = 3;
  mapper.transform.entry[1][3] = 4.5;
  KvGiDgLinetypeModifiers modifiers;
  modifiers.flags = 0x35;
  modifiers.shift = 0.25;
  std::vector<std::string> direct, replayed;
  {
    LogContext context(direct);
    LogGeometry geometry(direct);
    draw(context.traits(), context, geometry, mapper, modifiers);
  }
  LogContext target(replayed);
  LogGeometry geometry(replayed);
  KvGiGeometryRecorderTraits recorder(&target);
  draw(recorder.subEntityTraits(), recorder, recorder, mapper, modifiers);
  // The fill plane passes on to the wrapped traits while recording; drop those calls.
  replayed.clear();
  for (KvGiArraySet* arrays : {static_cast<KvGiArraySet*>(nullptr), new KvGiArraySet}) {
    replayed.clear();
    KvGiGeometryRecorderTraitsReader reader(&recorder, &geometry, &target, nullptr, arrays);
    EXPECT_EQ(reader.replayAll(), recorder.size());
    EXPECT_EQ(replayed, direct);
    delete arrays;
  }
}

TEST(KvGiGeometryRecorderTraitsTest, MapperAndModifiersAreRecordedByValue) {
  std::vector<std::string> log;
  LogContext target(log);
  LogGeometry geometry(log);
  KvGiGeometryRecorderTraits recorder(&target);
  {
    KvGiMapper mapper;
    mapper.uTiling = 2;
    KvGiDgLinetypeModifiers modifiers;
    modifiers.dashScale = 3.0;
    recorder.subEntityTraits().assignMapper(&mapper);
    recorder.subEntityTraits().assignLineStyleModifiers(&modifiers);
    // The caller's objects change and go before the replay.
    mapper.uTiling = 9;
    modifiers.dashScale = 9.0;
  }
  log.clear();
  KvGiGeometryRecorderTraitsReader(&recorder, &geometry, &target).replayAll();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].rfind("mapper 1 2 1 1", 0), 0u) << log[0];
  EXPECT_EQ(log[1].rfind("modifiers 0 3 1", 0), 0u) << log[1];
}

TEST(KvGiGeometryRecorderTraitsTest, RecordedFillIsHeldByTheRecorder) {
  KvSmartPtr<KvGiFill> fill = KvRxObjectImpl<KvGiFill>::createObject();
  const int32_t before = fill->referenceCount();
  {
    KvGiGeometryRecorderTraits recorder;
    recorder.subEntityTraits().assignFill(fill.get());
    EXPECT_EQ(fill->referenceCount(), before + 1);
  }
  EXPECT_EQ(fill->referenceCount(), before);
}

TEST(KvGiGeometryRecorderTraitsTest, ColorRecordsKeepTheirKindAndOrder) {
  std::vector<std::string> log;
  LogContext target(log);
  LogGeometry geometry(log);
  KvGiGeometryRecorderTraits recorder(&target);
  recorder.subEntityTraits().assignColorIndex(5);
  recorder.subEntityTraits().assignTrueColor(KvCmEntityColor(0xC2010203));
  // Two records of opcode 19: kind byte 0 with the index, kind byte 1 with the colour word.
  EXPECT_EQ(recorder.size(), (4u + 1 + 2) + (4 + 1 + 4));
  KvGiGeometryRecorderTraitsReader(&recorder, &geometry, &target).replayAll();
  EXPECT_EQ(log, (std::vector<std::string>{"colorIndex 5", "trueColor 3254845955"}));
}

TEST(KvGiGeometryRecorderTraitsTest, GettersAnswerWhatWasSetHereAndAskTheContextForTheRest) {
  std::vector<std::string> log;
  LogContext first(log), second(log);
  auto& firstTraits = static_cast<LogTraits&>(first.traits());
  firstTraits.data.lineType = id(0x42);
  firstTraits.data.drawFlags = 0;
  KvGiGeometryRecorderTraits recorder(&first);
  KvGiSubEntityTraits& t = recorder.subEntityTraits();
  t.assignLineTypeScale(2.0);
  EXPECT_EQ(t.getLineTypeScale(), 2.0);
  EXPECT_EQ(t.getLineType(), id(0x42));
  t.assignLockFlags(4);
  EXPECT_EQ(t.getLockFlags(), 4u);
  EXPECT_EQ(recorder.changedTraits(),
            KvGiSubEntityTraitsChangedFlags::kLineTypeScaleChanged |
                KvGiSubEntityTraitsChangedFlags::kLockFlagsChanged);
  const uint64_t size = recorder.size();
  t.assignSelectionMarker(9);
  EXPECT_GT(recorder.size(), size);
  EXPECT_EQ(recorder.changedTraits(),
            KvGiSubEntityTraitsChangedFlags::kLineTypeScaleChanged |
                KvGiSubEntityTraitsChangedFlags::kLockFlagsChanged);
  // Bound to another context, a trait set before answers from the new context's traits.
  static_cast<LogTraits&>(second.traits()).data.lineTypeScale = 7.0;
  recorder.setConveyorContext(&second);
  EXPECT_EQ(t.getLineTypeScale(), 7.0);
  EXPECT_EQ(&recorder.traits(), &t);
}

TEST(KvGiGeometryRecorderTraitsTest, AuxiliaryDataIsCountedButNotRecorded) {
  KvRxObjectPtr aux = KvRxObjectImpl<KvGiFill>::createObject();
  const int32_t before = aux->referenceCount();
  KvGiGeometryRecorderTraits recorder;
  recorder.subEntityTraits().assignAuxData(aux.get());
  EXPECT_EQ(recorder.size(), 0u);
  EXPECT_EQ(aux->referenceCount(), before + 1);
  recorder.subEntityTraits().assignAuxData(aux.get());
  EXPECT_EQ(aux->referenceCount(), before + 1);
  EXPECT_EQ(recorder.subEntityTraits().getAuxData().get(), aux.get());
}

TEST(KvGiGeometryRecorderTraitsTest, ReplayWithoutTraitsStillEmitsEveryPrimitiveFromTheStart) {
  std::vector<std::string> log;
  LogGeometry geometry(log);
  KvGiGeometryRecorderTraits recorder;
  recorder.subEntityTraits().assignLineWeight(9);
  recorder.rowOfDotsProc(3, KvGePoint3d(), KvGeVector3d(1, 0, 0));
  recorder.subEntityTraits().assignColorIndex(1);
  recorder.flushTraits();
  recorder.xlineProc(KvGePoint3d(), KvGePoint3d(1, 1, 1));
  // The stream's position is at its end; the replay starts from the beginning all the same.
  KvGiGeometryRecorderTraitsReader reader(&recorder, &geometry, nullptr);
  EXPECT_EQ(reader.replayAll(), recorder.size());
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].rfind("dots", 0), 0u);
  EXPECT_EQ(log[1].rfind("xline", 0), 0u);
}

TEST(KvGiGeometryRecorderTraitsTest, TrueColorWithAnInvalidMethodIsRefusedOnReplay) {
  KvGiGeometryRecorderTraits recorder;
  recorder.subEntityTraits().assignTrueColor(KvCmEntityColor(0x12345678));
  std::vector<std::string> log;
  LogTraits traits(log);
  LogGeometry geometry(log);
  KvGiGeometryRecorderTraitsReader reader(&recorder, &geometry, nullptr, &traits);
  try {
    reader.replayAll();
    FAIL() << "no error";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eInvalidInput);
  }
  EXPECT_TRUE(log.empty());
}

TEST(KvGiGeometryRecorderTraitsTest, TraitRecordsHaveTheirOpcodesAndFieldWidths) {
  const uint64_t ref = sizeof(void*);
  KvGiMapper mapper;
  KvGiDgLinetypeModifiers modifiers;
  const KvGeVector3d plane(0, 0, 1);
  struct Case {
    const char* name;
    std::function<void(KvGiGeometryRecorderTraits&)> set;
    int32_t opcode;
    uint64_t size;
  };
  const Case cases[] = {
      {"colour index", [](auto& r) { r.subEntityTraits().assignColorIndex(3); }, 19, 4 + 1 + 2},
      {"true colour", [](auto& r) { r.subEntityTraits().assignTrueColor(KvCmEntityColor(0xC2000001)); },
       19, 4 + 1 + 4},
      {"layer", [](auto& r) { r.subEntityTraits().assignLayer(id(1)); }, 20, 4 + ref},
      {"linetype", [](auto& r) { r.subEntityTraits().assignLineType(id(1)); }, 21, 4 + ref},
      {"marker", [](auto& r) { r.subEntityTraits().assignSelectionMarker(-2); }, 22, 4 + 8},
      {"fill type", [](auto& r) { r.subEntityTraits().assignFillType(1); }, 23, 4 + 4},
      {"fill plane", [&](auto& r) { r.subEntityTraits().assignFillPlane(&plane); }, 24, 4 + 1 + 24},
      {"no fill plane", [](auto& r) { r.subEntityTraits().assignFillPlane(nullptr); }, 24, 4 + 1},
      {"lineweight", [](auto& r) { r.subEntityTraits().assignLineWeight(9); }, 26, 4 + 4},
      {"linetype scale", [](auto& r) { r.subEntityTraits().assignLineTypeScale(2); }, 27, 4 + 8},
      {"thickness", [](auto& r) { r.subEntityTraits().assignThickness(2); }, 28, 4 + 8},
      {"plot style", [](auto& r) { r.subEntityTraits().assignPlotStyle(1, id(2)); }, 29,
       4 + 4 + ref},
      {"material", [](auto& r) { r.subEntityTraits().assignMaterial(id(1)); }, 43, 4 + ref},
      {"mapper by value", [&](auto& r) { r.subEntityTraits().assignMapper(&mapper); }, 44,
       4 + 1 + 144},
      {"visual style", [](auto& r) { r.subEntityTraits().assignVisualStyle(id(1)); }, 45, 4 + ref},
      {"transparency", [](auto& r) {
         r.subEntityTraits().assignTransparency(KvCmTransparency(0x02000010));
       }, 46, 4 + 4},
      {"draw flags", [](auto& r) { r.subEntityTraits().assignDrawFlags(1); }, 47, 4 + 4},
      {"lock flags", [](auto& r) { r.subEntityTraits().assignLockFlags(1); }, 48, 4 + 4},
      {"selection geometry", [](auto& r) { r.subEntityTraits().assignSelectionGeom(true); }, 49,
       4 + 1},
      {"shadow flags", [](auto& r) { r.subEntityTraits().assignShadowFlags(1); }, 50, 4 + 4},
      {"sectionable", [](auto& r) { r.subEntityTraits().assignSectionable(true); }, 51, 4 + 1},
      {"selection flags", [](auto& r) { r.subEntityTraits().assignSelectionFlags(3); }, 52, 4 + 4},
      {"secondary colour", [](auto& r) {
         r.subEntityTraits().assignSecondaryTrueColor(KvCmEntityColor(0xC2000001));
       }, 53, 4 + 4},
      {"modifiers by value", [&](auto& r) {
         r.subEntityTraits().assignLineStyleModifiers(&modifiers);
       }, 54, 4 + 1 + 44},
      {"fill", [](auto& r) { r.subEntityTraits().assignFill(nullptr); }, 55, 4 + ref},
      {"flush", [](auto& r) { r.flushTraits(); }, 35, 4},
  };
  for (const Case& c : cases) {
    KvGiGeometryRecorderTraits recorder;
    c.set(recorder);
    EXPECT_EQ(recorder.size(), c.size) << c.name;
    int32_t opcode = -1;
    recorder.toStart();
    recorder.readBytes(reinterpret_cast<uint8_t*>(&opcode), 4);
    EXPECT_EQ(opcode, c.opcode) << c.name;
  }
}

TEST(KvGiSubEntityTraitsToDataTest, StoresIntoTheRecordWithoutComparing) {
  KvGiSubEntityTraitsData data;
  KvGiSubEntityTraitsToData t(data);
  t.assignSectionable(true);
  t.assignSelectionGeom(true);
  t.assignSelectionFlags(0x5A);
  EXPECT_EQ(data.selectionWord, 0x35A);
  t.assignSelectionFlags(0);
  EXPECT_EQ(data.selectionWord, 0x300);
  t.assignSelectionGeom(false);
  EXPECT_TRUE(t.getSectionable());
  EXPECT_FALSE(t.getSelectionGeom());
  t.assignColorIndex(256);
  EXPECT_EQ(t.getColorIndex(), 256);
  try {
    t.assignColorIndex(258);
    ADD_FAILURE() << "258 accepted";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eInvalidInput);
  }
  EXPECT_EQ(t.getColorIndex(), 256);
  const KvGiSubEntityTraitsData before = data;
  t.assignSelectionMarker(5);
  const KvGeVector3d n(0, 0, 1);
  t.assignFillPlane(&n);
  EXPECT_EQ(data.selectionWord, before.selectionWord);
  EXPECT_EQ(data.trueColor, before.trueColor);
  EXPECT_EQ(data.layer, before.layer);
  EXPECT_EQ(data.fillType, before.fillType);
  EXPECT_EQ(data.lineWeight, before.lineWeight);
  EXPECT_EQ(data.drawFlags, before.drawFlags);
  KvGiMapper mapper;
  t.assignMapper(&mapper);
  EXPECT_EQ(data.mapper, &mapper);
  t.assignPlotStyle(1, id(0x77));
  EXPECT_EQ(t.getPlotStyleType(), 1);
  EXPECT_EQ(t.getPlotStyleId(), id(0x77));
}

TEST(KvGiSubEntityTraitsToDataTest, AuxiliaryDataKeepsOneReference) {
  KvRxObjectPtr aux = KvRxObjectImpl<KvGiFill>::createObject();
  const int32_t before = aux->referenceCount();
  KvGiSubEntityTraitsData data;
  {
    KvGiSubEntityTraitsToData t(data);
    t.assignAuxData(aux.get());
    t.assignAuxData(aux.get());
    EXPECT_EQ(aux->referenceCount(), before + 1);
  }
  EXPECT_EQ(aux->referenceCount(), before + 1);
  KvGiSubEntityTraitsToData(data).assignAuxData(nullptr);
  EXPECT_EQ(aux->referenceCount(), before);
  EXPECT_EQ(data.auxiliaryData.get(), nullptr);
}

TEST(KvGiSubEntityTraitsToDataTest, EverySetterStoresItsFieldAndEveryGetterReadsIt) {
  KvGiSubEntityTraitsData data;
  KvGiSubEntityTraitsToData t(data);
  const KvGiDgLinetypeModifiers modifiers;
  KvSmartPtr<KvGiFill> fill = KvRxObjectImpl<KvGiFill>::createObject();
  struct Case {
    const char* name;
    std::function<void()> set;
    std::function<bool()> stored;  // the record's field and the getter agree with the value
  };
  const Case cases[] = {
      {"true colour", [&] { t.assignTrueColor(KvCmEntityColor(0xC2010203)); },
       [&] { return data.trueColor.color() == 0xC2010203 && t.getTrueColor() == data.trueColor; }},
      {"layer", [&] { t.assignLayer(id(0x11)); },
       [&] { return data.layer == id(0x11) && t.getLayer() == id(0x11); }},
      {"linetype", [&] { t.assignLineType(id(0x12)); },
       [&] { return data.lineType == id(0x12) && t.getLineType() == id(0x12); }},
      {"fill type", [&] { t.assignFillType(1); },
       [&] { return data.fillType == 1 && t.getFillType() == 1; }},
      {"lineweight", [&] { t.assignLineWeight(35); },
       [&] { return data.lineWeight == 35 && t.getLineWeight() == 35; }},
      {"linetype scale", [&] { t.assignLineTypeScale(2.5); },
       [&] { return data.lineTypeScale == 2.5 && t.getLineTypeScale() == 2.5; }},
      {"thickness", [&] { t.assignThickness(4.0); },
       [&] { return data.thickness == 4.0 && t.getThickness() == 4.0; }},
      {"material", [&] { t.assignMaterial(id(0x13)); },
       [&] { return data.material == id(0x13) && t.getMaterial() == id(0x13); }},
      {"visual style", [&] { t.assignVisualStyle(id(0x14)); },
       [&] { return data.visualStyle == id(0x14) && t.getVisualStyle() == id(0x14); }},
      {"transparency", [&] { t.assignTransparency(KvCmTransparency(0x02000080)); },
       [&] {
         return data.transparency.serializeOut() == 0x02000080 &&
                t.getTransparency().serializeOut() == 0x02000080;
       }},
      {"draw flags", [&] { t.assignDrawFlags(0x41); },
       [&] { return data.drawFlags == 0x41 && t.getDrawFlags() == 0x41; }},
      {"lock flags", [&] { t.assignLockFlags(0x3); },
       [&] { return data.lockFlags == 0x3 && t.getLockFlags() == 0x3; }},
      {"shadow flags", [&] { t.assignShadowFlags(0x2); },
       [&] { return data.shadowFlags == 0x2 && t.getShadowFlags() == 0x2; }},
      {"secondary colour", [&] { t.assignSecondaryTrueColor(KvCmEntityColor(0xC2000009)); },
       [&] {
         return data.secondaryTrueColor.color() == 0xC2000009 &&
                t.getSecondaryTrueColor() == data.secondaryTrueColor;
       }},
      {"modifiers, the caller's own", [&] { t.assignLineStyleModifiers(&modifiers); },
       [&] {
         return data.lineStyleModifiers == &modifiers && t.getLineStyleModifiers() == &modifiers;
       }},
      {"fill, the caller's own", [&] { t.assignFill(fill.get()); },
       [&] { return data.fill == fill.get() && t.getFill() == fill.get(); }},
  };
  for (const Case& c : cases) {
    c.set();
    EXPECT_TRUE(c.stored()) << c.name;
  }
  KvGeVector3d normal(1, 2, 3);
  EXPECT_FALSE(t.getFillPlane(normal));
  EXPECT_TRUE(normal.x == 1 && normal.y == 2 && normal.z == 3) << "the normal is not touched";
  EXPECT_EQ(t.dynamicClass(), KvGiSubEntityTraits::staticClass());
}

}  // namespace kvgigeometryrecordertraitstest
