#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "KvDbAbstractViewportData.h"
#include "KvDbHeaderSetterFixture.h"
#include "KvDbSymbolTables.h"
#include "KvDbUCSTableRecord.h"
#include "KvDbViewSysVars.h"
#include "KvDbViewportTable.h"
#include "KvDbViewportTableDrawing.h"
#include "KvDbViewportTableRecord.h"
#include "KvResBuf.h"
#include "KvSysVarInfo.h"

namespace kvdbviewsysvarstest {

namespace {

using VportPtr = KvSmartPtr<KvDbViewportTableRecord>;

class ThrowingWillChange : public KvStaticRxObject<KvDbDatabaseReactor> {
 public:
  void variableWillChange(const KvDbDatabase*, const KvString&) override {
    throw KvError(eNotApplicable);
  }
};

KvResBufPtr int16Buf(int16_t v) { return KvResBuf::createWithInt16(KvResBufCode::kInt16, v); }
KvResBufPtr boolBuf(bool v) { return KvResBuf::createWithBool(290, v); }
// A bool buffer holding a byte other than 0 and 1, as one retyped from an integer does.
KvResBufPtr boolByteBuf(int16_t byte) {
  KvResBufPtr b = int16Buf(byte);
  b->changeTypeCode(290);  // the bits are kept
  return b;
}
KvResBufPtr realBuf(double v) { return KvResBuf::createWithReal(KvResBufCode::kReal, v); }
KvResBufPtr pointBuf(double x, double y) {
  return KvResBuf::createWithPoint2d(KvResBufCode::kPoint, KvGePoint2d(x, y));
}

// A drawing whose model space shows one "*Active" viewport, with TILEMODE on, recording the
// notifications of every variable change and the database's undo records.
class ViewSysVars : public KvDbViewportTableDrawing {
 protected:
  void SetUp() override {
    KvDbViewportTableDrawing::SetUp();
    database->databaseImpl()->header_.vars.TILEMODE = true;
    active = addActive();
    events = KvRxEventImpl::query(kvrxEventService().get());
    ASSERT_TRUE(events);
    events->addReactor(&eventLog);
    database->addReactor(&reactor);
  }
  void TearDown() override {
    database->removeReactor(&reactor);
    events->removeReactor(&eventLog);
    events = nullptr;
    KvDbViewportTableDrawing::TearDown();
  }

  KvDbObjectId addActive() {
    VportPtr r = KvDbViewportTableRecord::createInstance();
    r->putName(KvString(u"*Active"));
    return openTable(KvDb::openForWriting)->addRecord(r.get());
  }
  static VportPtr open(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbViewportTableRecord::query(id.openOrThrow(mode).get());
  }
  // Runs a change on the active record through its viewport protocol.
  template <class F>
  void onActive(F&& change) {
    const VportPtr r = open(active, KvDb::openForWriting);
    change(*KvDbAbstractViewportData::cast(r.get()), r.get());
  }

  KvSysVarInfoPtr entry(const char16_t* name) {
    const KvSysVarInfoPtr e = kvdbLookupSysVar(KvString(name));
    EXPECT_TRUE(e) << KvString(name).toAnsi();
    return e;
  }
  KvResBufPtr get(const char16_t* name) { return entry(name)->getter(database.get()); }
  void set(const char16_t* name, KvResBuf* value) { entry(name)->setter(database.get(), value); }

  // The database's own undo records as "code name" texts, for the system-variable marks.
  std::vector<std::string> marks() const {
    std::vector<std::string> out;
    for (const auto& r : recordsTagged(KvDbDatabase::staticClass())) {
      if (r.size() != 2 || !std::holds_alternative<int64_t>(r[0]) ||
          !std::holds_alternative<KvString>(r[1]))
        continue;
      out.push_back(std::to_string(std::get<int64_t>(r[0])) + " " +
                    std::get<KvString>(r[1]).toAnsi());
    }
    return out;
  }

  template <class F>
  static std::string refusal(F&& f) {
    try {
      f();
    } catch (const KvError& e) {
      return e.description().toAnsi();
    }
    return {};
  }

  KvDbObjectId active;
  KvSmartPtr<KvRxEventImpl> events;
  Log notes;
  HeaderVariableLog reactor{notes};
  EventLog eventLog{notes};
};

Log viewChange(const std::string& name) {
  return {"will " + name, "event changing " + name, "changed " + name, "event changed " + name};
}

}  // namespace

TEST_F(ViewSysVars, EveryViewVariableIsRegisteredWithItsCallbacks) {
  struct Row {
    const char16_t* name;
    bool writable;
    bool translated;
  };
  const Row rows[] = {
      {u"BACKZ", false, false},
      {u"FRONTZ", false, false},
      {u"TARGET", false, false},
      {u"VIEWCTR", false, false},
      {u"VIEWDIR", false, false},
      {u"VIEWMODE", false, false},
      {u"VIEWSIZE", false, false},
      {u"VIEWTWIST", false, false},
      {u"ELEVATION", true, false},
      {u"PERSPECTIVE", true, false},
      {u"NAVVCUBEDISPLAY", true, false},
      {u"DEFAULTLIGHTING", true, false},
      {u"DEFAULTLIGHTINGTYPE", true, false},
      {u"GRIDMODE", true, false},
      {u"GRIDUNIT", true, false},
      {u"GRIDDISPLAY", true, false},
      {u"GRIDMAJOR", true, false},
      {u"SNAPANG", true, false},
      {u"SNAPBASE", true, false},
      {u"SNAPISOPAIR", true, false},
      {u"SNAPMODE", true, false},
      {u"SNAPSTYL", true, false},
      {u"SNAPUNIT", true, false},
      {u"UCSFOLLOW", true, false},
      {u"UCSICON", true, false},
      {u"UCSVP", true, false},
      {u"UCSNAME", false, true},
      {u"UCSORG", false, false},
      {u"UCSXDIR", false, false},
      {u"UCSYDIR", false, false},
      {u"WORLDUCS", false, false},
      {u"CTAB", true, true},
      {u"CVPORT", true, false},
      {u"CPLOTSTYLE", true, false},
      {u"ANNOALLVISIBLE", true, false},
      {u"INSBASE", true, false},
      {u"EXTMIN", false, false},
      {u"EXTMAX", false, false},
      {u"LIMMIN", true, false},
      {u"LIMMAX", true, false},
      {u"LIMCHECK", true, false},
  };
  for (const Row& r : rows) {
    const KvSysVarInfoPtr e = entry(r.name);
    ASSERT_TRUE(e);
    SCOPED_TRACE(KvString(r.name).toAnsi());
    EXPECT_NE(e->getter, nullptr);
    EXPECT_EQ(e->setter != nullptr, r.writable);
    EXPECT_EQ(e->translator != nullptr, r.translated);
  }
  // The per-space ANNOALLVISIBLE replaces the header variable's entry.
  EXPECT_EQ(entry(u"annoallvisible")->getter, &kvdbViewSysVarGetANNOALLVISIBLE);
}

TEST_F(ViewSysVars, ModelSpaceViewportsAreNumberedByHandleFromTwo) {
  const KvDbObjectId second = addActive();
  const KvDbObjectId third = addActive();
  // Table order third, active, second: the third record is current, the largest handle.
  {
    const auto table = openTable(KvDb::openForWriting);
    table->makeActiveViewport(third);
  }
  EXPECT_EQ(get(u"CVPORT")->int16Value(), 4);

  database->startUndoStep();
  set(u"CVPORT", int16Buf(2).get());
  EXPECT_EQ(openTable()->activeViewportId(), active);
  EXPECT_EQ(get(u"CVPORT")->int16Value(), 2);
  EXPECT_EQ(notes, viewChange("CVPORT"));
  EXPECT_EQ(marks(), (std::vector<std::string>{"430 CVPORT", "429 CVPORT"}));

  set(u"CVPORT", int16Buf(3).get());
  EXPECT_EQ(openTable()->activeViewportId(), second);

  // Numbers that name no viewport are refused before anything is recorded or told.
  notes.clear();
  const std::vector<std::string> before = marks();
  EXPECT_EQ(errorRaisedBy([&] { set(u"CVPORT", int16Buf(5).get()); }), eInvalidIndex);
  EXPECT_EQ(errorRaisedBy([&] { set(u"CVPORT", int16Buf(1).get()); }), eInvalidInput);
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(marks(), before);
  EXPECT_EQ(openTable()->activeViewportId(), second);
}

TEST_F(ViewSysVars, WithoutAnActiveRecordTheViewVariablesCannotBeRead) {
  open(active, KvDb::openForWriting)->putName(KvString(u"Saved"));
  for (const char16_t* name : {u"GRIDMODE", u"VIEWCTR", u"ELEVATION"}) {
    SCOPED_TRACE(KvString(name).toAnsi());
    EXPECT_EQ(errorRaisedBy([&] { get(name); }), eNullObjectId);
  }
}

TEST_F(ViewSysVars, GridDisplayPacksFourFlagsTwoOfThemInverted) {
  onActive([](const KvDbAbstractViewportData& d, KvRxObject* v) {
    d.putGridBoundToLimits(v, false);
    d.putGridAdaptive(v, true);
    d.putGridSubdivisionRestricted(v, false);
    d.putGridFollow(v, false);
  });
  EXPECT_EQ(get(u"GRIDDISPLAY")->int16Value(), 7);

  set(u"GRIDDISPLAY", int16Buf(8).get());
  onActive([](const KvDbAbstractViewportData& d, KvRxObject* v) {
    EXPECT_TRUE(d.fetchGridBoundToLimits(v));
    EXPECT_FALSE(d.fetchGridAdaptive(v));
    EXPECT_TRUE(d.fetchGridSubdivisionRestricted(v));
    EXPECT_TRUE(d.fetchGridFollow(v));
  });
  set(u"GRIDDISPLAY", int16Buf(7).get());
  onActive([](const KvDbAbstractViewportData& d, KvRxObject* v) {
    EXPECT_FALSE(d.fetchGridBoundToLimits(v));
    EXPECT_TRUE(d.fetchGridAdaptive(v));
    EXPECT_FALSE(d.fetchGridSubdivisionRestricted(v));
    EXPECT_FALSE(d.fetchGridFollow(v));
  });
  EXPECT_EQ(get(u"GRIDDISPLAY")->int16Value(), 7);

  onActive([](const KvDbAbstractViewportData& d, KvRxObject* v) {
    d.putUcsIconVisible(v, false);
    d.putUcsIconAtOrigin(v, true);
  });
  EXPECT_EQ(get(u"UCSICON")->int16Value(), 2);
}

TEST_F(ViewSysVars, ViewCentreIsWhereTheViewLineMeetsTheUcsPlane) {
  struct Case {
    KvGeVector3d direction;
    KvGePoint3d centre;
  };
  const Case cases[] = {
      {{0, 0, 1}, {5, 5, 0}},  // meets the XY plane
      {{0, 1, 0}, {5, 0, 5}},  // parallel to XY: meets the ZX plane
      {{1, 0, 0}, {0, 0, 0}},  // parallel to both: the origin
  };
  for (const Case& c : cases) {
    onActive([&](const KvDbAbstractViewportData&, KvRxObject* v) {
      auto* r = static_cast<KvDbViewportTableRecord*>(v);
      r->putCenterPoint(KvGePoint2d(0, 0));
      r->putTarget(KvGePoint3d(5, 5, 5));
      r->putViewDirection(c.direction);
    });
    EXPECT_TRUE(get(u"VIEWCTR")->point3dValue().isEqualTo(c.centre))
        << c.direction.x << " " << c.direction.y << " " << c.direction.z;
    EXPECT_TRUE(get(u"VIEWDIR")
                    ->point3dValue()
                    .isEqualTo(KvGePoint3d(c.direction.x, c.direction.y, c.direction.z)));
    EXPECT_EQ(get(u"TARGET")->point3dValue(), KvGePoint3d(5, 5, 5));
    EXPECT_EQ(get(u"VIEWCTR")->groupCode(), 5009);
  }
  // In a UCS turned a quarter about z the world x direction reads as minus y.
  onActive([](const KvDbAbstractViewportData& d, KvRxObject* v) {
    d.putUcs(v, KvGePoint3d(), KvGeVector3d(0, 1, 0), KvGeVector3d(-1, 0, 0));
  });
  EXPECT_TRUE(get(u"VIEWDIR")->point3dValue().isEqualTo(KvGePoint3d(0, -1, 0)));
}

TEST_F(ViewSysVars, ViewModeSumsTheClipAndPerspectiveBits) {
  onActive([](const KvDbAbstractViewportData& d, KvRxObject* v) {
    d.putView(v, d.fetchViewTarget(v), d.fetchViewDirection(v), d.fetchViewUpVector(v),
              d.fetchFieldWidth(v), d.fetchFieldHeight(v), true, d.fetchViewOffset(v));
    d.putFrontClipOn(v, true);
    d.putBackClipOn(v, false);
    d.putUcsFollow(v, false);
    d.putFrontClipAtEye(v, false);
  });
  EXPECT_EQ(get(u"VIEWMODE")->intValue(), 19);
  onActive([](const KvDbAbstractViewportData& d, KvRxObject* v) { d.putFrontClipAtEye(v, true); });
  EXPECT_EQ(get(u"VIEWMODE")->intValue(), 3);
  EXPECT_EQ(get(u"PERSPECTIVE")->int16Value(), 1);
}

TEST_F(ViewSysVars, AcceptedValuesReadBackBetweenTheirTwoMarks) {
  struct Case {
    const char16_t* name;
    std::function<KvResBufPtr()> value;
    std::function<bool(const KvResBuf&)> readBack;
  };
  auto is16 = [](int16_t v) { return [v](const KvResBuf& b) { return b.int16Value() == v; }; };
  auto isPoint = [](double x, double y) {
    return [x, y](const KvResBuf& b) { return b.point3dValue() == KvGePoint3d(x, y, 0); };
  };
  const Case cases[] = {
      {u"GRIDDISPLAY", [] { return int16Buf(0); }, is16(0)},
      {u"GRIDDISPLAY", [] { return int16Buf(15); }, is16(15)},
      {u"GRIDMAJOR", [] { return int16Buf(1); }, is16(1)},
      {u"GRIDMAJOR", [] { return int16Buf(100); }, is16(100)},
      {u"UCSICON", [] { return int16Buf(0); }, is16(0)},
      {u"UCSICON", [] { return int16Buf(3); }, is16(3)},
      {u"SNAPISOPAIR", [] { return int16Buf(7); }, is16(7)},
      {u"SNAPISOPAIR", [] { return int16Buf(-1); }, is16(-1)},
      {u"NAVVCUBEDISPLAY", [] { return int16Buf(0); }, is16(0)},
      {u"DEFAULTLIGHTING", [] { return int16Buf(0); }, is16(0)},
      {u"DEFAULTLIGHTING", [] { return int16Buf(1); }, is16(1)},
      {u"DEFAULTLIGHTINGTYPE", [] { return int16Buf(0); }, is16(0)},
      {u"DEFAULTLIGHTINGTYPE", [] { return int16Buf(1); }, is16(1)},
      // A 16-bit 2 counts as on.
      {u"GRIDMODE", [] { return int16Buf(2); }, is16(1)},
      {u"SNAPMODE", [] { return boolBuf(true); }, is16(1)},
      {u"SNAPSTYL", [] { return boolBuf(true); }, is16(1)},
      {u"UCSFOLLOW", [] { return boolBuf(true); }, is16(1)},
      {u"SNAPUNIT", [] { return pointBuf(2e-13, 2e-13); }, isPoint(2e-13, 2e-13)},
      {u"GRIDUNIT", [] { return pointBuf(0, 0); }, isPoint(0, 0)},
      {u"SNAPBASE", [] { return pointBuf(3, -4); }, isPoint(3, -4)},
      {u"SNAPANG", [] { return KvResBuf::createWithReal(KvResBufCode::kAngle, 0.25); },
       [](const KvResBuf& b) { return b.doubleValue() == 0.25; }},
      {u"ELEVATION", [] { return realBuf(-2.5); },
       [](const KvResBuf& b) { return b.doubleValue() == -2.5; }},
      {u"LIMMIN", [] { return pointBuf(-1, -2); }, isPoint(-1, -2)},
      {u"LIMMAX", [] { return pointBuf(40, 30); }, isPoint(40, 30)},
      {u"LIMCHECK", [] { return int16Buf(1); }, is16(1)},
      // Last: a record that does not keep its UCS reads the drawing's elevation.
      {u"UCSVP", [] { return boolBuf(false); }, is16(0)},
  };
  database->startUndoStep();
  for (const Case& c : cases) {
    const std::string name = KvString(c.name).toAnsi();
    SCOPED_TRACE(name);
    notes.clear();
    const size_t before = marks().size();
    ASSERT_FALSE(c.readBack(*get(c.name))) << "the case must change the value";
    const KvResBufPtr value = c.value();
    ASSERT_EQ(refusal([&] { set(c.name, value.get()); }), "");
    EXPECT_TRUE(c.readBack(*get(c.name)));
    const std::vector<std::string> all = marks();
    // The view setters add their two marks; the header setters of the space pairs record their
    // own values between them.
    ASSERT_GE(all.size(), before + 2);
    EXPECT_EQ(all[before], "430 " + name);
    EXPECT_EQ(all.back(), "429 " + name);
    // The notifications of the variable open and close the change; a header variable the write
    // changes on its way (the space pairs, ELEVATION of the active record) is told in between.
    const Log expected = viewChange(name);
    ASSERT_GE(notes.size(), 4u);
    EXPECT_EQ(Log(notes.begin(), notes.begin() + 2), Log(expected.begin(), expected.begin() + 2));
    EXPECT_EQ(Log(notes.end() - 2, notes.end()), Log(expected.end() - 2, expected.end()));
    // The same value again does nothing at all.
    notes.clear();
    set(c.name, c.value().get());
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(marks().size(), all.size());
  }
}

TEST_F(ViewSysVars, RefusedValuesAreTestedBeforeTheUndoMarkAndTheNotifications) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char16_t* name;
    std::function<KvResBufPtr()> value;
    const char* text;
  };
  const Case cases[] = {
      {u"GRIDDISPLAY", [] { return int16Buf(-1); }, "Requires an integer between 0 and 15."},
      {u"GRIDDISPLAY", [] { return int16Buf(16); }, "Requires an integer between 0 and 15."},
      {u"GRIDMAJOR", [] { return int16Buf(0); }, "Requires an integer between 1 and 100."},
      {u"GRIDMAJOR", [] { return int16Buf(101); }, "Requires an integer between 1 and 100."},
      {u"UCSICON", [] { return int16Buf(4); }, "Requires an integer between 0 and 3."},
      {u"UCSICON", [] { return int16Buf(-1); }, "Requires an integer between 0 and 3."},
      {u"NAVVCUBEDISPLAY", [] { return int16Buf(-1); }, "Requires an integer between 0 and 3."},
      {u"NAVVCUBEDISPLAY", [] { return int16Buf(4); }, "Requires an integer between 0 and 3."},
      {u"DEFAULTLIGHTING", [] { return int16Buf(2); }, "Requires 0 or 1 only."},
      {u"DEFAULTLIGHTINGTYPE", [] { return int16Buf(2); }, "Requires 0 or 1 only."},
      {u"SNAPUNIT", [] { return pointBuf(1e-13, 1); }, "Cannot set SNAPUNIT to that value."},
      {u"SNAPUNIT", [] { return pointBuf(1, 0); }, "Cannot set SNAPUNIT to that value."},
      {u"SNAPUNIT", [=] { return pointBuf(nan, 1); }, "Cannot set SNAPUNIT to that value."},
      {u"SNAPANG", [=] { return KvResBuf::createWithReal(KvResBufCode::kAngle, nan); },
       "Cannot set SNAPANG to that value."},
      {u"ELEVATION", [=] { return realBuf(INFINITY); }, "Cannot set ELEVATION to that value."},
      {u"GRIDUNIT", [=] { return pointBuf(1, nan); }, "Cannot set GRIDUNIT to that value."},
      {u"LIMMIN", [=] { return pointBuf(nan, 0); }, "Cannot set LIMMIN to that value."},
      // A bool byte other than 0 and 1 is no value of an on/off variable.
      {u"GRIDMODE", [] { return boolByteBuf(2); }, "Requires 0 or 1 only."},
      {u"SNAPMODE", [] { return boolByteBuf(2); }, "Requires 0 or 1 only."},
      {u"SNAPSTYL", [] { return boolByteBuf(255); }, "Requires 0 or 1 only."},
      {u"UCSFOLLOW", [] { return boolByteBuf(2); }, "Requires 0 or 1 only."},
      {u"UCSVP", [] { return boolByteBuf(2); }, "Requires 0 or 1 only."},
      {u"LIMCHECK", [] { return boolByteBuf(2); }, "Requires 0 or 1 only."},
      {u"ANNOALLVISIBLE", [] { return boolByteBuf(2); }, "Requires 0 or 1 only."},
  };
  onActive([](const KvDbAbstractViewportData& d, KvRxObject* v) {
    d.putGridMajor(v, 5);
    d.putViewCubeDisplay(v, 1);
  });
  database->startUndoStep();
  for (const Case& c : cases) {
    SCOPED_TRACE(KvString(c.name).toAnsi());
    notes.clear();
    const KvResBufPtr before = get(c.name);
    const KvResBufPtr value = c.value();
    EXPECT_EQ(refusal([&] { set(c.name, value.get()); }), c.text);
    EXPECT_TRUE(notes.empty());
    EXPECT_TRUE(marks().empty());
    const KvResBufPtr after = get(c.name);
    EXPECT_EQ(after->groupCode(), before->groupCode());
    if (after->groupCode() == KvResBufCode::kInt16) {
      EXPECT_EQ(after->int16Value(), before->int16Value());
    }
  }
  // Unchanged values are not tested at all: a stored 0 passes as itself.
  onActive([](const KvDbAbstractViewportData& d, KvRxObject* v) { d.putGridMajor(v, 0); });
  set(u"GRIDMAJOR", int16Buf(0).get());
  EXPECT_TRUE(notes.empty());
}

TEST_F(ViewSysVars, AnEndMarkFollowsEveryBeginMarkEvenWhenTheChangeFails) {
  ThrowingWillChange thrower;
  database->addReactor(&thrower);
  database->startUndoStep();
  EXPECT_EQ(errorRaisedBy([&] { set(u"GRIDMAJOR", int16Buf(20).get()); }), eNotApplicable);
  database->removeReactor(&thrower);
  EXPECT_EQ(marks(), (std::vector<std::string>{"430 GRIDMAJOR", "429 GRIDMAJOR"}));
  // Every reactor told of the coming change hears its end; the value stays.
  EXPECT_EQ(notes, (Log{"will GRIDMAJOR", "changed GRIDMAJOR", "event changed GRIDMAJOR"}));
  EXPECT_NE(get(u"GRIDMAJOR")->int16Value(), 20);
}

TEST_F(ViewSysVars, UndoRestoresTheViewportAndReplaysTheMarks) {
  const int16_t before = get(u"GRIDMAJOR")->int16Value();
  database->startUndoStep();
  set(u"GRIDMAJOR", int16Buf(before == 20 ? 30 : 20).get());
  set(u"SNAPBASE", pointBuf(3, 4).get());
  notes.clear();
  database->undo();
  EXPECT_EQ(get(u"GRIDMAJOR")->int16Value(), before);
  EXPECT_EQ(get(u"SNAPBASE")->point3dValue(), KvGePoint3d(0, 0, 0));
  // The replayed marks announce the variables again, the newest change first.
  ASSERT_FALSE(notes.empty());
  EXPECT_NE(std::find(notes.begin(), notes.end(), "event changed GRIDMAJOR"), notes.end());
}

TEST_F(ViewSysVars, UcsVariablesReportTheModelSpaceUcsWhileTileModeIsOn) {
  database->databaseImpl()->header_.ids.ucsTable =
      database->addObject(KvDbUCSTable::createInstance().get());
  KvDbHeader::Variables& vars = database->databaseImpl()->header_.vars;
  vars.UCSORG = KvGePoint3d(0, 0, 1e-11);
  vars.UCSXDIR = KvGeVector3d(1, 0, 0);
  vars.UCSYDIR = KvGeVector3d(0, 1, 0);
  vars.PUCSORG = KvGePoint3d(9, 9, 9);
  EXPECT_EQ(get(u"UCSORG")->point3dValue(), KvGePoint3d(0, 0, 1e-11));
  EXPECT_EQ(get(u"WORLDUCS")->int16Value(), 1);
  vars.UCSXDIR = KvGeVector3d(1, 2e-10, 0);
  EXPECT_EQ(get(u"WORLDUCS")->int16Value(), 0);
  EXPECT_EQ(get(u"UCSXDIR")->point3dValue(), KvGePoint3d(1, 2e-10, 0));

  struct Case {
    int16_t ortho;
    int32_t rawCode;
    const char* shown;
  };
  const Case cases[] = {{1, 5003, "*TOP*"}, {6, 5003, "*RIGHT*"}, {0, 330, ""}, {7, 330, ""}};
  for (const Case& c : cases) {
    vars.UCSORTHOVIEW = c.ortho;
    const KvResBufPtr raw = get(u"UCSNAME");
    EXPECT_EQ(raw->groupCode(), c.rawCode);
    kvdbSysVarUcsNameTranslator(database.get(), raw.get(), kSysVarToShown);
    EXPECT_EQ(raw->groupCode(), 5005);
    EXPECT_EQ(std::string(raw->stringValue().toAnsi()), c.shown);
  }
}

TEST_F(ViewSysVars, LimitCheckTakesA16BitValueAsABool) {
  // 256 has a low byte of 0, yet it is not 0: the check is switched on.
  set(u"LIMCHECK", int16Buf(256).get());
  EXPECT_TRUE(database->fetchLIMCHECK());
  EXPECT_EQ(get(u"LIMCHECK")->int16Value(), 1);
  // The space pairs write through the header setters, with their own notifications inside.
  notes.clear();
  set(u"INSBASE", KvResBuf::createWithPoint3d(5009, KvGePoint3d(1, 2, 3)).get());
  EXPECT_EQ(database->fetchINSBASE(), KvGePoint3d(1, 2, 3));
  EXPECT_EQ(notes.front(), "will INSBASE");
  EXPECT_EQ(notes.back(), "event changed INSBASE");
}

}  // namespace kvdbviewsysvarstest
