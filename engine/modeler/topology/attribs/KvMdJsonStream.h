#ifndef KV_MD_JSON_STREAM_H
#define KV_MD_JSON_STREAM_H

// What an attribute's writeJson and readJson see of a replay document: the cursor of the
// operator's writing or reading context, acting on its current node. Every key an attribute
// writes, and the key of every text or matrix it reads, must not be "name": that property
// holds the attribute's class. A null key is the next element of an array.

#include <cstdint>

class KvGeMatrix3d;
namespace KvJsonData {
class NodeCursor;
}  // namespace KvJsonData

class KvMdJsonStream {
 public:
  // The cursor must outlive the stream.
  explicit KvMdJsonStream(KvJsonData::NodeCursor& cursor) : cursor_(&cursor) {}

  KvJsonData::NodeCursor& cursor() const { return *cursor_; }

  void writeInt(const char* key, int32_t value);
  void writeBool(const char* key, bool value);
  // The value's decimal digits as a text.
  void writeUInt32Text(const char* key, uint32_t value);
  void writeUInt64Text(const char* key, uint64_t value);
  void writeMatrix(const char* key, const KvGeMatrix3d& matrix);
  // A new array under the current node, which the cursor enters.
  void beginArray(const char* key);

  int32_t readInt(const char* key);
  bool readBool(const char* key);
  // Anything but decimal digits, or a number beyond the width, is a reader error.
  uint32_t readUInt32Text(const char* key);
  uint64_t readUInt64Text(const char* key);
  void readMatrix(const char* key, KvGeMatrix3d& matrix);
  // Enters an existing array and answers its element count.
  int32_t enterArray(const char* key);
  void exitNode();

 private:
  uint64_t readDecimalText(const char* key, uint64_t largest);

  KvJsonData::NodeCursor* cursor_;
};

#endif  // KV_MD_JSON_STREAM_H
