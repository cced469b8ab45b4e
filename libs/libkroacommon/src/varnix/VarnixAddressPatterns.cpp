// The pattern table is kept as its definition lines (VarnixAddressPatterns.txt,
// compiled in as SUBCUE_PATTERN_DEFINITIONS) and expanded on first use: each
// line gives one definition per combination of its alternatives (the
// leftmost set varying slowest) and, innermost, per token of its list.

#include "varnix/VarnixAddressPatterns.h"

#include <cstring>

#include "util/Log.h"
#include "varnix/TextSpan.h"

namespace hekt {

extern const char SUBCUE_PATTERN_DEFINITIONS[];

namespace subcue_patterns {

void AddSingleSet(SubcuePatternTable &table, const ControlPointAddress &pattern, const ControlPointAddress &firstKey,
                  int16 value, const ControlPointAddress *secondKey, const ControlPointAddress *thirdKey)
{
  const uint32 numSlots = pattern.GetFilledLength();
  IndexedBlockAddressSet block;
  morvel::Queue<IndexRangeSet> &slots = block.GetSlots();
  for (uint32 i = 0; i < numSlots; i++) {
    IndexRangeSet *slot = slots.AddTailAndGet();
    if (slot == nullptr) return;
    const int16 token = pattern.GetToken(i);
    if (token == WILDCARD) continue;
    const int16 t = (token == PLACEHOLDER) ? value : token;
    if (slot->GetRanges().AddTail(IndexRange(t, t)) != 0) return;
  }

  // The placeholder stands in the keys only up to the first key's length.
  const uint32 keyLength = firstKey.GetFilledLength();
  const ControlPointAddress *keys[] = {&firstKey, secondKey, thirdKey};
  morvel::Queue<ControlPointAddress> substitutionKeys;
  for (const ControlPointAddress *key : keys) {
    if ((key == nullptr) || (key->GetToken(0) == 0)) continue;
    ControlPointAddress copy = *key;
    for (uint32 i = 0; i < keyLength; i++) {
      if (copy.GetToken(i) == PLACEHOLDER) copy.SetToken(i, value);
    }
    if (substitutionKeys.AddTail(copy) != 0) return;
  }
  (void)table.Put(block.GetWildcardTemplate(), substitutionKeys);
}

morvel::Queue<int16> MakeList(int16 t0, int16 t1, int16 t2, int16 t3, int16 t4, int16 t5, int16 t6, int16 t7,
                              int16 t8, int16 t9, int16 t10, int16 t11, int16 t12, int16 t13, int16 t14)
{
  const int16 tokens[] = {t0, t1, t2, t3, t4, t5, t6, t7, t8, t9, t10, t11, t12, t13, t14};
  morvel::Queue<int16> ret;
  // A token that cannot be stored is left out.
  for (int16 t : tokens) {
    if (t != 0) (void)ret.AddTail(t);
  }
  return ret;
}

}  // namespace subcue_patterns

namespace {

using namespace text_span;
using namespace subcue_patterns;

const char DEFINITIONS_PATH[] = "src/varnix/VarnixAddressPatterns.txt";
const uint32 NUM_TOKENS = ControlPointAddress::NUM_TOKENS;
const uint32 MAX_LIST = 15;
const uint32 NUM_NAMED_LISTS = 5;
const uint32 MAX_ALTERNATIVES = 6;

// A token of a definition: P, W or four hexadecimal digits.
bool ReadDefinitionToken(const Span &word, int16 &out)
{
  if (word.Is("P")) out = PLACEHOLDER;
  else if (word.Is("W")) out = WILDCARD;
  else return ReadToken(word, out);
  return true;
}

// Tokens joined by full stops, as "P.8041".
bool ReadAddress(Span s, ControlPointAddress &out)
{
  out = ControlPointAddress();
  for (uint32 i = 0; s.Length() > 0; i++) {
    int16 t = 0;
    if ((i == NUM_TOKENS) || !ReadDefinitionToken(s.Take('.'), t)) return false;
    out.SetToken(i, t);
  }
  return true;
}

// Tokens joined by commas, at most MAX_LIST, the rest 0.
bool ReadTokenList(Span s, int16 (&out)[MAX_LIST])
{
  memset(out, 0, sizeof(out));
  for (uint32 i = 0; s.Length() > 0; i++) {
    if ((i == MAX_LIST) || !ReadToken(s.Take(','), out[i])) return false;
  }
  return true;
}

// One definition line, its alternatives not yet chosen.
struct Definition {
  uint32 numPositions;
  uint32 numAlternatives[NUM_TOKENS];
  int16 alternatives[NUM_TOKENS][MAX_ALTERNATIVES];
  ControlPointAddress keys[3];
  bool hasKey[3];
  int16 tokens[MAX_LIST];  // all 0: the line has no token list
};

// "P.{8018,801B}.W": tokens joined by full stops, {a,b} a set of alternatives.
bool ReadPattern(Span s, Definition &d)
{
  for (d.numPositions = 0; s.Length() > 0; d.numPositions++) {
    if (d.numPositions == NUM_TOKENS) return false;
    Span position = s.Take('.');
    uint32 &n = d.numAlternatives[d.numPositions];
    n = 0;
    if ((position.Length() > 2) && (position.begin[0] == '{') && (position.end[-1] == '}')) {
      position = Span::Trimmed(position.begin + 1, position.end - 1);
    }
    while (position.Length() > 0) {
      if ((n == MAX_ALTERNATIVES) || !ReadDefinitionToken(position.Take(','), d.alternatives[d.numPositions][n])) {
        return false;
      }
      n++;
    }
    if (n == 0) return false;
  }
  return true;
}

class DefinitionReader
{
public:
  DefinitionReader() { memset(_lists, 0, sizeof(_lists)); }

  // Reads every line into table; a line that cannot be read is reported and left out.
  void ReadAll(SubcuePatternTable &table, const char *text)
  {
    Span rest = Span::Trimmed(text, text + strlen(text));
    for (int lineNumber = 1; rest.Length() > 0; lineNumber++) {
      const Span line = rest.Take('\n');
      if ((line.Length() == 0) || (line.begin[0] == '#')) continue;
      Definition d;
      const bool ok = (line.begin[0] == '|') ? (ReadDefinition(line, d) && (Expand(table, d) == 0)) : ReadNamedList(line);
      if (!ok) morvel::ReportAssertionFailure(DEFINITIONS_PATH, lineNumber, "Unreadable pattern definition");
    }
  }

private:
  // "L3 = 800B,802A,800A,800E,800C"
  bool ReadNamedList(Span line)
  {
    const Span name = line.Take('=');
    uint32 i = 0;
    if ((name.Length() != 2) || (name.begin[0] != 'L') || !ReadInRange(Span{name.begin + 1, name.end}, 10, 1,
                                                                       NUM_NAMED_LISTS, i)) {
      return false;
    }
    return ReadTokenList(line, _lists[i - 1]);
  }

  // "| 11 | P.8041.W.W | P; P.8041 | L3 |"
  bool ReadDefinition(Span line, Definition &d) const
  {
    (void)line.Take('|');
    (void)line.Take('|');  // the line's number
    const Span pattern = line.Take('|');
    Span keys = line.Take('|');
    const Span tokens = line.Take('|');
    if ((line.Length() > 0) || !ReadPattern(pattern, d)) return false;
    for (uint32 i = 0; i < 3; i++) {
      d.hasKey[i] = keys.Length() > 0;
      const Span key = keys.Take(';');
      if (d.hasKey[i] && !key.Is("-") && !ReadAddress(key, d.keys[i])) return false;
      if (!d.hasKey[i] || key.Is("-")) d.keys[i] = ControlPointAddress();
    }
    if (keys.Length() > 0) return false;
    if (tokens.Is("-")) {
      memset(d.tokens, 0, sizeof(d.tokens));
      return true;
    }
    if ((tokens.Length() == 2) && (tokens.begin[0] == 'L')) {
      uint32 i = 0;
      if (!ReadInRange(Span{tokens.begin + 1, tokens.end}, 10, 1, NUM_NAMED_LISTS, i)) return false;
      memcpy(d.tokens, _lists[i - 1], sizeof(d.tokens));
      return true;
    }
    return ReadTokenList(tokens, d.tokens);
  }

  // One definition per combination of alternatives, leftmost slowest, and
  // per token of the list innermost.
  static int Expand(SubcuePatternTable &table, const Definition &d)
  {
    const int16 *t = d.tokens;
    const morvel::Queue<int16> list = MakeList(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9], t[10],
                                               t[11], t[12], t[13], t[14]);
    uint32 choice[NUM_TOKENS] = {};
    while (true) {
      ControlPointAddress pattern;
      for (uint32 i = 0; i < d.numPositions; i++) pattern.SetToken(i, d.alternatives[i][choice[i]]);
      const ControlPointAddress *second = d.hasKey[1] ? &d.keys[1] : nullptr;
      const ControlPointAddress *third = d.hasKey[2] ? &d.keys[2] : nullptr;
      if (list.GetNumItems() == 0) AddSingleSet(table, pattern, d.keys[0], PLACEHOLDER, second, third);
      for (uint32 i = 0; i < list.GetNumItems(); i++) AddSingleSet(table, pattern, d.keys[0], list[i], second, third);
      // The next combination: the rightmost set turns fastest.
      uint32 p = d.numPositions;
      while ((p > 0) && (++choice[p - 1] == d.numAlternatives[p - 1])) choice[--p] = 0;
      if (p == 0) return 0;
    }
  }

  int16 _lists[NUM_NAMED_LISTS][MAX_LIST];
};

class PatternTable
{
public:
  PatternTable()
  {
    DefinitionReader().ReadAll(table, SUBCUE_PATTERN_DEFINITIONS);
    table.SortByKey(SortBlocksFunctor());
  }

  SubcuePatternTable table;
};

class IndexCategories
{
public:
  IndexCategories()
  {
    static const uint16 categories[][3] = {
      {0x800A},         {0x802A},         {0x800B},         {0x800C},         {0x800D},         {0x800E},
      {0x8024},         {0x8012},         {0x8014},         {0x8014, 0x804E}, {0x8014, 0x802B}, {0x800A, 0x8022},
      {0x802A, 0x8022}, {0x800B, 0x8022}, {0x800C, 0x8022}, {0x800A, 0x8023}, {0x802A, 0x8023}, {0x800B, 0x8023},
      {0x800C, 0x8023}, {0x800A, 0x8041}, {0x802A, 0x8041}, {0x800B, 0x8041}, {0x800C, 0x8041}, {0x800F, 0x800E},
      {0x8013},         {0x8013, 0x8029}, {0x800D, 0x8048}, {0x8015}};
    // An address that cannot be stored is left out.
    for (const uint16(&c)[3] : categories) {
      (void)list.AddTail(
        ControlPointAddress(static_cast<int16>(c[0]), static_cast<int16>(c[1]), static_cast<int16>(c[2])));
    }
  }

  morvel::Queue<ControlPointAddress> list;
};

}  // namespace

int SortBlocksFunctor::Compare(const IndexedBlockAddressSet &a, const IndexedBlockAddressSet &b, void *) const
{
  return strcmp(a.ToString(true, true).Cstr(), b.ToString(true, true).Cstr());
}

const SubcuePatternTable &GetAllValidSubcuePatterns()
{
  static const PatternTable patterns;
  return patterns.table;
}

const morvel::Queue<ControlPointAddress> &GetAllIndexCategories()
{
  static const IndexCategories categories;
  return categories.list;
}

}  // namespace hekt
