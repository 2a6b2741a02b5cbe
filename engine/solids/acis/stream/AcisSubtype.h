// Subtype objects: the procedural definitions that stand between braces inside a record, written
// in full at their first use in a document and as "{ ref N }" afterwards, N counting the full
// ones in file order from 0.
//
// Every subtype is kept as the tokens it was read as, which a write in the same version and
// encoding gives back unchanged. Where the subtype's class is understood, it is also read into
// an object that can write itself for another version or encoding; a document converts its
// subtypes only when every one of them was understood, since the numbers of "ref" tokens
// depend on all of them.
#ifndef ACIS_SUBTYPE_H
#define ACIS_SUBTYPE_H

#include <cstdint>
#include <memory>
#include <string>

#include "AcisStreams.h"
#include "KvGeParamInterval.h"

class KvGeNurbSurface;
class KvGeSurface;

namespace ACIS {

class ABAuditInfo;
class BS2_Curve;
class BS3_Curve;
class BS3_Surface;
class File;
class IntCurCore;
class NamedDefinition;
class SplSurBase;

class SUBTYPE_OBJECT {
 public:
  explicit SUBTYPE_OBJECT(File* document) : document_(document) {}
  virtual ~SUBTYPE_OBJECT() = default;
  SUBTYPE_OBJECT(const SUBTYPE_OBJECT&) = delete;
  SUBTYPE_OBJECT& operator=(const SUBTYPE_OBJECT&) = delete;

  File* document() const { return document_; }
  // The document that numbers the subtype's writes: the one that owns it.
  void setDocument(File* document) { document_ = document; }
  virtual std::string subtypeName(int32_t version) const = 0;
  // The approximating B-spline of a procedural curve, when it holds one in full.
  virtual const BS3_Curve* approximation() const { return nullptr; }
  // How far that approximation may stand off the exact curve; 0 without one.
  virtual double approximationFitTolerance() const { return 0.0; }
  // The approximating B-spline surface of a spline surface, when it holds one in full.
  virtual const BS3_Surface* surfaceApproximation() const { return nullptr; }
  // A spline surface's own library surface, for the members that evaluate themselves (a surface
  // of revolution); null for the rest, whose record is then the surface of its approximation.
  // The surface may refer to this subtype, which must outlive it.
  virtual std::unique_ptr<KvGeSurface> geSurface() const;
  // The exact NURBS form of a spline surface, for the members that have one (a surface of
  // revolution); false for the rest.
  virtual bool exactNurbs(KvGeNurbSurface& target) const {
    (void)target;
    return false;
  }
  // A 2D curve on a supporting surface: a parameter curve's own (which 0), or an intersection
  // curve's first or second (which 1 or 2); null where there is none.
  virtual const BS2_Curve* parameterCurve(int which) const {
    (void)which;
    return nullptr;
  }
  // The surface a parameter curve's 2D curve lies on: an explicit or law parameter curve's
  // own, an implicit one's the surface its selector names on its intersection curve; null for
  // every other subtype and where there is none.
  virtual const NamedDefinition* parameterCurveSurface() const { return nullptr; }
  // The core an intersection curve carries, through which a builder sets it; null for every
  // other subtype.
  virtual IntCurCore* intCurCore() { return nullptr; }
  // The spline-surface base an exact or rotational spline surface carries, through which a
  // builder sets its ranges and closures; null for every other subtype.
  virtual SplSurBase* splSurBase() { return nullptr; }
  // A parameter curve's own parameter range: a law parameter curve's, bounded at both ends
  // once read; unbounded for every other subtype and for one made rather than read.
  virtual KvGeParamInterval parameterRange() const { return KvGeParamInterval(); }
  // Whether the subtype, or a part it holds, cannot be written at the version: the document then
  // replaces the geometry that holds it before writing there.
  virtual bool collectMatching(int32_t version) const {
    (void)version;
    return false;
  }
  // Checks what the subtype's fields alone can tell is wrong, into the sink, and repairs what
  // it can when the sink asks; number is the subtype's place in the document, which the
  // reports name.
  virtual void audit(ABAuditInfo& sink, int32_t number) {
    (void)sink;
    (void)number;
  }
  // Called instead of readPrefix below version 21200.
  virtual void prepareOldVersion() {}
  // Fields in front of the class fields from version 21200.
  virtual void readPrefix(AUXStreamIn&) {}
  virtual void writePrefix(AUXStreamOut&) {}
  // Runs before the name is written: a subtype whose name depends on whether its parts can be
  // written to the target at all tries them here. What it tries must leave no trace.
  virtual void beforeWrite(AUXStreamOut&) {}
  virtual void readFields(AUXStreamIn& in) = 0;
  virtual void writeFields(AUXStreamOut& out) = 0;
  // Fields after the class fields from version 21500.
  virtual void readSuffix(AUXStreamIn&) {}
  virtual void writeSuffix(AUXStreamOut&) {}

  // The number of the subtype in the write under way; -1 before its first use there.
  int32_t writeNumber = -1;
  bool formFlag = false;

 protected:
  File* document_;
};

// A subtype of a name the table does not hold: no fields, written back under its name.
class SubUnknown : public SUBTYPE_OBJECT {
 public:
  SubUnknown(File* document, std::string name) : SUBTYPE_OBJECT(document), name_(std::move(name)) {}
  std::string subtypeName(int32_t) const override { return name_; }
  void readFields(AUXStreamIn&) override {}
  void writeFields(AUXStreamOut&) override {}

 private:
  std::string name_;
};

// The object for a subtype name: the class of every name of the table, a SubUnknown for a name
// the table does not hold.
std::unique_ptr<SUBTYPE_OBJECT> createSubtype(File* document, const std::string& name);

// Reads one subtype in braces as an object (numbered in the document), or the one a "ref"
// names. Throws ABException or KvError for what it cannot read.
SUBTYPE_OBJECT* readSubtypeByName(File& document, AUXStreamIn& in);
// Writes the subtype in braces, in full at its first use in the write and by "ref" afterwards.
void writeSubtype(SUBTYPE_OBJECT* subtype, AUXStreamOut& out);

// A subtype field of a record or definition: the tokens always, and the object when the
// document can have one (null otherwise).
SUBTYPE_OBJECT* readSubtypeField(File* document, AUXStreamIn& in, RawTokenList& raw);
// Writes a subtype field: the object where the document converts its subtypes for this writer,
// else the kept tokens, which belong to the version they were read in (code 10 for another).
void writeSubtypeField(File* document, SUBTYPE_OBJECT* subtype, const RawTokenList& raw,
                       int32_t readVersion, AUXStreamOut& out);
// How many subtypes the tokens write in full (the "ref" ones not counted).
int32_t countFullSubtypes(const RawTokenList& raw);

}  // namespace ACIS

#endif  // ACIS_SUBTYPE_H
