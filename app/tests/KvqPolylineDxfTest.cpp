// POLYLINE records of every kind (2D with bulges and widths, 3D, polygon mesh, polyface mesh)
// made by the engine and saved as Release 12, 2000 and 2018 DXF, converted by the program from
// each into Release 12, 14, 2000 and 2018 DXF and read by the independent library: every
// polyline must come back with its kind, flags and vertices, and the independent audit must find
// nothing. The simple 2D polylines of the Release 12 source are read as lightweight polylines, so
// there they must come back with the same drawing in whichever form the target holds.

#include <gtest/gtest.h>

#include <iostream>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "KvAppTestSupport.h"
#include "KvCmColor.h"
#include "KvDb2dPolyline.h"
#include "KvDb2dVertex.h"
#include "KvDb3dPolyline.h"
#include "KvDb3dPolylineVertex.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbEngineTest.h"
#include "KvDbFileType.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbObjectIterator.h"
#include "KvDbPolyFaceMesh.h"
#include "KvDbPolygonMesh.h"
#include "KvDbSymbolTable.h"
#include "KvTestPaths.h"
#include "KvqCommandLine.h"
#include "KvqProgramRun.h"

namespace kvqpolylinedxftest {

namespace {

class KvqPolylineDxf : public KvDbDrawingEngineTest<> {
 protected:
  KvDbObjectId addTo(KvDbObjectId space, KvDbEntity* entity) {
    return openAs<KvDbBlockTableRecord>(space)->addEntity(entity);
  }
  static KvDb2dPolylinePtr flatPolyline(std::initializer_list<KvGePoint3d> points) {
    const KvDb2dPolylinePtr p = KvDb2dPolyline::createInstance();
    for (const KvGePoint3d& at : points) {
      const KvDb2dVertexPtr v = KvDb2dVertex::createInstance();
      v->putPosition(at);
      p->appendVertex(v.get());
    }
    return p;
  }
  static KvDb2dVertexPtr vertexOf(KvDb2dPolyline* p, int index) {
    KvDbObjectIteratorPtr it = p->vertexIterator();
    for (int i = 0; i < index; ++i)
      it->step();
    return KvDb2dVertex::cast(it->entity(KvDb::openForWriting).get());
  }

  // A closed 2D polyline on its own layer with an elevation, default widths, a bulge and a
  // vertex of its own widths; an open one facing down with a full bulge; a closed 3D polyline; a
  // polygon mesh closed in N; a polyface mesh of a quadrilateral and a triangle; and a block
  // holding a 2D polyline, inserted once.
  void makeFixture() {
    const KvSmartPtr<KvDbLayerTableRecord> layer = KvDbLayerTableRecord::createInstance();
    layer->putName(KvString(u"OUTLINE"));
    KvCmColor green;
    green.setIndexColor(3);
    layer->putColor(green);
    const KvDbObjectId outline =
        openAs<KvDbSymbolTable>(database->layerTableId())->addRecord(layer.get());
    const KvDbObjectId model = database->modelSpaceBlockId();

    const KvDb2dPolylinePtr p = flatPolyline({{0, 0, 0}, {4, 0, 0}, {4, 3, 0}, {0, 3, 0}});
    p->makeClosed();
    p->putElevation(1.5);
    p->putDefaultStartWidth(0.25);
    p->putDefaultEndWidth(0.5);
    const KvDbObjectId pId = addTo(model, p.get());
    openAs<KvDbEntity>(pId)->putLayerId(outline);
    {
      const KvSmartPtr<KvDb2dPolyline> open = openAs<KvDb2dPolyline>(pId);
      vertexOf(open.get(), 1)->putBulge(0.5);
      const KvDb2dVertexPtr wide = vertexOf(open.get(), 2);
      wide->putStartWidth(1.0);
      wide->putEndWidth(2.0);
    }

    const KvDb2dPolylinePtr q = flatPolyline({{1, 1, 0}, {2, 2, 0}, {3, 1, 0}});
    q->putNormal(KvGeVector3d(0, 0, -1));
    q->putColorIndex(4);
    const KvDbObjectId qId = addTo(model, q.get());
    vertexOf(openAs<KvDb2dPolyline>(qId).get(), 0)->putBulge(-1.0);

    const KvDb3dPolylinePtr spatial = KvDb3dPolyline::createInstance();
    for (const KvGePoint3d& at : {KvGePoint3d(0, 0, 0), KvGePoint3d(1, 2, 3),
                                  KvGePoint3d(-2, 5, 1.25)}) {
      const KvDb3dPolylineVertexPtr v = KvDb3dPolylineVertex::createInstance();
      v->putPosition(at);
      spatial->appendVertex(v.get());
    }
    spatial->makeClosed();
    addTo(model, spatial.get());

    const KvDbPolygonMeshPtr mesh = KvDbPolygonMesh::createInstance();
    mesh->putMVertexCount(3);
    mesh->putNVertexCount(2);
    mesh->makeNClosed();
    for (int m = 0; m < 3; ++m) {
      for (int n = 0; n < 2; ++n) {
        const KvDbPolygonMeshVertexPtr v = KvDbPolygonMeshVertex::createInstance();
        v->putPosition(KvGePoint3d(m, n, 0.25 * (m + n)));
        mesh->appendVertex(v.get());
      }
    }
    addTo(model, mesh.get());

    const KvDbPolyFaceMeshPtr faces = KvDbPolyFaceMesh::createInstance();
    for (const KvGePoint3d& at : {KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0),
                                  KvGePoint3d(1, 1, 0), KvGePoint3d(0, 1, 0),
                                  KvGePoint3d(0.5, 0.5, 1)}) {
      const KvDbPolyFaceMeshVertexPtr v = KvDbPolyFaceMeshVertex::createInstance();
      v->putPosition(at);
      faces->appendVertex(v.get());
    }
    for (const std::array<int16_t, 4>& corners :
         {std::array<int16_t, 4>{1, 2, 3, 4}, std::array<int16_t, 4>{1, 2, 5, 0}}) {
      const KvDbFaceRecordPtr f = KvDbFaceRecord::createInstance();
      for (int c = 0; c < 4; ++c)
        f->putVertexAt(c, corners[size_t(c)]);
      faces->appendFaceRecord(f.get());
    }
    addTo(model, faces.get());

    const KvDbBlockTableRecordPtr frame = KvDbBlockTableRecord::createInstance();
    frame->putName(KvString(u"FRAME"));
    const KvDbObjectId frameId =
        openAs<KvDbSymbolTable>(database->blockTableId())->addRecord(frame.get());
    const KvDb2dPolylinePtr inner = flatPolyline({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    inner->makeClosed();
    addTo(frameId, inner.get());
    const KvDbBlockReferencePtr reference = KvDbBlockReference::createInstance();
    reference->putBlockRecordId(frameId);
    reference->putPosition(KvGePoint3d(10, 10, 0));
    addTo(model, reference.get());
  }
};

// argv: the probe, then lines "source|output". Prints one line per difference; exit 1 on any.
const char* const kCompare = R"PY(
import importlib.util, math, sys, ezdxf
spec = importlib.util.spec_from_file_location("kv_dxf_probe", sys.argv[1])
probe = importlib.util.module_from_spec(spec)
spec.loader.exec_module(probe)

def r(v):
    return round(float(v), 9)

def flat(e):
    # A 2D polyline's drawing, in the form a lightweight polyline holds it as well: each vertex's
    # own widths, else the polyline's defaults.
    d = e.dxf
    if e.dxftype() == "LWPOLYLINE":
        vertices = [([r(x), r(y)], r(b), r(s), r(t)) for x, y, s, t, b in e.get_points("xysetb")]
        return (d.flags & 1, d.get("color", 256), d.layer.upper(),
                [r(c) for c in d.get("extrusion", (0, 0, 1))], r(d.get("elevation", 0)), vertices)
    start, end = d.get("default_start_width", 0), d.get("default_end_width", 0)
    vertices = []
    for v in e.vertices:
        x = v.dxf
        s, t = x.get("start_width", -1), x.get("end_width", -1)
        vertices.append(([r(c) for c in list(x.location)[:2]], r(x.get("bulge", 0)),
                         r(s if s >= 0 else start), r(t if t >= 0 else end)))
    return (d.flags & 1, d.get("color", 256), d.layer.upper(),
            [r(c) for c in d.get("extrusion", (0, 0, 1))], r(d.elevation[2]), vertices)

def polylines(path, names=None):
    doc = ezdxf.readfile(path)
    found = []
    spaces = [doc.modelspace()] + [b for b in doc.blocks if not b.name.startswith("*")]
    for space in spaces:
        # Blocks the output has of its own (arrowheads) are not the source's.
        if names is not None and space.name.upper() not in names:
            continue
        for e in space:
            if e.dxftype() == "LWPOLYLINE":
                found.append((None, flat(e)))
                continue
            if e.dxftype() != "POLYLINE":
                continue
            d = e.dxf
            vertices = []
            for v in e.vertices:
                x = v.dxf
                if e.get_mode() == "AcDbPolyFaceMesh" and x.flags & 128 and not x.flags & 64:
                    vertices.append(("face", [x.get(k, 0) for k in ("vtx0", "vtx1", "vtx2", "vtx3")]))
                    continue
                # A 2D vertex lies at its polyline's elevation, which its Z is written as.
                at = list(x.location)[:2] if e.get_mode() == "AcDb2dPolyline" else list(x.location)
                vertices.append(([r(c) for c in at], r(x.get("bulge", 0)),
                                 r(x.get("start_width", -1)), r(x.get("end_width", -1)), x.flags))
            found.append(((e.get_mode(), d.flags, d.get("color", 256), d.layer.upper(),
                           [r(c) for c in d.get("extrusion", (0, 0, 1))],
                           r(d.elevation[2]), r(d.get("default_start_width", 0)),
                           r(d.get("default_end_width", 0)), d.get("m_count", 0), d.get("n_count", 0),
                           vertices),
                          flat(e) if e.get_mode() == "AcDb2dPolyline" else None))
    return found

problems = []
for line in open(sys.argv[2]).read().splitlines():
    source, output = line.split("|")
    out = probe.probe(output)
    for e in probe.findings(out):
        problems.append("%s: audit: %s" % (output, e))
    source_doc = ezdxf.readfile(source)
    names = set([source_doc.modelspace().name.upper()] + [b.name.upper() for b in source_doc.blocks])
    want, got = polylines(source), polylines(output, names)
    # A Release 12 source's simple 2D polylines are read as lightweight ones: the output holds
    # their drawing, in whichever form its version has.
    converted = source.endswith("_R12.dxf")
    if len(want) != len(got):
        problems.append("%s: %d polylines, read back %d" % (output, len(want), len(got)))
    for i, (w, g) in enumerate(zip(want, got)):
        same = w[0] is not None and w[0] == g[0]
        if not same and not (converted and w[1] is not None and w[1] == g[1]):
            problems.append("%s: polyline %d\n  wrote %r\n  read  %r" % (output, i, w, g))
for p in problems:
    print("problem: " + p)
sys.exit(1 if problems else 0)
)PY";

}  // namespace

TEST_F(KvqPolylineDxf, EveryPolylineKindSurvivesEveryDxfVersion) {
  if (!kvHaveIndependentReader())
    GTEST_SKIP() << "python3-ezdxf is not installed: no independent DXF reader";
  makeFixture();
  KvTempFolder temp;
  const std::pair<const char*, KvDb::DwgVersion> versions[] = {
      {"R12", KvDb::kDwgAC1009}, {"R2000", KvDb::kDwgAC1015}, {"R2018", KvDb::kDwgAC1032}};
  std::vector<const char*> sources;
  for (const auto& [name, version] : versions) {
    ASSERT_TRUE(saveDrawingFile(database.get(), temp.path(std::string("src_") + name + ".dxf"),
                                kFileTypeAsciiDxf, version));
    sources.push_back(name);
  }
  std::string manifest;
  for (const char* s : sources) {
    const std::string source = temp.path(std::string("src_") + s + ".dxf");
    for (const char* target : {"acad12", "acad14", "acad2000", "acad2018"}) {
      for (const bool binary : {false, true}) {
        // Binary files share the groups' code; two versions of them are enough.
        if (binary && std::string(target) != "acad12" && std::string(target) != "acad2018")
          continue;
        const std::string output =
            temp.path(std::string("out/") + s + "_" + target + (binary ? "_bin" : "") + ".dxf");
        std::vector<std::string> args = {"/InFile", source, "/OutFile", output, "/OutVer", target};
        if (binary) args.push_back("/BinDXF");
        const ProgramRun run = runProgram(temp, args);
        ASSERT_EQ(run.status, kExitConverted) << s << " -> " << target << "\n"
                                              << run.out << run.err;
        EXPECT_FALSE(neededRecovery(run.err)) << s << " -> " << target << " needed the recovery:\n"
                                              << run.err;
        manifest += source + "|" + output + "\n";
      }
    }
  }
  writeText(temp.path("manifest.txt"), manifest);
  writeText(temp.path("compare.py"), kCompare);
  const ProgramRun compared = runPythonScript(temp, {temp.path("compare.py"), kvDxfProbePath(), temp.path("manifest.txt")});
  std::cout << compared.out;
  EXPECT_EQ(compared.status, 0) << compared.out << compared.err;
}

}  // namespace kvqpolylinedxftest
