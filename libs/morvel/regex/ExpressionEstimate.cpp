#include "regex/ExpressionEstimate.h"

#include <regex.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "util/Queue.h"

namespace morvel {

namespace {

// What the compiler allocates, in bytes, measured with the platform's
// library: for the expression text and tables sized by it, for each bracket
// (its byte table, shared by its copies), for each node it allocates while
// it reads (copies included), for each node of the automaton, and for each
// entry of the nodes' closures (held twice, forwards and backwards).
const uint64 kFixedBytes = 4096;
const uint64 kBytesPerCharacter = 32;
const uint64 kBytesPerBracket = 300;
const uint64 kBytesPerBuiltNode = 200;
const uint64 kBytesPerNode = 150;
const uint64 kBytesPerClosureEntry = 28;

uint64 SaturatingAdd(uint64 a, uint64 b) { return (a > UINT64_MAX - b) ? UINT64_MAX : a + b; }

uint64 SaturatingMul(uint64 a, uint64 b)
{
  if ((a == 0) || (b == 0)) return 0;
  return (a > UINT64_MAX / b) ? UINT64_MAX : a * b;
}

uint64 SaturatingSum(std::initializer_list<uint64> terms)
{
  uint64 sum = 0;
  for (uint64 t : terms) sum = SaturatingAdd(sum, t);
  return sum;
}

bool IsDigit(char c) { return (c >= '0') && (c <= '9'); }

// The compiler copies the closure of every anchor (the nodes reached from it
// without reading), so that the copies carry the anchor's condition. For
// anchors whose closure is still open (runs on past the end of what has
// been read) these are sums over the anchors of:
//  - f, the size of the closure so far; g, the sizes of the closures of the
//    nodes in it (the anchor aside), which their copies get too; r, those
//    nodes whose own closure is still open;
//  - w, the nodes the copy walks again (where two branches of the closure
//    meet again, the copy goes on from there twice), and k, the walks again
//    still open; a copy has f + w nodes, and a node walked again a closure
//    of at most f + w;
//  - u, the other nodes whose closure holds the anchor, and so its copy.
struct OpenAnchors
{
  uint64 count = 0;
  uint64 f = 0, fw = 0, fk = 0;
  uint64 r = 0, g = 0;
  uint64 w = 0, ww = 0, wk = 0;
  uint64 k = 0, kk = 0;
  uint64 u = 0, uf = 0, uw = 0, uk = 0;

  static OpenAnchors One()
  {
    OpenAnchors a;
    a.count = a.f = 1;
    return a;
  }

  uint64 Copies() const { return SaturatingAdd(f, w); }
  // The closures of the copies' nodes: g, then at most f + w for what the
  // walks again add to every node.
  uint64 CopyClosures() const { return SaturatingSum({g, SaturatingMul(2, fw), ww}); }
  // The sum of u (f + w): the copies in other nodes' closures.
  uint64 ReachedCopies() const { return SaturatingAdd(uf, uw); }

  // Every open closure takes in the entry closure of a piece: x more nodes
  // (whose closures have e entries, and of which q run on past its exit),
  // with y nodes walked again and z walks again left open; the nodes and
  // walks open so far take in the x nodes too, and stay open when the piece
  // is passable.
  void Grow(uint64 x, uint64 e, uint64 q, uint64 y, uint64 z, bool passable)
  {
    if (count == 0) return;
    // With f' = f + x, w' = w + y + k x and k' = k + z (or 0), expanded.
    const uint64 n = count;
    const uint64 xx = SaturatingMul(x, x), xy = SaturatingMul(x, y);
    const uint64 newWW = SaturatingSum({ww, SaturatingMul(n, SaturatingMul(y, y)), SaturatingMul(xx, kk),
                                        SaturatingMul(SaturatingMul(2, y), w), SaturatingMul(SaturatingMul(2, x), wk),
                                        SaturatingMul(SaturatingMul(2, xy), k)});
    const uint64 newFW = SaturatingSum({fw, SaturatingMul(y, f), SaturatingMul(x, fk), SaturatingMul(x, w),
                                        SaturatingMul(n, xy), SaturatingMul(xx, k)});
    const uint64 newW = SaturatingSum({w, SaturatingMul(n, y), SaturatingMul(x, k)});
    const uint64 newUW = SaturatingSum({uw, SaturatingMul(y, u), SaturatingMul(x, uk)});
    uint64 newK = 0, newKK = 0, newWK = 0, newFK = 0, newUK = 0, newR = 0;
    if (passable) {
      newK = SaturatingAdd(k, SaturatingMul(n, z));
      newKK = SaturatingSum({kk, SaturatingMul(SaturatingMul(2, z), k), SaturatingMul(n, SaturatingMul(z, z))});
      newWK = SaturatingSum({wk, SaturatingMul(z, w), SaturatingMul(y, k), SaturatingMul(n, SaturatingMul(y, z)),
                             SaturatingMul(x, kk), SaturatingMul(SaturatingMul(x, z), k)});
      newFK = SaturatingSum({fk, SaturatingMul(z, f), SaturatingMul(x, k), SaturatingMul(n, SaturatingMul(x, z))});
      newUK = SaturatingAdd(uk, SaturatingMul(z, u));
      newR = SaturatingAdd(r, SaturatingMul(n, q));
    }
    g = SaturatingSum({g, SaturatingMul(x, r), SaturatingMul(n, e)});
    uf = SaturatingAdd(uf, SaturatingMul(x, u));
    f = SaturatingAdd(f, SaturatingMul(n, x));
    ww = newWW;
    fw = newFW;
    w = newW;
    uw = newUW;
    k = newK;
    kk = newKK;
    wk = newWK;
    fk = newFK;
    uk = newUK;
    r = newR;
  }

  // Another d nodes now reach every one of these anchors.
  void Reach(uint64 d)
  {
    if (count == 0) return;
    u = SaturatingAdd(u, SaturatingMul(d, count));
    uf = SaturatingAdd(uf, SaturatingMul(d, f));
    uw = SaturatingAdd(uw, SaturatingMul(d, w));
    uk = SaturatingAdd(uk, SaturatingMul(d, k));
  }

  // Adds other anchors, which d more nodes reach.
  void Add(const OpenAnchors &o, uint64 d = 0)
  {
    if (o.count == 0) return;
    OpenAnchors reached = o;
    reached.Reach(d);
    for (auto field : {&OpenAnchors::count, &OpenAnchors::f, &OpenAnchors::fw, &OpenAnchors::fk, &OpenAnchors::r,
                       &OpenAnchors::g, &OpenAnchors::w, &OpenAnchors::ww, &OpenAnchors::wk, &OpenAnchors::k,
                       &OpenAnchors::kk, &OpenAnchors::u, &OpenAnchors::uf, &OpenAnchors::uw, &OpenAnchors::uk}) {
      this->*field = SaturatingAdd(this->*field, reached.*field);
    }
  }
};

// A piece of the automaton the compiler builds, reduced to the figures its
// memory and work grow with. The compiler makes a node per character,
// bracket, anchor, group bound, alternation and loop; it writes a
// repetition out as copies of what it repeats; and it keeps for every node
// its closure, which a long run of optional parts makes quadratic. An empty
// piece stands for nothing at all (an empty branch).
struct ExpressionPiece
{
  uint64 nodes = 0;           // anchor copies included
  uint64 anchorCopies = 0;
  uint64 closureEntries = 0;  // the sizes of its nodes' closures, summed
  uint64 entryClosure = 0;    // nodes reached from its entry without reading
  uint64 entryClosureEntries = 0;  // the sizes of their closures, summed
  uint64 entryReachingExit = 0;    // those of them whose closure runs on past its exit
  uint64 walkCost = 0;        // nodes of those that a copy walks again
  uint64 openWalks = 0;       // walks again that run on past its exit
  uint64 reachingExit = 0;    // nodes whose closure runs on past its exit
  bool passable = true;       // its exit is reached from its entry without reading
  bool entryAnchor = false;   // an anchor is among the nodes reached from its entry
  // Open anchors, by whether its entry reaches them and whether other
  // anchors are in their closure (what follows is then copied once for each
  // condition the copy can carry).
  OpenAnchors entryLone, entryMixed, innerLone, innerMixed;
  uint64 closedEntryCopies = 0;  // copies made for closed anchors its entry reaches
  // Paths that read nothing: from the entry to the exit, and from every
  // node to the exit summed; nodes visited along all paths from the entry,
  // and from every node summed.
  uint64 paths = 1;
  uint64 pathsToExit = 0;
  uint64 visits = 0;
  uint64 visitsFromAll = 0;

  bool IsEmpty() const { return nodes == 0; }
};

// Reads an extended expression token by token as the compiler reads it (a
// byte at a time, as in single-byte and UTF-8 locales) and builds the same
// shape: a{2,4} is a a (a (a)?)?, a+ is a a*, a|b|c is (a|b)|c. Where the
// compiler would stop at an error, reading goes on, so the estimate never
// counts less than the compiler builds before it gives up.
class ExpressionEstimator
{
public:
  ExpressionEstimator(const char *expression, uint64 stopAboveBytes, uint32 maxNesting)
    : _start(expression), _p(expression), _stopAboveBytes(stopAboveBytes), _maxNesting(maxNesting), _builtNodes(0),
      _brackets(0), _tooLarge(false), _epsilonLoop(false), _bracketNodes((MB_CUR_MAX > 1) ? 3 : 1),
      _conditions(CountConditions(expression))
  {
  }

  ExpressionEstimate Estimate()
  {
    ExpressionPiece whole = Concatenation(ReadExpression(), ConsumingNode());  // with the end node
    CloseAnchors(whole);
    if (_tooLarge) return {UINT64_MAX, UINT64_MAX};
    ExpressionEstimate e;
    e.bytes = SaturatingSum({kFixedBytes, SaturatingMul(static_cast<uint64>(_p - _start), kBytesPerCharacter),
                             SaturatingMul(_brackets, kBytesPerBracket), SaturatingMul(_builtNodes, kBytesPerBuiltNode),
                             SaturatingMul(whole.nodes, kBytesPerNode),
                             SaturatingMul(whole.closureEntries, kBytesPerClosureEntry)});
    // The anchors' copies inherit the loops, and with them the work.
    e.steps = _epsilonLoop ? SaturatingMul(whole.visitsFromAll, SaturatingAdd(whole.anchorCopies, 1)) : 0;
    return e;
  }

private:
  // The conditions an anchor's copy can carry: its own and any combination
  // of the other kinds of anchor in the expression ('\b' and '\B' are two
  // kinds each). Kinds are looked for in brackets too, which only adds.
  static uint64 CountConditions(const char *expression)
  {
    const char *const kinds = "^$<>bB`'";
    const uint32 kindWeights[] = {1, 1, 1, 1, 2, 2, 1, 1};
    bool seen[8] = {false};
    for (const char *p = expression; *p != '\0'; p++) {
      char c = *p;
      if ((c == '\\') && (p[1] != '\0')) {
        c = *++p;
        if ((c == '^') || (c == '$')) continue;
      } else if ((c != '^') && (c != '$')) {
        continue;
      }
      const char *kind = strchr(kinds, c);
      if (kind != nullptr) seen[kind - kinds] = true;
    }
    uint32 count = 0;
    for (uint32 i = 0; i < 8; i++) count += seen[i] ? kindWeights[i] : 0;
    return (count > 1) ? (static_cast<uint64>(1) << (count - 1)) : 1;
  }

  /* ---- pieces ---- */

  static ExpressionPiece ConsumingNode()
  {
    ExpressionPiece p;
    p.nodes = p.closureEntries = p.entryClosure = p.entryClosureEntries = p.visits = p.visitsFromAll = 1;
    p.passable = false;
    p.paths = 0;
    return p;
  }

  static ExpressionPiece PassingNode()
  {
    ExpressionPiece p;
    p.nodes = p.closureEntries = p.entryClosure = p.entryClosureEntries = p.entryReachingExit = p.reachingExit = 1;
    p.paths = p.pathsToExit = p.visits = p.visitsFromAll = 1;
    return p;
  }

  static ExpressionPiece AnchorNode()
  {
    ExpressionPiece p = PassingNode();
    p.entryAnchor = true;
    p.entryLone = OpenAnchors::One();
    return p;
  }

  // The open anchors' closures take in the entry closure of the next piece,
  // once for each condition their copies can carry when other anchors are
  // in their closure.
  void GrowAnchors(ExpressionPiece &p, const ExpressionPiece &next) const
  {
    if (next.entryAnchor) {
      p.entryMixed.Add(p.entryLone);
      p.innerMixed.Add(p.innerLone);
      p.entryLone = p.innerLone = OpenAnchors();
    }
    for (OpenAnchors *a : {&p.entryLone, &p.innerLone}) {
      a->Grow(next.entryClosure, next.entryClosureEntries, next.entryReachingExit, next.walkCost, next.openWalks,
              next.passable);
    }
    const uint64 c = _conditions;
    for (OpenAnchors *a : {&p.entryMixed, &p.innerMixed}) {
      a->Grow(SaturatingMul(c, next.entryClosure), SaturatingMul(c, next.entryClosureEntries),
              SaturatingMul(c, next.entryReachingExit), SaturatingMul(c, next.walkCost),
              SaturatingMul(c, next.openWalks), next.passable);
    }
  }

  // Another d nodes reach the entry of the piece, and so the anchors there.
  static void ReachEntry(ExpressionPiece &p, uint64 d)
  {
    p.entryLone.Reach(d);
    p.entryMixed.Reach(d);
    p.closureEntries = SaturatingAdd(p.closureEntries, SaturatingMul(d, p.closedEntryCopies));
  }

  // Takes over the anchors of a later piece, whose entry d more nodes now
  // reach. Its entry anchors stay entry anchors only when its entry is
  // reached from the entry of the whole.
  static void AddAnchors(ExpressionPiece &p, const ExpressionPiece &later, uint64 d, bool entryReached)
  {
    (entryReached ? p.entryLone : p.innerLone).Add(later.entryLone, d);
    (entryReached ? p.entryMixed : p.innerMixed).Add(later.entryMixed, d);
    p.innerLone.Add(later.innerLone);
    p.innerMixed.Add(later.innerMixed);
    p.closureEntries = SaturatingAdd(p.closureEntries, SaturatingMul(d, later.closedEntryCopies));
    if (entryReached) p.closedEntryCopies = SaturatingAdd(p.closedEntryCopies, later.closedEntryCopies);
  }

  // The open anchors' closures are complete: each gets its copy.
  static void CloseAnchors(ExpressionPiece &p)
  {
    if ((p.entryLone.count == 0) && (p.entryMixed.count == 0) && (p.innerLone.count == 0) && (p.innerMixed.count == 0)) {
      return;
    }
    const uint64 entryCopies = SaturatingAdd(p.entryLone.Copies(), p.entryMixed.Copies());
    const uint64 copies = SaturatingSum({entryCopies, p.innerLone.Copies(), p.innerMixed.Copies()});
    p.nodes = SaturatingAdd(p.nodes, copies);
    p.anchorCopies = SaturatingAdd(p.anchorCopies, copies);
    p.closedEntryCopies = SaturatingAdd(p.closedEntryCopies, entryCopies);
    for (const OpenAnchors *a : {&p.entryLone, &p.entryMixed, &p.innerLone, &p.innerMixed}) {
      p.closureEntries = SaturatingSum({p.closureEntries, a->CopyClosures(), a->ReachedCopies()});
    }
    p.entryLone = p.entryMixed = p.innerLone = p.innerMixed = OpenAnchors();
  }

  ExpressionPiece Concatenation(const ExpressionPiece &a, const ExpressionPiece &b) const
  {
    if (a.IsEmpty()) return b;
    if (b.IsEmpty()) return a;
    ExpressionPiece r = a;
    r.nodes = SaturatingAdd(a.nodes, b.nodes);
    r.anchorCopies = SaturatingAdd(a.anchorCopies, b.anchorCopies);
    r.closureEntries = SaturatingSum({a.closureEntries, b.closureEntries, SaturatingMul(a.reachingExit, b.entryClosure)});
    r.walkCost = SaturatingAdd(a.walkCost, SaturatingMul(a.openWalks, b.entryClosure));
    r.openWalks = b.passable ? a.openWalks : 0;
    r.entryClosureEntries = SaturatingAdd(a.entryClosureEntries, SaturatingMul(a.entryReachingExit, b.entryClosure));
    r.entryReachingExit = b.passable ? a.entryReachingExit : 0;
    if (a.passable) {
      r.entryClosure = SaturatingAdd(a.entryClosure, b.entryClosure);
      r.entryClosureEntries = SaturatingAdd(r.entryClosureEntries, b.entryClosureEntries);
      r.entryReachingExit = SaturatingAdd(r.entryReachingExit, b.entryReachingExit);
      r.walkCost = SaturatingAdd(r.walkCost, b.walkCost);
      r.openWalks = SaturatingAdd(r.openWalks, b.openWalks);
      r.entryAnchor = a.entryAnchor || b.entryAnchor;
    }
    r.reachingExit = b.passable ? SaturatingAdd(a.reachingExit, b.reachingExit) : b.reachingExit;
    r.passable = a.passable && b.passable;
    r.paths = SaturatingMul(a.paths, b.paths);
    r.pathsToExit = SaturatingAdd(SaturatingMul(a.pathsToExit, b.paths), b.pathsToExit);
    r.visits = SaturatingAdd(a.visits, SaturatingMul(a.paths, b.visits));
    r.visitsFromAll = SaturatingSum({a.visitsFromAll, SaturatingMul(a.pathsToExit, b.visits), b.visitsFromAll});
    GrowAnchors(r, b);
    if (!b.passable) CloseAnchors(r);
    AddAnchors(r, b, a.reachingExit, a.passable);
    return r;
  }

  // One choice node before both; an empty piece is an empty branch.
  static ExpressionPiece Alternation(const ExpressionPiece &a, const ExpressionPiece &b)
  {
    ExpressionPiece r = a;
    ReachEntry(r, 1);
    r.nodes = SaturatingSum({a.nodes, b.nodes, 1});
    r.anchorCopies = SaturatingAdd(a.anchorCopies, b.anchorCopies);
    r.entryClosure = SaturatingSum({a.entryClosure, b.entryClosure, 1});
    r.closureEntries = SaturatingSum({r.closureEntries, b.closureEntries, r.entryClosure});
    r.passable = a.IsEmpty() || b.IsEmpty() || a.passable || b.passable;
    r.entryClosureEntries = SaturatingSum({a.entryClosureEntries, b.entryClosureEntries, r.entryClosure});
    r.entryReachingExit = SaturatingSum({a.entryReachingExit, b.entryReachingExit, r.passable ? 1u : 0u});
    // A copy walks the first branch (the other one when the first is
    // empty) and then the rest, which it walks again if that branch passes.
    const bool firstPasses = a.IsEmpty() ? (!b.IsEmpty() && b.passable) : a.passable;
    r.walkCost = SaturatingAdd(a.walkCost, b.walkCost);
    r.openWalks = SaturatingSum({a.openWalks, b.openWalks, firstPasses ? 1u : 0u});
    r.reachingExit = SaturatingSum({a.reachingExit, b.reachingExit, r.passable ? 1u : 0u});
    r.entryAnchor = a.entryAnchor || b.entryAnchor;
    r.paths = SaturatingAdd(a.paths, b.paths);
    r.pathsToExit = SaturatingSum({a.pathsToExit, b.pathsToExit, r.paths});
    r.visits = SaturatingSum({a.visits, b.visits, 1});
    r.visitsFromAll = SaturatingSum({a.visitsFromAll, b.visitsFromAll, r.visits});
    AddAnchors(r, b, 1, true);
    return r;
  }

  // One loop node before the piece, which the piece's exit leads back to.
  ExpressionPiece Loop(const ExpressionPiece &a)
  {
    if (a.IsEmpty()) return a;
    if (a.passable) _epsilonLoop = true;
    ExpressionPiece r = a;
    ReachEntry(r, SaturatingAdd(a.reachingExit, 1));
    const uint64 loopClosure = SaturatingAdd(a.entryClosure, 1);
    r.nodes = SaturatingAdd(a.nodes, 1);
    r.closureEntries = SaturatingSum({r.closureEntries, loopClosure, SaturatingMul(a.reachingExit, loopClosure)});
    r.entryClosure = loopClosure;
    r.entryClosureEntries =
      SaturatingSum({a.entryClosureEntries, loopClosure, SaturatingMul(a.entryReachingExit, loopClosure)});
    r.entryReachingExit = SaturatingAdd(a.entryReachingExit, 1);
    // A copy that comes back to the loop node walks on past the loop again.
    r.walkCost = SaturatingAdd(a.walkCost, a.openWalks);
    r.openWalks = SaturatingAdd(a.openWalks, a.passable ? 1 : 0);
    r.reachingExit = SaturatingAdd(a.reachingExit, 1);
    r.passable = true;
    // Paths end where they come back to the loop node.
    r.paths = 1;
    r.pathsToExit = SaturatingAdd(a.pathsToExit, 1);
    r.visits = SaturatingSum({a.visits, a.paths, 1});
    r.visitsFromAll = SaturatingAdd(a.visitsFromAll, SaturatingMul(r.pathsToExit, r.visits));
    GrowAnchors(r, r);
    return r;
  }

  /* ---- reading ---- */

  // A group being read: its branches before the last '|', and the branch
  // after it.
  struct OpenGroup
  {
    ExpressionPiece alternatives;
    ExpressionPiece branch;
    bool alternated = false;
  };

  // Reads groups with a stack of its own rather than by recursion. A group
  // the expression leaves open is closed at its end (the compiler refuses
  // it, but only once it has read the whole expression).
  ExpressionPiece ReadExpression()
  {
    Queue<OpenGroup> groups;  // the innermost last
    if (groups.AddTail() != 0) {
      _tooLarge = true;
      return ExpressionPiece();
    }
    while (!_tooLarge) {
      const uint32 depth = groups.GetNumItems() - 1;
      OpenGroup &group = groups[depth];
      const char c = *_p;
      if ((c == '\0') || ((c == ')') && (depth > 0))) {
        if (depth == 0) break;
        if (c == ')') _p++;
        const ExpressionPiece body = Alternatives(group);
        (void)groups.RemoveTail();
        Built(2);
        AddToBranch(groups[depth - 1], Concatenation(Concatenation(PassingNode(), body), PassingNode()));
      } else if (c == '(') {
        _p++;
        if ((depth >= _maxNesting) || (groups.AddTail() != 0)) _tooLarge = true;
      } else if (c == '|') {
        _p++;
        group.alternatives = Alternatives(group);
        group.alternated = true;
        group.branch = ExpressionPiece();
      } else {
        AddToBranch(group, ReadAtom());
      }
    }
    return _tooLarge ? ExpressionPiece() : Alternatives(groups[0]);
  }

  ExpressionPiece Alternatives(const OpenGroup &group)
  {
    if (!group.alternated) return group.branch;
    Built(1);
    return Alternation(group.alternatives, group.branch);
  }

  // Appends an atom with the repetitions written after it.
  void AddToBranch(OpenGroup &group, ExpressionPiece atom)
  {
    for (;;) {
      uint32 min, max;  // max MORVEL_NO_LIMIT: no upper bound
      if (*_p == '*') {
        min = 0;
        max = MORVEL_NO_LIMIT;
        _p++;
      } else if (*_p == '+') {
        min = 1;
        max = MORVEL_NO_LIMIT;
        _p++;
      } else if (*_p == '?') {
        min = 0;
        max = 1;
        _p++;
      } else if ((*_p != '{') || !ReadBound(min, max)) {
        break;
      }
      atom = Repetition(atom, min, max);
    }
    group.branch = Concatenation(group.branch, atom);
  }

  // Reads "{m}", "{m,}", "{m,n}" or "{,n}"; leaves anything else unread.
  bool ReadBound(uint32 &min, uint32 &max)
  {
    const char *p = _p + 1;
    const bool hasMin = IsDigit(*p);
    min = ReadBoundNumber(p);
    if (*p == '}') {
      if (!hasMin) return false;
      max = min;
    } else if (*p == ',') {
      p++;
      max = IsDigit(*p) ? ReadBoundNumber(p) : MORVEL_NO_LIMIT;
      if (*p != '}') return false;
    } else {
      return false;
    }
    if (max < min) std::swap(min, max);  // refused by the compiler; counted as if written the other way
    _p = p + 1;
    return true;
  }

  // The compiler refuses numbers above its repetition limit before it
  // copies anything; they are kept just above it.
  static uint32 ReadBoundNumber(const char *&p)
  {
    uint32 value = 0;
    for (; IsDigit(*p); p++) {
      value = value * 10 + static_cast<uint32>(*p - '0');
      if (value > RE_DUP_MAX) value = RE_DUP_MAX + 1;
    }
    return value;
  }

  // One character, bracket, anchor or escape; groups and '|' are read by
  // ReadExpression.
  ExpressionPiece ReadAtom()
  {
    const char c = *_p++;
    switch (c) {
      case '[':
        SkipBracket();
        return Bracket();
      case '^':
      case '$':
        Built(1);
        return AnchorNode();
      case '\\':
        return ReadEscape();
      default:
        Built(1);
        return ConsumingNode();
    }
  }

  ExpressionPiece ReadEscape()
  {
    const char c = *_p;
    if (c == '\0') {
      Built(1);
      return ConsumingNode();
    }
    _p++;
    switch (c) {
      case 'b':  // a word boundary is a choice of two anchors
      case 'B':
        Built(3);
        return Alternation(AnchorNode(), AnchorNode());
      case '<': case '>': case '`': case '\'':
        Built(1);
        return AnchorNode();
      case 'w': case 'W': case 's': case 'S':
        return Bracket();
      default:
        Built(1);
        return ConsumingNode();
    }
  }

  // A bracket is one node; in a multibyte locale it may be a choice of two.
  ExpressionPiece Bracket()
  {
    _brackets++;
    Built(_bracketNodes);
    return (_bracketNodes > 1) ? Alternation(ConsumingNode(), ConsumingNode()) : ConsumingNode();
  }

  // Steps over the rest of a bracket expression: a ']' right after the '['
  // (or "[^") is a member, and the next ']' ends it. The compiler also reads
  // "[:name:]" forms, so its bracket never ends before this one does; what
  // lies between is read as expression, which only adds to the estimate.
  void SkipBracket()
  {
    if (*_p == '^') _p++;
    if (*_p == ']') _p++;
    while ((*_p != '\0') && (*_p != ']')) _p++;
    if (*_p == ']') _p++;
  }

  // The compiler writes a{m,n} out as m copies of a followed by n-m nested
  // optional copies, and a{m,} as m copies and a loop over one more.
  ExpressionPiece Repetition(const ExpressionPiece &a, uint32 min, uint32 max)
  {
    if (a.IsEmpty() || (max == 0)) return ExpressionPiece();
    ExpressionPiece r;
    for (uint32 i = 0; (i < min) && !_tooLarge; i++) {
      r = Concatenation(r, a);
      if (i > 0) Built(a.nodes);
    }
    if (max == min) return r;
    if (min > 0) Built(a.nodes);  // the copy that turns optional
    Built(1);
    if (max == MORVEL_NO_LIMIT) return Concatenation(r, Loop(a));
    ExpressionPiece optional = Alternation(a, ExpressionPiece());
    for (uint32 i = min + 1; (i < max) && !_tooLarge; i++) {
      optional = Alternation(Concatenation(optional, a), ExpressionPiece());
      Built(SaturatingAdd(a.nodes, 1));
    }
    return Concatenation(r, optional);
  }

  // Every node the compiler allocates while it reads, copies included, even
  // those a later {0} drops; passing the bound ends the estimate early.
  void Built(uint64 nodes)
  {
    _builtNodes = SaturatingAdd(_builtNodes, nodes);
    if (SaturatingMul(_builtNodes, kBytesPerBuiltNode) > _stopAboveBytes) _tooLarge = true;
  }

  const char *const _start;
  const char *_p;
  const uint64 _stopAboveBytes;
  const uint32 _maxNesting;
  uint64 _builtNodes;
  uint64 _brackets;
  bool _tooLarge;
  bool _epsilonLoop;  // a loop whose body can read nothing
  const uint64 _bracketNodes;
  const uint64 _conditions;
};

}  // namespace

ExpressionEstimate EstimateExpression(const char *expression, uint64 stopAboveBytes, uint32 maxNesting)
{
  if (expression == nullptr) expression = "";
  return ExpressionEstimator(expression, stopAboveBytes, maxNesting).Estimate();
}

}  // namespace morvel
