// The resumable record reader and the multi-threaded object pass of the DWG loaders.
#include <algorithm>
#include <deque>
#include <memory>
#include <utility>

#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbHostAppProgressMeter.h"
#include "KvDbHostAppServices.h"
#include "KvDbLoadMTProc.h"
#include "KvDbObject.h"
#include "KvDbObjectImpl.h"
#include "KvDbUndoSuspended.h"
#include "KvDbWorkerReadScope.h"
#include "KvDwgCrc.h"
#include "KvDwgFileFormat.h"
#include "KvDwgFileLoader.h"
#include "KvDwgFileSplitStream.h"
#include "KvDwgObjectMap.h"
#include "KvDwgThreadReadStream.h"
#include "KvError.h"
#include "KvObjLoadResolver.h"
#include "KvRuntimeInterfaces.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"
#include "KvThreadPool.h"

namespace fmt = KvDwgFileFormat;

thread_local KvDwgFileLoader::WorkerRead* KvDwgFileLoader::workerRead_ = nullptr;

namespace {

// Objects a worker takes at once: enough to keep the source's lock rare, few enough that the
// workers share the end of the pass.
constexpr int32_t kMaxBatch = 100;
// Bytes that always hold the object type, whichever form the version stores it in.
constexpr uint64_t kTypeBytes = 3;
constexpr uint32_t kLoadsOnWorker = 0x80;

}  // namespace

KvDwgFileLoader::MTContext::~MTContext() = default;

KvDbObjectId KvDwgFileLoader::objectBeingRead() const {
  return workerRead_ ? workerRead_->current : current_;
}

int32_t KvDwgFileLoader::batchSizeFor(int64_t objects, int32_t threads) {
  if (threads < 1) threads = 1;
  return int32_t(std::clamp<int64_t>(objects / threads, 1, kMaxBatch));
}

std::unique_ptr<KvDwgFileSplitStream> KvDwgFileLoader::newRecordStream() const {
  return std::make_unique<KvStaticRxObject<KvDwgFileSplitStream>>();
}

void KvDwgFileLoader::prepareRecordStream(KvDwgFileSplitStream&, uint64_t, uint64_t) const {}

KvStreamBuf* KvDwgFileLoader::recordStream() const { return stream_.get(); }
uint64_t KvDwgFileLoader::recordLimit() const { return fileSize_; }
uint64_t KvDwgFileLoader::recordAddressLimit() const {
  return std::min<uint64_t>(sectionAddress[fmt::kObjectMap], fileSize_);
}
KvStreamBuf* KvDwgFileLoader::recordSource() const { return plainStream_.get(); }

void KvDwgFileLoader::setMTContext(std::unique_ptr<MTContext> context) { mt_ = std::move(context); }

KvStreamBufPtr KvDwgFileLoader::createThreadStream(int32_t) {
  KvStreamBuf* source = recordSource();
  if (!source) return KvStreamBufPtr();
  if (!sourceLock_) sourceLock_ = std::make_shared<std::mutex>();
  return KvDwgThreadReadStream::create(source, sourceLock_);
}

void KvDwgFileLoader::startMultiThreadedLoading(int32_t threads) {
  auto context = std::make_unique<MTContext>();
  for (int32_t t = 0; t < threads; ++t) {
    KvStreamBufPtr stream = createThreadStream(t);
    if (!stream) return;
    context->streams.push_back(stream);
  }
  setMTContext(std::move(context));
  beginMultiThreadedLoad(threads);
}

void KvDwgFileLoader::beginMultiThreadedLoad(int32_t threads, std::vector<KvDbObjectId> ids,
                                             KvDbLoadMTProc::LoadedObjectCallback loaded,
                                             std::function<bool()> shouldStop) {
  if (!mt_ || !database_) kvThrowError(eInvalidInput);
  // Every record read on a worker is checked as on the main thread.
  for (KvStreamBufPtr& stream : mt_->streams)
    if (checksSectionCrc() && stream && !KvStreamWithCrc16::of(stream.get()))
      stream = KvStreamBufPtr(KvStreamWithCrc16::createInstance(stream.get()).get());
  if (ids.empty()) {
    ids.reserve(mapEntries_.size());
    for (const auto& entry : mapEntries_)
      ids.push_back(entry.first);
  }
  mt_->batchSize = batchSizeFor(database_->handleTreeCount(), threads);
  mt_->readers.clear();
  for (size_t t = 0; t < mt_->streams.size(); ++t) {
    auto reader = std::make_unique<RecordReader>();
    reader->stream = newRecordStream();
    reader->stream->setController(this);
    mt_->readers.push_back(std::move(reader));
  }
  setDeferIds(true);
  if (!loaded.call) loaded = loaded_;
  mt_->proc = std::make_shared<KvStaticRxObject<KvDbLoadMTProc>>(
      *this, std::move(ids), std::move(shouldStop), std::move(loaded), threads);
}

void KvDwgFileLoader::endLoad() {
  setDeferIds(false);
  const int32_t failures = mt_ ? mt_->failures.load() : 0;
  mt_.reset();
  if (failures > 0)
    raiseForFile(eDwgNeedsRecovery,
                 KvString(u"A record read by a loading thread needs the drawing recovered"));
}

void KvDwgFileLoader::meterWorkerProgress(int32_t ids) {
  if (ids <= 0) return;
  // Counted once a batch: a count that every worker bumps for each record kept its cache line
  // moving between them.
  workerLoads_.fetch_add(ids);
  const std::lock_guard<std::mutex> hold(meterLock_);
  if (KvDbHostAppProgressMeter* meter = progressMeter())
    for (int32_t i = 0; i < ids; ++i)
      meter->meterProgress();
}

void KvDwgFileLoader::showReadObject(KvDbObject* object,
                                     const std::function<void(KvDbObject*)>& call) {
  KvDbObjectImpl* impl = KvDbObjectImpl::of(object);
  const uint32_t state = impl->state_;
  impl->applyOpenMode(KvDb::openForReading);
  // A reference of the callee's own (a smart pointer it makes and drops) would otherwise be
  // the last but the resolver's and close the object, on this thread, with its notifications.
  impl->refs_.increment();
  try {
    call(object);
  } catch (...) {
  }
  impl->refs_.decrement();
  impl->state_ = state;
}

void KvDwgFileLoader::fillThreadSafeFlags() {
  std::vector<uint8_t> flags;
  if (database_) {
    const KvRxDictionaryPtr classes = kvrxClassDictionary();
    for (KvRxClass* listed : database_->drawingClasses()) {
      uint8_t flag = 0;
      if (listed && classes) {
        const KvRxObjectPtr found = classes->lookup(listed->className());
        const auto* registered = dynamic_cast<const KvRxClass*>(found.get());
        flag = registered && (registered->customBits() & kLoadsOnWorker) != 0 ? 1 : 0;
      }
      flags.push_back(flag);
    }
  }
  setConcurrentClassFlags(std::move(flags));
}

void KvDwgFileLoader::reportOnDemandFailure(KvDbStub* stub, const KvError& error) {
  KvString text = error.description();
  if (stub) text += KvString(u" (object ") + stub->handle().toHexText() + u")";
  warn(text);
}

KvResult KvDwgFileLoader::readObjectRecord(KvObjMTLoadResolver& record,
                                           KvSmartPtr<KvDbObject>& object, int32_t thread) {
  object = nullptr;
  const bool onWorker = thread >= 0;
  KvStreamBuf* s = nullptr;
  RecordReader* reader = nullptr;
  if (onWorker) {
    if (!mt_ || size_t(thread) >= mt_->streams.size() || size_t(thread) >= mt_->readers.size())
      return eInvalidInput;
    s = mt_->streams[size_t(thread)].get();
    reader = mt_->readers[size_t(thread)].get();
    // A record read before may have stopped anywhere; relative handles count from this one's.
    reader->stream->setCurrentObject(KvDbObjectId());
  } else {
    s = recordStream();
    reader = &recordReader();
    reader->stream->setController(this);
  }
  if (!s) return eInvalidInput;
  KvDwgFileSplitStream& stream = *reader->stream;
  KvStreamWithCrc16* crc = KvStreamWithCrc16::of(s);
  const uint64_t limit = recordLimit();
  const uint64_t address = record.address();
  // The buffer no stream shares: the record's bytes go into it in place.
  KvArray<uint8_t>& data = reader->takeBuffer();
  auto cutShort = [&](uint64_t length) {
    KvString text;
    text.setFormatted(u"Object at address %08llX has invalid size %llu",
                      static_cast<unsigned long long>(address),
                      static_cast<unsigned long long>(length));
    raiseForFile(eDwgNeedsRecovery, text);
  };
  if (!record.filled) {
    if (address >= recordAddressLimit() || address >= limit) return eInvalidInput;
    s->moveTo(int64_t(address), KvStreamBuf::kBegin);
    if (crc) crc->crc = fmt::kSectionCrcSeed;
    const bool of2010 = version_ > KvDb::kDwgAC1021;
    const uint64_t length = kvdbReadModularShort(
        *s, of2010 ? fmt::kMaxModularShortWords2010 : fmt::kMaxModularShortWords);
    uint64_t handleBits = 0;
    if (of2010) kvdbReadUnsignedModularChar(*s, handleBits);
    const uint64_t at = s->position();
    if (at > limit || length + 2 > limit - at || length > uint64_t(INT32_MAX) ||
        handleBits > length * 8 || at - address > UINT16_MAX)
      cutShort(length);
    record.dataPosition = at;
    record.crc = crc ? uint16_t(crc->crc) : 0;
    record.prefixLength = uint16_t(at - address);
    record.dataLength = length;
    record.handleBits = handleBits;
    record.filled = true;
    data.resize(int32_t(length));
    if (length) s->readBytes(data.writableData(), uint32_t(length));
    record.type = 0;
    try {
      // The type comes first in every version's record, within its first bytes.
      stream.openObjectForRead(data, std::min(length, kTypeBytes) * 8);
      record.type = stream.readObjectType();
    } catch (const KvError&) {
      // A type that does not decode is the main thread's to report, by the normal rules.
    }
    if (onWorker) {
      // A class number beyond the drawing's list, or a type that names no class, is unsafe.
      bool safe = false;
      try {
        safe = typeLoadsConcurrently(record.type);
      } catch (const KvError&) {
      }
      if (!safe) return eWrongObjectType;
    }
  } else {
    if (record.dataPosition > limit || record.dataLength + 2 > limit - record.dataPosition)
      cutShort(record.dataLength);
    s->moveTo(int64_t(record.dataPosition), KvStreamBuf::kBegin);
    if (crc) crc->crc = record.crc;
    data.resize(int32_t(record.dataLength));
    if (record.dataLength) s->readBytes(data.writableData(), uint32_t(record.dataLength));
    if (!onWorker) resumedReads_.fetch_add(1);
  }
  uint8_t stored[2];
  s->readBytes(stored, 2);
  if (crc && crc->crc != 0) {
    KvString text;
    text.setFormatted(u"CRC of the object at address %08llX does not match",
                      static_cast<unsigned long long>(address));
    raiseForFile(eDwgCRCError, text);
  }

  const uint64_t bits = uint64_t(data.length()) * 8;
  stream.openObjectForRead(data, bits);
  prepareRecordStream(stream, bits, record.handleBits);
  const uint64_t recordLength = record.dataLength + record.prefixLength + 2;
  if (!onWorker) {
    const LoadDepth depth(*this);
    object = loadObject(stream, address, recordLength);
    if (!object) return eNullObjectId;
    // During a multi-threaded pass the workers count their batches instead.
    if (!deferIds())
      if (KvDbHostAppProgressMeter* meter = progressMeter()) meter->meterProgress();
    return eOk;
  }
  // On a worker the object is only read: its conversion after the load, the proxy restoration
  // and the owner references it reports wait for the main thread (takePreparedObject).
  WorkerRead state;
  std::vector<KvDbTypedId> references;
  workerRead_ = &state;
  captureDeferredReferences(&references);
  struct Reset {
    ~Reset() {
      workerRead_ = nullptr;
      captureDeferredReferences(nullptr);
    }
  } reset;
  {
    const KvDbWorkerReadScope scope;
    try {
      object = loadObject(stream, address, recordLength);
    } catch (const KvError&) {
      if (scope.refused()) return eWrongObjectType;
      throw;
    }
    // The reader met something of the database's and went on without it: the main thread
    // reads the record again, with everything at hand.
    if (object && scope.refused()) {
      endLoading(object.get());
      object = nullptr;
      return eWrongObjectType;
    }
  }
  if (!object) return eNullObjectId;
  // The object goes back on file, inside its resolver, until its id is opened on the main
  // thread. Its reference leaves the stub while the object has no id, so that it does not close
  // (and notify its owner) here.
  KvDbObjectImpl* impl = KvDbObjectImpl::of(object.get());
  KvDbStub* stub = impl->id_.stub();
  record.prepared = std::move(object);
  record.references = std::move(references);
  record.restorable = state.restorable;
  object = nullptr;
  impl->id_ = KvDbObjectId();
  // Other workers test this stub while they read records that name it: the unread bit goes on
  // first, so that the field never shows the resolver as an object.
  stub->setFlags(KvDbStubFlags::kUnread);
  stub->setPlaceholder(&record);
  impl->id_ = KvDbObjectId(stub);
  return eOk;
}

void KvDwgFileLoader::putBackOnFile(KvObjMTLoadResolver& resolver) {
  KvDbStub* stub = resolver.stub();
  if (!stub) return;
  // What the worker read goes cut loose from its id, so that it goes without closing; the
  // resolver takes its place in one step, so that another worker testing the stub meanwhile
  // (whether it is erased, what it holds) never finds it empty.
  if (KvDbObject* partly = stub->object()) {
    KvDbObjectImpl* impl = KvDbObjectImpl::of(partly);
    if (impl->id_.stub() == stub) {
      impl->id_ = KvDbObjectId();
      impl->setExtensionDictionary(KvDbObjectId());
      impl->database_ = nullptr;
    }
  }
  stub->setFlags(KvDbStubFlags::kUnread);
  stub->setPlaceholder(&resolver);
}

KvSmartPtr<KvDbObject> KvDwgFileLoader::takePreparedObject(KvObjMTLoadResolver& resolver) {
  KvSmartPtr<KvDbObject> object = std::move(resolver.prepared);
  resolver.prepared = nullptr;
  const std::vector<KvDbTypedId> references = std::move(resolver.references);
  KvDbStub* stub = resolver.stub();
  if (!object || !stub) return KvSmartPtr<KvDbObject>();
  stub->setObject(object.get());
  const KvDbObjectId id(stub);
  // Reported now, as reading the record on this thread would have reported them.
  for (const KvDbTypedId& reference : references)
    addReference(reference.id, reference.kind);
  KvSmartPtr<KvDbObject> result;
  namingFile([&] {
    const LoadDepth depth(*this);
    result = finishLoadedObject(object, id, resolver.address(),
                                resolver.dataLength + resolver.prefixLength + 2,
                                resolver.restorable, resolver.type);
  });
  return result;
}

void KvDwgFileLoader::dropPreparedObjects() {
  for (const auto& [id, address] : mapEntries_) {
    KvObjMTLoadResolver* resolver = KvObjMTLoadResolver::of(id.stub());
    if (!resolver || !resolver->prepared) continue;
    // Cut loose from its id, the object goes without closing, so nothing is notified.
    KvDbObjectImpl* impl = KvDbObjectImpl::of(resolver->prepared.get());
    impl->id_ = KvDbObjectId();
    impl->database_ = nullptr;
    resolver->prepared = nullptr;
    resolver->references.clear();
  }
}

void KvDwgFileLoader::prefetchPreparedAhead() const {
  // The objects the workers read lie in their processors' caches or in memory, and the walk
  // touches each of them once: it waited for nearly every one in turn. Its queue says which ids
  // come next, so each is asked for in three steps, every step reading only what the one before
  // brought in: the stub, then the resolver the stub holds, then the object the resolver holds.
  constexpr size_t kStubAhead = 12;
  constexpr size_t kResolverAhead = 8;
  constexpr size_t kObjectAhead = 4;
  const KvDbReferenceQueue& queued = queuedReferences();
  if (queued.size() <= kObjectAhead) return;
  if (queued.size() > kStubAhead)
    if (const KvDbStub* stub = queued[kStubAhead].id.stub()) __builtin_prefetch(stub);
  if (queued.size() > kResolverAhead)
    if (const KvDbStub* stub = queued[kResolverAhead].id.stub())
      if (const KvRxObject* field = stub->objectField()) __builtin_prefetch(field);
  const KvObjMTLoadResolver* resolver = KvObjMTLoadResolver::of(queued[kObjectAhead].id.stub());
  if (const KvDbObject* object = resolver ? resolver->prepared.get() : nullptr) {
    __builtin_prefetch(object);
    __builtin_prefetch(reinterpret_cast<const char*>(object) + 64);
  }
}

void KvDwgFileLoader::giveWorkersTheirResolvers() {
  // Asking each id for its kind of resolver cost the pass a sixth of its time on the calling
  // thread, where every one already has the workers' kind.
  if (plainResolvers_ == 0) return;
  plainResolvers_ = 0;
  std::vector<std::pair<KvDbStub*, uint64_t>> plain;
  for (const auto& [id, address] : mapEntries_) {
    KvDbStub* stub = id.stub();
    if (!stub || KvObjMTLoadResolver::of(stub) || !KvObjLoadResolver::of(stub)) continue;
    plain.emplace_back(stub, address);
  }
  KvObjLoadResolverMaker maker(link_, plain.size());
  for (const auto& [stub, address] : plain)
    stub->setPlaceholder(maker.makeForWorkers(stub, address));
}

bool KvDwgFileLoader::runMultiThreadedPass() {
  if (!isMultiThreaded() || threadCount() < 2 || !database_) return false;
  KvRxDynamicLinker* linker = kvrxDynamicLinker();
  const KvSmartPtr<KvRxModule> module =
      linker ? linker->openModule(KvString(kvrxThreadPoolModuleName), true) : KvSmartPtr<KvRxModule>();
  auto* pool = dynamic_cast<KvRxThreadPoolService*>(module.get());
  if (!pool) return false;
  const int32_t threads = threadCount();
  giveWorkersTheirResolvers();
  fillThreadSafeFlags();
  // The workers open objects of this database for write at once: nothing they read may be
  // recorded for undo, and the recording flags that their first open would clear are cleared
  // here, so that no worker writes the database's own state.
  const KvDbUndoSuspended undoOff(database_);
  KvDbDatabaseImpl::of(database_)->endUndoRecording();
  try {
    startMultiThreadedLoading(threads);
    if (!mt_ || !mt_->proc) {
      mt_.reset();
      setDeferIds(false);
      return false;
    }
    const KvSmartPtr<KvApcQueue> queue = pool->newQueue(threads);
    for (int32_t t = 0; t < threads; ++t)
      queue->queueRun(mt_->proc.get(), t);
    queue->wait();
  } catch (...) {
    mt_.reset();
    setDeferIds(false);
    throw;
  }
  endLoad();
  return true;
}
