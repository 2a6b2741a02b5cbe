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

// What a boolean tells an attribute when it asks whether the attribute crosses from an element
// of one input to the vertex or edge an intersection made in the other input. direction is 0
// from input 0 to input 1 and 1 the other way; firstCode and secondCode are the kinds of the
// source element and of the target body's element the intersection lies on (2 face, 1 edge,
// 0 anything else); thirdCode is the kind of the intersection (0 point, 1 curve, 2 surface).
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

// The attribute list of a topology element, in insertion order, with the operations that make
// attributes follow their element when it is split, merged, copied or combined. Every operation
// asks the attributes' own answers; every addition goes through add, so a class that keeps one
// attribute per element keeps it through all of them. Removing operations close the list up in
// one pass and leave no null entry behind.
class KvMdAttribArray : public KvArray<KvMdAttribPtr> {
 public:
  using KvArray<KvMdAttribPtr>::KvArray;
  KvMdAttribArray() = default;
  KvMdAttribArray(const KvArray<KvMdAttribPtr>& other) : KvArray<KvMdAttribPtr>(other) {}

  // Appends the attribute unless one of exactly its class already here is accepted by its
  // mergeInto (asked in list order until one answers true); true when appended. Null is never
  // appended.
  bool add(const KvMdAttribPtr& attrib);
  // The one attribute of exactly the class, or null; two or more raise eDuplicateKey with the
  // class name.
  KvMdAttrib* findByClass(const KvRxClass* c) const;
  // Removes every attribute of exactly the class and answers how many.
  int32_t removeByClass(const KvRxClass* c);
  // Removes every entry equal to the value, null included, at or after the start index.
  void removeValue(const KvMdAttribPtr& value, int32_t start = 0);
  // Every attribute that does not stay with its owner is added to the target, which may refuse
  // it, and leaves this list; the others keep their order here.
  void moveTransferable(KvMdAttribArray& target);
  // A duplicate of every attribute that does not stay with its owner, added to the target.
  void copyTransferable(KvMdAttribArray& target) const;
  // This element was split and the target is the new piece: by each attribute's split policy.
  void applySplitBehaviour(KvMdAttribArray& target);
  // The absorbed element merges into this one: by the merge policy. What comes over is set
  // aside before this list is closed up, so add sees only the attributes that stay here.
  void applyMergeBehaviour(KvMdAttribArray& absorbed);
  // The same by the boolean's own merge policy, for elements combined from both inputs.
  void mergeFrom(KvMdAttribArray& other);
  // Duplicates of the attributes whose answer for the record lets them cross to the element the
  // target belongs to; nothing crosses for a surface element (element kind 2).
  void copyForTransfer(KvMdAttribArray& target, const KvMdCoincidentFaceContext& record) const;
  // This list becomes a duplicate of every attribute of the other, in order, without add.
  void assignCopies(const KvMdAttribArray& other);

 private:
  void mergeBy(KvMdAttribArray& absorbed, bool combine);
};

using KvMdAttribList = KvMdAttribArray;

// The list operations under the names the topology's own callers use.
bool kvmdAddAttrib(KvMdAttribList& list, KvMdAttrib* attrib);
void kvmdCopyAttribs(const KvMdAttribList& source, KvMdAttribList& destination);
void kvmdAssignAttribs(KvMdAttribList& target, const KvMdAttribList& source);
bool kvmdHasAttribOfClass(const KvMdAttribList& list, const KvRxClass* c);
KvMdAttrib* kvmdFindAttrib(const KvMdAttribList& list, const KvRxClass* c);
int32_t kvmdRemoveAttribsOfClass(KvMdAttribList& list, const KvRxClass* c);
void kvmdMoveAttribs(KvMdAttribList& source, KvMdAttribList& destination);
void kvmdSplitAttribs(KvMdAttribList& element, KvMdAttribList& piece);
// By the merge policy, or the boolean's.
void kvmdMergeAttribs(KvMdAttribList& survivor, KvMdAttribList& absorbed, bool booleanMerge);
void kvmdTransferCoincidentFaceAttribs(const KvMdAttribList& source, KvMdAttribList& target,
                                       const KvMdCoincidentFaceContext& context);

#endif  // KV_MD_ATTRIB_H
