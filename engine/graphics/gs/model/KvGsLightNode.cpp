// The light node's own record, in the client section of its common record: transform, traits
// record, owner link, id pairs and the viewport overrides.
#include "KvError.h"
#include "KvGsFiler.h"
#include "KvGsLightData.h"
#include "KvGsNode.h"
#include "KvGsNodeRecordFormat.h"
#include "KvResult.h"

using namespace kvgsnoderecord;

namespace {

// An id is 8 bytes in the file; an override entry is its type word and its key at least.
constexpr uint64_t kIdPairBytes = 8;
constexpr uint64_t kOverrideEntryBytes = 8;

void saveTypedRecord(KvGsFiler* filer, const KvGsLightData* data) {
  filer->writeUInt32(data ? data->type() : KvGsLightData::kNone);
  if (data) data->save(filer);
}

// A record of a known type with its defaults, read over; null for any other type, which has
// no bytes in the file.
std::unique_ptr<KvGsLightData> loadTypedRecord(KvGsFiler* filer, uint32_t type) {
  if (!KvGsLightData::isKnownType(type)) return nullptr;
  auto data = std::make_unique<KvGsLightData>(KvGsLightData::withDefaults(type));
  data->load(filer);
  return data;
}

}  // namespace

KvGsLightNode::KvGsLightNode(KvGsBaseModel* model, KvGiDrawable* drawable, bool holdsId)
    : KvGsEntityNode(model, drawable, holdsId) {}

KvGsLightNode::~KvGsLightNode() = default;

void KvGsLightNode::assignLightData(std::unique_ptr<KvGsLightData> data) {
  data_ = std::move(data);
}

void KvGsLightNode::assignViewportOverride(uint32_t key, std::unique_ptr<KvGsLightData> data) {
  overrides_[key] = std::move(data);
  assignFlags(flags() | kLightViewportOverrides);
}

void KvGsLightNode::clearViewportOverrides() {
  overrides_.clear();
  assignFlags(flags() & ~kLightViewportOverrides);
}

bool KvGsLightNode::saveClientNodeState(KvGsFiler* filer, KvGsBaseVectorizer*) const {
  filer->writeMatrix3d(transform_);
  saveTypedRecord(filer, data_.get());
  filer->writePointer(owner_);
  filer->writeUInt32(uint32_t(pairs_.size()));
  for (const IdPair& pair : pairs_)
    filer->writeId(pair.present ? pair.id : nullptr);
  const bool overridden = flags() & kLightViewportOverrides;
  filer->writeBool(overridden);
  if (!overridden) return true;
  filer->writeUInt32(uint32_t(overrides_.size()));
  for (const auto& [key, data] : overrides_) {
    saveTypedRecord(filer, data.get());
    filer->writeUInt32(key);
  }
  return true;
}

bool KvGsLightNode::loadClientNodeState(KvGsFiler* filer, KvGsBaseVectorizer*) {
  filer->readMatrix3d(transform_);
  // A type of no kind reads nothing and leaves the record the node had.
  if (std::unique_ptr<KvGsLightData> data = loadTypedRecord(filer, filer->readUInt32()))
    data_ = std::move(data);
  owner_ = nullptr;
  const uint32_t ownerKey = filer->readPointer();
  if (ownerKey)
    if (KvGsFiler::Substitutor* substitutor = filer->substitutor())
      substitutor->requestPlainSubstitution(&owner_, &ownerKey, kKeySize, true, true, nodeKind());
  const uint32_t pairCount = filer->readUInt32();
  if (uint64_t(pairCount) * kIdPairBytes > filer->bytesLeft()) throw KvError(eInvalidInput);
  pairs_.clear();
  pairs_.reserve(pairCount);
  for (uint32_t i = 0; i < pairCount; ++i) {
    KvDbStub* id = filer->readId();
    pairs_.push_back({id != nullptr, id});
  }
  const bool overridden = filer->readBool();
  assignFlags(overridden ? flags() | kLightViewportOverrides : flags() & ~kLightViewportOverrides);
  if (!overridden) return true;
  const uint32_t overrideCount = filer->readUInt32();
  if (uint64_t(overrideCount) * kOverrideEntryBytes > filer->bytesLeft())
    throw KvError(eInvalidInput);
  overrides_.clear();
  for (uint32_t i = 0; i < overrideCount; ++i) {
    std::unique_ptr<KvGsLightData> data = loadTypedRecord(filer, filer->readUInt32());
    const uint32_t key = filer->readUInt32();
    overrides_[key] = std::move(data);
  }
  return true;
}
