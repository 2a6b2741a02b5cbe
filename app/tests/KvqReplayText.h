// Replay text read back into a document, for tests of the files the recorder writes: names
// unquoted, a comma after each entry, strings with the writer's escapes, "undefined" for a
// value of no type. Anything else fails with the offset where reading stopped; nesting and
// input length bound the work.
#ifndef KVQ_REPLAY_TEXT_H
#define KVQ_REPLAY_TEXT_H

#include <cctype>
#include <cstdlib>
#include <string>

#include "KvJsonData.h"
#include "KvString.h"

class KvqReplayTextReader {
 public:
  // The text's root object as the document's root; false with error() set when it is not one.
  bool read(const std::string& text, KvJsonData::JFile& file) {
    text_ = &text;
    at_ = 0;
    error_.clear();
    KvJsonData::Writer w(file);
    skipSpace();
    if (!take('{')) return fail("no root object");
    if (!members(w, 0)) return false;
    skipSpace();
    if (at_ != text.size()) return fail("text after the root object");
    return true;
  }
  const std::string& error() const { return error_; }

 private:
  static constexpr int kMaxDepth = 200;

  bool fail(const std::string& what) {
    if (error_.empty()) error_ = what + " at offset " + std::to_string(at_);
    return false;
  }
  void skipSpace() {
    while (at_ < text_->size() && std::isspace(static_cast<unsigned char>((*text_)[at_])))
      ++at_;
  }
  bool take(char c) {
    skipSpace();
    if (at_ < text_->size() && (*text_)[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  // After '{': name ':' value [','] ... '}'.
  bool members(KvJsonData::Writer& w, int depth) {
    for (;;) {
      if (take('}')) return true;
      skipSpace();
      const size_t start = at_;
      while (at_ < text_->size() &&
             (std::isalnum(static_cast<unsigned char>((*text_)[at_])) || (*text_)[at_] == '_'))
        ++at_;
      if (at_ == start) return fail("no property name");
      const std::string name = text_->substr(start, at_ - start);
      if (!take(':')) return fail("no ':' after " + name);
      if (!value(w, name.c_str(), depth)) return false;
      take(',');
    }
  }
  // After '[': value [','] ... ']'.
  bool elements(KvJsonData::Writer& w, int depth) {
    for (;;) {
      if (take(']')) return true;
      if (!value(w, nullptr, depth)) return false;
      take(',');
    }
  }
  bool value(KvJsonData::Writer& w, const char* name, int depth) {
    if (depth > kMaxDepth) return fail("nested too deep");
    skipSpace();
    if (at_ >= text_->size()) return fail("text ends in a value");
    const char c = (*text_)[at_];
    if (c == '{') {
      ++at_;
      w.addObject(name);
      if (!members(w, depth + 1)) return false;
      w.exitNode();
      return true;
    }
    if (c == '[') {
      ++at_;
      w.addArray(name);
      if (!elements(w, depth + 1)) return false;
      w.exitNode();
      return true;
    }
    if (c == '"') return string(w, name);
    const size_t start = at_;
    while (at_ < text_->size() && !std::isspace(static_cast<unsigned char>((*text_)[at_])) &&
           (*text_)[at_] != ',' && (*text_)[at_] != ']' && (*text_)[at_] != '}')
      ++at_;
    const std::string word = text_->substr(start, at_ - start);
    if (word == "true" || word == "false") {
      w.addBool(name, word == "true");
      return true;
    }
    if (word == "undefined") {
      w.newPropertyAt(w.entry(), name);
      return true;
    }
    char* end = nullptr;
    const double number = std::strtod(word.c_str(), &end);
    if (word.empty() || *end) return fail("no value in '" + word + "'");
    w.addNumber(name, number);
    return true;
  }
  bool string(KvJsonData::Writer& w, const char* name) {
    ++at_;
    std::string out;
    for (;;) {
      if (at_ >= text_->size()) return fail("text ends in a string");
      const char c = (*text_)[at_++];
      if (c == '"') break;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_->size()) return fail("text ends in an escape");
      const char e = (*text_)[at_++];
      switch (e) {
        case 'n':
          out += '\n';
          break;
        case 't':
          out += '\t';
          break;
        case 'r':
          out += '\r';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'u': {
          if (at_ + 4 > text_->size()) return fail("short \\u escape");
          out += char(std::strtol(text_->substr(at_, 4).c_str(), nullptr, 16));
          at_ += 4;
          break;
        }
        default:
          out += e;
          break;
      }
    }
    w.addString(name, KvString(out.c_str(), kvCodePageUtf8));
    return true;
  }

  const std::string* text_ = nullptr;
  size_t at_ = 0;
  std::string error_;
};

#endif  // KVQ_REPLAY_TEXT_H
