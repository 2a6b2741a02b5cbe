#include "KvMdShellSteps.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeEntityKind.h"
#include "KvGeSurface.h"
#include "KvGeSurfaceSingularities.h"
#include "KvGeTorus.h"
#include "KvMdBodyProcessor.h"
#include "KvMdBodyStorage.h"
#include "KvMdCoedgeProcessor.h"
#include "KvMdFaceComponents.h"
#include "KvMdFaceRegionAssembler.h"
#include "KvMdInnerPointGenerator.h"
#include "KvMdLoopSteps.h"
#include "KvMdNonManifoldCopairs.h"
#include "KvMdParameterCurveSteps.h"
#include "KvMdPtrContainers.h"
#include "KvMdRadialOrdering.h"
#include "KvMdRefinementSteps.h"
#include "KvMdSeamlessFaces.h"
#include "KvMdShellOrientation.h"
#include "KvMdTopology.h"
#include "KvMdTopologyEditing.h"
#include "KvMdTopologyFactory.h"

namespace {

constexpr uint32_t kUnlinkFromContainer = kMdUnlinkOwnUp | kMdUnlinkUpToIt;
constexpr uint32_t kUnlinkBothWays =
    kMdUnlinkOwnUp | kMdUnlinkUpToIt | kMdUnlinkOwnDown | kMdUnlinkDownToIt;

// The faces grouped by their component labels, groups in the order of their first face.
std::vector<KvArray<KvMdFace*>> groupByComponent(const KvArray<KvMdFace*>& faces) {
  KvMdFaceLabels labels;
  kvmdLabelFaceComponents(faces, labels);
  std::vector<KvArray<KvMdFace*>> groups;
  std::unordered_map<int32_t, size_t> groupOf;
  std::unordered_set<const KvMdFace*> seen;
  for (KvMdFace* face : faces) {
    if (!face || !seen.insert(face).second) continue;
    const auto found = labels.find(face);
    const int32_t label = found == labels.end() ? -1 : found->second;
    auto [at, fresh] = groupOf.try_emplace(label, groups.size());
    if (fresh) groups.emplace_back();
    groups[at->second].pushBack(face);
  }
  return groups;
}

KvMdComplex* appendComplexOf(KvMdTopologyFactory& factory, KvMdBody* body, KvMdShell* shell) {
  KvMdComplex* complex = factory.createComplexFromShell(shell);
  KvMdBody::appendComplex(complex, body);
  return complex;
}

// What a regrouped shell held besides faces.
struct LooseParts {
  KvMdComplex* complex = nullptr;
  KvArray<KvMdEdge*> edges;
  KvArray<KvMdVertex*> vertices;
};

// Step 3 of fixShells: one shell per connected group of faces.
void regroupShells(KvMdTopologyFactory& factory, const KvArray<KvMdFace*>& faces,
                   const KvArray<KvMdShell*>& faceShells) {
  std::unordered_map<const KvMdFace*, KvMdComplex*> complexOf;
  for (KvMdFace* face : faces)
    if (face->shell) complexOf[face] = face->shell->complex;
  const std::vector<KvArray<KvMdFace*>> groups = groupByComponent(faces);

  std::vector<LooseParts> loose;
  for (KvMdShell* shell : faceShells) {
    if (!shell->freeEdges.isEmpty() || !shell->freeVertices.isEmpty())
      loose.push_back({shell->complex, shell->freeEdges, shell->freeVertices});
    kvmdUnlinkTopology(shell, kUnlinkBothWays);
  }
  for (KvMdFace* face : faces)
    face->shell = nullptr;
  for (const KvArray<KvMdFace*>& group : groups) {
    KvMdShell* shell = factory.createShell(group);
    if (KvMdComplex* complex = complexOf[group[0]]) KvMdTopology::appendChild(shell, complex);
  }
  // The wire and point parts of a regrouped shell are no face's business: they stay in its
  // complex rather than vanish with the shell.
  for (const LooseParts& parts : loose) {
    KvMdShell* shell = factory.createEmptyShell();
    for (KvMdEdge* edge : parts.edges)
      if (edge) KvMdShell::appendFreeEdge(edge, shell);
    for (KvMdVertex* vertex : parts.vertices)
      if (vertex) {
        shell->freeVertices.pushBack(vertex);
        vertex->shell = shell;
      }
    if (parts.complex) KvMdTopology::appendChild(shell, parts.complex);
  }
}

enum class ShellRole { kOuter, kInner, kUndecided };

ShellRole roleOf(const KvMdShell* shell, const KvGeTolerance& tol) {
  if (!kvmdIsShellClosed(shell)) return ShellRole::kOuter;
  uint8_t outward = 0;
  if (!kvmdShellOrientation(shell, outward, tol)) return ShellRole::kUndecided;
  return outward ? ShellRole::kOuter : ShellRole::kInner;
}

}  // namespace

KvResult kvmdFixShells(KvMdBodyProcessor& processor) {
  KvMdBody* body = processor.body;
  if (!body || !body->storage) return eOk;
  const KvGeTolerance tol = processor.settings.tolerance;
  KvMdTopologyFactory factory(false);
  factory.attachToBody(body);

  const KvArray<KvMdFace*> faces = body->collectFaces();
  // Shells of wire or points have no faces to regroup: counted, they would have a sound body
  // regrouped, and unlinking their shells would lose their free edges.
  KvArray<KvMdShell*> faceShells;
  for (KvMdShell* shell : body->collectShells())
    if (shell && !shell->faces.isEmpty()) faceShells.pushBack(shell);
  KvMdFaceLabels labels;
  const int32_t components = kvmdLabelFaceComponents(faces, labels);
  if (components != faceShells.length()) regroupShells(factory, faces, faceShells);

  // Complexes split off are appended to the body and need no second look.
  const int32_t complexCount = body->complexes.length();
  for (int32_t x = 0; x < complexCount; ++x) {
    KvMdComplex* complex = body->complexes[x];
    if (!complex) continue;
    KvArray<KvMdShell*> outer, inner, undecided;
    for (KvMdShell* shell : complex->shells) {
      if (!shell) continue;
      switch (roleOf(shell, tol)) {
        case ShellRole::kOuter:
          outer.pushBack(shell);
          break;
        case ShellRole::kInner:
          inner.pushBack(shell);
          break;
        case ShellRole::kUndecided:
          undecided.pushBack(shell);
          break;
      }
    }
    if (outer.isEmpty()) return eOk;
    if (outer.length() == 1) continue;

    if (inner.isEmpty()) {
      // Every shell after the first leaves, undecided ones included.
      KvArray<KvMdShell*> leaving;
      for (int32_t s = 1; s < complex->shells.length(); ++s)
        if (complex->shells[s]) leaving.pushBack(complex->shells[s]);
      for (KvMdShell* shell : leaving) {
        kvmdUnlinkTopology(shell, kUnlinkFromContainer);
        appendComplexOf(factory, body, shell);
      }
      continue;
    }
    // groups[k] = the shells that go with outer shell k; the first group stays in the complex.
    std::vector<KvArray<KvMdShell*>> groups(size_t(outer.length()));
    for (int32_t k = 0; k < outer.length(); ++k)
      groups[size_t(k)].pushBack(outer[k]);
    // Every void is placed before the complex changes, so a void that lies in no outer shell
    // leaves the complex as it was instead of dropping out of the body.
    try {
      for (KvMdShell* shell : inner) {
        KvMdInnerPointGenerator inside;
        inside.tolerance = tol;
        inside.setFaces(shell);
        const KvGePoint3d point = inside.innerPoint();
        int32_t home = -1;
        for (int32_t k = 0; k < outer.length() && home < 0; ++k) {
          KvMdInnerPointGenerator around;
          around.tolerance = tol;
          around.setFaces(outer[k]);
          if (around.classifyPoint(point) != kMdOutside) home = k;
        }
        // A void in no outer shell is left where it was, unplaced: the complex is not fixed, and
        // a 0 here would report it as fixed.
        if (home < 0) return eGeneralModelingFailure;
        groups[size_t(home)].pushBack(shell);
      }
    } catch (const KvError&) {
      return eGeneralModelingFailure;
    }
    // Shells whose orientation could not be told stay where they were, with the first group.
    groups[0].appendArray(undecided);
    for (KvMdShell* shell : complex->shells)
      if (shell) shell->complex = nullptr;
    complex->shells = groups[0];
    for (KvMdShell* shell : groups[0])
      shell->complex = complex;
    for (size_t k = 1; k < groups.size(); ++k) {
      KvMdComplex* added = factory.createComplex(groups[k]);
      KvMdBody::appendComplex(added, body);
    }
  }
  return eOk;
}

KvResult kvmdRemoveSolidInnerShells(KvMdBodyProcessor& processor) {
  KvMdBody* body = processor.body;
  if (!body || body->bodyType() != 1) return eOk;
  const KvGeTolerance tol = processor.settings.tolerance;
  for (int32_t x = 0; x < body->complexes.length(); ++x) {
    KvMdComplex* complex = body->complexes[x];
    if (!complex || complex->shells.length() == 1) continue;
    for (int32_t s = complex->shells.length(); s-- > 0;) {
      if (s >= complex->shells.length()) continue;
      KvMdShell* shell = complex->shells[s];
      if (!shell) continue;
      uint8_t outward = 0;
      if (!kvmdShellOrientation(shell, outward, tol)) return eGeneralModelingFailure;
      if (!outward) kvmdDetachTopology(shell, true, true);
    }
  }
  return eOk;
}

// --- extractSolidFromSheet -------------------------------------------------------------------

namespace {

// Faces of a candidate closed volume with the special edges still open and this group's count
// of copairs it closed per edge.
struct SheetComponent {
  KvArray<KvMdFace*> faces;
  KvMdUniquePtrArray faceSet{1};
  KvArray<KvMdEdge*> edges;
  KvMdPtrCountMap counts{1};

  void addFaces(const KvArray<KvMdFace*>& more) {
    for (KvMdFace* face : more)
      if (faceSet.insert(face)) faces.pushBack(face);
  }
  bool holds(const KvMdFace* face) const { return face && faceSet.contains(face); }
};

struct SheetCell {
  KvArray<KvMdFace*> faces;
  KvMdPtrCountMap counts{1};
  bool wholeShell = false;
  bool oriented = false;
};

struct EdgeScan {
  int32_t own = 0;
  int32_t total = 0;
  int32_t ownSlot = -1;
  bool changed = false;
  bool conflict = false;
};

class SheetCells {
 public:
  SheetCells(KvMdBody* body, const KvGeTolerance& tol) : body_(body), tol_(tol) {}

  KvResult run();

 private:
  bool isSpecial(const KvMdEdge* edge) const {
    if (edge->copairs.length() > 1) return true;
    return edge->copairs.length() == 1 && (!edge->copairs[0][0] || !edge->copairs[0][1]);
  }
  KvResult buildCells(KvMdShell* shell);
  KvResult runPasses();
  KvResult resolveStall();
  EdgeScan scan(KvMdEdge* edge, SheetComponent& component);
  void merge(size_t into, size_t from, bool reverseFirst);
  void dropComponent(size_t at, bool keepOrder);
  void takeCountsBack(const KvMdPtrCountMap& counts);
  KvResult dropNestedCells();
  KvResult orientCells();
  KvResult orderSharedEdges();
  void assemble();

  KvMdBody* body_;
  KvGeTolerance tol_;
  KvMdPtrCountMap edgeCounts_{64};
  std::vector<SheetCell> cells_;
  std::vector<SheetComponent> components_;
  // The component that holds the orientation mark, -1 when none does.
  int64_t marked_ = -1;
};

EdgeScan SheetCells::scan(KvMdEdge* edge, SheetComponent& component) {
  EdgeScan result;
  int32_t& claimed = edgeCounts_.insert(edge);
  int32_t firstPair = -1, firstSlot = -1;
  for (int32_t k = claimed; k < edge->copairs.length(); ++k) {
    for (int32_t slot = 0; slot < 2; ++slot) {
      KvMdCoedge* coedge = edge->copairs[k][slot];
      if (!coedge) continue;
      ++result.total;
      if (!component.holds(coedge->owningFace())) continue;
      ++result.own;
      if (firstPair < 0) {
        firstPair = k;
        firstSlot = slot;
        if (result.ownSlot < 0) result.ownSlot = slot;
        continue;
      }
      if (k != firstPair) {
        if (slot == firstSlot) {
          result.conflict = true;
          return result;
        }
        std::swap(edge->copairs.writableAt(firstPair)[slot], edge->copairs.writableAt(k)[slot]);
      }
      // Two coedges of the component now share one pair: it is closed, and moves in front of
      // the pairs still open.
      std::swap(edge->copairs.writableAt(firstPair), edge->copairs.writableAt(claimed));
      ++claimed;
      ++component.counts.insert(edge);
      result.changed = true;
      firstPair = -1;
    }
    const KvMdCopair& pair = edge->copairs[k];
    if (!pair[0] && !pair[1]) {
      edge->copairs.removeAt(k);
      --k;
    }
  }
  return result;
}

// These count maps never drop an entry, so their length always matches their size: the check
// for a deleted entry (code 33) has nothing to find here or in orderSharedEdges.
void SheetCells::takeCountsBack(const KvMdPtrCountMap& counts) {
  for (const KvMdPtrCountMap::Entry& entry : counts.entries())
    if (int32_t* total = edgeCounts_.find(entry.key)) *total -= entry.count;
}

void SheetCells::dropComponent(size_t at, bool keepOrder) {
  const int64_t index = int64_t(at);
  if (marked_ == index) marked_ = -1;
  if (keepOrder) {
    components_.erase(components_.begin() + std::ptrdiff_t(at));
    if (marked_ > index) --marked_;
    return;
  }
  const int64_t last = int64_t(components_.size()) - 1;
  if (index != last) {
    components_[at] = std::move(components_.back());
    if (marked_ == last) marked_ = index;
  }
  components_.pop_back();
}

void SheetCells::merge(size_t into, size_t from, bool reverseFirst) {
  SheetComponent& other = components_[from];
  if (reverseFirst) kvmdReverseFaces(other.faces, true);
  SheetComponent& target = components_[into];
  target.addFaces(other.faces);
  // An edge both list is the one that joined them: listed once, it closes once.
  target.edges.appendArray(other.edges);
  kvmdRemoveDuplicates(target.edges);
  for (const KvMdPtrCountMap::Entry& entry : other.counts.entries())
    target.counts.insert(entry.key) += entry.count;
  const bool tookMark = marked_ == int64_t(from);
  dropComponent(from, true);
  size_t at = from < into ? into - 1 : into;
  if (tookMark) {
    if (at != 0) std::swap(components_[0], components_[at]);
    marked_ = 0;
  }
}

KvResult SheetCells::buildCells(KvMdShell* shell) {
  KvMdUniquePtrArray special(16);
  for (KvMdEdge* edge : shell->collectEdges())
    if (edge && isSpecial(edge)) {
      special.insert(edge);
      edgeCounts_.insert(edge);
    }
  if (special.length() == 0) {
    SheetCell cell;
    cell.faces = shell->faces;
    cell.wholeShell = true;
    cells_.push_back(std::move(cell));
    return eOk;
  }
  KvMdPtrHashMap noPairs;
  KvArray<KvMdFaceComponent> found;
  kvmdFindFaceComponents(shell->faces, special, noPairs, found);
  components_.clear();
  marked_ = -1;
  for (const KvMdFaceComponent& c : found) {
    SheetComponent component;
    component.addFaces(c.faces);
    component.edges = c.boundaryEdges;
    kvmdRemoveDuplicates(component.edges);
    components_.push_back(std::move(component));
  }
  return runPasses();
}

KvResult SheetCells::runPasses() {
  // Every pass that changes nothing merges two components (or fails), and every change closes a
  // pair, drops an edge, a component or a face: the bound only guards against damaged input.
  int64_t budget = 64;
  for (const SheetComponent& c : components_)
    budget += 4 * (int64_t(c.edges.length()) + int64_t(c.faces.length()));
  while (!components_.empty()) {
    if (--budget < 0) return eGeneralModelingFailure;
    bool changed = false;
    size_t ci = 0;
    while (ci < components_.size()) {
      bool dropped = false;
      for (int32_t ei = 0; ei < components_[ci].edges.length();) {
        SheetComponent& component = components_[ci];
        KvMdEdge* edge = component.edges[ei];
        const EdgeScan s = scan(edge, component);
        if (s.conflict) return eGeneralModelingFailure;
        changed = changed || s.changed;
        if (s.own == 2) {
          component.edges.removeAt(ei);
          changed = true;
          continue;
        }
        if (s.own == 1 && s.total == 2) {
          size_t other = components_.size();
          for (size_t j = 0; j < components_.size() && other == components_.size(); ++j)
            if (j != ci && components_[j].edges.contains(edge)) other = j;
          if (other != components_.size()) {
            bool reverse = false;
            if (edge->copairs.length() >= 2) {
              const int32_t from = *edgeCounts_.find(edge);
              int32_t otherSlot = -1;
              for (int32_t k = from; k < edge->copairs.length() && otherSlot < 0; ++k)
                for (int32_t slot = 0; slot < 2 && otherSlot < 0; ++slot) {
                  const KvMdCoedge* c = edge->copairs[k][slot];
                  if (c && components_[other].holds(c->owningFace())) otherSlot = slot;
                }
              reverse = otherSlot == s.ownSlot;
            }
            merge(ci, other, reverse);
            if (other < ci) --ci;
            changed = true;
          }
          break;
        }
        if (s.own == 1 && s.total == 1) {
          // The component hangs on a free edge: it closes no volume.
          takeCountsBack(component.counts);
          kvmdRemoveFaces(body_, component.faces, false, false);
          dropComponent(ci, false);
          dropped = true;
          changed = true;
          break;
        }
        ++ei;
      }
      if (dropped) continue;
      if (ci < components_.size() && components_[ci].edges.isEmpty()) {
        SheetCell cell;
        cell.faces = components_[ci].faces;
        for (const KvMdPtrCountMap::Entry& entry : components_[ci].counts.entries())
          cell.counts.insert(entry.key) = entry.count;
        cell.oriented = marked_ == int64_t(ci);
        cells_.push_back(std::move(cell));
        dropComponent(ci, true);
        changed = true;
        continue;
      }
      ++ci;
    }
    if (!changed && !components_.empty()) {
      const KvResult r = resolveStall();
      if (r != eOk) return r;
    }
  }
  return eOk;
}

// No pass can go on: the outermost component is turned outwards and takes in the face that
// follows it around its first open edge.
KvResult SheetCells::resolveStall() {
  try {
    if (marked_ < 0) {
      KvArray<KvMdFace*> all;
      for (const SheetComponent& c : components_)
        all.appendArray(c.faces);
      KvMdInnerPointGenerator generator;
      generator.tolerance = tol_;
      generator.setFaces(all);
      KvMdFace* outermost = nullptr;
      bool outward = false;
      generator.findOutermostFace(outermost, &outward);
      size_t holder = components_.size();
      for (size_t j = 0; j < components_.size() && holder == components_.size(); ++j)
        if (components_[j].holds(outermost)) holder = j;
      if (holder == components_.size()) return eGeneralModelingFailure;
      if (holder != 0) std::swap(components_[0], components_[holder]);
      marked_ = 0;
      if (!outward) kvmdReverseFaces(components_[0].faces, true);
    }
    SheetComponent& front = components_[0];
    if (front.edges.isEmpty()) return eGeneralModelingFailure;
    KvMdEdge* edge = front.edges[0];
    KvArray<KvMdFace*> around;
    for (const KvMdCopair& pair : edge->copairs)
      for (int32_t slot = 0; slot < 2; ++slot) {
        const KvMdCoedge* c = pair[slot];
        KvMdFace* face = c ? c->owningFace() : nullptr;
        if (!face) continue;
        for (const SheetComponent& component : components_)
          if (component.holds(face)) {
            around.pushBack(face);
            break;
          }
      }
    for (int32_t i = 0; i < around.length(); ++i)
      if (front.holds(around[i])) {
        std::swap(around.writableAt(0), around.writableAt(i));
        break;
      }
    KvMdFace* next = nullptr;
    bool sameWay = false;
    if (!kvmdNextFaceAroundEdge(edge, around, next, sameWay, tol_) || !next)
      return eGeneralModelingFailure;
    for (size_t j = 1; j < components_.size(); ++j)
      if (components_[j].holds(next)) {
        merge(0, j, !sameWay);
        return eOk;
      }
  } catch (const KvError&) {
    return eGeneralModelingFailure;
  }
  return eGeneralModelingFailure;
}

KvResult SheetCells::dropNestedCells() {
  if (cells_.size() < 2) return eOk;
  for (size_t i = 0; i < cells_.size();) {
    KvGePoint3d point;
    if (cells_[i].faces.isEmpty() || !cells_[i].faces[0]->generateInnerPoint(point))
      return eGeneralModelingFailure;
    bool nested = false;
    for (size_t j = 0; j < cells_.size() && !nested; ++j) {
      if (j == i) continue;
      KvMdInnerPointGenerator generator;
      generator.tolerance = tol_;
      generator.setFaces(cells_[j].faces);
      nested = generator.classifyPoint(point) != kMdOutside;
    }
    if (!nested) {
      ++i;
      continue;
    }
    takeCountsBack(cells_[i].counts);
    kvmdRemoveFaces(body_, cells_[i].faces, false, false);
    if (i + 1 != cells_.size()) cells_[i] = std::move(cells_.back());
    cells_.pop_back();
  }
  return eOk;
}

KvResult SheetCells::orientCells() {
  for (SheetCell& cell : cells_) {
    if (cell.oriented) continue;
    uint8_t outward = 0;
    if (!kvmdFacesOrientation(cell.faces, outward, tol_)) return eGeneralModelingFailure;
    if (!outward) kvmdReverseFaces(cell.faces, true);
  }
  return eOk;
}

KvResult SheetCells::orderSharedEdges() {
  KvArray<KvMdEdge*> shared;
  for (const KvMdPtrCountMap::Entry& entry : edgeCounts_.entries())
    if (entry.count > 1) shared.pushBack(static_cast<KvMdEdge*>(const_cast<void*>(entry.key)));
  // Cells sharing an edge need their pairs ordered around it: each pair joins the two faces
  // that bound one wedge of material.
  if (!shared.isEmpty()) kvmdOrderNonManifoldCopairs(shared, tol_, false);
  return eOk;
}

void SheetCells::assemble() {
  KvMdTopologyFactory factory(false);
  factory.attachToBody(body_);
  std::unordered_set<const KvMdShell*> split;
  for (const SheetCell& cell : cells_) {
    if (cell.wholeShell || cell.faces.isEmpty()) continue;
    KvMdShell* shell = cell.faces[0]->shell;
    if (!shell || !split.insert(shell).second) continue;
    const std::vector<KvArray<KvMdFace*>> groups = groupByComponent(shell->faces);
    for (size_t g = 1; g < groups.size(); ++g) {
      for (KvMdFace* face : groups[g])
        kvmdUnlinkTopology(face, kUnlinkFromContainer);
      appendComplexOf(factory, body_, factory.createShell(groups[g]));
    }
  }
  for (int32_t x = 0; x < body_->complexes.length(); ++x) {
    KvMdComplex* complex = body_->complexes[x];
    if (!complex) continue;
    for (int32_t s = complex->shells.length(); s-- > 1;) {
      KvMdShell* shell = complex->shells[s];
      if (!shell) continue;
      kvmdUnlinkTopology(shell, kUnlinkFromContainer);
      appendComplexOf(factory, body_, shell);
    }
  }
  if (!body_->complexes.isEmpty()) {
    body_->invalidateCaches(kMdCacheBodyType);
    body_->bodyTypeCache = 1;
  }
}

KvResult SheetCells::run() {
  for (KvMdShell* shell : body_->collectShells()) {
    // A shell of wire or points bounds nothing.
    if (!shell || shell->faces.isEmpty()) continue;
    const KvResult r = buildCells(shell);
    if (r != eOk) return r;
  }
  KvResult r = dropNestedCells();
  if (r == eOk) r = orientCells();
  if (r == eOk) r = orderSharedEdges();
  if (r != eOk) return r;
  assemble();
  return eOk;
}

}  // namespace

KvResult kvmdExtractSolidFromSheet(KvMdBodyProcessor& processor) {
  if (!processor.body || !processor.body->storage) return eOk;
  SheetCells cells(processor.body, processor.settings.tolerance);
  return cells.run();
}

// --- fixImportedBody -------------------------------------------------------------------------

namespace {

bool splitsAtPoles(const KvGeSurface& surface, double tol) {
  if (surface.isOfKind(kSphere)) return true;
  if (!surface.isOfKind(kTorus)) return false;
  return std::fabs(static_cast<const KvGeTorus&>(surface).majorRadius()) <= tol;
}

bool withinDomain(const KvGeParamInterval& domain, double t) {
  if (domain.boundedBelow && t < domain.lowerBound - domain.tolerance) return false;
  if (domain.boundedAbove && t > domain.upperBound + domain.tolerance) return false;
  return true;
}

}  // namespace

KvResult kvmdSplitEdgesAtSurfacePoles(KvMdBodyProcessor& processor) {
  KvMdBody* body = processor.body;
  if (!body || !body->storage) return eOk;
  const KvGeTolerance tol = processor.settings.tolerance;
  KvMdCoedgeProcessor splitter;
  splitter.setBody(body).setTolerance(tol);
  KvArray<KvMdFace*>& faces = body->storage->faces;
  for (int32_t f = 0; f < faces.length(); ++f) {
    KvMdFace* face = faces[f];
    if (!face || !face->surface || !splitsAtPoles(*face->surface, tol.equalPoint)) continue;
    KvGeSurfaceSingularities singular;
    KvGeSurfaceSingularities::compute(face->surface, singular, 1e-13);
    KvArray<KvGePoint3d> poles;
    for (int32_t direction : {KvGeSurfaceSingularities::kU, KvGeSurfaceSingularities::kV}) {
      const KvGeSurfaceSingularities::DirectionData data = singular.directionData(direction);
      for (int32_t k = 0; k < data.count; ++k)
        poles.pushBack(data.poles[k].centre);
    }
    if (poles.isEmpty()) continue;
    bool cut = false;
    // Cutting an edge replaces the face's coedges, so the loop is read again after each cut.
    for (int32_t l = 0; l < face->loops.length(); ++l) {
      const KvMdLoop* loop = face->loops[l];
      if (!loop) continue;
      for (int32_t c = 0; c < loop->coedges.length(); ++c) {
        const KvMdCoedge* coedge = loop->coedges[c];
        KvMdEdge* edge = coedge ? coedge->edge : nullptr;
        if (!edge || !edge->curve3d || !edge->start || !edge->end) continue;
        KvMdEdgeSplitList splits;
        for (const KvGePoint3d& pole : poles) {
          if (pole.isEqualTo(edge->start->point, tol) || pole.isEqualTo(edge->end->point, tol))
            continue;
          double t = 0.0;
          if (!edge->curve3d->isOn(pole, t, tol) || !withinDomain(edge->domain, t)) continue;
          splitter.addSplitVertexAt(edge, t, pole, splits);
        }
        if (splits.isEmpty()) continue;
        KvMdCoedgeProcessor::sortSplitPoints(splits);
        splitter.splitEdge(edge, splits, true);
        cut = true;
        // The coedge at c was replaced by its pieces, which hold no pole inside.
        c += splits.length() - 2;
      }
    }
    if (cut)
      KvMdFaceRegionAssembler(face).invalidate(kMdFaceCacheExtents | kMdFaceCacheRegion |
                                               kMdFaceCacheUvBox);
  }
  return eOk;
}

KvResult kvmdFixImportedBody(KvMdBodyProcessor& processor) {
  if (!processor.body) return eOk;
  try {
    KvResult r = kvmdRemoveVertexLoops(processor);
    if (r != eOk) return r;
    r = kvmdSplitEdgesAtSurfacePoles(processor);
    if (r != eOk) return r;
    kvmdRestoreCoedgeCurves(processor, false, false);
    kvmdHealInaccurateVerticesEdges(processor);
    kvmdUpdateSeamless(*processor.body, false);
    kvmdFixLoops(processor, true);
    kvmdUpdateSeamless(*processor.body, true);
  } catch (const KvError&) {
    return eGeneralModelingFailure;
  } catch (const std::exception&) {
    return eGeneralModelingFailure;
  }
  const KvGeExtents3d box = processor.body->getExtents();
  if (box.isValidExtents() && (box.maxPoint - box.minPoint).length() > 5000.0) {
    // Coordinates of that size carry proportionally larger rounding.
    processor.settings.tolerance.equalPoint *= 10.0;
  }
  return eOk;
}
