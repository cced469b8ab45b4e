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
// library. Its node arrays take 56 bytes a slot, for as many slots as the
// expression has bytes, doubled as often as the nodes need (while a
// doubling array is copied, the old one is held too); a multibyte locale
// adds the text's wide characters and a bracket's wide members and ranges.
// Its table of states takes 16 bytes for each of the power-of-two entries
// above the length. Every bracket holds its byte table, and one that holds
// ranges, classes or other characters in a multibyte locale a set of
// them. The parse tree it reads the expression into takes 64.5 bytes a
// node (blocks of 15) and is freed only once it is done; the tree counts a
// node for every character, bracket, anchor, group bound, choice, loop and
// concatenation, and a group's own node, for every copy a repetition makes.
// Each node of the automaton keeps its closure (the nodes reached from it
// without reading), at least 24 bytes. A closure is an array of 4-byte
// indices that grows by doubling, so an entry takes at most 8 bytes; a
// closure array the compiler merges a large closure into after a smaller
// one grows further, which the pieces count as extra entries. With a group
// the compiler may also hold every closure backwards, in arrays that grow
// the same way.
const uint64 kFixedBytes = 4096;
const uint64 kBytesPerCharacter = 8;
const uint64 kBytesPerMultibyteCharacter = 16;
const uint64 kBytesPerNodeSlot = 56;
const uint64 kBytesPerNodeSlotGrowing = 8;
const uint64 kBytesPerStateTableEntry = 16;
const uint64 kBytesPerBracket = 48;
const uint64 kBytesPerWideBracket = 256;  // in a multibyte locale
const uint64 kBytesPerTree = 65;
const uint64 kBytesPerNodeClosure = 16;  // past the entries, for each closure held
const uint64 kBytesPerClosureEntry = 8;

// Copying an anchor's closure, the compiler looks through every copy made
// so far at each node with two destinations it meets. This many looks
// count as a step of the work of loops that read nothing; at the steps
// cap, the looks take about a tenth of the time of the list of 1000
// "*name*" globs, and the loops about half of it (StringMatcher.h).
const uint64 kSearchesPerStep = 128;
// The closures of this many nodes, each allocated and grown apart, count
// as a step: with a group, 260 000 nodes reach the steps cap.
const uint64 kClosuresPerStep = 3;

// A count that stops at UINT64_MAX instead of wrapping round.
struct Count
{
  uint64 n;
  Count(uint64 value = 0) : n(value) {}
};

Count operator+(Count a, Count b) { return (a.n > UINT64_MAX - b.n) ? UINT64_MAX : a.n + b.n; }
Count operator*(Count a, Count b)
{
  if ((a.n == 0) || (b.n == 0)) return 0;
  return (a.n > UINT64_MAX / b.n) ? UINT64_MAX : a.n * b.n;
}
Count &operator+=(Count &a, Count b) { return a = a + b; }
bool operator<(Count a, Count b) { return a.n < b.n; }
Count Max(Count a, Count b) { return (a < b) ? b : a; }
Count Min(Count a, Count b) { return (a < b) ? a : b; }

bool IsDigit(char c) { return (c >= '0') && (c <= '9'); }

// The compiler copies the closure of every anchor (the nodes reached from it
// without reading), so that the copies carry the anchor's condition. For
// anchors whose closure is still open (runs on past the end of what has
// been read) these are, summed over the anchors:
//  - f, the size of the closure so far; g, the sizes of the closures of the
//    nodes in it (the anchor aside), which their copies get too; r, those
//    nodes whose own closure is still open;
//  - w, the nodes the copy walks again (where two branches of the closure
//    meet again, the copy goes on from there twice), and k, the walks again
//    still open; a copy has f + w nodes, and a node walked again a closure
//    of at most f + w;
// and bounds on the w, k and u of any one of them, u counting the other
// nodes whose closure holds the anchor, and so its copy.
struct OpenAnchors
{
  Count count, f, b, g, r, w, k;
  Count wMax, kMax, uMax;

  static OpenAnchors One()
  {
    OpenAnchors a;
    a.count = a.f = 1;
    return a;
  }

  Count Copies() const { return f + w; }
  // The nodes with two destinations the copies meet, where the compiler
  // looks among the copies made so far for one to take again: b, and at
  // most every node walked again.
  Count Searches() const { return b + w; }
  // The closures of the copies' nodes: g, then at most f + w for what the
  // walks again add to every node.
  Count CopyClosures() const { return g + (f + f + w) * wMax; }
  // The copies in other nodes' closures.
  Count ReachedCopies() const { return uMax * Copies(); }

  // Every open closure takes in the entry closure of a piece: x more nodes
  // (whose closures have e entries, and of which q run on past its exit),
  // with y nodes walked again and z walks again left open; the walks open
  // so far take in the x nodes too, and stay open when the piece is
  // passable.
  void Grow(Count x, Count bx, Count e, Count q, Count y, Count z, bool passable)
  {
    if (count.n == 0) return;
    g += x * r + count * e;
    f += count * x;
    b += count * bx;
    w += count * y + x * k;
    wMax += y + x * kMax;
    r = passable ? r + count * q : 0;
    k = passable ? k + count * z : 0;
    kMax = passable ? kMax + z : 0;
  }

  // Another d nodes now reach every one of these anchors.
  void Reach(Count d)
  {
    if (count.n > 0) uMax += d;
  }

  // Adds other anchors, which d more nodes reach.
  void Add(const OpenAnchors &o, Count d = 0)
  {
    if (o.count.n == 0) return;
    count += o.count;
    f += o.f;
    b += o.b;
    g += o.g;
    r += o.r;
    w += o.w;
    k += o.k;
    wMax = Max(wMax, o.wMax);
    kMax = Max(kMax, o.kMax);
    uMax = Max(uMax, o.uMax + d);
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
  Count nodes;                // anchor copies included
  Count trees;                // the parse tree's nodes that make it, which a repetition copies
  Count anchorCopies;         // held too in the closure of every node that reaches its entry
  Count anchorSearches;       // nodes with two destinations the copies of its anchors meet
  Count closureEntries;       // the sizes of its nodes' closures, summed
  Count entryClosure;         // nodes reached from its entry without reading
  Count entryBranches;        // those of them with two destinations (a choice or a loop)
  Count entryClosureEntries;  // the sizes of their closures, summed
  Count entryReachingExit;    // those of them whose closure runs on past its exit
  Count walkCost;             // nodes of those that a copy walks again
  Count openWalks;            // walks again that run on past its exit
  Count reachingExit;         // nodes whose closure runs on past its exit
  bool passable = true;       // its exit is reached from its entry without reading
  bool entryAnchor = false;   // an anchor is among the nodes reached from its entry
  // Open anchors, by whether other anchors are in their closure (what
  // follows is then copied once for each condition the copy can carry).
  OpenAnchors lone, mixed;
  // Paths that read nothing: from the entry to the exit, and from every
  // node to the exit summed; nodes visited along all paths from the entry,
  // and from every node summed.
  Count paths = 1;
  Count pathsToExit;
  Count visits;
  Count visitsFromAll;
  Count references;  // back-references, UINT64_MAX when one repeats without bound

  bool IsEmpty() const { return nodes.n == 0; }
};

// Reads an extended expression token by token as the compiler reads it (a
// byte at a time, a character of a UTF-8 locale at a time) and builds the
// same shape: a{2,4} is a a (a (a)?)?, a+ is a a*, a|b|c is (a|b)|c. Where
// the compiler refuses the expression at once, reading stops; past other
// faults, which the compiler finds later, it goes on, so the estimate never
// counts less than the compiler builds before it gives up.
class ExpressionEstimator
{
public:
  ExpressionEstimator(const char *expression, uint64 stopAboveBytes, uint32 maxNesting)
    : _start(expression), _p(expression), _stopAboveBytes(stopAboveBytes), _maxNesting(maxNesting), _builtTrees(0),
      _brackets(0), _wideBrackets(0), _openedGroups(0), _closedGroups(0), _tooLarge(false), _epsilonLoop(false),
      _afterAtom(false), _multibyte(MB_CUR_MAX > 1), _conditions(CountConditions(expression))
  {
  }

  ExpressionEstimate Estimate()
  {
    const ExpressionPiece read = ReadExpression();
    Built(read.IsEmpty() ? 1 : 2);
    ExpressionPiece whole = Concatenation(read, ConsumingNode());  // with the end node
    CloseAnchors(whole);
    if (_tooLarge) return {UINT64_MAX, UINT64_MAX, UINT64_MAX, true};
    // Where a loop's body can read nothing, the compiler works the closures
    // out again along every path into it, holding a second copy meanwhile.
    // Arrays of 128 KiB and more take whole pages, up to 1/32 more.
    const uint64 closureCopies = ((_openedGroups > 0) ? 2 : 1) * (_epsilonLoop ? 2 : 1);
    const Count closureBytes = whole.closureEntries * (kBytesPerClosureEntry * closureCopies);
    const uint64 length = static_cast<uint64>(_p - _start);
    const Count textBytes = Count(length) * (_multibyte ? kBytesPerMultibyteCharacter : kBytesPerCharacter) +
                            Count(StateTableEntries(length)) * kBytesPerStateTableEntry;
    // With a group, every node also has the header of its closure held backwards.
    const uint64 closureHeads = closureCopies + ((_openedGroups > 0) ? 1 : 0);
    const Count bytes = Count(kFixedBytes) + textBytes + NodeArrayBytes(length, whole.nodes) +
                        _brackets * kBytesPerBracket + _wideBrackets * kBytesPerWideBracket +
                        _builtTrees * kBytesPerTree + whole.nodes * (kBytesPerNodeClosure * closureHeads) +
                        closureBytes + closureBytes.n / 32;
    // The anchors' copies inherit the loops, and with them the work. At
    // every search the compiler looks through the copies made so far, at
    // most all of them.
    const Count loopSteps = _epsilonLoop ? whole.visitsFromAll * (whole.anchorCopies + 1) : 0;
    const Count searchSteps = Count(whole.anchorSearches * whole.anchorCopies).n / kSearchesPerStep;
    // Every closure the compiler allocates for a node takes time beyond its memory.
    const Count closureSteps = Count(whole.nodes * closureHeads).n / kClosuresPerStep;
    return {bytes.n, (loopSteps + searchSteps + closureSteps).n, whole.references.n, _epsilonLoop};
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

  // The compiler's node arrays: a slot for every byte of the text and one
  // more, doubled until the nodes fit.
  static Count NodeArrayBytes(uint64 length, Count nodes)
  {
    Count slots = Count(length) + 1;
    bool grown = false;
    while (slots < nodes) {
      slots = slots * 2;
      grown = true;
    }
    return slots * (kBytesPerNodeSlot + (grown ? kBytesPerNodeSlotGrowing : 0));
  }

  // The size of the compiler's table of states: the smallest power of two
  // above the text's length.
  static uint64 StateTableEntries(uint64 length)
  {
    uint64 entries = 1;
    while ((entries <= length) && (entries <= UINT64_MAX / 2)) entries *= 2;
    return entries;
  }

  /* ---- pieces ---- */

  static ExpressionPiece ConsumingNode()
  {
    ExpressionPiece p;
    p.nodes = p.trees = p.closureEntries = p.entryClosure = p.entryClosureEntries = p.visits = p.visitsFromAll = 1;
    p.passable = false;
    p.paths = 0;
    return p;
  }

  static ExpressionPiece PassingNode()
  {
    ExpressionPiece p;
    p.nodes = p.trees = p.closureEntries = p.entryClosure = p.entryClosureEntries = p.entryReachingExit = p.reachingExit = 1;
    p.paths = p.pathsToExit = p.visits = p.visitsFromAll = 1;
    return p;
  }

  static ExpressionPiece AnchorNode()
  {
    ExpressionPiece p = PassingNode();
    p.entryAnchor = true;
    p.lone = OpenAnchors::One();
    return p;
  }

  // The open anchors' closures take in the entry closure of the next piece,
  // once for each condition their copies can carry when other anchors are
  // in their closure.
  void GrowAnchors(ExpressionPiece &p, const ExpressionPiece &next) const
  {
    if (next.entryAnchor) {
      p.mixed.Add(p.lone);
      p.lone = OpenAnchors();
    }
    p.lone.Grow(next.entryClosure, next.entryBranches, next.entryClosureEntries, next.entryReachingExit, next.walkCost,
                next.openWalks, next.passable);
    const Count c = _conditions;
    p.mixed.Grow(c * next.entryClosure, c * next.entryBranches, c * next.entryClosureEntries,
                 c * next.entryReachingExit, c * next.walkCost, c * next.openWalks, next.passable);
  }

  // Another d nodes reach the entry of the piece, and so its anchors and
  // their copies (counted as if every anchor were reached from the entry).
  static void ReachEntry(ExpressionPiece &p, Count d)
  {
    p.lone.Reach(d);
    p.mixed.Reach(d);
    p.closureEntries += d * p.anchorCopies;
  }

  // Takes over the open anchors of a later piece, whose entry d more nodes
  // now reach, and so the copies of its closed ones.
  static void AddAnchors(ExpressionPiece &p, const ExpressionPiece &later, Count d)
  {
    p.lone.Add(later.lone, d);
    p.mixed.Add(later.mixed, d);
    p.closureEntries += d * later.anchorCopies;
  }

  // The open anchors' closures are complete: each gets its copy.
  static void CloseAnchors(ExpressionPiece &p)
  {
    const Count copies = p.lone.Copies() + p.mixed.Copies();
    p.nodes += copies;
    p.anchorCopies += copies;
    p.anchorSearches += p.lone.Searches() + p.mixed.Searches();
    for (const OpenAnchors *a : {&p.lone, &p.mixed}) p.closureEntries += a->CopyClosures() + a->ReachedCopies();
    p.lone = p.mixed = OpenAnchors();
  }

  ExpressionPiece Concatenation(const ExpressionPiece &a, const ExpressionPiece &b) const
  {
    if (a.IsEmpty()) return b;
    if (b.IsEmpty()) return a;
    ExpressionPiece r = a;
    r.nodes = a.nodes + b.nodes;
    r.trees = a.trees + b.trees + 1;
    r.anchorCopies = a.anchorCopies + b.anchorCopies;
    r.anchorSearches = a.anchorSearches + b.anchorSearches;
    r.closureEntries = a.closureEntries + b.closureEntries + a.reachingExit * b.entryClosure;
    r.walkCost = a.walkCost + a.openWalks * b.entryClosure;
    r.openWalks = b.passable ? a.openWalks : 0;
    r.entryClosureEntries = a.entryClosureEntries + a.entryReachingExit * b.entryClosure;
    r.entryReachingExit = b.passable ? a.entryReachingExit : 0;
    if (a.passable) {
      r.entryClosure += b.entryClosure;
      r.entryBranches += b.entryBranches;
      r.entryClosureEntries += b.entryClosureEntries;
      r.entryReachingExit += b.entryReachingExit;
      r.walkCost += b.walkCost;
      r.openWalks += b.openWalks;
      r.entryAnchor = a.entryAnchor || b.entryAnchor;
    }
    r.reachingExit = b.passable ? a.reachingExit + b.reachingExit : b.reachingExit;
    r.passable = a.passable && b.passable;
    r.paths = a.paths * b.paths;
    r.pathsToExit = a.pathsToExit * b.paths + b.pathsToExit;
    r.visits = a.visits + a.paths * b.visits;
    r.visitsFromAll = a.visitsFromAll + a.pathsToExit * b.visits + b.visitsFromAll;
    r.references = a.references + b.references;
    GrowAnchors(r, b);
    if (!b.passable) CloseAnchors(r);
    AddAnchors(r, b, a.reachingExit);
    return r;
  }

  // The closure array of a node that leads to two others takes first the
  // closure of the one (c1 nodes within the piece, open1: and what follows
  // it) and then the other's (c2, open2), each time making room for twice
  // what it takes. Where the second is the larger, the array grows by up to
  // 2 c1 + 10 indices more than twice its entries, and when both are open,
  // by 4 more for each node the closure takes in later, counted by the node
  // standing three times among those reaching the exit. The extra indices,
  // in entries of two.
  static Count MergeExtra(Count c1, bool open1, Count c2, bool open2)
  {
    if (!open1) return (open2 ? c1 : Min(c1, c2 * 2)) + 5;
    return (open2 ? c1 + Min(c1, c2) : c2 * 2) + 5;
  }

  // One choice node before both; an empty piece is an empty branch.
  static ExpressionPiece Alternation(const ExpressionPiece &a, const ExpressionPiece &b)
  {
    ExpressionPiece r = a;
    ReachEntry(r, 1);
    r.nodes = a.nodes + b.nodes + 1;
    r.trees = a.trees + b.trees + 1;
    r.anchorCopies = a.anchorCopies + b.anchorCopies;
    r.anchorSearches = a.anchorSearches + b.anchorSearches;
    r.entryClosure = a.entryClosure + b.entryClosure + 1;
    r.entryBranches = a.entryBranches + b.entryBranches + 1;
    const Count closure = r.entryClosure + MergeExtra(a.entryClosure, a.passable, b.entryClosure, b.passable);
    r.closureEntries += b.closureEntries + closure;
    r.passable = a.passable || b.passable;  // an empty piece is passable
    const Count reaching = (a.passable && b.passable) ? 3 : (r.passable ? 1 : 0);
    r.entryClosureEntries = a.entryClosureEntries + b.entryClosureEntries + closure;
    r.entryReachingExit = a.entryReachingExit + b.entryReachingExit + reaching;
    // A copy walks the first branch (the other one when the first is
    // empty) and then the rest, which it walks again if that branch passes.
    const bool firstPasses = a.IsEmpty() ? (!b.IsEmpty() && b.passable) : a.passable;
    r.walkCost = a.walkCost + b.walkCost;
    r.openWalks = a.openWalks + b.openWalks + (firstPasses ? 1 : 0);
    r.reachingExit = a.reachingExit + b.reachingExit + reaching;
    r.entryAnchor = a.entryAnchor || b.entryAnchor;
    r.paths = a.paths + b.paths;
    r.pathsToExit = a.pathsToExit + b.pathsToExit + r.paths;
    r.visits = a.visits + b.visits + 1;
    r.visitsFromAll = a.visitsFromAll + b.visitsFromAll + r.visits;
    r.references = a.references + b.references;
    AddAnchors(r, b, 1);
    return r;
  }

  // One loop node before the piece, which the piece's exit leads back to.
  ExpressionPiece Loop(const ExpressionPiece &a)
  {
    if (a.IsEmpty()) return a;
    if (a.passable) _epsilonLoop = true;
    ExpressionPiece r = a;
    ReachEntry(r, a.reachingExit + 1);
    // The loop node merges its body's closure, without the loop itself, and
    // then what follows.
    const Count loopClosure = a.entryClosure + 1;
    const Count loopEntries = loopClosure + MergeExtra(a.entryClosure, false, 0, true);
    r.nodes = a.nodes + 1;
    r.trees = a.trees + 1;
    r.closureEntries += loopEntries + a.reachingExit * loopClosure;
    r.entryClosure = loopClosure;
    r.entryBranches = a.entryBranches + 1;
    r.entryClosureEntries = a.entryClosureEntries + loopEntries + a.entryReachingExit * loopClosure;
    r.entryReachingExit = a.entryReachingExit + 1;
    // A copy that comes back to the loop node walks on past the loop again.
    r.walkCost = a.walkCost + a.openWalks;
    r.openWalks = a.openWalks + (a.passable ? 1 : 0);
    r.reachingExit = a.reachingExit + 1;
    r.passable = true;
    // Paths end where they come back to the loop node.
    r.paths = 1;
    r.pathsToExit = a.pathsToExit + 1;
    r.visits = a.visits + a.paths + 1;
    r.visitsFromAll = a.visitsFromAll + r.pathsToExit * r.visits;
    r.references = a.references * UINT64_MAX;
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
    uint32 number = 0;  // in the order the groups open, from 1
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
        if (group.number < 32) _closedGroups |= static_cast<uint32>(1) << group.number;
        const ExpressionPiece body = Alternatives(group);
        (void)groups.RemoveTail();
        // The group's own tree, its bounds and the concatenations that join them.
        ExpressionPiece bounded = Concatenation(Concatenation(PassingNode(), body), PassingNode());
        bounded.trees += 1;
        Built(body.IsEmpty() ? 4 : 5);
        AddToBranch(groups[depth - 1], bounded, true);
      } else if (c == '(') {
        _p++;
        _afterAtom = false;
        if ((depth >= _maxNesting) || (groups.AddTail() != 0)) _tooLarge = true;
        else groups[depth + 1].number = ++_openedGroups;
      } else if (c == '|') {
        _p++;
        _afterAtom = false;
        group.alternatives = Alternatives(group);
        group.alternated = true;
        group.branch = ExpressionPiece();
      } else {
        bool repeatable = true;
        const ExpressionPiece atom = ReadAtom(repeatable);
        AddToBranch(group, atom, repeatable);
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

  // Appends an atom with the repetitions written after it; the compiler
  // takes none after an anchor.
  void AddToBranch(OpenGroup &group, ExpressionPiece atom, bool repeatable)
  {
    _afterAtom = repeatable;
    while (repeatable) {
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
    if (!group.branch.IsEmpty() && !atom.IsEmpty()) Built(1);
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

  // One character, bracket, anchor, back-reference or escape; groups and
  // '|' are read by ReadExpression. Anchors take no repetition.
  ExpressionPiece ReadAtom(bool &repeatable)
  {
    const char c = *_p++;
    switch (c) {
      case '[':
        return Bracket(SkipBracket());
      case '^':
      case '$':
        repeatable = false;
        Built(1);
        return AnchorNode();
      case '\\':
        return ReadEscape(repeatable);
      case '*': case '+': case '?': case '{':
        // With nothing before it to repeat, the compiler refuses the
        // expression at once. A '{' after an atom that does not make a bound
        // is read as a character, which only adds.
        if (!_afterAtom) {
          Stop();
          return ExpressionPiece();
        }
        break;
      default:
        break;
    }
    return Character();
  }

  // The character whose first byte was just read. In a multibyte locale the
  // compiler reads the bytes of one character as one atom, which a
  // repetition copies whole.
  ExpressionPiece Character()
  {
    Built(1);
    ExpressionPiece c = ConsumingNode();
    if (_multibyte && (static_cast<unsigned char>(_p[-1]) >= 0xC0)) {
      for (uint32 i = 0; (i < 3) && ((static_cast<unsigned char>(*_p) & 0xC0) == 0x80); i++, _p++) {
        Built(2);
        c = Concatenation(c, ConsumingNode());
      }
    }
    return c;
  }

  ExpressionPiece ReadEscape(bool &repeatable)
  {
    if (*_p == '\0') return Character();
    const char c = *_p++;
    if ((c >= '1') && (c <= '9')) {
      // A back-reference to a group not yet closed is refused at once. The
      // compiler walks on past a reference where it copies an anchor's
      // closure, so it counts as a node that reads nothing.
      if ((_closedGroups & (static_cast<uint32>(1) << (c - '0'))) == 0) {
        Stop();
        return ExpressionPiece();
      }
      Built(1);
      ExpressionPiece reference = PassingNode();
      reference.references = 1;
      return reference;
    }
    switch (c) {
      case 'b':  // a word boundary is a choice of two anchors
      case 'B':
        repeatable = false;
        Built(3);
        return Alternation(AnchorNode(), AnchorNode());
      case '<': case '>': case '`': case '\'':
        repeatable = false;
        Built(1);
        return AnchorNode();
      case 'w': case 'W': case 's': case 'S':
        return Bracket(true);
      default:
        return Character();
    }
  }

  // A bracket is one node; in a multibyte locale a wide one is a choice of
  // two.
  ExpressionPiece Bracket(bool wide)
  {
    _brackets += 1;
    if (!wide || !_multibyte) {
      Built(1);
      return ConsumingNode();
    }
    _wideBrackets += 1;
    Built(3);
    return Alternation(ConsumingNode(), ConsumingNode());
  }

  // Steps over the rest of a bracket expression as the compiler reads it: a
  // ']' first (after any '^') is a member, "[:name:]", "[=c=]" and "[.c.]"
  // are read whole, and the next ']' ends it. Tells whether the bracket is
  // wide: negated, or holding a range, a class, an equivalence class, a
  // collating symbol or a byte outside ASCII.
  bool SkipBracket()
  {
    bool wide = (*_p == '^');
    if (wide) _p++;
    if (*_p == ']') _p++;
    while ((*_p != '\0') && (*_p != ']')) {
      const char c = *_p++;
      if ((c == '[') && ((*_p == ':') || (*_p == '=') || (*_p == '.'))) {
        const char delimiter = *_p++;
        while ((*_p != '\0') && ((*_p != delimiter) || (_p[1] != ']'))) _p++;
        if (*_p != '\0') _p += 2;
        wide = true;
      } else if ((c == '-') || (static_cast<unsigned char>(c) >= 0x80)) {
        wide = true;
      }
    }
    if (*_p == ']') _p++;
    return wide;
  }

  // Reading stops where the compiler would refuse the expression before
  // building anything more.
  void Stop() { _p += strlen(_p); }

  // The compiler writes a{m,n} out as m copies of a followed by n-m nested
  // optional copies, and a{m,} as m copies and a loop over one more.
  ExpressionPiece Repetition(const ExpressionPiece &a, uint32 min, uint32 max)
  {
    if (a.IsEmpty() || (max == 0)) return ExpressionPiece();
    ExpressionPiece r;
    for (uint32 i = 0; (i < min) && !_tooLarge; i++) {
      r = Concatenation(r, a);
      if (i > 0) Built(a.trees + 1);
    }
    if (max == min) return r;
    if (min > 0) Built(a.trees + 1);  // the copy that turns optional, joined to the rest
    Built(1);
    if (max == MORVEL_NO_LIMIT) return Concatenation(r, Loop(a));
    ExpressionPiece optional = Alternation(a, ExpressionPiece());
    for (uint32 i = min + 1; (i < max) && !_tooLarge; i++) {
      optional = Alternation(Concatenation(optional, a), ExpressionPiece());
      Built(a.trees + 2);
    }
    return Concatenation(r, optional);
  }

  // Every node of the parse tree the compiler allocates while it reads,
  // copies included, even those a later {0} drops; it frees them only once
  // it is done. Passing the bound ends the estimate early.
  void Built(Count trees)
  {
    _builtTrees += trees;
    if ((_builtTrees * kBytesPerTree).n > _stopAboveBytes) _tooLarge = true;
  }

  const char *const _start;
  const char *_p;
  const uint64 _stopAboveBytes;
  const uint32 _maxNesting;
  Count _builtTrees;
  Count _brackets;
  Count _wideBrackets;  // in a multibyte locale
  uint32 _openedGroups;
  uint32 _closedGroups;  // bit n: group n is closed
  bool _tooLarge;
  bool _epsilonLoop;  // a loop whose body can read nothing
  bool _afterAtom;    // what was read last can be repeated
  const bool _multibyte;
  const Count _conditions;
};

}  // namespace

ExpressionEstimate EstimateExpression(const char *expression, uint64 stopAboveBytes, uint32 maxNesting)
{
  if (expression == nullptr) expression = "";
  return ExpressionEstimator(expression, stopAboveBytes, maxNesting).Estimate();
}

}  // namespace morvel
