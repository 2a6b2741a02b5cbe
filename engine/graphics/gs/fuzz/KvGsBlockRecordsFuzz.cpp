// libFuzzer target for the block records of the graphics cache: arbitrary bytes, and edits of a
// model record that the cache itself writes (a block with a shared definition, shared and plain
// references, a multiple insert with cells), read into a fresh model, substituted, completed and
// written again. Reading must end and refuse bad input only with a KvError; the record as
// written must restore and write the same bytes again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "KvError.h"
#include "KvGsBaseModel.h"
#include "KvGsBlockNodes.h"
#include "KvGsFiler.h"
#include "KvGsNode.h"
#include "KvMemoryStream.h"
#include "KvQuietSystemServices.h"
#include "KvRxRuntime.h"

namespace kvgsblockrecordsfuzz {

void startOnce() {
  static KvQuietSystemServices services;
  static const bool started = [] {
    const bool ok = kvrxStartRuntime(&services);
    KvGsFiler::registerClass();
    KvGsNode::registerClass();
    KvGsBlockNode::registerClass();
    KvGsContainerNode::registerClass();
    KvGsLayerNode::registerClass();
    KvGsEntityNode::registerClass();
    KvGsMaterialNode::registerClass();
    KvGsLightNode::registerClass();
    KvGsBlockReferenceNode::registerClass();
    KvGsMInsertBlockNode::registerClass();
    return ok;
  }();
  (void)started;
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

std::vector<uint8_t> bytesOf(KvStreamBuf& stream) {
  std::vector<uint8_t> bytes(size_t(stream.size()));
  stream.toStart();
  if (!bytes.empty()) stream.readBytes(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

std::vector<uint8_t> store(const KvGsBaseModel& model, bool& ok) {
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(256);
  const auto filer = kvgsFilerCreator().createFiler(stream.get(), true, nullptr);
  ok = filer && model.saveModelState(filer.get(), nullptr);
  return bytesOf(*stream);
}

KvGsNode* entityChain(KvGsBaseModel& model, int count) {
  KvGsEntityNode* head = nullptr;
  KvGsEntityNode* last = nullptr;
  for (int i = 0; i < count; ++i) {
    const KvSmartPtr<KvGsNode> n = model.createNodeOfKind(3, nullptr, false);
    model.adoptNode(n);
    auto* e = static_cast<KvGsEntityNode*>(n.get());
    e->assignStateWord(uint32_t(i));
    if (last)
      last->assignNextEntity(e);
    else
      head = e;
    last = e;
  }
  return head;
}

std::vector<uint8_t> seedFile() {
  const KvSmartPtr<KvGsBaseModel> model = KvGsBaseModel::createNew();
  const auto add = [&](int32_t type) {
    const KvSmartPtr<KvGsNode> n = model->createNodeOfKind(type, nullptr, false);
    model->addNode(n);
    return n.get();
  };
  auto* block = static_cast<KvGsBlockNode*>(add(0));
  auto* first = static_cast<KvGsBlockReferenceNode*>(add(7));
  auto* second = static_cast<KvGsBlockReferenceNode*>(add(7));
  auto* grid = static_cast<KvGsMInsertBlockNode*>(add(8));

  KvGsReferenceImpl* defined = KvGsReferenceImpl::createNew();
  defined->assignFirstNode(entityChain(*model, 2));
  KvGsBlockRefNodeDescImpl description;
  description.color = 7;
  KvGsSharedRefDefinition* definition = KvGsSharedRefDefinition::createNew(description);
  definition->assignReferenceImpl(defined);
  definition->viewFlags() = {kvgsViewFlagUnset, 3, 9 | kvgsViewFlagStale};
  block->keepSharedDefinition(definition);
  block->addBlockReference(first);
  block->addBlockReference(grid);
  KvGsSharedReferenceImpl* one = KvGsSharedReferenceImpl::createNew();
  one->assignDefinition(definition);
  KvGsSharedReferenceImpl* two = KvGsSharedReferenceImpl::createNew();
  two->assignDefinition(definition);
  first->assignImplementation(one);
  first->assignBlockNode(block);
  first->assignFirstOwnNode(entityChain(*model, 1));
  second->assignImplementation(two);
  KvGsReferenceImpl* plain = KvGsReferenceImpl::createNew();
  plain->assignFirstNode(entityChain(*model, 3));
  grid->assignImplementation(plain);
  grid->assignCells({{plain->firstNode(), plain}, {nullptr, nullptr}, {first, one}});
  for (KvGsBlockReferenceNodeImpl* impl : {static_cast<KvGsBlockReferenceNodeImpl*>(defined),
                                           static_cast<KvGsBlockReferenceNodeImpl*>(definition),
                                           static_cast<KvGsBlockReferenceNodeImpl*>(one),
                                           static_cast<KvGsBlockReferenceNodeImpl*>(two),
                                           static_cast<KvGsBlockReferenceNodeImpl*>(plain)})
    impl->release();
  bool ok = false;
  std::vector<uint8_t> bytes = store(*model, ok);
  if (!ok) fail("the seed model does not store");
  return bytes;
}

// True when the bytes restored into a model whose every link resolved and every node completed;
// such a model is written again, which must give the same bytes when requireSame.
bool restore(const std::vector<uint8_t>& bytes, bool requireSame) {
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(256);
  if (!bytes.empty()) stream->writeBytes(bytes.data(), uint32_t(bytes.size()));
  stream->toStart();
  const auto filer = kvgsFilerCreator().createFiler(stream.get(), false, nullptr);
  if (!filer) return false;
  const KvSmartPtr<KvGsBaseModel> model = KvGsBaseModel::createNew();
  try {
    if (!model->loadModelState(filer.get(), nullptr)) return false;
    if (!filer->makeSubstitutions(true)) return false;
    // Links from a file may loop: a list is walked only when it ends.
    for (int32_t list = 0; list < 5; ++list)
      if (!kvgsChainEnds<KvGsNode>(model->firstNode(list),
                                   [](const KvGsNode* n) { return n->next(); }))
        return false;
    bool complete = true;
    for (int32_t list = 0; list < 5; ++list)
      for (KvGsNode* n = model->firstNode(list); n; n = n->next())
        complete = n->completeLoading(filer.get()) && complete;
    if (!complete) return false;
    bool stored = false;
    const std::vector<uint8_t> again = store(*model, stored);
    if (requireSame && (!stored || again != bytes)) fail("the seed does not write back the same");
    return stored;
  } catch (const KvError&) {
    if (requireSame) fail("the seed raised while restoring");
    return false;
  }
}

}  // namespace kvgsblockrecordsfuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvgsblockrecordsfuzz;
  startOnce();
  restore(std::vector<uint8_t>(data, data + size), false);
  static const std::vector<uint8_t> seed = seedFile();
  static const bool seedRestores = restore(seed, true);
  if (!seedRestores) fail("the written model does not restore");
  // The same bytes as edits of the written model: pairs of (offset, byte).
  std::vector<uint8_t> edited = seed;
  for (size_t i = 0; i + 1 < size && i < 64; i += 2)
    edited[data[i] % edited.size()] = data[i + 1];
  if (size % 3 == 1) edited.resize(edited.size() - (data[0] % edited.size()));
  restore(edited, false);
  return 0;
}
