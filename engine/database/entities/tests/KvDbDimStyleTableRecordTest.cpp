// The dimension style record: defaults, setter checks, arrowheads, erase and audit rules, the
// table's rules, the default styles of new drawings, and the DWG record in every version.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbDimStyleConversion.h"
#include "KvDbDimStyleTestSupport.h"
#include "KvDbLayerTableRecord.h"
#include "KvError.h"
#include "KvSysVarValueCheck.h"
#include "KvTestSupport.h"

namespace kvdbdimstyletablerecordtest {

namespace {

using Record = KvDbDimStyleTableRecord;

class CountingAudit : public KvDbAuditInfo {
 public:
  explicit CountingAudit(bool fix) { setFixErrors(fix); }
  void printErrorText(const KvString& name, const KvString& value, const KvString& validation,
                      const KvString& defaultValue) override {
    findings.push_back((name + u"|" + value + u"|" + validation + u"|" + defaultValue).toAnsi());
  }
  std::vector<std::string> findings;
};

std::string descriptionOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const KvError& e) {
    return e.description().toAnsi();
  }
  return "accepted";
}

class DimStyleRecord : public KvDbDimStyleTest {
 protected:
  // A new style in the drawing, open for write.
  KvDbDimStyleTableRecordPtr newStyle(const KvChar* name = u"Sample") {
    const KvDbObjectId id =
        addRecord(database->dimStyleTableId(), Record::createInstance().get(), name);
    return Record::cast(id.openOrThrow(KvDb::openForWriting).get());
  }
};

TEST_F(DimStyleRecord, ANewRecordReadsBackEveryDefaultOfTheTable) {
  const KvDbDimStyleTableRecordPtr style = newStyle();
  const KvDbDimVarSet& d = kvdbDefaultDimVarSet();
  for (const KvDimVarField& field : kvDimVarFields())
    EXPECT_EQ(field.text(style->dimStyleImpl()->vars_), field.text(d)) << field.name;
  // The accessors give the stored values.
  EXPECT_EQ(style->fetchDimtih(), 1);
  EXPECT_EQ(style->fetchDimtoh(), 1);
  EXPECT_EQ(style->fetchDimtolj(), 1);
  EXPECT_EQ(style->fetchDimatfit(), 3);
  EXPECT_EQ(style->fetchDimlwd(), -2);
  EXPECT_EQ(style->fetchDimlwe(), -2);
  EXPECT_EQ(style->fetchDimdsep(), 46);
  EXPECT_DOUBLE_EQ(style->fetchDimasz(), 0.18);
  EXPECT_DOUBLE_EQ(style->fetchDimjogang(), 0.7853981633974483);
  for (const KvCmColor& c : {style->fetchDimclrd(), style->fetchDimclre(), style->fetchDimclrt(),
                             style->fetchDimtfillclr()})
    EXPECT_TRUE(c.followsBlock());
  EXPECT_TRUE(style->fetchDimblk().isNull());
  EXPECT_TRUE(style->fetchDimltype().isNull());
  EXPECT_TRUE(style->fetchDimpost().isEmpty());
}

TEST_F(DimStyleRecord, SettersRefuseValuesOutsideTheTableAndNameTheVariable) {
  const KvDbDimStyleTableRecordPtr s = newStyle();
  const KvDbObjectId layer = recordOf(database->layerTableId(), u"0");
  const KvDbObjectId block = recordOf(database->blockTableId(), KvDimStyleNames::kBlocks[0]);
  const KvDbObjectId linetype =
      recordOf(database->linetypeTableId(), KvDimStyleNames::kLinetypes[0]);
  struct Case {
    const char* what;
    std::function<void()> set;
    std::string result;
  };
  const Case cases[] = {
      {"DIMALTU 0", [&] { s->putDimaltu(0); }, "Requires an integer between 1 and 8."},
      {"DIMLUNIT 7", [&] { s->putDimlunit(7); }, "Requires an integer between 1 and 6."},
      {"DIMALTD 8", [&] { s->putDimaltd(8); }, "accepted"},
      {"DIMALTD 9", [&] { s->putDimaltd(9); }, "Requires an integer between 0 and 8."},
      {"DIMTXT 0", [&] { s->putDimtxt(0.0); }, "Cannot set Dimtxt to that value."},
      {"DIMTFAC 0", [&] { s->putDimtfac(0.0); }, "Cannot set Dimtfac to that value."},
      {"DIMSCALE 0", [&] { s->putDimscale(0.0); }, "accepted"},
      {"DIMSCALE -1", [&] { s->putDimscale(-1.0); }, "Cannot set Dimscale to that value."},
      {"DIMGAP -1", [&] { s->putDimgap(-1.0); }, "accepted"},
      {"DIMCEN -0.09", [&] { s->putDimcen(-0.09); }, "accepted"},
      {"DIMJOGANG 5 degrees", [&] { s->putDimjogang(0.0872664626); }, "accepted"},
      {"DIMJOGANG 90 degrees", [&] { s->putDimjogang(1.5707963268); }, "accepted"},
      {"DIMLWD 53", [&] { s->putDimlwd(53); }, "accepted"},
      {"DIMLWD -3", [&] { s->putDimlwd(-3); }, "accepted"},
      {"DIMLWD 12", [&] { s->putDimlwd(12); }, "Cannot set Dimlwd to that value."},
      {"DIMLWE -4", [&] { s->putDimlwe(-4); }, "Cannot set Dimlwe to that value."},
      {"DIMFXLON 2", [&] { s->putDimfxlon(2); }, "Requires 0 or 1 only."},
      {"DIMTXTDIRECTION 2", [&] { s->putDimtxtdirection(2); }, "Requires 0 or 1 only."},
      {"DIMBLK null", [&] { s->putDimblk(KvDbObjectId()); }, "accepted"},
      {"DIMBLK block", [&] { s->putDimblk(block); }, "accepted"},
      {"DIMBLK layer", [&] { s->putDimblk(layer); }, "Cannot set Dimblk to that value."},
      {"DIMLTYPE null", [&] { s->putDimltype(KvDbObjectId()); }, "accepted"},
      {"DIMLTYPE linetype", [&] { s->putDimltype(linetype); }, "accepted"},
      {"DIMLTEX1 layer", [&] { s->putDimltex1(layer); }, "Cannot set Dimltex1 to that value."},
      {"DIMTXSTY layer", [&] { s->putDimtxsty(layer); }, "Cannot set Dimtxsty to that value."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(descriptionOf(c.set), c.result) << c.what;
  // Out of range: "Requires a real between ..." names the bounds; the value stays.
  EXPECT_NE(descriptionOf([&] { s->putDimaltf(0.0); }), "accepted");
  EXPECT_NE(descriptionOf([&] { s->putDimjogang(1.6); }), "accepted");
  EXPECT_DOUBLE_EQ(s->fetchDimaltf(), 25.4);
}

TEST_F(DimStyleRecord, ARefusedValueChangesNothingAndEverySetCountsOnce) {
  const KvDbDimStyleTableRecordPtr s = newStyle();
  KvDbDimStyleTableRecordImpl* r = s->dimStyleImpl();
  r->setModified(false);
  EXPECT_FALSE(kvdbDimStyleVariablesChanged(s.get()));
  const int32_t before = r->changeCount_;
  EXPECT_EQ(errorRaisedBy([&] { s->putDimtxt(-1.0); }), eInvalidInput);
  EXPECT_EQ(r->changeCount_, before);
  EXPECT_FALSE(kvdbDimStyleVariablesChanged(s.get()));
  s->putDimtxt(0.18);  // equal to the stored value
  s->putDimscale(2.0);
  EXPECT_EQ(r->changeCount_, before + 2);
  EXPECT_TRUE(kvdbDimStyleVariablesChanged(s.get()));
  r->setModified(false);
  EXPECT_FALSE(kvdbDimStyleVariablesChanged(s.get()));
  EXPECT_FALSE(kvdbDimStyleVariablesChanged(nullptr));
  EXPECT_FALSE(kvdbDimStyleVariablesChanged(
      KvDbObject::cast(database->layerTableId().openOrThrow().get()).get()));
}

// The implementation's text accessors store what they are given and nothing else, into the
// same members the variable set's lookups read; a copy handed out stays apart from the member.
TEST_F(DimStyleRecord, ImplementationTextAccessorsReachTheStylesOwnSet) {
  using Impl = KvDbDimStyleTableRecordImpl;
  struct Case {
    const char* name;
    int32_t code;
    void (Impl::*set)(KvString);
    KvString (Impl::*get)() const;  // null where the implementation offers no getter
    KvString KvDimensionInfo::*member;
  };
  const Case cases[] = {
      {"DIMAPOST", 4, &Impl::setDimapost, nullptr, &KvDimensionInfo::dimapost},
      {"DIMPOST", 3, &Impl::setDimpost, nullptr, &KvDimensionInfo::dimpost},
      {"DIMMZS", 298, &Impl::setDimmzs, &Impl::dimmzs, &KvDimensionInfo::dimmzs},
      {"DIMALTMZS", 296, &Impl::setDimaltmzs, &Impl::dimaltmzs, &KvDimensionInfo::dimaltmzs},
  };
  const KvDbDimStyleTableRecordPtr style = newStyle();
  // Read access only: the accessors look at no open state.
  style->downgradeToRead();
  Impl* impl = style->dimStyleImpl();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const KvChar* text : {u" x <>\\P ", u"", u"cm"}) {
      (impl->*c.set)(KvString(text));
      EXPECT_EQ(impl->vars_.*c.member, KvString(text));
      const KvResBufPtr looked = impl->vars_.valueByGroupCode(c.code);
      ASSERT_TRUE(looked);
      EXPECT_EQ(looked->stringValue(), KvString(text));
      if (c.get) {
        KvString copy = (impl->*c.get)();
        EXPECT_EQ(copy, KvString(text));
        copy = KvString(u"changed");
        EXPECT_EQ(impl->vars_.*c.member, KvString(text));
        const KvString before = (impl->*c.get)();
        (impl->*c.set)(KvString(u"later"));
        EXPECT_EQ(before, KvString(text));
      }
    }
  }
  impl->vars_.dimtfillclr.setIndexColor(3);
  KvCmColor fill = impl->dimtfillclr();
  EXPECT_EQ(fill.indexValue(), 3);
  fill.setIndexColor(5);
  EXPECT_EQ(impl->vars_.dimtfillclr.indexValue(), 3);
}

TEST_F(DimStyleRecord, AccessorsNeedTheRecordOpen) {
  const KvDbObjectId id =
      addRecord(database->dimStyleTableId(), Record::createInstance().get(), u"Closed");
  const KvDbDimStyleTableRecordPtr read = Record::cast(id.openOrThrow().get());
  EXPECT_EQ(errorRaisedBy([&] { read->putDimasz(1.0); }), eNotOpenForWrite);
  EXPECT_DOUBLE_EQ(read->fetchDimasz(), 0.18);
}

TEST_F(DimStyleRecord, ArrowheadBlocksFollowDimsah) {
  const KvDbDimStyleTableRecordPtr s = newStyle();
  const KvDbObjectId a = recordOf(database->blockTableId(), KvDimStyleNames::kBlocks[0]);
  const KvDbObjectId b = recordOf(database->blockTableId(), KvDimStyleNames::kBlocks[1]);
  const KvDbObjectId c = recordOf(database->blockTableId(), KvDimStyleNames::kBlocks[2]);
  s->putDimblk(a);
  s->putDimblk1(b);
  s->putDimblk2(c);
  EXPECT_EQ(s->arrowBlockId(0), a);
  EXPECT_EQ(s->arrowBlockId(1), a);
  s->putDimsah(1);
  EXPECT_EQ(s->arrowBlockId(0), b);
  EXPECT_EQ(s->arrowBlockId(1), c);
  EXPECT_EQ(s->arrowBlockId(2), a);
  s->putDimblk2(KvDbObjectId());
  EXPECT_EQ(s->arrowBlockId(1), a);
}

TEST_F(DimStyleRecord, TheCurrentStyleRefusesErasureOthersDoNot) {
  const KvDbObjectId current = database->fetchDIMSTYLE();
  ASSERT_FALSE(current.isNull());
  const KvDbObjectPtr standard = current.openOrThrow(KvDb::openForWriting);
  EXPECT_EQ(standard->setErased(true), eCannotBeErasedByCaller);
  EXPECT_FALSE(standard->isMarkedErased());
  const KvDbDimStyleTableRecordPtr other = newStyle(u"Other");
  EXPECT_EQ(other->setErased(true), eOk);
}

TEST_F(DimStyleRecord, AuditRepairsAZeroDimlfacOnlyWhenFixing) {
  for (bool fix : {false, true}) {
    const KvDbDimStyleTableRecordPtr s = newStyle(fix ? u"Fixed" : u"Found");
    s->dimStyleImpl()->vars_.dimlfac = 0.0;
    CountingAudit audit(fix);
    KvDbObjectImpl::of(s.get())->audit(s.get(), audit);
    EXPECT_EQ(audit.numErrors(), 1) << fix;
    EXPECT_EQ(audit.numFixes(), fix ? 1 : 0);
    ASSERT_EQ(audit.findings.size(), 1u);
    EXPECT_NE(audit.findings[0].find("Dimlfac|Not >0|Set to 1"), std::string::npos)
        << audit.findings[0];
    EXPECT_DOUBLE_EQ(s->dimStyleImpl()->vars_.dimlfac, fix ? 1.0 : 0.0);
  }
  const KvDbDimStyleTableRecordPtr negative = newStyle(u"Negative");
  negative->dimStyleImpl()->vars_.dimlfac = -2.0;
  CountingAudit audit(true);
  KvDbObjectImpl::of(negative.get())->audit(negative.get(), audit);
  EXPECT_EQ(audit.numErrors(), 0);
}

TEST_F(DimStyleRecord, TheTableTakesOnlyDimensionStylesAndListsThemInOrder) {
  const KvSmartPtr<KvDbDimStyleTable> table =
      KvDbDimStyleTable::cast(database->dimStyleTableId().openOrThrow(KvDb::openForWriting).get());
  const KvArray<KvDbObjectId> before = table->dimStyleIds();
  const KvSmartPtr<KvDbLayerTableRecord> layer = KvDbLayerTableRecord::createInstance();
  layer->putName(KvString(u"NotAStyle"));
  EXPECT_EQ(errorRaisedBy([&] { table->addRecord(layer.get()); }), eNotThatKindOfClass);
  EXPECT_FALSE(table->containsName(KvString(u"NotAStyle")));
  std::vector<KvDbObjectId> added;
  for (const KvChar* name : {u"C", u"a", u"B"}) {
    const KvDbDimStyleTableRecordPtr r = Record::createInstance();
    r->putName(KvString(name));
    added.push_back(table->addRecord(r.get()));
  }
  const KvArray<KvDbObjectId> ids = table->dimStyleIds();
  ASSERT_EQ(ids.length(), before.length() + 3);
  for (int32_t i = 0; i < 3; ++i)
    EXPECT_EQ(ids[before.length() + i], added[size_t(i)]);
  // Names compare without regard to case.
  EXPECT_EQ(table->fetchRecordId(KvString(u"STANDARD")), database->fetchDIMSTYLE());
}

TEST_F(DimStyleRecord, NewDrawingsHoldTheirStandardStyleAndPointDimstyleAtIt) {
  struct Case {
    int32_t measurement;
    const KvChar* name;
    double dimasz;
  };
  for (const Case& c : {Case{0, u"Standard", 0.18}, Case{1, u"ISO-25", 2.5}}) {
    const KvSmartPtr<KvDbDatabase> db = newDrawing(c.measurement);
    const KvDbObjectId style = recordOf(db->dimStyleTableId(), c.name);
    ASSERT_FALSE(style.isNull()) << c.measurement;
    EXPECT_EQ(db->fetchDIMSTYLE(), style);
    const KvDbDimVarSet v = varsOf(style);
    EXPECT_DOUBLE_EQ(v.dimasz, c.dimasz);
    KvDbDimVarSet expected;
    expected.setDefaults(c.measurement);
    EXPECT_EQ(v.dimdsep, expected.dimdsep);
    EXPECT_EQ(std::string(kvdbRecordNameOf(v.dimtxsty).toAnsi()), std::string("Standard"));
    // The header audit finds DIMSTYLE valid.
    EXPECT_NO_THROW(KvSysVarValueCheck(u"DIMSTYLE", db.get(), style).requireDimStyleRecord());
  }
}

TEST_F(DimStyleRecord, TheHeaderAuditPointsABadDimstyleAtTheStandardStyleAndCountsItFixed) {
  // What the audit finds in a new drawing anyway.
  CountingAudit baseline(true);
  newDrawing(0)->databaseImpl()->auditHeader(baseline);

  const KvDbObjectId standard = database->fetchDIMSTYLE();
  database->databaseImpl()->header_.vars.DIMSTYLE = recordOf(database->layerTableId(), u"0");
  CountingAudit audit(true);
  database->databaseImpl()->auditHeader(audit);
  EXPECT_EQ(database->fetchDIMSTYLE(), standard);
  EXPECT_EQ(audit.numErrors(), baseline.numErrors() + 1);
  EXPECT_EQ(audit.numFixes(), baseline.numFixes() + 1);
  bool reported = false;
  for (const std::string& f : audit.findings)
    if (f.find("\"DIMSTYLE\"|Invalid|Standard") != std::string::npos) reported = true;
  EXPECT_TRUE(reported);
}

TEST_F(DimStyleRecord, ExtendedDataSettingsHaveTheirDefaults) {
  const KvDbDimStyleTableRecordPtr s = newStyle();
  EXPECT_DOUBLE_EQ(kvdbDstyleXdataDimjag(s.get()), 0.0);
  EXPECT_DOUBLE_EQ(kvdbDimjagOrDefault(s.get()), 1.5);
  EXPECT_FALSE(kvdbDstyleXdataDimtaln(s.get()));
  EXPECT_DOUBLE_EQ(kvdbDstyleXdataDimbreak(s.get()), 0.125);
  database->ensureRegApp(KvString(u"ACAD_DSTYLE_DIMJAG"));
  database->ensureRegApp(KvString(u"ACAD_DSTYLE_DIMTALN"));
  const KvResBufPtr jag = KvResBuf::createWithString(1001, u"ACAD_DSTYLE_DIMJAG");
  jag->linkNext(KvResBuf::createWithInt16(1070, 388).get())
      ->linkNext(KvResBuf::createWithReal(1040, 0.5).get());
  s->setXData(jag.get());
  const KvResBufPtr taln = KvResBuf::createWithString(1001, u"ACAD_DSTYLE_DIMTALN");
  taln->linkNext(KvResBuf::createWithInt16(1070, 392).get())
      ->linkNext(KvResBuf::createWithInt16(1070, 1).get());
  s->setXData(taln.get());
  EXPECT_DOUBLE_EQ(kvdbDimjagOrDefault(s.get()), 0.5);
  EXPECT_TRUE(kvdbDstyleXdataDimtaln(s.get()));
  const KvSmartPtr<KvDbDatabase> metric = newDrawing(1);
  const KvDbDimStyleTableRecordPtr iso = Record::cast(metric->fetchDIMSTYLE().openOrThrow().get());
  EXPECT_DOUBLE_EQ(kvdbDstyleXdataDimbreak(iso.get()), 3.75);
}

// --- DWG ----------------------------------------------------------------------------------------

constexpr KvDb::DwgVersion kDwgVersions[] = {
    KvDb::kDwgAC1012, KvDb::kDwgAC1014, KvDb::kDwgAC1015, KvDb::kDwgAC1018,
    KvDb::kDwgAC1021, KvDb::kDwgAC1024, KvDb::kDwgAC1027, KvDb::kDwgAC1032,
};

TEST_F(DimStyleRecord, EveryVariableTheDwgVersionCarriesComesBackAndNoOther) {
  const KvDbDimVarSet sample = sampleSet(database.get());
  const KvDbObjectId id = addStyle(database.get(), u"Sample", sample);
  for (KvDb::DwgVersion version : kDwgVersions) {
    SCOPED_TRACE(kvdbDwgVersionString(version));
    const KvDbDimVarSet read = varsOf(dwgRoundTrip(id, version));
    // R13 and R14 carry DIMFIT and DIMUNIT for the pairs they stand for.
    KvDbDimVarSet expected = kvdbDefaultDimVarSet();
    if (int32_t(version) < 22) {
      expected.setDimfit(sample.dimfit());
      expected.setDimunit(sample.dimunit());
    }
    for (const KvDimVarField& field : kvDimVarFields()) {
      const bool derived =
          int32_t(version) < 22 &&
          (std::string(field.name) == "DIMATFIT" || std::string(field.name) == "DIMTMOVE" ||
           std::string(field.name) == "DIMLUNIT" || std::string(field.name) == "DIMFRAC");
      const bool carried = int32_t(version) >= field.dwgFrom;
      EXPECT_EQ(field.text(read), field.text(carried && !derived ? sample : expected))
          << field.name;
    }
  }
}

TEST_F(DimStyleRecord, OldDwgRecordsKeepSpecialValuesTheirWay) {
  KvDbDimVarSet v = kvdbDefaultDimVarSet();
  v.dimlwd = -3;
  v.setDimfit(4);
  const KvDbObjectId id = addStyle(database.get(), u"Special", v);
  EXPECT_EQ(varsOf(dwgRoundTrip(id, KvDb::kDwgAC1015)).dimlwd, -3);
  const KvDbDimVarSet r14 = varsOf(dwgRoundTrip(id, KvDb::kDwgAC1014));
  EXPECT_EQ(r14.dimatfit, 3);
  EXPECT_EQ(r14.dimtmove, 1);
  EXPECT_EQ(r14.dimfit(), 4);
  // An empty block name keeps the id null.
  EXPECT_TRUE(r14.dimblk.isNull());
}

// A drawing's own dimension styles are never xref-dependent: one read from a file so marked is
// reported when auditing and erased either way.
TEST_F(DimStyleRecord, AFilesXrefDependentRecordIsReportedAndErased) {
  for (const bool auditing : {false, true}) {
    SCOPED_TRACE(auditing ? "auditing" : "plain");
    const KvDbObjectId id =
        addStyle(database.get(), auditing ? u"Site|A" : u"Site|B", kvdbDefaultDimVarSet());
    Record::cast(id.openOrThrow(KvDb::openForWriting).get())
        ->dimStyleImpl()
        ->putFlagBits(KvDbRecordFlags::kXrefDependent);
    CountingAudit audit(true);
    const KvDbObjectId copy = dwgRoundTrip(id, KvDb::kDwgAC1015, auditing ? &audit : nullptr);
    EXPECT_TRUE(copy.objectErased());
    EXPECT_EQ(audit.numErrors(), auditing ? 1 : 0);
    EXPECT_EQ(audit.numFixes(), auditing ? 1 : 0);
    ASSERT_EQ(audit.findings.size(), auditing ? 1u : 0u);
    if (auditing)
      EXPECT_NE(audit.findings[0].find("Duplicate record name \"Site|A\"|Invalid|Removed"),
                std::string::npos)
          << audit.findings[0];
  }
}

TEST_F(DimStyleRecord, ReadingMarksTheRecordChanged) {
  const KvDbObjectId id = addStyle(database.get(), u"Marked", kvdbDefaultDimVarSet());
  const KvDbObjectId copy = dwgRoundTrip(id, KvDb::kDwgAC1032);
  const KvDbDimStyleTableRecordPtr r = Record::cast(copy.openOrThrow().get());
  // The flag goes with the modified state, which closing after the read clears.
  EXPECT_EQ(r->dimStyleImpl()->changeCount_, 1);
}

TEST_F(DimStyleRecord, TheTableWritesAnEmptyListAfterR14) {
  for (KvDb::DwgVersion version : {KvDb::kDwgAC1014, KvDb::kDwgAC1015, KvDb::kDwgAC1032}) {
    const KvDbObjectId table = database->dimStyleTableId();
    KvArray<uint8_t> bytes;
    const KvSmartPtr<KvDimStyleTestController> controller = KvDimStyleTestController::create();
    controller->attachDatabase(database.get(), nullptr);
    controller->setVersion(version, 0);
    KvStaticRxObject<KvDwgFileStream> out;
    out.setController(controller.get());
    out.setCurrentObject(table);
    out.attachForWrite(bytes);
    table.openOrThrow()->writeToDwgFiler(out);
    out.finishWrite();
    const KvSmartPtr<KvDbDimStyleTable> copy = KvDbDimStyleTable::createInstance();
    const KvDbObjectId copyId = database->addObject(copy.get());
    KvStaticRxObject<KvDwgFileStream> in;
    in.setController(controller.get());
    in.setCurrentObject(copyId);
    in.attachArrayForRead(bytes);
    copy->readFromDwgFiler(in);
    EXPECT_EQ(copy->dimStyleIds().length(), 0) << int32_t(version);
    EXPECT_EQ(copy->tableImpl()->items_.size(),
              KvDbDimStyleTable::cast(table.openOrThrow().get())->tableImpl()->items_.size());
  }
}

}  // namespace

}  // namespace kvdbdimstyletablerecordtest
