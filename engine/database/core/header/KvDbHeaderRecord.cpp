// The header-variables record of DWG files of Release 13 and later. Writer and reader walk the
// same rows under the same version conditions; a row's number in the comments is its place in
// the record.
#include <algorithm>

#include "KvDbDatabase.h"
#include "KvDbDatabaseDictionaries.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbDwgFiler.h"
#include "KvDbHostAppServices.h"
#include "KvDbLayerTableRecordImpl.h"
#include "KvDbLineWeight.h"
#include "KvDbNameChecks.h"
#include "KvDbObjectContext.h"
#include "KvDbRegAppTable.h"
#include "KvDbSymbolTableImpl.h"
#include "KvDbSymbolTableRecord.h"
#include "KvError.h"
#include "KvRxSystemServices.h"

namespace {

// The last millisecond of a day; files may carry larger values.
constexpr uint32_t kLastMsOfDay = 86399999;

// Bits of the packed flags word.
constexpr int32_t kLineWeightMask = 0x1F;
constexpr int32_t kEndCapsShift = 5;
constexpr int32_t kJoinStyleShift = 7;
constexpr int32_t kNoLwDisplay = 1 << 9;
constexpr int32_t kNoXEdit = 1 << 10;
constexpr int32_t kExtNames = 1 << 11;
constexpr int32_t kPStyleMode = 1 << 13;
constexpr int32_t kOleStartup = 1 << 14;

// A CEPSNTYPE of this value is followed by the plot style name id.
constexpr int32_t kPlotStyleById = 3;

void writeDate(KvDbDwgFiler& f, const KvTimeStamp& date) {
  f.writeInt32(int32_t(date.julianDay()));
  f.writeInt32(int32_t(date.msecPastMidnight()));
}

KvTimeStamp readDate(KvDbDwgFiler& f) {
  const uint32_t day = uint32_t(f.readInt32());
  const uint32_t ms = uint32_t(f.readInt32());
  KvTimeStamp date;
  date.setJulianDayAndMs(day, std::min(ms, kLastMsOfDay));
  return date;
}

KvCmColor readColor(KvDbDwgFiler& f) {
  KvCmColor c;
  c.readDwg(f);
  return c;
}

// The record files its vectors as points.
KvGePoint3d asPoint(const KvGeVector3d& v) { return KvGePoint3d(v.x, v.y, v.z); }

void readHp(KvDbDwgFiler& f, KvDbObjectId& id) { f.readSoftPointerRef(id); }

// The application-held settings that Release 13 and 14 headers carry; a database without host
// services writes the hosts' defaults.
struct HostSettings {
  bool attreq = true, attdia = false, blipmode = false, delobj = true;
  int16_t coords = 1, dragmode = 2, osmode = 37, pickstyle = 1;
};

HostSettings hostSettingsOf(const KvDbHostAppServices* host) {
  HostSettings s;
  if (!host) return s;
  s.attreq = host->fetchATTREQ();
  s.attdia = host->fetchATTDIA();
  s.blipmode = host->fetchBLIPMODE();
  s.delobj = host->fetchDELOBJ();
  s.coords = host->fetchCOORDS();
  s.dragmode = host->fetchDRAGMODE();
  s.osmode = host->fetchOSMODE();
  s.pickstyle = host->fetchPICKSTYLE();
  return s;
}

int32_t packFlags(const KvDbHeader::Variables& h) {
  int32_t word = kvdbLineWeightIndex(h.CELWEIGHT) & kLineWeightMask;
  word |= (h.ENDCAPS & 3) << kEndCapsShift;
  word |= (h.JOINSTYLE & 3) << kJoinStyleShift;
  if (!h.LWDISPLAY) word |= kNoLwDisplay;
  if (!h.XEDIT) word |= kNoXEdit;
  if (h.EXTNAMES) word |= kExtNames;
  if (h.PSTYLEMODE) word |= kPStyleMode;
  if (h.OLESTARTUP) word |= kOleStartup;
  return word;
}

void unpackFlags(KvDbHeader::Variables& h, int32_t word) {
  h.CELWEIGHT = kvdbLineWeightFromIndex(word & kLineWeightMask);
  h.ENDCAPS = (word >> kEndCapsShift) & 3;
  h.JOINSTYLE = (word >> kJoinStyleShift) & 3;
  h.LWDISPLAY = !(word & kNoLwDisplay);
  h.XEDIT = !(word & kNoXEdit);
  h.EXTNAMES = (word & kExtNames) != 0;
  h.PSTYLEMODE = (word & kPStyleMode) != 0;
  h.OLESTARTUP = (word & kOleStartup) != 0;
}

// The entries of the named objects dictionary that the record names. A dictionary that is
// missing or does not open leaves them null rather than failing the whole record.
struct NamedEntries {
  KvDbObjectId group, mlineStyle, layout, plotSettings, plotStyleName, material, color, visualStyle;
};

NamedEntries namedEntriesOf(const KvDbObjectId& namedObjects) {
  NamedEntries e;
  const KvDbObjectPtr object = namedObjects.open(KvDb::openForReading);
  if (!object) return e;
  const KvSmartPtr<KvDbDictionary> dictionary = KvDbDictionary::cast(object.get());
  if (!dictionary)
    throw KvError_NotThatKindOfClass(object->dynamicClass(), KvDbDictionary::staticClass());
  e.group = dictionary->idFor(KvString(KvDbWellKnownDictionaries::kGroup.key));
  e.mlineStyle = dictionary->idFor(KvString(KvDbWellKnownDictionaries::kMlineStyle.key));
  e.layout = dictionary->idFor(KvString(KvDbWellKnownDictionaries::kLayout.key));
  e.plotSettings = dictionary->idFor(KvString(KvDbWellKnownDictionaries::kPlotSettings.key));
  e.plotStyleName = dictionary->idFor(KvString(KvDbWellKnownDictionaries::kPlotStyleName.key));
  e.material = dictionary->idFor(KvString(KvDbWellKnownDictionaries::kMaterial.key));
  e.color = dictionary->idFor(KvString(KvDbWellKnownDictionaries::kColor.key));
  e.visualStyle = dictionary->idFor(KvString(KvDbWellKnownDictionaries::kVisualStyle.key));
  return e;
}

// The fourteen dictionary ids that undo records carry after the record, in their order.
template <class Call>
void forEachUndoId(KvDbHeader::DatabaseIds& ids, Call&& call) {
  KvDbObjectId* const order[14] = {&ids.layoutDictionary,
                                   &ids.plotSettingsDictionary,
                                   &ids.colorDictionary,
                                   &ids.materialDictionary,
                                   &ids.visualStyleDictionary,
                                   &ids.tableStyleDictionary,
                                   &ids.mleaderStyleDictionary,
                                   &ids.plotStyleNameDictionary,
                                   &ids.scaleListDictionary,
                                   &ids.detailViewStyleDictionary,
                                   &ids.sectionViewStyleDictionary,
                                   &ids.furtherDictionary,
                                   &ids.mlineStyleDictionary,
                                   &ids.groupDictionary};
  for (KvDbObjectId* id : order)
    call(*id);
}

// --- reference tails ----------------------------------------------------------------------------

// Purge and wblock filers learn through these that the drawing itself needs the objects.
void keep(KvDbDwgFiler& f, const KvDbObjectId& id) {
  if (!id.isNull()) f.addReference(id, KvDb::kHardPointerReference);
}

// The dictionary behind the id; null when there is none or it does not open. Another class
// raises KvError_NotThatKindOfClass, so that a damaged drawing is not purged on a guess.
KvSmartPtr<KvDbDictionary> openDictionary(const KvDbObjectId& id) {
  KvDbObjectPtr object;
  if (id.isNull() || id.openCore(object, KvDb::openForReading) != eOk) return {};
  KvSmartPtr<KvDbDictionary> dictionary = KvDbDictionary::castByBuiltinClass(object.get());
  if (!dictionary)
    throw KvError_NotThatKindOfClass(object->dynamicClass(), KvDbDictionary::staticClass());
  return dictionary;
}

// A style dictionary with its current style and its "Standard" entry (when that differs).
void keepStyles(KvDbDwgFiler& f, const KvDbObjectId& dictionaryId, const KvDbObjectId& current,
                bool keepDictionary) {
  const KvSmartPtr<KvDbDictionary> styles = openDictionary(dictionaryId);
  if (!styles) return;
  if (keepDictionary) keep(f, dictionaryId);
  keep(f, current);
  const KvDbObjectId standard = styles->idFor(KvString(u"Standard"));
  if (standard != current) keep(f, standard);
}

// The visual styles a drawing may not lose, in the order they are reported.
constexpr const KvChar* kKeptVisualStyles[] = {u"Flat",
                                               u"FlatWithEdges",
                                               u"Gouraud",
                                               u"GouraudWithEdges",
                                               u"2dWireframe",
                                               u"Wireframe",
                                               u"Hidden",
                                               u"Basic",
                                               u"Realistic",
                                               u"Conceptual",
                                               u"Dim",
                                               u"Brighten",
                                               u"Thicken",
                                               u"Linepattern",
                                               u"Facepattern",
                                               u"ColorChange",
                                               u"JitterOff",
                                               u"OverhangOff",
                                               u"EdgeColorOff",
                                               u"Shades of Gray",
                                               u"Sketchy",
                                               u"X-Ray",
                                               u"Shaded with edges",
                                               u"Shaded"};

void addPurgeReferences(KvDbDatabase& db, KvDbDwgFiler& f) {
  const KvDbHeader::Variables& h = db.databaseImpl()->header_.vars;
  keep(f, db.globalMaterialId());
  keep(f, db.byBlockMaterialId());
  keep(f, db.byLayerMaterialId());
  keep(f, db.acadRegAppId());
  // Without a named objects dictionary there are no well-known dictionaries to keep.
  const bool hasNamedObjects = openDictionary(db.namedObjectsDictionaryId()) != nullptr;
  if (hasNamedObjects) {
    keepStyles(f, db.mlineStyleDictionaryId(false), h.CMLSTYLE, false);
    const KvDbObjectId scaleList = db.scaleListDictionaryId(false);
    if (openDictionary(scaleList)) {
      keep(f, scaleList);
      // Viewports keep no annotation scale of their own here, so the current scale of every
      // space is the model-space one, which is reported once.
      if (const KvSmartPtr<KvDbObjectContext> scale = db.storedAnnotationScale())
        keep(f, scale->uniqueIdentifier());
    }
    keepStyles(f, db.tableStyleDictionaryId(false), h.CTABLESTYLE, true);
    keepStyles(f, db.mleaderStyleDictionaryId(false), h.CMLEADERSTYLE, true);
    for (const auto& [dictionaryId, current] :
         {std::pair{db.detailViewStyleDictionaryId(false), h.CVIEWDETAILSTYLE},
          std::pair{db.sectionViewStyleDictionaryId(false), h.CVIEWSECTIONSTYLE}}) {
      if (!openDictionary(dictionaryId)) continue;
      keep(f, dictionaryId);
      keep(f, current);
    }
  }
  KvDbObjectPtr object;
  const KvDbObjectId viewports = db.viewportTableId();
  if (!viewports.isNull() && viewports.openCore(object, KvDb::openForReading) == eOk) {
    const KvDbSymbolTablePtr table = KvDbSymbolTable::query(object.get());
    if (!table)
      throw KvError_NotThatKindOfClass(object->dynamicClass(), KvDbSymbolTable::staticClass());
    const KvString active(u"*Active");
    for (auto it = table->newIterator(); !it->done(); it->step()) {
      const KvDbSymbolTableRecordPtr record = it->openRecord();
      if (record && record->fetchName().compareCodeUnits(active) == 0) keep(f, it->recordId());
    }
  }
  if (!hasNamedObjects) return;
  if (const KvSmartPtr<KvDbDictionary> styles = openDictionary(db.visualStyleDictionaryId(false)))
    for (const KvChar* name : kKeptVisualStyles)
      keep(f, styles->idFor(KvString(name)));
}

void addWblockReferences(KvDbDatabase& db, KvDbDwgFiler& f) {
  keep(f, db.acadRegAppId());
  keep(f, kvdbZeroLayerId(&db));
  keep(f, kvdbDefaultTextStyleId(&db));
  keep(f, kvdbDefaultDimStyleId(&db));
}

}  // namespace

// --- defaults -----------------------------------------------------------------------------------

void KvDbDatabaseImpl::setHeaderDefaults(int32_t measurement) {
  KvRxSystemServices* services = kvrxSystemServices();
  header_.setDefaults(measurement, (services ? services->newGuid() : kvrxNewGuid()).toString(2));
}

KvDbHandle KvDbDatabase::nextHandleSeed() const {
  // Handles a save took back are given again first (kvdbReclaimSaveHandles).
  if (dbImpl_->reclaiming() && !(dbImpl_->reclaimNext_ < dbImpl_->header_.handseed))
    return dbImpl_->reclaimNext_;
  return std::max(dbImpl_->handleTree_->nextFreeHandle(), dbImpl_->header_.handseed);
}

KvDbObjectId KvDbDatabase::modelSpaceBlockId() const {
  return dbImpl_->header_.ids.modelSpaceBlock;
}

KvDbObjectId KvDbDatabase::paperSpaceBlockId() const {
  return dbImpl_->header_.ids.paperSpaceBlock;
}

// --- writing ------------------------------------------------------------------------------------

void KvDbDatabase::writeDwgHeader(KvDbDwgFiler& f) {
  KvDbHeaderVariables& hv = dbImpl_->header_;
  KvDbHeader::Variables& h = hv.vars;
  KvDbHeader::DimensionVariables& d = hv.dim;
  KvDbHeader::DatabaseIds& ids = hv.ids;
  KvDbHeader::DwgOnlyFields& dwg = hv.dwg;
  const int32_t v = int32_t(f.dwgVersion());
  const KvDb::FilerKind kind = f.filerKind();
  // Id and purge filers only collect references: every value row before the camera rows goes.
  const bool refsOnly = kind == KvDb::kIdScanFiler || kind == KvDb::kPurgeFiler;
  const bool values = !refsOnly;
  const HostSettings host = hostSettingsOf(dbImpl_->hostServices_);

  if (values) {
    if (v > 29) f.writeInt64(int64_t(h.REQUIREDVERSIONS));  // 1
    for (double r : {dwg.reservedReal1, dwg.reservedReal2, dwg.reservedReal3, dwg.reservedReal4})
      f.writeDouble(r);  // 2
    for (const KvString* t :
         {&dwg.reservedText1, &dwg.reservedText2, &dwg.reservedText3, &dwg.reservedText4})
      f.writeString(*t);             // 3
    f.writeInt32(dwg.reservedInt1);  // 4
    f.writeInt32(dwg.reservedInt2);
    if (v <= 21) f.writeInt16(dwg.reservedShort);  // 5
  }
  if (v <= 23) f.writeHardPointerRef(ids.currentViewportEntity);  // 6
  if (values) {
    f.writeBool(h.DIMASO);  // 7
    f.writeBool(h.DIMSHO);
    if (v <= 21) f.writeBool(false);  // 8
    for (bool b :
         {h.PLINEGEN, h.ORTHOMODE, h.REGENMODE, h.FILLMODE, h.QTEXTMODE, h.PSLTSCALE, h.LIMCHECK})
      f.writeBool(b);                         // 9
    if (v <= 21) f.writeBool(host.blipmode);  // 10
    if (v > 23) f.writeBool(false);           // 11
    for (bool b : {h.USRTIMER, h.SKPOLY, h.ANGDIR, h.SPLFRAME})
      f.writeBool(b);  // 12
    if (v <= 21) {
      f.writeBool(host.attreq);  // 13
      f.writeBool(host.attdia);
    }
    f.writeBool(h.MIRRTEXT);  // 14
    f.writeBool(h.WORLDVIEW);
    if (v <= 21) f.writeBool(false);  // 15
    for (bool b : {h.TILEMODE, h.PLIMCHECK, h.VISRETAIN})
      f.writeBool(b);                       // 16
    if (v <= 21) f.writeBool(host.delobj);  // 17
    f.writeBool(h.DISPSILH);                // 18
    f.writeBool(h.PELLIPSE);
    f.writeInt16(h.PROXYGRAPHICS);             // 19
    if (v <= 21) f.writeInt16(host.dragmode);  // 20
    for (int16_t s : {h.TREEDEPTH, h.LUNITS, h.LUPREC, h.AUNITS, h.AUPREC})
      f.writeInt16(s);                          // 21
    if (v <= 21) f.writeInt16(host.osmode);     // 22
    f.writeInt16(h.ATTMODE);                    // 23
    if (v <= 21) f.writeInt16(host.coords);     // 24
    f.writeInt16(h.PDMODE);                     // 25
    if (v <= 21) f.writeInt16(host.pickstyle);  // 26
    if (v > 23)
      for (int i = 0; i < 3; ++i)
        f.writeInt32(0);  // 27
    for (int16_t s :
         {h.USERI1, h.USERI2, h.USERI3, h.USERI4, h.USERI5, h.SPLINESEGS, h.SURFU, h.SURFV,
          h.SURFTYPE, h.SURFTAB1, h.SURFTAB2, h.SPLINETYPE, h.SHADEDGE, h.SHADEDIF, h.UNITMODE,
          h.MAXACTVP, int16_t(h.ISOLINES), h.CMLJUST, int16_t(h.TEXTQLTY)})
      f.writeInt16(s);  // 28
    for (double r :
         {h.LTSCALE,  h.TEXTSIZE, h.TRACEWID, h.SKETCHINC, h.FILLETRAD, h.THICKNESS, h.ANGBASE,
          h.PDSIZE,   h.PLINEWID, h.USERR1,   h.USERR2,    h.USERR3,    h.USERR4,    h.USERR5,
          h.CHAMFERA, h.CHAMFERB, h.CHAMFERC, h.CHAMFERD,  h.FACETRES,  h.CMLSCALE,  h.CELTSCALE})
      f.writeDouble(r);         // 29
    f.writeString(h.MENUNAME);  // 30
    writeDate(f, h.TDUCREATE);  // 31
    writeDate(f, h.TDUUPDATE);
    if (v > 23)
      for (int i = 0; i < 3; ++i)
        f.writeInt32(0);      // 32
    writeDate(f, h.TDINDWG);  // 33
    writeDate(f, h.TDUSRTIMER);
    h.CECOLOR.writeDwg(f);                                          // 34
    if (kind == KvDb::kFileFiler) f.writeHandle(nextHandleSeed());  // 35
  }
  f.writeHardPointerRef(h.CLAYER);  // 36
  f.writeHardPointerRef(h.TEXTSTYLE);
  f.writeHardPointerRef(h.CELTYPE);
  if (v > 25) f.writeHardPointerRef(h.CMATERIAL);  // 37
  f.writeHardPointerRef(h.DIMSTYLE);               // 38
  f.writeHardPointerRef(h.CMLSTYLE);
  if (values) {
    if (v > 21) f.writeDouble(h.PSVPSCALE);  // 39
    f.writePoint3d(h.PINSBASE);              // 40
    f.writePoint3d(h.PEXTMIN);
    f.writePoint3d(h.PEXTMAX);
    f.writePoint2d(h.PLIMMIN);  // 41
    f.writePoint2d(h.PLIMMAX);
    f.writeDouble(h.PELEVATION);  // 42
    f.writePoint3d(h.PUCSORG);    // 43
    f.writePoint3d(asPoint(h.PUCSXDIR));
    f.writePoint3d(asPoint(h.PUCSYDIR));
  }
  f.writeHardPointerRef(h.PUCSNAME);                    // 44
  if (v > 21) f.writeHardPointerRef(h.PUCSORTHOREF);    // 45
  if (values && v > 21) f.writeInt16(h.PUCSORTHOVIEW);  // 46
  if (v > 21) f.writeHardPointerRef(h.PUCSBASE);        // 47
  if (values) {
    if (v > 21)
      for (const KvGePoint3d& p : {h.PUCSORGTOP, h.PUCSORGBOTTOM, h.PUCSORGLEFT, h.PUCSORGRIGHT,
                                   h.PUCSORGFRONT, h.PUCSORGBACK})
        f.writePoint3d(p);      // 48
    f.writePoint3d(h.INSBASE);  // 49
    f.writePoint3d(h.EXTMIN);
    f.writePoint3d(h.EXTMAX);
    f.writePoint2d(h.LIMMIN);  // 50
    f.writePoint2d(h.LIMMAX);
    f.writeDouble(h.ELEVATION);  // 51
    f.writePoint3d(h.UCSORG);    // 52
    f.writePoint3d(asPoint(h.UCSXDIR));
    f.writePoint3d(asPoint(h.UCSYDIR));
  }
  f.writeHardPointerRef(h.UCSNAME);                    // 53
  if (v > 21) f.writeHardPointerRef(h.UCSORTHOREF);    // 54
  if (values && v > 21) f.writeInt16(h.UCSORTHOVIEW);  // 55
  if (v > 21) f.writeHardPointerRef(h.UCSBASE);        // 56
  if (values) {
    if (v > 21) {
      for (const KvGePoint3d& p :
           {h.UCSORGTOP, h.UCSORGBOTTOM, h.UCSORGLEFT, h.UCSORGRIGHT, h.UCSORGFRONT, h.UCSORGBACK})
        f.writePoint3d(p);       // 57
      f.writeString(d.dimpost);  // 58
      f.writeString(d.dimapost);
    } else {
      for (bool b : {d.dimtol, d.dimlim, d.dimtih, d.dimtoh, d.dimse1, d.dimse2, d.dimalt,
                     d.dimtofl, d.dimsah, d.dimtix, d.dimsoxd})
        f.writeBool(b);                  // 59
      f.writeUInt8(uint8_t(d.dimaltd));  // 60
      f.writeUInt8(d.dimzin);
      f.writeBool(d.dimsd1);  // 61
      f.writeBool(d.dimsd2);
      f.writeUInt8(d.dimtolj);  // 62
      f.writeUInt8(uint8_t(d.dimjust));
      f.writeUInt8(uint8_t(d.dimfit()));  // 63
      f.writeBool(d.dimupt);              // 64
      for (uint8_t u : {d.dimtzin, d.dimaltz, d.dimalttz, uint8_t(d.dimtad)})
        f.writeUInt8(u);                   // 65
      f.writeInt16(int16_t(d.dimunit()));  // 66
      for (int16_t s : {d.dimaunit, d.dimdec, d.dimtdec, d.dimaltu, d.dimalttd})
        f.writeInt16(s);  // 67
    }
  }
  if (v <= 21) f.writeHardPointerRef(d.dimtxsty);  // 68
  if (values) {
    for (double r :
         {d.dimscale, d.dimasz, d.dimexo, d.dimdli, d.dimexe, d.dimrnd, d.dimdle, d.dimtp, d.dimtm})
      f.writeDouble(r);  // 69
    if (v > 25) {
      f.writeDouble(d.dimfxl);  // 70
      f.writeDouble(d.dimjogang);
      f.writeInt16(d.dimtfill);   // 71
      d.dimtfillclr.writeDwg(f);  // 72
    }
    if (v > 21) {
      for (bool b : {d.dimtol, d.dimlim, d.dimtih, d.dimtoh, d.dimse1, d.dimse2})
        f.writeBool(b);        // 73
      f.writeInt16(d.dimtad);  // 74
      f.writeInt16(d.dimzin);
      f.writeInt16(d.dimazin);
    }
    if (v > 25) f.writeInt16(d.dimarcsym);  // 75
    for (double r :
         {d.dimtxt, d.dimcen, d.dimtsz, d.dimaltf, d.dimlfac, d.dimtvp, d.dimtfac, d.dimgap})
      f.writeDouble(r);  // 76
    if (v <= 21) {
      f.writeString(d.dimpost);  // 77
      f.writeString(d.dimapost);
      // 78: Release 13 and 14 name the arrow blocks; an empty name is the default arrow.
      for (KvDbObjectId block : {d.dimblk, d.dimblk1, d.dimblk2})
        f.writeString(kvdbRecordNameOf(block));
    }
    if (v > 21) {
      f.writeDouble(d.dimaltrnd);  // 79
      f.writeBool(d.dimalt);       // 80
      f.writeInt16(d.dimaltd);     // 81
      for (bool b : {d.dimtofl, d.dimsah, d.dimtix, d.dimsoxd})
        f.writeBool(b);  // 82
    }
    d.dimclrd.writeDwg(f);  // 83
    d.dimclre.writeDwg(f);
    d.dimclrt.writeDwg(f);
    if (v > 21) {
      for (int16_t s : {d.dimadec, d.dimdec, d.dimtdec, d.dimaltu, d.dimalttd, d.dimaunit,
                        d.dimfrac, d.dimlunit, int16_t(d.dimdsep), d.dimtmove, d.dimjust})
        f.writeInt16(s);      // 84
      f.writeBool(d.dimsd1);  // 85
      f.writeBool(d.dimsd2);
      for (uint8_t u : {d.dimtolj, d.dimtzin, d.dimaltz, d.dimalttz})
        f.writeInt16(u);         // 86
      f.writeBool(d.dimupt);     // 87
      f.writeInt16(d.dimatfit);  // 88
    }
    if (v > 25) f.writeBool(d.dimfxlon);  // 89
    if (v > 27) {
      f.writeBool(d.dimtxtdirection);  // 90
      f.writeDouble(d.dimaltmzf);      // 91
      f.writeString(d.dimaltmzs);      // 92
      f.writeDouble(d.dimmzf);         // 93
      f.writeString(d.dimmzs);         // 94
    }
  }
  if (v > 21)
    for (const KvDbObjectId* id : {&d.dimtxsty, &d.dimldrblk, &d.dimblk, &d.dimblk1, &d.dimblk2})
      f.writeHardPointerRef(*id);  // 95
  if (v > 25)
    for (const KvDbObjectId* id : {&d.dimltype, &d.dimltex1, &d.dimltex2})
      f.writeHardPointerRef(*id);  // 96
  if (values && v > 21) {
    f.writeInt16(int16_t(d.dimlwd));  // 97
    f.writeInt16(int16_t(d.dimlwe));
  }
  for (const KvDbObjectId* id :
       {&ids.blockTable, &ids.layerTable, &ids.textStyleTable, &ids.linetypeTable, &ids.viewTable,
        &ids.ucsTable, &ids.viewportTable, &ids.regAppTable, &ids.dimStyleTable})
    f.writeHardOwnerRef(*id);                                                               // 98
  if ((v <= 23 && kind == KvDb::kFileFiler) || refsOnly) f.writeHardOwnerRef(ids.vxTable);  // 99
  const NamedEntries named = namedEntriesOf(ids.namedObjectsDictionary);
  f.writeHardPointerRef(named.group);  // 100
  f.writeHardPointerRef(named.mlineStyle);
  f.writeHardOwnerRef(ids.namedObjectsDictionary);  // 101
  if (values && v > 21) {
    f.writeInt16(int16_t(h.TSTACKALIGN));  // 102
    f.writeInt16(int16_t(h.TSTACKSIZE));
    f.writeString(h.HYPERLINKBASE);  // 103
    f.writeString(h.STYLESHEET);
  }
  if (v > 21) {
    f.writeHardPointerRef(named.layout);  // 104
    f.writeHardPointerRef(named.plotSettings);
    f.writeHardPointerRef(named.plotStyleName);
  }
  if (v > 23) {
    f.writeHardPointerRef(named.material);  // 105
    f.writeHardPointerRef(named.color);
  }
  if (v > 25) f.writeHardPointerRef(named.visualStyle);       // 106
  if (v > 29) f.writeHardPointerRef(ids.reservedDictionary);  // 107
  if (values && v > 21) {
    f.writeInt32(packFlags(h));          // 108
    f.writeInt16(int16_t(h.INSUNITS));   // 109
    f.writeInt16(int16_t(h.CEPSNTYPE));  // 110
  }
  if (v > 21 && h.CEPSNTYPE == kPlotStyleById) f.writeHardPointerRef(h.CEPSNID);  // 111
  if (values) {
    if (v > 21) {
      f.writeString(h.FINGERPRINTGUID);  // 112
      f.writeString(h.VERSIONGUID);
    }
    if (v > 23) {
      f.writeUInt8(uint8_t(h.SORTENTS));  // 113
      f.writeUInt8(uint8_t(h.INDEXCTL));
      f.writeUInt8(h.HIDETEXT ? 1 : 0);  // 114
      // Files before the 2010 format know only whether the frame shows.
      f.writeInt8(v >= 29 ? int8_t(h.XCLIPFRAME) : int8_t(h.XCLIPFRAME & 1));  // 115
      f.writeUInt8(uint8_t(h.DIMASSOC));                                       // 116
      f.writeUInt8(uint8_t(h.HALOGAP));
      f.writeInt16(h.OBSCUREDCOLOR);  // 117
      f.writeInt16(h.INTERSECTIONCOLOR);
      f.writeUInt8(uint8_t(h.OBSCUREDLTYPE));       // 118
      f.writeUInt8(h.INTERSECTIONDISPLAY ? 1 : 0);  // 119
      f.writeString(h.PROJECTNAME);                 // 120
    }
  }
  const KvDbObjectId paperSpace =
      hv.incrementalSave ? dwg.paperSpaceBlockAsFiled : paperSpaceBlockId();
  f.writeHardPointerRef(paperSpace);  // 121
  if (kind == KvDb::kFileFiler) dwg.paperSpaceBlockAsFiled = paperSpace;
  f.writeHardPointerRef(modelSpaceBlockId());  // 122
  f.writeHardPointerRef(ids.byLayerLinetype);  // 123
  f.writeHardPointerRef(ids.byBlockLinetype);
  f.writeHardPointerRef(ids.continuousLinetype);
  if (v > 25) {
    f.writeBool(h.CAMERADISPLAY);  // 124
    f.writeInt32(0);               // 125
    f.writeInt32(10);
    f.writeDouble(1.0);  // 126
    for (double r : {h.STEPSPERSEC, h.STEPSIZE, h.DWFPREC3D, h.LENSLENGTH, h.CAMERAHEIGHT})
      f.writeDouble(r);        // 127
    f.writeInt8(h.SOLIDHIST);  // 128
    f.writeInt8(h.SHOWHIST);
    for (double r : {h.PSOLWIDTH, h.PSOLHEIGHT, h.LOFTANG1, h.LOFTANG2, h.LOFTMAG1, h.LOFTMAG2})
      f.writeDouble(r);                  // 129
    f.writeInt16(int16_t(h.LOFTPARAM));  // 130
    f.writeInt8(int8_t(h.LOFTNORMALS));  // 131
    f.writeDouble(h.LATITUDE);           // 132
    f.writeDouble(h.LONGITUDE);
    f.writeDouble(h.NORTHDIRECTION);
    f.writeInt32(h.TIMEZONE);  // 133
    for (int8_t b : {h.LIGHTGLYPHDISPLAY, h.TILEMODELIGHTSYNCH, h.DWFFRAME, h.DGNFRAME})
      f.writeInt8(b);                         // 134
    f.writeBool(true);                        // 135
    h.INTERFERECOLOR.writeDwg(f);             // 136
    f.writeHardPointerRef(h.INTERFEREOBJVS);  // 137
    f.writeHardPointerRef(h.INTERFEREVPVS);
    f.writeHardPointerRef(h.DRAGVS);
    f.writeInt8(int8_t(h.CSHADOW));        // 138
    f.writeDouble(h.SHADOWPLANELOCATION);  // 139
  }
  if (kind == KvDb::kUndoFiler)
    forEachUndoId(ids, [&](KvDbObjectId& id) { f.writeHardPointerRef(id); });
  else if (kind == KvDb::kPurgeFiler)
    addPurgeReferences(*this, f);
  else if (kind == KvDb::kOtherDatabaseCopyFiler)
    addWblockReferences(*this, f);
}

// --- reading ------------------------------------------------------------------------------------

int32_t KvDbDatabase::readDwgHeader(KvDbDwgFiler& filer) {
  KvString dimBlockNames[3];
  return dbImpl_->readDwgHeader(filer, dimBlockNames);
}

int32_t KvDbDatabaseImpl::readDwgHeader(KvDbDwgFiler& f, KvString dimBlockNames[3]) {
  KvDbHeader::Variables& h = header_.vars;
  KvDbHeader::DimensionVariables& d = header_.dim;
  KvDbHeader::DatabaseIds& ids = header_.ids;
  KvDbHeader::DwgOnlyFields& dwg = header_.dwg;
  const int32_t v = int32_t(f.dwgVersion());
  const KvDb::FilerKind kind = f.filerKind();

  if (v > 29) h.REQUIREDVERSIONS = uint64_t(f.readInt64());  // 1
  for (double* r : {&dwg.reservedReal1, &dwg.reservedReal2, &dwg.reservedReal3, &dwg.reservedReal4})
    *r = f.readDouble();  // 2
  for (KvString* t :
       {&dwg.reservedText1, &dwg.reservedText2, &dwg.reservedText3, &dwg.reservedText4})
    *t = f.readString();             // 3
  dwg.reservedInt1 = f.readInt32();  // 4
  dwg.reservedInt2 = f.readInt32();
  if (v <= 21) dwg.reservedShort = f.readInt16();     // 5
  if (v <= 23) readHp(f, ids.currentViewportEntity);  // 6
  h.DIMASO = f.readBool();                            // 7
  h.DIMSHO = f.readBool();
  if (v <= 21) f.readBool();  // 8
  for (bool* b : {&h.PLINEGEN, &h.ORTHOMODE, &h.REGENMODE, &h.FILLMODE, &h.QTEXTMODE, &h.PSLTSCALE,
                  &h.LIMCHECK})
    *b = f.readBool();  // 9
  // The application's own settings (rows 10, 13, 17, 20, 22, 24 and 26) are read and dropped:
  // reading a drawing does not change the host.
  if (v <= 21) f.readBool();  // 10
  if (v > 23) f.readBool();   // 11
  for (bool* b : {&h.USRTIMER, &h.SKPOLY, &h.ANGDIR, &h.SPLFRAME})
    *b = f.readBool();  // 12
  if (v <= 21) {
    f.readBool();  // 13
    f.readBool();
  }
  h.MIRRTEXT = f.readBool();  // 14
  h.WORLDVIEW = f.readBool();
  if (v <= 21) f.readBool();  // 15
  for (bool* b : {&h.TILEMODE, &h.PLIMCHECK, &h.VISRETAIN})
    *b = f.readBool();        // 16
  if (v <= 21) f.readBool();  // 17
  h.DISPSILH = f.readBool();  // 18
  h.PELLIPSE = f.readBool();
  h.PROXYGRAPHICS = f.readInt16();  // 19
  if (v <= 21) f.readInt16();       // 20
  for (int16_t* s : {&h.TREEDEPTH, &h.LUNITS, &h.LUPREC, &h.AUNITS, &h.AUPREC})
    *s = f.readInt16();        // 21
  if (v <= 21) f.readInt16();  // 22
  h.ATTMODE = f.readInt16();   // 23
  if (v <= 21) f.readInt16();  // 24
  h.PDMODE = f.readInt16();    // 25
  if (v <= 21) f.readInt16();  // 26
  if (v > 23)
    for (int i = 0; i < 3; ++i)
      f.readInt32();  // 27
  for (int16_t* s : {&h.USERI1, &h.USERI2, &h.USERI3, &h.USERI4, &h.USERI5, &h.SPLINESEGS, &h.SURFU,
                     &h.SURFV, &h.SURFTYPE, &h.SURFTAB1, &h.SURFTAB2, &h.SPLINETYPE, &h.SHADEDGE,
                     &h.SHADEDIF, &h.UNITMODE, &h.MAXACTVP})
    *s = f.readInt16();  // 28
  h.ISOLINES = uint16_t(f.readInt16());
  h.CMLJUST = f.readInt16();
  h.TEXTQLTY = uint16_t(f.readInt16());
  for (double* r : {&h.LTSCALE,  &h.TEXTSIZE, &h.TRACEWID, &h.SKETCHINC, &h.FILLETRAD, &h.THICKNESS,
                    &h.ANGBASE,  &h.PDSIZE,   &h.PLINEWID, &h.USERR1,    &h.USERR2,    &h.USERR3,
                    &h.USERR4,   &h.USERR5,   &h.CHAMFERA, &h.CHAMFERB,  &h.CHAMFERC,  &h.CHAMFERD,
                    &h.FACETRES, &h.CMLSCALE, &h.CELTSCALE})
    *r = f.readDouble();        // 29
  h.MENUNAME = f.readString();  // 30
  h.TDUCREATE = readDate(f);    // 31
  h.TDUUPDATE = readDate(f);
  if (v > 23)
    for (int i = 0; i < 3; ++i)
      f.readInt32();        // 32
  h.TDINDWG = readDate(f);  // 33
  h.TDUSRTIMER = readDate(f);
  h.CECOLOR = readColor(f);                                         // 34
  if (kind == KvDb::kFileFiler) header_.handseed = f.readHandle();  // 35
  readHp(f, h.CLAYER);                                              // 36
  readHp(f, h.TEXTSTYLE);
  readHp(f, h.CELTYPE);
  if (v > 25) readHp(f, h.CMATERIAL);  // 37
  readHp(f, h.DIMSTYLE);               // 38
  readHp(f, h.CMLSTYLE);
  if (v > 21) h.PSVPSCALE = f.readDouble();  // 39
  h.PINSBASE = f.readPoint3d();              // 40
  h.PEXTMIN = f.readPoint3d();
  h.PEXTMAX = f.readPoint3d();
  h.PLIMMIN = f.readPoint2d();  // 41
  h.PLIMMAX = f.readPoint2d();
  h.PELEVATION = f.readDouble();  // 42
  h.PUCSORG = f.readPoint3d();    // 43
  h.PUCSXDIR = f.readPoint3d().asVector();
  h.PUCSYDIR = f.readPoint3d().asVector();
  readHp(f, h.PUCSNAME);  // 44
  if (v > 21) {
    readHp(f, h.PUCSORTHOREF);        // 45
    h.PUCSORTHOVIEW = f.readInt16();  // 46
    readHp(f, h.PUCSBASE);            // 47
    for (KvGePoint3d* p : {&h.PUCSORGTOP, &h.PUCSORGBOTTOM, &h.PUCSORGLEFT, &h.PUCSORGRIGHT,
                           &h.PUCSORGFRONT, &h.PUCSORGBACK})
      *p = f.readPoint3d();  // 48
  }
  h.INSBASE = f.readPoint3d();  // 49
  h.EXTMIN = f.readPoint3d();
  h.EXTMAX = f.readPoint3d();
  h.LIMMIN = f.readPoint2d();  // 50
  h.LIMMAX = f.readPoint2d();
  h.ELEVATION = f.readDouble();  // 51
  h.UCSORG = f.readPoint3d();    // 52
  h.UCSXDIR = f.readPoint3d().asVector();
  h.UCSYDIR = f.readPoint3d().asVector();
  readHp(f, h.UCSNAME);  // 53
  if (v > 21) {
    readHp(f, h.UCSORTHOREF);        // 54
    h.UCSORTHOVIEW = f.readInt16();  // 55
    readHp(f, h.UCSBASE);            // 56
    for (KvGePoint3d* p : {&h.UCSORGTOP, &h.UCSORGBOTTOM, &h.UCSORGLEFT, &h.UCSORGRIGHT,
                           &h.UCSORGFRONT, &h.UCSORGBACK})
      *p = f.readPoint3d();      // 57
    d.dimpost = f.readString();  // 58
    d.dimapost = f.readString();
  } else {
    for (uint8_t* b : {&d.dimtol, &d.dimlim, &d.dimtih, &d.dimtoh, &d.dimse1, &d.dimse2, &d.dimalt,
                       &d.dimtofl, &d.dimsah, &d.dimtix, &d.dimsoxd})
      *b = f.readBool();        // 59
    d.dimaltd = f.readUInt8();  // 60
    d.dimzin = f.readUInt8();
    d.dimsd1 = f.readBool();  // 61
    d.dimsd2 = f.readBool();
    d.dimtolj = f.readUInt8();  // 62
    d.dimjust = f.readUInt8();
    d.setDimfit(f.readUInt8());  // 63
    d.dimupt = f.readBool();     // 64
    d.dimtzin = f.readUInt8();   // 65
    d.dimaltz = f.readUInt8();
    d.dimalttz = f.readUInt8();
    d.dimtad = f.readUInt8();
    d.setDimunit(f.readInt16());  // 66
    for (int16_t* s : {&d.dimaunit, &d.dimdec, &d.dimtdec, &d.dimaltu, &d.dimalttd})
      *s = f.readInt16();   // 67
    readHp(f, d.dimtxsty);  // 68
  }
  for (double* r : {&d.dimscale, &d.dimasz, &d.dimexo, &d.dimdli, &d.dimexe, &d.dimrnd, &d.dimdle,
                    &d.dimtp, &d.dimtm})
    *r = f.readDouble();  // 69
  if (v > 25) {
    d.dimfxl = f.readDouble();  // 70
    d.dimjogang = f.readDouble();
    d.dimtfill = f.readInt16();    // 71
    d.dimtfillclr = readColor(f);  // 72
  }
  if (v > 21) {
    for (uint8_t* b : {&d.dimtol, &d.dimlim, &d.dimtih, &d.dimtoh, &d.dimse1, &d.dimse2})
      *b = f.readBool();       // 73
    d.dimtad = f.readInt16();  // 74
    d.dimzin = uint8_t(f.readInt16());
    d.dimazin = f.readInt16();
  }
  if (v > 25) d.dimarcsym = f.readInt16();  // 75
  for (double* r :
       {&d.dimtxt, &d.dimcen, &d.dimtsz, &d.dimaltf, &d.dimlfac, &d.dimtvp, &d.dimtfac, &d.dimgap})
    *r = f.readDouble();  // 76
  if (v <= 21) {
    d.dimpost = f.readString();  // 77
    d.dimapost = f.readString();
    for (int i = 0; i < 3; ++i)
      dimBlockNames[i] = f.readString();  // 78
  } else {
    d.dimaltrnd = f.readDouble();  // 79
    d.dimalt = f.readBool();       // 80
    d.dimaltd = f.readInt16();     // 81
    for (uint8_t* b : {&d.dimtofl, &d.dimsah, &d.dimtix, &d.dimsoxd})
      *b = f.readBool();  // 82
  }
  d.dimclrd = readColor(f);  // 83
  d.dimclre = readColor(f);
  d.dimclrt = readColor(f);
  if (v > 21) {
    for (int16_t* s : {&d.dimadec, &d.dimdec, &d.dimtdec, &d.dimaltu, &d.dimalttd, &d.dimaunit,
                       &d.dimfrac, &d.dimlunit})
      *s = f.readInt16();  // 84
    d.dimdsep = char16_t(f.readInt16());
    d.dimtmove = f.readInt16();
    d.dimjust = f.readInt16();
    d.dimsd1 = f.readBool();  // 85
    d.dimsd2 = f.readBool();
    for (uint8_t* u : {&d.dimtolj, &d.dimtzin, &d.dimaltz, &d.dimalttz})
      *u = uint8_t(f.readInt16());  // 86
    d.dimupt = f.readBool();        // 87
    d.dimatfit = f.readInt16();     // 88
  }
  if (v > 25) d.dimfxlon = f.readBool();  // 89
  if (v > 27) {
    d.dimtxtdirection = f.readBool();  // 90
    d.dimaltmzf = f.readDouble();      // 91
    d.dimaltmzs = f.readString();      // 92
    d.dimmzf = f.readDouble();         // 93
    d.dimmzs = f.readString();         // 94
  }
  if (v > 21)
    for (KvDbObjectId* id : {&d.dimtxsty, &d.dimldrblk, &d.dimblk, &d.dimblk1, &d.dimblk2})
      readHp(f, *id);  // 95
  if (v > 25)
    for (KvDbObjectId* id : {&d.dimltype, &d.dimltex1, &d.dimltex2})
      readHp(f, *id);  // 96
  if (v > 21) {
    d.dimlwd = f.readInt16();  // 97
    d.dimlwe = f.readInt16();
  }
  for (KvDbObjectId* id :
       {&ids.blockTable, &ids.layerTable, &ids.textStyleTable, &ids.linetypeTable, &ids.viewTable,
        &ids.ucsTable, &ids.viewportTable, &ids.regAppTable, &ids.dimStyleTable})
    f.readHardOwnerRef(*id);                                                 // 98
  if (v <= 23 && kind == KvDb::kFileFiler) f.readHardOwnerRef(ids.vxTable);  // 99
  readHp(f, ids.groupDictionary);                                            // 100
  readHp(f, ids.mlineStyleDictionary);
  f.readHardOwnerRef(ids.namedObjectsDictionary);  // 101
  if (v > 21) {
    h.TSTACKALIGN = uint16_t(f.readInt16());  // 102
    h.TSTACKSIZE = uint16_t(f.readInt16());
    h.HYPERLINKBASE = f.readString();  // 103
    h.STYLESHEET = f.readString();
    readHp(f, ids.layoutDictionary);  // 104
    readHp(f, ids.plotSettingsDictionary);
    readHp(f, ids.plotStyleNameDictionary);
  }
  if (v > 23) {
    readHp(f, ids.materialDictionary);  // 105
    readHp(f, ids.colorDictionary);
  }
  if (v > 25) readHp(f, ids.visualStyleDictionary);  // 106
  if (v > 29) readHp(f, ids.reservedDictionary);     // 107
  if (v > 21) {
    unpackFlags(h, f.readInt32());                            // 108
    h.INSUNITS = f.readInt16();                               // 109
    h.CEPSNTYPE = f.readInt16();                              // 110
    if (h.CEPSNTYPE == kPlotStyleById) readHp(f, h.CEPSNID);  // 111
    h.FINGERPRINTGUID = f.readString();                       // 112
    h.VERSIONGUID = f.readString();
  }
  if (v > 23) {
    h.SORTENTS = f.readUInt8();  // 113
    h.INDEXCTL = f.readUInt8();
    h.HIDETEXT = f.readUInt8() != 0;  // 114
    h.XCLIPFRAME = f.readInt8();      // 115
    h.DIMASSOC = f.readUInt8();       // 116
    h.HALOGAP = f.readUInt8();
    h.OBSCUREDCOLOR = f.readInt16();  // 117
    h.INTERSECTIONCOLOR = f.readInt16();
    h.OBSCUREDLTYPE = f.readUInt8();             // 118
    h.INTERSECTIONDISPLAY = f.readUInt8() != 0;  // 119
    h.PROJECTNAME = f.readString();              // 120
  }
  KvDbObjectId paperSpace;
  readHp(f, paperSpace);  // 121
  if (kind == KvDb::kFileFiler || f.usesSplitStreams()) dwg.paperSpaceBlockAsFiled = paperSpace;
  readHp(f, ids.modelSpaceBlock);  // 122
  readHp(f, ids.byLayerLinetype);  // 123
  readHp(f, ids.byBlockLinetype);
  readHp(f, ids.continuousLinetype);
  if (v > 25) {
    h.CAMERADISPLAY = f.readBool();  // 124
    f.readInt32();                   // 125
    f.readInt32();
    f.readDouble();  // 126
    for (double* r : {&h.STEPSPERSEC, &h.STEPSIZE, &h.DWFPREC3D, &h.LENSLENGTH, &h.CAMERAHEIGHT})
      *r = f.readDouble();       // 127
    h.SOLIDHIST = f.readInt8();  // 128
    h.SHOWHIST = f.readInt8();
    for (double* r :
         {&h.PSOLWIDTH, &h.PSOLHEIGHT, &h.LOFTANG1, &h.LOFTANG2, &h.LOFTMAG1, &h.LOFTMAG2})
      *r = f.readDouble();         // 129
    h.LOFTPARAM = f.readInt16();   // 130
    h.LOFTNORMALS = f.readInt8();  // 131
    h.LATITUDE = f.readDouble();   // 132
    h.LONGITUDE = f.readDouble();
    h.NORTHDIRECTION = f.readDouble();
    h.TIMEZONE = f.readInt32();  // 133
    for (int8_t* b : {&h.LIGHTGLYPHDISPLAY, &h.TILEMODELIGHTSYNCH, &h.DWFFRAME, &h.DGNFRAME})
      *b = f.readInt8();              // 134
    f.readBool();                     // 135
    h.INTERFERECOLOR = readColor(f);  // 136
    readHp(f, h.INTERFEREOBJVS);      // 137
    readHp(f, h.INTERFEREVPVS);
    readHp(f, h.DRAGVS);
    h.CSHADOW = f.readInt8();                // 138
    h.SHADOWPLANELOCATION = f.readDouble();  // 139
  }
  // Undo records carry the dictionary ids in every version, so both sides meet whatever
  // version the undo filer reports.
  if (kind == KvDb::kUndoFiler) forEachUndoId(ids, [&](KvDbObjectId& id) { readHp(f, id); });
  return 0;
}
