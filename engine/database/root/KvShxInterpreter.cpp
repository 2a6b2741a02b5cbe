// The SHX byte-code interpreter: one character's shape into polylines, arcs and circles, its
// advance and its extents; the glyph cache; and the character drawing operations of SHX fonts.
#include <algorithm>
#include <cmath>
#include <mutex>

#include "KvError.h"
#include "KvFont.h"
#include "KvGeVector3d.h"
#include "KvGiCommonDraw.h"
#include "KvGiConveyorGeometry.h"
#include "KvGiGeometry.h"
#include "KvRaise.h"
#include "KvShxFont.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
constexpr double kScaleTolerance = 1e-10;
constexpr double kPointTolerance = 1e-10;
// A shape and at most three nested subshapes run.
constexpr int kDeepestSubshape = 3;
// Subshapes may repeat: a shape of a few bytes that calls itself through three levels of
// subshapes runs far more commands than it holds. No real character comes near this many; a
// damaged one stops here instead of drawing for minutes.
constexpr int64_t kMostCommandsPerGlyph = 1 << 16;
// The regeneration kind of passes that only collect extents.
constexpr int32_t kExtentsRegen = 7;

// Directions of the vector bytes' low nibble.
constexpr double kVectorX[16] = {1, 1, 1, 0.5, 0, -0.5, -1, -1, -1, -1, -1, -0.5, 0, 0.5, 1, 1};
constexpr double kVectorY[16] = {0, 0.5, 1, 1, 1, 1, 1, 0.5, 0, -0.5, -1, -1, -1, -1, -1, -0.5};

bool unitScale(double sx, double sy) {
  return std::fabs(sx - 1.0) <= kScaleTolerance && std::fabs(sy - 1.0) <= kScaleTolerance;
}

bool samePoint(const KvGePoint2d& a, const KvGePoint2d& b) {
  return std::fabs(a.x - b.x) <= kPointTolerance && std::fabs(a.y - b.y) <= kPointTolerance;
}

// A run that must stop: more commands than a glyph may run.
struct CommandBudgetSpent {};

}  // namespace

void KvShxGlyph::clear() {
  cacheable = false;
  advance = extentsMin = extentsMax = KvGePoint2d();
  points.clear();
  counts.clear();
  arcs.clear();
  circles.clear();
}

// One glyph request (and one per subshape taken from a companion font). Geometry goes into the
// glyph when one is given; the extents always accumulate.
class KvShxInterpreter {
 public:
  KvShxInterpreter(const KvShxFont& font, const KvCharacterParams& params, KvShxGlyph* output,
                   std::deque<KvGePoint2d>& stack, int64_t& commands)
      : font_(font),
        data_(font.data_),
        kind_(font.kind_),
        params_(params),
        output_(output),
        stack_(stack),
        commands_(commands) {
    penUpCounts_ = (params.flags & KvCharacterParams::kMeasureOnly) != 0;
  }

  // eOk, or eKeyNotFound for a missing code or nesting too deep. Byte code beyond the data
  // raises eInvalidIndex.
  KvResult run(uint16_t code, KvGePoint2d& end, bool forceSkip);

  double scaleX = 1.0;
  double scaleY = 1.0;
  KvGePoint2d position;
  bool drawn = false;
  KvGePoint2d extMin{1e50, 1e50};
  KvGePoint2d extMax{-1e50, -1e50};
  int depth = 0;

 private:
  uint8_t byteAt(size_t at) const {
    if (at >= data_.size()) kvThrowError(eInvalidIndex);
    return data_[at];
  }
  int8_t signedAt(size_t at) const { return int8_t(byteAt(at)); }

  void addExtents(const KvGePoint2d& p) {
    extMin.x = std::min(extMin.x, p.x);
    extMin.y = std::min(extMin.y, p.y);
    extMax.x = std::max(extMax.x, p.x);
    extMax.y = std::max(extMax.y, p.y);
  }
  bool counts() const { return pen_ || penUpCounts_; }
  void beginPolyline() {
    if (counts()) addExtents(position);
    flush();
    polyline_.clear();
    polyline_.emplace_back(position, 0.0);
  }
  void lineTo(const KvGePoint2d& p) {
    if (!counts()) return;
    addExtents(p);
    polyline_.emplace_back(p, 0.0);
  }
  void flush();
  void emitArc(const KvGePoint2d& centre, double start, double end, double radius);
  void octantArc(uint8_t startOffset, uint8_t endOffset, uint32_t radius, int8_t spec);
  void bulgeArc(int8_t dx, int8_t dy, int8_t bulge);
  KvResult subshape(size_t& at, bool forceSkip);
  KvResult runSubshape(uint16_t number, bool forceSkip);
  // Past the command at `at` and its operands, and past every command that a code 14 before it
  // steps over: iterative, so that a run of 14s cannot exhaust the stack.
  void stepOver(size_t& at) const;

  const KvShxFont& font_;
  const std::vector<uint8_t>& data_;
  uint32_t kind_;
  const KvCharacterParams& params_;
  KvShxGlyph* output_;
  std::deque<KvGePoint2d>& stack_;
  int64_t& commands_;
  bool penUpCounts_ = false;
  bool pen_ = true;
  int dots_ = 0;
  std::vector<KvGePoint3d> polyline_;
};

void KvShxInterpreter::flush() {
  if (polyline_.size() >= 2) {
    drawn = true;
    if (output_) {
      std::vector<KvGePoint3d>& points = output_->points;
      const KvGePoint3d& last = points.empty() ? polyline_.front() : points.back();
      if (!points.empty() && samePoint(KvGePoint2d(last.x, last.y),
                                       KvGePoint2d(polyline_[0].x, polyline_[0].y))) {
        points.insert(points.end(), polyline_.begin() + 1, polyline_.end());
        output_->counts.back() += int32_t(polyline_.size() - 1);
      } else {
        points.insert(points.end(), polyline_.begin(), polyline_.end());
        output_->counts.push_back(int32_t(polyline_.size()));
      }
    }
  }
  polyline_.clear();
}

void KvShxInterpreter::emitArc(const KvGePoint2d& centre, double start, double end,
                               double radius) {
  const auto at = [&](double angle) {
    return KvGePoint2d(centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle));
  };
  addExtents(at(start));
  addExtents(at(end));
  // The quadrant points the arc passes.
  for (double q = std::ceil(start / (kPi / 2)) * (kPi / 2); q < end; q += kPi / 2) addExtents(at(q));
  flush();
  drawn = true;
  if (!output_) return;
  if (std::fabs(end - start - kTwoPi) <= kScaleTolerance)
    output_->circles.push_back({centre, radius});
  else
    output_->arcs.push_back({at(start), at(start + (end - start) / 2), at(end)});
}

void KvShxInterpreter::octantArc(uint8_t startOffset, uint8_t endOffset, uint32_t radius,
                                 int8_t spec) {
  const bool clockwise = spec < 0;
  const int value = clockwise ? (-int(spec)) & 0x7F : int(spec);
  const int first = value >> 4;
  int count = value & 0xF;
  if (count == 0) count = 8;
  if (endOffset != 0) --count;
  double start, end;
  if (!clockwise) {
    int last = first + count;
    if (last >= 8) last -= 8;
    start = (first + startOffset / 256.0) * kPi / 4;
    end = (last + endOffset / 256.0) * kPi / 4;
  } else {
    int last = first - count;
    if (last < 0) last += 8;
    start = (first - startOffset / 256.0) * kPi / 4;
    end = (last - endOffset / 256.0) * kPi / 4;
  }
  const double r = double(radius);
  const KvGePoint2d centre(position.x - r * scaleX * std::cos(start),
                           position.y - r * scaleY * std::sin(start));
  double from = clockwise ? end : start;
  double to = clockwise ? start : end;
  if (from >= to) to += kTwoPi;
  const bool pen = pen_;
  pen_ = true;
  emitArc(centre, from, to, r * scaleX);
  pen_ = pen;
  position = KvGePoint2d(centre.x + r * scaleX * std::cos(end), centre.y + r * scaleY * std::sin(end));
  beginPolyline();
}

void KvShxInterpreter::bulgeArc(int8_t dx, int8_t dy, int8_t bulge) {
  const KvGePoint2d p0 = position;
  const KvGePoint2d p1(p0.x + dx * scaleX, p0.y + dy * scaleY);
  const bool pen = pen_;
  pen_ = true;
  const double cx = p1.x - p0.x;
  const double cy = p1.y - p0.y;
  const double chord = std::hypot(cx, cy);
  if (bulge == 0 || chord <= kPointTolerance) {
    beginPolyline();
    position = p1;
    lineTo(p1);
  } else {
    // The arc's middle lies h from the chord's middle, right of p0 -> p1 for a positive bulge;
    // the centre is on the line through both at the distance that makes the radius equal.
    const double h = chord * bulge / 254.0;
    const double half = chord / 2;
    const double radius = (half * half + h * h) / (2 * std::fabs(h));
    // Signed distance of the centre from the chord's middle along the right normal.
    const double along = h > 0 ? h - radius : h + radius;
    const double nx = cy / chord;
    const double ny = -cx / chord;
    const KvGePoint2d centre((p0.x + p1.x) / 2 + along * nx, (p0.y + p1.y) / 2 + along * ny);
    const double a0 = std::atan2(p0.y - centre.y, p0.x - centre.x);
    const double a1 = std::atan2(p1.y - centre.y, p1.x - centre.x);
    double from = bulge > 0 ? a0 : a1;
    double to = bulge > 0 ? a1 : a0;
    if (from < 0) from += kTwoPi, to += kTwoPi;
    while (to <= from) to += kTwoPi;
    emitArc(centre, from, to, radius);
    position = p1;
    beginPolyline();
  }
  pen_ = pen;
}

void KvShxInterpreter::stepOver(size_t& at) const {
  for (;;) {
    const uint8_t command = byteAt(at++);
    switch (command) {
      case 3:
      case 4:
        at += 1;
        break;
      case 7:
        at += (kind_ & KvFontKind::kUnicodeFont) ? 2 : 1;
        break;
      case 8:
      case 10:
        at += 2;
        break;
      case 9:
        while (byteAt(at) != 0 || byteAt(at + 1) != 0) at += 2;
        at += 2;
        break;
      case 11:
        at += 5;
        break;
      case 12:
        at += 3;
        break;
      case 13:
        while (byteAt(at) != 0 || byteAt(at + 1) != 0) at += 3;
        at += 2;
        break;
      case 14:
        continue;  // the 14 steps over the command after it as well
      default:
        break;
    }
    return;
  }
}

KvResult KvShxInterpreter::runSubshape(uint16_t number, bool forceSkip) {
  const KvShxBigFont* big =
      (kind_ & KvFontKind::kBigFont) ? dynamic_cast<const KvShxBigFont*>(&font_) : nullptr;
  KvSmartPtr<KvFont> companion = big ? big->companionFont() : KvSmartPtr<KvFont>();
  const KvShxFont* other = dynamic_cast<const KvShxFont*>(companion.get());
  if (!big || font_.hasCharacter(number) || !other || other == &font_) {
    KvGePoint2d end;
    return run(number, end, forceSkip);
  }
  // The big font lends the subshape from its text style's main font, scaled to its own height.
  flush();
  KvShxInterpreter lent(*other, params_, output_, stack_, commands_);
  lent.penUpCounts_ = penUpCounts_;
  lent.position = position;
  lent.depth = depth;
  const double ownAbove = font_.above() != 0.0 ? font_.above() : 1.0;
  const double otherAbove = other->above() != 0.0 ? other->above() : 1.0;
  lent.scaleX = scaleX * ownAbove / otherAbove;
  lent.scaleY = scaleY * ownAbove / otherAbove;
  KvGePoint2d end;
  const KvResult result = lent.run(number, end, forceSkip);
  if (lent.drawn) {
    drawn = true;
    addExtents(lent.extMin);
    addExtents(lent.extMax);
  }
  position = end;
  return result;
}

KvResult KvShxInterpreter::subshape(size_t& at, bool forceSkip) {
  (void)forceSkip;
  if (!(kind_ & KvFontKind::kBigFont)) {
    uint16_t number = byteAt(at++);
    if (kind_ & KvFontKind::kUnicodeFont) number = uint16_t((number << 8) | byteAt(at++));
    return runSubshape(number, true);
  }
  const uint8_t first = byteAt(at++);
  if (first != 0) return runSubshape(first, false);
  // The extended form places and sizes the subshape in a box of the font's cell.
  const uint16_t number = uint16_t((byteAt(at) << 8) | byteAt(at + 1));
  const int8_t x = signedAt(at + 2);
  const int8_t y = signedAt(at + 3);
  const int8_t width = signedAt(at + 4);
  const int8_t height = signedAt(at + 5);
  at += 6;
  const double savedX = scaleX;
  const double savedY = scaleY;
  const KvGePoint2d savedPosition = position;
  position = KvGePoint2d(position.x + x, position.y + y);
  const KvShxBigFont& big = static_cast<const KvShxBigFont&>(font_);
  if (big.bigFontWidth() != 0) scaleX = double(width) / big.bigFontWidth();
  if (big.bigFontHeight() != 0) scaleY = double(height) / big.bigFontHeight();
  const KvResult result = runSubshape(number, true);
  scaleX = savedX;
  scaleY = savedY;
  position = savedPosition;
  return result;
}

KvResult KvShxInterpreter::run(uint16_t code, KvGePoint2d& end, bool forceSkip) {
  const auto shape = font_.shapes_.find(code);
  if (shape == font_.shapes_.end() || depth > kDeepestSubshape) return eKeyNotFound;
  ++depth;
  pen_ = true;
  size_t at = size_t(std::max(shape->second.position, 0));
  while (byteAt(at++) != 0) {
  }
  // The stack size this shape last left: a pop that finds it unchanged takes this shape's push.
  size_t ownStack = 0;
  KvResult result = eOk;
  uint8_t command = byteAt(at++);
  const bool vertical = (params_.flags & KvCharacterParams::kVertical) != 0;
  while (command != 0) {
    if (++commands_ > kMostCommandsPerGlyph) throw CommandBudgetSpent();
    switch (command) {
      case 1:
        pen_ = true;
        dots_ = 2;
        break;
      case 2:
        pen_ = false;
        if (dots_ == 1) {
          addExtents(position);
          drawn = true;
        }
        break;
      case 3: {
        // A factor of 0 cannot scale: the command is ignored.
        const uint8_t factor = byteAt(at++);
        if (factor != 0) scaleX /= factor, scaleY /= factor;
        break;
      }
      case 4: {
        const uint8_t factor = byteAt(at++);
        if (factor != 0) scaleX *= factor, scaleY *= factor;
        break;
      }
      case 5:
        stack_.push_back(position);
        ownStack = stack_.size();
        break;
      case 6:
        if (!stack_.empty()) {
          const KvGePoint2d top = stack_.back();
          const bool own = stack_.size() == ownStack;
          stack_.pop_back();
          if (own)
            position = top;
          else
            position = samePoint(position, KvGePoint2d()) ? KvGePoint2d(-top.x, -top.y) : top;
          ownStack = stack_.size();
        }
        break;
      case 7:
        result = subshape(at, forceSkip);
        break;
      case 8: {
        const int8_t dx = signedAt(at);
        const int8_t dy = signedAt(at + 1);
        at += 2;
        beginPolyline();
        position = KvGePoint2d(position.x + dx * scaleX, position.y + dy * scaleY);
        lineTo(position);
        break;
      }
      case 9: {
        beginPolyline();
        for (;;) {
          const int8_t dx = signedAt(at);
          const int8_t dy = signedAt(at + 1);
          at += 2;
          if (dx == 0 && dy == 0) break;
          position = KvGePoint2d(position.x + dx * scaleX, position.y + dy * scaleY);
          lineTo(position);
        }
        break;
      }
      case 10: {
        const uint8_t radius = byteAt(at);
        const int8_t spec = signedAt(at + 1);
        at += 2;
        octantArc(0, 0, radius, spec);
        break;
      }
      case 11: {
        const uint8_t startOffset = byteAt(at);
        const uint8_t endOffset = byteAt(at + 1);
        const uint32_t radius = uint32_t(byteAt(at + 2)) * 256 + byteAt(at + 3);
        const int8_t spec = signedAt(at + 4);
        at += 5;
        octantArc(startOffset, endOffset, radius, spec);
        break;
      }
      case 12: {
        const int8_t dx = signedAt(at);
        const int8_t dy = signedAt(at + 1);
        at += 2;
        if (dx == 0 && dy == 0) break;
        bulgeArc(dx, dy, signedAt(at++));
        break;
      }
      case 13:
        for (;;) {
          const int8_t dx = signedAt(at);
          const int8_t dy = signedAt(at + 1);
          at += 2;
          if (dx == 0 && dy == 0) break;
          bulgeArc(dx, dy, signedAt(at++));
        }
        break;
      case 14:
        if (!vertical || forceSkip) stepOver(at);
        break;
      default: {
        const int length = command >> 4;
        const int direction = command & 0xF;
        beginPolyline();
        position = KvGePoint2d(position.x + length * scaleX * kVectorX[direction],
                               position.y + length * scaleY * kVectorY[direction]);
        lineTo(position);
        break;
      }
    }
    --dots_;
    if (result != eOk) break;
    command = byteAt(at++);
  }
  end = position;
  flush();
  --depth;
  return result;
}

// --- KvShxFont: glyphs and drawing ----------------------------------------------------------

bool KvShxFont::interpretGlyph(const KvCharacterParams& params, KvShxGlyph& glyph, uint16_t code,
                               KvShxTextState& state) const {
  glyph.clear();
  const bool measuring = (params.flags & KvCharacterParams::kMeasureOnly) != 0;
  int64_t commands = 0;
  KvShxInterpreter interpreter(*this, params, measuring ? nullptr : &glyph, state.stack,
                               commands);
  interpreter.scaleX = state.scaleX;
  interpreter.scaleY = state.scaleY;
  KvGePoint2d end;
  KvResult result;
  try {
    result = interpreter.run(code, end, false);
  } catch (const CommandBudgetSpent&) {
    result = eKeyNotFound;
  }
  if (result != eOk) {
    glyph.clear();
    return false;
  }
  if (!interpreter.drawn) {
    glyph.extentsMin = KvGePoint2d();
    glyph.extentsMax = KvGePoint2d();
    if (measuring) {
      glyph.extentsMin = KvGePoint2d(std::min(0.0, end.x), std::min(0.0, end.y));
      glyph.extentsMax = KvGePoint2d(std::max(0.0, end.x), std::max(0.0, end.y));
    }
  } else {
    glyph.extentsMin = interpreter.extMin;
    glyph.extentsMax = interpreter.extMax;
  }
  glyph.advance = end;
  state.scaleX = interpreter.scaleX;
  state.scaleY = interpreter.scaleY;
  glyph.cacheable = unitScale(state.scaleX, state.scaleY) && !glyph.points.empty();
  return true;
}

KvShxGlyphPtr KvShxFont::glyphFor(uint32_t code, const KvCharacterParams& params,
                                  bool extentsPass, KvShxTextState* given) const {
  KvShxTextState own;
  KvShxTextState& state = given ? *given : own;
  if (code == 0 || code > 0xFFFF) {
    if (code == 0 && given) given->reset();
    return {};
  }
  const size_t rememberedSize = state.stack.size();
  const KvGePoint2d rememberedTop = state.stack.empty() ? KvGePoint2d() : state.stack.back();
  KvGePoint2d advance;
  KvShxGlyphPtr result;

  auto entry = shapes_.find(uint16_t(code));
  if (entry == shapes_.end()) entry = shapes_.find(code == 160 ? 32 : 63);
  if (entry != shapes_.end()) {
    const bool measuring = (params.flags & KvCharacterParams::kMeasureOnly) != 0;
    const int slot = ((params.flags & KvCharacterParams::kVertical) ? 2 : 0) + (measuring ? 1 : 0);
    const bool cached = !(measuring && !extentsPass) && unitScale(state.scaleX, state.scaleY);
    if (cached) {
      std::lock_guard<std::recursive_mutex> guard(cacheLock_.section());
      const KvShxGlyphPtr& held = entry->second.glyphs[slot];
      if (held && held->cacheable) result = held;
    }
    if (!result) {
      std::shared_ptr<KvShxGlyph> glyph;
      // The text's held glyph is reused unless a caller still holds it.
      if (given && given->held && given->held.use_count() == 1)
        glyph = given->held;
      else
        glyph = std::make_shared<KvShxGlyph>();
      if (given) given->held = glyph;
      bool ran = false;
      try {
        ran = interpretGlyph(params, *glyph, entry->first, state);
      } catch (const KvError&) {
        // Byte code beyond the font's data: a damaged character is a missing one.
        glyph->clear();
        ran = false;
      }
      if (ran) {
        result = glyph;
        if (cached && glyph->cacheable) {
          // The cache keeps a copy, since the text's held glyph is reused; callers share it.
          std::lock_guard<std::recursive_mutex> guard(cacheLock_.section());
          KvShxGlyphPtr& held = entry->second.glyphs[slot];
          if (!held || !held->cacheable) held = std::make_shared<const KvShxGlyph>(*glyph);
          result = held;
        }
      }
    }
    if (result) advance = result->advance;
  }

  // Positions pushed by one character and popped by a later one are carried in the next
  // character's coordinates.
  if (!state.stack.empty()) {
    if (state.stack.size() > rememberedSize) {
      state.stack.back() = advance;
    } else {
      KvGePoint2d& top = state.stack.back();
      const double sign = samePoint(top, rememberedTop) ? 1.0 : -1.0;
      top = KvGePoint2d(top.x + sign * advance.x, top.y + sign * advance.y);
    }
    if (params.flags & KvCharacterParams::kLastCharacter) state.stack.clear();
  }
  return result;
}

namespace {

void emitSegment(KvGiGeometry& geometry, double x0, double y0, double x1, double y1) {
  const KvGePoint3d points[2] = {KvGePoint3d(x0, y0, 0.0), KvGePoint3d(x1, y1, 0.0)};
  geometry.emitPolyline(2, points, nullptr, -1);
}

}  // namespace

KvResult KvShxFont::drawCharacter(uint32_t code, KvGePoint2d& advance,
                                  KvGiConveyorGeometry* geometry,
                                  const KvCharacterParams& params) {
  return drawCharacterWithState(code, advance, geometry, params, nullptr);
}

KvResult KvShxFont::drawCharacterWithState(uint32_t code, KvGePoint2d& advance,
                                           KvGiConveyorGeometry* geometry,
                                           const KvCharacterParams& params,
                                           KvShxTextState* state) {
  const KvShxGlyphPtr glyph = glyphFor(code, params, false, state);
  if (!glyph) {
    advance = KvGePoint2d();
    return eCharacterNotFound;
  }
  advance = glyph->advance;
  if (geometry) {
    const KvGeVector3d normal(0.0, 0.0, 1.0);
    size_t first = 0;
    for (const int32_t count : glyph->counts) {
      geometry->polylineProc(count, glyph->points.data() + first, &normal, nullptr, -1);
      first += size_t(count);
    }
    for (const KvShxArc& arc : glyph->arcs)
      geometry->circArc3ptProc(KvGePoint3d(arc.start, 0.0), KvGePoint3d(arc.middle, 0.0),
                               KvGePoint3d(arc.end, 0.0), 0, nullptr);
    for (const KvShxCircle& circle : glyph->circles)
      geometry->circleProc(KvGePoint3d(circle.centre, 0.0), circle.radius, normal, nullptr);
    const auto line = [&](double y) {
      const KvGePoint3d points[2] = {KvGePoint3d(-0.15 * above_, y, 0.0),
                                     KvGePoint3d(-0.15 * above_ + advance.x, y, 0.0)};
      geometry->polylineProc(2, points, &normal, nullptr, -1);
    };
    if (params.flags & KvCharacterParams::kUnderline) line(-0.2 * above_);
    if (params.flags & KvCharacterParams::kOverline) line(1.2 * above_);
    if (params.flags & KvCharacterParams::kStrikeThrough) line(0.5 * above_);
  }
  advance.x *= params.spacingFactor;
  return eOk;
}

KvResult KvShxFont::drawCharacterInDraw(uint32_t code, KvGePoint2d& advance, KvGiCommonDraw* draw,
                                        const KvCharacterParams& params) {
  return drawCharacterInDrawWithState(code, advance, draw, params, nullptr);
}

KvResult KvShxFont::drawCharacterInDrawWithState(uint32_t code, KvGePoint2d& advance,
                                                 KvGiCommonDraw* draw,
                                                 const KvCharacterParams& params,
                                                 KvShxTextState* state) {
  const bool extentsPass = draw && draw->regenKind() == kExtentsRegen;
  const KvShxGlyphPtr glyph = glyphFor(code, params, extentsPass, state);
  if (!glyph) {
    advance = KvGePoint2d();
    return eCharacterNotFound;
  }
  advance = glyph->advance;
  if (draw) {
    KvGiGeometry& geometry = draw->anyGeometry();
    const bool emptyBox = samePoint(glyph->extentsMin, glyph->extentsMax);
    if (extentsPass) {
      if (!samePoint(glyph->extentsMin, KvGePoint2d()) ||
          !samePoint(glyph->extentsMax, KvGePoint2d()))
        emitSegment(geometry, glyph->extentsMin.x, glyph->extentsMin.y, glyph->extentsMax.x,
                    glyph->extentsMax.y);
    } else {
      size_t first = 0;
      for (const int32_t count : glyph->counts) {
        geometry.emitPolyline(count, glyph->points.data() + first, nullptr, -1);
        first += size_t(count);
      }
      for (const KvShxArc& arc : glyph->arcs)
        geometry.emitArcThroughPoints(KvGePoint3d(arc.start, 0.0), KvGePoint3d(arc.middle, 0.0),
                                      KvGePoint3d(arc.end, 0.0), 0);
      const KvGeVector3d normal(0.0, 0.0, 1.0);
      for (const KvShxCircle& circle : glyph->circles)
        geometry.emitCircle(KvGePoint3d(circle.centre, 0.0), circle.radius, normal);
    }
    const double x0 = -0.15 * above_;
    const double x1 = x0 + advance.x;
    const double under = -0.2 * above_;
    const double over = 1.2 * above_;
    bool underlined = false;
    if (params.flags & KvCharacterParams::kUnderline) {
      // An extents pass of an empty glyph lets the box reach the baseline.
      if (extentsPass && emptyBox)
        emitSegment(geometry, x0, under, x1, 0.0);
      else
        emitSegment(geometry, x0, under, x1, under);
      underlined = true;
    }
    if (params.flags & KvCharacterParams::kOverline) {
      if (extentsPass && emptyBox)
        emitSegment(geometry, x0, underlined ? under : 0.0, x1, over);
      else
        emitSegment(geometry, x0, over, x1, over);
    }
    if (params.flags & KvCharacterParams::kStrikeThrough)
      emitSegment(geometry, x0, 0.5 * above_, x1, 0.5 * above_);
  }
  advance.x *= params.spacingFactor;
  return eOk;
}

void KvShxFont::characterDecorations(uint32_t code, KvGePoint2d& advance, KvGePoint3d* overline,
                                     KvGePoint3d* underline, const KvCharacterParams& params) {
  if (const KvShxGlyphPtr glyph = glyphFor(code, params, false, nullptr)) {
    advance = glyph->advance;
    if (params.flags & (KvCharacterParams::kUnderline | KvCharacterParams::kOverline)) {
      const double x0 = -0.15 * above_;
      const double x1 = x0 + advance.x;
      if (underline) {
        underline[0] = KvGePoint3d(x0, -0.2 * above_, 0.0);
        underline[1] = KvGePoint3d(x1, -0.2 * above_, 0.0);
      }
      if (overline) {
        overline[0] = KvGePoint3d(x0, 1.2 * above_, 0.0);
        overline[1] = KvGePoint3d(x1, 1.2 * above_, 0.0);
      }
    }
  }
  advance.x *= params.spacingFactor;
}
