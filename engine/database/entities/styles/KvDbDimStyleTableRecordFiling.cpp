// What a dimension style record writes to and reads from DWG and DXF filers after the record
// base, and the resolver of the names a DXF record gives before the tables they name exist.
#include <memory>

#include "KvAuditInfo.h"
#include "KvCmColor.h"
#include "KvDbDatabase.h"
#include "KvDbDimStyleDxfLoadResolver.h"
#include "KvDbDimStyleTableRecord.h"
#include "KvDbDimStyleTableRecordImpl.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbFilerController.h"
#include "KvDbHostAppServices.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableImpl.h"
#include "KvDbTextOldFormat.h"
#include "KvError.h"
#include "KvMTextContentsCodePage.h"

namespace {

const KvChar kRecordMarker[] = u"AcDbDimStyleTableRecord";

// DWG and DXF layouts change at these version numbers (R2000, the R2007 fields, the R2010
// fields, and the Release 13 DXF layout).
constexpr int32_t kFirstR2000 = 22;
constexpr int32_t kFirstR2007 = 26;
constexpr int32_t kFirstR2010 = 28;
constexpr int32_t kFirstR13Dxf = 17;
// From R2007 files hold texts in Unicode.
constexpr int32_t kFirstR2007Text = 27;

// Host message numbers of the xref-dependent record report.
constexpr int32_t kMsgDuplicateRecordName = 669;
constexpr int32_t kMsgInvalid = 546;
constexpr int32_t kMsgRemoved = 565;

int32_t versionOf(const KvDbFiler& filer) { return int32_t(filer.dwgVersion()); }

KvDbDatabase* databaseOf(const KvDbFiler& filer, const KvDbObjectImpl* r) {
  return r->database_ ? r->database_ : filer.database();
}

KvString message(KvDbHostAppServices* host, int32_t id) {
  return host ? host->messageText(id) : KvString();
}

const KvDbDimVarSet& defaults() { return kvdbDefaultDimVarSet(); }

// --- DWG ----------------------------------------------------------------------------------------

// R13 and R14 keep eight flags in one byte, DIMTOL in the top bit.
uint8_t packedR14Flags(const KvDbDimVarSet& v) {
  uint8_t bits = 0;
  const uint8_t flags[] = {v.dimtofl, v.dimalt, v.dimse2, v.dimse1,
                           v.dimtoh,  v.dimtih, v.dimlim, v.dimtol};
  for (int i = 0; i < 8; ++i)
    if (flags[i]) bits = uint8_t(bits | (1u << i));
  return bits;
}

void unpackR14Flags(KvDbDimVarSet& v, uint8_t bits) {
  uint8_t* flags[] = {&v.dimtofl, &v.dimalt, &v.dimse2, &v.dimse1,
                      &v.dimtoh,  &v.dimtih, &v.dimlim, &v.dimtol};
  for (int i = 0; i < 8; ++i)
    *flags[i] = (bits >> i) & 1;
}

// DIMPOST and DIMAPOST as a file of the filer's version holds them: the older text form for the
// files before R2007. Other filers keep the stored texts, since nothing converts what they read
// back.
struct PostTexts {
  KvString dimpost, dimapost;
};

PostTexts postTexts(const KvDbFiler& filer, const KvDbDimVarSet& v, KvDbDatabase* database) {
  if (filer.filerKind() != KvDb::kFileFiler || versionOf(filer) >= kFirstR2007Text)
    return {v.dimpost, v.dimapost};
  return {KvString(kvdbTextToOldFormat(v.dimpost, database, v.dimtxsty)),
          KvString(kvdbTextToOldFormat(v.dimapost, database, v.dimtxsty))};
}

// The same for a DXF filer, which encodes wide text in the drawing's code page: the narrow text
// as the characters that encode back to exactly its bytes, else the stored text, which the
// filer escapes without loss.
PostTexts postTextsForDxf(const KvDbDxfFiler& filer, const KvDbDimVarSet& v,
                          KvDbDatabase* database) {
  PostTexts texts = postTexts(filer, v, database);
  if (!database || filer.filerKind() != KvDb::kFileFiler || versionOf(filer) >= kFirstR2007Text)
    return texts;
  const KvCodePage drawing = KvCodePage(database->fetchDWGCODEPAGE());
  PostTexts shown{v.dimpost, v.dimapost};
  if (!texts.dimpost.isEmpty()) kvMTextNarrowContentsForDxf(shown.dimpost, texts.dimpost, drawing);
  if (!texts.dimapost.isEmpty())
    kvMTextNarrowContentsForDxf(shown.dimapost, texts.dimapost, drawing);
  return shown;
}

void writeR14Layout(KvDbDwgFiler& f, const KvDbDimVarSet& v, const PostTexts& texts) {
  f.writeUInt8(packedR14Flags(v));
  f.writeBool(v.dimsah != 0);
  f.writeBool(v.dimtix != 0);
  f.writeBool(v.dimsoxd != 0);
  f.writeUInt8(uint8_t(v.dimaltd));
  f.writeUInt8(v.dimzin);
  f.writeBool(v.dimsd1 != 0);
  f.writeBool(v.dimsd2 != 0);
  f.writeUInt8(v.dimtolj);
  f.writeUInt8(uint8_t(v.dimjust));
  f.writeUInt8(uint8_t(v.dimfit()));
  f.writeBool(v.dimupt != 0);
  f.writeUInt8(v.dimtzin);
  f.writeUInt8(v.dimaltz);
  f.writeUInt8(v.dimalttz);
  f.writeUInt8(uint8_t(v.dimtad));
  f.writeInt16(int16_t(v.dimunit()));
  for (int16_t value : {v.dimaunit, v.dimdec, v.dimtdec, v.dimaltu, v.dimalttd})
    f.writeInt16(value);
  for (double value :
       {v.dimscale, v.dimasz, v.dimexo, v.dimdli, v.dimexe, v.dimrnd, v.dimdle, v.dimtp, v.dimtm,
        v.dimtxt, v.dimcen, v.dimtsz, v.dimaltf, v.dimlfac, v.dimtvp, v.dimtfac, v.dimgap})
    f.writeDouble(value);
  f.writeString(texts.dimpost);
  f.writeString(texts.dimapost);
  for (KvDbObjectId block : {v.dimblk, v.dimblk1, v.dimblk2})
    f.writeString(kvdbArrowBlockName(block));
  for (const KvCmColor* color : {&v.dimclrd, &v.dimclre, &v.dimclrt})
    f.writeInt16(color->indexValue());
}

// A negative index (an R14 "off" colour) reads as 0.
void readR14Color(KvDbDwgFiler& f, KvCmColor& color) {
  int16_t index = f.readInt16();
  if (index < 0) index = 0;
  color.setIndexColor(index);
}

void readR14Layout(KvDbDwgFiler& f, KvDbDimVarSet& v, KvDbDatabase* database) {
  unpackR14Flags(v, f.readUInt8());
  v.dimsah = f.readBool();
  v.dimtix = f.readBool();
  v.dimsoxd = f.readBool();
  v.dimaltd = f.readUInt8();
  v.dimzin = f.readUInt8();
  v.dimsd1 = f.readBool();
  v.dimsd2 = f.readBool();
  v.dimtolj = f.readUInt8();
  v.dimjust = f.readUInt8();
  v.setDimfit(f.readUInt8());
  v.dimupt = f.readBool();
  v.dimtzin = f.readUInt8();
  v.dimaltz = f.readUInt8();
  v.dimalttz = f.readUInt8();
  v.dimtad = f.readUInt8();
  v.setDimunit(f.readInt16());
  for (int16_t* value : {&v.dimaunit, &v.dimdec, &v.dimtdec, &v.dimaltu, &v.dimalttd})
    *value = f.readInt16();
  for (double* value : {&v.dimscale, &v.dimasz, &v.dimexo, &v.dimdli, &v.dimexe, &v.dimrnd,
                        &v.dimdle, &v.dimtp, &v.dimtm, &v.dimtxt, &v.dimcen, &v.dimtsz, &v.dimaltf,
                        &v.dimlfac, &v.dimtvp, &v.dimtfac, &v.dimgap})
    *value = f.readDouble();
  v.dimpost = f.readString();
  v.dimapost = f.readString();
  for (KvDbObjectId* block : {&v.dimblk, &v.dimblk1, &v.dimblk2}) {
    const KvString name = f.readString();
    if (!name.isEmpty()) *block = kvdbGetArrowBlock(database, name);
  }
  for (KvCmColor* color : {&v.dimclrd, &v.dimclre, &v.dimclrt})
    readR14Color(f, *color);
}

void writeR2000Layout(KvDbDwgFiler& f, const KvDbDimVarSet& v, int32_t version,
                      const PostTexts& texts) {
  f.writeString(texts.dimpost);
  f.writeString(texts.dimapost);
  for (double value :
       {v.dimscale, v.dimasz, v.dimexo, v.dimdli, v.dimexe, v.dimrnd, v.dimdle, v.dimtp, v.dimtm})
    f.writeDouble(value);
  if (version >= kFirstR2007) {
    f.writeDouble(v.dimfxl);
    f.writeDouble(v.dimjogang);
    f.writeInt16(v.dimtfill);
    v.dimtfillclr.writeDwg(f);
  }
  for (uint8_t flag : {v.dimtol, v.dimlim, v.dimtih, v.dimtoh, v.dimse1, v.dimse2})
    f.writeBool(flag != 0);
  f.writeInt16(v.dimtad);
  f.writeInt16(int16_t(v.dimzin));
  f.writeInt16(v.dimazin);
  if (version >= kFirstR2007) f.writeInt16(v.dimarcsym);
  for (double value : {v.dimtxt, v.dimcen, v.dimtsz, v.dimaltf, v.dimlfac, v.dimtvp, v.dimtfac,
                       v.dimgap, v.dimaltrnd})
    f.writeDouble(value);
  f.writeBool(v.dimalt != 0);
  f.writeInt16(v.dimaltd);
  f.writeBool(v.dimtofl != 0);
  f.writeBool(v.dimsah != 0);
  f.writeBool(v.dimtix != 0);
  f.writeBool(v.dimsoxd != 0);
  v.dimclrd.writeDwg(f);
  v.dimclre.writeDwg(f);
  v.dimclrt.writeDwg(f);
  for (int16_t value : {v.dimadec, v.dimdec, v.dimtdec, v.dimaltu, v.dimalttd, v.dimaunit,
                        v.dimfrac, v.dimlunit, v.dimdsep, v.dimtmove, v.dimjust})
    f.writeInt16(value);
  f.writeBool(v.dimsd1 != 0);
  f.writeBool(v.dimsd2 != 0);
  for (uint8_t value : {v.dimtolj, v.dimtzin, v.dimaltz, v.dimalttz})
    f.writeInt16(int16_t(value));
  f.writeBool(v.dimupt != 0);
  f.writeInt16(v.dimatfit);
  if (version >= kFirstR2007) f.writeBool(v.dimfxlon != 0);
  if (version >= kFirstR2010) {
    f.writeBool(v.dimtxtdirection != 0);
    f.writeDouble(v.dimaltmzf);
    f.writeString(v.dimaltmzs);
    f.writeDouble(v.dimmzf);
    f.writeString(v.dimmzs);
  }
  f.writeInt16(int16_t(v.dimlwd));
  f.writeInt16(int16_t(v.dimlwe));
}

void readR2000Layout(KvDbDwgFiler& f, KvDbDimVarSet& v, int32_t version) {
  v.dimpost = f.readString();
  v.dimapost = f.readString();
  for (double* value : {&v.dimscale, &v.dimasz, &v.dimexo, &v.dimdli, &v.dimexe, &v.dimrnd,
                        &v.dimdle, &v.dimtp, &v.dimtm})
    *value = f.readDouble();
  if (version >= kFirstR2007) {
    v.dimfxl = f.readDouble();
    v.dimjogang = f.readDouble();
    v.dimtfill = f.readInt16();
    v.dimtfillclr.readDwg(f);
  }
  for (uint8_t* flag : {&v.dimtol, &v.dimlim, &v.dimtih, &v.dimtoh, &v.dimse1, &v.dimse2})
    *flag = f.readBool();
  v.dimtad = f.readInt16();
  v.dimzin = uint8_t(f.readInt16());
  v.dimazin = f.readInt16();
  if (version >= kFirstR2007) v.dimarcsym = f.readInt16();
  for (double* value : {&v.dimtxt, &v.dimcen, &v.dimtsz, &v.dimaltf, &v.dimlfac, &v.dimtvp,
                        &v.dimtfac, &v.dimgap, &v.dimaltrnd})
    *value = f.readDouble();
  v.dimalt = f.readBool();
  v.dimaltd = f.readInt16();
  v.dimtofl = f.readBool();
  v.dimsah = f.readBool();
  v.dimtix = f.readBool();
  v.dimsoxd = f.readBool();
  v.dimclrd.readDwg(f);
  v.dimclre.readDwg(f);
  v.dimclrt.readDwg(f);
  for (int16_t* value : {&v.dimadec, &v.dimdec, &v.dimtdec, &v.dimaltu, &v.dimalttd, &v.dimaunit,
                         &v.dimfrac, &v.dimlunit, &v.dimdsep, &v.dimtmove, &v.dimjust})
    *value = f.readInt16();
  v.dimsd1 = f.readBool();
  v.dimsd2 = f.readBool();
  for (uint8_t* value : {&v.dimtolj, &v.dimtzin, &v.dimaltz, &v.dimalttz})
    *value = uint8_t(f.readInt16());
  v.dimupt = f.readBool();
  v.dimatfit = f.readInt16();
  if (version >= kFirstR2007) v.dimfxlon = f.readBool();
  if (version >= kFirstR2010) {
    v.dimtxtdirection = f.readBool();
    v.dimaltmzf = f.readDouble();
    v.dimaltmzs = f.readString();
    v.dimmzf = f.readDouble();
    v.dimmzs = f.readString();
  }
  v.dimlwd = f.readInt16();
  v.dimlwe = f.readInt16();
}

void writeCommonTail(KvDbDwgFiler& f, const KvDbDimVarSet& v, int32_t version) {
  f.writeBool(false);
  f.writeHardPointerRef(v.dimtxsty);
  if (version >= kFirstR2000)
    for (KvDbObjectId id : {v.dimldrblk, v.dimblk, v.dimblk1, v.dimblk2})
      f.writeHardPointerRef(id);
  if (version >= kFirstR2007)
    for (KvDbObjectId id : {v.dimltype, v.dimltex1, v.dimltex2})
      f.writeHardPointerRef(id);
}

void readCommonTail(KvDbDwgFiler& f, KvDbDimVarSet& v, int32_t version) {
  f.readBool();
  f.readSoftPointerRef(v.dimtxsty);
  if (version >= kFirstR2000)
    for (KvDbObjectId* id : {&v.dimldrblk, &v.dimblk, &v.dimblk1, &v.dimblk2})
      f.readSoftPointerRef(*id);
  if (version >= kFirstR2007)
    for (KvDbObjectId* id : {&v.dimltype, &v.dimltex1, &v.dimltex2})
      f.readSoftPointerRef(*id);
}

// A file's xref-dependent record: a drawing's own dimension styles never are.
void reportDependentRecord(KvDbFiler& filer, const KvDbDimStyleTableRecord* self,
                           const KvDbDimStyleTableRecordImpl* r) {
  KvAuditInfo* audit = filer.auditInfo();
  if (!audit) return;
  KvDbDatabase* database = databaseOf(filer, r);
  KvDbHostAppServices* host = database ? database->hostServices() : nullptr;
  audit->addErrorsFound(1);
  audit->addErrorsFixed(1);
  audit->printError(
      self, host ? host->formatMessageText(kMsgDuplicateRecordName, r->name_.c_str()) : KvString(),
      message(host, kMsgInvalid), message(host, kMsgRemoved));
}

// --- DXF ----------------------------------------------------------------------------------------

// A colour index outside 0..257 becomes ByLayer, reported to the audit or the host.
void readColorIndex(KvDbDxfFiler& filer, KvCmColor& color, const KvDbObject* self) {
  int16_t index = filer.readInt16();
  kvcmFixColorIndex(index, &filer, self);
  color.setIndexColor(index);
}

// The groups of the variables that Release 12 files already carry, the same in every version's
// record; any other code is left alone.
void readReleaseTwelveGroup(KvDbDxfFiler& filer, int code, KvDbDimVarSet& v,
                            const KvDbObject* self) {
  switch (code) {
    case 40:
      v.dimscale = filer.readDouble();
      break;
    case 41:
      v.dimasz = filer.readDouble();
      break;
    case 42:
      v.dimexo = filer.readDouble();
      break;
    case 43:
      v.dimdli = filer.readDouble();
      break;
    case 44:
      v.dimexe = filer.readDouble();
      break;
    case 45:
      v.dimrnd = filer.readDouble();
      break;
    case 46:
      v.dimdle = filer.readDouble();
      break;
    case 47:
      v.dimtp = filer.readDouble();
      break;
    case 48:
      v.dimtm = filer.readDouble();
      break;
    case 140:
      v.dimtxt = filer.readDouble();
      break;
    case 141:
      v.dimcen = filer.readDouble();
      break;
    case 142:
      v.dimtsz = filer.readDouble();
      break;
    case 143:
      v.dimaltf = filer.readDouble();
      break;
    case 144:
      v.dimlfac = filer.readDouble();
      break;
    case 145:
      v.dimtvp = filer.readDouble();
      break;
    case 146:
      v.dimtfac = filer.readDouble();
      break;
    case 147:
      v.dimgap = filer.readDouble();
      break;
    case 71:
      v.dimtol = filer.readInt16() != 0;
      break;
    case 72:
      v.dimlim = filer.readInt16() != 0;
      break;
    case 73:
      v.dimtih = filer.readInt16() != 0;
      break;
    case 74:
      v.dimtoh = filer.readInt16() != 0;
      break;
    case 75:
      v.dimse1 = filer.readInt16() != 0;
      break;
    case 76:
      v.dimse2 = filer.readInt16() != 0;
      break;
    case 170:
      v.dimalt = filer.readInt16() != 0;
      break;
    case 172:
      v.dimtofl = filer.readInt16() != 0;
      break;
    case 173:
      v.dimsah = filer.readInt16() != 0;
      break;
    case 174:
      v.dimtix = filer.readInt16() != 0;
      break;
    case 175:
      v.dimsoxd = filer.readInt16() != 0;
      break;
    case 77:
      v.dimtad = filer.readInt16();
      break;
    case 78:
      v.dimzin = uint8_t(filer.readInt16());
      break;
    case 171:
      v.dimaltd = filer.readInt16();
      break;
    case 176:
      readColorIndex(filer, v.dimclrd, self);
      break;
    case 177:
      readColorIndex(filer, v.dimclre, self);
      break;
    case 178:
      readColorIndex(filer, v.dimclrt, self);
      break;
    default:
      break;
  }
}

void writeText(KvDbDxfFiler& filer, int code, const KvString& text, bool always) {
  if (always || !text.isEmpty() || filer.includesDefaults()) filer.writeTagString(code, text);
}

void writeId(KvDbDxfFiler& filer, int code, KvDbObjectId id) {
  if (!id.isNull() || filer.includesDefaults()) filer.writeObjectId(code, id);
}

// Groups 40 to 48 and 140 to 147: always for Release 13 and 14, else when not default.
void writeDoubles(KvDbDxfFiler& filer, const KvDbDimVarSet& v, bool always,
                  std::initializer_list<std::pair<int, double KvDbDimVarSet::*>> groups) {
  const KvDbDimVarSet& d = defaults();
  for (const auto& [code, member] : groups) {
    if (always)
      filer.writeDouble(code, v.*member);
    else
      filer.writeDoubleIfNotDefault(code, v.*member, d.*member);
  }
}

const std::initializer_list<std::pair<int, double KvDbDimVarSet::*>> kFirstDoubles = {
    {40, &KvDbDimVarSet::dimscale}, {41, &KvDbDimVarSet::dimasz}, {42, &KvDbDimVarSet::dimexo},
    {43, &KvDbDimVarSet::dimdli},   {44, &KvDbDimVarSet::dimexe}, {45, &KvDbDimVarSet::dimrnd},
    {46, &KvDbDimVarSet::dimdle},   {47, &KvDbDimVarSet::dimtp},  {48, &KvDbDimVarSet::dimtm}};
const std::initializer_list<std::pair<int, double KvDbDimVarSet::*>> kSecondDoubles = {
    {140, &KvDbDimVarSet::dimtxt},  {141, &KvDbDimVarSet::dimcen},  {142, &KvDbDimVarSet::dimtsz},
    {143, &KvDbDimVarSet::dimaltf}, {144, &KvDbDimVarSet::dimlfac}, {145, &KvDbDimVarSet::dimtvp},
    {146, &KvDbDimVarSet::dimtfac}, {147, &KvDbDimVarSet::dimgap}};

// Groups 71 to 78 (DIMTAD and DIMZIN are values, the rest flags).
void writeSeventies(KvDbDxfFiler& filer, const KvDbDimVarSet& v, bool always) {
  const KvDbDimVarSet& d = defaults();
  const std::pair<int, uint8_t KvDbDimVarSet::*> flags[] = {
      {71, &KvDbDimVarSet::dimtol}, {72, &KvDbDimVarSet::dimlim}, {73, &KvDbDimVarSet::dimtih},
      {74, &KvDbDimVarSet::dimtoh}, {75, &KvDbDimVarSet::dimse1}, {76, &KvDbDimVarSet::dimse2}};
  for (const auto& [code, member] : flags) {
    if (always)
      filer.writeInt16(code, v.*member);
    else
      filer.writeInt16IfNotDefault(code, v.*member, d.*member);
  }
  if (always) {
    filer.writeInt16(77, v.dimtad);
    filer.writeInt16(78, v.dimzin);
  } else {
    filer.writeInt16IfNotDefault(77, v.dimtad, d.dimtad);
    filer.writeInt16IfNotDefault(78, v.dimzin, d.dimzin);
  }
}

// Groups 170 to 175 (DIMALTD is a value, the rest flags).
void writeOneSeventies(KvDbDxfFiler& filer, const KvDbDimVarSet& v, bool always) {
  const KvDbDimVarSet& d = defaults();
  const std::pair<int, uint8_t KvDbDimVarSet::*> flags[] = {{170, &KvDbDimVarSet::dimalt},
                                                            {172, &KvDbDimVarSet::dimtofl},
                                                            {173, &KvDbDimVarSet::dimsah},
                                                            {174, &KvDbDimVarSet::dimtix},
                                                            {175, &KvDbDimVarSet::dimsoxd}};
  auto flag = [&](int code, uint8_t KvDbDimVarSet::*member) {
    if (always)
      filer.writeInt16(code, v.*member);
    else
      filer.writeInt16IfNotDefault(code, v.*member, d.*member);
  };
  flag(flags[0].first, flags[0].second);
  if (always)
    filer.writeInt16(171, v.dimaltd);
  else
    filer.writeInt16IfNotDefault(171, v.dimaltd, d.dimaltd);
  for (size_t i = 1; i < std::size(flags); ++i)
    flag(flags[i].first, flags[i].second);
}

void writeBlockNames(KvDbDxfFiler& filer, const KvDbDimVarSet& v) {
  filer.writeString(5, kvdbArrowBlockName(v.dimblk));
  filer.writeString(6, kvdbArrowBlockName(v.dimblk1));
  filer.writeString(7, kvdbArrowBlockName(v.dimblk2));
}

void writeColors(KvDbDxfFiler& filer, const KvDbDimVarSet& v, bool always) {
  const std::pair<int, const KvCmColor*> colors[] = {
      {176, &v.dimclrd}, {177, &v.dimclre}, {178, &v.dimclrt}};
  for (const auto& [code, color] : colors)
    if (always || !color->followsBlock()) filer.writeInt16(code, color->indexValue());
}

// Names of blocks given before the block table exists, and whether group 340 came.
struct PendingNames {
  KvString blocks[3];
  bool textStyleRead = false;
  bool any() const { return !blocks[0].isEmpty() || !blocks[1].isEmpty() || !blocks[2].isEmpty(); }
};

void addResolver(KvDbDxfFiler& filer, KvDbObjectId record, const KvString& name,
                 int32_t textStyleMode, const PendingNames& pending) {
  KvDbFilerController* controller = filer.controller();
  if (!controller || !controller->asDxfLoader()) return;
  auto resolver = std::make_unique<DimStyleDxfLoadResolver>(
      record, textStyleMode, pending.blocks[0], pending.blocks[1], pending.blocks[2]);
  resolver->setRecordName(name);
  controller->addDxfLoadResolver(std::move(resolver));
}

}  // namespace

// --- DWG ----------------------------------------------------------------------------------------

void KvDbDimStyleTableRecord::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbSymbolTableRecord::writeDwgFields(filer);
  const KvDbDimVarSet& v = dimStyleImpl()->vars_;
  const int32_t version = versionOf(filer);
  const PostTexts texts = postTexts(filer, v, databaseOf(filer, dimStyleImpl()));
  if (version < kFirstR2000)
    writeR14Layout(filer, v, texts);
  else
    writeR2000Layout(filer, v, version, texts);
  writeCommonTail(filer, v, version);
}

void KvDbDimStyleTableRecord::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbSymbolTableRecord::readDwgFields(filer);
  KvDbDimStyleTableRecordImpl* r = dimStyleImpl();
  if (filer.filerKind() <= KvDb::kBagFiler) r->markChanged();
  // Read into a copy: a record cut short leaves the stored values as they were.
  KvDbDimVarSet v = r->vars_;
  const int32_t version = versionOf(filer);
  if (version < kFirstR2000)
    readR14Layout(filer, v, databaseOf(filer, r));
  else
    readR2000Layout(filer, v, version);
  readCommonTail(filer, v, version);
  r->vars_ = v;
  // The whole record is read first so that what follows it in the stream stays in step.
  if (filer.filerKind() == KvDb::kFileFiler && (r->flags_ & KvDbRecordFlags::kXrefDependent)) {
    reportDependentRecord(filer, this, r);
    setErased(true);
  }
}

// --- DXF ----------------------------------------------------------------------------------------

void KvDbDimStyleTableRecord::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbSymbolTableRecord::writeDxfFields(filer);
  const KvDbDimVarSet& v = dimStyleImpl()->vars_;
  const KvDbDimVarSet& d = defaults();
  const int32_t version = versionOf(filer);
  const bool old = version < kFirstR2000;
  const bool bag = filer.filerKind() == KvDb::kBagFiler;

  const PostTexts texts = postTextsForDxf(filer, v, databaseOf(filer, dimStyleImpl()));
  writeText(filer, 3, texts.dimpost, old);
  writeText(filer, 4, texts.dimapost, old);
  if (old || bag) writeBlockNames(filer, v);
  writeDoubles(filer, v, old, kFirstDoubles);
  if (!old && version >= kFirstR2007) {
    filer.writeDoubleIfNotDefault(49, v.dimfxl, d.dimfxl);
    filer.writeDoubleIfNotDefault(50, v.dimjogang, d.dimjogang);
    filer.writeInt16IfNotDefault(69, v.dimtfill, d.dimtfill);
    if (v.dimtfill != 0) filer.writeInt16(70, v.dimtfillclr.indexValue());
    filer.writeInt32IfNotDefault(90, v.dimarcsym, d.dimarcsym);
    filer.writeBoolIfNotDefault(290, v.dimfxlon != 0, d.dimfxlon != 0);
  }
  if (old) {
    writeDoubles(filer, v, true, kSecondDoubles);
    writeSeventies(filer, v, true);
    writeOneSeventies(filer, v, true);
    writeColors(filer, v, true);
  } else {
    writeSeventies(filer, v, false);
    filer.writeInt16IfNotDefault(79, v.dimazin, d.dimazin);
    writeDoubles(filer, v, false, kSecondDoubles);
    filer.writeDoubleIfNotDefault(148, v.dimaltrnd, d.dimaltrnd);
    writeOneSeventies(filer, v, false);
    writeColors(filer, v, bag);
  }
  filer.writeInt16IfNotDefault(179, v.dimadec, d.dimadec);

  if (old) {
    if (version >= kFirstR13Dxf) {
      filer.writeInt16(270, int16_t(v.dimunit()));
      filer.writeInt16(271, v.dimdec);
      filer.writeInt16(272, v.dimtdec);
      filer.writeInt16(273, v.dimaltu);
      filer.writeInt16(274, v.dimalttd);
      filer.writeObjectId(340, v.dimtxsty);
      filer.writeInt16(275, v.dimaunit);
      filer.writeInt8(280, int8_t(v.dimjust));
      filer.writeInt8(281, int8_t(v.dimsd1));
      filer.writeInt8(282, int8_t(v.dimsd2));
      filer.writeInt8(283, int8_t(v.dimtolj));
      filer.writeInt8(284, int8_t(v.dimtzin));
      filer.writeInt8(285, int8_t(v.dimaltz));
      filer.writeInt8(286, int8_t(v.dimalttz));
      if (v.dimfit() != 0) filer.writeInt8(287, int8_t(v.dimfit()));
      filer.writeInt8(288, int8_t(v.dimupt));
    }
    return;
  }
  if (bag) filer.writeInt16(270, int16_t(v.dimunit()));
  filer.writeInt16IfNotDefault(271, v.dimdec, d.dimdec);
  filer.writeInt16IfNotDefault(272, v.dimtdec, d.dimtdec);
  filer.writeInt16IfNotDefault(273, v.dimaltu, d.dimaltu);
  filer.writeInt16IfNotDefault(274, v.dimalttd, d.dimalttd);
  filer.writeInt16IfNotDefault(275, v.dimaunit, d.dimaunit);
  filer.writeInt16IfNotDefault(276, v.dimfrac, d.dimfrac);
  filer.writeInt16IfNotDefault(277, v.dimlunit, d.dimlunit);
  filer.writeInt16IfNotDefault(278, v.dimdsep, d.dimdsep);
  filer.writeInt16IfNotDefault(279, v.dimtmove, d.dimtmove);
  filer.writeInt8IfNotDefault(280, int8_t(v.dimjust), int8_t(d.dimjust));
  filer.writeInt8IfNotDefault(281, int8_t(v.dimsd1), int8_t(d.dimsd1));
  filer.writeInt8IfNotDefault(282, int8_t(v.dimsd2), int8_t(d.dimsd2));
  filer.writeInt8IfNotDefault(283, int8_t(v.dimtolj), int8_t(d.dimtolj));
  filer.writeInt8IfNotDefault(284, int8_t(v.dimtzin), int8_t(d.dimtzin));
  filer.writeInt8IfNotDefault(285, int8_t(v.dimaltz), int8_t(d.dimaltz));
  filer.writeInt8IfNotDefault(286, int8_t(v.dimalttz), int8_t(d.dimalttz));
  filer.writeInt8IfNotDefault(288, int8_t(v.dimupt), int8_t(d.dimupt));
  filer.writeInt8IfNotDefault(289, int8_t(v.dimatfit), int8_t(d.dimatfit));
  filer.writeObjectId(340, v.dimtxsty);
  writeId(filer, 341, v.dimldrblk);
  writeId(filer, 342, v.dimblk);
  writeId(filer, 343, v.dimblk1);
  writeId(filer, 344, v.dimblk2);
  filer.writeInt16IfNotDefault(371, int16_t(v.dimlwd), int16_t(d.dimlwd));
  filer.writeInt16IfNotDefault(372, int16_t(v.dimlwe), int16_t(d.dimlwe));
  if (version >= kFirstR2007) {
    writeId(filer, 345, v.dimltype);
    writeId(filer, 346, v.dimltex1);
    writeId(filer, 347, v.dimltex2);
  }
}

KvResult KvDbDimStyleTableRecord::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbSymbolTableRecord::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kRecordMarker))) return eOk;
  KvDbDimStyleTableRecordImpl* r = dimStyleImpl();
  r->markChanged();
  KvDbDatabase* database = databaseOf(filer, r);
  const bool blocksWait = !database || database->blockTableId().isNull();
  PendingNames pending;
  KvDbDimVarSet& v = r->vars_;

  while (!filer.atSubclassDataEnd()) {
    const int code = filer.nextGroupCode();
    switch (code) {
      case 2:
        r->assignName(filer.readStringValue());
        break;
      case 70:
        r->putFlagBits(uint8_t(filer.readInt16()));
        break;
      case 3:
        r->setDimpost(filer.readStringValue());
        break;
      case 4:
        r->setDimapost(filer.readStringValue());
        break;
      case 5:
      case 6:
      case 7: {
        const KvString name = filer.readStringValue();
        KvDbObjectId* ids[] = {&v.dimblk, &v.dimblk1, &v.dimblk2};
        // A block the table does not hold yet may come later in the file: its name waits for
        // the end of the load rather than being lost.
        const KvDbObjectId found = blocksWait ? KvDbObjectId() : kvdbFindArrowBlock(database, name);
        if (!found.isNull())
          *ids[code - 5] = found;
        else
          pending.blocks[code - 5] = name;
        break;
      }
      case 49:
        v.dimfxl = filer.readDouble();
        break;
      case 50:
        v.dimjogang = filer.readDouble();
        break;
      case 148:
        v.dimaltrnd = filer.readDouble();
        break;
      case 69:
        v.dimtfill = filer.readInt16();
        // Group 70 right after 69 starts the fill colour; anywhere else it is the flags.
        if (!filer.atSubclassDataEnd()) {
          const int next = filer.nextGroupCode();
          filer.pushBackItem();
          if (next == 70) v.dimtfillclr.readDxfGroups(filer, 8);
        }
        break;
      case 79:
        v.dimazin = filer.readInt16();
        break;
      case 179:
        v.dimadec = filer.readInt16();
        break;
      case 271:
        v.dimdec = filer.readInt16();
        break;
      case 272:
        v.dimtdec = filer.readInt16();
        break;
      case 273:
        v.dimaltu = filer.readInt16();
        break;
      case 274:
        v.dimalttd = filer.readInt16();
        break;
      case 275:
        v.dimaunit = filer.readInt16();
        break;
      case 276:
        v.dimfrac = filer.readInt16();
        break;
      case 277:
        v.dimlunit = filer.readInt16();
        break;
      case 278:
        v.dimdsep = filer.readInt16();
        break;
      case 279:
        v.dimtmove = filer.readInt16();
        break;
      case 371:
        v.dimlwd = filer.readInt16();
        break;
      case 372:
        v.dimlwe = filer.readInt16();
        break;
      case 90:
        v.dimarcsym = int16_t(filer.readInt32());
        break;
      case 270:
        v.setDimunit(filer.readInt16());
        break;
      case 287:
        v.setDimfit(filer.readUInt8());
        break;
      case 280:
        v.dimjust = filer.readUInt8();
        break;
      case 283:
        v.dimtolj = filer.readUInt8();
        break;
      case 284:
        v.dimtzin = filer.readUInt8();
        break;
      case 285:
        v.dimaltz = filer.readUInt8();
        break;
      case 286:
        v.dimalttz = filer.readUInt8();
        break;
      case 289:
        v.dimatfit = filer.readUInt8();
        break;
      case 281:
        v.dimsd1 = filer.readUInt8() != 0;
        break;
      case 282:
        v.dimsd2 = filer.readUInt8() != 0;
        break;
      case 288:
        v.dimupt = filer.readUInt8() != 0;
        break;
      case 290:
        v.dimfxlon = filer.readBool();
        break;
      case 340:
        filer.readObjectId(v.dimtxsty);
        pending.textStyleRead = true;
        break;
      case 341:
        filer.readObjectId(v.dimldrblk);
        break;
      case 342:
        filer.readObjectId(v.dimblk);
        break;
      case 343:
        filer.readObjectId(v.dimblk1);
        break;
      case 344:
        filer.readObjectId(v.dimblk2);
        break;
      case 345:
        filer.readObjectId(v.dimltype);
        break;
      case 346:
        filer.readObjectId(v.dimltex1);
        break;
      case 347:
        filer.readObjectId(v.dimltex2);
        break;
      default:
        readReleaseTwelveGroup(filer, code, v, this);
        break;
    }
  }
  if (!pending.textStyleRead || pending.any())
    addResolver(filer, r->id_, r->name_, pending.textStyleRead ? 0 : 1, pending);
  return eOk;
}

void KvDbDimStyleTableRecord::writeR12DxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbSymbolTableRecord::writeR12DxfFields(filer);
  const KvDbDimVarSet& v = dimStyleImpl()->vars_;
  const PostTexts texts = postTextsForDxf(filer, v, databaseOf(filer, dimStyleImpl()));
  filer.writeTagString(3, texts.dimpost);
  filer.writeTagString(4, texts.dimapost);
  writeBlockNames(filer, v);
  writeDoubles(filer, v, true, kFirstDoubles);
  writeDoubles(filer, v, true, kSecondDoubles);
  writeSeventies(filer, v, true);
  writeOneSeventies(filer, v, true);
  writeColors(filer, v, true);
}

KvResult KvDbDimStyleTableRecord::readR12DxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  KvDbDimStyleTableRecordImpl* r = dimStyleImpl();
  KvDbDimVarSet& v = r->vars_;
  PendingNames pending;
  while (!filer.atEndOfObject() && !filer.atExtendedData()) {
    const int code = filer.nextGroupCode();
    switch (code) {
      case 2:
        r->assignName(filer.readStringValue());
        break;
      case 70:
        r->putFlagBits(uint8_t(filer.readInt16()));
        break;
      case 3:
        r->setDimpost(filer.readStringValue());
        break;
      case 4:
        r->setDimapost(filer.readStringValue());
        break;
      case 5:
      case 6:
      case 7:
        pending.blocks[code - 5] = filer.readStringValue();
        break;
      default:
        readReleaseTwelveGroup(filer, code, v, this);
        break;
    }
  }
  addResolver(filer, r->id_, r->name_, 2, pending);
  return eOk;
}

// --- deferred names -----------------------------------------------------------------------------

namespace {

// A Release 12 record whose name the table already held was merged into that record and erased:
// the names it gave belong to the record of its name.
KvDbObjectId recordNamed(KvDbDatabase* database, const KvString& name) {
  if (!database || database->dimStyleTableId().isNull()) return KvDbObjectId();
  const KvDbSymbolTablePtr table =
      KvDbSymbolTable::cast(database->dimStyleTableId().openOrThrow().get());
  return table->fetchRecordId(name);
}

}  // namespace

void DimStyleDxfLoadResolver::resolve(KvDbDatabase* loaded) {
  if (record_.isNull()) return;
  const KvDbObjectId target = record_.objectErased() ? recordNamed(loaded, recordName_) : record_;
  if (target.isNull()) return;
  const KvDbObjectPtr object = target.openOrThrow(KvDb::openForWriting);
  const KvDbDimStyleTableRecordPtr record = KvDbDimStyleTableRecord::query(object.get());
  if (!record)
    throw KvError_NotThatKindOfClass(object->dynamicClass(),
                                     KvDbDimStyleTableRecord::staticClass());
  KvDbDimStyleTableRecordImpl* r = record->dimStyleImpl();
  KvDbDatabase* database = r->database_;
  if (database && textStyleMode_ == kFirstTextStyle) {
    r->vars_.dimtxsty = kvdbFirstTextStyleId(database);
  } else if (database && textStyleMode_ == kCurrentTextStyle) {
    r->vars_.dimtxsty = database->fetchTEXTSTYLE();
  }
  KvDbObjectId* ids[] = {&r->vars_.dimblk, &r->vars_.dimblk1, &r->vars_.dimblk2};
  for (int i = 0; i < 3; ++i)
    if (!blocks_[i].isEmpty()) *ids[i] = kvdbGetArrowBlock(database, blocks_[i]);
}

KvDbObjectId kvdbFirstTextStyleId(KvDbDatabase* database) {
  if (!database) return KvDbObjectId();
  const KvDbObjectId tableId = database->textStyleTableId();
  KvDbObjectPtr object;
  if (tableId.isNull() || tableId.openCore(object, KvDb::openForReading) != eOk)
    return KvDbObjectId();
  const KvDbSymbolTablePtr table = KvDbSymbolTable::query(object.get());
  if (!table) return KvDbObjectId();
  for (const KvDbObjectId& id : table->tableImpl()->items_)
    if (!id.isNull()) return id;
  return KvDbObjectId();
}
