#include "KvJsonData.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "KvFormatDouble.h"

KvDataReaderError::KvDataReaderError(const std::string& message)
    : KvError(KvString(message.c_str(), kvCodePageUtf8)),
      message_(std::make_shared<const std::string>(message)) {}

const char* kvEnumName(int32_t value, const KvJsonEnumName* table) {
  for (; table && table->name; ++table)
    if (table->value == value) return table->name;
  return nullptr;
}

uint32_t kvEnumValue(const char* name, const KvJsonEnumName* table) {
  for (; name && table && table->name; ++table)
    if (std::strcmp(table->name, name) == 0) return uint32_t(table->value);
  return kvJsonUnknownEnum;
}

std::string kvFlagsToText(uint32_t bits, const KvJsonFlagName* table) {
  std::string text;
  for (; table && table->name; ++table) {
    if ((bits & (table->value | table->mask)) != table->value) continue;
    if (!text.empty()) text += '|';
    text += table->name;
  }
  return text;
}

uint32_t kvTextToFlags(const std::string& text, const KvJsonFlagName* table) {
  // No row written gives an empty text; it must read back as no flag.
  if (text.empty()) return 0;
  uint32_t result = 0, taken = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('|', start);
    if (end == std::string::npos) end = text.size();
    const std::string piece = text.substr(start, end - start);
    const KvJsonFlagName* match = nullptr;
    for (const KvJsonFlagName* row = table; row && row->name; ++row) {
      if (piece != row->name) continue;
      if (match) return kvJsonInvalidFlags;
      match = row;
    }
    if (!match) return kvJsonInvalidFlags;
    const uint32_t bitsOfRow = match->value | match->mask;
    if (bitsOfRow & taken) return kvJsonInvalidFlags;
    taken |= bitsOfRow;
    result |= match->value;
    start = end + 1;
  }
  return result;
}

namespace KvJsonData {

// Blocks grow from 4 KiB to 1 MiB; nothing is freed before the document goes.
class JFile::Arena {
 public:
  ~Arena() {
    for (char* block : blocks_)
      ::operator delete(block);
  }
  void* allocate(size_t size, size_t alignment) {
    size_t at = (used_ + alignment - 1) & ~(alignment - 1);
    if (blocks_.empty() || at + size > blockSize_) {
      size_t next = blocks_.empty() ? 4096 : std::min<size_t>(blockSize_ * 2, 1 << 20);
      if (next < size + alignment) next = size + alignment;
      blocks_.push_back(static_cast<char*>(::operator new(next)));
      reserved_ += next;
      blockSize_ = next;
      at = 0;
    }
    used_ = at + size;
    return blocks_.back() + at;
  }
  size_t reserved() const { return reserved_; }

 private:
  std::vector<char*> blocks_;
  size_t blockSize_ = 0, used_ = 0, reserved_ = 0;
};

void JValue::setString(JFile& file, const KvChar* text) {
  type_ = kString;
  payload_.text = file.copyText(text);
}

void JNode::link(JProperty* property, JLink* before) {
  property->next = before;
  property->prev = before->prev;
  before->prev->next = property;
  before->prev = property;
}

JValue& JNode::insertBefore(JFile& file, const char* name, JProperty* property) {
  JProperty* made = file.newProperty(name);
  link(made, property ? static_cast<JLink*>(property) : this);
  return made->value_;
}

JValue& JNode::insertAfter(JFile& file, const char* name, JProperty* property) {
  JProperty* made = file.newProperty(name);
  link(made, property ? property->next : next);
  return made->value_;
}

void JNode::unlink(JProperty* property) {
  property->prev->next = property->next;
  property->next->prev = property->prev;
  property->next = property->prev = property;
}

int32_t JNode::indexOf(const JProperty* property) const {
  int32_t index = 0;
  for (const JLink* p = next; p != this; p = p->next, ++index)
    if (p == property) return index;
  return property ? -1 : index;
}

JProperty* findProperty(const JNode* node, const char* name, const JProperty* start) {
  const JLink* head = node;
  const JLink* begin = start ? static_cast<const JLink*>(start) : head;
  const JLink* p = begin;
  do {
    if (p != head) {
      const JProperty* property = static_cast<const JProperty*>(p);
      if (!name) return const_cast<JProperty*>(property);
      if (property->name() && std::strcmp(property->name(), name) == 0)
        return const_cast<JProperty*>(property);
    }
    p = p->next;
  } while (p != begin);
  return nullptr;
}

JFile::JFile(bool createRoot) : arena_(std::make_unique<Arena>()) {
  if (createRoot) root_ = newObjectNode();
}

JFile::~JFile() = default;

size_t JFile::reservedBytes() const { return arena_->reserved(); }

void* JFile::allocate(size_t size, size_t alignment) { return arena_->allocate(size, alignment); }

JNode* JFile::newNode(bool isArray) {
  JNode* node = new (allocate(sizeof(JNode), alignof(JNode))) JNode();
  node->next = node->prev = node;
  node->isArray_ = isArray ? 1 : 0;
  return node;
}

JProperty* JFile::newProperty(const char* name) {
  JProperty* property = new (allocate(sizeof(JProperty), alignof(JProperty))) JProperty();
  property->next = property->prev = property;
  if (name) {
    const size_t n = std::strlen(name);
    char* copy = static_cast<char*>(allocate(n + 1, 1));
    std::memcpy(copy, name, n + 1);
    property->name_ = copy;
  }
  return property;
}

const KvChar* JFile::copyText(const KvChar* text) {
  size_t n = 0;
  if (text)
    while (text[n])
      ++n;
  KvChar* copy = static_cast<KvChar*>(allocate((n + 1) * sizeof(KvChar), alignof(KvChar)));
  if (n) std::memcpy(copy, text, n * sizeof(KvChar));
  copy[n] = 0;
  return copy;
}

namespace {

using NodeToNode = KvDelayedMapping<JNode*, JNode*>;

JNode* duplicateInto(JFile& file, const JNode* source, NodeToNode& map, bool strict) {
  JNode* copy = source->isArray() ? file.newArrayNode() : file.newObjectNode();
  copy->setCompact(source->isCompact());
  map.add(const_cast<JNode*>(source), copy);
  for (const JProperty* p = source->first(); p; p = source->after(p)) {
    JValue& value = copy->insertBefore(file, p->name(), nullptr);
    const JValue& from = p->value();
    switch (from.type()) {
      case kNone:
        break;
      case kString:
        value.setString(file, from.string());
        break;
      case kNumber:
        value.setNumber(from.number());
        break;
      case kBool:
        value.setBool(from.boolean());
        break;
      case kObject:
        value.setObject(duplicateInto(file, from.node(), map, strict));
        break;
      case kArray:
        value.setArray(duplicateInto(file, from.node(), map, strict));
        break;
      case kLink:
        value.setLink(nullptr);
        if (from.node()) map.request(from.node(), &linkDuplicated, {&value, 0, strict});
        break;
      default:
        throw KvError(eInvalidInput, "Unknown JType");
    }
  }
  return copy;
}

}  // namespace

JNode* JFile::duplicate(const JNode* sourceNode, bool strict) {
  if (!sourceNode) throw KvError(eInvalidInput, "Null node");
  NodeToNode map(nullptr);
  JNode* copy = duplicateInto(*this, sourceNode, map, strict);
  map.resolve(true);
  return copy;
}

void linkDuplicated(const KvDelayedRequestData& data, JNode* const&, JNode* const& copy) {
  JValue* waiting = static_cast<JValue*>(data.target);
  if (!copy && data.flag) throw KvError(eInvalidInput, "JFile duplication: link goes outside");
  waiting->setLink(copy);
}

// Cursor.

void NodeCursor::attach(JFile& file) {
  if (!file.root()) throw KvError(eInvalidInput, "Null node");
  file_ = &file;
  stack_.assign(1, Entry{file.root(), nullptr});
}

void NodeCursor::resetTo(JNode* node, JProperty* position) {
  if (!node) throw KvError(eInvalidInput, "Null node");
  stack_.assign(1, {node, position});
}

NodeCursor::Entry& NodeCursor::entry() {
  if (stack_.empty()) throw KvError_InvalidIndex();
  return stack_.back();
}

const NodeCursor::Entry& NodeCursor::entry() const {
  if (stack_.empty()) throw KvError_InvalidIndex();
  return stack_.back();
}

JProperty* NodeCursor::newPropertyAt(Entry& at, const char* name) {
  // A cursor only reset to a node, never attached, has no document to take the property from.
  if (!file_) throw KvError(eNotInitializedYet);
  at.node->insertBefore(*file_, name, at.position);
  return at.position ? at.node->before(at.position) : at.node->last();
}

JProperty* NodeCursor::find(const Entry& at, const char* name) const {
  return findProperty(at.node, name, at.position);
}

JProperty* NodeCursor::findAndAdvance(Entry& at, const char* name) {
  JProperty* found = findProperty(at.node, name, at.position);
  if (found) at.position = at.node->after(found);
  return found;
}

void NodeCursor::skip(Entry& at) {
  at.position = at.position ? at.node->after(at.position) : at.node->first();
}

namespace {
const char* nameText(const char* name) { return name ? name : ""; }
}  // namespace

JValue& NodeCursor::findTyped(const Entry& at, const char* name, int32_t type) const {
  JProperty* found = find(at, name);
  if (!found) throwReaderError(this, "no property named \"%s\"", nameText(name));
  if (type != 0 && found->value().type() != type)
    throwReaderError(this, "property \"%s\" has type %d instead of %d", nameText(name),
                     int(found->value().type()), int(type));
  return found->value();
}

JValue& NodeCursor::readTyped(const char* name, int32_t type) {
  Entry& at = entry();
  JProperty* found = findAndAdvance(at, name);
  if (!found) throwReaderError(this, "no property named \"%s\"", nameText(name));
  if (found->value().type() != type)
    throwReaderError(this, "property \"%s\" has type %d instead of %d", nameText(name),
                     int(found->value().type()), int(type));
  return found->value();
}

void NodeCursor::addString(const char* name, const KvString& text) {
  JProperty* p = newPropertyAt(entry(), name);
  p->value().setString(*file_, text.wideText());
}

void NodeCursor::addNumber(const char* name, double value) {
  newPropertyAt(entry(), name)->value().setNumber(value);
}

void NodeCursor::addInt(const char* name, int32_t value) {
  newPropertyAt(entry(), name)->value().setNumber(double(value));
}

void NodeCursor::addBool(const char* name, bool value) {
  newPropertyAt(entry(), name)->value().setBool(value);
}

JNode* NodeCursor::addObject(const char* name, bool compact) {
  JProperty* p = newPropertyAt(entry(), name);
  JNode* node = file_->newObjectNode();
  node->setCompact(compact);
  p->value().setObject(node);
  enterNode(node);
  return node;
}

JNode* NodeCursor::addArray(const char* name, bool compact) {
  JProperty* p = newPropertyAt(entry(), name);
  JNode* node = file_->newArrayNode();
  node->setCompact(compact);
  p->value().setArray(node);
  enterNode(node);
  return node;
}

namespace {
KvString narrowToString(const char* text) { return KvString(text, kvCodePageUtf8); }
}  // namespace

void NodeCursor::addEnum(const char* name, int32_t value, const KvJsonEnumName* table) {
  const char* text = kvEnumName(value, table);
  addString(name, narrowToString(text ? text : "?unknown?"));
}

void NodeCursor::addFlags(const char* name, uint32_t bits, const KvJsonFlagName* table) {
  std::string text = kvFlagsToText(bits, table);
  if (text.size() >= 1024) text = "?invalid?";
  addString(name, narrowToString(text.c_str()));
}

KvString NodeCursor::getString(const char* name) {
  return KvString(readTyped(name, kString).string());
}

double NodeCursor::getNumber(const char* name) { return readTyped(name, kNumber).number(); }

int32_t NodeCursor::getInt(const char* name) {
  const double value = readTyped(name, kNumber).number();
  // Outside the 32-bit range a value has no exact truncation: it fails like a fraction.
  if (!(value >= -2147483648.0 && value <= 2147483647.0) || value != std::trunc(value)) {
    char text[kvrxFormatDoubleBufferSize];
    kvrxFormatDoubleNarrow(text, sizeof text, value, 'g', 15, 0);
    throwReaderError(this, "expected integer, found real %s", text);
  }
  return int32_t(value);
}

bool NodeCursor::getBool(const char* name) { return readTyped(name, kBool).boolean(); }

JNode* NodeCursor::getObject(const char* name) { return readTyped(name, kObject).node(); }

JNode* NodeCursor::getLinkTarget(const char* name) { return readTyped(name, kLink).node(); }

JNode* NodeCursor::enterObject(const char* name) {
  JNode* node = getObject(name);
  enterNode(node);
  return node;
}

int32_t NodeCursor::enterArray(const char* name) {
  JNode* node = readTyped(name, kArray).node();
  enterNode(node);
  return node->indexOf(nullptr);
}

uint32_t NodeCursor::getEnum(const char* name, const KvJsonEnumName* table) {
  return kvEnumValue(getString(name).toAnsi(), table);
}

uint32_t NodeCursor::getFlags(const char* name, const KvJsonFlagName* table) {
  return kvTextToFlags(getString(name).toAnsi(), table);
}

namespace {
bool hasTyped(const NodeCursor& cursor, const char* name, int32_t type) {
  const JProperty* p = cursor.find(cursor.entry(), name);
  return p && p->value().type() == type;
}
}  // namespace

int32_t NodeCursor::getIntOr(const char* name, int32_t otherwise) {
  return hasTyped(*this, name, kNumber) ? getInt(name) : otherwise;
}

double NodeCursor::getNumberOr(const char* name, double otherwise) {
  return hasTyped(*this, name, kNumber) ? getNumber(name) : otherwise;
}

bool NodeCursor::getBoolOr(const char* name, bool otherwise) {
  return hasTyped(*this, name, kBool) ? getBool(name) : otherwise;
}

uint32_t NodeCursor::getEnumOr(const char* name, const KvJsonEnumName* table, uint32_t otherwise) {
  return hasTyped(*this, name, kString) ? getEnum(name, table) : otherwise;
}

uint32_t NodeCursor::getFlagsOr(const char* name, const KvJsonFlagName* table, uint32_t otherwise) {
  return hasTyped(*this, name, kString) ? getFlags(name, table) : otherwise;
}

int32_t NodeCursor::enterArrayIfPresent(const char* name) {
  return hasTyped(*this, name, kArray) ? enterArray(name) : -1;
}

JValue* NodeCursor::peekValue(const char* name, int32_t type) const {
  const Entry& at = entry();
  if ((name != nullptr) == at.node->isArray()) return nullptr;
  JProperty* p = find(at, name);
  if (!p || (type != 0 && p->value().type() != type)) return nullptr;
  return &p->value();
}

JProperty* NodeCursor::propertyBefore(const Entry& at) const {
  return at.position ? at.node->before(at.position) : at.node->last();
}

void NodeCursor::enterNode(JNode* node) {
  if (!node) throw KvError(eInvalidInput, "Null node");
  Entry& at = entry();
  at.position = propertyBefore(at);
  stack_.push_back({node, nullptr});
}

void NodeCursor::exitNode() {
  if (stack_.size() < 2)
    throw KvError(eInvalidInput, "Trying to exit the root node in json cursor");
  stack_.pop_back();
  skip(stack_.back());
}

std::vector<std::string> NodeCursor::pathSegments(bool markLast) const {
  std::vector<std::string> segments;
  for (size_t i = 0; i < stack_.size(); ++i) {
    const Entry& at = stack_[i];
    const JProperty* p = markLast && i + 1 == stack_.size() ? propertyBefore(at) : at.position;
    if (!p) {
      segments.emplace_back("(NULL)");
    } else if (p->name()) {
      segments.emplace_back(p->name());
    } else {
      segments.push_back("[" + std::to_string(at.node->indexOf(p)) + "]");
    }
  }
  return segments;
}

std::string NodeCursor::pathText(bool markLast) const {
  std::string text;
  for (const std::string& segment : pathSegments(markLast)) {
    if (!text.empty()) text += "->";
    text += segment;
  }
  return text;
}

void throwReaderError(const NodeCursor* cursor, const char* format, ...) {
  std::string text = cursor ? cursor->pathText(false) : std::string();
  char message[4096];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  text += ": ";
  text += message;
  throw KvDataReaderError(text);
}

// Writer and reader.

void Writer::mapWrittenObject(const KvDataObjectRef& ref) { map_.add(ref, current()); }

void Writer::addLink(const char* name, const KvDataObjectRef& ref) {
  JProperty* p = newPropertyAt(entry(), name);
  map_.request(ref, &kvSetLinkFromNode, {&p->value(), 0, false});
}

void Writer::finishWriting() { map_.resolve(true); }

void kvSetLinkFromNode(const KvDelayedRequestData& data, const KvDataObjectRef&,
                       JNode* const& node) {
  static_cast<JValue*>(data.target)->setLink(node);
}

void Reader::mapReadObject(const KvDataObjectRef& ref) { map_.add(current(), ref); }

void Reader::readLink(JNode* target, const void** out, int32_t expectedKind, bool allowNull) {
  map_.request(target, &checkLinkedObject, {out, expectedKind, allowNull});
}

void Reader::addCallback(std::unique_ptr<Callback> callback) {
  map_.addCallback(std::move(callback));
}

void Reader::finishReading() { map_.resolve(true); }

void checkLinkedObject(const KvDelayedRequestData& data, JNode* const&,
                       const KvDataObjectRef& found) {
  if (found.kind == data.kind || (data.flag && found.kind == 0)) {
    *static_cast<const void**>(data.target) = found.object;
    return;
  }
  throwReaderError(nullptr, "expected reference to type %d, found type %d", int(data.kind),
                   int(found.kind));
}

void LinkTable::takeFromWriter(Writer& writer) {
  writerForm_.clear();
  readerForm_.clear();
  for (const auto& e : writer.objectMap().entries()) {
    writerForm_.push_back({e.key, e.value});
    readerForm_.push_back({e.value, e.key});
  }
}

void LinkTable::takeFromReader(Reader& reader) {
  writerForm_.clear();
  readerForm_.clear();
  for (const auto& e : reader.nodeMap().entries()) {
    readerForm_.push_back({e.key, e.value});
    writerForm_.push_back({e.value, e.key});
  }
}

void LinkTable::giveToWriter(Writer& writer) const {
  for (const WriterEntry& e : writerForm_)
    writer.objectMap().add(e.ref, e.node);
}

void LinkTable::giveToReader(Reader& reader) const {
  for (const ReaderEntry& e : readerForm_)
    reader.nodeMap().add(e.node, e.ref);
}

}  // namespace KvJsonData
