#include "KvJsonTree.h"

#include <cmath>
#include <cstring>

#include "KvDoubleConversion.h"
#include "KvError.h"

// --- the tree --------------------------------------------------------------------------------

void KvJsonNode::reset(Kind kind) {
  kind_ = kind;
  boolean_ = false;
  number_ = 0.0;
  text_.clear();
  elements_.clear();
  properties_.clear();
}

KvJsonNode* KvJsonNode::appendElement(Kind kind) {
  elements_.push_back(std::make_unique<KvJsonNode>(kind));
  return elements_.back().get();
}

KvJsonNode* KvJsonNode::property(std::string_view name) const {
  for (const auto& entry : properties_)
    if (entry.first == name) return entry.second.get();
  return nullptr;
}

KvJsonNode* KvJsonNode::addProperty(std::string name, Kind kind) {
  properties_.emplace_back(std::move(name), std::make_unique<KvJsonNode>(kind));
  return properties_.back().second.get();
}

KvJsonTree::KvJsonTree() = default;

KvJsonNode* KvJsonTree::newRoot() {
  root_ = std::make_unique<KvJsonNode>(KvJsonNode::Kind::kObject);
  return root_.get();
}

// --- text out --------------------------------------------------------------------------------

namespace {

void jsonWriteNumber(std::string& out, double value) {
  if (!std::isfinite(value)) throw KvError(eInvalidInput, "json cannot hold the number %g", value);
  KvDigitBuffer buffer;
  int decpt = 0;
  bool negative = false;
  const char* digits = kvrxDoubleToDigits(buffer, value, 0, 0, &decpt, &negative, nullptr);
  const std::string d(digits);
  if (negative) out.push_back('-');
  if (value == 0.0) {
    out.push_back('0');
    return;
  }
  const int n = int(d.size());
  if (decpt > 0 && decpt <= 21) {
    // Fixed notation: digits, zeros up to the point, then the fraction when there is one.
    if (n <= decpt) {
      out += d;
      out.append(size_t(decpt - n), '0');
    } else {
      out.append(d, 0, size_t(decpt));
      out.push_back('.');
      out.append(d, size_t(decpt), std::string::npos);
    }
  } else if (decpt <= 0 && decpt > -6) {
    out += "0.";
    out.append(size_t(-decpt), '0');
    out += d;
  } else {
    out.push_back(d[0]);
    if (n > 1) {
      out.push_back('.');
      out.append(d, 1, std::string::npos);
    }
    out.push_back('e');
    out += std::to_string(decpt - 1);
  }
}

void jsonWriteText(std::string& out, const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (u < 0x20) {
          out += "\\u00";
          out.push_back(kHex[u >> 4]);
          out.push_back(kHex[u & 15]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

// Depth-first with an explicit stack: a tree built by a writer may be as deep as it likes.
void jsonWriteNode(std::string& out, const KvJsonNode& top) {
  struct Frame {
    const KvJsonNode* node;
    int32_t next;
  };
  std::vector<Frame> stack;
  auto open = [&](const KvJsonNode& node) {
    switch (node.kind()) {
      case KvJsonNode::Kind::kNull:
        out += "null";
        return;
      case KvJsonNode::Kind::kBool:
        out += node.boolean() ? "true" : "false";
        return;
      case KvJsonNode::Kind::kNumber:
        jsonWriteNumber(out, node.number());
        return;
      case KvJsonNode::Kind::kText:
        jsonWriteText(out, node.text());
        return;
      case KvJsonNode::Kind::kArray:
        out.push_back('[');
        break;
      case KvJsonNode::Kind::kObject:
        out.push_back('{');
        break;
    }
    stack.push_back({&node, 0});
  };
  open(top);
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const KvJsonNode& node = *frame.node;
    const bool isArray = node.kind() == KvJsonNode::Kind::kArray;
    const int32_t count = isArray ? node.elementCount() : node.propertyCount();
    if (frame.next == count) {
      out.push_back(isArray ? ']' : '}');
      stack.pop_back();
      continue;
    }
    const int32_t i = frame.next++;
    if (i > 0) out.push_back(',');
    if (isArray) {
      open(*node.elementAt(i));
    } else {
      jsonWriteText(out, node.propertyNameAt(i));
      out.push_back(':');
      open(*node.propertyAt(i));
    }
  }
}

// --- text in ---------------------------------------------------------------------------------

class JsonTextReader {
 public:
  explicit JsonTextReader(std::string_view text) : text_(text) {}

  std::unique_ptr<KvJsonNode> document() {
    auto node = std::make_unique<KvJsonNode>();
    value(*node, 0);
    skipSpace();
    if (at_ != text_.size()) fail("text after the document");
    return node;
  }

 private:
  [[noreturn]] void fail(const char* what) const {
    throw KvError(eInvalidInput, "json text: %s at offset %llu", what,
                  static_cast<unsigned long long>(at_));
  }
  void skipSpace() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
      ++at_;
  }
  bool take(char c) {
    skipSpace();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  void expect(char c, const char* what) {
    if (!take(c)) fail(what);
  }
  bool word(const char* w) {
    const size_t n = std::strlen(w);
    if (text_.substr(at_, n) != w) return false;
    at_ += n;
    return true;
  }

  void value(KvJsonNode& node, int32_t depth) {
    if (depth > KvJsonTree::kMaxDepth) fail("nesting too deep");
    skipSpace();
    if (at_ >= text_.size()) fail("missing value");
    const char c = text_[at_];
    if (c == '{') {
      ++at_;
      node.reset(KvJsonNode::Kind::kObject);
      if (take('}')) return;
      do {
        skipSpace();
        if (at_ >= text_.size() || text_[at_] != '"') fail("expected a property name");
        std::string name = string();
        expect(':', "expected ':'");
        value(*node.addProperty(std::move(name), KvJsonNode::Kind::kNull), depth + 1);
      } while (take(','));
      expect('}', "expected ',' or '}'");
    } else if (c == '[') {
      ++at_;
      node.reset(KvJsonNode::Kind::kArray);
      if (take(']')) return;
      do {
        value(*node.appendElement(KvJsonNode::Kind::kNull), depth + 1);
      } while (take(','));
      expect(']', "expected ',' or ']'");
    } else if (c == '"') {
      node.setText(string());
    } else if (word("true")) {
      node.setBool(true);
    } else if (word("false")) {
      node.setBool(false);
    } else if (word("null")) {
      node.reset(KvJsonNode::Kind::kNull);
    } else {
      node.setNumber(number());
    }
  }

  double number() {
    const size_t start = at_;
    auto digits = [&] {
      const size_t from = at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9')
        ++at_;
      return at_ - from;
    };
    if (at_ < text_.size() && text_[at_] == '-') ++at_;
    if (digits() == 0) fail("malformed number");
    if (at_ < text_.size() && text_[at_] == '.') {
      ++at_;
      if (digits() == 0) fail("malformed number");
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      if (digits() == 0) fail("malformed number");
    }
    const char* end = nullptr;
    const double v = kvrxStrToDouble(text_.data() + start, text_.data() + at_, &end);
    if (!std::isfinite(v)) fail("number out of range");
    return v;
  }

  unsigned hex4() {
    if (text_.size() - at_ < 4) fail("short \\u escape");
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
      const char h = text_[at_++];
      v <<= 4;
      if (h >= '0' && h <= '9')
        v |= unsigned(h - '0');
      else if (h >= 'a' && h <= 'f')
        v |= unsigned(h - 'a' + 10);
      else if (h >= 'A' && h <= 'F')
        v |= unsigned(h - 'A' + 10);
      else
        fail("bad \\u escape");
    }
    return v;
  }

  static void utf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out.push_back(char(cp));
    } else if (cp < 0x800) {
      out.push_back(char(0xC0 | (cp >> 6)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(char(0xE0 | (cp >> 12)));
      out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(char(0xF0 | (cp >> 18)));
      out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    }
  }

  std::string string() {
    ++at_;  // the opening quote
    std::string out;
    while (true) {
      if (at_ >= text_.size()) fail("unterminated text");
      const char c = text_[at_++];
      if (c == '"') return out;
      if (static_cast<unsigned char>(c) < 0x20) fail("control character in text");
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (at_ >= text_.size()) fail("unterminated text");
      const char e = text_[at_++];
      switch (e) {
        case '"':
          out.push_back('"');
          break;
        case '\\':
          out.push_back('\\');
          break;
        case '/':
          out.push_back('/');
          break;
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case 'n':
          out.push_back('\n');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'u': {
          unsigned cp = hex4();
          if (cp >= 0xD800 && cp < 0xDC00 && text_.substr(at_, 2) == "\\u") {
            at_ += 2;
            const unsigned low = hex4();
            if (low < 0xDC00 || low >= 0xE000) fail("bad surrogate pair");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else if (cp >= 0xD800 && cp < 0xE000) {
            fail("lone surrogate");
          }
          utf8(out, cp);
          break;
        }
        default:
          fail("bad escape");
      }
    }
  }

  std::string_view text_;
  size_t at_ = 0;
};

const char* jsonKindName(KvJsonNode::Kind kind) {
  switch (kind) {
    case KvJsonNode::Kind::kNull:
      return "null";
    case KvJsonNode::Kind::kBool:
      return "boolean";
    case KvJsonNode::Kind::kNumber:
      return "number";
    case KvJsonNode::Kind::kText:
      return "text";
    case KvJsonNode::Kind::kArray:
      return "array";
    case KvJsonNode::Kind::kObject:
      return "object";
  }
  return "?";
}

}  // namespace

std::string KvJsonTree::toText() const {
  std::string out;
  if (root_) jsonWriteNode(out, *root_);
  return out;
}

void KvJsonTree::fromText(std::string_view text) { root_ = JsonTextReader(text).document(); }

// --- the cursor ------------------------------------------------------------------------------

KvJsonTree::NodeCursor::NodeCursor(KvJsonNode* root) { stack_.push_back({root, 0}); }

KvJsonNode* KvJsonTree::NodeCursor::add(const char* name, KvJsonNode::Kind kind) {
  KvJsonNode& at = *current();
  if (name == nullptr) {
    if (at.kind() != KvJsonNode::Kind::kArray)
      throw KvError(eInvalidInput, "json cursor: an element needs an array");
    return at.appendElement(kind);
  }
  if (at.kind() != KvJsonNode::Kind::kObject)
    throw KvError(eInvalidInput, "json cursor: property %s needs an object", name);
  return at.addProperty(name, kind);
}

KvJsonNode* KvJsonTree::NodeCursor::addObject(const char* name) {
  KvJsonNode* node = add(name, KvJsonNode::Kind::kObject);
  stack_.push_back({node, 0});
  return node;
}

KvJsonNode* KvJsonTree::NodeCursor::addArray(const char* name) {
  KvJsonNode* node = add(name, KvJsonNode::Kind::kArray);
  stack_.push_back({node, 0});
  return node;
}

void KvJsonTree::NodeCursor::putNumber(const char* name, double value) {
  add(name, KvJsonNode::Kind::kNumber)->setNumber(value);
}

void KvJsonTree::NodeCursor::putBool(const char* name, bool value) {
  add(name, KvJsonNode::Kind::kBool)->setBool(value);
}

void KvJsonTree::NodeCursor::putText(const char* name, std::string value) {
  add(name, KvJsonNode::Kind::kText)->setText(std::move(value));
}

void KvJsonTree::NodeCursor::putNull(const char* name) { add(name, KvJsonNode::Kind::kNull); }

void KvJsonTree::NodeCursor::exitNode() {
  if (stack_.size() <= 1)
    throw KvError(eInvalidInput, "Trying to exit the root node in json cursor");
  stack_.pop_back();
}

KvJsonNode* KvJsonTree::NodeCursor::nextElement() {
  Level& at = stack_.back();
  if (at.node->kind() != KvJsonNode::Kind::kArray)
    throw KvError(eInvalidInput, "json cursor: the current node is no array");
  if (at.next >= at.node->elementCount())
    throw KvError(eInvalidInput, "json cursor: no element left in the array");
  return at.node->elementAt(at.next++);
}

const KvJsonNode& KvJsonTree::NodeCursor::found(const char* name, KvJsonNode::Kind kind) const {
  const KvJsonNode& at = *current();
  if (at.kind() != KvJsonNode::Kind::kObject)
    throw KvError(eInvalidInput, "json cursor: property %s asked of a non-object", name);
  const KvJsonNode* node = at.property(name);
  if (node == nullptr) throw KvError(eInvalidInput, "json property %s not found", name);
  if (node->kind() != kind)
    throw KvError(eInvalidInput, "json property %s: expected %s, found %s", name,
                  jsonKindName(kind), jsonKindName(node->kind()));
  return *node;
}

int32_t KvJsonTree::NodeCursor::enterArray(const char* name) {
  KvJsonNode* node = nullptr;
  if (name == nullptr) {
    node = nextElement();
    if (node->kind() != KvJsonNode::Kind::kArray)
      throw KvError(eInvalidInput, "json cursor: expected array, found %s",
                    jsonKindName(node->kind()));
  } else {
    node = const_cast<KvJsonNode*>(&found(name, KvJsonNode::Kind::kArray));
  }
  stack_.push_back({node, 0});
  return node->elementCount();
}

KvJsonNode* KvJsonTree::NodeCursor::enterNode() {
  KvJsonNode* node = nextElement();
  stack_.push_back({node, 0});
  return node;
}

KvJsonNode* KvJsonTree::NodeCursor::enterObject(const char* name) {
  KvJsonNode* node = const_cast<KvJsonNode*>(&found(name, KvJsonNode::Kind::kObject));
  stack_.push_back({node, 0});
  return node;
}

bool KvJsonTree::NodeCursor::hasProperty(const char* name) const {
  const KvJsonNode& at = *current();
  return at.kind() == KvJsonNode::Kind::kObject && at.property(name) != nullptr;
}

bool KvJsonTree::NodeCursor::getBool(const char* name) const {
  return found(name, KvJsonNode::Kind::kBool).boolean();
}

double KvJsonTree::NodeCursor::getNumber(const char* name) const {
  return found(name, KvJsonNode::Kind::kNumber).number();
}

const std::string& KvJsonTree::NodeCursor::getText(const char* name) const {
  return found(name, KvJsonNode::Kind::kText).text();
}

int32_t KvJsonTree::NodeCursor::getInt(const char* name) const {
  const double v = getNumber(name);
  if (v != std::floor(v)) throw KvError(eInvalidInput, "expected integer, found real %0.15g", v);
  if (v < -2147483648.0 || v > 2147483647.0)
    throw KvError(eInvalidInput, "json property %s: integer %0.15g out of range", name, v);
  return int32_t(v);
}

KvJsonTree::Writer KvJsonTree::Writer::init(KvJsonTree& data) { return Writer(data.newRoot()); }

KvJsonTree::Reader KvJsonTree::Reader::init(const KvJsonTree& data) {
  if (data.root() == nullptr || data.root()->kind() != KvJsonNode::Kind::kObject)
    throw KvError(eInvalidInput, "json data holds no root object");
  return Reader(data.root());
}

namespace {

bool nodesEqual(const KvJsonNode* a, const KvJsonNode* b, double tolerance, int32_t depth) {
  if (!a || !b) return a == b;
  if (a->kind() != b->kind() || depth > KvJsonTree::kMaxDepth) return false;
  switch (a->kind()) {
    case KvJsonNode::Kind::kNull:
      return true;
    case KvJsonNode::Kind::kBool:
      return a->boolean() == b->boolean();
    case KvJsonNode::Kind::kNumber:
      return a->number() == b->number() || std::fabs(a->number() - b->number()) <= tolerance;
    case KvJsonNode::Kind::kText:
      return a->text() == b->text();
    case KvJsonNode::Kind::kArray:
      if (a->elementCount() != b->elementCount()) return false;
      for (int32_t i = 0; i < a->elementCount(); ++i)
        if (!nodesEqual(a->elementAt(i), b->elementAt(i), tolerance, depth + 1)) return false;
      return true;
    case KvJsonNode::Kind::kObject:
      if (a->propertyCount() != b->propertyCount()) return false;
      for (int32_t i = 0; i < a->propertyCount(); ++i)
        if (a->propertyNameAt(i) != b->propertyNameAt(i) ||
            !nodesEqual(a->propertyAt(i), b->propertyAt(i), tolerance, depth + 1))
          return false;
      return true;
  }
  return false;
}

void requireOpenNode(const KvJsonTree::NodeCursor& cursor) {
  if (cursor.depth() == 0 || !cursor.current()) throw KvError(eInvalidIndex);
}

}  // namespace

bool kvJsonTreeEqual(const KvJsonTree& a, const KvJsonTree& b, double tolerance) {
  return nodesEqual(a.root(), b.root(), tolerance, 0);
}

void kvReplayJsonAddText(KvJsonTree::NodeCursor& writer, const char* name, std::string text) {
  requireOpenNode(writer);
  writer.putText(name, std::move(text));
}

void kvReplayJsonAddNumber(KvJsonTree::NodeCursor& writer, const char* name, double value) {
  requireOpenNode(writer);
  writer.putNumber(name, value);
}

const std::string& kvReplayJsonGetText(const KvJsonTree::NodeCursor& reader, const char* name) {
  requireOpenNode(reader);
  return reader.getText(name);
}

int32_t kvReplayJsonGetInt(const KvJsonTree::NodeCursor& reader, const char* name) {
  requireOpenNode(reader);
  return reader.getIntFromReal(name);
}

KvJsonNode* kvReplayJsonEnterNode(KvJsonTree::NodeCursor& reader, const char* name) {
  requireOpenNode(reader);
  return reader.enterObject(name);
}
