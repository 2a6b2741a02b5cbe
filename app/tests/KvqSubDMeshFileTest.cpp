// Subdivision meshes through whole drawings: DWG and DXF files of every version that holds them
// give back the mesh with its per-vertex data, which travels in extension-dictionary xrecords that
// do not pile up over repeated saves and do not stay behind in the saved drawing; Release 12 files
// leave the mesh out with a warning naming it; the independent DXF reader reads the mesh as
// written and audits the file clean.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "KvDbBlockTableRecord.h"
#include "KvDbDictionary.h"
#include "KvDbEngineTest.h"
#include "KvDbLine.h"
#include "KvDbPolyFaceMesh.h"
#include "KvDb3dPolylineVertex.h"
#include "KvDbSubDMesh.h"
#include "KvDbXrecord.h"
#include "KvTestPaths.h"
#include "KvqCommandLine.h"
#include "KvqProgramRun.h"

namespace kvqsubdmeshfiletest {

namespace {

using Property = KvDbSubDMeshOverrideProperty;
namespace Sub = KvDbSubDMeshSubentity;

const KvChar* const kVertexDataKeys[] = {u"ADSK_XREC_SUBDVERTEXTEXCOORDS",
                                         u"ADSK_XREC_SUBDVERTEXNORMALS",
                                         u"ADSK_XREC_SUBDVERTEXCOLORS"};

class KvqSubDMeshFile : public KvDbDrawingEngineTest<KvWarningRecordingHost> {
 protected:
  void SetUp() override {
    KvDbDrawingEngineTest<KvWarningRecordingHost>::SetUp();
    meshId = addEntity(database.get(), makeMesh(materialIn(database.get())).get());
    const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
    line->putEndPoint(KvGePoint3d(5, 5, 0));
    addEntity(database.get(), line.get());
  }

  static KvDbObjectId addEntity(KvDbDatabase* drawing, KvDbEntity* entity) {
    return KvSmartPtr<KvDbBlockTableRecord>::fromObject(
               drawing->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
        ->addEntity(entity);
  }

  static KvDbObjectId materialIn(KvDbDatabase* drawing) {
    return KvDbDictionary::cast(drawing->materialDictionaryId(false).openOrThrow().get())
        ->idFor(KvString(u"Global"));
  }

  // A square pyramid with creases, a level, overrides of every kind (a true colour on a face)
  // and per-vertex texture coordinates, normals and colours.
  static KvDbSubDMeshPtr makeMesh(KvDbObjectId material) {
    const KvDbSubDMeshPtr m = KvDbSubDMesh::createInstance();
    EXPECT_EQ(m->putControlMesh({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {1, 1, 3}},
                                {4, 0, 3, 2, 1, 3, 0, 1, 4, 3, 1, 2, 4, 3, 2, 3, 4, 3, 3, 0, 4}),
              eOk);
    EXPECT_EQ(m->putCrease(0, 2.0), eOk);
    EXPECT_EQ(m->putCrease(3, -1.0), eOk);
    EXPECT_EQ(m->putSubdivisionLevel(2), eOk);
    m->putBlendCrease(true);
    KvCmColor rgb, index;
    rgb.assignRgb(10, 20, 30);
    index.setIndexColor(5);
    EXPECT_EQ(m->putSubentityProperty(Sub::kFace, 1, Property::color(rgb)), eOk);
    EXPECT_EQ(m->putSubentityProperty(Sub::kFace, 2, Property::material(material)), eOk);
    EXPECT_EQ(m->putSubentityProperty(Sub::kEdge, 2, Property::color(index)), eOk);
    EXPECT_EQ(m->putSubentityProperty(Sub::kVertex, 4, Property::transparency(0x0200007F)), eOk);
    EXPECT_EQ(m->putSubentityProperty(Sub::kFace, 0, Property::withoutValue(3)), eOk);
    EXPECT_EQ(m->putVertexTexCoords({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 0.5, 1}}),
              eOk);
    const double s = 1.0 / std::sqrt(3.0);
    EXPECT_EQ(m->putVertexNormals({{-s, -s, -s}, {s, -s, -s}, {s, s, -s}, {-s, s, -s}, {0, 0, 1}}),
              eOk);
    EXPECT_EQ(m->putVertexColors({0xC2FF0000, 0xC200FF00, 0xC20000FF, 0xC2102030, 0xC2FFFFFF}),
              eOk);
    return m;
  }

  // The number of entries of each of the mesh's vertex-data xrecords, by key; -1 for a key the
  // extension dictionary lacks. Also requires the dictionary to hold nothing else.
  static std::vector<int32_t> xrecordSizes(const KvDbSubDMesh& mesh, KvDbDatabase* drawing) {
    std::vector<int32_t> sizes;
    const KvDbObjectId dictionaryId = mesh.extensionDictionaryId();
    if (dictionaryId.isNull()) return sizes;
    const KvDbDictionaryPtr dictionary = KvDbDictionary::cast(dictionaryId.openOrThrow().get());
    int32_t present = 0;
    for (const KvChar* key : kVertexDataKeys) {
      if (!dictionary->hasKey(KvString(key))) {
        sizes.push_back(-1);
        continue;
      }
      ++present;
      const KvSmartPtr<KvDbXrecord> x = KvDbXrecord::cast(dictionary->openFor(KvString(key)).get());
      int32_t n = 0;
      for (KvResBufPtr item = x->dataChain(drawing); item; item = item->nextInChain())
        ++n;
      sizes.push_back(n);
    }
    EXPECT_EQ(dictionary->entryCount(), present) << "entries besides the vertex data";
    return sizes;
  }

  // Requires the mesh read back to hold what was saved; reals within tol (DXF text rounds).
  void expectSameMesh(const KvDbSubDMesh& saved, KvDbDatabase* savedIn, const KvDbSubDMesh& read,
                      KvDbDatabase* readIn, bool trueColors, double tol) {
    const auto near = [&](const KvGePoint3d& a, const KvGePoint3d& b) {
      return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol &&
             std::fabs(a.z - b.z) <= tol;
    };
    const KvArray<KvGePoint3d> v = saved.fetchVertices(), w = read.fetchVertices();
    ASSERT_EQ(v.length(), w.length());
    for (int32_t i = 0; i < v.length(); ++i)
      EXPECT_TRUE(near(v[i], w[i])) << i;
    EXPECT_TRUE(saved.fetchFaceList() == read.fetchFaceList());
    EXPECT_TRUE(saved.fetchEdges() == read.fetchEdges());
    EXPECT_TRUE(saved.fetchCreases() == read.fetchCreases());
    EXPECT_EQ(read.fetchSubdivisionLevel(), saved.fetchSubdivisionLevel());
    EXPECT_EQ(read.fetchBlendCrease(), saved.fetchBlendCrease());

    const KvArray<KvDbSubDMeshSubentityOverride> o = saved.fetchOverrides();
    const KvArray<KvDbSubDMeshSubentityOverride> p = read.fetchOverrides();
    ASSERT_EQ(o.length(), p.length());
    for (int32_t i = 0; i < o.length(); ++i) {
      SCOPED_TRACE(o[i].marker);
      EXPECT_EQ(o[i].marker, p[i].marker);
      ASSERT_EQ(o[i].properties.length(), p[i].properties.length());
      const Property& a = o[i].properties[0];
      const Property& b = p[i].properties[0];
      EXPECT_EQ(a.kind, b.kind);
      if (const KvDbObjectId* material = std::get_if<KvDbObjectId>(&a.value)) {
        ASSERT_TRUE(std::holds_alternative<KvDbObjectId>(b.value));
        EXPECT_EQ(std::get<KvDbObjectId>(b.value), materialIn(readIn));
        EXPECT_EQ(*material, materialIn(savedIn));
      } else if (const KvCmColor* color = std::get_if<KvCmColor>(&a.value); color && !trueColors) {
        ASSERT_TRUE(std::holds_alternative<KvCmColor>(b.value));
        EXPECT_EQ(std::get<KvCmColor>(b.value).indexValue(), color->indexValue());
      } else {
        EXPECT_TRUE(a == b);
      }
    }

    const KvArray<KvGePoint3d> t = saved.fetchVertexTexCoords(), u = read.fetchVertexTexCoords();
    ASSERT_EQ(t.length(), u.length());
    for (int32_t i = 0; i < t.length(); ++i)
      EXPECT_TRUE(near(t[i], u[i])) << i;
    const KvArray<KvGeVector3d> n = saved.fetchVertexNormals(), m = read.fetchVertexNormals();
    ASSERT_EQ(n.length(), m.length());
    for (int32_t i = 0; i < n.length(); ++i)
      EXPECT_TRUE(near(KvGePoint3d(n[i].x, n[i].y, n[i].z), KvGePoint3d(m[i].x, m[i].y, m[i].z)))
          << i;
    EXPECT_TRUE(saved.fetchVertexColors() == read.fetchVertexColors());
  }

  KvDbObjectId meshId;
};

struct Format {
  int32_t fileType;
  KvDb::DwgVersion version;
};

// Every format from Release 14 on holds the mesh and, in xrecords, its per-vertex data.
TEST_F(KvqSubDMeshFile, MeshesComeBackWithTheirVertexDataAndTheXrecordsDoNotPileUp) {
  const Format kFormats[] = {
      {kFileTypeDwg, KvDb::kDwgAC1014},       {kFileTypeDwg, KvDb::kDwgAC1015},
      {kFileTypeDwg, KvDb::kDwgAC1018},       {kFileTypeDwg, KvDb::kDwgAC1021},
      {kFileTypeDwg, KvDb::kDwgAC1024},       {kFileTypeDwg, KvDb::kDwgAC1027},
      {kFileTypeDwg, KvDb::kDwgAC1032},       {kFileTypeAsciiDxf, KvDb::kDwgAC1015},
      {kFileTypeAsciiDxf, KvDb::kDwgAC1027},  {kFileTypeAsciiDxf, KvDb::kDwgAC1032},
      {kFileTypeBinaryDxf, KvDb::kDwgAC1027}, {kFileTypeBinaryDxf, KvDb::kDwgAC1032},
  };
  for (const Format& f : kFormats) {
    SCOPED_TRACE("file type " + std::to_string(f.fileType) + " version " +
                 std::to_string(int(f.version)));
    const bool trueColors = f.version >= KvDb::kDwgAC1018;
    const double tol = f.fileType == kFileTypeAsciiDxf ? 1e-15 : 0.0;
    KvSmartPtr<KvDbDatabase> source = database;
    KvDbObjectId sourceMesh = meshId;
    // Saved, read back, then the drawing read back saved and read again: the same mesh, with the
    // three xrecords of five triples each, every time.
    for (int32_t round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      const auto xrecordsOfSource = [&] {
        return xrecordSizes(*KvDbSubDMesh::cast(sourceMesh.openOrThrow().get()), source.get());
      };
      const std::vector<int32_t> before = xrecordsOfSource();
      const KvSmartPtr<KvMemoryStream> file = saveDrawing(source.get(), f.fileType, f.version);
      ASSERT_NE(file.get(), nullptr);
      // The save's conversion is rolled back: the saved mesh keeps what it had.
      EXPECT_EQ(xrecordsOfSource(), before);
      const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(file.get());
      ASSERT_NE(loaded.get(), nullptr);
      const std::vector<KvDbObjectId> meshes = modelSpaceEntitiesOf<KvDbSubDMesh>(loaded.get());
      ASSERT_EQ(meshes.size(), 1u);
      const KvDbSubDMeshPtr read = KvDbSubDMesh::cast(meshes[0].openOrThrow().get());
      expectSameMesh(*KvDbSubDMesh::cast(meshId.openOrThrow().get()), database.get(), *read,
                     loaded.get(), trueColors, tol);
      EXPECT_EQ(xrecordSizes(*read, loaded.get()), (std::vector<int32_t>{15, 15, 15}));
      source = loaded;
      sourceMesh = meshes[0];
    }
  }
  EXPECT_TRUE(host.warnings.empty()) << host.warnings.front();
}

// Release 12 has no mesh: its explode, a polyface mesh of the faces it draws, stands in for it.
TEST_F(KvqSubDMeshFile, ReleaseTwelveFilesHoldThePolyfaceMeshOfTheFaces) {
  ASSERT_EQ(KvDbSubDMesh::cast(meshId.openOrThrow(KvDb::openForWriting).get())
                ->putSubdivisionLevel(0),
            eOk);
  const KvDbSubDMeshPtr mesh = KvDbSubDMesh::cast(meshId.openOrThrow().get());
  const KvArray<KvGePoint3d> vertices = mesh->fetchVertices();
  const KvArray<int32_t> faces = mesh->fetchFaceList();
  KvDxfAuditBatch audit("mesh-r12");
  for (const int32_t fileType : {kFileTypeAsciiDxf, kFileTypeDwg}) {
    SCOPED_TRACE(fileType);
    host.warnings.clear();
    const KvSmartPtr<KvMemoryStream> file = saveDrawing(database.get(), fileType, KvDb::kDwgAC1009);
    ASSERT_NE(file.get(), nullptr);
    EXPECT_TRUE(host.warnings.empty()) << host.warnings.front();
    if (fileType == kFileTypeAsciiDxf) audit.add("mesh-r12", contentsOf(file.get()));
    // The save leaves the drawing's mesh as it was.
    EXPECT_TRUE(KvDbSubDMesh::query(meshId.openOrThrow().get()));
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(file.get());
    ASSERT_NE(loaded.get(), nullptr);
    EXPECT_TRUE(modelSpaceEntitiesOf<KvDbSubDMesh>(loaded.get()).empty());
    const std::vector<KvDbObjectId> meshes = modelSpaceEntitiesOf<KvDbPolyFaceMesh>(loaded.get());
    ASSERT_EQ(meshes.size(), 1u);
    const KvSmartPtr<KvDbPolyFaceMesh> polyface =
        KvDbPolyFaceMesh::cast(meshes[0].openOrThrow().get());
    // Its vertices are the control vertices; each control face is a face record, or face records
    // over its corners whose outer edges are the face's.
    std::vector<KvGePoint3d> read;
    std::vector<std::vector<int32_t>> records;
    for (const KvDbObjectIteratorPtr it = polyface->vertexIterator(); !it->done(); it->step()) {
      const KvDbObjectPtr item = it->objectId().openOrThrow();
      if (const KvSmartPtr<KvDbPolyFaceMeshVertex> v = KvDbPolyFaceMeshVertex::query(item.get()))
        read.push_back(v->fetchPosition());
      else if (const KvSmartPtr<KvDbFaceRecord> f = KvDbFaceRecord::query(item.get())) {
        std::vector<int32_t> corners;
        for (int32_t k = 0; k < 4; ++k)
          if (const int32_t c = std::abs(f->fetchVertexAt(k))) corners.push_back(c - 1);
        records.push_back(corners);
      }
    }
    ASSERT_EQ(read.size(), size_t(vertices.length()));
    for (int32_t i = 0; i < vertices.length(); ++i) EXPECT_LE(read[i].distanceTo(vertices[i]), 1e-9);
    std::vector<std::vector<int32_t>> control;
    for (int32_t at = 0; at < faces.length(); at += faces[at] + 1)
      control.emplace_back(faces.begin() + at + 1, faces.begin() + at + 1 + faces[at]);
    EXPECT_EQ(records, control);
  }
  audit.check();
}

// Python literals of the mesh: what the independent reader must find.
std::string pythonLiterals(const KvDbSubDMesh& m) {
  std::ostringstream out;
  out.precision(17);
  out << "VERTICES = [";
  for (const KvGePoint3d& p : m.fetchVertices())
    out << "(" << p.x << ", " << p.y << ", " << p.z << "), ";
  out << "]\nFACES = [";
  const KvArray<int32_t> faces = m.fetchFaceList();
  for (int32_t at = 0; at < faces.length(); at += faces[at] + 1) {
    out << "[";
    for (int32_t k = 1; k <= faces[at]; ++k)
      out << faces[at + k] << ", ";
    out << "], ";
  }
  out << "]\nEDGES = [";
  const KvArray<int32_t> edges = m.fetchEdges();
  for (int32_t i = 0; i < edges.length(); i += 2)
    out << "(" << edges[i] << ", " << edges[i + 1] << "), ";
  out << "]\nCREASES = [";
  for (const double c : m.fetchCreases())
    out << c << ", ";
  out << "]\nCOLORS = [";
  for (const uint32_t c : m.fetchVertexColors())
    out << "(" << ((c >> 16) & 0xFF) << ", " << ((c >> 8) & 0xFF) << ", " << (c & 0xFF) << "), ";
  out << "]\n";
  return out.str();
}

// argv: the files. Prints each difference and exits 1 when there is any.
const char* const kCompare = R"PY(
import sys, ezdxf
problems = []
for path in sys.argv[1:]:
    doc = ezdxf.readfile(path)
    auditor = doc.audit()
    problems += ["%s: audit error %s" % (path, e.message) for e in auditor.errors]
    problems += ["%s: audit fix %s" % (path, e.message) for e in auditor.fixes]
    meshes = [e for e in doc.modelspace() if e.dxftype() == "MESH"]
    if len(meshes) != 1:
        problems.append("%s: %d meshes" % (path, len(meshes)))
        continue
    m = meshes[0]
    got = {
        "vertices": [tuple(v) for v in m.vertices],
        "faces": [list(f) for f in m.faces],
        "edges": [tuple(e) for e in m.edges],
        "creases": [float(c) for c in m.creases],
    }
    # Not the level: this reader takes the record's last group 91, an override's marker.
    want = {"vertices": VERTICES, "faces": FACES, "edges": EDGES, "creases": CREASES}
    for name in want:
        if got[name] != want[name]:
            problems.append("%s: %s %r, not %r" % (path, name, got[name], want[name]))
    xdict = m.get_extension_dict()
    colors = [t.value for t in xdict["ADSK_XREC_SUBDVERTEXCOLORS"].tags]
    triples = [tuple(colors[i:i + 3]) for i in range(0, len(colors), 3)]
    if triples != COLORS:
        problems.append("%s: vertex colours %r, not %r" % (path, triples, COLORS))
for p in problems:
    print("problem: " + p)
sys.exit(1 if problems else 0)
)PY";

TEST_F(KvqSubDMeshFile, TheIndependentReaderReadsTheMeshAndAuditsTheFileClean) {
  if (!kvHaveIndependentReader())
    GTEST_SKIP() << "python3-ezdxf is not installed: no independent reader";
  KvTempFolder temp;
  std::vector<std::string> files;
  for (const Format& f :
       {Format{kFileTypeAsciiDxf, KvDb::kDwgAC1027}, Format{kFileTypeAsciiDxf, KvDb::kDwgAC1032},
        Format{kFileTypeBinaryDxf, KvDb::kDwgAC1032}}) {
    const KvSmartPtr<KvMemoryStream> file = saveDrawing(database.get(), f.fileType, f.version);
    ASSERT_NE(file.get(), nullptr);
    files.push_back(temp.path("mesh_" + std::to_string(f.fileType) + "_" +
                              std::to_string(int(f.version)) + ".dxf"));
    std::ofstream(files.back(), std::ios::binary) << contentsOf(file.get());
  }
  const ProgramRun probe = checkWithIndependentReader(files);
  EXPECT_EQ(probe.status, 0) << probe.out << probe.err;
  writeText(temp.path("compare.py"),
            pythonLiterals(*KvDbSubDMesh::cast(meshId.openOrThrow().get())) + kCompare);
  std::vector<std::string> command = {temp.path("compare.py")};
  command.insert(command.end(), files.begin(), files.end());
  const ProgramRun compared = runPythonScript(temp, command);
  EXPECT_EQ(compared.status, 0) << compared.out << compared.err;
}

// The converter program keeps the mesh from DWG to DXF and DWG of later versions and gives
// Release 12 its polyface mesh.
TEST_F(KvqSubDMeshFile, TheConverterKeepsMeshesAndNamesThoseItLeavesOut) {
  KvTempFolder temp;
  const std::string source = temp.path("mesh.dwg");
  {
    const KvSmartPtr<KvMemoryStream> file = saveDrawing(database.get(), 0, KvDb::kDwgAC1032);
    ASSERT_NE(file.get(), nullptr);
    std::ofstream(source, std::ios::binary) << contentsOf(file.get());
  }
  const struct {
    const char* output;
    const char* version;
    size_t meshes;
  } kRuns[] = {{"out.dxf", "acad2018", 1}, {"out.dwg", "acad2013", 1}, {"r12.dxf", "acad12", 0}};
  for (const auto& r : kRuns) {
    SCOPED_TRACE(r.output);
    const std::string output = temp.path(r.output);
    const ProgramRun run =
        runProgram(temp, {"/InFile", source, "/OutFile", output, "/OutVer", r.version});
    ASSERT_EQ(run.status, kExitConverted) << run.out << run.err;
    // Release 12 gets the mesh's explode: the mesh is not left out; the extended records of its
    // vertex data (normals, colours, texture coordinates) have no place there and are named.
    std::string err = run.err;
    for (const char* named : {"warning: Release 12 DXF holds no objects: 3 left out: 3 XRECORD\n",
                              "left out in all: 3 XRECORD\n"})
      if (std::string(r.version) == "acad12" && err.find(named) != std::string::npos)
        err.erase(err.find(named), std::string(named).size());
    EXPECT_EQ(err.find("left out"), std::string::npos) << run.err;
    const std::string bytes = textOf(output);
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    stream->writeBytes(bytes.data(), uint32_t(bytes.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(stream.get());
    ASSERT_NE(loaded.get(), nullptr);
    const std::vector<KvDbObjectId> meshes = modelSpaceEntitiesOf<KvDbSubDMesh>(loaded.get());
    ASSERT_EQ(meshes.size(), r.meshes);
    if (r.meshes) {
      const KvDbSubDMeshPtr read = KvDbSubDMesh::cast(meshes[0].openOrThrow().get());
      expectSameMesh(*KvDbSubDMesh::cast(meshId.openOrThrow().get()), database.get(), *read,
                     loaded.get(), true, 1e-15);
    } else {
      EXPECT_EQ(modelSpaceEntitiesOf<KvDbPolyFaceMesh>(loaded.get()).size(), 1u);
    }
  }
}

}  // namespace

}  // namespace kvqsubdmeshfiletest
