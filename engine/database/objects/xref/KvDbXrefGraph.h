// The graph of a drawing's external references: a first node for the drawing itself, a node per
// external reference block and per nested reference block, edges from each drawing to the
// drawings it refers to. Its cycle search tells whether references run in a circle.
#ifndef KV_DB_XREF_GRAPH_H
#define KV_DB_XREF_GRAPH_H

#include <cstdint>

#include "KvDbBlockTableRecord.h"
#include "KvDbGraph.h"
#include "KvString.h"

class KvDbDatabase;

class KvDbXrefGraphNode : public KvDbGraphNode {
  KV_RX_DECLARE_MEMBERS(KvDbXrefGraphNode)

 public:
  // eNotInitializedYet while the class is not registered.
  static KvSmartPtr<KvDbXrefGraphNode> createInstance();

  // The block record's name; for the first node the file title of the drawing.
  KvString name() const { return name_; }
  void setName(const KvString& name) { name_ = name; }
  // Null for the first node.
  KvDbObjectId blockId() const { return blockId_; }
  void setBlockId(KvDbObjectId id) { blockId_ = id; }
  // The record's reference status when the node was made or last visited.
  KvDb::XrefStatus xrefStatus() const { return status_; }
  void setXrefStatus(KvDb::XrefStatus status) { status_ = status; }
  // The payload: the database attached to the record (null when none is loaded), or the
  // drawing's own for the first node.
  KvDbDatabase* database() const { return static_cast<KvDbDatabase*>(payload()); }

 protected:
  KvDbXrefGraphNode() = default;

 private:
  KvString name_;
  KvDbObjectId blockId_;
  KvDb::XrefStatus status_ = KvDb::kXrfNotAnXref;
};

// Lives on its user's stack and is rebuilt from scratch by every build.
class KvDbXrefGraph : public KvDbGraph {
 public:
  // Rebuilds the graph of the drawing. Building sets and clears the "referenced" flag (0x40) of
  // the reference blocks in place, without undo; the flags stay. eNoDatabase for null; errors of
  // opening the block table or of class checks pass on. An unopenable nested id is skipped.
  static void build(KvDbDatabase* database, KvDbXrefGraph& graph);
  // The last inserted node whose block id equals the id; null when none does.
  KvDbXrefGraphNode* findNodeByBlockId(KvDbObjectId id) const;
  KvDbXrefGraphNode* xrefNodeAt(int32_t index) const {
    return static_cast<KvDbXrefGraphNode*>(nodeAt(index));
  }
};

// The file name of a path without drive, folders and extension. Both "\" and "/" separate
// folders. The parts are cut as the stored forms bound them: the drive to 3 characters, the
// folder, name and extension to 256 each.
KvString kvdbFileTitle(const KvString& path);

#endif  // KV_DB_XREF_GRAPH_H
