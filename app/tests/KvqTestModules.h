#ifndef KVQ_TEST_MODULES_H
#define KVQ_TEST_MODULES_H

// Stand-ins for the file I/O and entities modules, so a conversion can be driven without the
// real readers and writers, and a record of what the converter asked of them.
//
// The stand-in reader looks at the file's first word: "GOOD" loads; "DAMAGED" needs recovery
// (it loads only with an audit information); "BROKEN" never loads; "HOPELESS" needs recovery,
// which fails with another error. A loading file that holds "WARN:" warns of the text after it,
// as the real readers do through the database's host. The stand-in writer reads
// the whole input again through the stream the load kept (as on-demand loading does) and writes
// "OUT " followed by those bytes, or fails half-way when told to.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbEntitiesModule.h"
#include "KvDbIOModule.h"
#include "KvError.h"
#include "KvGiModule.h"
#include "KvRxDynamicLinker.h"
#include "KvStreamBuf.h"

enum class KvqWriteFailure { kNone, kEngineError, kOtherError };

struct KvqModuleRecord {
  struct Read {
    bool recovering = false;
    bool fixing = false;
    bool partialLoad = true;
    bool codePageFlag = true;
  };
  struct Write {
    int32_t fileType = -1;
    int32_t version = -1;
    bool thumbnail = true;
    int32_t precision = -1;
  };
  std::vector<Read> reads;
  std::vector<Write> writes;
  std::vector<bool> auditFixing;
  // Errors the stand-in audit reports while it fixes (a look without fixing finds none of
  // them), each repaired or not.
  struct AuditReport {
    const char* name;
    const char* value;
    bool repaired;
  };
  std::vector<AuditReport> fixingAuditReports;
  KvqWriteFailure writeFailure = KvqWriteFailure::kNone;
  KvSmartPtr<KvStreamBuf> keptInput;

  static KvqModuleRecord& get() {
    static KvqModuleRecord record;
    return record;
  }
  static void reset() { get() = KvqModuleRecord(); }
};

inline std::string kvqReadAll(KvStreamBuf* stream) {
  stream->toStart();
  std::string bytes(size_t(stream->size()), '\0');
  if (!bytes.empty()) stream->readBytes(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

class KvqFakeIOModule : public KvDbIOModule {
 public:
  void onLoad() override {}
  void onUnload() override {}
  void readDrawing(KvDbDatabase* database, KvStreamBuf* stream, bool partialLoad, KvAuditInfo* auditInfo,
                   const KvString&, bool codePageFlag) override {
    KvqModuleRecord& record = KvqModuleRecord::get();
    record.reads.push_back(
        {auditInfo != nullptr, auditInfo && auditInfo->isFixing(), partialLoad, codePageFlag});
    const std::string bytes = kvqReadAll(stream);
    if (bytes.starts_with("BROKEN")) throw KvError(eBadDwgHeader);
    if (bytes.starts_with("HOPELESS")) throw KvError(auditInfo ? eBadDwgHeader : eDwgNeedsRecovery);
    if (bytes.starts_with("DAMAGED") && !auditInfo) throw KvError(eDwgNeedsRecovery);
    if (!bytes.starts_with("GOOD") && !bytes.starts_with("DAMAGED")) throw KvError(eBadDwgHeader);
    record.keptInput = KvSmartPtr<KvStreamBuf>(stream);
    const size_t warning = bytes.find("WARN:");
    if (warning != std::string::npos && database && database->hostServices())
      database->hostServices()->reportWarningText(KvString(bytes.substr(warning + 5).c_str()));
  }
  void writeDrawing(KvDbDatabase*, KvStreamBuf* stream, int32_t fileType, KvDb::DwgVersion version,
                    bool saveThumbnail, int32_t dxfPrecision) override {
    KvqModuleRecord& record = KvqModuleRecord::get();
    record.writes.push_back({fileType, int32_t(version), saveThumbnail, dxfPrecision});
    const std::string input = record.keptInput ? kvqReadAll(record.keptInput.get()) : "";
    const std::string out = "OUT " + input;
    stream->writeBytes(out.data(), uint32_t(out.size() / 2));
    // As the real writers do, the failure names the file the stream says it is.
    if (record.writeFailure == KvqWriteFailure::kEngineError)
      throw KvError_FileException(eFileWriteError, stream->sourceName(), KvString());
    if (record.writeFailure == KvqWriteFailure::kOtherError) throw std::runtime_error("disk gone");
    stream->writeBytes(out.data() + out.size() / 2, uint32_t(out.size() - out.size() / 2));
  }
};

class KvqFakeEntitiesModule : public KvDbEntitiesModule {
 public:
  void onLoad() override {}
  void onUnload() override {}
  void auditDatabase(KvDbDatabase*, KvDbAuditInfo* auditInfo) override {
    KvqModuleRecord& record = KvqModuleRecord::get();
    record.auditFixing.push_back(auditInfo->isFixing());
    if (!auditInfo->isFixing()) return;
    for (const KvqModuleRecord::AuditReport& report : record.fixingAuditReports) {
      auditInfo->printErrorText(KvString(report.name), KvString(report.value), KvString(u"Invalid"),
                                KvString(u"Removed"));
      auditInfo->addErrorsFound(1);
      if (report.repaired) auditInfo->addErrorsFixed(1);
    }
  }
  std::unique_ptr<KvAuditInfo> newAuditInfo() override { return std::make_unique<KvAuditInfo>(); }
  void ensureCurrentMLeaderStyle(KvDbDatabase*, KvDbAuditInfo*) override {}
};

inline constexpr KvRxStaticModuleRecord kvqFakeModules[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {kKvGiModuleName, kvgiModuleEntry},
    {kvdbEntitiesModuleName, KvRxStaticModule<KvqFakeEntitiesModule>::entry},
    {kvdbIOModuleName, KvRxStaticModule<KvqFakeIOModule>::entry},
    {nullptr, nullptr},
};

#endif  // KVQ_TEST_MODULES_H
