// The replay text of a JSON document: JSON-like, not strict JSON. Names go out unquoted, an
// expanded node puts a comma after every entry including the last, none is "undefined", strings
// are escaped as in JSON, and a node that a link points to carries an id line with the identity
// the link shows. Two writes of one tree give the same bytes.
#ifndef KV_JSON_WRITER_H
#define KV_JSON_WRITER_H

#include <cstdint>
#include <string>
#include <string_view>

#include "KvDelayedMapping.h"

class KvStreamBuf;
namespace KvJsonData {
class JNode;
class JValue;
}  // namespace KvJsonData

// The bytes with '"', '\\' and '/' preceded by a backslash, line feed, tab, carriage return,
// backspace and form feed as \n \t \r \b \f, and the other control characters as \u00XX, so
// any text stays one JSON string.
std::string kvJsonEscapeString(std::string_view text);

class KvDataWriter {
 public:
  virtual ~KvDataWriter() = default;
  // Writes the whole tree below root. The stream stays the caller's; errors of the stream
  // propagate with what was written before them left in it.
  virtual void write(const KvJsonData::JNode* root, KvStreamBuf& stream) = 0;
};

class KvJsonWriter : public KvDataWriter {
 public:
  KvJsonWriter();
  void write(const KvJsonData::JNode* root, KvStreamBuf& stream) override;

 private:
  void prepareIds(const KvJsonData::JNode* root);
  void collectLinkTargets(const KvJsonData::JNode* node, int32_t level);
  void writeNode(const KvJsonData::JNode* node);
  void writeValue(const KvJsonData::JValue& value);
  void writeText(const char* text, size_t length);
  void writeText(const char* text);
  void writeBreak();
  void writeIdentity(const KvJsonData::JNode* target);

  KvStreamBuf* stream_ = nullptr;
  char scratch_[256] = {};
  char indentation_[256] = {};
  int32_t depth_ = 0;
  bool compact_ = false;
  bool pendingIndent_ = true;
  KvDelayedMapping<const KvJsonData::JNode*, int32_t> ids_{0};
};

#endif  // KV_JSON_WRITER_H
