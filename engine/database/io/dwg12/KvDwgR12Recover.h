// The loader of damaged DWG files of Release 12 and older ("AC1001" to "AC1009"). It walks the
// file as KvDwgR12FileLoader does, but each step that fails is reported to the audit
// information, counted and skipped: a damaged header falls back to the second header and to the
// entity section's sentinels, a damaged table or table record is left out (a record keeps its
// index under a made-up name), a damaged entity record is passed over to the next record, a check
// value that does not match is reported and the record kept, and a table index that names no
// record names a new record with the audit's made-up name.
#ifndef KV_DWG_R12_RECOVER_H
#define KV_DWG_R12_RECOVER_H

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "KvDwgR12FileLoader.h"
#include "KvDwgR12Format.h"
#include "KvDwgRecover.h"

// Created by class ("KvDwgR12Recover") for recovering reads of file versions 16 and below. Fatal
// errors are KvErrors naming the file: those of the open's version check, eNullObjectPointer when
// no audit information is given, and whatever the building of the drawing cannot go on from. A
// failure past the open says, as every recovery's does (KvDbRecover::failureText), the step it
// stopped in and the problems it had passed over before.
class KvDwgR12Recover : public KvDwgR12FileLoader, public KvDbRecover {
  KV_RX_DECLARE_MEMBERS(KvDwgR12Recover)

 public:
  static KvSmartPtr<KvDwgR12Recover> createInstance();

  // Null raises eNullObjectPointer.
  void setAuditInfo(KvDbAuditInfo* info) override;

 protected:
  KvStreamBuf* recoveryStream() const override { return stream_.get(); }
  void readDrawingFile() override;
  int32_t progressMessage() const override;
  void readHeader() override;
  void readTable(int kind) override;
  void readTableRecord(int kind, KvR12DwgFiler& filer, int32_t index) override;
  bool readEntity(R12EntityState& entity, bool inBlock, size_t& end, R12Walk& walk) override;
  bool seekTo(uint64_t position, const char* section, bool visited) override;
  bool readRecordGroups(const R12EntityState& entity, bool inBlock, R12GroupList& out) override;
  // A vertex, attribute or sequence end that no owner opened: reported, counted as fixed.
  void strayMember(const R12EntityState& entity) override;
  void checkCrc(const char* section, uint16_t remainder, const char* text) override;
  bool sectionOutsideFile(const char* section, uint64_t address, const char* text) override;
  // Into the audit information, as found and fixed.
  void reportDuplicateName(int kind, const std::string& name) override;
  std::string tableRecordId(int kind, int32_t index) override;
  void completeTables() override;
  // A handle met before is refused: the record gets a new one above every handle met so far and
  // the file's seed, and the finding names both.
  uint64_t entityHandle(uint64_t handle) override;

 private:
  void readSecondHeader();
  void findEntitySection();
  // After a damaged entity record: the position of the next record; false when there is none.
  bool skipToNextEntity(const R12EntityState& failed, size_t end);
  // A record whose check value matches starts at the position.
  bool recordStartsAt(size_t at, size_t end);

  // Bytes the search for the next record may check before it gives up.
  uint64_t scanBudget_ = 0;
  // Records named for indices that name none, by table kind - 1: they join their tables only
  // after the walk, so that every index keeps naming what it named in the file.
  std::vector<R12TableRecord> madeUp_[KvDwgR12Format::kTableCount];
  // Their names, so that every reference to a missing record finds its made-up one at once.
  std::unordered_set<std::string> madeUpNames_[KvDwgR12Format::kTableCount];
  // The entity handles given so far.
  std::set<uint64_t> handles_;
  // The records given a new handle, by file address: the build reads them with it.
  std::unordered_map<size_t, uint64_t> givenHandles_;
};

#endif  // KV_DWG_R12_RECOVER_H
