// One solid-model document: the header of a SAT (text) or SAB (binary) file and its records in
// file order. It reads either form of any supported version and writes either form for any
// supported target, converting the records' fields by version.
#ifndef ACIS_FILE_H
#define ACIS_FILE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "AcisEntity.h"
#include "AcisSubtype.h"
#include "ISATConverter.h"
#include "KvIBrEntity.h"
#include "KvTimeStamp.h"

class KvGeCurve3d;
class KvGeMatrix3d;
class KvGePlane;
class KvGePoint3d;

namespace ACIS {

class PlanarEdgeMap;

// Where reading, writing and the consistency check report. strict asks for the check;
// fixErrors says the caller means to repair what is found, so that problems it could repair
// flag the sink (errorFlag) only then, while those past repair flag it always.
class ABAuditInfo {
 public:
  bool strict = false;
  bool fixErrors = false;
  bool errorFlag = false;
  // Asks the audit to hold every stored approximation against the curves it was made from.
  bool spareFlag = false;
  int32_t errors = 0;
  int32_t checked = 0;  // records whose audit checked something
  std::vector<std::string> messages;
  // Records an audit reported as not to be kept (in report order), and the problems repaired.
  std::vector<const ENTITY*> reportedRecords;
  int32_t repaired = 0;
  // Keeps the problem without counting it: what a reader tells of but leaves to the audit.
  void note(const std::string& message) { messages.push_back(message); }
  // Counts and keeps the problem without flagging the sink.
  void report(const std::string& message) {
    ++errors;
    messages.push_back(message);
  }
  void reportFixable(const std::string& message) {
    report(message);
    if (fixErrors) errorFlag = true;
  }
  void reportFlagged(const std::string& message) {
    report(message);
    errorFlag = true;
  }
};

struct SatHeader {
  std::string product;
  std::string versionText;
  std::string date;
  double unitsScale = 1.0;
  double secondTolerance = 1e-10;
  double firstTolerance = 1e-7;
};

// Format-and-version word: the version in the low 24 bits, 0x1000000 text, 0x2000000 binary;
// on writing the sign bit asks for record numbers in text.
constexpr int32_t kWordText = 0x1000000;
constexpr int32_t kWordBinary = 0x2000000;
constexpr int32_t kWordVersionMask = 0xFFFFFF;
constexpr uint32_t kWordNumbers = 0x80000000u;

// The document's B-rep access view (brepFile) and its records' views are made when first asked
// and live as long as the document and the records. The view is an object of its own rather
// than a second base: the records' views reach their document through it, and a document that
// is not being traversed carries no view.
class File : public ISATConverter {
 public:
  File();
  virtual ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  static bool isSupportedVersion(int32_t version);

  void clear();
  // Reads a whole SAT or SAB document from the bytes. Data of 15 bytes or fewer read as an
  // empty document; null data reads nothing, leaves the document and gives its version as the
  // word, without form bits. False (document cleared) for an unsupported version, damaged data or, with
  // singleBody, a second body; code 11 (strict sink, failed check) is thrown. consumed receives
  // the bytes read through the end marker.
  bool readFromBytes(const uint8_t* data, size_t size, int32_t* word, uint8_t option,
                     ABAuditInfo* sink, bool singleBody, size_t* consumed = nullptr);
  // Writes the document for the word's form and version (0: its own). Throws ABException or
  // KvError; the document is unchanged afterwards either way.
  void writeToBytes(std::string& out, int32_t word, uint8_t option, ABAuditInfo* sink);
  // Writes the document as SAB tokens at the target (below 1: its own version) through the
  // adapter, without the binary tag: how two documents are recorded for comparison. Without
  // header, only the records and the end marker.
  void writeWithStream(AUXStreamBufKVOutImpl& adapter, uint8_t option, int32_t target,
                       ABAuditInfo* sink, bool withHeader = true);

  // The record list.
  int32_t addRecord(std::unique_ptr<ENTITY> record);
  // Deletes the record; the records after it move down one place, every subentity id still
  // naming its record. Links of other records to it are not cleared: the caller unlinks it first.
  void deleteRecord(ENTITY* record);
  // The replacement, a record of this document, takes the slot of the old record, which is
  // deleted; the records after the replacement's own slot move down one place.
  void replaceRecord(ENTITY* old, ENTITY* replacement);
  ENTITY* recordAt(int32_t index) const;
  int32_t recordCount() const { return int32_t(records_.size()); }
  void renumber();

  // Subentity ids: element k-1 is the record index of the face, edge or vertex with id k.
  const std::vector<int32_t>& faceIds() const { return faceIds_; }
  const std::vector<int32_t>& edgeIds() const { return edgeIds_; }
  const std::vector<int32_t>& vertexIds() const { return vertexIds_; }
  void rebuildSubentityLists();
  // The face (type 1), edge (2) or vertex (3) of the id; null for any other type or id.
  ENTITY* entityOfSubentId(int32_t type, int32_t id) const;
  // The id of a face, edge or vertex; 0 for a record that has none.
  int32_t subentityIdOf(const ENTITY* record) const;

  // The record's B-rep view; null for null and for records of no topological kind.
  KvIBrEntity* viewOf(ENTITY* record) const;
  // The document as the access layer's body file: lumps, shells, vertices and bodies in record
  // order, faces and edges in id order.
  KvIBrFile* brepFile() const;
  // The material id a face's material attribute names, after the document's material id map.
  uint64_t substituteMaterialId(uint64_t id) const;
  std::map<uint64_t, uint64_t>& materialIdMap() { return materialIdMap_; }
  // Adjacency, each appending to the list what it does not hold yet. Coedges around an edge
  // (its partner ring), a loop, a face (its loops), a wire, or any other record through the
  // edges at it (a vertex's).
  void collectCoedgesAround(ENTITY* record, std::vector<ENTITY*>& coedges) const;
  // Faces around a vertex or an edge: eOk; eNotImplementedYet for other records.
  int32_t collectFacesAround(ENTITY* record, std::vector<ENTITY*>& faces) const;
  // The edges at a vertex: eOk; eNotImplementedYet for other records.
  int32_t collectVertexEdges(ENTITY* record, std::vector<ENTITY*>& edges) const;
  // 0 without a body; 1 a body without faces (a wire); 2 a closed solid, or two bodies or more;
  // 3 a planar region (each lump one planar face); 4 a sheet with an open face.
  int32_t bodyKind() const override;

  // The modeller's side: read and write with no audit sink and no single-body rule, any
  // exception answered as false.
  bool read(const uint8_t* data, size_t size, int32_t* word, uint8_t option) override;
  bool write(std::string& out, int32_t word, uint8_t option) override;
  double unitsScale() const override { return header.unitsScale; }
  KvIBrFile* brepView() const override { return brepFile(); }

  // The first body record; null for none.
  ENTITY* firstBody() const;
  bool hasSeveralBodies() const;
  // Whether any record is a material attribute.
  bool hasMaterials() const;
  // Places the first body by the matrix (x, y, z axis and translation columns) composed after
  // its own transform, or in a new transform record when it has none. False without a body;
  // code 13 when the body's transform link names another kind of record.
  bool transformFirstBody(const TransformData& matrix);
  // Makes every face single-sided (false) or double-sided (true).
  void setDoubleSided(bool doubleSided);

  // Colours, materials and mappers of the body's records (AcisFileAttributes.cpp). Coloured
  // records are the topology records that carry attributes of their own: bodies, lumps, shells,
  // wires, faces, edges and vertices. Material and mapper records are put on faces only. Each
  // that adds or deletes records rebuilds the subentity lists.
  // Every coloured record takes the colour of the kinds in the mask (index: the index; true:
  // the packed colour), and its colour records of other kinds are deleted; with keepExisting, a
  // record that holds an index or true colour already is left alone.
  void applyColour(uint32_t packed, uint16_t index, int kinds, bool keepExisting);
  // The colour records of the kinds off every record that holds one; true when any went.
  bool removeColours(int kinds);
  // The material (mapper) records of every record that holds one, deleted.
  void removeMaterials();
  void removeMaterialMappers();
  // Every face takes the material (with keepExisting, only faces without one).
  void applyMaterial(uint64_t handle, bool keepExisting);
  // Every face takes the mapper (with keepExisting, only faces without one); the matrix row by
  // row.
  void applyMaterialMapping(const double matrix[16], uint8_t projection, uint8_t tiling,
                              uint8_t autoTransform, bool keepExisting);
  // The face's first material record; false when it has none.
  static bool faceMaterial(ENTITY& face, uint64_t& handle);
  // The face's first mapper record (matrix row by row); false, outputs untouched, for none.
  static bool faceMaterialMapper(ENTITY& face, double matrix[16], uint8_t& projection,
                                 uint8_t& tiling, uint8_t& autoTransform);
  // The coloured records in record order.
  std::vector<ENTITY*> coloredRecords() const;
  // Whether both documents write the same records (no header) within 1e-6.
  bool isSameAs(File& other);

  // Persistent names of faces and edges (AcisFileNames.cpp): the pair (u, w) of the first
  // history entry (1, u, w) of the record's "persubent" attribute.
  // The record's pair; false for a record without name.
  static bool persistentNameOf(ENTITY& record, int32_t& u, int32_t& w);
  // Gives the record a name unless it has one: the search starts at list[0], list[1] when the list
  // holds two; the pair is appended to the list. eOk (made), eAlreadyInDb (had one),
  // eUnknownHandle (null). Code 13 for an attribute chain through a record that is no attribute.
  KvResult ensurePersistentName(ENTITY* record, std::vector<int32_t>& list);
  // Kind 55: the two faces beside the edge are named (eAlreadyInDb when both had names, else
  // eUnknownHandle, also for a record that is no edge or an edge without coedge); any other kind
  // names the record itself.
  KvResult ensurePersistentNameOfSubentity(ENTITY* record, int32_t kind, int32_t reserved,
                                           std::vector<int32_t>& list);
  // The curve a persistent path (path[1] the kind, name pairs from path[2]) designates, placed by
  // the first body's transform: eOk (the curve may stay null where the kind builds none),
  // eInvalidInput for a short path, a kind without search rule or pairs that name nothing, or the
  // result of curveOfEdgeForKind (kind 61 naming a face: eInvalidInput). KvError eInvalidIndex
  // when a rule reads an element past the path's end (kinds 24 to 27 with path[2] 0 read the
  // pair at 8 and 9).
  KvResult curveOfPersistentPath(const std::vector<int32_t>& path,
                                 std::unique_ptr<KvGeCurve3d>& curve);
  // The edge's curve placed by the transform: an elliptical arc (major radius, then minor) or a
  // circular arc on the ellipse's own axes, or a segment between the edge's vertices. eInvalidInput
  // for no edge (or a straight edge without both vertices), eInvalidStyle for other curves.
  static KvResult curveOfEdgeForKind(ENTITY* edge, const KvGeMatrix3d& transform,
                                     std::unique_ptr<KvGeCurve3d>& curve);
  // Carries the names of the reference records (an earlier state of this solid) to the matching
  // edges and faces of this document; the reader calls it when referenceRecords is set.
  void transferPersistentNames(const std::vector<ENTITY*>& reference);

  // Updates the solid-history records from the ids as the mode asks. Nothing in the system gives
  // the ids or the mode a meaning (the per-subentity records are made and read through the
  // persistent names above), so nothing changes and the answer is eNotImplementedYet, which the
  // modeller hands on.
  KvResult updateSolidHistory(const std::vector<int32_t>& ids, int32_t mode);

  // Builders of new content, each called on an empty document. The primitives are centred on
  // the origin with z as their axis; their numbers are written as they come, except that the
  // torus refuses a negative minor radius or a negative major one not below it (nothing is
  // built), and the pyramid answers eOutOfRange unless the height and radius exceed 1e-6, the
  // sides number 3 to 32 and the top radius is not negative (0: an apex).
  // Reads SAT text; whatever the reader makes of it stays.
  void readFromText(const std::string& text);
  void buildBox(double a, double b, double c);
  void buildFrustum(double height, double baseXRadius, double baseYRadius, double topXRadius);
  void buildSphere(double radius);
  void buildTorus(double majorRadius, double minorRadius);
  void buildWedge(double a, double b, double c);
  KvResult buildPyramid(double height, int32_t sides, double radius, double topRadius);
  // A single-sided planar face on the closed cycle of vertices (indices into vertices), its
  // edges shared with the faces made before it through the map: a coedge on an edge met before
  // runs against that edge's first coedge.
  TableRecord* buildPlanarFace(const std::vector<int32_t>& indices,
                               const std::vector<TableRecord*>& vertices, PlanarEdgeMap& edgeMap);
  // One body of one planar face bounded by the closed chain of curves (each starting where the
  // one before ends). False, document unchanged, for a chain that crosses itself; false and an
  // empty document for curves without a common plane (with checkCoplanar, curves that leave it)
  // or records that cannot be made.
  bool buildPlanarRegion(const std::vector<const KvGeCurve3d*>& curves, bool checkCoplanar);
  // The distance below which two points of the chain count as one: at least 1e-10, and far from
  // the origin what the chain's own arithmetic cannot tell apart (64 units in the last place of
  // its largest coordinate).
  static double regionPointTolerance(const std::vector<const KvGeCurve3d*>& curves);
  // The plane of the curves into plane, and a new loop of one edge per curve; code 2 for curves
  // without a common plane.
  TableRecord* buildLoopFromCurves(const std::vector<const KvGeCurve3d*>& curves, KvGePlane& plane,
                                   bool checkCoplanar);

  // Moves the records and subtypes of every source here and renumbers: the first ASM header,
  // then every body in order, then the other records in order (a second ASM header goes). A
  // document that was empty
  // takes the first source's version, form and header. The sources are left empty. False,
  // nothing moved, for a null source or this document among them.
  // An empty list changes nothing. With roundTrip the merged document is written as SAB at its
  // version and read back, which resolves every link afresh; false (document as merged) when
  // that read fails.
  bool mergeFiles(const std::vector<File*>& sources, bool roundTrip = false);
  // Keeps the records reached from the body through their links (other bodies are not entered)
  // and the ASM header; links of the kept records to anything else become null. False, nothing
  // changed, for a record that is no body of this document.
  bool keepOnlyBody(const ENTITY* body);

  // Extraction (AcisFileOperations.cpp). Each works on a copy of this document made through its
  // own form and version, so this document and its partner rings never change; the documents
  // made are the caller's. A copy that cannot be written or read back gives none.
  // The body with what its links reach (other bodies not entered) and the ASM header; null for
  // a record that is no body of this document.
  std::unique_ptr<File> extractBody(const ENTITY* body);
  // The face alone, double-sided, in its own body, lump and shell: its loops, their coedges,
  // edges and vertices, and what those reach outside the topology. Each edge's partner ring
  // keeps the face's coedges only and every vertex links an edge of the face. Null for a record
  // that is no face of this document or a face without shell, lump and body.
  std::unique_ptr<File> extractFace(const ENTITY* face);
  // id is (type, index); only a face (type 1) that exists is extracted.
  bool extractFaceBySubentId(const std::vector<int32_t>& id, std::unique_ptr<File>& out);
  // One document per body when two bodies or more lead the records (an ASM header passed over;
  // the first other record ends them). False, out untouched, for fewer or when a body cannot be
  // extracted.
  bool splitIntoBodies(std::vector<std::unique_ptr<File>>& out);
  // The edge curves of every wire (an edge without curve gives its start point); with curves
  // found or two faces or more, one document per face in id order; else the one face's edge
  // curves over all its loops (start points for edges without curve), or, for a face without
  // loop, its document. False, every output emptied, when a step fails on damaged links.
  bool explode(std::vector<std::unique_ptr<File>>& documents,
               std::vector<std::unique_ptr<KvGeCurve3d>>& curves, std::vector<KvGePoint3d>& points);

  // Edits of one face or edge and the audit repair (AcisFileEdits.cpp); each leaves the record
  // indexes equal to positions and the subentity ids as they were (attributes take no id).
  // The record takes the colour (kinds and keep as setColorWithIndex; no other colour removed);
  // a face also passes it to the edges of its first loop.
  void applyColourToEntity(ENTITY* record, uint32_t packed, uint16_t index, int kinds, bool keep);
  // The face of the id takes the material (mapping); false for a type other than 1 (face), true
  // and nothing changed for an id that names no face.
  bool applyMaterialToFace(int32_t type, int32_t id, uint64_t handle);
  bool applyMappingToFace(int32_t type, int32_t id, const double matrix[16], uint8_t projection,
                          uint8_t tiling, uint8_t autoTransform);
  // The material records off the faces the (type, id) pairs name; pairs of other types and ids
  // of no face are passed over. The records are deleted; the subentity ids stay.
  void removeMaterials(const std::vector<int32_t>& pairs);
  // The consistency check (its exceptions dropped) and every record's own audit report to the
  // sink; with the sink's fixErrors, removeReportedColours follows.
  void auditAndFix(ABAuditInfo& sink);
  // Every TSL colour the sink reports that still hangs on an owner here comes off it and out of
  // the document; the sink counts them as repaired.
  void removeReportedColours(ABAuditInfo* sink);

  // The consistency check of a read document; messages to the sink, code 11 when it fails.
  void checkConsistency(ABAuditInfo& sink);

  // Subtype objects, owned by the document and numbered in the order they were read.
  SUBTYPE_OBJECT* addSubtype(std::unique_ptr<SUBTYPE_OBJECT> subtype);
  void numberSubtype(SUBTYPE_OBJECT* subtype) { subtypeNumbers_.push_back(subtype); }
  SUBTYPE_OBJECT* subtypeFor(int32_t number) const;
  size_t subtypeNumberCount() const { return subtypeNumbers_.size(); }
  void truncateSubtypeNumbers(size_t count);
  // Subtypes read only as tokens: the document then writes every subtype as its tokens, in the
  // version it was read in.
  void addKeptSubtypes(int32_t count);
  bool subtypesUnderstood() const { return subtypesUnderstood_; }
  // Whether a write through out converts the subtypes (another version or encoding).
  bool writesSubtypeObjects(const AUXStreamOut& out) const {
    return subtypesUnderstood_ && (out.version() != version || out.binary() != readBinary);
  }
  // The number of a subtype written in full, in write order.
  int32_t nextWriteSubtypeNumber(SUBTYPE_OBJECT* subtype) {
    writeNumbered_.push_back(subtype);
    return writeSubtypeCounter_++;
  }
  int32_t writeSubtypeCounter() const { return writeSubtypeCounter_; }
  // A write attempt taken back: the subtypes it numbered from the counter on are unnumbered
  // again, and the counter is as it was.
  void forgetWriteNumbersFrom(int32_t counter);
  void resetSubtypeNumbers();

  int32_t version = 400;
  int32_t recordCountRead = 0;
  int32_t bodyCountRead = 1;
  int32_t headerFlag = 0;
  SatHeader header;
  uint8_t streamOption = 1;
  // Whether the document was read from SAB.
  bool readBinary = false;
  // Borrowed: the records of an earlier document of the same solid, offered by the modeller to
  // the next read so that names of faces and edges can be carried over. Never deleted here and
  // left alone by clear.
  std::vector<ENTITY*> referenceRecords;
  // The clock of the header date; tests fix it.
  std::function<KvTimeStamp()> clock;
  ABAuditInfo* auditSink() const { return sink_; }

 private:
  bool readRecords(AUXStreamIn& in, bool singleBody);
  // For a target from 1 to 700 at which some face or edge cannot be written: a copy of the
  // document with those taken down to what the target holds. Null when the document can be
  // written as it is.
  std::unique_ptr<File> downgradedCopy(int32_t target);
  void writeAsIs(std::string& out, int32_t word, uint8_t option, ABAuditInfo* sink);
  void writeThrough(AUXStreamOut& writer, bool numbers, ABAuditInfo* sink, bool withHeader = true);
  void writeRecords(AUXStreamOut& out, bool numbers, bool withHeader = true);
  void writeHeader(AUXStreamOut& out, const std::vector<ENTITY*>& list);
  std::string headerDate() const;
  // Keeps only the records of the set, in order; links of kept records to the others become
  // null.
  void keepOnly(const std::unordered_set<const ENTITY*>& keep);
  // A copy read back from this document's bytes, and the copy's record for each of this one's.
  std::unique_ptr<File> copyThroughBytes(std::unordered_map<const ENTITY*, ENTITY*>& counterpart);

  std::vector<std::unique_ptr<SUBTYPE_OBJECT>> subtypes_;
  std::vector<SUBTYPE_OBJECT*> subtypeNumbers_;
  bool subtypesUnderstood_ = true;
  int32_t writeSubtypeCounter_ = 0;
  std::vector<SUBTYPE_OBJECT*> writeNumbered_;
  std::vector<std::unique_ptr<ENTITY>> records_;
  std::vector<int32_t> faceIds_, edgeIds_, vertexIds_;
  std::unordered_map<const ENTITY*, int32_t> subentityIds_;
  mutable std::unordered_map<const ENTITY*, std::unique_ptr<KvIBrEntity>> views_;
  mutable std::unique_ptr<KvIBrFile> brepFile_;
  std::map<uint64_t, uint64_t> materialIdMap_;
  ABAuditInfo* sink_ = nullptr;
};

// Matches of edges (and faces) between two states of a solid: every record of its side, null
// while unmatched.
using EdgeMatches = std::unordered_map<ENTITY*, ENTITY*>;
// From each seed pair (old edge, new edge) the loops beside them are walked side by side, and
// every edge met unmatched takes the edge met with it on the other side; pairs matched so are
// walked in turn. 5 when the seed lists differ in length or a pair is no pair of edges, else 0;
// the two states need not hold as many edges and faces.
int32_t propagateEdgeMatches(EdgeMatches& oldToNew, EdgeMatches& newToOld,
                             const std::vector<ENTITY*>& oldSeeds,
                             const std::vector<ENTITY*>& newSeeds);

// Reads one document from the bytes (no single-body restriction; consumed as readFromBytes) and
// appends one document per body when two or more bodies stand among its leading records (before
// the first record that is neither a body nor the ASM header), else the document itself when it
// holds a body. False, nothing appended, when nothing reads or no body is found; a failed check
// of a strict sink (code 11) is thrown.
bool readDocumentsPerBody(const uint8_t* data, size_t size, uint8_t option, ABAuditInfo* sink,
                          std::vector<std::unique_ptr<File>>& out, size_t* consumed);

}  // namespace ACIS

#endif  // ACIS_FILE_H
