// The DWG and DXF records of the multileader and of its context part.
#include <algorithm>

#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbFilerController.h"
#include "KvDbMLeader.h"
#include "KvDbMLeaderFormat.h"
#include "KvDbMLeaderImpl.h"
#include "KvDbMLeaderObjectContextData.h"
#include "KvError.h"

namespace {

using namespace KvDbMLeaderFormat;

// Arrays read from a file get room for at most this many entries ahead of the data actually
// read, so that a count that overstates the record ends in the filer's error, not a huge
// allocation.
constexpr int32_t kReadBatch = 4096;

int32_t readDwgCount(KvDbDwgFiler& filer) {
  const int32_t count = filer.readInt32();
  if (count < 0) throw KvError(eDwgObjectImproperlyRead);
  return count;
}

template <class T, class ReadOne>
void readDwgArray(KvArray<T>& array, int32_t count, ReadOne&& readOne) {
  array.clear();
  array.reserve(std::min(count, kReadBatch));
  for (int32_t i = 0; i < count; ++i)
    array.pushBack(readOne());
}

KvGePoint3d readPoint(KvDbDxfFiler& filer) {
  KvGePoint3d p;
  filer.readPoint3d(p);
  return p;
}

KvGeVector3d readVector(KvDbDxfFiler& filer) {
  KvGeVector3d v;
  filer.readVector3d(v);
  return v;
}

KvString readText(KvDbDxfFiler& filer) {
  KvString s;
  filer.readString(s);
  return s;
}

// The element of a 4x4 matrix at a row-by-row position.
double& matrixElement(KvGeMatrix3d& m, int32_t i) { return m.entry[i / 4][i % 4]; }

// --- DWG context part ----------------------------------------------------------------------------

MLeaderLine readDwgLine(KvDbDwgFiler& filer, int32_t rootIndex) {
  const KvDb::DwgVersion version = filer.dwgVersion();
  MLeaderLine line;
  readDwgArray(line.vertices, readDwgCount(filer), [&] { return filer.readPoint3d(); });
  readDwgArray(line.breaks, readDwgCount(filer), [&] {
    MLeaderLineBreak b;
    b.segmentIndex = filer.readInt32();
    const int32_t pairs = readDwgCount(filer);
    b.starts.reserve(std::min(pairs, kReadBatch));
    b.ends.reserve(std::min(pairs, kReadBatch));
    for (int32_t i = 0; i < pairs; ++i) {
      b.starts.pushBack(filer.readPoint3d());
      b.ends.pushBack(filer.readPoint3d());
    }
    return b;
  });
  line.lineIndex = filer.readInt32();
  line.rootIndex = rootIndex;
  if (version > kLastWithoutAttachments) {
    line.leaderType = filer.readInt16();
    line.color.readDwg(filer);
    filer.readSoftPointerRef(line.linetypeId);
    line.lineweight = filer.readInt32();
    line.arrowheadSize = filer.readDouble();
    filer.readSoftPointerRef(line.arrowheadId);
    line.overrideFlags = uint32_t(filer.readInt32());
  }
  return line;
}

void writeDwgLine(KvDbDwgFiler& filer, const MLeaderLine& line) {
  filer.writeInt32(line.vertices.length());
  for (const KvGePoint3d& p : line.vertices)
    filer.writePoint3d(p);
  filer.writeInt32(line.breaks.length());
  for (const MLeaderLineBreak& b : line.breaks) {
    filer.writeInt32(b.segmentIndex);
    const int32_t pairs = std::min(b.starts.length(), b.ends.length());
    filer.writeInt32(pairs);
    for (int32_t i = 0; i < pairs; ++i) {
      filer.writePoint3d(b.starts[i]);
      filer.writePoint3d(b.ends[i]);
    }
  }
  filer.writeInt32(line.lineIndex);
  if (filer.dwgVersion() > kLastWithoutAttachments) {
    filer.writeInt16(line.leaderType);
    line.color.writeDwg(filer);
    filer.writeHardPointerRef(line.linetypeId);
    filer.writeInt32(line.lineweight);
    filer.writeDouble(line.arrowheadSize);
    filer.writeHardPointerRef(line.arrowheadId);
    filer.writeInt32(int32_t(line.overrideFlags));
  }
}

MLeaderRoot readDwgRoot(KvDbDwgFiler& filer) {
  MLeaderRoot root;
  root.connectionPointSet = filer.readBool();
  root.doglegDirectionSet = filer.readBool();
  root.connectionPoint = filer.readPoint3d();
  root.doglegDirection = filer.readVector3d();
  const int32_t pairs = readDwgCount(filer);
  root.breakStarts.reserve(std::min(pairs, kReadBatch));
  root.breakEnds.reserve(std::min(pairs, kReadBatch));
  for (int32_t i = 0; i < pairs; ++i) {
    root.breakStarts.pushBack(filer.readPoint3d());
    root.breakEnds.pushBack(filer.readPoint3d());
  }
  root.rootIndex = filer.readInt32();
  root.doglegLength = filer.readDouble();
  readDwgArray(root.lines, readDwgCount(filer),
               [&] { return readDwgLine(filer, root.rootIndex); });
  if (filer.dwgVersion() > kLastWithoutAttachments) root.attachmentDirection = filer.readInt16();
  return root;
}

void writeDwgRoot(KvDbDwgFiler& filer, const MLeaderRoot& root) {
  filer.writeBool(root.connectionPointSet);
  filer.writeBool(root.doglegDirectionSet);
  filer.writePoint3d(root.connectionPoint);
  filer.writeVector3d(root.doglegDirection);
  const int32_t pairs = std::min(root.breakStarts.length(), root.breakEnds.length());
  filer.writeInt32(pairs);
  for (int32_t i = 0; i < pairs; ++i) {
    filer.writePoint3d(root.breakStarts[i]);
    filer.writePoint3d(root.breakEnds[i]);
  }
  filer.writeInt32(root.rootIndex);
  filer.writeDouble(root.doglegLength);
  filer.writeInt32(root.lines.length());
  for (const MLeaderLine& line : root.lines)
    writeDwgLine(filer, line);
  if (filer.dwgVersion() > kLastWithoutAttachments) filer.writeInt16(root.attachmentDirection);
}

void readDwgText(KvDbDwgFiler& filer, MLContent_Text& t) {
  t.text = filer.readString();
  t.normal = filer.readVector3d();
  filer.readSoftPointerRef(t.textStyleId);
  t.location = filer.readPoint3d();
  t.direction = filer.readVector3d();
  t.rotation = filer.readDouble();
  t.boundaryWidth = filer.readDouble();
  t.boundaryHeight = filer.readDouble();
  t.lineSpacingFactor = filer.readDouble();
  t.lineSpacingStyle = filer.readInt16();
  t.color.readDwg(filer);
  t.alignment = filer.readInt16();
  t.flowDirection = filer.readInt16();
  t.backgroundColor.readDwg(filer);
  t.backgroundScaleFactor = filer.readDouble();
  t.backgroundTransparency = filer.readInt32();
  t.backgroundFillOn = filer.readBool();
  t.backgroundMaskOn = filer.readBool();
  t.columnType = filer.readInt16();
  t.autoHeight = filer.readBool();
  t.columnWidth = filer.readDouble();
  t.columnGutter = filer.readDouble();
  t.columnFlowReversed = filer.readBool();
  readDwgArray(t.columnSizes, readDwgCount(filer), [&] { return filer.readDouble(); });
  t.wordBreak = filer.readBool();
  t.spareFlag = filer.readBool();
}

void writeDwgText(KvDbDwgFiler& filer, const MLContent_Text& t) {
  filer.writeString(t.text);
  filer.writeVector3d(t.normal);
  filer.writeHardPointerRef(t.textStyleId);
  filer.writePoint3d(t.location);
  filer.writeVector3d(t.direction);
  filer.writeDouble(t.rotation);
  filer.writeDouble(t.boundaryWidth);
  filer.writeDouble(t.boundaryHeight);
  filer.writeDouble(t.lineSpacingFactor);
  filer.writeInt16(t.lineSpacingStyle);
  t.color.writeDwg(filer);
  filer.writeInt16(t.alignment);
  filer.writeInt16(t.flowDirection);
  t.backgroundColor.writeDwg(filer);
  filer.writeDouble(t.backgroundScaleFactor);
  filer.writeInt32(t.backgroundTransparency);
  filer.writeBool(t.backgroundFillOn);
  filer.writeBool(t.backgroundMaskOn);
  filer.writeInt16(t.columnType);
  filer.writeBool(t.autoHeight);
  filer.writeDouble(t.columnWidth);
  filer.writeDouble(t.columnGutter);
  filer.writeBool(t.columnFlowReversed);
  filer.writeInt32(t.columnSizes.length());
  for (const double size : t.columnSizes)
    filer.writeDouble(size);
  filer.writeBool(t.wordBreak);
  filer.writeBool(t.spareFlag);
}

void readDwgBlock(KvDbDwgFiler& filer, MLContent_Block& b) {
  filer.readHardPointerRef(b.blockRecordId);
  b.normal = filer.readVector3d();
  b.location = filer.readPoint3d();
  b.scale.sx = filer.readDouble();
  b.scale.sy = filer.readDouble();
  b.scale.sz = filer.readDouble();
  b.rotation = filer.readDouble();
  b.color.readDwg(filer);
  for (int32_t i = 0; i < kTransformValues; ++i)
    matrixElement(b.transform, i) = filer.readDouble();
}

void writeDwgBlock(KvDbDwgFiler& filer, const MLContent_Block& b) {
  filer.writeSoftPointerRef(b.blockRecordId);
  filer.writeVector3d(b.normal);
  filer.writePoint3d(b.location);
  filer.writeDouble(b.scale.sx);
  filer.writeDouble(b.scale.sy);
  filer.writeDouble(b.scale.sz);
  filer.writeDouble(b.rotation);
  b.color.writeDwg(filer);
  KvGeMatrix3d m = b.transform;
  for (int32_t i = 0; i < kTransformValues; ++i)
    filer.writeDouble(matrixElement(m, i));
}

// --- DXF context block ---------------------------------------------------------------------------

void readDxfText(KvDbDxfFiler& filer, MLContent_Text& t) {
  while (!filer.atSubclassDataEnd()) {
    const int code = filer.nextGroupCode();
    switch (code) {
      case 296:
        filer.pushBackItem();
        return;
      case 11:
        t.normal = readVector(filer);
        break;
      case 12:
        t.location = readPoint(filer);
        break;
      case 13:
        t.direction = readVector(filer);
        break;
      case 42:
        t.rotation = filer.readDouble();
        break;
      case 43:
        t.boundaryWidth = filer.readDouble();
        break;
      case 44:
        t.boundaryHeight = filer.readDouble();
        break;
      case 45:
        t.lineSpacingFactor = filer.readDouble();
        break;
      case 90:
        kvdbMLeaderColorFromDxf(t.color, uint32_t(filer.readInt32()));
        break;
      case 91:
        kvdbMLeaderColorFromDxf(t.backgroundColor, uint32_t(filer.readInt32()));
        break;
      case 92:
        t.backgroundTransparency = filer.readInt32();
        break;
      case 141: {
        const double factor = filer.readDouble();
        t.backgroundScaleFactor = factor > kLargestFloat ? 0.0 : factor;
        break;
      }
      case 142:
        t.columnWidth = filer.readDouble();
        break;
      case 143:
        t.columnGutter = filer.readDouble();
        break;
      case 144:
        t.columnSizes.pushBack(filer.readDouble());
        break;
      case 170:
        t.lineSpacingStyle = filer.readInt16();
        break;
      case 171:
        t.alignment = filer.readInt16();
        break;
      case 172:
        t.flowDirection = filer.readInt16();
        break;
      case 173:
        t.columnType = filer.readInt16();
        break;
      case 291:
        t.backgroundFillOn = filer.readBool();
        break;
      case 292:
        t.backgroundMaskOn = filer.readBool();
        break;
      case 293:
        t.autoHeight = filer.readBool();
        break;
      case 294:
        t.columnFlowReversed = filer.readBool();
        break;
      case 295:
        t.wordBreak = filer.readBool();
        break;
      case 304:
        filer.readString(t.text);
        break;
      case 340:
        filer.readObjectId(t.textStyleId);
        break;
      default:
        break;
    }
  }
}

void readDxfBlock(KvDbDxfFiler& filer, MLContent_Block& b) {
  int32_t recognised = 0;
  int32_t transformAt = 0;
  while (recognised < kBlockContentGroups && !filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case 14:
        b.normal = readVector(filer);
        break;
      case 15:
        b.location = readPoint(filer);
        break;
      case 16:
        filer.readScale3d(b.scale);
        break;
      case 46:
        b.rotation = filer.readDouble();
        break;
      case 47: {
        const double value = filer.readDouble();
        if (transformAt < kTransformValues) matrixElement(b.transform, transformAt++) = value;
        break;
      }
      case 93:
        kvdbMLeaderColorFromDxf(b.color, uint32_t(filer.readInt32()));
        break;
      case 341:
        filer.readObjectId(b.blockRecordId);
        break;
      default:
        continue;
    }
    ++recognised;
  }
}

// An id left out when null, unless the filer asks for the groups at their defaults too.
void writeIdUnlessDefault(KvDbDxfFiler& filer, int code, const KvDbObjectId& id) {
  if (!id.isNull() || filer.includesDefaults()) filer.writeObjectId(code, id);
}

void writeDxfText(KvDbDxfFiler& filer, const MLContent_Text& t) {
  filer.writeTagString(304, t.text);
  filer.writeVector3d(11, t.normal);
  filer.writeObjectId(340, t.textStyleId);
  filer.writePoint3d(12, t.location);
  filer.writeVector3d(13, t.direction);
  filer.writeDouble(42, t.rotation);
  filer.writeDouble(43, t.boundaryWidth);
  filer.writeDouble(44, t.boundaryHeight);
  filer.writeDouble(45, t.lineSpacingFactor);
  filer.writeInt16(170, t.lineSpacingStyle);
  filer.writeInt32(90, int32_t(t.color.packedColor()));
  filer.writeInt16(171, t.alignment);
  filer.writeInt16(172, t.flowDirection);
  filer.writeInt32(91, int32_t(t.backgroundColor.packedColor()));
  filer.writeDouble(141, t.backgroundScaleFactor);
  filer.writeInt32(92, t.backgroundTransparency);
  filer.writeBool(291, t.backgroundFillOn);
  filer.writeBool(292, t.backgroundMaskOn);
  filer.writeInt16(173, t.columnType);
  filer.writeBool(293, t.autoHeight);
  filer.writeDouble(142, t.columnWidth);
  filer.writeDouble(143, t.columnGutter);
  filer.writeBool(294, t.columnFlowReversed);
  for (const double size : t.columnSizes)
    filer.writeDouble(144, size);
  filer.writeBool(295, t.wordBreak);
}

void writeDxfBlock(KvDbDxfFiler& filer, const MLContent_Block& b) {
  filer.writeObjectId(341, b.blockRecordId);
  filer.writeVector3d(14, b.normal);
  filer.writePoint3d(15, b.location);
  filer.writeScale3d(16, b.scale);
  filer.writeDouble(46, b.rotation);
  filer.writeInt32(93, int32_t(b.color.packedColor()));
  KvGeMatrix3d m = b.transform;
  for (int32_t i = 0; i < kTransformValues; ++i)
    filer.writeDouble(47, matrixElement(m, i));
}

void writeDxfLine(KvDbDxfFiler& filer, const MLeaderLine& line) {
  filer.writeTagString(kLeaderLineOpenCode, KvString(kLeaderLineOpen));
  for (const KvGePoint3d& p : line.vertices)
    filer.writePoint3d(10, p);
  for (const MLeaderLineBreak& b : line.breaks) {
    filer.writeInt32(90, b.segmentIndex);
    const int32_t pairs = std::min(b.starts.length(), b.ends.length());
    for (int32_t i = 0; i < pairs; ++i) {
      filer.writePoint3d(11, b.starts[i]);
      filer.writePoint3d(12, b.ends[i]);
    }
  }
  filer.writeInt32(91, line.lineIndex);
  if (filer.dwgVersion() > kLastWithoutAttachments) {
    filer.writeInt16IfNotDefault(170, line.leaderType, 1);
    // Left out only when it is the colour a reader gives a line without the group (by block);
    // a by-layer line colour left out would come back by block.
    filer.writeInt32IfNotDefault(92, int32_t(line.color.packedColor()),
                                 int32_t(uint32_t(KvCmEntityColor::kByBlock) << 24));
    writeIdUnlessDefault(filer, 340, line.linetypeId);
    filer.writeInt16IfNotDefault(171, int16_t(line.lineweight), -2);
    filer.writeDoubleIfNotDefault(40, line.arrowheadSize, 0.0);
    writeIdUnlessDefault(filer, 341, line.arrowheadId);
    filer.writeInt32IfNotDefault(93, int32_t(line.overrideFlags), 0);
  }
  filer.writeTagString(kLeaderLineCloseCode, KvString(kClose));
}

void writeDxfRoot(KvDbDxfFiler& filer, const MLeaderRoot& root) {
  filer.writeTagString(kLeaderOpenCode, KvString(kLeaderOpen));
  filer.writeBool(290, root.connectionPointSet);
  filer.writeBool(291, root.doglegDirectionSet);
  filer.writePoint3d(10, root.connectionPoint);
  filer.writeVector3d(11, root.doglegDirection);
  const int32_t pairs = std::min(root.breakStarts.length(), root.breakEnds.length());
  for (int32_t i = 0; i < pairs; ++i) {
    filer.writePoint3d(12, root.breakStarts[i]);
    filer.writePoint3d(13, root.breakEnds[i]);
  }
  filer.writeInt32(90, root.rootIndex);
  filer.writeDouble(40, root.doglegLength);
  for (const MLeaderLine& line : root.lines)
    writeDxfLine(filer, line);
  if (filer.dwgVersion() > kLastWithoutAttachments) filer.writeInt16(271, root.attachmentDirection);
  filer.writeTagString(kLeaderCloseCode, KvString(kClose));
}

// The states of the context block reader.
enum ContextState { kContext = 1, kInRoot, kInLine, kAfterLine, kAfterRoot };

}  // namespace

void kvdbMLeaderColorFromDxf(KvCmColor& color, uint32_t packed) {
  switch (packed >> 24) {
    case KvCmEntityColor::kByLayer:
    case KvCmEntityColor::kByBlock:
    case KvCmEntityColor::kByColor:
    case KvCmEntityColor::kByACI:
    case KvCmEntityColor::kForeground:
    case KvCmEntityColor::kNone:
      try {
        color.setPackedColor(packed);
        return;
      } catch (const KvError&) {
        // An index beyond the palette: by layer as well.
      }
      break;
    default:
      break;
  }
  color = KvCmColor(KvCmEntityColor::kByLayer);
}

// --- context -------------------------------------------------------------------------------------

void KvDbMLeaderAnnotContextImpl::readDwgFields(KvDbDwgFiler& filer) {
  const KvDb::DwgVersion version = filer.dwgVersion();
  leaderRoots.clear();
  hasTextContent = false;
  hasBlockContent = false;
  const int32_t roots = readDwgCount(filer);
  leaderRoots.reserve(std::min(roots, kReadBatch));
  for (int32_t i = 0; i < roots; ++i)
    appendRoot(readDwgRoot(filer));
  contentScale = filer.readDouble();
  contentBasePoint = filer.readPoint3d();
  textHeight = filer.readDouble();
  arrowheadSize = filer.readDouble();
  landingGap = filer.readDouble();
  textLeftAttachment = filer.readInt16();
  textRightAttachment = filer.readInt16();
  textAlignmentType = filer.readInt16();
  blockConnectionType = filer.readInt16();
  if (filer.readBool()) {
    content.reset();
    contentType = 0;
    readDwgText(filer, *static_cast<MLContent_Text*>(setContentType(2)));
  } else if (filer.readBool()) {
    content.reset();
    contentType = 0;
    readDwgBlock(filer, *static_cast<MLContent_Block*>(setContentType(1)));
  } else {
    content.reset();
    contentType = 0;
  }
  planeOrigin = filer.readPoint3d();
  planeXAxis = filer.readVector3d();
  planeYAxis = filer.readVector3d();
  rebuildPlane();
  planeNormalReversed = filer.readBool();
  if (version > kLastWithoutAttachments) {
    textTopAttachment = filer.readInt16();
    textBottomAttachment = filer.readInt16();
  }
}

void KvDbMLeaderAnnotContextImpl::writeDwgFields(KvDbDwgFiler& filer) const {
  filer.writeInt32(leaderRoots.length());
  for (const MLeaderRoot& root : leaderRoots)
    writeDwgRoot(filer, root);
  filer.writeDouble(contentScale);
  filer.writePoint3d(contentBasePoint);
  filer.writeDouble(textHeight);
  filer.writeDouble(arrowheadSize);
  filer.writeDouble(landingGap);
  filer.writeInt16(textLeftAttachment);
  filer.writeInt16(textRightAttachment);
  filer.writeInt16(textAlignmentType);
  filer.writeInt16(blockConnectionType);
  filer.writeBool(hasTextContent);
  if (hasTextContent) {
    const auto* text = dynamic_cast<const MLContent_Text*>(content.get());
    if (!text) throw KvError(eIllegalEntityType);
    writeDwgText(filer, *text);
  } else {
    // A block flag without a block content is written as none, so that no reader takes the
    // plane for the content.
    const auto* block = hasBlockContent ? dynamic_cast<const MLContent_Block*>(content.get())
                                        : nullptr;
    filer.writeBool(block != nullptr);
    if (block) writeDwgBlock(filer, *block);
  }
  filer.writePoint3d(planeOrigin);
  filer.writeVector3d(planeXAxis);
  filer.writeVector3d(planeYAxis);
  filer.writeBool(planeNormalReversed);
  if (filer.dwgVersion() > kLastWithoutAttachments) {
    filer.writeInt16(textTopAttachment);
    filer.writeInt16(textBottomAttachment);
  }
}

KvResult KvDbMLeaderAnnotContextImpl::readDxfFields(KvDbDxfFiler& filer, bool standalone) {
  hasTextContent = false;
  hasBlockContent = false;
  leaderRoots.clear();
  if (!standalone) {
    if (filer.atSubclassDataEnd()) return eOk;
    const int code = filer.nextGroupCode();
    if (code == 40)
      filer.pushBackItem();
    else if (code == kContextOpenCode)
      readText(filer);
    else
      return eInvalidInput;
  }
  ContextState state = kContext;
  MLeaderRoot* root = nullptr;
  MLeaderLine* line = nullptr;
  // The root and line pointers stay valid: nothing else writes the arrays while they are read.
  auto currentRoot = [&]() -> MLeaderRoot* {
    return leaderRoots.isEmpty() ? nullptr : &leaderRoots.lastWritable();
  };
  while (!filer.atSubclassDataEnd()) {
    const int code = filer.nextGroupCode();
    if (code == kLeaderOpenCode || code == kLeaderLineOpenCode || code == kLeaderLineCloseCode ||
        code == kLeaderCloseCode || code == kContextCloseCode) {
      // A marker group; in the context state 304 is no marker (the text content's own).
      if (!(code == kLeaderLineOpenCode && state == kContext)) {
        const KvString marker = readText(filer);
        if (code == kLeaderOpenCode && marker == KvString(kLeaderOpen)) {
          MLeaderRoot added;
          leaderRoots.pushBack(added);
          root = currentRoot();
          line = nullptr;
          state = kInRoot;
        } else if (code == kLeaderLineOpenCode && marker == KvString(kLeaderLineOpen) && root) {
          MLeaderLine added;
          added.rootIndex = root->rootIndex;
          root->lines.pushBack(added);
          line = &root->lines.lastWritable();
          state = kInLine;
        } else if (code == kLeaderLineCloseCode && marker == KvString(kClose) &&
                   state == kInLine) {
          state = kAfterLine;
        } else if (code == kLeaderCloseCode && marker == KvString(kClose) &&
                   (state == kAfterLine || state == kInRoot)) {
          // A root without lines closes from the root state too, as this system writes it.
          state = kAfterRoot;
        } else if (code == kContextCloseCode && marker == KvString(kClose) &&
                   (state == kContext || state == kAfterRoot)) {
          break;
        }
        continue;
      }
    }
    switch (state) {
      case kContext:
        switch (code) {
          case 10:
            contentBasePoint = readPoint(filer);
            break;
          case 40:
            contentScale = filer.readDouble();
            break;
          case 41:
            textHeight = filer.readDouble();
            break;
          case 140:
            arrowheadSize = filer.readDouble();
            break;
          case 145:
            landingGap = filer.readDouble();
            break;
          case 110:
            planeOrigin = readPoint(filer);
            break;
          case 111:
            planeXAxis = readVector(filer);
            break;
          case 112:
            planeYAxis = readVector(filer);
            break;
          case 174:
            textLeftAttachment = int16_t(filer.readUInt16());
            break;
          case 175:
            textRightAttachment = int16_t(filer.readUInt16());
            break;
          case 176:
            textAlignmentType = int16_t(filer.readUInt16());
            break;
          case 177:
            blockConnectionType = int16_t(filer.readUInt16());
            break;
          case 272:
            textBottomAttachment = filer.readInt16();
            break;
          case 273:
            textTopAttachment = filer.readInt16();
            break;
          case 297:
            planeNormalReversed = filer.readBool();
            break;
          case 290:
            hasTextContent = filer.readBool();
            if (hasTextContent) {
              auto* text = static_cast<MLContent_Text*>(setContentType(2));
              if (!filer.atSubclassDataEnd()) readDxfText(filer, *text);
            }
            break;
          case 296:
            hasBlockContent = filer.readBool();
            if (hasBlockContent) {
              auto* block = static_cast<MLContent_Block*>(setContentType(1));
              if (!filer.atSubclassDataEnd()) readDxfBlock(filer, *block);
            }
            break;
          default:
            break;
        }
        break;
      case kInRoot:
        switch (code) {
          case 10:
            root->connectionPoint = readPoint(filer);
            break;
          case 11:
            root->doglegDirection = readVector(filer);
            break;
          case 12:
            // Kept, where readers elsewhere drop them: dropping would lose the dogleg's gaps on
            // every DXF round trip.
            root->breakStarts.pushBack(readPoint(filer));
            break;
          case 13:
            root->breakEnds.pushBack(readPoint(filer));
            break;
          case 40:
            root->doglegLength = filer.readDouble();
            break;
          case 90:
            root->rootIndex = filer.readInt32();
            for (int32_t i = 0; i < root->lines.length(); ++i)
              root->lines.writableAt(i).rootIndex = root->rootIndex;
            break;
          case 290:
            root->connectionPointSet = filer.readBool();
            break;
          case 291:
            root->doglegDirectionSet = filer.readBool();
            break;
          default:
            break;
        }
        break;
      case kInLine:
        switch (code) {
          case 10:
            line->vertices.pushBack(readPoint(filer));
            break;
          case 90: {
            MLeaderLineBreak b;
            b.segmentIndex = filer.readInt32();
            line->breaks.pushBack(b);
            break;
          }
          case 11:
          case 12: {
            // A pair point before any break has no break to go to and is passed over.
            const KvGePoint3d p = readPoint(filer);
            if (line->breaks.isEmpty()) break;
            MLeaderLineBreak& b = line->breaks.lastWritable();
            (code == 11 ? b.starts : b.ends).pushBack(p);
            break;
          }
          case 40:
            line->arrowheadSize = filer.readDouble();
            break;
          case 91:
            line->lineIndex = filer.readInt32();
            break;
          case 92:
            kvdbMLeaderColorFromDxf(line->color, uint32_t(filer.readInt32()));
            break;
          case 93:
            line->overrideFlags = uint32_t(filer.readInt32());
            break;
          case 170:
            line->leaderType = filer.readInt16();
            break;
          case 171:
            line->lineweight = filer.readInt16();
            break;
          case 340:
            filer.readObjectId(line->linetypeId);
            break;
          case 341:
            filer.readObjectId(line->arrowheadId);
            break;
          default:
            break;
        }
        break;
      case kAfterLine:
        if (code == 271) root->attachmentDirection = filer.readInt16();
        break;
      case kAfterRoot:
        if (code == 272)
          textBottomAttachment = filer.readInt16();
        else if (code == 273)
          textTopAttachment = filer.readInt16();
        break;
    }
  }
  // Break pairs come as two lists; a start without its end is dropped.
  for (int32_t r = 0; r < leaderRoots.length(); ++r) {
    MLeaderRoot& each = leaderRoots.writableAt(r);
    const int32_t pairs = std::min(each.breakStarts.length(), each.breakEnds.length());
    each.breakStarts.resize(pairs);
    each.breakEnds.resize(pairs);
    for (int32_t l = 0; l < each.lines.length(); ++l) {
      MLeaderLine& eachLine = each.lines.writableAt(l);
      for (int32_t b = 0; b < eachLine.breaks.length(); ++b) {
        MLeaderLineBreak& lineBreak = eachLine.breaks.writableAt(b);
        const int32_t n = std::min(lineBreak.starts.length(), lineBreak.ends.length());
        lineBreak.starts.resize(n);
        lineBreak.ends.resize(n);
      }
    }
  }
  if (!hasTextContent && !hasBlockContent) {
    content.reset();
    contentType = 0;
  }
  rebuildPlane();
  return eOk;
}

void KvDbMLeaderAnnotContextImpl::writeDxfFields(KvDbDxfFiler& filer, bool standalone) const {
  if (!standalone) filer.writeTagString(kContextOpenCode, KvString(kContextOpen));
  filer.writeDouble(40, contentScale);
  filer.writePoint3d(10, contentBasePoint);
  filer.writeDouble(41, textHeight);
  filer.writeDouble(140, arrowheadSize);
  filer.writeDouble(145, landingGap);
  filer.writeInt16(174, textLeftAttachment);
  filer.writeInt16(175, textRightAttachment);
  filer.writeInt16(176, textAlignmentType);
  filer.writeInt16(177, blockConnectionType);
  const auto* text = hasTextContent ? dynamic_cast<const MLContent_Text*>(content.get()) : nullptr;
  if (hasTextContent && !text) throw KvError(eIllegalEntityType);
  filer.writeBool(290, hasTextContent);
  if (text) writeDxfText(filer, *text);
  const auto* block =
      hasBlockContent && !text ? dynamic_cast<const MLContent_Block*>(content.get()) : nullptr;
  filer.writeBool(296, block != nullptr);
  if (block) writeDxfBlock(filer, *block);
  filer.writePoint3d(110, planeOrigin);
  filer.writeVector3d(111, planeXAxis);
  filer.writeVector3d(112, planeYAxis);
  filer.writeBool(297, planeNormalReversed);
  for (const MLeaderRoot& root : leaderRoots)
    writeDxfRoot(filer, root);
  if (filer.dwgVersion() > kLastWithoutAttachments) {
    filer.writeInt16(272, textBottomAttachment);
    filer.writeInt16(273, textTopAttachment);
  }
  if (!standalone) filer.writeTagString(kContextCloseCode, KvString(kClose));
}

// --- entity record -------------------------------------------------------------------------------

void KvDbMLeaderImpl::readDwgFields(KvDbMLeader& self, KvDbDwgFiler& filer) {
  const KvDb::DwgVersion version = filer.dwgVersion();
  // A later format of the record is kept by a proxy.
  if (version > kLastWithoutAttachments && filer.readInt16() != kFormatVersion)
    throw KvError(eMakeMeProxy);
  contextData.readDwgFields(filer);
  legacyArrowheads.clear();
  blockAttributes.clear();
  filer.readSoftPointerRef(styleId);
  overrideFlags = uint32_t(filer.readInt32());
  leaderType = filer.readInt16();
  leaderColor.readDwg(filer);
  filer.readSoftPointerRef(leaderLinetypeId);
  leaderLineweight = filer.readInt32();
  landingEnabled = filer.readBool();
  doglegEnabled = filer.readBool();
  doglegLength = filer.readDouble();
  filer.readSoftPointerRef(arrowheadId);
  arrowheadSize = filer.readDouble();
  contentType = filer.readInt16();
  filer.readSoftPointerRef(textStyleId);
  contextData.textLeftAttachment = filer.readInt16();
  contextData.textRightAttachment = filer.readInt16();
  textAngleType = filer.readInt16();
  textAlignmentType = filer.readInt16();
  textColor.readDwg(filer);
  textFrameEnabled = filer.readBool();
  filer.readSoftPointerRef(blockId);
  blockColor.readDwg(filer);
  blockScale = filer.readScale3d();
  blockRotation = filer.readDouble();
  blockConnectionType = filer.readInt16();
  annotationScaleEnabled = filer.readBool();
  if (annotationScaleEnabled && self.hasId() && filer.filerKind() == KvDb::kFileFiler &&
      &contextInUse() == &contextData)
    contextIsCurrent = true;
  if (version <= kLastWithoutAttachments) {
    readDwgArray(legacyArrowheads, readDwgCount(filer), [&] {
      MLeaderArrowheadEntry entry;
      entry.isDefault = filer.readBool();
      filer.readSoftPointerRef(entry.arrowheadId);
      return entry;
    });
  }
  readDwgArray(blockAttributes, readDwgCount(filer), [&] {
    MLeaderBlockAttribute record;
    filer.readHardPointerRef(record.attributeDefinitionId);
    record.text = filer.readString();
    record.index = filer.readInt16();
    record.width = filer.readDouble();
    return record;
  });
  if (contextData.blockContent() && !blockAttributes.isEmpty() &&
      filer.filerKind() == KvDb::kIdTranslationFiler)
    resolveBlockAttributeIds();
  textDirectionNegative = filer.readBool();
  textAlignInIpe = filer.readInt16();
  textAttachmentPoint = filer.readInt16();
  scaleFactor = filer.readDouble();
  if (version > kLastWithoutAttachments) {
    textAttachmentDirection = filer.readInt16();
    contextData.textTopAttachment = filer.readInt16();
    contextData.textBottomAttachment = filer.readInt16();
  }
  if (version > kLastWithoutExtendedLeader) leaderExtendedToText = filer.readBool();
}

void KvDbMLeaderImpl::writeDwgFields(const KvDbMLeader&, KvDbDwgFiler& filer) const {
  const KvDb::DwgVersion version = filer.dwgVersion();
  if (version > kLastWithoutAttachments) filer.writeInt16(kFormatVersion);
  contextData.writeDwgFields(filer);
  filer.writeHardPointerRef(styleId);
  filer.writeInt32(int32_t(overrideFlags));
  filer.writeInt16(leaderType);
  leaderColor.writeDwg(filer);
  filer.writeHardPointerRef(leaderLinetypeId);
  filer.writeInt32(leaderLineweight);
  filer.writeBool(landingEnabled);
  filer.writeBool(doglegEnabled);
  filer.writeDouble(doglegLength);
  filer.writeHardPointerRef(arrowheadId);
  filer.writeDouble(arrowheadSize);
  filer.writeInt16(contentType);
  filer.writeHardPointerRef(textStyleId);
  filer.writeInt16(contextData.textLeftAttachment);
  filer.writeInt16(contextData.textRightAttachment);
  filer.writeInt16(textAngleType);
  filer.writeInt16(textAlignmentType);
  textColor.writeDwg(filer);
  filer.writeBool(textFrameEnabled);
  filer.writeHardPointerRef(blockId);
  blockColor.writeDwg(filer);
  filer.writeScale3d(blockScale);
  filer.writeDouble(blockRotation);
  filer.writeInt16(blockConnectionType);
  filer.writeBool(annotationScaleEnabled);
  if (version <= kLastWithoutAttachments) {
    filer.writeInt32(legacyArrowheads.length());
    for (const MLeaderArrowheadEntry& entry : legacyArrowheads) {
      filer.writeBool(entry.isDefault);
      filer.writeHardPointerRef(entry.arrowheadId);
    }
  }
  filer.writeInt32(blockAttributes.length());
  for (const MLeaderBlockAttribute& record : blockAttributes) {
    filer.writeSoftPointerRef(record.attributeDefinitionId);
    filer.writeString(record.text);
    filer.writeInt16(record.index);
    filer.writeDouble(record.width);
  }
  filer.writeBool(textDirectionNegative);
  filer.writeInt16(textAlignInIpe);
  filer.writeInt16(textAttachmentPoint);
  filer.writeDouble(scaleFactor);
  if (version > kLastWithoutAttachments) {
    filer.writeInt16(textAttachmentDirection);
    filer.writeInt16(contextData.textTopAttachment);
    filer.writeInt16(contextData.textBottomAttachment);
  }
  if (version > kLastWithoutExtendedLeader) filer.writeBool(leaderExtendedToText);
}

KvResult KvDbMLeaderImpl::readDxfFields(KvDbDxfFiler& filer,
                                        KvDbMLeaderAnnotContextImpl& context) {
  if (filer.dwgVersion() > kLastWithoutAttachments) {
    if (filer.atSubclassDataEnd() || filer.nextGroupCode() != 270) return eInvalidInput;
    if (filer.readInt16() != kFormatVersion) return eMakeMeProxy;
  }
  const KvResult contextResult = context.readDxfFields(filer, false);
  if (contextResult != eOk) return contextResult;
  legacyArrowheads.clear();
  blockAttributes.clear();
  while (!filer.atSubclassDataEnd()) {
    const int code = filer.nextGroupCode();
    switch (code) {
      case 10:
        filer.readScale3d(blockScale);
        break;
      case 41:
        doglegLength = filer.readDouble();
        break;
      case 42:
        arrowheadSize = filer.readDouble();
        break;
      case 43:
        blockRotation = filer.readDouble();
        break;
      case 45:
        scaleFactor = filer.readDouble();
        break;
      case 90:
        overrideFlags = uint32_t(filer.readInt32());
        break;
      case 91:
        kvdbMLeaderColorFromDxf(leaderColor, uint32_t(filer.readInt32()));
        break;
      case 92:
        kvdbMLeaderColorFromDxf(textColor, uint32_t(filer.readInt32()));
        break;
      case 93:
        kvdbMLeaderColorFromDxf(blockColor, uint32_t(filer.readInt32()));
        break;
      case 94: {
        MLeaderArrowheadEntry entry;
        entry.isDefault = filer.readInt32() != 0;
        legacyArrowheads.pushBack(entry);
        break;
      }
      case 345: {
        // An arrowhead before its entry has nothing to go to and is passed over.
        KvDbObjectId id;
        filer.readObjectId(id);
        if (!legacyArrowheads.isEmpty()) legacyArrowheads.lastWritable().arrowheadId = id;
        break;
      }
      case 95:
        context.textRightAttachment = int16_t(filer.readInt32());
        break;
      case 173:
        context.textLeftAttachment = int16_t(filer.readUInt16());
        break;
      case 170:
        leaderType = int16_t(filer.readUInt16());
        break;
      case 172:
        contentType = int16_t(filer.readUInt16());
        break;
      case 174:
        textAngleType = int16_t(filer.readUInt16());
        break;
      case 175:
        textAlignmentType = int16_t(filer.readUInt16());
        break;
      case 176:
        blockConnectionType = int16_t(filer.readUInt16());
        break;
      case 178:
        textAlignInIpe = int16_t(filer.readUInt16());
        break;
      case 179:
        textAttachmentPoint = int16_t(filer.readUInt16());
        break;
      case 171:
        leaderLineweight = filer.readInt16();
        break;
      case 271:
        textAttachmentDirection = filer.readInt16();
        break;
      case 272:
        context.textBottomAttachment = filer.readInt16();
        break;
      case 273:
        context.textTopAttachment = filer.readInt16();
        break;
      case 290:
        landingEnabled = filer.readBool();
        break;
      case 291:
        doglegEnabled = filer.readBool();
        break;
      case 292:
        textFrameEnabled = filer.readBool();
        break;
      case 293:
        annotationScaleEnabled = filer.readBool();
        break;
      case 294:
        textDirectionNegative = filer.readBool();
        break;
      case 295:
        leaderExtendedToText = filer.readBool();
        break;
      case 340:
        filer.readObjectId(styleId);
        break;
      case 341:
        filer.readObjectId(leaderLinetypeId);
        break;
      case 342:
        filer.readObjectId(arrowheadId);
        break;
      case 343:
        filer.readObjectId(textStyleId);
        break;
      case 344:
        filer.readObjectId(blockId);
        break;
      case 330: {
        MLeaderBlockAttribute record;
        filer.readObjectId(record.attributeDefinitionId);
        // The record's own groups follow it; the first group of another code ends it and is
        // read again as a group of the multileader, rather than being lost while the record
        // waits for its third group.
        for (int32_t taken = 0; taken < 3 && !filer.atSubclassDataEnd(); ++taken) {
          const int next = filer.nextGroupCode();
          if (next == 44) {
            record.width = filer.readDouble();
          } else if (next == 177) {
            record.index = filer.readInt16();
          } else if (next == 302) {
            filer.readString(record.text);
          } else {
            filer.pushBackItem();
            break;
          }
        }
        blockAttributes.pushBack(record);
        break;
      }
      default:
        break;
    }
  }
  return eOk;
}

void KvDbMLeaderImpl::writeDxfFields(KvDbDxfFiler& filer,
                                     const KvDbMLeaderAnnotContextImpl& context) const {
  const KvDb::DwgVersion version = filer.dwgVersion();
  if (version > kLastWithoutAttachments) filer.writeInt16(270, kFormatVersion);
  context.writeDxfFields(filer, false);
  filer.writeObjectId(340, styleId);
  filer.writeInt32(90, int32_t(overrideFlags));
  filer.writeInt16(170, leaderType);
  filer.writeInt32(91, int32_t(leaderColor.packedColor()));
  filer.writeObjectId(341, leaderLinetypeId);
  filer.writeInt16(171, int16_t(leaderLineweight));
  filer.writeBool(290, landingEnabled);
  filer.writeBool(291, doglegEnabled);
  filer.writeDouble(41, doglegLength);
  writeIdUnlessDefault(filer, 342, arrowheadId);
  // Always written: a size left out reads back as the default 4.0.
  filer.writeDouble(42, arrowheadSize);
  filer.writeUInt16(172, uint16_t(contentType));
  filer.writeObjectId(343, textStyleId);
  filer.writeInt16(173, context.textLeftAttachment);
  filer.writeInt32(95, context.textRightAttachment);
  filer.writeInt16(174, textAngleType);
  filer.writeInt16(175, textAlignmentType);
  filer.writeInt32(92, int32_t(textColor.packedColor()));
  filer.writeBool(292, textFrameEnabled);
  writeIdUnlessDefault(filer, 344, blockId);
  filer.writeInt32(93, int32_t(blockColor.packedColor()));
  filer.writeScale3d(10, blockScale);
  filer.writeDouble(43, blockRotation);
  filer.writeInt16(176, blockConnectionType);
  filer.writeBool(293, annotationScaleEnabled);
  if (version <= kLastWithoutAttachments) {
    for (const MLeaderArrowheadEntry& entry : legacyArrowheads) {
      filer.writeInt32(94, entry.isDefault ? 1 : 0);
      filer.writeObjectId(345, entry.arrowheadId);
    }
  }
  for (const MLeaderBlockAttribute& record : blockAttributes) {
    filer.writeObjectId(330, record.attributeDefinitionId);
    filer.writeInt16(177, record.index);
    filer.writeDouble(44, record.width);
    filer.writeTagString(302, record.text);
  }
  filer.writeBool(294, textDirectionNegative);
  filer.writeInt16(178, textAlignInIpe);
  filer.writeInt16(179, textAttachmentPoint);
  filer.writeDouble(45, scaleFactor);
  if (version > kLastWithoutAttachments) {
    filer.writeInt16(271, textAttachmentDirection);
    filer.writeInt16(272, context.textBottomAttachment);
    filer.writeInt16(273, context.textTopAttachment);
  }
  if (version > kLastWithoutExtendedLeader) filer.writeBool(295, leaderExtendedToText);
}

// --- public --------------------------------------------------------------------------------------

void KvDbMLeader::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDwgFields(filer);
  mleaderImpl()->writeDwgFields(*this, filer);
}

void KvDbMLeader::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbEntity::readDwgFields(filer);
  mleaderImpl()->readDwgFields(*this, filer);
  mleaderImpl()->readSinceOpen = true;
}

void KvDbMLeader::writeDxf(KvDbDxfFiler& filer) const {
  if (int32_t(filer.dwgVersion()) <= kLastRelease13Version) {
    if (KvDbFilerController* controller = filer.controller())
      controller->countLeftOut(KvString(u"MULTILEADER"));
    return;
  }
  KvDbEntity::writeDxf(filer);
}

void KvDbMLeader::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDxfFields(filer);
  filer.writeSubclassMarker(KvString(kSubclassName));
  KvDbMLeaderImpl* impl = mleaderImpl();
  impl->writeDxfFields(filer, impl->bagFilerContext(filer, true));
}

KvResult KvDbMLeader::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  mleaderImpl()->readSinceOpen = true;
  const KvResult base = KvDbEntity::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kSubclassName))) return eOk;
  KvDbMLeaderImpl* impl = mleaderImpl();
  const uint8_t method = impl->color_.colorMethod();
  if (method == KvCmEntityColor::kNone ||
      (method == KvCmEntityColor::kByACI &&
       impl->color_.indexValue() == KvCmEntityColor::kIndexNone))
    impl->color_ = KvCmEntityColor(uint32_t(KvCmEntityColor::kByLayer) << 24);
  return impl->readDxfFields(filer, impl->bagFilerContext(filer, false));
}

KvDbMLeaderAnnotContextImpl& KvDbMLeaderImpl::bagFilerContext(const KvDbDxfFiler& filer,
                                                              bool strict) {
  if (filer.filerKind() != KvDb::kBagFiler || !annotationScaleEnabled) return contextData;
  const KvDbObjectContextDataPtr current = currentContextData();
  if (!current) return contextData;
  const KvDbMLeaderObjectContextDataPtr data =
      strict ? KvDbMLeaderObjectContextData::cast(current.get())
             : KvDbMLeaderObjectContextData::query(current.get());
  if (!data || data->isDefaultRepresentation()) return contextData;
  return data->mleaderDataImpl()->context;
}
