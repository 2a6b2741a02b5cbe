#ifndef KV_MD_DESERIALIZER_H
#define KV_MD_DESERIALIZER_H

// Reads a modeller body written by KvMdSerializer back from a replay document. A first pass
// over the body's object numbers every element object, so that each element is created once
// and every topology reference resolves at once through the node it names; geometry links wait
// for the reader's delayed mapping. Reading is strict and whole: a structural fault raises
// KvDataReaderError with the cursor's path (a copair out of place raises KvError
// eInvalidInput), and the body read so far is deleted.
//
// The cursor must be a KvJsonData::Reader. The body's surfaces and curves are filled in when
// the reader's owner runs finishReading, after the whole document was read; until then they
// are null. After a failed read the reader must not be finished: its pending links point into
// the body that was deleted.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "KvGeJsonSerializer.h"

class KvMdBody;
class KvMdBodyProcessorSettings;
class KvMdBodyStorage;
class KvMdBooleanSettings;
class KvMdGraphValidatorOptions;
class KvMdCoedge;
class KvMdComplex;
class KvMdEdge;
class KvMdFace;
class KvMdLoop;
class KvMdShell;
class KvMdTopology;
class KvMdVertex;
struct KvMdValidatorOptions;

class KvMdDeserializer : public KvGeJsonDeserializer {
 public:
  explicit KvMdDeserializer(KvJsonData::NodeCursor& cursor);
  KvMdDeserializer(const KvMdDeserializer&) = delete;
  KvMdDeserializer& operator=(const KvMdDeserializer&) = delete;
  // Deletes a body still being read.
  ~KvMdDeserializer();

  // The body object name of the current node (a null name: the next entry of the current
  // array), which the caller owns.
  static std::unique_ptr<KvMdBody> readBody(KvJsonData::NodeCursor& cursor, const char* name);

  // The option records from the object name of the current node, each starting from the
  // record's defaults. Names outside their tables, missing required keys and values of the
  // wrong type raise KvDataReaderError naming the key.
  void readBooleanSettings(KvMdBooleanSettings& settings, const char* name);
  void readValidatorOptions(KvMdValidatorOptions& options, const char* name);
  void readGraphValidatorOptions(KvMdGraphValidatorOptions& options, const char* name);
  void readBodyProcessorSettings(KvMdBodyProcessorSettings& settings, const char* name);

  // The node a reference names, in its pair form [label, link] or as a plain link; null for a
  // link without target.
  KvJsonData::JNode* readReference(const char* name);

 private:
  struct Numbered {
    int32_t kind;
    int32_t number;
  };

  std::unique_ptr<KvMdBody> read(const char* name);
  void prescan(KvJsonData::JNode* node);
  void prepareStorage();
  KvMdTopology* readTopology(const char* name, int32_t expectedKind);
  // The element of the kind the reference names; null only for an absent reference allowed.
  KvMdTopology* resolveTopologyReference(const char* name, int32_t kind, bool absentAllowed);
  KvMdTopology* elementAt(int32_t kind, int32_t number) const;
  void attachToCopair(KvMdCoedge& coedge, KvMdEdge& edge, int32_t place, bool second);
  KvJsonData::Reader& reader();

  void readBodyContents(KvMdBody& body);
  void readComplexContents(KvMdComplex& complex);
  void readShellContents(KvMdShell& shell);
  void readFaceContents(KvMdFace& face);
  void readLoopContents(KvMdLoop& loop);
  void readCoedgeContents(KvMdCoedge& coedge);
  void readEdgeContents(KvMdEdge& edge);
  void readVertexContents(KvMdVertex& vertex);

  KvJsonData::NodeCursor& cursor_;
  std::unique_ptr<KvMdBody> body_;
  KvMdBodyStorage* storage_ = nullptr;
  // Every element object of the body's tree with its kind and number. Only looked up, never
  // walked, so its hash order reaches no result.
  std::unordered_map<const KvJsonData::JNode*, Numbered> numbers_;
  // Per kind code: one more than the highest number met, and the next number for an object
  // without "index".
  int32_t maxima_[9] = {};
  int32_t counters_[9] = {};
  // Properties in the body's tree: no count read from it may size more than the tree holds.
  int64_t properties_ = 0;
};

#endif  // KV_MD_DESERIALIZER_H
