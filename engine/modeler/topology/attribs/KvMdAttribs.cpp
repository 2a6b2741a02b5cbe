#include "KvMdAttribs.h"

#include "KvError.h"
#include "KvJsonData.h"
#include "KvMdJsonStream.h"

KV_RX_DEFINE_MEMBERS(KvMdUnknownAttrib, KvMdAttrib, &KvMdUnknownAttrib::pseudoConstructor)
KV_RX_DEFINE_MEMBERS(KvMdBxAttrib, KvMdAttrib, &KvMdBxAttrib::pseudoConstructor)
KV_RX_DEFINE_MEMBERS(KvMdBxAttribBodyBoolean, KvMdAttrib,
                     &KvMdBxAttribBodyBoolean::pseudoConstructor)
KV_RX_DEFINE_MEMBERS(KvMdAcisColorAttrib, KvMdAttrib, &KvMdAcisColorAttrib::pseudoConstructor)
KV_RX_DEFINE_MEMBERS(KvMdAcisMaterialAttrib, KvMdAttrib, &KvMdAcisMaterialAttrib::pseudoConstructor)
KV_RX_DEFINE_MEMBERS(KvMdAuxillarySeamEdgeAttrib, KvMdAttrib,
                     &KvMdAuxillarySeamEdgeAttrib::pseudoConstructor)

namespace {

// Creation goes through the registered class, so an attribute exists only while the module
// that registers its class is loaded.
template <class T>
KvSmartPtr<T> createThroughClass() {
  const KvRxClass* c = T::staticClass();
  if (!c) throw KvError(eNotInitializedYet);
  return T::cast(c->newInstance().get());
}

// Attribute objects carry their own version; none of the readers here depends on it except
// where a later version added a property.
constexpr int32_t kColorVersion = 0;
constexpr int32_t kMaterialVersion = 0;
constexpr int32_t kBxVersion = 2;

}  // namespace

// Unknown attributes.

KvMdUnknownAttrib::KvMdUnknownAttrib() = default;
KvMdUnknownAttrib::~KvMdUnknownAttrib() = default;

KvRxObjectPtr KvMdUnknownAttrib::pseudoConstructor() {
  return KvRxObjectImpl<KvMdUnknownAttrib>::createObject();
}

KvSmartPtr<KvMdUnknownAttrib> KvMdUnknownAttrib::createInstance() {
  return createThroughClass<KvMdUnknownAttrib>();
}

void KvMdUnknownAttrib::writeJson(KvMdJsonStream& stream) const {
  if (!root_) throw KvError(eInvalidInput, "Unknown attrib: null data");
  KvJsonData::NodeCursor& cursor = stream.cursor();
  if (!cursor.file()) throw KvError(eNotInitializedYet);
  KvJsonData::JNode* copy = cursor.file()->duplicate(root_, false);
  cursor.newPropertyAt(cursor.entry(), nullptr)->value().setObject(copy);
}

void KvMdUnknownAttrib::readJson(KvMdJsonStream& stream) {
  // Links that leave the object have nothing to point at in the copy: they become null links.
  auto document = std::make_unique<KvJsonData::JFile>(false);
  KvJsonData::JNode* root = document->duplicate(stream.cursor().current(), false);
  document_ = std::move(document);
  root_ = root;
}

void KvMdUnknownAttrib::assignFrom(const KvRxObject* other) {
  const KvSmartPtr<KvMdUnknownAttrib> source = KvMdUnknownAttrib::cast(other);
  if (!source || source.get() == this) return;
  document_.reset();
  root_ = nullptr;
  if (source->root_) {
    auto document = std::make_unique<KvJsonData::JFile>(false);
    root_ = document->duplicate(source->root_, false);
    document_ = std::move(document);
  }
}

KvSmartPtr<KvMdUnknownAttrib> kvmdCreateUnknownAttrib() {
  return createThroughClass<KvMdUnknownAttrib>();
}

// Sibling component bookkeeping.

KvRxObjectPtr KvMdBxAttrib::pseudoConstructor() {
  return KvRxObjectImpl<KvMdBxAttrib>::createObject();
}

KvSmartPtr<KvMdBxAttrib> KvMdBxAttrib::createInstance() {
  return createThroughClass<KvMdBxAttrib>();
}

void KvMdBxAttrib::writeJson(KvMdJsonStream& stream) const {
  stream.writeInt("version", kBxVersion);
  stream.writeInt("tag", tag);
  stream.writeBool("swapFaces", swapFaces);
}

void KvMdBxAttrib::readJson(KvMdJsonStream& stream) {
  const int32_t version = stream.readInt("version");
  tag = stream.readInt("tag");
  if (version >= 2) swapFaces = stream.readBool("swapFaces");
}

void KvMdBxAttrib::assignFrom(const KvRxObject* other) {
  if (!other || other->dynamicClass() != KvMdBxAttrib::staticClass() || other == this) return;
  const auto* source = static_cast<const KvMdBxAttrib*>(other);
  tag = source->tag;
  swapFaces = source->swapFaces;
}

KvRxObjectPtr KvMdBxAttribBodyBoolean::pseudoConstructor() {
  return KvRxObjectImpl<KvMdBxAttribBodyBoolean>::createObject();
}

KvSmartPtr<KvMdBxAttribBodyBoolean> KvMdBxAttribBodyBoolean::createInstance() {
  return createThroughClass<KvMdBxAttribBodyBoolean>();
}

void KvMdBxAttribBodyBoolean::writeJson(KvMdJsonStream& stream) const {
  stream.writeInt("version", kBxVersion);
  stream.writeBool("shouldNormalizeInitialEdgeDirections", shouldNormalizeInitialEdgeDirections);
  stream.writeInt("edgeTagsOrderSize", edgeTagsOrder.length());
  stream.beginArray("edgeTagsOrder");
  for (int32_t tagValue : edgeTagsOrder)
    stream.writeInt(nullptr, tagValue);
  stream.exitNode();
}

void KvMdBxAttribBodyBoolean::readJson(KvMdJsonStream& stream) {
  edgeTagsOrder.clear();
  transientEntries.clear();
  shouldNormalizeInitialEdgeDirections = true;
  if (stream.readInt("version") > 1)
    shouldNormalizeInitialEdgeDirections = stream.readBool("shouldNormalizeInitialEdgeDirections");
  const int32_t n = stream.readInt("edgeTagsOrderSize");
  if (n < 0) throw KvError(eInvalidInput, "edgeTagsOrderSize %d is negative", n);
  // The count is the file's word for the array's length: reading more elements than the array
  // holds would fail half-way, fewer would drop tags silently.
  const int32_t held = stream.enterArray("edgeTagsOrder");
  if (held != n) {
    stream.exitNode();
    throw KvError(eInvalidInput, "edgeTagsOrderSize %d but edgeTagsOrder holds %d", n, held);
  }
  KvArray<int32_t> tags;
  tags.reserve(n);
  for (int32_t i = 0; i < n; ++i)
    tags.append(stream.readInt(nullptr));
  stream.exitNode();
  edgeTagsOrder = tags;
}

void KvMdBxAttribBodyBoolean::assignFrom(const KvRxObject* other) {
  const KvSmartPtr<KvMdBxAttribBodyBoolean> source = KvMdBxAttribBodyBoolean::cast(other);
  if (!source || source.get() == this) return;
  edgeTagsOrder = source->edgeTagsOrder;
  transientEntries = source->transientEntries;
  shouldNormalizeInitialEdgeDirections = source->shouldNormalizeInitialEdgeDirections;
}

// Colour.

KvRxObjectPtr KvMdAcisColorAttrib::pseudoConstructor() {
  return KvRxObjectImpl<KvMdAcisColorAttrib>::createObject();
}

KvSmartPtr<KvMdAcisColorAttrib> KvMdAcisColorAttrib::createInstance() {
  return createThroughClass<KvMdAcisColorAttrib>();
}

void KvMdAcisColorAttrib::writeJson(KvMdJsonStream& stream) const {
  stream.writeInt("version", kColorVersion);
  stream.writeUInt32Text("color", color.color());
}

void KvMdAcisColorAttrib::readJson(KvMdJsonStream& stream) {
  stream.readInt("version");
  KvCmEntityColor read = color;
  read.assignColor(stream.readUInt32Text("color"));
  color = read;
}

void KvMdAcisColorAttrib::assignFrom(const KvRxObject* other) {
  if (const KvSmartPtr<KvMdAcisColorAttrib> source = KvMdAcisColorAttrib::query(other))
    color = source->color;
}

bool KvMdAcisColorAttrib::mergeInto(const KvMdAttrib*) const { return true; }

int32_t KvMdAcisColorAttrib::coincidentFacePolicy(const KvMdCoincidentFaceContext& c) const {
  if (c.firstCode == 1 && c.secondCode == 2 && c.thirdCode == 1) return c.direction == 0 ? 1 : 2;
  return 0;
}

bool KvMdAcisColorAttrib::getColor(KvCmEntityColor& out) const {
  out = color;
  return true;
}

// Material.

KvRxObjectPtr KvMdAcisMaterialAttrib::pseudoConstructor() {
  return KvRxObjectImpl<KvMdAcisMaterialAttrib>::createObject();
}

KvSmartPtr<KvMdAcisMaterialAttrib> KvMdAcisMaterialAttrib::createInstance() {
  return createThroughClass<KvMdAcisMaterialAttrib>();
}

void KvMdAcisMaterialAttrib::writeJson(KvMdJsonStream& stream) const {
  stream.writeInt("version", kMaterialVersion);
  stream.writeBool("hasMaterialId", hasMaterialId);
  if (hasMaterialId) stream.writeUInt64Text("materialId", materialId);
  stream.writeBool("hasMaterialMapping", hasMaterialMapping);
  if (!hasMaterialMapping) return;
  stream.writeInt("materialMapperProjection", mapping.projection);
  stream.writeInt("materialMapperUTiling", mapping.uTiling);
  stream.writeInt("materialMapperVTiling", mapping.vTiling);
  stream.writeInt("materialMapperAutoTransform", mapping.autoTransform);
  stream.writeMatrix("materialMapperTransform", mapping.transform);
}

void KvMdAcisMaterialAttrib::readJson(KvMdJsonStream& stream) {
  stream.readInt("version");
  hasMaterialId = stream.readBool("hasMaterialId");
  if (hasMaterialId) materialId = stream.readUInt64Text("materialId");
  hasMaterialMapping = stream.readBool("hasMaterialMapping");
  if (!hasMaterialMapping) return;
  mapping.projection = stream.readInt("materialMapperProjection");
  mapping.uTiling = stream.readInt("materialMapperUTiling");
  mapping.vTiling = stream.readInt("materialMapperVTiling");
  mapping.autoTransform = stream.readInt("materialMapperAutoTransform");
  KvGeMatrix3d transform;
  stream.readMatrix("materialMapperTransform", transform);
  mapping.transform = transform;
}

void KvMdAcisMaterialAttrib::assignFrom(const KvRxObject* other) {
  const KvSmartPtr<KvMdAcisMaterialAttrib> source = KvMdAcisMaterialAttrib::query(other);
  if (!source) return;
  hasMaterialId = source->hasMaterialId;
  if (hasMaterialId) materialId = source->materialId;
  hasMaterialMapping = source->hasMaterialMapping;
  if (hasMaterialMapping && source.get() != this) mapping = source->mapping;
}

bool KvMdAcisMaterialAttrib::mergeInto(const KvMdAttrib*) const { return true; }

bool KvMdAcisMaterialAttrib::getMaterialId(uint64_t& out) const {
  if (hasMaterialId) out = materialId;
  return hasMaterialId;
}

void KvMdAcisMaterialAttrib::setMaterialId(uint64_t id) {
  materialId = id;
  hasMaterialId = true;
}

bool KvMdAcisMaterialAttrib::getMaterialMapping(KvMdMaterialMapping& out) const {
  if (hasMaterialMapping && &out != &mapping) out = mapping;
  return hasMaterialMapping;
}

void KvMdAcisMaterialAttrib::setMaterialMapping(const KvMdMaterialMapping& value) {
  hasMaterialMapping = true;
  if (&value != &mapping) mapping = value;
}

// Added seam edges.

KvRxObjectPtr KvMdAuxillarySeamEdgeAttrib::pseudoConstructor() {
  return KvRxObjectImpl<KvMdAuxillarySeamEdgeAttrib>::createObject();
}

KvSmartPtr<KvMdAuxillarySeamEdgeAttrib> KvMdAuxillarySeamEdgeAttrib::createInstance() {
  return createThroughClass<KvMdAuxillarySeamEdgeAttrib>();
}

void KvMdAuxillarySeamEdgeAttrib::writeJson(KvMdJsonStream&) const {}

void KvMdAuxillarySeamEdgeAttrib::readJson(KvMdJsonStream&) {}

void KvMdAuxillarySeamEdgeAttrib::assignFrom(const KvRxObject*) {}

bool KvMdAuxillarySeamEdgeAttrib::mergeInto(const KvMdAttrib*) const { return true; }

int32_t KvMdAuxillarySeamEdgeAttrib::coincidentFacePolicy(
    const KvMdCoincidentFaceContext& c) const {
  return c.direction == 1 && c.secondCode == 2 && c.thirdCode == 1 ? 2 : 0;
}
