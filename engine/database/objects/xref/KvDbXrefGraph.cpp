#include "KvDbXrefGraph.h"

#include "KvDbBlockTableRecordImpl.h"
#include "KvDbDatabase.h"
#include "KvDbSymbolTable.h"
#include "KvError.h"

namespace {

// The bounds of the stored path parts the title comes from.
constexpr int32_t kPartChars = 255;

KvDbBlockTableRecordImpl* recordOf(const KvDbBlockTableRecord* record) {
  return KvDbBlockTableRecordImpl::of(record);
}

// The referenced flag is a working mark of the graph: changed in place, without undo.
void setReferenced(const KvDbBlockTableRecord* record, bool on) {
  KvDbBlockTableRecordImpl* r = recordOf(record);
  const uint8_t flags = r->flagBits();
  r->putFlagBits(on ? uint8_t(flags | KvDbRecordFlags::kReferenced)
                    : uint8_t(flags & ~KvDbRecordFlags::kReferenced));
}

bool isReference(const KvDbBlockTableRecord* record) {
  return (recordOf(record)->flagBits() & KvDbBlockFlags::kExternalReference) != 0;
}

KvDbXrefGraphNode* addNodeFor(KvDbXrefGraph& graph, const KvDbBlockTableRecord* record) {
  const KvSmartPtr<KvDbXrefGraphNode> node = KvDbXrefGraphNode::createInstance();
  node->setXrefStatus(record->xrefStatus());
  node->setPayload(record->xrefDatabase());
  node->setName(record->fetchName());
  node->setBlockId(record->id());
  graph.insertNode(node.get());
  return node.get();
}

}  // namespace

KV_RX_DEFINE_MEMBERS(KvDbXrefGraphNode, KvDbGraphNode, kvrxConstructPlain<KvDbXrefGraphNode>)

KvSmartPtr<KvDbXrefGraphNode> KvDbXrefGraphNode::createInstance() {
  KvRxClass* registered = staticClass();
  if (!registered) kvThrowError(eNotInitializedYet);
  const KvRxObjectPtr object = registered->newInstance();
  if (!object || !object->isKindOf(staticClass()))
    throw KvError_NotThatKindOfClass(object ? object->dynamicClass() : nullptr, staticClass());
  return KvSmartPtr<KvDbXrefGraphNode>(static_cast<KvDbXrefGraphNode*>(object.get()));
}

KvDbXrefGraphNode* KvDbXrefGraph::findNodeByBlockId(KvDbObjectId id) const {
  for (int32_t i = nodeCount(); i-- > 0;) {
    KvDbXrefGraphNode* node = xrefNodeAt(i);
    if (node->blockId() == id) return node;
  }
  return nullptr;
}

void KvDbXrefGraph::build(KvDbDatabase* database, KvDbXrefGraph& graph) {
  if (!database) kvThrowError(eNoDatabase);
  graph.releaseAllNodes();
  const KvSmartPtr<KvDbXrefGraphNode> first = KvDbXrefGraphNode::createInstance();
  first->setPayload(database);
  first->setName(kvdbFileTitle(database->fileName()));
  graph.insertNode(first.get());

  const KvSmartPtr<KvDbSymbolTable> table =
      KvDbSymbolTable::cast(database->blockTableId().openOrThrow().get());
  std::vector<KvDbBlockTableRecordPtr> references;
  for (auto it = table->newIterator(); !it->done(); it->step()) {
    const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::query(it->openRecord().get());
    if (!record || !isReference(record.get())) continue;
    setReferenced(record.get(), false);
    references.push_back(record);
  }

  for (const KvDbBlockTableRecordPtr& record : references) {
    KvDbXrefGraphNode* node = graph.findNodeByBlockId(record->id());
    if (!node) node = addNodeFor(graph, record.get());
    const KvDbBlockTableRecordImpl* r = recordOf(record.get());
    if (!r->blockReferenceIds_.isEmpty()) {
      bool used = false;
      for (const KvDbObjectId& reference : r->blockReferenceIds_) {
        if (!reference.isNull() && !reference.objectErased() &&
            reference.database() == record->id().database()) {
          used = true;
          break;
        }
      }
      if (used) setReferenced(record.get(), true);
      node->setXrefStatus(record->xrefStatus());
      if (node->xrefStatus() != KvDb::kXrfResolved || used) first->linkTo(node);
    }
    const bool referenced = (r->flagBits() & KvDbRecordFlags::kReferenced) != 0;
    const KvArray<KvDbObjectId> nested = r->nestedXrefIds_;
    for (int32_t i = 0; i < nested.length(); ++i) {
      KvDbXrefGraphNode* target = graph.findNodeByBlockId(nested[i]);
      if (!target) {
        KvDbObjectPtr opened;
        if (nested[i].openCore(opened, KvDb::openForReading) != eOk) continue;
        if (!opened->isKindOf(KvDbBlockTableRecord::staticClass()))
          throw KvError_NotThatKindOfClass(opened->dynamicClass(),
                                           KvDbBlockTableRecord::staticClass());
        const auto* nestedRecord = static_cast<const KvDbBlockTableRecord*>(opened.get());
        if (referenced) setReferenced(nestedRecord, true);
        target = addNodeFor(graph, nestedRecord);
      }
      node->linkTo(target);
    }
  }
}

KvString kvdbFileTitle(const KvString& path) {
  int32_t start = 0;
  const int32_t n = path.charCount();
  if (n >= 2 && path[1] == u':') start = 2;
  int32_t nameStart = start;
  for (int32_t i = start; i < n; ++i)
    if (path[i] == u'\\' || path[i] == u'/') nameStart = i + 1;
  KvString name = path.substring(nameStart);
  const int32_t dot = name.findLast(u'.');
  if (dot >= 0) name = name.firstChars(dot);
  return name.firstChars(kPartChars);
}
