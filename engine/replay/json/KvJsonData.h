// The in-memory JSON document every replay record is built in: nodes whose children are named,
// typed properties, links from a property to another node of the same document, and the cursor
// through which encodings write and read properties by name. Reads are strict: a missing or
// mistyped property raises KvDataReaderError whose text begins with the cursor's path.
#ifndef KV_JSON_DATA_H
#define KV_JSON_DATA_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "KvDelayedMapping.h"
#include "KvError.h"
#include "KvRuntimeTypes.h"
#include "KvString.h"

// A reading error: the message is the cursor path, ": " and what went wrong.
class KvDataReaderError : public KvError {
 public:
  explicit KvDataReaderError(const std::string& message);
  const std::string& message() const { return *message_; }

 private:
  std::shared_ptr<const std::string> message_;
};

// {value, name} rows of an enumeration's texts, ended by a row with a null name.
struct KvJsonEnumName {
  int32_t value;
  const char* name;
};
// {value, name, mask} rows of a flag set's texts, ended by a row with a null name. A row with a
// mask names one choice among the exclusive options the mask covers.
struct KvJsonFlagName {
  uint32_t value;
  const char* name;
  uint32_t mask;
};

inline constexpr uint32_t kvJsonUnknownEnum = 0xBAADD00Cu;
inline constexpr uint32_t kvJsonInvalidFlags = 0xBAADD0DAu;

// The first row with the value, null when none.
const char* kvEnumName(int32_t value, const KvJsonEnumName* table);
// The value of the first row of exactly that name, kvJsonUnknownEnum when none.
uint32_t kvEnumValue(const char* name, const KvJsonEnumName* table);
// The names of the rows whose bits the value holds, joined by "|".
std::string kvFlagsToText(uint32_t bits, const KvJsonFlagName* table);
// The OR of the named rows; kvJsonInvalidFlags when a name matches no row or more than one, or
// takes bits an earlier name took. An empty text is no flag.
uint32_t kvTextToFlags(const std::string& text, const KvJsonFlagName* table);

namespace KvJsonData {

// The type numbers appear in the texts of reading errors.
enum JType : int32_t {
  kNone = 0,
  kString = 1,
  kNumber = 2,
  kBool = 3,
  kObject = 4,
  kArray = 5,
  kLink = 6,
};

class JFile;
class JNode;

class JValue {
 public:
  int32_t type() const { return type_; }
  // The payload of the type; other types answer their zero.
  const KvChar* string() const { return type_ == kString ? payload_.text : nullptr; }
  double number() const { return type_ == kNumber ? payload_.number : 0.0; }
  bool boolean() const { return type_ == kBool && payload_.flag; }
  JNode* node() const {
    return type_ == kObject || type_ == kArray || type_ == kLink ? payload_.node : nullptr;
  }

  // The text is copied into the document.
  void setString(JFile& file, const KvChar* text);
  void setNumber(double value) { type_ = kNumber, payload_.number = value; }
  void setBool(bool value) { type_ = kBool, payload_.flag = value; }
  void setObject(JNode* node) { type_ = kObject, payload_.node = node; }
  void setArray(JNode* node) { type_ = kArray, payload_.node = node; }
  // A null target is a null link.
  void setLink(JNode* target) { type_ = kLink, payload_.node = target; }
  void setNone() { type_ = kNone, payload_.node = nullptr; }
  // Any type number, for tests of readers and writers that meet a foreign one.
  void setRawType(int32_t type) { type_ = type; }

 private:
  int32_t type_ = kNone;
  union {
    const KvChar* text;
    double number;
    bool flag;
    JNode* node;
  } payload_{nullptr};
};

// The ring links shared by a node head and its properties.
struct JLink {
  JLink* next;
  JLink* prev;
};

class JProperty : public JLink {
 public:
  // Null for the elements of an array.
  const char* name() const { return name_; }
  JValue& value() { return value_; }
  const JValue& value() const { return value_; }

 private:
  friend class JFile;
  friend class JNode;
  const char* name_ = nullptr;
  JValue value_;
};

// An object or array node: the head of the ring of its properties, in insertion order.
class JNode : public JLink {
 public:
  bool isArray() const { return isArray_ != 0; }
  // The text writer prints a compact node and everything inside it on one line.
  bool isCompact() const { return isCompact_ != 0; }
  void setCompact(bool compact) { isCompact_ = compact ? 1 : 0; }

  JProperty* first() const { return propertyOf(next); }
  JProperty* last() const { return propertyOf(prev); }
  // Null after the last property.
  JProperty* after(const JProperty* property) const { return propertyOf(property->next); }
  JProperty* before(const JProperty* property) const { return propertyOf(property->prev); }

  // Links a new property before the given one (at the end when null) and returns its value.
  JValue& insertBefore(JFile& file, const char* name, JProperty* property);
  // Links a new property after the given one (first in the list when null).
  JValue& insertAfter(JFile& file, const char* name, JProperty* property);
  // The property then points to itself; its memory stays with the document.
  void unlink(JProperty* property);
  // The index of the property, -1 when it is not in the list; with null, the count.
  int32_t indexOf(const JProperty* property) const;

 private:
  friend class JFile;
  JProperty* propertyOf(JLink* link) const {
    return link == this ? nullptr : static_cast<JProperty*>(link);
  }
  void link(JProperty* property, JLink* before);

  uint8_t isArray_ = 0;
  uint8_t isCompact_ = 0;
};

// First property at or after start (the node's first when start is null), going round the
// ring, whose name equals name byte for byte; with a null name the first met. Null when none.
JProperty* findProperty(const JNode* node, const char* name, const JProperty* start);

// One document. Every node, property, name and text comes from its block allocator and is freed
// at once when the document goes.
class JFile {
 public:
  explicit JFile(bool createRoot = true);
  JFile(const JFile&) = delete;
  JFile& operator=(const JFile&) = delete;
  ~JFile();

  JNode* root() const { return root_; }
  JNode* newObjectNode() { return newNode(false); }
  JNode* newArrayNode() { return newNode(true); }
  // A copy of the name (none when null) and a none value; not linked.
  JProperty* newProperty(const char* name);
  const KvChar* copyText(const KvChar* text);

  // Copies a subtree of any document into this one; links inside the subtree point to the
  // copies. A link leaving the subtree raises "JFile duplication: link goes outside" when
  // strict, else becomes a null link.
  JNode* duplicate(const JNode* sourceNode, bool strict);

  // Bytes taken from the system for this document, for tests of its bounds.
  size_t reservedBytes() const;

 private:
  class Arena;
  JNode* newNode(bool isArray);
  void* allocate(size_t size, size_t alignment);

  std::unique_ptr<Arena> arena_;
  JNode* root_ = nullptr;
};

class NodeCursor {
 public:
  struct Entry {
    JNode* node;
    // For reading where the next search starts, for writing where new properties go before;
    // null: from the beginning (reading) or at the end (writing).
    JProperty* position;
  };

  NodeCursor() = default;
  virtual ~NodeCursor() = default;

  // Writing target and a stack of [{root, null}].
  void attach(JFile& file);
  void resetTo(JNode* node, JProperty* position = nullptr);
  JFile* file() const { return file_; }

  Entry& entry();
  const Entry& entry() const;
  JNode* current() const { return entry().node; }
  size_t depth() const { return stack_.size(); }

  JProperty* newPropertyAt(Entry& entry, const char* name);
  JProperty* find(const Entry& entry, const char* name) const;
  JProperty* findAndAdvance(Entry& entry, const char* name);
  void skip(Entry& entry);
  // Found without moving; type 0 takes any type.
  JValue& findTyped(const Entry& entry, const char* name, int32_t type) const;

  // Writing on the current node, before its position. Elements of an array have a null name.
  void addString(const char* name, const KvString& text);
  void addNumber(const char* name, double value);
  void addInt(const char* name, int32_t value);
  void addBool(const char* name, bool value);
  // The cursor enters the new node.
  JNode* addObject(const char* name, bool compact = false);
  JNode* addArray(const char* name, bool compact = false);
  // "?unknown?" for a value the table lacks.
  void addEnum(const char* name, int32_t value, const KvJsonEnumName* table);
  // "?invalid?" when the names would not fit 1024 bytes.
  void addFlags(const char* name, uint32_t bits, const KvJsonFlagName* table);

  // Reading from the current node; each moves the position past what it read.
  KvString getString(const char* name);
  double getNumber(const char* name);
  int32_t getInt(const char* name);
  bool getBool(const char* name);
  JNode* getObject(const char* name);
  JNode* getLinkTarget(const char* name);
  JNode* enterObject(const char* name);
  // The element count of the array entered.
  int32_t enterArray(const char* name);
  uint32_t getEnum(const char* name, const KvJsonEnumName* table);
  uint32_t getFlags(const char* name, const KvJsonFlagName* table);
  // The read above when a property of the name has the type it needs, else the default.
  int32_t getIntOr(const char* name, int32_t otherwise);
  double getNumberOr(const char* name, double otherwise);
  bool getBoolOr(const char* name, bool otherwise);
  uint32_t getEnumOr(const char* name, const KvJsonEnumName* table, uint32_t otherwise);
  uint32_t getFlagsOr(const char* name, const KvJsonFlagName* table, uint32_t otherwise);
  // -1 when there is no array property of the name.
  int32_t enterArrayIfPresent(const char* name);
  // The value of a property of the type (0: any) or null, without moving. A name finds nothing
  // on an array node, no name nothing on an object node.
  JValue* peekValue(const char* name, int32_t type) const;

  // Steps back onto the property just read or written, then pushes {node, null}.
  void enterNode(JNode* node);
  // At the first entry: KvError eInvalidInput "Trying to exit the root node in json cursor".
  void exitNode();

  // One segment per entry: its position's name, "[i]" for an element, "(NULL)" for none;
  // markLast names the property just read at the last entry instead.
  std::vector<std::string> pathSegments(bool markLast) const;
  std::string pathText(bool markLast) const;

 private:
  JValue& readTyped(const char* name, int32_t type);
  JProperty* propertyBefore(const Entry& entry) const;

  JFile* file_ = nullptr;
  std::vector<Entry> stack_;
};

// Raises KvDataReaderError with the cursor's path (empty without cursor), ": " and the
// printf-formatted text.
[[noreturn]] void throwReaderError(const NodeCursor* cursor, const char* format, ...);

// The writing context of one node: the document, its cursor and the map of data objects to the
// nodes written for them.
class Writer : public NodeCursor {
 public:
  using ObjectMap = KvDelayedMapping<KvDataObjectRef, JNode*>;
  Writer() = default;
  // Attached to the file, standing at its root.
  explicit Writer(JFile& file) { attach(file); }

  // The node the cursor is in was written for the object.
  void mapWrittenObject(const KvDataObjectRef& ref);
  // A property that becomes a link to the node of the object once the writer finishes; a null
  // link when no node was written for it.
  void addLink(const char* name, const KvDataObjectRef& ref);
  void finishWriting();
  ObjectMap& objectMap() { return map_; }

 private:
  ObjectMap map_;
};

// The reading context of one node: the cursor and the map of nodes to the objects read for them.
class Reader : public NodeCursor {
 public:
  using NodeMap = KvDelayedMapping<JNode*, KvDataObjectRef>;
  using Callback = KvDelayedMappingCallback<JNode*, KvDataObjectRef>;
  Reader() = default;
  explicit Reader(JNode* node) { resetTo(node); }

  void mapReadObject(const KvDataObjectRef& ref);
  // At finishReading *out := the object read for the target: one of the expected kind, or null
  // when allowNull and nothing was read for it; else ": expected reference to type %d, found
  // type %d".
  void readLink(JNode* target, const void** out, int32_t expectedKind, bool allowNull);
  void addCallback(std::unique_ptr<Callback> callback);
  void finishReading();
  NodeMap& nodeMap() { return map_; }

 private:
  NodeMap map_;
};

// The object-node correspondences of one writer or reader, kept in both forms so an operator's
// output section can link to nodes of its input section.
class LinkTable {
 public:
  struct ReaderEntry {
    JNode* node;
    KvDataObjectRef ref;
  };
  struct WriterEntry {
    KvDataObjectRef ref;
    JNode* node;
  };
  void takeFromWriter(Writer& writer);
  void takeFromReader(Reader& reader);
  void giveToWriter(Writer& writer) const;
  void giveToReader(Reader& reader) const;
  const std::vector<ReaderEntry>& readerForm() const { return readerForm_; }
  const std::vector<WriterEntry>& writerForm() const { return writerForm_; }

 private:
  std::vector<ReaderEntry> readerForm_;
  std::vector<WriterEntry> writerForm_;
};

// Resolve functions of the three maps.
void kvSetLinkFromNode(const KvDelayedRequestData& data, const KvDataObjectRef& key,
                       JNode* const& node);
void checkLinkedObject(const KvDelayedRequestData& data, JNode* const& key,
                       const KvDataObjectRef& found);
void linkDuplicated(const KvDelayedRequestData& data, JNode* const& key, JNode* const& copy);

}  // namespace KvJsonData

#endif  // KV_JSON_DATA_H
