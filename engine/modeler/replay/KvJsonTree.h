// The data tree of one replay section and the cursor that writes or reads it, with the tree's
// text form. Replay files are outside input: the text reader bounds nesting and refuses what is
// not JSON, and every read through the cursor checks the kind of what it finds.
#ifndef KV_JSON_TREE_H
#define KV_JSON_TREE_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class KvJsonNode {
 public:
  enum class Kind { kNull, kBool, kNumber, kText, kArray, kObject };

  explicit KvJsonNode(Kind kind = Kind::kNull) : kind_(kind) {}
  KvJsonNode(const KvJsonNode&) = delete;
  KvJsonNode& operator=(const KvJsonNode&) = delete;

  Kind kind() const { return kind_; }
  bool boolean() const { return boolean_; }
  double number() const { return number_; }
  const std::string& text() const { return text_; }
  void setBool(bool value) { kind_ = Kind::kBool, boolean_ = value; }
  void setNumber(double value) { kind_ = Kind::kNumber, number_ = value; }
  void setText(std::string value) { kind_ = Kind::kText, text_ = std::move(value); }
  // Empties the node and gives it the kind.
  void reset(Kind kind);

  // Arrays.
  int32_t elementCount() const { return int32_t(elements_.size()); }
  KvJsonNode* elementAt(int32_t index) const { return elements_[size_t(index)].get(); }
  KvJsonNode* appendElement(Kind kind);

  // Objects keep their properties in the order they were added; a name added twice is found
  // as its first entry.
  int32_t propertyCount() const { return int32_t(properties_.size()); }
  const std::string& propertyNameAt(int32_t index) const {
    return properties_[size_t(index)].first;
  }
  KvJsonNode* propertyAt(int32_t index) const { return properties_[size_t(index)].second.get(); }
  KvJsonNode* property(std::string_view name) const;
  KvJsonNode* addProperty(std::string name, Kind kind);

 private:
  Kind kind_;
  bool boolean_ = false;
  double number_ = 0.0;
  std::string text_;
  std::vector<std::unique_ptr<KvJsonNode>> elements_;
  std::vector<std::pair<std::string, std::unique_ptr<KvJsonNode>>> properties_;
};

class KvJsonTree {
 public:
  // Nesting deeper than this is refused when text is read, so a hostile file cannot exhaust the
  // stack of the recursive reader.
  static constexpr int32_t kMaxDepth = 200;

  class NodeCursor;
  class Writer;
  class Reader;

  // The first tree made installs the tree comparison for the replay operators.
  KvJsonTree();
  KvJsonTree(const KvJsonTree&) = delete;
  KvJsonTree& operator=(const KvJsonTree&) = delete;

  // Null until a writer or the text reader made one.
  KvJsonNode* root() const { return root_.get(); }
  // Replaces the tree by a new empty root object and returns it.
  KvJsonNode* newRoot();

  // Compact text; numbers in their shortest form that reads back as the same double. A number
  // that is not finite cannot be written as JSON and raises KvError (eInvalidInput).
  std::string toText() const;
  // Replaces the tree by the one the text holds; malformed text raises KvError (eInvalidInput)
  // and leaves the tree as it was.
  void fromText(std::string_view text);

 private:
  std::unique_ptr<KvJsonNode> root_;
};

// A position in a tree: the stack of nodes entered, and for each array the next element a read
// enters. Property errors raise KvError (eInvalidInput) naming the property.
class KvJsonTree::NodeCursor {
 public:
  explicit NodeCursor(KvJsonNode* root);

  KvJsonNode* current() const { return stack_.back().node; }
  int32_t depth() const { return int32_t(stack_.size()); }

  // Writing. A null name appends to the current array; a name adds a property to the current
  // object. The added object or array is entered.
  KvJsonNode* addObject(const char* name);
  KvJsonNode* addArray(const char* name);
  void putNumber(const char* name, double value);
  void putBool(const char* name, bool value);
  void putText(const char* name, std::string value);
  void putNull(const char* name);
  // At the root: "Trying to exit the root node in json cursor".
  void exitNode();

  // Reading. enterArray enters the named array property (or, with null, the current array's
  // next element, which must be an array) and returns its element count; enterNode enters the
  // current array's next element; enterObject the named object property.
  int32_t enterArray(const char* name);
  KvJsonNode* enterNode();
  KvJsonNode* enterObject(const char* name);
  bool hasProperty(const char* name) const;
  bool getBool(const char* name) const;
  double getNumber(const char* name) const;
  const std::string& getText(const char* name) const;
  // A number that must hold an integral value within 32 bits ("expected integer, found real").
  int32_t getInt(const char* name) const;
  int32_t getIntFromReal(const char* name) const { return getInt(name); }

 private:
  struct Level {
    KvJsonNode* node;
    int32_t next = 0;
  };
  KvJsonNode* add(const char* name, KvJsonNode::Kind kind);
  const KvJsonNode& found(const char* name, KvJsonNode::Kind kind) const;
  KvJsonNode* nextElement();

  std::vector<Level> stack_;
};

class KvJsonTree::Writer : public KvJsonTree::NodeCursor {
 public:
  // Gives the data a new root object; the cursor stands on it.
  static Writer init(KvJsonTree& data);

 private:
  explicit Writer(KvJsonNode* root) : NodeCursor(root) {}
};

class KvJsonTree::Reader : public KvJsonTree::NodeCursor {
 public:
  // The cursor starts at the root object; data without a root object raises eInvalidInput.
  static Reader init(const KvJsonTree& data);

 private:
  explicit Reader(KvJsonNode* root) : NodeCursor(root) {}
};

// Two trees equal in shape, names, texts and booleans, their numbers within the tolerance.
bool kvJsonTreeEqual(const KvJsonTree& a, const KvJsonTree& b, double tolerance);

// The property helpers of the replay operators: each works on the innermost open node of the
// cursor and raises KvError eInvalidIndex when none is open. A number is written as a real.
void kvReplayJsonAddText(KvJsonTree::NodeCursor& writer, const char* name, std::string text);
void kvReplayJsonAddNumber(KvJsonTree::NodeCursor& writer, const char* name, double value);
const std::string& kvReplayJsonGetText(const KvJsonTree::NodeCursor& reader, const char* name);
// An integer, also when stored as a real that holds an integral value.
int32_t kvReplayJsonGetInt(const KvJsonTree::NodeCursor& reader, const char* name);
// Enters the named child object.
KvJsonNode* kvReplayJsonEnterNode(KvJsonTree::NodeCursor& reader, const char* name);

#endif  // KV_JSON_TREE_H
