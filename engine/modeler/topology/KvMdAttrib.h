#ifndef KV_MD_ATTRIB_H
#define KV_MD_ATTRIB_H

// The base of the attributes a topology element carries in its attribs list, and the list
// operations that act on their policies. An attribute is a counted runtime object; a list holds
// one reference per entry. The concrete classes live with their JSON above this library.

#include <cstdint>

#include "KvArray.h"
#include "KvCmEntityColor.h"
#include "KvGeMatrix3d.h"
#include "KvRxClass.h"
#include "KvRxObject.h"
#include "KvString.h"

class KvMdJsonStream;

// What a boolean knows about a pair of coincident faces when it asks an attribute whether it
// crosses over: it fills the record once per direction, the first two codes exchanged.
struct KvMdCoincidentFaceContext {
  int32_t direction = 0;
  int32_t firstCode = 0;
  int32_t secondCode = 0;
  int32_t thirdCode = 0;
};

// The codes of a face's material mapping as the solid-model document hands them over; this
// system gives them no meaning.
struct KvMdMaterialMapping {
  int32_t projection = 1;
  int32_t uTiling = 1;
  int32_t vTiling = 1;
  int32_t autoTransform = 1;
  KvGeMatrix3d transform;
};

class KvMdAttrib : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvMdAttrib)

 public:
  // Written with its element to a replay file.
  virtual bool isPersistent() const { return true; }
  // The attribute's own properties, into the JSON object the stream stands in. The base raises
  // eNotImplementedYet.
  virtual void writeJson(KvMdJsonStream& stream) const;
  virtual void readJson(KvMdJsonStream& stream);
  // Asked of an attribute about to join a list that already holds one of its class; true keeps
  // it out.
  virtual bool mergeInto(const KvMdAttrib* existing) const;
  // True: left behind when the list is copied or moved to another element.
  virtual bool staysWithOwner() const { return false; }
  // 0 leaves the element, 1 stays on it, 2 stays and a copy goes to the new piece.
  virtual int32_t splitPolicy() const { return 1; }
  // 0 leaves the survivor, 1 stays, 2 leaves the survivor and comes over from the absorbed
  // element, 3 stays and comes over.
  virtual int32_t mergePolicy() const { return 1; }
  virtual int32_t booleanMergePolicy() const { return mergePolicy(); }
  // 0 never crosses, 1 crosses in direction 0, 2 in direction 1, 3 in both.
  virtual int32_t coincidentFacePolicy(const KvMdCoincidentFaceContext& context) const;
  // The solid-model colour and material an attribute carries, as the B-rep access adaptors read
  // them below the attribute classes; only those classes answer, with what they have set.
  virtual bool acisColor(KvCmEntityColor& color) const {
    (void)color;
    return false;
  }
  virtual bool acisMaterialId(uint64_t& id) const {
    (void)id;
    return false;
  }
  virtual bool acisMaterialMapping(KvMdMaterialMapping& mapping) const {
    (void)mapping;
    return false;
  }

  // A copy through the runtime's duplicate; null for a null duplicate; NotThatKindOfClass when
  // the copy is no attribute.
  static KvSmartPtr<KvMdAttrib> duplicateAttrib(const KvMdAttrib* attrib);
  // The name of the attribute's runtime class; empty while its class is not registered.
  static KvString className(const KvMdAttrib* attrib);

 protected:
  KvMdAttrib() = default;
};

using KvMdAttribPtr = KvSmartPtr<KvMdAttrib>;
using KvMdAttribList = KvArray<KvMdAttribPtr>;

// Appends the attribute unless the list holds one of exactly its class whose presence its
// mergeInto accepts; true when it was appended.
bool kvmdAddAttrib(KvMdAttribList& list, KvMdAttrib* attrib);
// A duplicate of every attribute that does not stay with its owner, added in order.
void kvmdCopyAttribs(const KvMdAttribList& source, KvMdAttribList& destination);
// The target becomes a duplicate of every attribute of the source, in order.
void kvmdAssignAttribs(KvMdAttribList& target, const KvMdAttribList& source);
bool kvmdHasAttribOfClass(const KvMdAttribList& list, const KvRxClass* c);
// The one attribute of exactly the class, or null; two raise eDuplicateKey.
KvMdAttrib* kvmdFindAttrib(const KvMdAttribList& list, const KvRxClass* c);
// Removes every attribute of exactly the class and answers how many.
int32_t kvmdRemoveAttribsOfClass(KvMdAttribList& list, const KvRxClass* c);
// Every attribute that does not stay with its owner leaves the source and is added to the
// destination, also when the destination refuses it.
void kvmdMoveAttribs(KvMdAttribList& source, KvMdAttribList& destination);
// A new piece split off the element: by each attribute's split policy.
void kvmdSplitAttribs(KvMdAttribList& element, KvMdAttribList& piece);
// The absorbed element merged into the survivor: by the merge policy, or the boolean's.
void kvmdMergeAttribs(KvMdAttribList& survivor, KvMdAttribList& absorbed, bool booleanMerge);
// Duplicates of the source face's attributes that cross to the coincident target face.
void kvmdTransferCoincidentFaceAttribs(const KvMdAttribList& source, KvMdAttribList& target,
                                       const KvMdCoincidentFaceContext& context);

#endif  // KV_MD_ATTRIB_H
