// The address catalogue's lookup and the value categories' defaults.
//
// The catalogue's main table is kept as rows of text (AddressCatalogue.txt,
// compiled in as ADDRESS_CATALOGUE_ROWS) and read on the first lookup into
// a selection tree: one node per condition on a token, children by given
// token (ascending), then one child for any index value and one for any
// token. A lookup walks down the tree trying the most specific child first
// and backs up when a branch ends without a row, so the first row it meets
// is the most specific one. Records and row constants are built on a row's
// first selection; after that a lookup allocates nothing.

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <utility>

#include "controlpoints/Config.h"
#include "util/Log.h"
#include "util/Queue.h"
#include "varnix/TextSpan.h"
#include "varnix/ControlPointAddressInfo.h"

namespace hekt {

extern const char ADDRESS_CATALOGUE_ROWS[];

namespace {

using namespace text_span;

const char SOURCE_PATH[] = "src/varnix/ControlPointAddressInfo";
const char ROWS_PATH[] = "src/varnix/AddressCatalogue.txt";

const int16 NO_CATEGORY = static_cast<int16>(0x8003);
const int16 RESERVED_TOKEN = static_cast<int16>(0x8027);
const int16 PREFIX_VARIANT_TOKEN = static_cast<int16>(0x8006);
const int16 PREFIX_TOKEN = static_cast<int16>(0x8004);
const uint32 NUM_TOKENS = ControlPointAddress::NUM_TOKENS;
const uint32 WINDOW_HKW0 = ControlPointAddressInfo::WINDOW_TYPE_BASE;

// ---------------- default values ----------------

// How a default value is made.
enum DefaultKind {
  DEFAULT_GENERIC,   // the shared unset value
  DEFAULT_SEVERAL,   // a category whose addresses each have their own
  DEFAULT_CATEGORY,  // a row's: the shared default of its category
  DEFAULT_UNSET,     // a value of no type, an object of its own
  DEFAULT_BOOL,
  DEFAULT_INT32,
  DEFAULT_INT64,
  DEFAULT_FLOAT,
  DEFAULT_STRING,
  DEFAULT_POINT,
  DEFAULT_ADDRESS,
  DEFAULT_MESSAGE,  // a null message reference
  DEFAULT_CONFIG,   // a null configuration reference
  DEFAULT_DECK_MESSAGE
};

struct DefaultDescription {
  DefaultKind kind;
  double number;  // every number of the tables is exact in a double
  const char *text;
};

// The default deck message: what-code 3 and no fields, shared without
// counting, so that handing it out never touches a reference count.
const morvel::Ref<morvel::Message> &GetDefaultDeckMessage()
{
  static morvel::Message _defaultDeckMsg(3);
  static const morvel::Ref<morvel::Message> _defaultDeckMsgRef(&_defaultDeckMsg, false);
  return _defaultDeckMsgRef;
}

// A value of the described kind and number or text, with the default context.
ControlPointValue MakeValue(const DefaultDescription &described)
{
  ControlPointValue v;
  switch (described.kind) {
    case DEFAULT_BOOL:
      v.SetValueBool(described.number != 0.0);
      break;
    case DEFAULT_INT32:
      v.SetValueInt32(static_cast<int32>(described.number));
      break;
    case DEFAULT_INT64:
      v.SetValueInt64(static_cast<int64>(described.number));
      break;
    case DEFAULT_FLOAT:
      v.SetValueFloat(static_cast<float32>(described.number));
      break;
    case DEFAULT_STRING:
      return ControlPointValue(described.text);
    case DEFAULT_POINT:
      v.SetValuePoint(morvel::Point());
      break;
    case DEFAULT_ADDRESS:
      v.SetValueAddress(ControlPointAddress());
      break;
    case DEFAULT_MESSAGE:
      v.SetValueMessage(morvel::Ref<morvel::Message>());
      break;
    case DEFAULT_CONFIG:
      v.SetValueConfig(morvel::Ref<Config>());
      break;
    case DEFAULT_DECK_MESSAGE:
      v.SetValueMessage(GetDefaultDeckMessage());
      break;
    default:
      break;
  }
  return v;
}

const int NUM_CATEGORIES = 69;  // 0 to 68

const DefaultDescription CATEGORY_DEFAULTS[NUM_CATEGORIES] = {
  {DEFAULT_GENERIC, 0, nullptr},   // 0: none
  {DEFAULT_INT32, 0, nullptr},     // 1
  {DEFAULT_INT32, 0, nullptr},     // 2
  {DEFAULT_BOOL, 0, nullptr},      // 3
  {DEFAULT_FLOAT, 0.0, nullptr},   // 4
  {DEFAULT_FLOAT, 1.0, nullptr},   // 5
  {DEFAULT_FLOAT, 1.0, nullptr},   // 6
  {DEFAULT_SEVERAL, 0, nullptr},   // 7
  {DEFAULT_FLOAT, 1.0, nullptr},   // 8
  {DEFAULT_FLOAT, 0.0, nullptr},   // 9
  {DEFAULT_INT32, -1, nullptr},    // 10
  {DEFAULT_FLOAT, 0.0, nullptr},   // 11
  {DEFAULT_FLOAT, -90.0, nullptr}, // 12
  {DEFAULT_POINT, 0, nullptr},     // 13
  {DEFAULT_FLOAT, 0.0, nullptr},   // 14
  {DEFAULT_FLOAT, 0.0, nullptr},   // 15
  {DEFAULT_STRING, 0, ""},         // 16
  {DEFAULT_INT32, 0, nullptr},     // 17
  {DEFAULT_FLOAT, 0.0, nullptr},   // 18
  {DEFAULT_INT64, 2000000000.0, nullptr},  // 19
  {DEFAULT_SEVERAL, 0, nullptr},   // 20
  {DEFAULT_SEVERAL, 0, nullptr},   // 21
  {DEFAULT_SEVERAL, 0, nullptr},   // 22
  {DEFAULT_INT32, -32765, nullptr},  // 23: the token 0x8003
  {DEFAULT_INT64, 0, nullptr},     // 24
  {DEFAULT_INT32, -1, nullptr},    // 25
  {DEFAULT_FLOAT, 10.0, nullptr},  // 26
  {DEFAULT_FLOAT, 16.0, nullptr},  // 27
  {DEFAULT_FLOAT, 1.0, nullptr},   // 28
  {DEFAULT_UNSET, 0, nullptr},     // 29
  {DEFAULT_INT64, 0, nullptr},     // 30
  {DEFAULT_INT32, 0, nullptr},     // 31
  {DEFAULT_FLOAT, -90.0, nullptr}, // 32
  {DEFAULT_FLOAT, 0.0, nullptr},   // 33
  {DEFAULT_INT32, 8, nullptr},     // 34
  {DEFAULT_SEVERAL, 0, nullptr},   // 35
  {DEFAULT_INT32, 0, nullptr},     // 36
  {DEFAULT_INT32, 0, nullptr},     // 37
  {DEFAULT_INT32, 0, nullptr},     // 38
  {DEFAULT_INT64, 0, nullptr},     // 39
  {DEFAULT_INT32, 0, nullptr},     // 40
  {DEFAULT_INT32, 0, nullptr},     // 41
  {DEFAULT_INT32, 100, nullptr},   // 42
  {DEFAULT_FLOAT, 0.0, nullptr},   // 43
  {DEFAULT_FLOAT, 0.0, nullptr},   // 44
  {DEFAULT_CONFIG, 0, nullptr},    // 45
  {DEFAULT_INT64, 0, nullptr},     // 46
  {DEFAULT_INT32, 0, nullptr},     // 47
  {DEFAULT_FLOAT, 0.0, nullptr},   // 48
  {DEFAULT_FLOAT, 1.0, nullptr},   // 49
  {DEFAULT_MESSAGE, 0, nullptr},   // 50
  {DEFAULT_INT32, 0, nullptr},     // 51
  {DEFAULT_INT64, 0, nullptr},     // 52
  {DEFAULT_FLOAT, 1.0, nullptr},   // 53
  {DEFAULT_INT32, 0, nullptr},     // 54
  {DEFAULT_INT32, 0, nullptr},     // 55
  {DEFAULT_ADDRESS, 0, nullptr},   // 56
  {DEFAULT_FLOAT, 0.0, nullptr},   // 57
  {DEFAULT_STRING, 0, "38400,8N1,H"},  // 58
  {DEFAULT_INT32, 3, nullptr},     // 59
  {DEFAULT_INT32, 0, nullptr},     // 60
  {DEFAULT_INT32, -32765, nullptr},  // 61: the token 0x8003
  {DEFAULT_STRING, 0, ""},         // 62
  {DEFAULT_INT32, 0, nullptr},     // 63
  {DEFAULT_INT32, 0, nullptr},     // 64
  {DEFAULT_GENERIC, 0, nullptr},   // 65
  {DEFAULT_GENERIC, 0, nullptr},   // 66
  {DEFAULT_GENERIC, 0, nullptr},   // 67
  {DEFAULT_INT32, -1, nullptr},    // 68
};

// One guarded function-local object per category, built on its first request.
template <int CATEGORY>
const ControlPointValue &GetCategoryDefault()
{
  static const ControlPointValue value = MakeValue(CATEGORY_DEFAULTS[CATEGORY]);
  return value;
}

typedef const ControlPointValue &(*CategoryDefaultGetter)();

template <typename Categories>
struct CategoryDefaultGetters;

template <int... CATEGORY>
struct CategoryDefaultGetters<std::integer_sequence<int, CATEGORY...> > {
  static constexpr CategoryDefaultGetter getters[sizeof...(CATEGORY)] = {&GetCategoryDefault<CATEGORY>...};
};

typedef CategoryDefaultGetters<std::make_integer_sequence<int, NUM_CATEGORIES> > AllCategoryDefaults;

// ---------------- the rows ----------------

// One record of the catalogue and how its default is made. The record (and
// the row's own default constant, just before it) is built on the first
// request, once, however many threads ask together.
class CatalogueRow
{
public:
  CatalogueRow()
    : window(0), setPolicy(0), synthesisPolicy(0), flags(0), isolate(NO_CATEGORY), isolate2(NO_CATEGORY),
      isolateIndex(0), numTokens(0), category(0), defaultDescription{DEFAULT_CATEGORY, 0, nullptr}
  {
  }

  const ControlPointAddressInfo &GetRecord() const
  {
    if (!_ready.load(std::memory_order_acquire)) {
      std::call_once(_built, [this] {
        Build();
        _ready.store(true, std::memory_order_release);
      });
    }
    return *_record;
  }

  uint32 window;
  CPSetPolicy setPolicy;
  CPSynthesisPolicy synthesisPolicy;
  uint32 flags;
  int16 isolate, isolate2;
  uint8 isolateIndex;
  uint8 numTokens;
  ValueCategory category;
  DefaultDescription defaultDescription;  // its text unused: a string default keeps its own
  morvel::String text;

private:
  void Build() const
  {
    const ControlPointValue *value = nullptr;
    switch (defaultDescription.kind) {
      case DEFAULT_CATEGORY:
        value = &GetDefaultValueForCategory(category);
        break;
      case DEFAULT_GENERIC:
        value = &ControlPointValue::_defaultControlPointValue;
        break;
      default:
        _constant = MakeValue(DefaultDescription{defaultDescription.kind, defaultDescription.number, text.Cstr()});
        value = &_constant;
        break;
    }
    _record.emplace(window, setPolicy, synthesisPolicy, flags, isolate, isolate2, isolateIndex, category, numTokens,
                    value);
  }

  mutable std::once_flag _built;
  mutable std::atomic<bool> _ready{false};  // spares a built row the call_once
  mutable ControlPointValue _constant;
  mutable std::optional<ControlPointAddressInfo> _record;
};

// ---------------- the selection tree ----------------

struct Branch {
  int16 token;
  uint32 node;
};

struct Node {
  Node() : indexNode(-1), anyNode(-1), hasExcluded(false), excluded(0), row(-1) {}

  morvel::Queue<Branch> given;  // ascending by token
  int32 indexNode;              // any index value
  int32 anyNode;                // any token, but the excluded one when hasExcluded
  bool hasExcluded;
  int16 excluded;
  int32 row;  // the row whose pattern ends here
};

// A condition on one token position.
struct Condition {
  enum Kind { TOKEN, INDEX, ANY } kind;
  int16 token;  // the token, or the excluded one of ANY when hasExcluded
  bool hasExcluded;
};

const uint32 MAX_POSITIONS = 7;
const uint32 MAX_ALTERNATIVES = 4;

// A pattern: per position, one to four alternative conditions.
struct Pattern {
  uint32 numPositions;
  uint32 numAlternatives[MAX_POSITIONS];
  Condition alternatives[MAX_POSITIONS][MAX_ALTERNATIVES];
};

class Catalogue
{
public:
  Catalogue();
  ~Catalogue() { delete[] _rows; }
  Catalogue(const Catalogue &) = delete;
  Catalogue &operator=(const Catalogue &) = delete;

  // The main table's record for the address, or null when no pattern holds.
  const ControlPointAddressInfo *Select(const ControlPointAddress &address) const
  {
    const int32 row = SelectFrom(0, address, 0);
    return (row >= 0) ? &_rows[row].GetRecord() : nullptr;
  }

  // R1 and R2: a reserved token second or third.
  const ControlPointAddressInfo &GetReservedRecord(uint32 which) const { return _rules[which].GetRecord(); }
  // V(k), k 0 to 7: k + 1 tokens.
  const ControlPointAddressInfo &GetVariantRecord(uint32 k) const { return _rules[2 + k].GetRecord(); }
  // P(n), n 1 to 7: n + 1 tokens.
  const ControlPointAddressInfo &GetPrefixRecord(uint32 n) const { return _rules[9 + n].GetRecord(); }

private:
  static void SetRule(CatalogueRow &row, CPSetPolicy setPolicy, CPSynthesisPolicy synthesisPolicy, uint32 flags,
                      uint8 isolateIndex, uint8 numTokens, ValueCategory category);
  void ReadRows(const char *text);
  // Adds the pattern from position on below node, and every combination of its alternatives.
  int AddPattern(const Pattern &pattern, uint32 position, uint32 node, int32 row);
  // The node below node for the condition, made when missing; -1 for a
  // condition that conflicts with the one there, or out of memory.
  int32 GetChild(uint32 node, const Condition &condition);
  // The child for the token, or -1 with at where it would stand.
  int32 FindGiven(const Node &node, int16 token, uint32 &at) const;
  // The most specific row below node that the address from position on meets, or -1.
  int32 SelectFrom(uint32 node, const ControlPointAddress &address, uint32 position) const;

  morvel::Queue<Node> _nodes;  // node 0 is the root, the condition on token 0
  CatalogueRow *_rows;
  uint32 _numRows;
  CatalogueRow _rules[17];  // R1, R2, V(0) to V(7), P(1) to P(7)
};

// ---------------- reading the rows ----------------

bool ReadCondition(const Span &word, Condition &out)
{
  out = Condition{Condition::TOKEN, 0, false};
  if (word.Is("idx")) out.kind = Condition::INDEX;
  else if (word.Is("*")) out.kind = Condition::ANY;
  else return ReadToken(word, out.token);
  return true;
}

// Opens the next position of the pattern.
bool AddPosition(Pattern &p)
{
  if (p.numPositions == MAX_POSITIONS) return false;
  p.numAlternatives[p.numPositions++] = 0;
  return true;
}

bool AddAlternative(Pattern &p, const Condition &c)
{
  uint32 &n = p.numAlternatives[p.numPositions - 1];
  if (n == MAX_ALTERNATIVES) return false;
  p.alternatives[p.numPositions - 1][n++] = c;
  return true;
}

// "8007 or 8008, 800E 800B 8018": groups separated by commas, each either
// one position (alternatives joined by "or", or "not" and the excluded
// token) or positions separated by blanks.
bool ReadPattern(Span s, Pattern &p)
{
  p.numPositions = 0;
  while (s.Length() > 0) {
    Span group = s.Take(',');
    Span words[2 * MAX_ALTERNATIVES];
    uint32 numWords = 0;
    bool joined = false;
    while (group.Length() > 0) {
      if (numWords == 2 * MAX_ALTERNATIVES) return false;
      words[numWords] = group.Take(' ');
      joined = joined || words[numWords].Is("or");
      numWords++;
    }
    Condition c = {Condition::TOKEN, 0, false};
    if ((numWords > 0) && words[0].Is("not")) {
      c = Condition{Condition::ANY, 0, true};
      if ((numWords != 2) || !ReadToken(words[1], c.token) || !AddPosition(p) || !AddAlternative(p, c)) return false;
    } else if (joined) {
      if (((numWords % 2) == 0) || !AddPosition(p)) return false;
      for (uint32 i = 0; i < numWords; i++) {
        const bool read = ((i % 2) == 1) ? words[i].Is("or") : (ReadCondition(words[i], c) && AddAlternative(p, c));
        if (!read) return false;
      }
    } else {
      for (uint32 i = 0; i < numWords; i++) {
        if (!ReadCondition(words[i], c) || !AddPosition(p) || !AddAlternative(p, c)) return false;
      }
    }
  }
  return p.numPositions > 0;
}

// "none", "800E" or "800E, 800B".
bool ReadIsolate(Span s, CatalogueRow &row)
{
  row.isolate = row.isolate2 = NO_CATEGORY;
  if (s.Is("none")) return true;
  if (!ReadToken(s.Take(','), row.isolate)) return false;
  return (s.Length() == 0) || ReadToken(s, row.isolate2);
}

// "'hkw;'": four characters, the first most significant.
bool ReadWindow(const Span &s, uint32 &out)
{
  if ((s.Length() != 6) || (s.begin[0] != '\'') || (s.begin[5] != '\'')) return false;
  out = 0;
  for (uint32 i = 1; i <= 4; i++) out = (out << 8) | static_cast<uint8>(s.begin[i]);
  return true;
}

// The default; a shared category default gives its category in category.
bool ReadDefault(Span s, CatalogueRow &row, int32 &category)
{
  DefaultDescription &d = row.defaultDescription;
  d = DefaultDescription{DEFAULT_CATEGORY, 0, nullptr};
  if (s.Is("shared unset value")) {
    d.kind = DEFAULT_GENERIC;
    return true;
  }
  if (s.Is("the default deck message")) {
    d.kind = DEFAULT_DECK_MESSAGE;
    return true;
  }
  const Span kind = s.Take(' ');
  int64 n = 0;
  if (kind.Is("category")) return ReadInRange(s, 10, 0, 0x7FFFFFFF, category);
  if (kind.Is("float")) {
    d.kind = DEFAULT_FLOAT;
    return ReadReal(s, d.number);
  }
  if (kind.Is("bool")) {
    d.kind = DEFAULT_BOOL;
    d.number = s.Is("true") ? 1 : 0;
    return s.Is("true") || s.Is("false");
  }
  if (kind.Is("string")) {
    d.kind = DEFAULT_STRING;
    if ((s.Length() < 2) || (s.begin[0] != '"') || (s.end[-1] != '"')) return false;
    return row.text.SetCstr(s.begin + 1, s.Length() - 2) == 0;
  }
  d.kind = kind.Is("int32") ? DEFAULT_INT32 : DEFAULT_INT64;
  if (!(kind.Is("int32") || kind.Is("int64")) || !ReadNumber(s, 10, n)) return false;
  d.number = static_cast<double>(n);
  return true;
}

// One row of the text; false when a field cannot be read.
bool ReadRow(Span line, Pattern &pattern, CatalogueRow &row)
{
  Span fields[11];
  uint32 n = 0;
  while ((line.Length() > 0) && (n < 11)) fields[n++] = line.Take('|');
  if ((line.Length() > 0) || ((n != 10) && ((n != 11) || !fields[10].Is("derived")))) return false;
  int32 defaultCategory = -1;
  return ReadPattern(fields[0], pattern) && ReadWindow(fields[1], row.window) &&
         ReadInRange(fields[2], 10, 0, 0x7FFFFFFF, row.setPolicy) &&
         ReadInRange(fields[3], 10, 0, 0x7FFFFFFF, row.synthesisPolicy) &&
         ReadInRange(fields[4], 0, 0, 0xFFFFFFFF, row.flags) && ReadIsolate(fields[5], row) &&
         ReadInRange(fields[6], 10, 0, NUM_TOKENS - 1, row.isolateIndex) &&
         ReadInRange(fields[7], 10, 0, NUM_TOKENS, row.numTokens) &&
         ReadInRange(fields[8], 10, 0, 0x7FFFFFFF, row.category) && ReadDefault(fields[9], row, defaultCategory) &&
         ((defaultCategory < 0) || (defaultCategory == row.category));
}

}  // namespace

// ---------------- the catalogue ----------------

Catalogue::Catalogue() : _rows(nullptr), _numRows(0)
{
  SetRule(_rules[0], 0, 0, ControlPointAddressInfo::FLAG_PREFIXABLE, 2, 3, 3);
  SetRule(_rules[1], 0, 0, ControlPointAddressInfo::FLAG_PREFIXABLE, 3, 4, 3);
  for (uint32 k = 0; k < 8; k++) SetRule(_rules[2 + k], 0, 7, 0, 0, k + 1, 3);
  for (uint32 n = 1; n < 8; n++) SetRule(_rules[9 + n], 1, 10, 0x8000, 0, n + 1, 50);
  if (_nodes.AddTail() == 0) ReadRows(ADDRESS_CATALOGUE_ROWS);
}

void Catalogue::SetRule(CatalogueRow &row, CPSetPolicy setPolicy, CPSynthesisPolicy synthesisPolicy, uint32 flags,
                        uint8 isolateIndex, uint8 numTokens, ValueCategory category)
{
  row.window = WINDOW_HKW0;
  row.setPolicy = setPolicy;
  row.synthesisPolicy = synthesisPolicy;
  row.flags = flags;
  row.isolateIndex = isolateIndex;
  row.numTokens = numTokens;
  row.category = category;
}

void Catalogue::ReadRows(const char *text)
{
  uint32 maxRows = 1;
  for (const char *c = text; *c != '\0'; c++) maxRows += (*c == '\n') ? 1 : 0;
  _rows = new (std::nothrow) CatalogueRow[maxRows];
  if (_rows == nullptr) {
    MORVEL_REPORT_OUT_OF_MEMORY(SOURCE_PATH, __LINE__);
    return;
  }
  Span rest = Span::Trimmed(text, text + strlen(text));
  for (int lineNumber = 1; rest.Length() > 0; lineNumber++) {
    const Span line = rest.Take('\n');
    if ((line.Length() == 0) || (line.begin[0] == '#')) continue;
    Pattern pattern;
    if (!ReadRow(line, pattern, _rows[_numRows])) {
      morvel::ReportAssertionFailure(ROWS_PATH, lineNumber, "Unreadable catalogue row");
      continue;
    }
    if (AddPattern(pattern, 0, 0, static_cast<int32>(_numRows)) != 0) {
      morvel::ReportAssertionFailure(ROWS_PATH, lineNumber, "Catalogue row ties with another or is out of memory");
    }
    _numRows++;
  }
}

int Catalogue::AddPattern(const Pattern &pattern, uint32 position, uint32 node, int32 row)
{
  if (position == pattern.numPositions) {
    if (_nodes[node].row >= 0) return -1;
    _nodes[node].row = row;
    return 0;
  }
  for (uint32 i = 0; i < pattern.numAlternatives[position]; i++) {
    const int32 child = GetChild(node, pattern.alternatives[position][i]);
    if ((child < 0) || (AddPattern(pattern, position + 1, static_cast<uint32>(child), row) != 0)) return -1;
  }
  return 0;
}

int32 Catalogue::GetChild(uint32 node, const Condition &condition)
{
  uint32 at = 0;
  if (condition.kind == Condition::TOKEN) {
    const int32 found = FindGiven(_nodes[node], condition.token, at);
    if (found >= 0) return found;
  } else {
    const Node &n = _nodes[node];
    const int32 existing = (condition.kind == Condition::INDEX) ? n.indexNode : n.anyNode;
    if (existing >= 0) {
      const bool sameExclusion = (condition.kind == Condition::INDEX) ||
                                 ((n.hasExcluded == condition.hasExcluded) && (n.excluded == condition.token));
      return sameExclusion ? existing : -1;
    }
  }
  // Nodes are reached by number: adding one may move them all.
  const int32 child = static_cast<int32>(_nodes.GetNumItems());
  if (_nodes.AddTail() != 0) return -1;
  Node &n = _nodes[node];
  if (condition.kind == Condition::TOKEN) {
    if (n.given.InsertItemAt(at, Branch{condition.token, static_cast<uint32>(child)}) != 0) return -1;
  } else if (condition.kind == Condition::INDEX) {
    n.indexNode = child;
  } else {
    n.anyNode = child;
    n.hasExcluded = condition.hasExcluded;
    n.excluded = condition.token;
  }
  return child;
}

int32 Catalogue::FindGiven(const Node &node, int16 token, uint32 &at) const
{
  uint32 low = 0, high = node.given.GetNumItems();
  while (low < high) {
    const uint32 mid = (low + high) / 2;
    if (node.given[mid].token < token) low = mid + 1;
    else high = mid;
  }
  at = low;
  return ((low < node.given.GetNumItems()) && (node.given[low].token == token)) ? static_cast<int32>(node.given[low].node)
                                                                                 : -1;
}

int32 Catalogue::SelectFrom(uint32 node, const ControlPointAddress &address, uint32 position) const
{
  const Node &n = _nodes[node];
  if (position < NUM_TOKENS) {
    const int16 token = address.GetToken(position);
    uint32 at = 0;
    int32 row = -1;
    const int32 given = FindGiven(n, token, at);
    if ((given >= 0) && ((row = SelectFrom(static_cast<uint32>(given), address, position + 1)) >= 0)) return row;
    if ((token >= 0) && (n.indexNode >= 0) &&
        ((row = SelectFrom(static_cast<uint32>(n.indexNode), address, position + 1)) >= 0)) {
      return row;
    }
    if ((n.anyNode >= 0) && !(n.hasExcluded && (token == n.excluded)) &&
        ((row = SelectFrom(static_cast<uint32>(n.anyNode), address, position + 1)) >= 0)) {
      return row;
    }
  }
  return n.row;
}

namespace {

const Catalogue &GetCatalogue()
{
  static const Catalogue catalogue;
  return catalogue;
}

const ControlPointAddressInfo &GetBlankInfo()
{
  static const ControlPointAddressInfo _blankInfo;
  return _blankInfo;
}

// The record of a prefixed address from the record of the address without
// its prefix: only a record that allows prefixing gives one.
const ControlPointAddressInfo &GetPrefixVariantInfo(const ControlPointAddress &address,
                                                    const ControlPointAddressInfo &inner)
{
  const uint32 flags = inner.GetFlags();
  if ((flags & ControlPointAddressInfo::FLAG_PREFIXABLE) == 0) return GetBlankInfo();
  const uint32 k = address.GetNumCategoryTokens() - 1 +
                   (((flags & ControlPointAddressInfo::FLAG_PREFIX_ADDS_TOKEN) != 0) ? 1 : 0);
  return (k < NUM_TOKENS) ? GetCatalogue().GetVariantRecord(k) : GetBlankInfo();
}

}  // namespace

const ControlPointAddressInfo &GetAddressInfo(const ControlPointAddress &address)
{
  const int16 first = address.GetToken(0);
  if (first >= 0) return GetBlankInfo();
  const Catalogue &catalogue = GetCatalogue();
  if (first == PREFIX_VARIANT_TOKEN) {
    return GetPrefixVariantInfo(address, GetAddressInfo(address.WithoutPrefix(first)));
  }
  if (address.GetToken(1) == RESERVED_TOKEN) return catalogue.GetReservedRecord(0);
  if (address.GetToken(2) == RESERVED_TOKEN) return catalogue.GetReservedRecord(1);
  if (first == PREFIX_TOKEN) {
    const ControlPointAddressInfo &inner = GetAddressInfo(address.WithoutPrefix(first));
    const uint32 n = inner.GetNumTokens();
    return ((n >= 1) && (n < NUM_TOKENS)) ? catalogue.GetPrefixRecord(n) : GetPrefixVariantInfo(address, inner);
  }
  const ControlPointAddressInfo *record = catalogue.Select(address);
  return (record != nullptr) ? *record : GetBlankInfo();
}

// ---------------- category defaults ----------------

const ControlPointValue &GetDefaultValueForCategory(ValueCategory category)
{
  if ((category < 0) || (category >= NUM_CATEGORIES)) return ControlPointValue::_defaultControlPointValue;
  switch (CATEGORY_DEFAULTS[category].kind) {
    case DEFAULT_SEVERAL:
      morvel::LogTime(2,
                      "GetDefaultValueForCategory:  This category has multiple defaults.  Please call the "
                      "appropriate custom function instead.\n");
      return ControlPointValue::_defaultControlPointValue;
    case DEFAULT_GENERIC:
      return ControlPointValue::_defaultControlPointValue;
    default:
      return AllCategoryDefaults::getters[category]();
  }
}

}  // namespace hekt
