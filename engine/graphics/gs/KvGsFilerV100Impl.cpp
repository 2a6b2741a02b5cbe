#include "KvGsFilerV100Impl.h"

#include "KvError.h"
#include "KvGsFiler_SubstitutorImpl.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"

// --- database linker ---------------------------------------------------------------------------

// The linker reaches the drawing through the narrow filer extension the database library
// attaches (handles and the drawing's fingerprint), not through the whole database extension.
KvGsFilerDbLinkerImpl::KvGsFilerDbLinkerImpl(const KvRxObject* database)
    : database_(const_cast<KvRxObject*>(database)) {
  if (database && KvGsFilerDbLinkPE::staticClass())
    extension_ = KvSmartPtr<KvGsFilerDbLinkPE>::queryFrom(database);
}

// Not the empty hash of a plain linker: the drawing's fingerprint, so that the cached state of
// another drawing (whose handles name unrelated objects) is refused, as layout helpers expect.
KvBinaryData KvGsFilerDbLinkerImpl::databaseHash(const KvRxObject* database) const {
  return extension_ ? extension_->databaseHash(database)
                    : KvGsFilerDbLinker::databaseHash(database);
}

uint64_t KvGsFilerDbLinkerImpl::handleOfId(KvDbStub* id) const {
  return id && extension_ ? extension_->handleOfId(id) : 0;
}

KvDbStub* KvGsFilerDbLinkerImpl::idOfHandle(uint64_t handle) const {
  return handle && extension_ ? extension_->idOfHandle(database_.get(), handle) : nullptr;
}

KvRxObjectPtr KvGsFilerDbLinkerImpl::forwardToDatabaseExtension(KvRxObject* argument) const {
  return extension_ ? extension_->forward(database_.get(), argument) : KvRxObjectPtr();
}

KvRxObjectPtr KvGsFilerDbLinkerImpl::linkedDatabase() const { return database_; }

// --- filer -------------------------------------------------------------------------------------

namespace {
constexpr uint32_t kWriteMode = 1;
}  // namespace

KvGsFilerV100Impl::KvGsFilerV100Impl() {
  auto substitutor = KvRxObjectImpl<KvGsFiler_SubstitutorImpl>::createObject();
  substitutorInterface_ = substitutor.get();
  substitutorObject_ = substitutor;
}

KvGsFilerV100Impl::~KvGsFilerV100Impl() {
  registered_.clear();
  sharedData_.clear();
  substitutorInterface_ = nullptr;
  substitutorObject_ = nullptr;
  open_.clear();
  linker_ = nullptr;
  stream_ = nullptr;
}

void KvGsFilerV100Impl::requireWrite() const {
  if (!(flags_ & kWriteMode)) throw KvError(eNotOpenForWrite);
}

void KvGsFilerV100Impl::requireRead() const {
  if (flags_ & kWriteMode) throw KvError(eNotOpenForRead);
}

bool KvGsFilerV100Impl::setStream(KvStreamBuf* stream, bool write) {
  if (stream != stream_.get()) stream_ = KvStreamBufPtr(stream);
  if (!stream) return true;
  if (write)
    flags_ |= kWriteMode;
  else
    flags_ &= ~kWriteMode;
  open_.clear();
  currentType_ = -1;
  currentSize_ = 0;
  if (write) {
    if (isWriteSection(kHeaderSection)) {
      beginWriteSection(kHeaderSection);
      writeUInt32(kSignature);
      writeUInt32(version_);
      endWriteSection(kHeaderSection);
    }
    return true;
  }
  if (!isReadSection(kHeaderSection)) return true;
  try {
    return readHeader();
  } catch (const KvError& e) {
    // A stream too short for a header is not a cache file.
    if (e.resultCode() == eEndOfFile || e.resultCode() == eInvalidInput) return false;
    throw;
  }
}

bool KvGsFilerV100Impl::readHeader() {
  if (readSection() != kHeaderSection) return false;
  if (readUInt32() != kSignature) return false;
  setVersion(readUInt32());
  return readSectionEnd();
}

KvStreamBufPtr KvGsFilerV100Impl::stream() const { return stream_; }

void KvGsFilerV100Impl::setDatabase(const KvRxObject* database) {
  if (!database) {
    linker_ = nullptr;
    return;
  }
  linker_ =
      KvSmartPtr<KvGsFilerDbLinker>(KvRxObjectImpl<KvGsFilerDbLinkerImpl>::createObject(database));
}

KvRxObjectPtr KvGsFilerV100Impl::database() const {
  return linker_ ? linker_->linkedDatabase() : KvRxObjectPtr();
}

void KvGsFilerV100Impl::writeDatabaseHash(const KvRxObject* database) {
  requireWrite();
  writeUInt8Array(linker_ ? linker_->databaseHash(database) : KvBinaryData());
}

bool KvGsFilerV100Impl::checkDatabaseHash(const KvRxObject* database) {
  requireRead();
  KvBinaryData stored;
  readUInt8Array(stored);
  if (!linker_) return true;
  const KvBinaryData own = linker_->databaseHash(database);
  if (stored.length() != own.length()) return false;
  for (int32_t i = 0; i < own.length(); ++i)
    if (stored[i] != own[i]) return false;
  return true;
}

void KvGsFilerV100Impl::setWriteSection(int32_t type, bool enable) {
  if (type < 0 || type > 63) return;
  const uint64_t bit = uint64_t(1) << type;
  writeMask_ = enable ? writeMask_ | bit : writeMask_ & ~bit;
}

bool KvGsFilerV100Impl::isWriteSection(int32_t type) const {
  return type >= 0 && type <= 63 && (writeMask_ >> type & 1);
}

void KvGsFilerV100Impl::setReadSection(int32_t type, bool enable) {
  if (type < 0 || type > 63) return;
  const uint64_t bit = uint64_t(1) << type;
  readMask_ = enable ? readMask_ | bit : readMask_ & ~bit;
}

bool KvGsFilerV100Impl::isReadSection(int32_t type) const {
  return type >= 0 && type <= 63 && (readMask_ >> type & 1);
}

void KvGsFilerV100Impl::beginWriteSection(int32_t type) {
  requireWrite();
  writeUInt32(uint32_t(type));
  open_.push_back(OpenSection{type, stream_->position()});
  writeUInt32(0);
  currentType_ = type;
  currentSize_ = 0;
}

void KvGsFilerV100Impl::endWriteSection(int32_t) {
  requireWrite();
  if (open_.empty()) throw KvError(eInvalidInput);
  const uint64_t end = stream_->position();
  const uint64_t sizeAt = open_.back().sizeAt;
  if (end - sizeAt > UINT32_MAX) throw KvError(eInvalidInput);
  const auto size = uint32_t(end - sizeAt);
  stream_->moveTo(int64_t(sizeAt), KvStreamBuf::kBegin);
  writeUInt32(size);
  stream_->moveTo(int64_t(end), KvStreamBuf::kBegin);
  writeUInt32(kEndMark);
  open_.pop_back();
  currentSize_ = size;
  currentType_ = -1;
}

void KvGsFilerV100Impl::writeSectionListEnd() {
  requireWrite();
  writeUInt32(kEndMark);
}

int32_t KvGsFilerV100Impl::readSection() {
  requireRead();
  // Every pass consumes at least the 8 bytes of a section's head, so the loop ends with the
  // stream.
  for (;;) {
    if (!stream_ || bytesLeft() == 0) {
      // The end of the stream ends every list of sections.
      currentType_ = -1;
      currentSize_ = 0;
      return -1;
    }
    // A head cut short is no section boundary.
    if (bytesLeft() < 4) throw KvError(eInvalidInput);
    const uint32_t type = readUInt32();
    if (type == kEndMark) {
      currentType_ = -1;
      currentSize_ = 0;
      return -1;
    }
    if (bytesLeft() < 4) throw KvError(eInvalidInput);
    const uint32_t size = readUInt32();
    currentType_ = int32_t(type);
    currentSize_ = size;
    // The size counts itself; the payload and the end mark must lie inside the stream.
    if (size < 4 || uint64_t(size) > bytesLeft()) throw KvError(eInvalidInput);
    if (isReadSection(int32_t(type))) return int32_t(type);
    skipSection();
  }
}

void KvGsFilerV100Impl::skipSection() {
  requireRead();
  if (!stream_) return;
  // The size counts its own field, which is behind the position already; the end mark is not
  // counted.
  const uint64_t distance = currentSize_;
  if (distance > bytesLeft()) throw KvError(eInvalidInput);
  stream_->moveTo(int64_t(distance), KvStreamBuf::kCurrent);
}

void KvGsFilerV100Impl::unreadEndMark() {
  requireRead();
  if (!stream_ || stream_->position() < 4) throw KvError(eInvalidInput);
  stream_->moveTo(-4, KvStreamBuf::kCurrent);
}

bool KvGsFilerV100Impl::readSectionEnd() {
  if (readSection() == -1) return true;
  throw KvError(eInvalidInput);
}

bool KvGsFilerV100Impl::makeSubstitutions(bool clear) {
  if (!substitutorInterface_) return false;
  substitutorInterface_->substitute(nullptr, 0, clear);
  return substitutorInterface_->unresolvedRequests() == 0;
}

void KvGsFilerV100Impl::setSubstitutor(KvRxObject* substitutor) {
  auto* offered = dynamic_cast<Substitutor*>(substitutor);
  if (substitutor && !offered) throw KvError(eInvalidInput);
  substitutorObject_ = KvRxObjectPtr(substitutor);
  substitutorInterface_ = offered;
}

void KvGsFilerV100Impl::setSharedData(const KvString& name, KvRxObject* object) {
  if (!object) {
    sharedData_.erase(name);
    return;
  }
  sharedData_[name] = KvRxObjectPtr(object);
}

KvRxObjectPtr KvGsFilerV100Impl::sharedData(const KvString& name) const {
  const auto found = sharedData_.find(name);
  return found == sharedData_.end() ? KvRxObjectPtr() : found->second;
}

bool KvGsFilerV100Impl::hasSharedData(const KvString& name) const {
  return sharedData_.count(name) != 0;
}

bool KvGsFilerV100Impl::isPointerRegistered(const void* pointer) const {
  return registered_.count(pointer) != 0;
}

void KvGsFilerV100Impl::writeId(KvDbStub* id) {
  writeUInt64(linker_ ? linker_->handleOfId(id) : 0);
}

KvDbStub* KvGsFilerV100Impl::readId() {
  const uint64_t handle = readUInt64();
  return linker_ ? linker_->idOfHandle(handle) : nullptr;
}

void KvGsFilerV100Impl::writeClassName(const KvRxObject* object) {
  const KvRxClass* c = object ? object->dynamicClass() : nullptr;
  writeString(c ? c->className() : KvString());
}

KvRxObjectPtr KvGsFilerV100Impl::readClassInstance(const KvRxClass* required) {
  KvString name;
  readString(name);
  const KvRxDictionaryPtr classes = kvrxClassDictionary();
  if (!classes || name.length() == 0) return {};
  const KvRxObjectPtr entry = classes->lookup(name);
  if (!entry) return {};
  const auto c = KvSmartPtr<KvRxClass>::fromObject(entry.get());
  // A name from the file must not make an object the caller would take for another kind.
  if (required && !c->derivesFrom(required)) return {};
  // A registered class without a constructor (an abstract one) makes nothing.
  try {
    return c->newInstance();
  } catch (const KvError& e) {
    if (e.resultCode() == eNotApplicable) return {};
    throw;
  }
}

void KvGsFilerV100Impl::writeRawData(const void* bytes, uint32_t count) {
  requireWrite();
  if (!stream_) throw KvError(eNullPtr);
  if (count) stream_->writeBytes(bytes, count);
}

void KvGsFilerV100Impl::readRawData(void* bytes, uint32_t count) {
  requireRead();
  if (!stream_) throw KvError(eNullPtr);
  if (count) stream_->readBytes(bytes, count);
}

uint32_t KvGsFilerV100Impl::keyOfPointer(const void* pointer) {
  if (!pointer) return 0;
  const auto found = keys_.find(pointer);
  if (found != keys_.end()) return found->second;
  // An end mark is never a key, so a stored key cannot be taken for one.
  if (keys_.size() >= size_t(UINT32_MAX) - 1) throw KvError(eOutOfMemory);
  const auto key = uint32_t(keys_.size() + 1);
  keys_.emplace(pointer, key);
  return key;
}

uint64_t KvGsFilerV100Impl::bytesLeft() const {
  if (!stream_) return 0;
  const uint64_t size = stream_->size();
  const uint64_t at = stream_->position();
  return at < size ? size - at : 0;
}

// --- creator -----------------------------------------------------------------------------------

namespace {

class KvGsFilerCreatorPEImpl : public KvStaticRxObject<KvGsFilerCreatorPE> {
 public:
  KvSmartPtr<KvGsFiler> createFiler(KvStreamBuf* stream, bool write,
                                    const KvRxObject* database) const override {
    auto filer = KvSmartPtr<KvGsFiler>(KvRxObjectImpl<KvGsFilerV100Impl>::createObject());
    filer->setDatabase(database);
    filer->setVersion(KvGsFiler::kFormatVersion);
    if (!filer->setStream(stream, write)) return {};
    return filer;
  }
};

KvGsFilerCreatorPEImpl gFilerCreator;

}  // namespace

KvGsFilerCreatorPE& kvgsFilerCreator() { return gFilerCreator; }
