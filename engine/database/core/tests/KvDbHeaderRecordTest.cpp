#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "KvDbDwgHeaderRows.h"
#include "KvDbLoadedCore.h"
#include "KvDbRecordingHost.h"
#include "KvDbTestFilers.h"
#include "KvTestSupport.h"

namespace kvdbheaderrecordtest {

namespace {

// The filer operation behind each value, so that a reader must use the operation that matches
// the writer's: references written hard are read back as soft pointers, as file filers allow.
enum Op { B, I8, U8, S16, S32, S64, D, T, H, P2, P3, HO, HP };

class OpFiler : public KvRecordingDwgFiler {
 public:
  using KvRecordingDwgFiler::KvRecordingDwgFiler;
  std::vector<Op> ops;

  void writeBool(bool x) override { put(B), KvRecordingDwgFiler::writeBool(x); }
  void writeInt8(int8_t x) override { put(I8), KvRecordingDwgFiler::writeInt8(x); }
  void writeUInt8(uint8_t x) override { put(U8), KvRecordingDwgFiler::writeUInt8(x); }
  void writeInt16(int16_t x) override { put(S16), KvRecordingDwgFiler::writeInt16(x); }
  void writeInt32(int32_t x) override { put(S32), KvRecordingDwgFiler::writeInt32(x); }
  void writeInt64(int64_t x) override { put(S64), KvRecordingDwgFiler::writeInt64(x); }
  void writeDouble(double x) override { put(D), KvRecordingDwgFiler::writeDouble(x); }
  void writeString(const KvString& x) override { put(T), KvRecordingDwgFiler::writeString(x); }
  void writeHandle(KvDbHandle x) override { put(H), KvRecordingDwgFiler::writeHandle(x); }
  void writePoint2d(const KvGePoint2d& x) override {
    put(P2), KvRecordingDwgFiler::writePoint2d(x);
  }
  void writePoint3d(const KvGePoint3d& x) override {
    put(P3), KvRecordingDwgFiler::writePoint3d(x);
  }
  void writeHardOwnerRef(const KvDbObjectId& x) override {
    put(HO), KvRecordingDwgFiler::writeHardOwnerRef(x);
  }
  void writeHardPointerRef(const KvDbObjectId& x) override {
    put(HP), KvRecordingDwgFiler::writeHardPointerRef(x);
  }

  bool readBool() override { return expect(B), KvRecordingDwgFiler::readBool(); }
  int8_t readInt8() override { return expect(I8), KvRecordingDwgFiler::readInt8(); }
  uint8_t readUInt8() override { return expect(U8), KvRecordingDwgFiler::readUInt8(); }
  int16_t readInt16() override { return expect(S16), KvRecordingDwgFiler::readInt16(); }
  int32_t readInt32() override { return expect(S32), KvRecordingDwgFiler::readInt32(); }
  int64_t readInt64() override { return expect(S64), KvRecordingDwgFiler::readInt64(); }
  double readDouble() override { return expect(D), KvRecordingDwgFiler::readDouble(); }
  KvString readString() override { return expect(T), KvRecordingDwgFiler::readString(); }
  KvDbHandle readHandle() override { return expect(H), KvRecordingDwgFiler::readHandle(); }
  KvGePoint2d readPoint2d() override { return expect(P2), KvRecordingDwgFiler::readPoint2d(); }
  KvGePoint3d readPoint3d() override { return expect(P3), KvRecordingDwgFiler::readPoint3d(); }
  void readHardOwnerRef(KvDbObjectId& id) override {
    expect(HO), KvRecordingDwgFiler::readHardOwnerRef(id);
  }
  void readSoftPointerRef(KvDbObjectId& id) override {
    expect(HP), KvRecordingDwgFiler::readSoftPointerRef(id);
  }
  void readHardPointerRef(KvDbObjectId&) override { ADD_FAILURE() << "hard pointer read"; }

 private:
  void put(Op op) { ops.push_back(op); }
  void expect(Op op) {
    if (position >= ops.size() || ops[position] != op) throw KvError_DwgObjectImproperlyRead();
  }
};

const KvDb::DwgVersion kVersions[] = {
    KvDb::DwgVersion(19), KvDb::DwgVersion(21), KvDb::DwgVersion(22), KvDb::DwgVersion(23),
    KvDb::DwgVersion(24), KvDb::DwgVersion(25), KvDb::DwgVersion(26), KvDb::DwgVersion(27),
    KvDb::DwgVersion(29), KvDb::DwgVersion(31), KvDb::DwgVersion(33)};

class HeaderRecord : public KvDbLoadedCore {
 protected:
  KvSmartPtr<KvDbDatabase> newDatabase() {
    return KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  }
  // Distinct values everywhere, none of them a default, so that a field read into the wrong
  // place shows when the record is written again.
  void fillDistinct(KvDbDatabase* db) {
    KvDbHeaderVariables& h = db->databaseImpl()->header_;
    double r = 1.25;
    int16_t s = 11;
    auto id = [&] { return addDictionary(); };
    h.vars.REQUIREDVERSIONS = 0x123456789;
    h.dwg.reservedReal2 = r++, h.dwg.reservedText2 = KvString(u"r2"), h.dwg.reservedInt2 = 77;
    h.dwg.reservedShort = 5;
    h.ids.currentViewportEntity = id();
    h.vars.DIMSHO = false, h.vars.ORTHOMODE = true, h.vars.LIMCHECK = true;
    h.vars.SPLFRAME = true, h.vars.TILEMODE = false, h.vars.PELLIPSE = true;
    h.vars.PROXYGRAPHICS = s++, h.vars.TREEDEPTH = s++, h.vars.LUPREC = s++, h.vars.PDMODE = s++;
    h.vars.USERI3 = s++, h.vars.SURFV = s++, h.vars.MAXACTVP = s++, h.vars.ISOLINES = 40000;
    h.vars.TEXTQLTY = uint16_t(s++), h.vars.CMLJUST = 2;
    h.vars.LTSCALE = r++, h.vars.ANGBASE = r++, h.vars.USERR5 = r++, h.vars.CELTSCALE = r++;
    h.vars.FACETRES = r++, h.vars.CHAMFERD = r++;
    h.vars.MENUNAME = KvString(u"menu");
    h.vars.TDUCREATE.setJulianDayAndMs(2451545, 1000);
    h.vars.TDUUPDATE.setJulianDayAndMs(2451546, 2000);
    h.vars.TDINDWG.setJulianDayAndMs(3, 4);
    h.vars.CECOLOR.setIndexColor(5);
    h.handseed = KvDbHandle(0x4000);
    h.vars.CLAYER = id(), h.vars.TEXTSTYLE = id(), h.vars.CELTYPE = id(), h.vars.CMATERIAL = id();
    h.vars.DIMSTYLE = id(), h.vars.CMLSTYLE = id();
    h.vars.PSVPSCALE = r++, h.vars.PEXTMIN = KvGePoint3d(r++, 2, 3), h.vars.PLIMMAX = {r++, 4};
    h.vars.PUCSXDIR = KvGeVector3d(0, 0, 1), h.vars.PUCSNAME = id(), h.vars.PUCSORTHOREF = id();
    h.vars.PUCSORTHOVIEW = 3, h.vars.PUCSBASE = id(), h.vars.PUCSORGBACK = KvGePoint3d(r++, 0, 0);
    h.vars.EXTMAX = KvGePoint3d(r++, 5, 6), h.vars.LIMMIN = {r++, 1}, h.vars.ELEVATION = r++;
    h.vars.UCSYDIR = KvGeVector3d(0, 0, -1), h.vars.UCSNAME = id(), h.vars.UCSORTHOREF = id();
    h.vars.UCSORTHOVIEW = 4, h.vars.UCSBASE = id(), h.vars.UCSORGTOP = KvGePoint3d(r++, 0, 0);
    h.dim.dimpost = KvString(u"<>mm"), h.dim.dimapost = KvString(u"[]");
    h.dim.dimse2 = true, h.dim.dimalt = true, h.dim.dimtix = true, h.dim.dimaltd = 5;
    h.dim.dimzin = 12, h.dim.dimsd2 = true, h.dim.dimtolj = 2, h.dim.dimjust = 3;
    h.dim.dimatfit = 2, h.dim.dimtmove = 0, h.dim.dimupt = true, h.dim.dimtzin = 4;
    h.dim.dimalttz = 3, h.dim.dimtad = 2, h.dim.dimlunit = 4, h.dim.dimfrac = 2;
    h.dim.dimaunit = 1, h.dim.dimtdec = 6, h.dim.dimalttd = 7, h.dim.dimtxsty = id();
    h.dim.dimscale = r++, h.dim.dimtm = r++, h.dim.dimfxl = r++, h.dim.dimtfill = 2;
    h.dim.dimtfillclr.setIndexColor(3), h.dim.dimarcsym = 1, h.dim.dimazin = 2;
    h.dim.dimtxt = r++, h.dim.dimgap = r++, h.dim.dimaltrnd = r++, h.dim.dimsoxd = true;
    h.dim.dimclrt.setIndexColor(7), h.dim.dimadec = 3, h.dim.dimdsep = u'_';
    h.dim.dimaltz = 1, h.dim.dimfxlon = true, h.dim.dimtxtdirection = true;
    h.dim.dimaltmzf = r++, h.dim.dimaltmzs = KvString(u"cm"), h.dim.dimmzs = KvString(u"m");
    h.dim.dimldrblk = id(), h.dim.dimblk2 = id(), h.dim.dimltex2 = id();
    h.dim.dimlwd = 211, h.dim.dimlwe = -3;
    h.ids.blockTable = id(), h.ids.dimStyleTable = id(), h.ids.vxTable = id();
    h.ids.reservedDictionary = id(), h.ids.furtherDictionary = id(),
    h.ids.scaleListDictionary = id();
    h.vars.TSTACKSIZE = 50, h.vars.STYLESHEET = KvString(u"a.stb");
    h.vars.CELWEIGHT = 211, h.vars.ENDCAPS = 2, h.vars.JOINSTYLE = 3, h.vars.LWDISPLAY = true;
    h.vars.XEDIT = false, h.vars.EXTNAMES = false, h.vars.OLESTARTUP = true;
    h.vars.INSUNITS = 6, h.vars.CEPSNTYPE = 3, h.vars.CEPSNID = id();
    h.vars.SORTENTS = 96, h.vars.INDEXCTL = 3, h.vars.HIDETEXT = false, h.vars.XCLIPFRAME = 1;
    h.vars.DIMASSOC = 1, h.vars.HALOGAP = 9, h.vars.OBSCUREDCOLOR = 5, h.vars.OBSCUREDLTYPE = 4;
    h.vars.INTERSECTIONDISPLAY = true, h.vars.PROJECTNAME = KvString(u"p");
    h.ids.modelSpaceBlock = id(), h.ids.paperSpaceBlock = id(), h.ids.continuousLinetype = id();
    h.vars.CAMERADISPLAY = true, h.vars.DWFPREC3D = r++, h.vars.SHOWHIST = 0, h.vars.LOFTMAG2 = r++;
    h.vars.LOFTPARAM = 3, h.vars.LOFTNORMALS = 2, h.vars.LATITUDE = r++, h.vars.TIMEZONE = 1000;
    h.vars.DGNFRAME = 0, h.vars.INTERFERECOLOR.setIndexColor(1), h.vars.DRAGVS = id();
    h.vars.CSHADOW = 3, h.vars.SHADOWPLANELOCATION = r++;
  }
};

std::string trace(KvDb::FilerKind kind, KvDb::DwgVersion v) {
  return "kind " + std::to_string(int(kind)) + " version " + std::to_string(int(v));
}

}  // namespace

TEST_F(HeaderRecord, WrittenReadAndWrittenAgainForEveryVersionAndKind) {
  fillDistinct(database.get());
  const KvDb::FilerKind kinds[] = {KvDb::kFileFiler, KvDb::kCopyFiler, KvDb::kUndoFiler,
                                   KvDb::kDeepCloneFiler};
  for (KvDb::FilerKind kind : kinds) {
    for (KvDb::DwgVersion v : kVersions) {
      SCOPED_TRACE(trace(kind, v));
      OpFiler first(kind, v, database.get());
      database->writeDwgHeader(first);
      KvSmartPtr<KvDbDatabase> copy = newDatabase();
      OpFiler reader = first;
      reader.position = 0;
      ASSERT_EQ(copy->readDwgHeader(reader), 0);
      EXPECT_EQ(reader.position, reader.values.size());
      // The paper-space block travels only as the one filed.
      copy->databaseImpl()->header_.ids.paperSpaceBlock =
          database->databaseImpl()->header_.ids.paperSpaceBlock;
      OpFiler second(kind, v, copy.get());
      copy->writeDwgHeader(second);
      EXPECT_EQ(second.ops, first.ops);
      EXPECT_TRUE(second.values == first.values);
    }
  }
  // Spot checks of values that the rewrite alone would not prove were stored.
  KvSmartPtr<KvDbDatabase> copy = newDatabase();
  OpFiler filer(KvDb::kFileFiler, KvDb::DwgVersion(33), database.get());
  database->writeDwgHeader(filer);
  filer.position = 0;
  copy->readDwgHeader(filer);
  const KvDbHeaderVariables& a = database->databaseImpl()->header_;
  const KvDbHeaderVariables& b = copy->databaseImpl()->header_;
  // Objects made after the seed was stored took handles above it.
  EXPECT_EQ(b.handseed, database->nextHandleSeed());
  EXPECT_GT(b.handseed, KvDbHandle(0x4000));
  EXPECT_EQ(b.vars.TDUCREATE, a.vars.TDUCREATE);
  EXPECT_EQ(b.vars.CECOLOR, a.vars.CECOLOR);
  EXPECT_EQ(b.vars.CEPSNID, a.vars.CEPSNID);
  EXPECT_EQ(b.dim.dimdsep, u'_');
  EXPECT_EQ(b.dwg.paperSpaceBlockAsFiled, a.ids.paperSpaceBlock);
  EXPECT_EQ(a.dwg.paperSpaceBlockAsFiled, a.ids.paperSpaceBlock);
  EXPECT_EQ(b.vars.ISOLINES, 40000);
}

TEST_F(HeaderRecord, OldVersionsCarryTheHostSettingsWhichReadingDrops) {
  KvDbRecordingHost quiet, busy;
  busy.assignBLIPMODE(true), busy.assignATTREQ(false), busy.assignATTDIA(true);
  busy.assignDELOBJ(false), busy.assignDRAGMODE(7), busy.assignOSMODE(8), busy.assignCOORDS(9);
  busy.assignPICKSTYLE(10);
  for (KvDb::DwgVersion v : {KvDb::DwgVersion(19), KvDb::DwgVersion(21), KvDb::DwgVersion(22)}) {
    SCOPED_TRACE(int(v));
    OpFiler withQuiet(KvDb::kFileFiler, v, database.get());
    database->databaseImpl()->hostServices_ = &quiet;
    database->writeDwgHeader(withQuiet);
    OpFiler withBusy(KvDb::kFileFiler, v, database.get());
    database->databaseImpl()->hostServices_ = &busy;
    database->writeDwgHeader(withBusy);
    std::vector<KvRecordingDwgFiler::Value> differing;
    for (size_t i = 0; i < withBusy.values.size(); ++i)
      if (!(withBusy.values[i] == withQuiet.values[i])) differing.push_back(withBusy.values[i]);
    if (v > KvDb::DwgVersion(21)) {
      EXPECT_TRUE(differing.empty());
      continue;
    }
    using V = KvRecordingDwgFiler::Value;
    const std::vector<V> expected = {V(true),       V(false),      V(true),       V(false),
                                     V(int64_t(7)), V(int64_t(8)), V(int64_t(9)), V(int64_t(10))};
    EXPECT_TRUE(differing == expected);
    // The reader drops them: the reading database's host keeps its own settings.
    KvSmartPtr<KvDbDatabase> copy = newDatabase();
    copy->databaseImpl()->hostServices_ = &quiet;
    withBusy.position = 0;
    copy->readDwgHeader(withBusy);
    EXPECT_TRUE(quiet.fetchATTREQ());
    EXPECT_EQ(quiet.fetchOSMODE(), 37);
  }
  database->databaseImpl()->hostServices_ = nullptr;
}

TEST_F(HeaderRecord, The2018FormatWritesTheRowsOfThe2013Format) {
  fillDistinct(database.get());
  OpFiler of2013(KvDb::kFileFiler, KvDb::DwgVersion(31), database.get());
  OpFiler of2018(KvDb::kFileFiler, KvDb::DwgVersion(33), database.get());
  database->writeDwgHeader(of2013);
  database->writeDwgHeader(of2018);
  EXPECT_EQ(of2018.ops, of2013.ops);
  EXPECT_TRUE(of2018.values == of2013.values);
  // Both end with SHADOWPLANELOCATION.
  EXPECT_TRUE(
      of2018.values.back() ==
      KvRecordingDwgFiler::Value(database->databaseImpl()->header_.vars.SHADOWPLANELOCATION));
}

TEST_F(HeaderRecord, ReferenceCollectorsGetOnlyReferencesBeforeTheCameraRows) {
  fillDistinct(database.get());
  for (KvDb::FilerKind kind : {KvDb::kIdScanFiler, KvDb::kPurgeFiler}) {
    for (KvDb::DwgVersion v : kVersions) {
      SCOPED_TRACE(trace(kind, v));
      OpFiler filer(kind, v, database.get());
      database->writeDwgHeader(filer);
      size_t firstValue = filer.ops.size();
      for (size_t i = 0; i < filer.ops.size(); ++i)
        if (filer.ops[i] != HO && filer.ops[i] != HP) {
          firstValue = i;
          break;
        }
      int owners = 0;
      for (Op op : filer.ops)
        owners += op == HO;
      // Nine tables, the VX table in every version and the named objects dictionary.
      EXPECT_EQ(owners, 11);
      if (v <= KvDb::DwgVersion(25)) {
        EXPECT_EQ(firstValue, filer.ops.size());
      } else {
        // The camera rows follow in full, starting with CAMERADISPLAY.
        ASSERT_LT(firstValue, filer.ops.size());
        EXPECT_EQ(filer.ops[firstValue], B);
        EXPECT_EQ(filer.ops.size() - firstValue, 36u);
      }
    }
  }
}

namespace {
// The index of the first value that differs between the records of two states of a database.
template <class Change>
size_t positionOf(KvDbDatabase* db, KvDb::DwgVersion v, Change&& change) {
  OpFiler before(KvDb::kFileFiler, v, db);
  db->writeDwgHeader(before);
  change(db->databaseImpl()->header_);
  OpFiler after(KvDb::kFileFiler, v, db);
  db->writeDwgHeader(after);
  for (size_t i = 0; i < before.values.size(); ++i)
    if (!(before.values[i] == after.values[i])) return i;
  ADD_FAILURE() << "no difference";
  return 0;
}
}  // namespace

TEST_F(HeaderRecord, PackedFlagsAndLineweights) {
  const KvDb::DwgVersion v = KvDb::DwgVersion(33);
  KvDbHeaderVariables& h = database->databaseImpl()->header_;
  const size_t packed = positionOf(database.get(), v, [](auto& hv) { hv.vars.CELWEIGHT = 0; });
  const struct {
    int32_t weight;
    int64_t index;
    int32_t readBack;
  } cases[] = {{211, 23, 211}, {-1, 29, -1}, {-2, 30, -2}, {-3, 31, -3}, {17, 31, -3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.weight);
    h.vars.CELWEIGHT = c.weight;
    OpFiler filer(KvDb::kFileFiler, v, database.get());
    database->writeDwgHeader(filer);
    EXPECT_EQ(std::get<int64_t>(filer.values[packed]) & 0x1F, c.index);
    KvSmartPtr<KvDbDatabase> copy = newDatabase();
    filer.position = 0;
    copy->readDwgHeader(filer);
    EXPECT_EQ(copy->databaseImpl()->header_.vars.CELWEIGHT, c.readBack);
  }
  const struct {
    int64_t word;
    int32_t celweight;
    bool lwdisplay, xedit, extnames, pstylemode, olestartup;
    int32_t endcaps, joinstyle;
  } words[] = {
      {0, 0, true, true, false, false, false, 0, 0},
      {28, -1, true, true, false, false, false, 0, 0},
      {0x7FFF, -3, false, false, true, true, true, 3, 3},
      {(1 << 9) | (2 << 5) | (1 << 7), 0, false, true, false, false, false, 2, 1},
  };
  for (const auto& w : words) {
    SCOPED_TRACE(w.word);
    OpFiler filer(KvDb::kFileFiler, v, database.get());
    database->writeDwgHeader(filer);
    filer.values[packed] = w.word;
    KvSmartPtr<KvDbDatabase> copy = newDatabase();
    filer.position = 0;
    copy->readDwgHeader(filer);
    const KvDbHeader::Variables& r = copy->databaseImpl()->header_.vars;
    EXPECT_EQ(r.CELWEIGHT, w.celweight);
    EXPECT_EQ(r.LWDISPLAY, w.lwdisplay);
    EXPECT_EQ(r.XEDIT, w.xedit);
    EXPECT_EQ(r.EXTNAMES, w.extnames);
    EXPECT_EQ(r.PSTYLEMODE, w.pstylemode);
    EXPECT_EQ(r.OLESTARTUP, w.olestartup);
    EXPECT_EQ(r.ENDCAPS, w.endcaps);
    EXPECT_EQ(r.JOINSTYLE, w.joinstyle);
  }
  // LWDISPLAY and XEDIT on clear their bits.
  h.vars.LWDISPLAY = true, h.vars.XEDIT = true, h.vars.CELWEIGHT = 0;
  OpFiler filer(KvDb::kFileFiler, v, database.get());
  database->writeDwgHeader(filer);
  EXPECT_EQ(std::get<int64_t>(filer.values[packed]) & 0x600, 0);
}

TEST_F(HeaderRecord, XclipFramePlotStyleIdAndDates) {
  KvDbHeaderVariables& h = database->databaseImpl()->header_;
  for (KvDb::DwgVersion v :
       {KvDb::DwgVersion(24), KvDb::DwgVersion(27), KvDb::DwgVersion(29), KvDb::DwgVersion(33)}) {
    SCOPED_TRACE(int(v));
    h.vars.XCLIPFRAME = 2;
    const size_t at = positionOf(database.get(), v, [](auto& hv) { hv.vars.XCLIPFRAME = 1; });
    h.vars.XCLIPFRAME = 2;
    OpFiler filer(KvDb::kFileFiler, v, database.get());
    database->writeDwgHeader(filer);
    EXPECT_EQ(std::get<int64_t>(filer.values[at]), v >= KvDb::DwgVersion(29) ? 2 : 0);
    filer.values[at] = int64_t(int8_t(0xFF));
    KvSmartPtr<KvDbDatabase> copy = newDatabase();
    filer.position = 0;
    copy->readDwgHeader(filer);
    EXPECT_EQ(copy->databaseImpl()->header_.vars.XCLIPFRAME, -1);
  }

  const KvDb::DwgVersion v = KvDb::DwgVersion(33);
  const KvDbObjectId style = addDictionary();
  h.vars.CEPSNID = style;
  h.vars.CEPSNTYPE = 0;
  const size_t type = positionOf(database.get(), v, [](auto& hv) { hv.vars.CEPSNTYPE = 1; });
  for (int32_t t : {0, 1, 2, 3}) {
    SCOPED_TRACE(t);
    h.vars.CEPSNTYPE = t;
    OpFiler filer(KvDb::kFileFiler, v, database.get());
    database->writeDwgHeader(filer);
    EXPECT_EQ(filer.ops[type + 1], t == 3 ? HP : T);
    EXPECT_TRUE(filer.values[type + 1] ==
                (t == 3 ? KvRecordingDwgFiler::Value(style)
                        : KvRecordingDwgFiler::Value(h.vars.FINGERPRINTGUID)));
  }

  // The day number goes first, then the milliseconds, which a reader limits to one day.
  h.vars.TDUCREATE.setJulianDayAndMs(2451545, 0);
  const size_t ms = positionOf(database.get(), v,
                               [](auto& hv) { hv.vars.TDUCREATE.setJulianDayAndMs(2451545, 5); });
  OpFiler filer(KvDb::kFileFiler, v, database.get());
  database->writeDwgHeader(filer);
  EXPECT_TRUE(filer.values[ms - 1] == KvRecordingDwgFiler::Value(int64_t(2451545)));
  filer.values[ms] = int64_t(90000000);
  KvSmartPtr<KvDbDatabase> copy = newDatabase();
  filer.position = 0;
  copy->readDwgHeader(filer);
  EXPECT_EQ(copy->databaseImpl()->header_.vars.TDUCREATE.julianDay(), 2451545u);
  EXPECT_EQ(copy->databaseImpl()->header_.vars.TDUCREATE.msecPastMidnight(), 86399999u);
}

TEST_F(HeaderRecord, DictionaryRowsComeFromTheNamedObjectsDictionary) {
  KvDbHeaderVariables& h = database->databaseImpl()->header_;
  const KvDb::DwgVersion v = KvDb::DwgVersion(33);
  // Missing: null ids, and the record is still written whole.
  h.ids.groupDictionary = addDictionary();
  OpFiler missing(KvDb::kFileFiler, v, database.get());
  database->writeDwgHeader(missing);
  KvSmartPtr<KvDbDatabase> copy = newDatabase();
  missing.position = 0;
  copy->readDwgHeader(missing);
  EXPECT_TRUE(copy->databaseImpl()->header_.ids.groupDictionary.isNull());

  const KvDbObjectId named = addDictionary();
  h.ids.namedObjectsDictionary = named;
  const char16_t* keys[] = {u"ACAD_GROUP",        u"ACAD_MLINESTYLE",    u"ACAD_LAYOUT",
                            u"ACAD_PLOTSETTINGS", u"ACAD_PLOTSTYLENAME", u"ACAD_MATERIAL",
                            u"ACAD_COLOR",        u"ACAD_VISUALSTYLE"};
  std::vector<KvDbObjectId> entries;
  for (const char16_t* key : keys) {
    KvDbDictionaryPtr d = KvDbDictionary::createInstance();
    entries.push_back(openDictionary(named, KvDb::openForWriting)->store(KvString(key), d.get()));
  }
  OpFiler filer(KvDb::kFileFiler, v, database.get());
  database->writeDwgHeader(filer);
  copy = newDatabase();
  filer.position = 0;
  copy->readDwgHeader(filer);
  const KvDbHeader::DatabaseIds& r = copy->databaseImpl()->header_.ids;
  const KvDbObjectId read[] = {r.groupDictionary,         r.mlineStyleDictionary,
                               r.layoutDictionary,        r.plotSettingsDictionary,
                               r.plotStyleNameDictionary, r.materialDictionary,
                               r.colorDictionary,         r.visualStyleDictionary};
  for (size_t i = 0; i < entries.size(); ++i)
    EXPECT_EQ(read[i], entries[i]);
  EXPECT_EQ(r.namedObjectsDictionary, named);

  // Another class where the dictionary should be.
  KvSmartPtr<KvDbTestObject> other = KvDbTestObject::create();
  h.ids.namedObjectsDictionary = database->addObject(other.get());
  other = nullptr;
  OpFiler wrong(KvDb::kFileFiler, v, database.get());
  EXPECT_EQ(errorRaisedBy([&] { database->writeDwgHeader(wrong); }), eNotThatKindOfClass);
}

TEST_F(HeaderRecord, RowsRunInRecordOrderUnderNamedReleases) {
  const auto rows = kvdbDwgHeaderRows();
  ASSERT_FALSE(rows.empty());
  // The releases at which items come and go; any other bound is a number nobody named.
  const int32_t bounds[] = {KvDbDwgHeaderRow::kOldest, KvDb::kDwgAC1014, KvDb::kDwgAC1015,
                            KvDb::kDwgAC1018,          KvDb::kDwgAC1021, KvDb::kDwgAC1024,
                            KvDbDwgHeaderRow::kNewest};
  auto named = [&](int32_t v) {
    return std::find(std::begin(bounds), std::end(bounds), v) != std::end(bounds);
  };
  int previous = 0;
  for (const KvDbDwgHeaderRow& row : rows) {
    SCOPED_TRACE(std::to_string(row.row) + " " + row.name);
    // Every row of the record is there, in its order, and the items of a row are adjacent.
    EXPECT_TRUE(row.row == previous || row.row == previous + 1);
    previous = row.row;
    EXPECT_TRUE(named(row.after));
    EXPECT_TRUE(named(row.through));
    EXPECT_LT(row.after, row.through);
  }
  EXPECT_EQ(rows.front().row, 1);
  EXPECT_EQ(previous, 139);
}

TEST_F(HeaderRecord, AFileFilerGetsEveryItemItsVersionHoldsByItsEncoding) {
  // CEPSNTYPE 3 puts CEPSNID into the record; a file filer takes the handle seed and, up to the
  // 2000 format, the VX table: every row then goes by its versions alone.
  fillDistinct(database.get());
  for (KvDb::DwgVersion v : kVersions) {
    SCOPED_TRACE(int(v));
    // None of the record's colours has a name, so each goes as a plain colour does.
    OpFiler color(KvDb::kFileFiler, v, database.get());
    KvCmColor().writeDwg(color);
    std::vector<Op> expected;
    for (const KvDbDwgHeaderRow& row : kvdbDwgHeaderRows()) {
      if (!row.inVersion(v)) continue;
      using C = KvDbDwgHeaderCode;
      switch (row.code) {
        case C::C:
          expected.insert(expected.end(), color.ops.begin(), color.ops.end());
          break;
        case C::DT:
          expected.insert(expected.end(), {S32, S32});
          break;
        case C::B:
          expected.push_back(B);
          break;
        case C::I8:
          expected.push_back(I8);
          break;
        case C::U8:
          expected.push_back(U8);
          break;
        case C::S16:
          expected.push_back(S16);
          break;
        case C::S32:
          expected.push_back(S32);
          break;
        case C::S64:
          expected.push_back(S64);
          break;
        case C::D:
          expected.push_back(D);
          break;
        case C::T:
          expected.push_back(T);
          break;
        case C::H:
          expected.push_back(H);
          break;
        case C::P2:
          expected.push_back(P2);
          break;
        case C::P3:
          expected.push_back(P3);
          break;
        case C::HO:
          expected.push_back(HO);
          break;
        case C::HP:
          expected.push_back(HP);
          break;
      }
    }
    OpFiler filer(KvDb::kFileFiler, v, database.get());
    database->writeDwgHeader(filer);
    EXPECT_EQ(filer.ops, expected);
    KvSmartPtr<KvDbDatabase> copy = newDatabase();
    filer.position = 0;
    copy->readDwgHeader(filer);
    EXPECT_EQ(filer.position, filer.values.size());
  }
}

}  // namespace kvdbheaderrecordtest
