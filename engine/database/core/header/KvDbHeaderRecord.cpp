// The header-variables record of DWG files of Release 13 and later. Writer and reader walk the
// rows of KvDbDwgHeaderRows.inc under the same version conditions; what is particular to one
// item is a named rule here.
#include <algorithm>
#include <iterator>
#include <optional>
#include <span>
#include <type_traits>

#include "KvDbDatabase.h"
#include "KvDbDatabaseDictionaries.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbDwgFiler.h"
#include "KvDbDwgHeaderRows.h"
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
      KvDbObjectId modelScale;
      if (const KvSmartPtr<KvDbObjectContext> scale = db.storedAnnotationScale()) {
        modelScale = scale->uniqueIdentifier();
        keep(f, modelScale);
      }
      // In paper space the active viewport may show a scale of its own. A layout that cannot
      // tell its viewport's scale leaves the model-space one, already kept: what to keep is no
      // reason to fail the purge.
      if (!h.TILEMODE) {
        KvSmartPtr<KvDbObjectContext> current;
        try {
          current = db.currentAnnotationScale();
        } catch (const KvError&) {
        }
        if (current && current->uniqueIdentifier() != modelScale)
          keep(f, current->uniqueIdentifier());
      }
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
  // CANNOSCALE is held beside the block: clearing it tells the annotation-scale collection too,
  // which would otherwise go on naming the old drawing's scale as current.
  setCurrentAnnotationScale(nullptr);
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

// --- the rows -----------------------------------------------------------------------------------

namespace {

using Code = KvDbDwgHeaderCode;

// One walk of the record, in either direction.
struct RecordPass {
  KvDbDwgFiler& f;
  KvDbHeaderVariables& hv;
  const int32_t v;
  const KvDb::FilerKind kind;
  // Id and purge filers only collect references: every value row before the camera rows goes.
  const bool refsOnly = false;
  // Writing only.
  KvDbDatabase* db = nullptr;
  HostSettings host;
  std::optional<NamedEntries> named;
  // Reading only: the three arrow block names of a Release 13 or 14 file.
  KvString* dimBlockNames = nullptr;
};

// The filer operations of each encoding and the value type they carry.
template <Code C>
struct Codec;
template <>
struct Codec<Code::B> {
  using Value = bool;
  static void write(KvDbDwgFiler& f, Value x) { f.writeBool(x); }
  static Value read(KvDbDwgFiler& f) { return f.readBool(); }
};
template <>
struct Codec<Code::I8> {
  using Value = int8_t;
  static void write(KvDbDwgFiler& f, Value x) { f.writeInt8(x); }
  static Value read(KvDbDwgFiler& f) { return f.readInt8(); }
};
template <>
struct Codec<Code::U8> {
  using Value = uint8_t;
  static void write(KvDbDwgFiler& f, Value x) { f.writeUInt8(x); }
  static Value read(KvDbDwgFiler& f) { return f.readUInt8(); }
};
template <>
struct Codec<Code::S16> {
  using Value = int16_t;
  static void write(KvDbDwgFiler& f, Value x) { f.writeInt16(x); }
  static Value read(KvDbDwgFiler& f) { return f.readInt16(); }
};
template <>
struct Codec<Code::S32> {
  using Value = int32_t;
  static void write(KvDbDwgFiler& f, Value x) { f.writeInt32(x); }
  static Value read(KvDbDwgFiler& f) { return f.readInt32(); }
};
template <>
struct Codec<Code::S64> {
  using Value = int64_t;
  static void write(KvDbDwgFiler& f, Value x) { f.writeInt64(x); }
  static Value read(KvDbDwgFiler& f) { return f.readInt64(); }
};
template <>
struct Codec<Code::D> {
  using Value = double;
  static void write(KvDbDwgFiler& f, Value x) { f.writeDouble(x); }
  static Value read(KvDbDwgFiler& f) { return f.readDouble(); }
};
template <>
struct Codec<Code::T> {
  using Value = KvString;
  static void write(KvDbDwgFiler& f, const Value& x) { f.writeString(x); }
  static Value read(KvDbDwgFiler& f) { return f.readString(); }
};
template <>
struct Codec<Code::H> {
  using Value = KvDbHandle;
  static void write(KvDbDwgFiler& f, Value x) { f.writeHandle(x); }
  static Value read(KvDbDwgFiler& f) { return f.readHandle(); }
};
template <>
struct Codec<Code::P2> {
  using Value = KvGePoint2d;
  static void write(KvDbDwgFiler& f, const Value& x) { f.writePoint2d(x); }
  static Value read(KvDbDwgFiler& f) { return f.readPoint2d(); }
};
template <>
struct Codec<Code::P3> {
  using Value = KvGePoint3d;
  static void write(KvDbDwgFiler& f, const Value& x) { f.writePoint3d(x); }
  static Value read(KvDbDwgFiler& f) { return f.readPoint3d(); }
};
template <>
struct Codec<Code::HO> {
  using Value = KvDbObjectId;
  static void write(KvDbDwgFiler& f, const Value& x) { f.writeHardOwnerRef(x); }
  static Value read(KvDbDwgFiler& f) {
    KvDbObjectId id;
    f.readHardOwnerRef(id);
    return id;
  }
};
template <>
struct Codec<Code::HP> {
  using Value = KvDbObjectId;
  static void write(KvDbDwgFiler& f, const Value& x) { f.writeHardPointerRef(x); }
  static Value read(KvDbDwgFiler& f) {
    KvDbObjectId id;
    readHp(f, id);
    return id;
  }
};
template <>
struct Codec<Code::C> {
  using Value = KvCmColor;
  static void write(KvDbDwgFiler& f, const Value& x) { x.writeDwg(f); }
  static Value read(KvDbDwgFiler& f) { return readColor(f); }
};
template <>
struct Codec<Code::DT> {
  using Value = KvTimeStamp;
  static void write(KvDbDwgFiler& f, const Value& x) { writeDate(f, x); }
  static Value read(KvDbDwgFiler& f) { return readDate(f); }
};

// A field's value as an encoding carries it (narrowed as the filer operation takes it), and back.
template <class Value, class T>
Value encoded(const T& x) {
  if constexpr (std::is_same_v<Value, KvGePoint3d> && std::is_same_v<T, KvGeVector3d>)
    return asPoint(x);
  else
    return static_cast<Value>(x);
}
template <class T, class Value>
void decode(T& field, const Value& x) {
  if constexpr (std::is_same_v<Value, KvGePoint3d> && std::is_same_v<T, KvGeVector3d>)
    field = x.asVector();
  else
    field = static_cast<T>(x);
}

// --- sources and sinks: get gives the value written, put takes the value read.

using V = KvDbHeader::Variables;
using Dm = KvDimensionInfo;
using I = KvDbHeader::DatabaseIds;
using W = KvDbHeader::DwgOnlyFields;
using HS = HostSettings;
using NE = NamedEntries;

V& placeOf(KvDbHeaderVariables& hv, const V*) { return hv.vars; }
KvDbHeader::DimensionVariables& placeOf(KvDbHeaderVariables& hv, const Dm*) { return hv.dim; }
I& placeOf(KvDbHeaderVariables& hv, const I*) { return hv.ids; }
W& placeOf(KvDbHeaderVariables& hv, const W*) { return hv.dwg; }

template <class Place, class T>
Place* placeType(T Place::*);

// A field of the header block, both ways.
template <auto Member>
struct Field {
  static auto& of(RecordPass& p) {
    return placeOf(p.hv, decltype(placeType(Member))(nullptr)).*Member;
  }
  static const auto& get(RecordPass& p) { return of(p); }
  template <class Value>
  static void put(RecordPass& p, const Value& x) {
    decode(of(p), x);
  }
};

// Read and kept nowhere.
struct Dropped {
  template <class Value>
  static void put(RecordPass&, const Value&) {}
};

template <int Value>
struct Constant {
  static int get(RecordPass&) { return Value; }
};

// Reading a drawing does not change the host, so the settings only go out.
template <auto Setting>
struct HostSetting {
  static auto get(RecordPass& p) { return p.host.*Setting; }
};

// The stored dictionary ids are not what goes out: the named objects dictionary's entries are.
template <auto Entry>
struct NamedEntry {
  static KvDbObjectId get(RecordPass& p) {
    if (!p.named) p.named = namedEntriesOf(p.hv.ids.namedObjectsDictionary);
    return (*p.named).*Entry;
  }
};

struct HandleSeed {
  static KvDbHandle get(RecordPass& p) { return p.db->nextHandleSeed(); }
  static void put(RecordPass& p, KvDbHandle seed) { p.hv.handseed = seed; }
};

struct Dimfit {
  static int32_t get(RecordPass& p) { return p.hv.dim.dimfit(); }
  static void put(RecordPass& p, int32_t x) { p.hv.dim.setDimfit(x); }
};

struct Dimunit {
  static int32_t get(RecordPass& p) { return p.hv.dim.dimunit(); }
  static void put(RecordPass& p, int32_t x) { p.hv.dim.setDimunit(x); }
};

// Release 13 and 14 name the arrow blocks; an empty name is the default arrow. The names read
// become ids once the caller has the block table.
template <auto Member>
struct BlockName {
  static KvString get(RecordPass& p) { return kvdbRecordNameOf(p.hv.dim.*Member); }
};
template <int Index>
struct BlockNameFor {
  static void put(RecordPass& p, const KvString& name) { p.dimBlockNames[Index] = name; }
};

struct PackedFlags {
  static int32_t get(RecordPass& p) { return packFlags(p.hv.vars); }
  static void put(RecordPass& p, int32_t word) { unpackFlags(p.hv.vars, word); }
};

// Files before the 2010 format know only whether the frame shows.
struct XclipFrame {
  static int8_t get(RecordPass& p) {
    const int16_t frame = p.hv.vars.XCLIPFRAME;
    return p.v >= KvDb::kDwgAC1024 ? int8_t(frame) : int8_t(frame & 1);
  }
};

// An incremental save of the 2004 format writes the block as filed; a file filer's write or read
// (or one of split streams) records what went through.
struct PaperSpace {
  static KvDbObjectId get(RecordPass& p) {
    const KvDbObjectId id =
        p.hv.incrementalSave ? p.hv.dwg.paperSpaceBlockAsFiled : p.db->paperSpaceBlockId();
    if (p.kind == KvDb::kFileFiler) p.hv.dwg.paperSpaceBlockAsFiled = id;
    return id;
  }
  static void put(RecordPass& p, const KvDbObjectId& id) {
    if (p.kind == KvDb::kFileFiler || p.f.usesSplitStreams()) p.hv.dwg.paperSpaceBlockAsFiled = id;
  }
};

// --- whether an item is there, given whether its versions hold it.

bool always(const RecordPass&, bool inVersion) { return inVersion; }

bool fileFilerOnly(const RecordPass& p, bool inVersion) {
  return inVersion && p.kind == KvDb::kFileFiler;
}

// The reference collectors get the VX table in every version.
bool vxTableFiled(const RecordPass& p, bool inVersion) {
  return p.refsOnly || (inVersion && p.kind == KvDb::kFileFiler);
}

// Reading has just taken CEPSNTYPE, the row before.
bool plotStyleById(const RecordPass& p, bool inVersion) {
  return inVersion && p.hv.vars.CEPSNTYPE == kPlotStyleById;
}

template <Code C, class Source>
void writeItem(RecordPass& p) {
  using Value = typename Codec<C>::Value;
  Codec<C>::write(p.f, encoded<Value>(Source::get(p)));
}

template <Code C, class Sink>
void readItem(RecordPass& p) {
  Sink::put(p, Codec<C>::read(p.f));
}

// The rules of each row, in the order of kvdbDwgHeaderRows.
struct RowRules {
  bool (*when)(const RecordPass&, bool inVersion);
  void (*write)(RecordPass&);
  void (*read)(RecordPass&);
};

using KvDb::kDwgAC1014, KvDb::kDwgAC1015, KvDb::kDwgAC1018, KvDb::kDwgAC1021, KvDb::kDwgAC1024;
constexpr int32_t kOldest = KvDbDwgHeaderRow::kOldest;
constexpr int32_t kNewest = KvDbDwgHeaderRow::kNewest;

constexpr KvDbDwgHeaderRow kRows[] = {
#define KV_DWG_HR(ROW, CODE, AFTER, THROUGH, PLACE, FIELD) \
  {ROW, #FIELD, Code::CODE, AFTER, THROUGH},
#define KV_DWG_HR_OWN(ROW, NAME, CODE, AFTER, THROUGH, WHEN, SOURCE, SINK) \
  {ROW, NAME, Code::CODE, AFTER, THROUGH},
#include "KvDbDwgHeaderRows.inc"
};

constexpr RowRules kRules[] = {
#define KV_DWG_HR(ROW, CODE, AFTER, THROUGH, PLACE, FIELD) \
  {always, writeItem<Code::CODE, Field<&PLACE::FIELD>>, readItem<Code::CODE, Field<&PLACE::FIELD>>},
#define KV_DWG_HR_OWN(ROW, NAME, CODE, AFTER, THROUGH, WHEN, SOURCE, SINK) \
  {WHEN, writeItem<Code::CODE, SOURCE>, readItem<Code::CODE, SINK>},
#include "KvDbDwgHeaderRows.inc"
};

static_assert(std::size(kRows) == std::size(kRules));

// The rows from here on go to every filer in full.
constexpr int16_t kFirstCameraRow = 124;

}  // namespace

std::span<const KvDbDwgHeaderRow> kvdbDwgHeaderRows() { return kRows; }

// --- writing ------------------------------------------------------------------------------------

void KvDbDatabase::writeDwgHeader(KvDbDwgFiler& f) {
  KvDbHeaderVariables& hv = dbImpl_->header_;
  const KvDb::FilerKind kind = f.filerKind();
  RecordPass pass{f, hv, int32_t(f.dwgVersion()), kind,
                  kind == KvDb::kIdScanFiler || kind == KvDb::kPurgeFiler};
  pass.db = this;
  pass.host = hostSettingsOf(dbImpl_->hostServices_);
  for (size_t i = 0; i < std::size(kRows); ++i) {
    const KvDbDwgHeaderRow& row = kRows[i];
    if (pass.refsOnly && !row.isReference() && row.row < kFirstCameraRow) continue;
    if (kRules[i].when(pass, row.inVersion(pass.v))) kRules[i].write(pass);
  }
  if (kind == KvDb::kUndoFiler)
    forEachUndoId(hv.ids, [&](KvDbObjectId& id) { f.writeHardPointerRef(id); });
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
  const KvDb::FilerKind kind = f.filerKind();
  RecordPass pass{f, header_, int32_t(f.dwgVersion()), kind};
  pass.dimBlockNames = dimBlockNames;
  for (size_t i = 0; i < std::size(kRows); ++i)
    if (kRules[i].when(pass, kRows[i].inVersion(pass.v))) kRules[i].read(pass);
  // Undo records carry the dictionary ids in every version, so both sides meet whatever
  // version the undo filer reports.
  if (kind == KvDb::kUndoFiler)
    forEachUndoId(header_.ids, [&](KvDbObjectId& id) { readHp(f, id); });
  return 0;
}
