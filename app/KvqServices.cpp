#include "KvqServices.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
// After a C library header, which names the library.
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cerrno>
#include <exception>
#include <iterator>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "BitmapModule.h"
#include "KvAuditInfo.h"
#include "KvBaseFileBuf.h"
#include "KvDbArcAlignedTextModule.h"
#include "KvDbCameraModule.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseReactor.h"
#include "KvDbEntitiesModule.h"
#include "KvDbIOModuleImpl.h"
#include "KvDbKit.h"
#include "KvDbMPolygonModule.h"
#include "KvDbObjectsModule.h"
#include "KvDbRText.h"
#include "KvDbRasterImageModule.h"
#include "KvDbRootModule.h"
#include "KvDbSceneModule.h"
#include "KvError.h"
#include "KvGiModule.h"
#include "KvGsModule.h"
#include "KvHostPath.h"
#include "KvModelerGeometryModule.h"
#include "KvRasterProcessorModule.h"
#include "KvRecomputeDimBlockModule.h"
#include "KvRxRasterServicesModule.h"
#include "KvStreamBuf.h"
#include "KvThreadPool.h"
#include "KvqInterrupts.h"
#include "KvqOutputVersions.h"

KvRxModule* kvdbEntitiesModuleEntry(const KvString& name);

// Every module the program links, not the bitmap, dimension-block and modeller modules alone:
// no module is ever loaded from a file here, so one the engine asks for by name must be listed.
const KvRxStaticModuleRecord kvqProgramModules[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {kKvGiModuleName, kvgiModuleEntry},
    // Loaded only by a vectorization module; the converter loads none.
    {kKvGsModuleName, kvgsCreateGsModuleObject},
    {kvdbEntitiesModuleName, kvdbEntitiesModuleEntry},
    {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
    {kvdbSceneModuleName, kvdbSceneModuleEntry},
    {kvdbCameraModuleName, kvdbCameraModuleEntry},
    {kvdbIOModuleName, kvdbIOModuleEntry},
    {kvDbRootModuleName, kvDbRootModuleEntry},
    {kvdbRasterImageModuleName, kvdbRasterImageModuleEntry},
    {kvdbWipeoutModuleName, kvdbWipeoutModuleEntry},
    {kvdbArcAlignedTextModuleName, kvdbArcAlignedTextModuleEntry},
    {kvdbRTextModuleName, kvdbRTextModuleEntry},
    {kvdbMPolygonModuleName, kvdbMPolygonModuleEntry},
    {kvgiRasterServicesModuleName, kvgiRasterServicesEntry},
    {kvgiRasterProcessorModuleName, kvgiRasterProcessorEntry},
    {kvModelerGeometryModuleName, kvModelerGeometryModuleEntry},
    {kvdbRecomputeDimBlockModuleName, createRecomputeDimBlockModule},
    {kvrxThreadPoolModuleName, kvrxThreadPoolModuleEntry},
    // The bitmap devices; a conversion asks for none.
    {kvBitmapModuleName, kvBitmapModuleEntry},
    {nullptr, nullptr},
};

namespace {

// The significant digits of reals in written DXF: enough to give back every double exactly.
constexpr int32_t kDxfPrecision = 16;

// A file name beside the target that no other file has, made by the system so two converters
// never share it. Empty when none can be made (the folder is missing or not writable), with errno
// saying why.
std::string reserveTemporaryBeside(const std::string& target) {
  std::string name = target + ".qm-XXXXXX";
  const int fd = mkstemp(name.data());
  if (fd < 0) return std::string();
  // The system makes the file private to its owner; the output gets the permissions any new
  // file of this user gets.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  close(fd);
  return name;
}

// The temporary file an output is written to: removed unless it becomes the output, and removed
// too when an interrupt ends the program while it exists (KvqInterrupts.h).
class TemporaryOutput {
 public:
  explicit TemporaryOutput(const std::string& target) {
    const KvqInterruptsHeld held;
    path_ = reserveTemporaryBeside(target);
    error_ = errno;
    if (!path_.empty()) kvqMarkPendingOutput(path_.c_str());
  }
  ~TemporaryOutput() {
    if (path_.empty()) return;
    const KvqInterruptsHeld held;
    kvqClearPendingOutput();
    unlink(path_.c_str());
  }
  TemporaryOutput(const TemporaryOutput&) = delete;
  TemporaryOutput& operator=(const TemporaryOutput&) = delete;
  // Empty when none could be made; reservationError() says why.
  const std::string& path() const { return path_; }
  int reservationError() const { return error_; }
  // Renames the file over the output; 0, or errno when it stays a temporary file.
  int moveTo(const std::string& output) {
    const KvqInterruptsHeld held;
    if (rename(path_.c_str(), output.c_str()) != 0) return errno;
    kvqClearPendingOutput();
    path_.clear();
    return 0;
  }

 private:
  std::string path_;
  int error_ = 0;
};

// Counts what an audit erases, by the DXF name of each object's class. An object erased and
// then brought back is not counted.
class ErasedObjects : public KvDbDatabaseReactor {
 public:
  explicit ErasedObjects(KvDbDatabase* database) : database_(database) {
    // Every object the audit opens for write would otherwise be announced to it for nothing.
    setWatchedObjectNotifications(kObjectEraseChanged);
    database_->addReactor(this);
  }
  ~ErasedObjects() override { database_->removeReactor(this); }
  ErasedObjects(const ErasedObjects&) = delete;
  ErasedObjects& operator=(const ErasedObjects&) = delete;
  void addReference() const override {}
  void release() const override {}
  int32_t referenceCount() const override { return 1; }

  void objectEraseChanged(const KvDbDatabase*, const KvDbObject* object, bool erased) override {
    if (!erased) {
      kinds_.erase(object);
      return;
    }
    const KvRxClass* named = object->dxfNameClass();
    const KvString name = named ? named->dxfClassName() : KvString();
    kvHostBytes(name.isEmpty() ? object->dynamicClass()->className() : name, kinds_[object]);
  }

  // "6 HATCH, 1 LAYER"; empty when nothing was erased.
  std::string summary() const {
    std::map<std::string, int64_t> counts;
    for (const auto& [object, kind] : kinds_)
      ++counts[kind];
    return kvqCountsByClass(counts);
  }

 private:
  KvDbDatabase* database_;
  std::map<const KvDbObject*, std::string> kinds_;
};

// "audit: 7 errors found, 7 fixed; erased: 6 HATCH, 1 LAYER", or empty when the audit found and
// changed nothing.
// The audit line: errors and fixes of the conversion's audit with those of the audit a recovery
// ran before it (whose repairs the later audit no longer finds).
std::string auditSummary(const KvDbAuditInfo& audit, const ErasedObjects& erased,
                         int32_t recoveryErrors, int32_t recoveryFixes) {
  const std::string kinds = erased.summary();
  const int64_t errors = int64_t(audit.numErrors()) + recoveryErrors;
  const int64_t fixes = int64_t(audit.numFixes()) + recoveryFixes;
  if (errors == 0 && fixes == 0 && kinds.empty()) return std::string();
  return "audit: " + std::to_string(errors) + " errors found, " + std::to_string(fixes) +
         " fixed" + (kinds.empty() ? "" : "; erased: " + kinds);
}

// The errors an audit with fixing on left: those the recovery's read reported and did not repair,
// and those still in the drawing, which an audit that only looks finds again, each with the
// object it names. The audits tally fixes apart from the errors they report, so a second look is
// the sure way to tell which errors were left. When it finds none of them (an error a look without
// fixing never meets, a repair its audit did not count) or fails, they are named as the audit
// reported them. The drawing was audited whole already: a look that fails keeps the conversion.
std::string unfixedSummary(KvDbDatabase* database, const KvqAuditGroups& readErrors,
                           const KvqAuditReports& audit) {
  KvqAuditReports looking;
  looking.setFixErrors(false);
  std::string failure;
  KvqAuditGroups found;
  try {
    database->runAudit(&looking);
    found = looking.readReports();
    found.addAll(looking.auditReports());
  } catch (const KvError& e) {
    failure = kvHostShown(e.fullText());
  }
  if (found.empty()) found = audit.unfixedReports();
  KvqAuditGroups left = readErrors;
  left.addAll(found);
  if (!left.empty()) return "audit: left unfixed: " + left.summary();
  if (!failure.empty())
    return "audit: left unfixed: errors not named, the second look failed: " + failure;
  return "audit: left unfixed: errors that name no object";
}

// Whether the error says that the file could not be opened at all (missing, a folder, not
// readable, held by another program).
bool isOpenFailureOf(const KvError& error, const KvString& file) {
  const auto* failure = dynamic_cast<const KvFileExceptionContext*>(error.context().get());
  if (!failure || failure->fileName() != file) return false;
  const KvResult code = failure->resultCode();
  return code == eFileNotFound || code == eCantOpenFile || code == eFileAccessErr ||
         code == eFileSharingViolation;
}

}  // namespace

std::string kvqCountsByClass(const std::map<std::string, int64_t>& counts) {
  std::vector<std::pair<std::string, int64_t>> sorted(counts.begin(), counts.end());
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  std::string text;
  for (const auto& [kind, count] : sorted)
    text += (text.empty() ? "" : ", ") + std::to_string(count) + " " + kind;
  return text;
}

int32_t kvqNormalFileType(int32_t fileType) {
  return fileType == kFileTypeAsciiDxf || fileType == kFileTypeBinaryDxf ? fileType : kFileTypeDwg;
}

KvDb::DwgVersion kvqFileVersion(int32_t fileType, int32_t versionIndex) {
  const bool known = versionIndex >= 0 && versionIndex < int32_t(std::size(kvqOutputVersions));
  const KvDb::DwgVersion version =
      kvqOutputVersions[known ? versionIndex : kvqDefaultOutputVersionIndex].version;
  if (kvqNormalFileType(fileType) == kFileTypeDwg && version < KvDb::kDwgAC1009)
    return KvDb::kDwgAC1009;
  return version;
}

KvqServices::KvqServices(const KvRxStaticModuleRecord* modules) : modules_(modules) {
  // Standard output carries the converter's own log, which the engine's progress lines would
  // break up.
  setMeterQuiet(true);
  // A conversion shows no image or underlay and lists a drawing's file dependencies as stored:
  // it reads no file the drawing names, and what it writes never depends on which of them this
  // machine has.
  setOpensReferencedFiles(false);
}

namespace {
bool gEngineLeftToTheExit = false;

// An error's own text as the line of a file names it: a file error that names the input says its
// code and what it adds once each, without the file's name, which the line begins with (the
// text of a bare code, as a reader that names the file passes it on, is said once, not as the
// code and again as the addition); a code the words before it say already (saidBefore) goes
// too. Other errors, and the earlier errors of the chain, as the engine gives them.
std::string lineText(const KvError& error, const KvString& input, KvResult saidBefore) {
  const KvSmartPtr<KvErrorContext>& context = error.context();
  const auto* file = dynamic_cast<const KvFileExceptionContext*>(context.get());
  if (!file || file->fileName() != input) return kvHostShown(error.fullText());
  const KvString code = KvError(file->resultCode()).description();
  KvString text = file->resultCode() == saidBefore ? KvString() : code;
  const KvString& extra = file->extraText();
  if (!extra.isEmpty() && !(extra == code)) {
    if (!text.isEmpty()) text += KvString(u": ");
    text += extra;
  }
  if (text.isEmpty()) text = code;
  if (!context->place().isEmpty()) {
    text += KvString(u" ");
    text += context->place();
  }
  for (const KvErrorContext* p = context->previous().get(); p; p = p->previous().get()) {
    text += KvString(u"\n Previous error: ");
    text += p->placedText();
  }
  return kvHostShown(text);
}
}  // namespace

void kvqLeaveEngineToTheExit() { gEngineLeftToTheExit = true; }

void kvqReturnLargeBlocksToTheSystem() {
#if defined(__GLIBC__)
  // Setting the bound at all keeps it fixed: the library's own default, 128 kB.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

KvqServices::~KvqServices() {
  if (gEngineLeftToTheExit) {
    static_cast<void>(leftToTheExit_.detach());
    return;
  }
  if (!kitInitialized_) return;
  kitInitialized_ = false;
  try {
    kvdbUninitializeKit();
  } catch (...) {
    // A destructor that raised would end the program; a kit that cannot stop cleanly (modules
    // still held) is left to the process's exit.
  }
}

void KvqServices::initializeKit() {
  try {
    kvrxSetStaticModuleTable(modules_);
    kvdbInitializeKit(static_cast<ExSystemServices*>(this));
    kitInitialized_ = true;
  } catch (...) {
    kitInitialized_ = false;
  }
}

int KvqServices::convertOneFile(const std::string& inputPath, const std::string& outputPath,
                                int32_t fileType, int32_t versionIndex) {
  lastErrorText_.clear();
  recoveryText_.clear();
  recoveryFailureText_.clear();
  recoveryStoppedWhereTheReadDid_ = false;
  auditText_.clear();
  unfixedText_.clear();
  recoveryReadErrors_ = KvqAuditGroups();
  recoveryErrors_ = 0;
  recoveryFixes_ = 0;
  warnings_.clear();
  warningCount_ = 0;
  leftOut_.clear();
  leftToTheExit_ = nullptr;
  const int32_t type = kvqNormalFileType(fileType);
  try {
    if (!kitInitialized_) throw KvError(eNotInitializedYet);
    convert(inputPath, outputPath, type, kvqFileVersion(type, versionIndex));
    return 0;
  } catch (const KvError& e) {
    const std::string text = lineText(e, kvHostText(inputPath.c_str()), eOk);
    lastErrorText_ = text.empty() ? std::string("unknown engine error") : text;
    // Messages end their sentence with a blank; the recovery's word follows without one.
    while (!lastErrorText_.empty() && lastErrorText_.back() == ' ')
      lastErrorText_.pop_back();
    // Without this the user would read "needs recovery" and not learn that it was tried. A
    // recovery that stopped where the read did is said so, not told twice.
    if (recoveryStoppedWhereTheReadDid_)
      lastErrorText_ += "; recovery failed at the same place";
    else if (!recoveryFailureText_.empty())
      lastErrorText_ += "; recovery failed: " + recoveryFailureText_;
    return -1;
  } catch (const std::exception& e) {
    lastErrorText_ = e.what();
    return -2;
  } catch (...) {
    lastErrorText_ = "unknown error";
    return -2;
  }
}

void KvqServices::convert(const std::string& inputPath, const std::string& outputPath,
                          int32_t fileType, KvDb::DwgVersion version) {
  finishConversion(readDrawing(inputPath), outputPath, fileType, version);
}

KvSmartPtr<KvDbDatabase> KvqServices::readDrawing(const std::string& inputPath) {
  recoveryText_.clear();
  recoveryFailureText_.clear();
  recoveryStoppedWhereTheReadDid_ = false;
  readWarnings_.clear();
  readStage_ = ReadStage::kReading;
  struct EndOfRead {
    KvqServices& services;
    ~EndOfRead() {
      services.readStage_ = ReadStage::kOther;
      services.readWarnings_.clear();
    }
  } endOfRead{*this};
  const KvString input = kvHostText(inputPath.c_str());
  KvSmartPtr<KvDbDatabase> database;
  try {
    database = loadDrawingFile(input, false, false, KvBaseFileBuf::kDenyNone, KvString());
  } catch (const KvError& e) {
    // A protected drawing is not damaged: the converter has no password to give, and recovery
    // would read the same encrypted sections.
    const KvResult code = e.resultCode();
    if (code == eDwgFileIsEncrypted || code == eInvalidPassword || code == eDecryptionError)
      throw;
    // Nor is a file that could not be opened: there is nothing for a recovery to read.
    if (isOpenFailureOf(e, input)) throw;
    // The drawing is recovered; what stopped the normal read is told, since the recovery may
    // have left out what it could not read. When the recovery fails too, the read's own error
    // is the one that tells the user what is wrong with the file.
    recoveryText_ = "recovered after: " + lineText(e, input, eOk);
    const std::exception_ptr readError = std::current_exception();
    readStage_ = ReadStage::kRecovering;
    try {
      database = recover(input);
    } catch (const KvError& failure) {
      recoveryText_.clear();
      // "recovery failed: " says the code of a recovery that gave up.
      recoveryFailureText_ = lineText(failure, input, eRecoveryFailed);
      recoveryStoppedWhereTheReadDid_ = failure.fullText() == e.fullText();
      std::rethrow_exception(readError);
    }
  } catch (...) {
    recoveryText_ = "recovered after an unknown error";
    readStage_ = ReadStage::kRecovering;
    database = recover(input);
  }
  if (!database) throw KvError(eNullObjectPointer);
  return database;
}

bool KvqServices::toldByTheFailedRead(const KvString& text) {
  if (readStage_ == ReadStage::kOther) return false;
  std::string bytes = kvHostShown(text);
  if (readStage_ == ReadStage::kReading) {
    readWarnings_.insert(std::move(bytes));
    return false;
  }
  return readWarnings_.count(bytes) != 0;
}

void KvqServices::reportWarningTextInGroup(const char*, const KvString& text) {
  if (toldByTheFailedRead(text)) return;
  if (++warningCount_ > kKeptWarnings) return;
  warnings_.push_back(kvHostShown(text));
}

void KvqServices::reportLeftOut(const KvString& className, int32_t count, const KvString& text) {
  if (!text.isEmpty()) {
    if (toldByTheFailedRead(text)) return;
    reportWarningText(text);
  }
  if (count <= 0) return;
  std::string name;
  kvHostBytes(className, name);
  leftOut_[name.empty() ? std::string("?") : name] += count;
}

int32_t KvqServices::threadCount(int32_t useKind) {
  // Past four workers the object pass gains little: the records left to the main thread and
  // the finishing walk in the order of ownership take the rest of the load's time.
  return std::min(ExHostAppServices::threadCount(useKind), kMaxLoadThreads);
}

std::string KvqServices::leftOutText() const {
  return leftOut_.empty() ? std::string() : "left out in all: " + kvqCountsByClass(leftOut_);
}

KvSmartPtr<KvDbDatabase> KvqServices::recover(const KvString& input) {
  KvSmartPtr<KvStreamBuf> stream = createFile(input, KvBaseFileBuf::kRead, KvBaseFileBuf::kDenyNone,
                                              KvBaseFileBuf::kOpenExisting);
  KvqAuditReports audit;
  KvSmartPtr<KvDbDatabase> database = recoverDrawingStream(stream.get(), &audit, KvString());
  recoveryErrors_ = audit.numErrors();
  recoveryFixes_ = audit.numFixes();
  // What the recovery's own audit left, the conversion's audit meets again; what its read left,
  // no audit sees.
  recoveryReadErrors_ = audit.readReports();
  return database;
}

void KvqServices::finishConversion(KvSmartPtr<KvDbDatabase> database, const std::string& outputPath,
                                   int32_t fileType, KvDb::DwgVersion version) {
  TemporaryOutput temporary(outputPath);
  if (temporary.path().empty())
    throw KvError_FileException(eCantOpenFile, kvHostText(outputPath.c_str()),
                                kvHostErrorText(temporary.reservationError()));
  {
    KvSmartPtr<KvWrFileBuf> output = KvRxObjectImpl<KvWrFileBuf>::createObject();
    output->open(kvHostText(temporary.path().c_str()), KvBaseFileBuf::kDenyNone,
                 KvBaseFileBuf::kWrite, KvBaseFileBuf::kCreateAlways);
    output->setSourceName(kvHostText(outputPath.c_str()));
    KvqAuditReports audit;
    audit.setFixErrors(true);
    // A drawing that was read whole can still fail in the audit or the save: the reason says
    // which, as a failed read says where it stopped.
    try {
      const ErasedObjects erased(database.get());
      database->runAudit(&audit);
      auditText_ = auditSummary(audit, erased, recoveryErrors_, recoveryFixes_);
      if (int64_t(audit.numErrors()) + recoveryErrors_ > int64_t(audit.numFixes()) + recoveryFixes_)
        unfixedText_ = unfixedSummary(database.get(), recoveryReadErrors_, audit);
    } catch (const KvError& e) {
      e.tellPlace(KvString(u"in the audit"));
      throw;
    }
    // Reactive text that names a file shows the file error in the output while files are not
    // read: said once for the save, however often the save asked for such a text.
    kvdbTakeRTextRefusedFiles();
    try {
      database->saveToStream(output.get(), fileType, version, false, kDxfPrecision);
    } catch (const KvError& e) {
      e.tellPlace(KvString(fileType == kFileTypeDwg ? u"while writing the DWG output"
                                                    : u"while writing the DXF output"));
      throw;
    }
    if (kvdbTakeRTextRefusedFiles() > 0)
      reportWarningText(
          KvString(u"RTEXT: the files reactive text names are not read: it shows \"") +
          KvString(kvdbRTextFileOpenError) + KvString(u"\""));
    output->close();
    database->completeLoading();
  }
  if (gEngineLeftToTheExit)
    leftToTheExit_ = std::move(database);
  else
    database = nullptr;
  if (const int error = temporary.moveTo(outputPath))
    throw KvError_FileException(eFileWriteError, kvHostText(outputPath.c_str()),
                                kvHostErrorText(error));
}
