// Test documents of replay data: a small reader of JSON literals that builds a
// document the way a recording would hold it, and a canonical dump of a node (names, values in
// 17 digits, "~" after a one-line node) so a test can state a whole record in one text.
#ifndef KV_JSON_TEST_DOCS_H
#define KV_JSON_TEST_DOCS_H

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "KvJsonData.h"
#include "KvJsonWriter.h"
#include "KvRxObject.h"
#include "KvStreamBuf.h"
#include "KvString.h"

namespace kvJsonTestDocs {

class LiteralReader {
 public:
  LiteralReader(KvJsonData::NodeCursor& cursor, const char* text) : c_(cursor), p_(text) {}

  // The members of the object literal, written into the current node.
  void members() {
    skip();
    expect('{');
    skip();
    if (*p_ == '}') {
      ++p_;
      return;
    }
    for (;;) {
      skip();
      const std::string name = text();
      skip();
      expect(':');
      value(name.c_str());
      skip();
      if (*p_ == ',') {
        ++p_;
        continue;
      }
      expect('}');
      return;
    }
  }

 private:
  void value(const char* name) {
    skip();
    if (*p_ == '{') {
      c_.addObject(name);
      members();
      c_.exitNode();
    } else if (*p_ == '[') {
      ++p_;
      c_.addArray(name);
      skip();
      if (*p_ == ']') {
        ++p_;
      } else {
        for (;;) {
          value(nullptr);
          skip();
          if (*p_ == ',') {
            ++p_;
            continue;
          }
          expect(']');
          break;
        }
      }
      c_.exitNode();
    } else if (*p_ == '"') {
      const std::string s = text();
      c_.addString(name, KvString(s.c_str(), kvCodePageUtf8));
    } else if (word("true")) {
      c_.addBool(name, true);
    } else if (word("false")) {
      c_.addBool(name, false);
    } else if (word("null")) {
      c_.newPropertyAt(c_.entry(), name);
    } else {
      char* end = nullptr;
      const double v = std::strtod(p_, &end);
      if (end == p_) throw std::runtime_error(std::string("bad literal at ") + p_);
      p_ = end;
      c_.addNumber(name, v);
    }
  }
  std::string text() {
    expect('"');
    std::string out;
    while (*p_ && *p_ != '"')
      out.push_back(*p_++);
    expect('"');
    return out;
  }
  bool word(const char* w) {
    const size_t n = std::char_traits<char>::length(w);
    if (std::string(p_, std::min(n, std::char_traits<char>::length(p_))) != w) return false;
    p_ += n;
    return true;
  }
  void skip() {
    while (*p_ && std::isspace(static_cast<unsigned char>(*p_)))
      ++p_;
  }
  void expect(char ch) {
    if (*p_ != ch) throw std::runtime_error(std::string("expected ") + ch + " at " + p_);
    ++p_;
  }

  KvJsonData::NodeCursor& c_;
  const char* p_;
};

// A document whose root holds the members of the object literal.
inline void fill(KvJsonData::JFile& file, const char* literal) {
  KvJsonData::NodeCursor c;
  c.attach(file);
  LiteralReader(c, literal).members();
}

inline std::string dump(const KvJsonData::JNode* node);

inline std::string dumpValue(const KvJsonData::JValue& v) {
  char buffer[64];
  switch (v.type()) {
    case KvJsonData::kNone:
      return "null";
    case KvJsonData::kString:
      return "\"" + std::string(KvString(v.string()).toAnsi()) + "\"";
    case KvJsonData::kNumber:
      std::snprintf(buffer, sizeof buffer, "%.17g", v.number());
      return buffer;
    case KvJsonData::kBool:
      return v.boolean() ? "true" : "false";
    case KvJsonData::kObject:
    case KvJsonData::kArray:
      return dump(v.node());
    default:
      return "link";
  }
}

inline std::string dump(const KvJsonData::JNode* node) {
  std::string out = node->isArray() ? "[" : "{";
  for (const KvJsonData::JProperty* p = node->first(); p; p = node->after(p)) {
    if (p != node->first()) out += ",";
    if (p->name()) out += std::string(p->name()) + ":";
    out += dumpValue(p->value());
  }
  out += node->isArray() ? "]" : "}";
  if (node->isCompact()) out += "~";
  return out;
}

// The dump of the property of that name in the node ("" when none).
inline std::string dumpOf(const KvJsonData::JNode* node, const char* name) {
  const KvJsonData::JProperty* p = KvJsonData::findProperty(node, name, nullptr);
  return p ? dumpValue(p->value()) : std::string();
}

class TextSinkBase : public KvStreamBuf {
 public:
  void writeBytes(const void* buffer, uint32_t count) override {
    text.append(static_cast<const char*>(buffer), count);
  }
  std::string text;
};

// The replay text of the node.
inline std::string replayText(const KvJsonData::JNode* root) {
  KvStaticRxObject<TextSinkBase> sink;
  KvJsonWriter().write(root, sink);
  return sink.text;
}

}  // namespace kvJsonTestDocs

#endif  // KV_JSON_TEST_DOCS_H
