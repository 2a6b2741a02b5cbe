#ifndef KVQ_SERVICES_H
#define KVQ_SERVICES_H

// The converter's single contact with the drawing engine: its system services and its host
// application services in one object, which starts the engine for a batch and converts one
// drawing at a time.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ExHostAppServices.h"
#include "ExSystemServices.h"
#include "KvqAuditReports.h"
#include "KvDbDwgVersion.h"
#include "KvDbIOModule.h"
#include "KvRxDynamicLinker.h"

// The file version of a version index into kvqOutputVersions (KvqOutputVersions.h); any other
// index gives the default's, AC1015. DWG files are written from Release 12 on, so the DWG versions
// older than that become AC1009; DXF keeps every version.
KvDb::DwgVersion kvqFileVersion(int32_t fileType, int32_t versionIndex);
// kFileTypeAsciiDxf and kFileTypeBinaryDxf stay; every other value is DWG.
int32_t kvqNormalFileType(int32_t fileType);
// "6 HATCH, 1 LAYER": counts of objects by class, the most frequent first, then by name.
std::string kvqCountsByClass(const std::map<std::string, int64_t>& counts);

// The modules linked into the program, by the names the engine asks for them.
extern const KvRxStaticModuleRecord kvqProgramModules[];

// Said by a program whose process ends right after its conversions: from then on a KvqServices
// that goes leaves the engine running, its memory to go with the process. Stopping the engine
// undoes the start object by object, a tenth of the work of an empty drawing's conversion.
void kvqLeaveEngineToTheExit();

// Keeps the C library handing blocks of 128 kB and more to the system and back, for the whole
// process. The GNU C library otherwise raises that bound to the size of every such block freed:
// once a drawing's object map (megabytes) is freed, every later block below that size comes from
// the heap, whose freed middle never goes back, and a 200,000-entity DWG read holds 8 MB more at
// its peak. Does nothing on other C libraries. Call it before the first conversion.
void kvqReturnLargeBlocksToTheSystem();

// Not reference counted: its owner (a stack frame) decides its lifetime, and it must outlive
// every engine object made while it is installed. One thread uses it and its conversions.
class KvqServices : public ExSystemServices, public ExHostAppServices {
 public:
  // modules: the static module table installed by initializeKit; it must outlive this object.
  explicit KvqServices(const KvRxStaticModuleRecord* modules = kvqProgramModules);
  // Stops the engine when this object started it; never raises.
  ~KvqServices() override;
  KvqServices(const KvqServices&) = delete;
  KvqServices& operator=(const KvqServices&) = delete;

  void addReference() const override {}
  void release() const override {}
  int32_t referenceCount() const override { return 1; }

  // Installs the module table and starts the engine with this object as its services. Never
  // raises: a failed start leaves the kit down, and every conversion then fails.
  void initializeKit();
  bool isKitInitialized() const { return kitInitialized_; }

  // Loads the input (recovering it when the plain load fails), audits it with fixing and writes
  // it with the file type and version, no thumbnail and DXF reals of 16 digits. 0 on success,
  // -1 when the engine raised a KvError, -2 for anything else. Paths are UTF-8.
  //
  // The output is written to a temporary file beside it and renamed over it only once complete,
  // so a failed conversion leaves an existing output as it was, never a partial file, and an
  // output that names the input never truncates it while it is read. The input is only read.
  int convertOneFile(const std::string& inputPath, const std::string& outputPath, int32_t fileType,
                     int32_t versionIndex);

  // The drawing as a conversion reads it: the normal load, or the recovery when that fails
  // (recoveryText() then says why). Raises the load's own error when the recovery fails too.
  KvSmartPtr<KvDbDatabase> readDrawing(const std::string& inputPath);

  // The full text of the error that ended the last failed conversion; empty after a success.
  const std::string& lastErrorText() const { return lastErrorText_; }
  // Set when the last conversion had to recover the drawing: why its normal read failed.
  const std::string& recoveryText() const { return recoveryText_; }
  // What the audit of the last conversion found and fixed, and what it erased by class
  // ("audit: 7 errors found, 7 fixed; erased: 6 HATCH, 1 LAYER"); empty when it found and changed
  // nothing.
  const std::string& auditText() const { return auditText_; }
  // When that audit (with the recovery's before it) left errors unfixed: each by class with its
  // reason ("audit: left unfixed: 16 AcDbHatchViewContextData (Object AcDbHatchViewContextData
  // has invalid data)"); empty when it fixed every error it found.
  const std::string& unfixedText() const { return unfixedText_; }
  // The engine's warnings during the last conversion, the first kKeptWarnings of them, and how
  // many there were: what the reading, audit or saving left out or changed on the way.
  static constexpr size_t kKeptWarnings = 20;
  const std::vector<std::string>& warnings() const { return warnings_; }
  size_t warningCount() const { return warningCount_; }

  // Every object the last conversion left out, by class, however many warnings were kept
  // ("left out in all: 873 REGION, 12 IMAGE"); empty when nothing was left out.
  std::string leftOutText() const;

  // The default host keeps warnings to itself; a converter that did so would report a drawing
  // that lost objects on the way as converted without a word.
  void reportWarningTextInGroup(const char* group, const KvString& text) override;
  void reportLeftOut(const KvString& className, int32_t count, const KvString& text) override;

  // A DWG file's objects are read on the processors the system offers, at most
  // kMaxLoadThreads of them, when its object map lists at least threadedLoadMinObjects();
  // smaller drawings load on the calling thread, where the workers would cost more than they
  // save. MtMode 0 keeps every load on one thread. The floor is above every drawing, because the
  // calling thread keeps most of a conversion whatever the workers do. Converting a drawing of
  // 200,000 entities from DWG 2018 to DXF 2018 (BM_ConvertDwg2018ToDxfThreads) takes 3.13 G
  // instructions on one thread; with four loading threads the calling thread still runs 2.34 G
  // of them: the writer 1.45 G and the audit 0.45 G, the file's structure, object map and stubs
  // 0.23 G, and the walk that finishes the workers' objects in the order of ownership 0.33 G (over
  // a quarter of that the symbol table records a worker gives back because they mark their table,
  // the model space's record listing every entity among them), while the workers add 1.22 G of
  // their own. Its wall time cannot fall below three quarters of one thread's however fast the
  // workers read; on four processors it took 1.08 to 1.13 times one thread's (260 to 266 ms) for
  // 1.4 to 1.5 times its CPU time, the object pass on the workers 29 to 60 ms where one thread
  // takes 90 ms, with under 7 ms spent waiting for the page locks in all. The conversion on four
  // threads also peaks at 106 MB where one thread needs 71 MB (the workers' objects wait whole
  // in their resolvers, of a larger kind than a load on one thread uses, and the objects
  // section's pages stay decompressed for the pass).
  static constexpr int32_t kMaxLoadThreads = 4;
  static constexpr int64_t kThreadedLoadFloor = INT64_MAX;
  int32_t threadCount(int32_t useKind) override;
  int64_t threadedLoadMinObjects() override { return threadedLoadFloor_; }
  // For the benchmarks, which measure the loads of every size on threads.
  void setThreadedLoadFloor(int64_t objects) { threadedLoadFloor_ = objects; }

 private:
  void convert(const std::string& inputPath, const std::string& outputPath, int32_t fileType,
               KvDb::DwgVersion version);
  KvSmartPtr<KvDbDatabase> recover(const KvString& input);
  // Audits the drawing with fixing on and saves it beside the output, then over it.
  void finishConversion(KvSmartPtr<KvDbDatabase> database, const std::string& outputPath,
                        int32_t fileType, KvDb::DwgVersion version);

  const KvRxStaticModuleRecord* modules_;
  int64_t threadedLoadFloor_ = kThreadedLoadFloor;
  bool kitInitialized_ = false;
  std::string lastErrorText_;
  std::string recoveryText_;
  // Why the recovery that followed a failed read failed too; empty when it was not tried.
  std::string recoveryFailureText_;
  // The recovery failed with the very error of the read.
  bool recoveryStoppedWhereTheReadDid_ = false;
  std::string auditText_;
  std::string unfixedText_;
  // The errors the recovery's read reported: it repairs none of them in the count.
  KvqAuditGroups recoveryReadErrors_;
  // What the audit that a recovery runs found and fixed, told in the audit line with the
  // conversion's own audit.
  int32_t recoveryErrors_ = 0;
  int32_t recoveryFixes_ = 0;
  std::vector<std::string> warnings_;
  size_t warningCount_ = 0;
  std::map<std::string, int64_t> leftOut_;
  // A recovery reads the file the failed normal read began, and says again much of what that
  // read said: each warning of the failed read is told once, and what it left out counted once.
  bool toldByTheFailedRead(const KvString& text);
  enum class ReadStage { kOther, kReading, kRecovering };
  ReadStage readStage_ = ReadStage::kOther;
  std::set<std::string> readWarnings_;
  // The last drawing converted, when the process's exit takes the engine down: tearing down a
  // large drawing that nothing reads again costs a few percent of its conversion. The next
  // conversion frees it before it reads, so a batch holds one drawing at a time as before.
  KvSmartPtr<KvDbDatabase> leftToTheExit_;
};

#endif  // KVQ_SERVICES_H
