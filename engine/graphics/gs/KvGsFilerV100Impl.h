// The graphics-cache filer of format version 200 over a seekable stream.
#ifndef KV_GS_FILER_V100_IMPL_H
#define KV_GS_FILER_V100_IMPL_H

#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include "KvGsFiler.h"
#include "KvString.h"

// Holds the database and the extension of its class through which ids become handles.
class KvGsFilerDbLinkerImpl : public KvGsFilerDbLinker {
 public:
  explicit KvGsFilerDbLinkerImpl(const KvRxObject* database);
  KvBinaryData databaseHash(const KvRxObject* database) const override;
  uint64_t handleOfId(KvDbStub* id) const override;
  KvDbStub* idOfHandle(uint64_t handle) const override;
  KvRxObjectPtr forwardToDatabaseExtension(KvRxObject* argument) const override;
  KvRxObjectPtr linkedDatabase() const override;

 private:
  KvRxObjectPtr database_;
  KvSmartPtr<KvGsFilerDbLinkPE> extension_;
};

class KvGsFilerV100Impl : public KvGsFiler {
 public:
  KvGsFilerV100Impl();
  ~KvGsFilerV100Impl() override;

  bool setStream(KvStreamBuf* stream, bool write) override;
  KvStreamBufPtr stream() const override;
  void setDatabase(const KvRxObject* database) override;
  KvRxObjectPtr database() const override;
  void setVersion(uint32_t version) override { version_ = version; }
  uint32_t version() const override { return version_; }
  void writeDatabaseHash(const KvRxObject* database) override;
  bool checkDatabaseHash(const KvRxObject* database) override;
  void setWriteSections(uint64_t mask) override { writeMask_ = mask; }
  void setWriteSection(int32_t type, bool enable) override;
  bool isWriteSection(int32_t type) const override;
  void setReadSections(uint64_t mask) override { readMask_ = mask; }
  void setReadSection(int32_t type, bool enable) override;
  bool isReadSection(int32_t type) const override;
  void beginWriteSection(int32_t type) override;
  void endWriteSection(int32_t type = -1) override;
  void writeSectionListEnd() override;
  int32_t readSection() override;
  int32_t currentSection() const override { return currentType_; }
  void skipSection() override;
  void unreadEndMark() override;
  bool readSectionEnd() override;
  Substitutor* substitutor() const override { return substitutorInterface_; }
  bool makeSubstitutions(bool clear) override;
  KvRxObjectPtr substitutorObject() const override { return substitutorObject_; }
  void setSubstitutor(KvRxObject* substitutor) override;
  void setSharedData(const KvString& name, KvRxObject* object) override;
  KvRxObjectPtr sharedData(const KvString& name) const override;
  bool hasSharedData(const KvString& name) const override;
  void clearSharedData() override { sharedData_.clear(); }
  void registerPointer(const void* pointer) override { registered_.insert(pointer); }
  void unregisterPointer(const void* pointer) override { registered_.erase(pointer); }
  bool isPointerRegistered(const void* pointer) const override;
  void clearRegisteredPointers() override { registered_.clear(); }
  void writeId(KvDbStub* id) override;
  KvDbStub* readId() override;
  void writeClassName(const KvRxObject* object) override;
  KvRxObjectPtr readClassInstance(const KvRxClass* required) override;
  void writeRawData(const void* bytes, uint32_t count) override;
  void readRawData(void* bytes, uint32_t count) override;
  uint32_t keyOfPointer(const void* pointer) override;
  uint64_t bytesLeft() const override;

 private:
  struct OpenSection {
    int32_t type;
    uint64_t sizeAt;
  };
  void requireWrite() const;
  void requireRead() const;
  bool readHeader();

  KvStreamBufPtr stream_;
  KvSmartPtr<KvGsFilerDbLinker> linker_;
  uint64_t writeMask_ = ~uint64_t(0);
  uint64_t readMask_ = ~uint64_t(0);
  uint32_t flags_ = 0;
  uint32_t version_ = kFormatVersion;
  int32_t currentType_ = -1;
  uint32_t currentSize_ = 0;
  std::vector<OpenSection> open_;
  KvRxObjectPtr substitutorObject_;
  Substitutor* substitutorInterface_ = nullptr;
  std::map<KvString, KvRxObjectPtr> sharedData_;
  std::set<const void*> registered_;
  // Keys handed out on write: 1, 2, ... in the order pointers are first written.
  std::unordered_map<const void*, uint32_t> keys_;
};

#endif  // KV_GS_FILER_V100_IMPL_H
