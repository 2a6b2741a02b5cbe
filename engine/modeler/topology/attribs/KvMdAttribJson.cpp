#include "KvMdAttribJson.h"

#include "KvError.h"
#include "KvJsonData.h"
#include "KvMdAttribs.h"
#include "KvMdJsonStream.h"
#include "KvRxClassConstructor.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"

namespace {

// Only a class that is an attribute and can make instances is built from a file's name; the
// check comes before anything is made, so a file never instantiates what is no attribute.
KvMdAttribPtr newAttribNamed(const KvString& name) {
  const KvRxDictionaryPtr classes = kvrxClassDictionary();
  const KvSmartPtr<KvRxClass> c =
      classes ? KvSmartPtr<KvRxClass>::queryFrom(classes->lookup(name).get()) : nullptr;
  if (!c) return kvmdCreateUnknownAttrib();
  if (!c->derivesFrom(KvMdAttrib::staticClass()))
    throw KvError_NotThatKindOfClass(c.get(), KvMdAttrib::staticClass());
  if (!kvrxHasConstructor(c.get())) return kvmdCreateUnknownAttrib();
  const KvRxObjectPtr made = c->newInstance();
  KvRxObject* attrib = made ? made->extensionFor(KvMdAttrib::staticClass()) : nullptr;
  if (!attrib)
    throw KvError_NotThatKindOfClass(made ? made->dynamicClass() : c.get(),
                                     KvMdAttrib::staticClass());
  return KvMdAttribPtr(static_cast<KvMdAttrib*>(attrib), kvAdopt);
}

}  // namespace

void kvmdWriteAttribs(KvJsonData::NodeCursor& cursor, const KvMdAttribList& list,
                      const char* arrayName) {
  if (list.isEmpty()) return;
  KvMdJsonStream stream(cursor);
  cursor.addArray(arrayName);
  for (const KvMdAttribPtr& attrib : list) {
    if (!attrib || !attrib->isPersistent()) continue;
    if (dynamic_cast<const KvMdUnknownAttrib*>(attrib.get())) {
      attrib->writeJson(stream);
      continue;
    }
    cursor.addObject(nullptr);
    cursor.addString("name", KvMdAttrib::className(attrib.get()));
    attrib->writeJson(stream);
    cursor.exitNode();
  }
  cursor.exitNode();
}

void kvmdReadAttribs(KvJsonData::NodeCursor& cursor, KvMdAttribList& list,
                     const char* arrayName) {
  list.clear();
  const int32_t n = cursor.enterArrayIfPresent(arrayName);
  if (n < 0) return;
  KvMdJsonStream stream(cursor);
  KvMdAttribList read;
  for (int32_t i = 0; i < n; ++i) {
    cursor.enterObject(nullptr);
    KvMdAttribPtr attrib = newAttribNamed(cursor.getString("name"));
    attrib->readJson(stream);
    read.append(attrib);
    cursor.exitNode();
  }
  cursor.exitNode();
  list = read;
}
