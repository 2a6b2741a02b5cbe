// A geometry and a traits object that write every call they receive, with every argument, as one
// line of text: two call sequences are equal exactly when their logs are.
#ifndef KV_GI_RECORDING_LOG_H
#define KV_GI_RECORDING_LOG_H

#include <cstdint>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "KvGeCircArc3d.h"
#include "KvGeCurve2d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeKnotSequence.h"
#include "KvGeLineSeg2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGiConveyorGeometry.h"
#include "KvGiEdgeData.h"
#include "KvGiFaceData.h"
#include "KvGiMapper.h"
#include "KvGiPolyline.h"
#include "KvGiSubEntityTraits.h"

namespace kvgi_recording_test {

class Line {
 public:
  explicit Line(const char* kind) { s_ << std::setprecision(17) << kind; }
  Line& operator<<(double v) { s_ << ' ' << v; return *this; }
  Line& operator<<(int64_t v) { s_ << ' ' << v; return *this; }
  Line& operator<<(int32_t v) { s_ << ' ' << v; return *this; }
  Line& operator<<(const char* v) { s_ << ' ' << v; return *this; }
  Line& operator<<(const void* v) { s_ << ' ' << (v ? "ptr" : "null"); return *this; }
  Line& operator<<(const KvGePoint3d& p) { return *this << p.x << p.y << p.z; }
  Line& operator<<(const KvGeVector3d& p) { return *this << p.x << p.y << p.z; }
  Line& operator<<(const KvGePoint2d& p) { return *this << p.x << p.y; }
  Line& opt(const KvGeVector3d* v) { return v ? (*this << *v) : (*this << "none"); }
  template <class T>
  Line& array(const T* a, int64_t n) {
    if (!a) return *this << "none";
    for (int64_t i = 0; i < n; ++i) *this << a[i];
    return *this;
  }
  Line& ids(const KvGiObjectId* a, int64_t n) {
    if (!a) return *this << "none";
    for (int64_t i = 0; i < n; ++i) *this << int64_t(reinterpret_cast<intptr_t>(a[i]));
    return *this;
  }
  Line& words(const KvCmEntityColor* a, int64_t n) {
    if (!a) return *this << "none";
    for (int64_t i = 0; i < n; ++i) *this << int64_t(a[i].color());
    return *this;
  }
  std::string str() const { return s_.str(); }

 private:
  std::ostringstream s_;
};

class LogGeometry : public KvGiConveyorGeometry {
 public:
  explicit LogGeometry(std::vector<std::string>& log) : log_(log) {}

  void plineProc(const KvGiPolyline& p, const KvGeMatrix3d* t, uint32_t first,
                 uint32_t end) override {
    Line l("pline");
    const int32_t n = p.vertexCount();
    l << n << (p.isClosedChain() ? 1 : 0) << p.normal() << p.thickness() << p.constantWidth()
      << (p.hasVertexWidths() ? 1 : 0) << (p.hasLinetypeGeneration() ? 1 : 0) << p.elevation();
    for (int32_t i = 0; i < (p.isClosedChain() ? n : n - 1); ++i) {
      KvGePoint2d pt;
      p.point2dAt(i, pt);
      double sw = 0, ew = 0;
      p.widthsAt(i, sw, ew);
      l << int32_t(p.segmentType(i)) << pt << p.bulgeAt(i) << sw << ew;
    }
    l << static_cast<const void*>(t) << int32_t(first) << int32_t(end);
    log_.push_back(l.str());
  }
  void polylineProc(int32_t n, const KvGePoint3d* p, const KvGeVector3d* normal,
                    const KvGeVector3d* extrusion, intptr_t marker) override {
    Line l("polyline");
    l << n;
    l.array(p, n).opt(normal).opt(extrusion) << int64_t(marker);
    log_.push_back(l.str());
  }
  void polygonProc(int32_t n, const KvGePoint3d* p, const KvGeVector3d* normal,
                   const KvGeVector3d* extrusion) override {
    Line l("polygon");
    l << n;
    l.array(p, n).opt(normal).opt(extrusion);
    log_.push_back(l.str());
  }
  void xlineProc(const KvGePoint3d& a, const KvGePoint3d& b) override {
    log_.push_back((Line("xline") << a << b).str());
  }
  void rayProc(const KvGePoint3d& a, const KvGePoint3d& b) override {
    log_.push_back((Line("ray") << a << b).str());
  }
  void meshProc(int32_t rows, int32_t columns, const KvGePoint3d* v, const KvGiEdgeData* e,
                const KvGiFaceData* f, const KvGiVertexData* vd) override {
    Line l("mesh");
    l << rows << columns;
    l.array(v, int64_t(rows) * columns);
    const int64_t edges = rows > 0 && columns > 0 ? int64_t(rows) * (columns - 1) + int64_t(columns) * (rows - 1) : 0;
    edge(l, e, edges);
    face(l, f, rows > 0 && columns > 0 ? int64_t(rows - 1) * (columns - 1) : 0);
    vertex(l, vd, int64_t(rows) * columns);
    log_.push_back(l.str());
  }
  void shellProc(int32_t nv, const KvGePoint3d* v, int32_t nf, const int32_t* f,
                 const KvGiEdgeData* e, const KvGiFaceData* fd,
                 const KvGiVertexData* vd) override {
    Line l("shell");
    l << nv;
    l.array(v, nv) << nf;
    l.array(f, nf);
    int64_t edges = 0, faces = 0;
    counts(nf, f, edges, faces);
    edge(l, e, edges);
    face(l, fd, faces);
    vertex(l, vd, nv);
    log_.push_back(l.str());
  }
  void circle3ptProc(const KvGePoint3d& a, const KvGePoint3d& b, const KvGePoint3d& c,
                     const KvGeVector3d* e) override {
    log_.push_back((Line("circle3pt") << a << b << c).opt(e).str());
  }
  void circleProc(const KvGePoint3d& c, double r, const KvGeVector3d& n,
                  const KvGeVector3d* e) override {
    log_.push_back((Line("circle") << c << r << n).opt(e).str());
  }
  void circleProc2(const KvGePoint3d& c, double r, const KvGeVector3d& n, const KvGeVector3d& s,
                   const KvGeVector3d* e) override {
    log_.push_back((Line("circle2") << c << r << n << s).opt(e).str());
  }
  void circArc3ptProc(const KvGePoint3d& a, const KvGePoint3d& b, const KvGePoint3d& c,
                      int32_t type, const KvGeVector3d* e) override {
    log_.push_back((Line("arc3pt") << a << b << c << type).opt(e).str());
  }
  void circArcProc(const KvGePoint3d& c, double r, const KvGeVector3d& n, const KvGeVector3d& s,
                   double sweep, int32_t type, const KvGeVector3d* e) override {
    log_.push_back((Line("arc") << c << r << n << s << sweep << type).opt(e).str());
  }
  void ellipArcProc(const KvGeEllipArc3d& arc, const KvGePoint3d* ends, int32_t type,
                    const KvGeVector3d* e) override {
    Line l("ellipse");
    l << arc.center() << arc.majorAxis() * arc.majorRadius() << arc.minorAxis() * arc.minorRadius()
      << arc.startAng() << arc.endAng();
    l.array(ends, 2) << type;
    l.opt(e);
    log_.push_back(l.str());
  }
  void nurbsProc(const KvGeNurbCurve3d& c) override {
    int32_t degree = 0;
    bool rational = false, periodic = false;
    KvGeKnotSequence knots;
    KvArray<KvGePoint3d> points;
    KvArray<double> weights;
    c.getDefinition(degree, rational, periodic, knots, points, weights);
    Line l("nurbs");
    l << degree << int32_t(periodic);
    for (int32_t i = 0; i < knots.length(); ++i) l << knots[i];
    l.array(points.data(), points.length());
    l.array(weights.data(), weights.length());
    log_.push_back(l.str());
  }
  void textProc(const KvGePoint3d& p, const KvGeVector3d& u, const KvGeVector3d& v,
                const KvChar* s, int32_t n, bool raw, const KvGiTextStyle* style,
                const KvGeVector3d* e) override {
    log_.push_back(text("text", p, u, v, s, n, raw, style).opt(e).str());
  }
  void textProc2(const KvGePoint3d& p, const KvGeVector3d& u, const KvGeVector3d& v,
                 const KvChar* s, int32_t n, bool raw, const KvGiTextStyle* style,
                 const KvGeVector3d* e, const KvGePoint3d* extents) override {
    Line l = text("text2", p, u, v, s, n, raw, style);
    l.opt(e).array(extents, 2);
    log_.push_back(l.str());
  }
  void shapeProc(const KvGePoint3d& p, const KvGeVector3d& u, const KvGeVector3d& v,
                 int32_t number, const KvGiTextStyle* style, const KvGeVector3d* e) override {
    log_.push_back((Line("shape") << p << u << v << number << address(style)).opt(e).str());
  }
  void rasterImageProc(const KvGePoint3d& o, const KvGeVector3d& u, const KvGeVector3d& v,
                       const KvGiRasterImage* image, int32_t n, const KvGePoint2d* b, bool t,
                       double brightness, double contrast, double fade) override {
    Line l("raster");
    l << o << u << v << address(image) << n;
    l.array(b, n) << int32_t(t) << brightness << contrast << fade;
    log_.push_back(l.str());
  }
  void metafileProc(const KvGePoint3d& o, const KvGeVector3d& u, const KvGeVector3d& v,
                    const KvGiMetafile* m, bool a, bool b) override {
    log_.push_back((Line("metafile") << o << u << v << address(m) << int32_t(a) << int32_t(b)).str());
  }
  void xlineProc2(const KvGePoint3d& b, const KvGeVector3d& d) override {
    log_.push_back((Line("xline2") << b << d).str());
  }
  void rayProc2(const KvGePoint3d& b, const KvGeVector3d& d) override {
    log_.push_back((Line("ray2") << b << d).str());
  }
  void extentsProc(const KvGePoint3d* c, bool t) override {
    Line l("extents");
    l.array(c, 2) << int32_t(t);
    log_.push_back(l.str());
  }
  void ttfPolyDrawProc(int32_t nv, const KvGePoint3d* v, int32_t nf, const int32_t* f,
                       const uint8_t* types, const KvGiFaceData* fd) override {
    Line l("ttf");
    l << nv;
    l.array(v, nv) << nf;
    l.array(f, nf);
    for (int32_t i = 0; i < nv; ++i) l << int32_t(types[i]);
    int64_t edges = 0, faces = 0;
    counts(nf, f, edges, faces);
    face(l, fd, faces);
    log_.push_back(l.str());
  }
  void polypointProc(int32_t n, const KvGePoint3d* p, const KvCmEntityColor* c,
                     const KvCmTransparency* t, const KvGeVector3d* normals,
                     const KvGeVector3d* extrusions, const intptr_t* markers,
                     int32_t size) override {
    Line l("polypoint");
    l << n << size;
    l.array(p, n).words(c, n);
    if (t) {
      for (int32_t i = 0; i < n; ++i) l << int64_t(t[i].serializeOut());
    } else {
      l << "none";
    }
    l.array(normals, n).array(extrusions, n);
    if (markers) {
      for (int32_t i = 0; i < n; ++i) l << int64_t(markers[i]);
    } else {
      l << "none";
    }
    log_.push_back(l.str());
  }
  void rowOfDotsProc(int32_t n, const KvGePoint3d& s, const KvGeVector3d& step) override {
    log_.push_back((Line("dots") << n << s << step).str());
  }
  void pointCloudProc(const KvGiPointCloud&, const KvGiPointCloudFilter*) override {
    log_.push_back("cloud");
  }
  void edgeProc(const KvArray<KvGeCurve2d*>& curves, const KvGeMatrix3d* t) override {
    Line l("edge");
    l << int32_t(curves.length());
    for (int32_t i = 0; i < curves.length(); ++i) l << address(curves[i]);
    l << static_cast<const void*>(t);
    if (t) l.array(&t->entry[0][0], 16);
    log_.push_back(l.str());
  }

  static int64_t address(const void* p) { return int64_t(reinterpret_cast<intptr_t>(p)); }

 private:
  static void counts(int32_t nf, const int32_t* f, int64_t& edges, int64_t& faces) {
    edges = faces = 0;
    for (int32_t i = 0; f && i < nf;) {
      const int32_t n = f[i];
      edges += n < 0 ? -n : n;
      faces += n > 0;
      i += (n < 0 ? -n : n) + 1;
    }
  }
  static void edge(Line& l, const KvGiEdgeData* e, int64_t n) {
    if (!e) {
      l << "noedges";
      return;
    }
    l.array(e->colors(), n).words(e->trueColors(), n).ids(e->layers(), n).ids(e->linetypes(), n);
    if (e->selectionMarkers()) {
      for (int64_t i = 0; i < n; ++i) l << int64_t(e->selectionMarkers()[i]);
    } else {
      l << "none";
    }
    l.array(e->visibility(), n);
  }
  static void face(Line& l, const KvGiFaceData* f, int64_t n) {
    if (!f) {
      l << "nofaces";
      return;
    }
    l.array(f->colors, n).words(f->trueColors, n).ids(f->layers, n);
    if (f->selectionMarkers) {
      for (int64_t i = 0; i < n; ++i) l << int64_t(f->selectionMarkers[i]);
    } else {
      l << "none";
    }
    l.array(f->normals, n).array(f->visibility, n).ids(f->materials, n);
    if (f->mappers) {
      for (int64_t i = 0; i < n; ++i) {
        const KvGiMapper& m = f->mappers[i];
        l << m.projection << m.uTiling << m.vTiling << m.autoTransform;
        l.array(&m.transform.entry[0][0], 16);
      }
    } else {
      l << "none";
    }
    if (f->transparencies) {
      for (int64_t i = 0; i < n; ++i) l << int64_t(f->transparencies[i].serializeOut());
    } else {
      l << "none";
    }
    l.array(f->fillOrigins, n);
    if (f->fillDirections) {
      for (int64_t i = 0; i < n; ++i) l << f->fillDirections[i].x << f->fillDirections[i].y;
    } else {
      l << "none";
    }
  }
  static void vertex(Line& l, const KvGiVertexData* v, int64_t n) {
    if (!v) {
      l << "novertices";
      return;
    }
    l << v->orientation;
    l.array(v->normals, n).words(v->trueColors, n).array(v->mappingCoords, n);
  }
  static Line text(const char* kind, const KvGePoint3d& p, const KvGeVector3d& u,
                   const KvGeVector3d& v, const KvChar* s, int32_t n, bool raw,
                   const KvGiTextStyle* style) {
    Line l(kind);
    l << p << u << v << n;
    std::string chars;
    for (int32_t i = 0; n < 0 ? s[i] != 0 : i < n; ++i) chars += char(s[i]);
    l << chars.c_str() << int32_t(raw) << address(style);
    return l;
  }

  std::vector<std::string>& log_;
};

// Every setter logged; the getters answer what was last set.
class LogTraits : public KvStaticRxObject<KvGiSubEntityTraits> {
 public:
  explicit LogTraits(std::vector<std::string>& log) : log_(log) {}

  void assignColorIndex(int16_t i) override { add(Line("colorIndex") << i); data.trueColor.assignColorIndex(i); }
  void assignTrueColor(const KvCmEntityColor& c) override { add(Line("trueColor") << int64_t(c.color())); data.trueColor = c; }
  void assignLayer(KvGiObjectId id) override { add(Line("layer") << LogGeometry::address(id)); data.layer = id; }
  void assignLineType(KvGiObjectId id) override { add(Line("linetype") << LogGeometry::address(id)); data.lineType = id; }
  void assignSelectionMarker(intptr_t m) override { add(Line("marker") << int64_t(m)); }
  void assignFillType(int32_t t) override { add(Line("fillType") << t); data.fillType = t; }
  void assignFillPlane(const KvGeVector3d* n) override { add(Line("fillPlane").opt(n)); }
  void assignLineWeight(int32_t w) override { add(Line("lineweight") << w); data.lineWeight = w; }
  void assignLineTypeScale(double s) override { add(Line("ltscale") << s); data.lineTypeScale = s; }
  void assignThickness(double t) override { add(Line("thickness") << t); data.thickness = t; }
  void assignPlotStyle(int32_t t, KvGiObjectId id) override { add(Line("plotStyle") << t << LogGeometry::address(id)); }
  void assignMaterial(KvGiObjectId id) override { add(Line("material") << LogGeometry::address(id)); }
  void assignMapper(const KvGiMapper* m) override {
    Line l("mapper");
    if (m) {
      l << m->projection << m->uTiling << m->vTiling << m->autoTransform;
      l.array(&m->transform.entry[0][0], 16);
    } else {
      l << "none";
    }
    add(l);
  }
  void assignVisualStyle(KvGiObjectId id) override { add(Line("visualStyle") << LogGeometry::address(id)); }
  void assignTransparency(const KvCmTransparency& t) override { add(Line("transparency") << int64_t(t.serializeOut())); }
  void assignDrawFlags(uint32_t f) override { add(Line("drawFlags") << int64_t(f)); }
  void assignLockFlags(uint32_t f) override { add(Line("lockFlags") << int64_t(f)); }
  void assignSelectionGeom(bool on) override { add(Line("selectionGeom") << int32_t(on)); }
  void assignShadowFlags(uint32_t f) override { add(Line("shadowFlags") << int64_t(f)); }
  void assignSectionable(bool on) override { add(Line("sectionable") << int32_t(on)); }
  void assignSelectionFlags(uint8_t f) override { add(Line("selectionFlags") << int32_t(f)); }
  void assignSecondaryTrueColor(const KvCmEntityColor& c) override { add(Line("secondaryColor") << int64_t(c.color())); }
  void assignLineStyleModifiers(const KvGiDgLinetypeModifiers* m) override {
    Line l("modifiers");
    if (m) l << int64_t(m->flags) << m->dashScale << m->gapScale << m->startWidth << m->endWidth << m->shift;
    else l << "none";
    add(l);
  }
  void assignFill(KvGiFill* f) override { add(Line("fill") << LogGeometry::address(f)); }
  void assignAuxData(KvRxObject* d) override { add(Line("aux") << LogGeometry::address(d)); }

  int16_t getColorIndex() const override { return data.trueColor.indexValue(); }
  KvCmEntityColor getTrueColor() const override { return data.trueColor; }
  KvGiObjectId getLayer() const override { return data.layer; }
  KvGiObjectId getLineType() const override { return data.lineType; }
  int32_t getFillType() const override { return data.fillType; }
  int32_t getLineWeight() const override { return data.lineWeight; }
  double getLineTypeScale() const override { return data.lineTypeScale; }
  double getThickness() const override { return data.thickness; }
  int32_t getPlotStyleType() const override { return 0; }
  KvGiObjectId getPlotStyleId() const override { return nullptr; }
  KvGiObjectId getMaterial() const override { return nullptr; }
  const KvGiMapper* getMapper() const override { return nullptr; }

  KvGiSubEntityTraitsData data;

 private:
  void add(const Line& l) { log_.push_back(l.str()); }
  std::vector<std::string>& log_;
};

}  // namespace kvgi_recording_test

#endif  // KV_GI_RECORDING_LOG_H
