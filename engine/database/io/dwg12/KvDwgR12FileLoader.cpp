#include "KvDwgR12FileLoader.h"
#include "KvDbXDataApplications.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <utility>

#include "KvAuditInfo.h"
#include "KvCodePageNames.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseFileState.h"
#include "KvDbDatabaseLoadState.h"
#include "KvDbDxfFormat.h"
#include "KvDbDxfLoader.h"
#include "KvDbHostAppProgressMeter.h"
#include "KvDbHostAppServices.h"
#include "KvDbMessageText.h"
#include "KvDbRawHeader.h"
#include "KvDwgCrc.h"
#include "KvDwgR12GroupFiler.h"
#include "KvError.h"
#include "KvRaise.h"
#include "KvStreamBuf.h"
#include "KvTextConversion.h"

namespace fmt = KvDwgR12Format;
namespace dxf = KvDbDxfFormat;

namespace {

// Beyond any Release 12 file: the format addresses its sections with 30 bits.
constexpr uint64_t kLargestFile = uint64_t(1) << 31;
constexpr uint32_t kMillisecondsPerDay = 86400000;
// More jumps than any file needs between its entity and extra sections: a walk that makes them
// is going round.
constexpr int kMaxJumps = 1 << 20;
constexpr int32_t kMsgLoadingDwg = 867;  // "Loading .dwg file..."
constexpr int32_t kProgressSteps = 100;
// The code page id that stands for the system's: like 0, it leaves the drawing's as it is.
constexpr int16_t kSystemCodePage = 46;

// --- DXF groups ---------------------------------------------------------------------------------

// Texts keep the drawing's code page as stored.
void putText(R12GroupList& out, int code, std::string text) { out.addText(code, std::move(text)); }

void putText(R12GroupList& out, int code, const char* text) { out.addText(code, text); }

void putInt(R12GroupList& out, int code, int64_t value) { out.addInteger(code, value); }

void putReal(R12GroupList& out, int code, double value) { out.addReal(code, value); }

// Angles stay in radians: the group filer hands them over as they are.
void putAngle(R12GroupList& out, int code, double radians) { out.addAngle(code, radians); }

void putPoint(R12GroupList& out, int code, const KvR12Point& p, bool withZ = true) {
  out.addPoint(code, p, withZ);
}

void putHex(R12GroupList& out, int code, uint64_t value) { out.addHandle(code, value); }

std::string upper(const std::string& text) {
  std::string result = text;
  for (char& c : result)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return result;
}

// A date of the header: a day number and the milliseconds of the day.
double readDate(KvR12DwgFiler& f) {
  const int32_t day = f.readInt32();
  uint32_t ms = f.readUInt32();
  if (ms > kMillisecondsPerDay - 1) ms = kMillisecondsPerDay - 1;
  return double(day) + double(ms) / double(kMillisecondsPerDay);
}

bool isEntityKind(uint8_t kind) {
  return (kind >= 1 && kind <= 4) || (kind >= 7 && kind <= 9) || (kind >= 11 && kind <= 24);
}

const char* kTableClassNames[fmt::kTableCount] = {
    "AcDbBlockTableRecord", "AcDbLinetypeTableRecord", "AcDbLayerTableRecord",
    "AcDbTextStyleTableRecord", "AcDbViewTableRecord", "AcDbUCSTableRecord",
    "AcDbViewportTableRecord", "AcDbRegAppTableRecord", "AcDbDimStyleTableRecord",
    "AcDbVXTableRecord"};

KvRxObjectPtr newR12Loader() { return KvDwgR12Loader::createInstance(); }

// Passes the findings of a recovering build on to the load's audit information, each value
// followed by the file address of the record being built, so that a record the drawing refused
// is known by its place in the file. The tallies join the load's when the build ends.
class AddressedAuditInfo : public KvDbAuditInfo {
 public:
  AddressedAuditInfo(KvDbAuditInfo* target, const KvDwgR12GroupFiler& filer)
      : target_(target), filer_(filer) {
    setFixErrors(target->isFixing());
    setPrintLevel(target->printLevel());
  }
  ~AddressedAuditInfo() override {
    target_->addErrorsFound(numErrors());
    target_->addErrorsFixed(numFixes());
  }

  void printErrorText(const KvString& name, const KvString& value, const KvString& validation,
                      const KvString& defaultValue) override {
    const uint64_t address = filer_.currentAddress();
    if (address == R12GroupList::kNoAddress) {
      target_->printErrorText(name, value, validation, defaultValue);
      return;
    }
    KvString place;
    place.setFormatted(u" at address %08llX", static_cast<unsigned long long>(address));
    target_->printErrorText(name, value + place, validation, defaultValue);
  }
  void printInfo(const KvString& text) override { target_->printInfo(text); }
  KvAuditLastInfo& lastInfo() override { return target_->lastInfo(); }
  void setLastInfo(const KvAuditLastInfo& info) override { target_->setLastInfo(info); }

 private:
  KvDbAuditInfo* target_;
  const KvDwgR12GroupFiler& filer_;
};

}  // namespace

KV_RX_DEFINE_MEMBERS(KvDwgR12FileLoader, KvDbFilerController, nullptr)
KV_RX_DEFINE_MEMBERS(KvDwgR12Loader, KvDwgR12FileLoader, newR12Loader)

KvSmartPtr<KvDwgR12Loader> KvDwgR12Loader::createInstance() {
  return KvSmartPtr<KvDwgR12Loader>(new KvRxObjectImpl<KvDwgR12Loader>(), kvAdopt);
}

KvDwgR12FileLoader::KvDwgR12FileLoader() : entityCounts_(25, 0) {}

KvDwgR12FileLoader::~KvDwgR12FileLoader() = default;

void KvDwgR12FileLoader::raiseForFile(KvResult code, const char* text) const {
  throw KvError_FileException(code, stream_ ? stream_->sourceName() : KvString(),
                              KvString(text, kvCodePageUtf8));
}

void KvDwgR12FileLoader::warn(const KvString& text) const {
  if (KvDbHostAppServices* host = database_ ? database_->hostServices() : nullptr)
    host->reportWarningText(text);
}

void KvDwgR12FileLoader::loadObjectAt(int64_t) { kvThrowError(eNotApplicable); }

void KvDwgR12FileLoader::attachDatabase(KvDbDatabase* database,
                                        KvDbHostAppProgressMeter* meter) {
  KvDbFilerController::attachDatabase(database, meter);
  if (!database) return;
  // The layers of extended data are found by name through the drawing's registry.
  kvdbEnsureXDataApplications(database);
  try {
    readDrawingFile();
  } catch (const KvError_FileException&) {
    throw;
  } catch (const KvError& e) {
    throw KvError_FileException(e.resultCode(), stream_ ? stream_->sourceName() : KvString(),
                                e.description());
  }
}

const char* KvDwgR12FileLoader::tableClassName(int kind) {
  return kind >= 1 && kind <= fmt::kTableCount ? kTableClassNames[kind - 1] : "";
}

bool KvDwgR12FileLoader::entityKindIsValid(uint8_t kind) { return isEntityKind(kind); }

int32_t KvDwgR12FileLoader::progressMessage() const { return kMsgLoadingDwg; }

void KvDwgR12FileLoader::readDrawingFile() {
  open();
  startProgress(database_, kvdbDatabaseMessageText(database_, progressMessage()));
  if (meter_) meter_->setLimit(kProgressSteps);
  // Stopped whichever way the read ends: the meter is the host's, and it goes back.
  struct StopMeter {
    KvDwgR12FileLoader& loader;
    ~StopMeter() { loader.stopProgress(); }
  } stop{*this};
  readFile();
}

void KvDwgR12FileLoader::checkCrc(const char*, uint16_t remainder, const char* text) {
  if (remainder) raiseForFile(eDwgCRCError, text);
}

void KvDwgR12FileLoader::raiseForRecord(KvResult code, size_t address, const char* text) const {
  char message[160];
  std::snprintf(message, sizeof message, "Entity record at address %08zX %s", address, text);
  raiseForFile(code, message);
}

bool KvDwgR12FileLoader::sectionOutsideFile(const char*, uint64_t, const char* text) {
  raiseForFile(eBadDwgFile, text);
}

// --- open ---------------------------------------------------------------------------------------

void KvDwgR12FileLoader::open() {
  if (!stream_) kvThrowError(eInvalidInput);
  const uint64_t size = stream_->size();
  if (size > kLargestFile) raiseForFile(eBadDwgFile, "The file is larger than its format allows.");
  file_.assign(size_t(size), 0);
  stream_->moveTo(0, KvStreamBuf::kBegin);
  if (size) stream_->readBytes(file_.data(), uint32_t(size));
  if (file_.size() < 6 || file_[0] != 'A' || file_[1] != 'C')
    raiseForFile(eBadDwgFile, "The file does not start with a DWG version.");
  char text[7] = {};
  for (int i = 0; i < 6 && file_[size_t(i)]; ++i) text[i] = char(file_[size_t(i)]);
  const KvDb::DwgVersion version = kvdbDwgVersionFromString(text);
  if (version == KvDb::kDwgUnknown || version > KvDb::kDwgAC1009)
    raiseForFile(eBadDwgFile, "The file is not a DWG file of Release 12 or older.");
  if (version < KvDb::kDwgAC1001) {
    char message[64];
    std::snprintf(message, sizeof message, "DWG %s files are too old to be read.", text);
    raiseForFile(eUnsupportedEarlyDwgVersion, message);
  }
  fileVersion_ = int32_t(version);
  setVersion(version, 0);
}

// --- the walk -----------------------------------------------------------------------------------

void KvDwgR12FileLoader::readFile() {
  readingStep_ = u"reading the header";
  readHeader();
  const int64_t walked =
      int64_t(extrasSize_) + int64_t(blocksSize_) + int64_t(entitiesEnd_) - int64_t(entitiesStart_);
  progressStep_ = walked / kProgressSteps + 1;
  // A damaged header may give an end before the start.
  if (progressStep_ < 1) progressStep_ = 1;
  progressCountdown_ = progressStep_;
  readingStep_ = u"reading the tables";
  readTables();
  readingStep_ = u"reading the block definitions";
  readBlockRecords();
  readingStep_ = u"reading the entities";
  readEntityList();
  readingStep_ = u"completing the tables";
  completeTables();
  pruneUnreferencedRecords();
  readingStep_ = u"building the drawing";
  buildDrawing();
  readingStep_ = nullptr;
}

void KvDwgR12FileLoader::readHeader() {
  KvR12DwgFiler f(file_.data(), file_.size());
  const int32_t v = fileVersion_;
  R12GroupList& h = headerGroups_;
  h.beginRecord(0);
  R12HeldValues& held = held_;
  auto descriptor = [&](int kind, bool take) {
    R12TableDescriptor d;
    d.recordSize = f.readInt16();
    d.count = f.readInt32();
    d.address = f.readUInt32();
    if (take) {
      table(kind).recordSize = d.recordSize;
      table(kind).count = d.count;
      table(kind).address = d.address;
    }
  };
  auto flag16 = [&](const char* name) { putInt(h, 70, f.readInt16()); (void)name; };
  // Each value is read before its name is put: a header cut short ends with a whole variable.
  auto var16 = [&](const char* name, int code = 70) {
    const int16_t value = f.readInt16();
    putText(h, dxf::kCodeVariableName, name);
    putInt(h, code, value);
  };
  auto var8 = [&](const char* name) {
    const int8_t value = f.readInt8();
    putText(h, dxf::kCodeVariableName, name);
    putInt(h, 70, value);
  };
  auto varReal = [&](const char* name, int code = 40) {
    const double value = f.readDouble();
    putText(h, dxf::kCodeVariableName, name);
    putReal(h, code, value);
  };
  auto varAngle = [&](const char* name) {
    const double value = f.readDouble();
    putText(h, dxf::kCodeVariableName, name);
    putAngle(h, 50, value);
  };
  auto var3d = [&](const char* name) {
    const auto value = f.readPoint3d();
    putText(h, dxf::kCodeVariableName, name);
    putPoint(h, 10, value);
  };
  auto var2d = [&](const char* name) {
    const auto value = f.readPoint2d();
    putText(h, dxf::kCodeVariableName, name);
    putPoint(h, 10, value, false);
  };
  auto varText = [&](const char* name, size_t width) {
    const std::string value = f.readFixedText(width);
    putText(h, dxf::kCodeVariableName, name);
    putText(h, 1, value);
  };
  auto varDate = [&](const char* name) {
    const double value = readDate(f);
    putText(h, dxf::kCodeVariableName, name);
    putReal(h, 40, value);
  };
  (void)flag16;

  // A drawing not yet filled starts from the defaults, whatever was changed in it before, so
  // that what the file's version does not hold is a default; its code page and fingerprint stay.
  // A drawing with contents is read into as it stands, as the drawing text's reader does.
  if (database_ && database_->blockTableId().isNull()) {
    KvDbHeaderVariables& header = kvdbRawHeader(database_);
    const int32_t codePage = header.vars.DWGCODEPAGE;
    const KvString fingerprint = header.vars.FINGERPRINTGUID;
    header.setDefaults(0, fingerprint);
    header.vars.DWGCODEPAGE = codePage;
  }

  f.seek(fmt::kHeaderExtentOffset);
  headerExtent_ = f.readInt16();
  if ((v == 12 || v == 13) && headerExtent_ < 160) headerExtent_ = 160;
  f.skip(1);
  entitiesStart_ = f.readUInt32();
  entitiesEnd_ = f.readUInt32();
  blocksStart_ = f.readUInt32();
  blocksSize_ = f.readUInt32() & fmt::kAddressMask;
  extrasStart_ = f.readUInt32();
  extrasSize_ = f.readUInt32() & fmt::kAddressMask;
  if (extrasStart_ == 0) extrasStart_ = blocksStart_ + blocksSize_;
  for (const int kind : {fmt::kBlockTable, fmt::kLayerTable, fmt::kStyleTable,
                         fmt::kLinetypeTable, fmt::kViewTable}) {
    descriptor(kind, true);
    // Versions up to 10 keep other data in the high half of these counts.
    if (v <= 10) this->table(kind).count &= 0xFFFF;
  }

  var3d("$INSBASE");
  if (v > 13) {
    var16("$PLINEGEN");
  } else {
    f.skip(2);
  }
  var3d("$EXTMIN");
  var3d("$EXTMAX");
  var2d("$LIMMIN");
  var2d("$LIMMAX");
  held.viewCenter = f.readPoint3d();
  held.viewSize = f.readDouble();
  held.snapMode = f.readInt16();
  held.snapUnit = f.readPoint2d();
  held.snapBase = f.readPoint2d();
  held.snapAngle = f.readDouble();
  held.snapStyle = f.readInt16();
  held.snapIsoPair = f.readInt16();
  held.gridMode = f.readInt16();
  held.gridUnit = f.readPoint2d();
  var16("$ORTHOMODE");
  var16("$REGENMODE");
  var16("$FILLMODE");
  var16("$QTEXTMODE");
  f.skip(2);  // DRAGMODE belongs to the application
  varReal("$LTSCALE");
  varReal("$TEXTSIZE");
  varReal("$TRACEWID");
  held.clayer = f.readInt16();
  f.skip(10);
  const int8_t psltscale = f.readInt8();
  f.skip(1);
  int16_t treeDepth = f.readInt16();
  if (v < 16) treeDepth = 0;
  putText(h, dxf::kCodeVariableName, "$PSLTSCALE");
  putInt(h, 70, v < 16 ? 0 : psltscale);
  putText(h, dxf::kCodeVariableName, "$TREEDEPTH");
  putInt(h, 70, treeDepth == 0 ? 3020 : treeDepth);
  f.skip(10);
  var16("$LUNITS");
  var16("$LUPREC");
  f.skip(2 + 16);
  varReal("$SKETCHINC");
  varReal("$FILLETRAD");
  var16("$AUNITS");
  var16("$AUPREC");
  held.textStyle = f.readInt16();
  f.skip(2);  // OSMODE belongs to the application
  var16("$ATTMODE");
  // Texts are kept as bytes and decoded with the file's DWGCODEPAGE, read further on, rather
  // than with the database's code page of the moment: a file's texts share one code page.
  std::string menu = f.readFixedText(15);
  for (const char* name : fmt::kHeaderDimensionReals)
    varReal(name);
  for (const char* name : fmt::kHeaderDimensionFlags)
    var8(name);
  var16("$LIMCHECK");
  menu += f.readFixedText(45);
  putText(h, dxf::kCodeVariableName, "$MENU");
  putText(h, 1, menu);
  varReal("$ELEVATION");
  varReal("$THICKNESS");
  held.viewDir = f.readPoint3d();
  f.skip(146 + 2);  // reserved, BLIPMODE
  var8("$DIMZIN");
  varReal("$DIMRND");
  varReal("$DIMDLE");
  held.dimBlock = f.readFixedText(31);
  f.skip(4 + 2);  // reserved, COORDS
  var16("$CECOLOR", 62);
  held.celtype = f.readInt16();
  // Local dates, as the Release 12 DXF form of this header names them, not the universal
  // TDUCREATE and TDUUPDATE, which Release 12 does not have: those follow from these as for a
  // Release 12 DXF file, and the writer stores the same local dates back.
  varDate("$TDCREATE");
  varDate("$TDUPDATE");
  varDate("$TDINDWG");
  varDate("$TDUSRTIMER");
  var16("$USRTIMER");
  held.fastZoom = f.readInt16();
  var16("$SKPOLY");
  f.skip(14);
  varAngle("$ANGBASE");
  var16("$ANGDIR");
  var16("$PDMODE");
  varReal("$PDSIZE");
  varReal("$PLINEWID");
  if (v > 9 || headerExtent_ > 104) {
    for (const char* name : fmt::kHeaderUserIntegers) var16(name);
    for (const char* name : fmt::kHeaderUserReals)
      varReal(name);
  } else {
    f.skip(50);
  }
  if (v <= 9) return;
  var8("$DIMALT");
  var8("$DIMALTD");
  var8("$DIMASO");
  var8("$DIMSHO");
  varText("$DIMPOST", 16);
  varText("$DIMAPOST", 16);
  varReal("$DIMALTF");
  varReal("$DIMLFAC");
  if (v <= 10) return;
  var16("$SPLINESEGS");
  var16("$SPLFRAME");
  f.skip(4);  // ATTREQ, ATTDIA belong to the application
  varReal("$CHAMFERA");
  varReal("$CHAMFERB");
  if (headerExtent_ >= 81) {
    var16("$MIRRTEXT");
  } else {
    f.skip(2);
  }
  if (v <= 11) return;
  descriptor(fmt::kUcsTable, true);
  held.codePage = f.readInt16();
  if (v <= 13) held.codePage = 0;
  var3d("$UCSORG");
  var3d("$UCSXDIR");
  var3d("$UCSYDIR");
  held.target = f.readPoint3d();
  held.lensLength = f.readDouble();
  held.viewTwist = f.readDouble();
  held.frontZ = f.readDouble();
  held.backZ = f.readDouble();
  f.skip(2);
  var8("$DIMTOFL");
  held.dimBlock1 = f.readFixedText(32);
  f.skip(1);
  held.dimBlock2 = f.readFixedText(32);
  f.skip(1);
  var8("$DIMSAH");
  var8("$DIMTIX");
  var8("$DIMSOXD");
  varReal("$DIMTVP");
  f.skip(32 + 1);
  held.handlesPresent = f.readInt16() != 0;
  held.handSeed = 0;
  {
    // Stored least significant byte first.
    const uint8_t* p = f.readBytes(8);
    uint64_t seed = 0;
    for (int i = 7; i >= 0; --i) seed = (seed << 8) | p[i];
    if (held.handlesPresent) held.handSeed = seed;
  }
  for (const char* name : fmt::kHeaderSurfaceVariables)
    var16(name);
  descriptor(fmt::kVportTable, true);
  f.skip(2);
  var16("$SPLINETYPE");
  held.ucsIcon = f.readInt16();
  held.ucsName = f.readInt16();
  descriptor(fmt::kAppIdTable, v > 13 && headerExtent_ > 159);
  f.skip(2);
  if (v <= 13) return;
  f.skip(4);
  descriptor(fmt::kDimStyleTable, true);
  held.dimStyle = f.readInt16();
  f.skip(3);
  for (const char* name : {"$DIMCLRD", "$DIMCLRE", "$DIMCLRT"})
    var16(name);
  var16("$SHADEDGE");
  var16("$SHADEDIF");
  var16("$UNITMODE");
  f.skip(2);
  for (double& value : held.unnamedReals)
    value = f.readDouble();
  for (std::string& value : held.unnamedTexts)
    value = f.readFixedText(32);
  held.hasUnnamedValues = true;
  varReal("$DIMTFAC");
  var3d("$PUCSORG");
  var3d("$PUCSXDIR");
  var3d("$PUCSYDIR");
  held.pucsName = f.readInt16();
  var16("$TILEMODE");
  var16("$PLIMCHECK");
  held.currentViewport = f.readInt16();
  var3d("$PEXTMIN");
  var3d("$PEXTMAX");
  var2d("$PLIMMIN");
  var2d("$PLIMMAX");
  var3d("$PINSBASE");
  descriptor(fmt::kVxTable, true);
  var16("$MAXACTVP");
  varReal("$DIMGAP");
  varReal("$PELEVATION");
  const int16_t visRetain = f.readInt16();
  if (headerExtent_ > 204) {
    held.visRetain = visRetain != 0;
    putText(h, dxf::kCodeVariableName, "$VISRETAIN");
    putInt(h, 70, visRetain);
  }
  if (headerExtent_ == fmt::kFullHeaderExtent) {
    const uint16_t stored = f.readUInt16();
    const uint16_t crc = uint16_t(kvdbCrc16(0, file_.data(), fmt::kHeaderCrcOffset) ^ fmt::kHeaderCrcXor);
    checkCrc("Header", uint16_t(crc ^ stored), "CRC does not match in Header.");
  }
}

// --- entities -----------------------------------------------------------------------------------

void KvDwgR12FileLoader::readBlockRecords() {
  const uint64_t blocksEnd = uint64_t(blocksStart_) + blocksSize_;
  for (R12TableRecord& record : table(fmt::kBlockTable).records) {
    if (record.flags & fmt::kRecordKeptIfReferenced) continue;
    const uint64_t at = uint64_t(blocksStart_) + record.blockOffset;
    if (at >= file_.size() || at >= blocksEnd) {
      warn(KvString(u"BlockRecord address lies outside the block section; the block stays empty."));
      continue;
    }
    currentBlock_ = &record;
    position_ = size_t(at);
    record.planBegin = plan_.size();
    readEntityRange(true, size_t(std::min<uint64_t>(blocksEnd, file_.size())));
    record.planEnd = plan_.size();
    currentBlock_ = nullptr;
  }
}

void KvDwgR12FileLoader::readEntityList() {
  if (entitiesStart_ == 0 || entitiesStart_ > file_.size() || entitiesStart_ > entitiesEnd_) {
    if (!sectionOutsideFile("EntityList", entitiesStart_,
                            "The entity section lies outside the file."))
      return;
  }
  position_ = entitiesStart_;
  entitiesPlanBegin_ = plan_.size();
  readEntityRange(false, std::min<size_t>(entitiesEnd_, file_.size()));
  entitiesPlanEnd_ = plan_.size();
}

std::string KvDwgR12FileLoader::tableRecordId(int kind, int32_t index) {
  if (table(kind).indexedCount() == 0) {
    // A file without the table refers to the records every drawing has, by name: the drawing's
    // own tables, whose positions would serve, are built only after the walk.
    switch (kind) {
      case fmt::kLayerTable:
        if (index == 0) return "0";
        break;
      case fmt::kLinetypeTable:
        return "CONTINUOUS";
      case fmt::kStyleTable:
      case fmt::kDimStyleTable:
        if (index == 0) return "STANDARD";
        break;
      case fmt::kAppIdTable:
        if (index == 0) return "ACAD";
        break;
      default:
        break;
    }
  }
  if (index < 0 || size_t(index) >= table(kind).indexedCount()) {
    char text[112];
    std::snprintf(text, sizeof text, "Index %d names no record of the %zu %s records.",
                  int(index), table(kind).indexedCount(), tableClassName(kind));
    raiseForFile(eInvalidIndex, text);
  }
  return recordAt(kind, index).name;
}

bool KvDwgR12FileLoader::takeRecord(const R12EntityState& e, bool inBlock) {
  scratch_.clear();
  const bool made = readRecordGroups(e, inBlock, scratch_);
  scratch_.clear();
  if (made) plan_.push_back(R12PlanItem{e.start, R12PlanItem::kRecord, inBlock});
  return made;
}

void KvDwgR12FileLoader::strayMember(const R12EntityState&) { ++strays_; }

void KvDwgR12FileLoader::readEntityRange(bool inBlock, size_t end) {
  R12Walk walk;
  walk.spanStart = position_;
  R12EntityState e;
  bool pending = false;
  for (;;) {
    if (!pending) {
      if (position_ >= end || position_ >= file_.size()) return;
      if (!readEntity(e, inBlock, end, walk)) return;
    }
    pending = false;
    if (e.erased || e.kind == fmt::kJump) continue;
    switch (e.kind) {
      case fmt::kBlockBegin:
        // The frame of a definition gives its block record the base point and the handle.
        if (currentBlock_) takeRecord(e, inBlock);
        continue;
      case fmt::kBlockEnd:
        if (currentBlock_) takeRecord(e, inBlock);
        return;
      case fmt::kSequenceEnd:
      case fmt::kVertex:
      case fmt::kAttrib:
        strayMember(e);  // members of a sequence that no owner opened
        continue;
      default:
        break;
    }
    if (!takeRecord(e, inBlock)) continue;
    const bool polyline = e.kind == fmt::kPolyline;
    if (!polyline && !(e.kind == fmt::kInsert && (e.flags & fmt::kAttributesFollow))) continue;
    const uint8_t member = polyline ? uint8_t(fmt::kVertex) : uint8_t(fmt::kAttrib);
    bool closed = false;
    bool ended = false;
    while (position_ < end && position_ < file_.size()) {
      if (!readEntity(e, inBlock, end, walk)) {
        ended = true;
        break;
      }
      if (e.erased || e.kind == fmt::kJump) continue;
      if (e.kind == fmt::kSequenceEnd) {
        closed = takeRecord(e, inBlock);
        break;
      }
      if (e.kind == member) {
        takeRecord(e, inBlock);
        continue;
      }
      // Another entity ends the sequence; it is taken as the next of the range.
      pending = true;
      break;
    }
    currentPolylineFlags_ = -1;
    sequenceOpen_ = false;
    if (!closed) {
      // The owner needs its end mark to stay well formed.
      plan_.push_back(R12PlanItem{R12GroupList::kNoAddress, R12PlanItem::kMadeUpSequenceEnd, inBlock});
      if (!pending) {
        warn(KvString(u"An entity sequence runs to the end of its section without its end; the "
                      u"section is read no further."));
        (void)ended;
        return;
      }
    }
  }
}

bool KvDwgR12FileLoader::seekTo(uint64_t position, const char* section, bool visited) {
  char text[112];
  if (visited) {
    std::snprintf(text, sizeof text, "%s address %08llX leads back into records already read.",
                  section, static_cast<unsigned long long>(position));
    raiseForFile(eDwgObjectImproperlyRead, text);
  }
  if (position >= file_.size()) {
    std::snprintf(text, sizeof text,
                  "%s address %08llX cannot be reached; the section is read no further.", section,
                  static_cast<unsigned long long>(position));
    warn(KvString(text, kvCodePageUtf8));
    return false;
  }
  position_ = size_t(position);
  return true;
}

bool KvDwgR12FileLoader::readEntity(R12EntityState& e, bool inBlock, size_t& end,
                                    R12Walk& walk) {
  const size_t start = position_;
  e = R12EntityState();
  e.start = start;
  KvR12DwgFiler f(file_.data(), file_.size());
  f.seek(start);
  uint8_t kind = f.readUInt8();
  if (kind == fmt::kEndOfSection) return false;
  e.erased = (kind & fmt::kErasedBit) != 0;
  kind &= uint8_t(~fmt::kErasedBit);
  e.kind = kind;
  e.flags = f.readUInt8();
  e.length = f.readUInt16();
  if (!isEntityKind(kind)) {
    char text[80];
    std::snprintf(text, sizeof text, "Entity of kind %d at address %08zX.", int(kind), start);
    raiseForFile(eIllegalEntityType, text);
  }
  if (kind == fmt::kJump) {
    const uint32_t value = f.readUInt32();
    const uint64_t offset = value & fmt::kAddressMask;
    const bool toExtras = (value & fmt::kJumpToExtras) != 0;
    uint64_t target = 0;
    uint64_t newEnd = 0;
    const uint64_t blocksEnd = uint64_t(blocksStart_) + blocksSize_;
    const uint64_t extrasEnd = uint64_t(extrasStart_) + extrasSize_;
    if (inBlock) {
      target = blocksStart_ + offset;
      newEnd = toExtras && blocksEnd == extrasStart_ ? extrasEnd : blocksEnd;
    } else if (toExtras) {
      target = extrasStart_ + offset;
      newEnd = extrasEnd;
    } else {
      target = offset;
      newEnd = entitiesEnd_;
    }
    // A jump back into what this walk has read would read records twice or go round for ever.
    const size_t jumpEnd = size_t(f.tell());
    bool visited = walk.jumps >= kMaxJumps || (target >= walk.spanStart && target < jumpEnd);
    for (const auto& span : walk.spans)
      if (target >= span.first && target < span.second) visited = true;
    if (!seekTo(target, "Entity NEXTLOCATION", visited)) return false;
    countProgress(e.length);
    walk.spans.emplace_back(walk.spanStart, jumpEnd);
    walk.spanStart = size_t(target);
    ++walk.jumps;
    end = size_t(std::min<uint64_t>(newEnd, file_.size()));
    return true;
  }
  // The length is a signed count: a record cannot be longer than 32,767 bytes.
  if (int16_t(e.length) < 0) {
    char text[96];
    std::snprintf(text, sizeof text, "Entity record at address %08zX has a negative length %d.",
                  start, int(int16_t(e.length)));
    raiseForFile(eDwgObjectImproperlyRead, text);
  }
  const size_t recordEnd = start + e.length;
  const size_t crcBytes = fileVersion_ > 13 ? 2 : 0;
  readRecordFrame(f, e, end);
  if (crcBytes) {
    char text[80];
    std::snprintf(text, sizeof text, "CRC does not match in Object at address %08zX.", start);
    checkCrc("Object", kvdbCrc16(fmt::kEntityCrcSeed, file_.data() + start, e.length), text);
  }
  position_ = recordEnd;
  if (!e.erased && kind < entityCounts_.size()) ++entityCounts_[kind];
  countProgress(e.length);
  return true;
}

void KvDwgR12FileLoader::countProgress(uint16_t length) {
  progressCountdown_ -= length;
  if (progressCountdown_ > 0) return;
  if (meter_) meter_->meterProgress();
  // What the record read past the step counts towards the next one.
  progressCountdown_ += progressStep_;
}

void KvDwgR12FileLoader::readRecordFrame(KvR12DwgFiler& f, R12EntityState& e,
                                         size_t end) const {
  const size_t recordEnd = e.start + e.length;
  e.layerIndex = f.readInt16();
  e.opts = f.readUInt16();
  if (e.flags & fmt::kHasExtraFlags) {
    e.extraFlags = f.readUInt8();
    if (e.extraFlags & fmt::kHasXData) {
      const int16_t size = f.readInt16();
      if (size < 0) {
        char text[96];
        std::snprintf(text, sizeof text,
                      "Entity record at address %08zX has extended data of length %d.", e.start,
                      int(size));
        raiseForFile(eDwgObjectImproperlyRead, text);
      }
      e.xdataSize = size_t(size);
      e.xdata = f.readBytes(e.xdataSize);
    }
  }
  const size_t crcBytes = fileVersion_ > 13 ? 2 : 0;
  if (recordEnd > end || recordEnd < f.tell() + crcBytes) {
    char text[96];
    std::snprintf(text, sizeof text, "Entity record at address %08zX has a wrong length %u.",
                  e.start, unsigned(e.length));
    raiseForFile(eInvalidInput, text);
  }
  e.body = file_.data() + f.tell();
  e.bodySize = recordEnd - crcBytes - f.tell();
}

void KvDwgR12FileLoader::replay(const R12PlanItem& item, R12GroupList& out) {
  if (item.type == R12PlanItem::kMadeUpSequenceEnd) {
    out.beginRecord(R12GroupList::kNoAddress);
    putText(out, 0, "SEQEND");
    putText(out, 8, "0");
    currentPolylineFlags_ = -1;
    sequenceOpen_ = false;
    return;
  }
  // The walk read and checked the record: its frame is taken as it stands.
  R12EntityState e;
  e.start = size_t(item.address);
  KvR12DwgFiler f(file_.data(), file_.size());
  f.seek(e.start);
  e.kind = uint8_t(f.readUInt8() & ~fmt::kErasedBit);
  e.flags = f.readUInt8();
  e.length = f.readUInt16();
  readRecordFrame(f, e, file_.size());
  replaying_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{replaying_};
  readRecordGroups(e, item.inBlock, out);
  if (e.kind == fmt::kSequenceEnd) {
    currentPolylineFlags_ = -1;
    sequenceOpen_ = false;
  }
}

// --- completion ---------------------------------------------------------------------------------

void KvDwgR12FileLoader::resolveHeldValues() {
  R12GroupList& h = heldGroups_;
  auto name = [&](int kind, int16_t index, const char* variable, int code) {
    if (index < 0 || size_t(index) >= table(kind).records.size()) return;
    putText(h, dxf::kCodeVariableName, variable);
    putText(h, code, recordAt(kind, index).name);
  };
  name(fmt::kLayerTable, held_.clayer, "$CLAYER", 8);
  name(fmt::kStyleTable, held_.textStyle, "$TEXTSTYLE", 7);
  name(fmt::kDimStyleTable, held_.dimStyle, "$DIMSTYLE", 2);
  name(fmt::kUcsTable, held_.ucsName, "$UCSNAME", 2);
  name(fmt::kUcsTable, held_.pucsName, "$PUCSNAME", 2);
  const int16_t celtype = held_.celtype;
  if (celtype == fmt::kLinetypeByBlock || (fileVersion_ <= 13 && celtype == 255)) {
    putText(h, dxf::kCodeVariableName, "$CELTYPE");
    putText(h, 6, "BYBLOCK");
  } else if (celtype >= 0 && celtype != fmt::kLinetypeByLayer &&
             !(fileVersion_ <= 13 && celtype == 256) &&
             size_t(celtype) < table(fmt::kLinetypeTable).records.size()) {
    name(fmt::kLinetypeTable, celtype, "$CELTYPE", 6);
  } else {
    // Said outright: the drawing text's reader would otherwise leave its own default, ByBlock.
    // An index no LTYPE record has keeps this default too, rather than turning into ByBlock.
    putText(h, dxf::kCodeVariableName, "$CELTYPE");
    putText(h, 6, "BYLAYER");
  }
  // The separate arrowheads' names, like DIMBLK's, are looked up once the blocks are read.
  // They are taken from their own fields, which the writer fills, rather than copied from
  // DIMBLK: copying would lose a drawing's separate arrowheads on every round trip.
  for (const auto& [name, block] : {std::pair{"$DIMBLK", &held_.dimBlock},
                                    std::pair{"$DIMBLK1", &held_.dimBlock1},
                                    std::pair{"$DIMBLK2", &held_.dimBlock2}}) {
    if (block->empty()) continue;
    putText(h, dxf::kCodeVariableName, name);
    putText(h, 1, *block);
  }
}

void KvDwgR12FileLoader::pruneUnreferencedRecords() {
  // Layers go first: the linetypes of the layers that stay are references too. Records left for
  // reuse carry stale linetype indices, which is why layers resolve theirs only now.
  for (const int kind : {fmt::kLayerTable, fmt::kBlockTable, fmt::kLinetypeTable,
                         fmt::kStyleTable, fmt::kViewTable, fmt::kUcsTable, fmt::kVportTable,
                         fmt::kAppIdTable, fmt::kDimStyleTable, fmt::kVxTable}) {
    if (kind == fmt::kBlockTable) {
      for (R12TableRecord& layer : table(fmt::kLayerTable).records) {
        if (layer.erased || layer.linetypeIndex < 0) continue;
        if (size_t(layer.linetypeIndex) < table(fmt::kLinetypeTable).records.size()) {
          putText(layer.groups, 6, recordAt(fmt::kLinetypeTable, layer.linetypeIndex).name);
        } else {
          KvString text;
          text.setFormatted(u"Layer \"%ls\" names linetype %d, which the file does not hold; "
                            u"the layer keeps the default linetype.",
                            KvString(layer.name.c_str(), kvCodePageUtf8).c_str(),
                            int(layer.linetypeIndex));
          warn(text);
        }
      }
    }
    for (R12TableRecord& record : table(kind).records) {
      if (record.flags & fmt::kRecordKeptIfReferenced) {
        if (record.referenced)
          record.flags &= uint8_t(~fmt::kRecordKeptIfReferenced);
        else
          record.erased = true;
      }
      if (!held_.visRetain && (record.flags & fmt::kRecordXrefDependent)) record.erased = true;
    }
  }
}

void KvDwgR12FileLoader::emitHeader(R12GroupList& out) {
  out.beginRecord(0);
  putText(out, dxf::kCodeRecordName, dxf::kSection.ascii);
  putText(out, dxf::kCodeName, dxf::kHeaderSection.ascii);
  putText(out, dxf::kCodeVariableName, "$ACADVER");
  putText(out, 1, kvdbDwgVersionString(KvDb::kDwgAC1009));
  if (held_.codePage >= 1 && held_.codePage <= 45) {
    putText(out, dxf::kCodeVariableName, "$DWGCODEPAGE");
    putText(out, 3, std::string(kvCodePageName(KvCodePage(held_.codePage)).toAnsi()));
  } else if (held_.codePage != 0 && held_.codePage != kSystemCodePage) {
    // A number no code page has: the drawing takes the one a new drawing has, said once, and
    // the header pass, finding no name, keeps it.
    kvdbSetFileCodePage(database_, held_.codePage);
  }
  if (held_.codePage < 1 || held_.codePage > 45) {
    // The drawing's own code page, named, since the drawing text's reader would otherwise leave
    // the system's that it puts in while making the drawing's default records.
    putText(out, dxf::kCodeVariableName, "$DWGCODEPAGE");
    putText(out, 3,
            std::string(kvCodePageName(KvCodePage(kvdbRawHeader(database_).vars.DWGCODEPAGE)).toAnsi()));
  }
  out.append(std::move(headerGroups_));
  out.append(std::move(heldGroups_));
  // Without handles in the file the seed is not set to 0: the drawing's own, past the handles
  // it gives out, stays. With them, a seed at or below a handle read is raised past it, so
  // that no new object takes a handle already in use.
  if (held_.handlesPresent) {
    putText(out, dxf::kCodeVariableName, "$HANDLING");
    putInt(out, 70, 1);
    putText(out, dxf::kCodeVariableName, "$HANDSEED");
    putHex(out, 5, std::max(held_.handSeed, maxHandle_ + 1));
  }
  putText(out, dxf::kCodeRecordName, dxf::kEndSection.ascii);
}

void KvDwgR12FileLoader::emitActiveViewport(R12GroupList& out) {
  out.beginRecord(R12GroupList::kNoAddress);
  const R12HeldValues& v = held_;
  if (v.viewSize < 0.0) raiseForFile(eInvalidInput, "The header holds a negative VIEWSIZE.");
  putText(out, 0, "VPORT");
  putText(out, 2, "*ACTIVE");
  putInt(out, 70, 0);
  putPoint(out, 10, KvR12Point{}, false);
  putPoint(out, 11, KvR12Point{1.0, 1.0, 0.0}, false);
  putPoint(out, 12, v.viewCenter, false);
  putPoint(out, 13, v.snapBase, false);
  if (v.snapUnit.x > 1e-13 && v.snapUnit.y > 1e-13) putPoint(out, 14, v.snapUnit, false);
  putPoint(out, 15, v.gridUnit, false);
  putPoint(out, 16, v.viewDir);
  putPoint(out, 17, v.target);
  putReal(out, 40, v.viewSize);
  putReal(out, 41, 1.0);
  putReal(out, 42, v.lensLength);
  putReal(out, 43, v.frontZ);
  putReal(out, 44, v.backZ);
  putAngle(out, 50, v.snapAngle);
  putAngle(out, 51, v.viewTwist);
  putInt(out, 71, 0);
  putInt(out, 72, 100);
  putInt(out, 73, v.fastZoom != 0);
  putInt(out, 74, v.ucsIcon & 3);
  putInt(out, 75, v.snapMode != 0);
  putInt(out, 76, v.gridMode != 0);
  putInt(out, 77, v.snapStyle);
  putInt(out, 78, v.snapIsoPair);
}

void KvDwgR12FileLoader::emitTables(R12GroupList& out) {
  static const struct {
    int kind;
    const char* name;
  } kOrder[] = {{fmt::kVportTable, "VPORT"}, {fmt::kLinetypeTable, "LTYPE"},
                {fmt::kLayerTable, "LAYER"}, {fmt::kStyleTable, "STYLE"},
                {fmt::kViewTable, "VIEW"},   {fmt::kUcsTable, "UCS"},
                {fmt::kAppIdTable, "APPID"}, {fmt::kDimStyleTable, "DIMSTYLE"}};
  putText(out, dxf::kCodeRecordName, dxf::kSection.ascii);
  putText(out, dxf::kCodeName, dxf::kTablesSection.ascii);
  for (const auto& entry : kOrder) {
    std::vector<R12TableRecord>& records = table(entry.kind).records;
    R12GroupList body;
    int count = 0;
    bool active = false;
    for (R12TableRecord& record : records) {
      if (record.erased) continue;
      body.beginRecord(record.address);
      putText(body, 0, entry.name);
      putText(body, 2, record.name);
      putInt(body, 70, record.flags & 0x5F);
      body.append(std::move(record.groups));
      ++count;
      if (entry.kind == fmt::kVportTable && upper(record.name) == "*ACTIVE") active = true;
    }
    if (entry.kind == fmt::kVportTable && !active) {
      emitActiveViewport(body);
      ++count;
    }
    out.beginRecord(R12GroupList::kNoAddress);
    putText(out, dxf::kCodeRecordName, dxf::kTable.ascii);
    putText(out, dxf::kCodeName, entry.name);
    putInt(out, 70, count);
    out.append(std::move(body));
    out.beginRecord(R12GroupList::kNoAddress);
    putText(out, dxf::kCodeRecordName, dxf::kEndTable.ascii);
  }
  putText(out, dxf::kCodeRecordName, dxf::kEndSection.ascii);
}

// Serves the drawing's records to the build one at a time: each block definition's frame and its
// planned records, then the entity list's.
class KvDwgR12FileLoader::DrawingSource : public R12GroupSource {
 public:
  explicit DrawingSource(KvDwgR12FileLoader& loader) : loader_(loader) {}

  bool more(R12GroupList& out) override {
    std::vector<R12TableRecord>& blocks = loader_.table(fmt::kBlockTable).records;
    switch (stage_) {
      case kBlocks:
        while (block_ < blocks.size() && blocks[block_].erased) ++block_;
        if (block_ < blocks.size()) {
          R12TableRecord& block = blocks[block_];
          if (!framed_) {
            out.beginRecord(block.address);
            putText(out, dxf::kCodeRecordName, dxf::kBlock.ascii);
            // The handles of the definition's frame records stay the file's.
            if (block.beginHandle) putHex(out, 5, block.beginHandle);
            putText(out, 8, "0");
            putText(out, dxf::kCodeName, block.name);
            putInt(out, 70, block.flags & 0x5F);
            putPoint(out, 10, block.basePoint);
            putText(out, 3, block.name);
            if (!block.xrefPath.empty()) putText(out, 1, block.xrefPath);
            framed_ = true;
            item_ = block.planBegin;
            return true;
          }
          if (item_ < block.planEnd) {
            loader_.replay(loader_.plan_[item_++], out);
            return true;
          }
          out.beginRecord(block.address);
          putText(out, dxf::kCodeRecordName, dxf::kEndBlock.ascii);
          if (block.endHandle) putHex(out, 5, block.endHandle);
          putText(out, 8, "0");
          framed_ = false;
          ++block_;
          return true;
        }
        out.beginRecord(R12GroupList::kNoAddress);
        putText(out, dxf::kCodeRecordName, dxf::kEndSection.ascii);
        putText(out, dxf::kCodeRecordName, dxf::kSection.ascii);
        putText(out, dxf::kCodeName, dxf::kEntitiesSection.ascii);
        stage_ = kEntities;
        item_ = loader_.entitiesPlanBegin_;
        return true;
      case kEntities:
        if (item_ < loader_.entitiesPlanEnd_) {
          loader_.replay(loader_.plan_[item_++], out);
          return true;
        }
        out.beginRecord(R12GroupList::kNoAddress);
        putText(out, dxf::kCodeRecordName, dxf::kEndSection.ascii);
        putText(out, dxf::kCodeRecordName, dxf::kEndOfFile.ascii);
        stage_ = kDone;
        return true;
      case kDone:
        break;
    }
    return false;
  }

 private:
  enum Stage { kBlocks, kEntities, kDone };
  KvDwgR12FileLoader& loader_;
  Stage stage_ = kBlocks;
  size_t block_ = 0;
  bool framed_ = false;
  size_t item_ = 0;
};

void KvDwgR12FileLoader::keepUnnamedHeaderValues() {
  if (!held_.hasUnnamedValues) return;
  // No DXF group carries them: they go to the header block as they stand, for the DWG headers
  // of a later save.
  KvDbHeader::DwgOnlyFields& kept = kvdbRawHeader(database_).dwg;
  double* reals[] = {&kept.reservedReal1, &kept.reservedReal2, &kept.reservedReal3,
                     &kept.reservedReal4};
  KvString* texts[] = {&kept.reservedText1, &kept.reservedText2, &kept.reservedText3,
                       &kept.reservedText4};
  const KvCodePage codePage = KvCodePage(database_->fetchDWGCODEPAGE());
  for (int i = 0; i < 4; ++i) {
    *reals[i] = held_.unnamedReals[i];
    const std::string& text = held_.unnamedTexts[i];
    KvArray<KvChar> wide;
    kvrxMultiByteToWide(codePage, text.data(), int32_t(text.size()), wide);
    *texts[i] = text.empty() ? KvString() : KvString(wide.data());
  }
}

void KvDwgR12FileLoader::buildDrawing() {
  R12GroupList out;
  emitHeader(out);
  out.beginRecord(R12GroupList::kNoAddress);
  emitTables(out);
  out.beginRecord(R12GroupList::kNoAddress);
  putText(out, dxf::kCodeRecordName, dxf::kSection.ascii);
  putText(out, dxf::kCodeName, dxf::kBlocksSection.ascii);

  if (strays_) {
    KvString text;
    text.setFormatted(u"%d vertex, attribute or sequence end records outside a polyline or "
                      u"insert were left out.",
                      strays_);
    warn(text);
  }

  DrawingSource source(*this);
  const KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
  const KvSmartPtr<KvDwgR12GroupFiler> filer(
      new KvRxObjectImpl<KvDwgR12GroupFiler>(out, &source), kvAdopt);
  loader->setFiler(filer.get());
  std::unique_ptr<AddressedAuditInfo> addressed;
  if (auditInfo_) addressed = std::make_unique<AddressedAuditInfo>(auditInfo_, *filer);
  loader->setAuditInfo(addressed.get());
  struct DropFiler {
    KvDbDxfLoader* loader;
    ~DropFiler() { loader->setFiler(nullptr); }
  } drop{loader.get()};
  // The meter runs over the whole read of the file, and is this loader's.
  loader->leaveProgressToCaller();
  loader->attachDatabase(database_, nullptr);
  try {
    loader->loadDrawing();
  } catch (const KvError& e) {
    // The drawing refused a record: it is named by its place in the file.
    const uint64_t address = filer->currentAddress();
    if (address == R12GroupList::kNoAddress) throw;
    char text[112];
    std::snprintf(text, sizeof text, "The record at address %08llX cannot be read: ",
                  static_cast<unsigned long long>(address));
    throw KvError_FileException(e.resultCode(), stream_ ? stream_->sourceName() : KvString(),
                                KvString(text, kvCodePageUtf8) + e.description());
  }
  makeViewportHeaderRecords();
  keepUnnamedHeaderValues();
  // The drawing remembers the version it was read from, not the DXF path it was built through.
  kvdbSetFileVersion(database_, KvDb::DwgVersion(fileVersion_));
  kvdbSetLoadingVersion(database_, KvDb::DwgVersion(fileVersion_));
  KvDbFilerController::attachDatabase(database_, meter_);
}
