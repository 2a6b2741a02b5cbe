#include "KvDbFcfLayout.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "KvDbDatabase.h"
#include "KvDbDimOverrides.h"
#include "KvDbFcf.h"
#include "KvDbFcfImpl.h"
#include "KvDbFcfObjectContextData.h"
#include "KvDbMTextImpl.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvError.h"
#include "KvGeMatrix3d.h"
#include "KvGiContextForDbDatabase.h"
#include "KvMTextIterator.h"
#include "KvMTextRecords.h"

namespace {

constexpr double kSlack = 1e-10;

// A measured fragment with characters, copied out of the parse.
struct Piece {
  TextProps props;
  KvString text;
};

// The frame text as rows of boxes of measured pieces. The text is parsed once, as one MText, so
// that a font, height or other code holds on across "%%v" (either case) and across rows: each
// "%%v" becomes a separator stop of the parse, and a line feed (or a "^J" left by a file
// included) a row break.
std::vector<std::vector<std::vector<Piece>>> parsedRows(const KvString& text,
                                                       const TextProps& initial,
                                                       KvDbDatabase* database,
                                                       KvGiContext& context,
                                                       std::vector<bool>& leadingSeparator) {
  std::u16string coded;
  const std::u16string_view t = text.view();
  for (size_t i = 0; i < t.size(); ++i) {
    const char16_t c = t[i];
    if (c == u'^' && i + 1 < t.size() && t[i + 1] == u'J') {
      coded.push_back(u'\n');
      ++i;
    } else if (c == u'%' && i + 2 < t.size() && t[i + 1] == u'%' &&
               (t[i + 2] == u'v' || t[i + 2] == u'V')) {
      coded.push_back(u'\0');
      i += 2;
    } else if (c != 0) {
      coded.push_back(c);
    }
  }
  std::vector<std::vector<std::vector<Piece>>> rows(1, std::vector<std::vector<Piece>>(1));
  leadingSeparator.assign(1, false);
  bool rowStart = true;
  const KvString prepared = kvMTextPrepareContents(KvString(coded));
  TextPropsStack stack(initial);
  // The system's code page, as for every MText here: the walk decodes "\M+" codes each with the
  // page it names, and the database's page would change nothing else it reads.
  KvMTextIterator iterator(prepared.wideText(), prepared.length(), database,
                           initial.style.font().get(), initial.style.bigFont().get(),
                           kvCodePageUndefined);
  iterator.setPercentSwitch(false);
  TextPropsList fragments;
  KvArray<ParagraphProps> paragraphs;
  iterator.parseFragments(fragments, stack, paragraphs, false);
  iterator.measureFragments(fragments, context, true);
  for (const TextProps& f : fragments) {
    if (f.isEndMarker) {
      if (rowStart) leadingSeparator.back() = true;
      rowStart = false;
      rows.back().emplace_back();
      continue;
    }
    if (f.isLineBreak) {
      rows.emplace_back(1);
      leadingSeparator.push_back(false);
      rowStart = true;
      continue;
    }
    if (f.isParagraphBreak || f.isColumnBreak || f.isTab) continue;
    if (!f.text || f.textLength <= 0) continue;
    rowStart = false;
    rows.back().back().push_back(Piece{f, KvString(f.text, f.textLength)});
  }
  return rows;
}

bool startsWithGdt(const KvString& name) {
  const std::u16string_view n = name.view();
  if (n.size() < 3) return false;
  auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; };
  return lower(n[0]) == u'g' && lower(n[1]) == u'd' && lower(n[2]) == u't';
}

}  // namespace

KvDbFcfLayout& KvDbFcfLayoutCache::entryForScale(double scale) {
  for (KvDbFcfLayout& entry : entries_)
    if (std::fabs(entry.scale - scale) <= kSlack) return entry;
  entries_.emplace_back();
  entries_.back().scale = scale;
  return entries_.back();
}

void KvDbFcfLayoutCache::invalidateScale(double scale) {
  for (KvDbFcfLayout& entry : entries_) {
    if (std::fabs(entry.scale - scale) > kSlack) continue;
    entry = KvDbFcfLayout();
    entry.scale = scale;
  }
}

KvGeMatrix3d kvdbFcfTransform(const KvDbFcfLayout& layout) {
  const KvGePoint3d l = layout.location;
  const KvGeVector3d z = layout.normal.unitCopy();
  const KvGeVector3d x = layout.direction.unitCopy();
  const KvGeVector3d y = z.cross(x).unitCopy();
  KvGeMatrix3d axes;
  axes.makeFromOriginAndAxes(KvGePoint3d::kOrigin, x, y, z);
  KvGeMatrix3d t = KvGeMatrix3d::translationMatrix(l.asVector());
  t.multiplyRight(axes);
  t.multiplyRight(KvGeMatrix3d::translationMatrix(-l.asVector()));
  return t;
}

void kvdbLayOutFcf(const KvDbFcf& frame, KvGiContext& context, KvDbFcfLayout& layout,
                   const KvDbFcfObjectContextData* representation, double scale) {
  layout = KvDbFcfLayout();
  layout.scale = scale;
  const KvDbFcfImpl& impl = *KvDbFcfImpl::of(&frame);
  layout.normal = impl.normal_;
  layout.location = representation ? representation->fetchLocation() : impl.location_;
  layout.direction = impl.direction_;
  // A representation's direction that gives no axis in the frame's plane keeps the frame's own.
  if (representation) {
    const KvGeVector3d d = representation->fetchDirection();
    const KvGeVector3d inPlane = d - layout.normal * d.dotProduct(layout.normal);
    if (std::isfinite(d.x) && std::isfinite(d.y) && std::isfinite(d.z) && inPlane.length() > kSlack)
      layout.direction = d;
  }
  const KvString text = frame.text();
  if (text.isEmpty()) return;
  KvDbDatabase* database = frame.owningDatabase();
  const KvDbObjectId style = KvDbFcfImpl::of(&frame)->dimStyleId_;
  KvDbObjectId textStyle = KvDbDimOverrides::dimtxsty(style, frame);
  if (textStyle.isNull()) textStyle = KvDbMTextImpl::firstTextStyleOf(database);
  TextProps initial;
  // Without a style record the size comes from DIMTXT, as for a style of no fixed height.
  initial.style.assignTextHeight(0.0);
  try {
    if (!textStyle.isNull()) kvdbFillGiTextStyle(textStyle, initial.style);
  } catch (const KvError&) {
    // Without font services the fallback font measures: a missing font never fails a drawing.
    initial.style = KvGiTextStyle();
    initial.style.assignTextHeight(0.0);
  }
  // A layout for another scale than 1:1 is sized by that scale instead of DIMSCALE.
  double k = scale;
  if (std::fabs(1.0 - scale) <= kSlack) {
    k = KvDbDimOverrides::dimscale(style, frame);
    if (std::fabs(k) <= kSlack) k = 1.0;
  }
  const double t = KvDbDimOverrides::dimtxt(style, frame);
  const double margin = 0.5 * t * k;
  const double half = t * k;
  if (std::fabs(initial.style.textHeight()) <= kSlack)
    initial.style.assignTextHeight(t == 0.0 ? k : k * t);

  std::vector<bool> leadingSeparator;
  const std::vector<std::vector<std::vector<Piece>>> rows =
      parsedRows(text, initial, database, context, leadingSeparator);
  layout.halfHeights.assign(rows.size(), half);
  const KvGePoint3d l = layout.location;
  double x = l.x, y = l.y;
  char16_t previousSymbol = 0;
  // Every row so far begins with a separator: the composite rule does not apply then.
  bool allLeading = leadingSeparator.front();
  bool lastRowEmpty = false;
  for (size_t r = 0; r < rows.size(); ++r) {
    const double h = layout.halfHeights[r];
    std::vector<double> borders;
    bool firstOfRow = true;
    int32_t boxes = 0;
    allLeading = allLeading && leadingSeparator[r];
    for (const std::vector<Piece>& pieces : rows[r]) {
      double trailing = 0.0;
      bool firstInBox = true;
      for (const Piece& p : pieces) {
        const TextProps& f = p.props;
        if (firstInBox) {
          if (firstOfRow) borders.push_back(x);
          x += margin - std::max(0.0, f.extentsLow[0]);
          firstInBox = false;
        }
        const double size = f.style.textHeight();
        KvDbFcfTextFragment fragment{f.style, KvGePoint3d(x, y - 0.5 * size, l.z), p.text};
        trailing = std::max(0.0, f.advance - f.extentsHigh[0]);
        x += f.advance;
        if (firstOfRow && !allLeading) {
          const char16_t c = p.text.charCount() == 1 ? p.text.view()[0] : 0;
          if (r == 1 && c != 0 && c == previousSymbol && startsWithGdt(f.style.fontFileName()) &&
              !layout.fragments.empty()) {
            // The symbol of a composite frame sits once, on the line between the first two rows.
            fragment.position.y += h;
            layout.mergedSymbol = true;
            layout.fragments.erase(layout.fragments.begin());
          }
          previousSymbol = c;
        }
        layout.fragments.push_back(fragment);
        firstOfRow = false;
      }
      if (!firstInBox) {
        x += margin - trailing;
        borders.push_back(x);
        ++boxes;
      }
    }
    if (boxes == 0) borders = {x, x + initial.style.textHeight()};
    lastRowEmpty = boxes == 0;
    layout.rows.push_back(borders);
    x = l.x;
    if (r + 1 < rows.size()) y -= layout.halfHeights[r + 1] + h;
  }
  if (lastRowEmpty && layout.rows.size() > 1) layout.rows.pop_back();
  const KvGeMatrix3d transform = kvdbFcfTransform(layout);
  if (!transform.isEqualTo(KvGeMatrix3d()))
    for (KvDbFcfTextFragment& f : layout.fragments) f.position.applyMatrix(transform);
}

void kvdbLayOutFcf(const KvDbFcf& frame, KvDbFcfLayout& layout,
                   const KvDbFcfObjectContextData* representation, double scale) {
  KvGiContextForDbDatabase context;
  context.attachDatabase(frame.owningDatabase(), false);
  kvdbLayOutFcf(frame, context, layout, representation, scale);
}

std::vector<KvGePoint3d> kvdbFcfOutlinePoints(const KvDbFcfLayout& layout) {
  std::vector<KvGePoint3d> points;
  // No rows, no outline: as for the corners below.
  if (layout.rows.empty()) return points;
  const KvGePoint3d l = layout.location;
  double g = l.y + layout.halfHeights.front();
  points.emplace_back(layout.rows.front().front(), g, l.z);
  bool appended = true;
  for (size_t r = 0; r < layout.rows.size(); ++r) {
    const double b = g - 2.0 * layout.halfHeights[r];
    const double right = layout.rows[r].back();
    const KvGePoint3d top(right, g, l.z);
    appended = !top.isEqualTo(points.back());
    if (appended) points.push_back(top);
    const KvGePoint3d bottom(right, b, l.z);
    if (appended)
      points.push_back(bottom);
    else
      points.back() = bottom;
    g = b;
  }
  points.emplace_back(layout.rows.back().front(), g, l.z);
  const KvGeMatrix3d transform = kvdbFcfTransform(layout);
  for (KvGePoint3d& p : points) p.applyMatrix(transform);
  return points;
}

std::vector<KvGePoint3d> kvdbFcfBoundingPoints(const KvDbFcfLayout& layout) {
  std::vector<KvGePoint3d> points;
  // A frame without rows (an empty text) has no corners: no points rather than an index error,
  // so that its extents are null and a leader that follows it finds nothing to follow.
  if (layout.rows.empty()) return points;
  const KvGePoint3d l = layout.location;
  const double top = l.y + layout.halfHeights.front();
  double right = l.x;
  double bottom = top;
  for (size_t r = 0; r < layout.rows.size(); ++r) {
    bottom -= 2.0 * layout.halfHeights[r];
    if (layout.rows[r].size() > 1 && layout.rows[r].back() >= right) right = layout.rows[r].back();
  }
  const double left = layout.rows.front().front();
  points = {KvGePoint3d(left, top, l.z), KvGePoint3d(right, top, l.z),
            KvGePoint3d(right, bottom, l.z), KvGePoint3d(left, bottom, l.z)};
  const KvGeMatrix3d transform = kvdbFcfTransform(layout);
  for (KvGePoint3d& p : points) p.applyMatrix(transform);
  return points;
}
