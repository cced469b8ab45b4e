/*
 * Implements saving, restoring and matching for the query filter classes, and the factory that
 * rebuilds filters from their archives. Each SaveToArchive calls its base class first, so the
 * what-code and shared fields come before the subclass's own. Several optional fields are written
 * only when they differ from their defaults, and SetFromArchive puts those defaults back when the
 * fields are absent. Leaf filters test one field of the message, while combining filters test
 * their children in order and stop as soon as the outcome is fixed. Message and combining filters
 * rebuild their children through the global factory, and StringQueryFilter builds its pattern
 * matcher lazily from const methods.
 */
#include "regex/QueryFilter.h"

#include <strings.h>

#include <cstring>
#include <new>

#include "regex/NumericQueryFilter.h"
#include "regex/StringMatcher.h"
#include "util/HexDump.h"
#include "util/Log.h"

namespace morvel {

// ---------------- what-code and value filters ----------------

int WhatCodeQueryFilter::SaveToArchive(Message &archive) const
{
  // The base call sets archive.what to this filter's type code before any field is added.
  if (QueryFilter::SaveToArchive(archive) != 0) return -1;
  if (archive.AddInt32("min", static_cast<int32>(_minWhatCode)) != 0) return -1;
  // When both bounds are equal only "min" is written, and SetFromArchive copies the minimum into
  // the maximum, so a one-code range survives the round trip. For example, min = max = 5 writes
  // just "min".
  if ((_maxWhatCode != _minWhatCode) && (archive.AddInt32("max", static_cast<int32>(_maxWhatCode)) != 0)) return -1;
  return 0;
}

int WhatCodeQueryFilter::SetFromArchive(const Message &archive)
{
  int32 value;
  // The code travels as a signed 32-bit field and is cast back to uint32, so every 32-bit
  // what-code keeps its bits.
  if ((QueryFilter::SetFromArchive(archive) != 0) || (archive.FindInt32("min", 0, value) != 0)) return -1;
  _minWhatCode = static_cast<uint32>(value);
  // An absent "max" makes the range a single code.
  _maxWhatCode = (archive.FindInt32("max", 0, value) == 0) ? static_cast<uint32>(value) : _minWhatCode;
  return 0;
}

bool WhatCodeQueryFilter::Matches(ConstRef<Message> &msg, const DataNode *) const
{
  // The comparison is unsigned, so a minimum above the maximum matches nothing.
  return !msg.IsNull() && (msg->what >= _minWhatCode) && (msg->what <= _maxWhatCode);
}

int ValueQueryFilter::SaveToArchive(Message &archive) const
{
  if (QueryFilter::SaveToArchive(archive) != 0) return -1;
  if (archive.AddString("fn", _fieldName) != 0) return -1;
  // An index of 0 is not written, and SetFromArchive reads an absent "idx" as 0.
  if ((_index != 0) && (archive.AddInt32("idx", static_cast<int32>(_index)) != 0)) return -1;
  return 0;
}

int ValueQueryFilter::SetFromArchive(const Message &archive)
{
  if (QueryFilter::SetFromArchive(archive) != 0) return -1;
  int32 index;
  _index = (archive.FindInt32("idx", 0, index) == 0) ? static_cast<uint32>(index) : 0;
  // The field name is required and its lookup result is the return value; the index has already
  // been set even when this fails.
  return archive.FindString("fn", 0, _fieldName);
}

int ValueExistsQueryFilter::SaveToArchive(Message &archive) const
{
  if (ValueQueryFilter::SaveToArchive(archive) != 0) return -1;
  // The any-type code is not written, and an absent "type" restores it.
  if ((_typeCode != MORVEL_ANY_TYPE) && (archive.AddInt32("type", static_cast<int32>(_typeCode)) != 0)) return -1;
  return 0;
}

int ValueExistsQueryFilter::SetFromArchive(const Message &archive)
{
  if (ValueQueryFilter::SetFromArchive(archive) != 0) return -1;
  int32 typeCode;
  _typeCode = (archive.FindInt32("type", 0, typeCode) == 0) ? static_cast<uint32>(typeCode) : MORVEL_ANY_TYPE;
  return 0;
}

bool ValueExistsQueryFilter::Matches(ConstRef<Message> &msg, const DataNode *) const
{
  const void *item = nullptr;
  // Only item 0 is looked up, whatever GetIndex() holds; the size is not requested because only
  // existence matters.
  return !msg.IsNull() && (msg->FindData(GetFieldName(), _typeCode, 0, &item, nullptr) == 0);
}

// ---------------- strings ----------------

StringQueryFilter::StringQueryFilter(const StringQueryFilter &rhs)
  : ValueQueryFilter(rhs), _value(rhs._value), _op(rhs._op), _assumeDefault(rhs._assumeDefault),
    _defaultValue(rhs._defaultValue), _matcher(nullptr), _matcherUsable(false)
{
}

// The guard keeps self-assignment from dropping the matcher for nothing. The matcher is never
// copied; it is freed here and rebuilt on the next pattern test against the new value and
// operator.
StringQueryFilter &StringQueryFilter::operator=(const StringQueryFilter &rhs)
{
  if (&rhs == this) return *this;
  FreeMatcher();
  ValueQueryFilter::operator=(rhs);
  _value = rhs._value;
  _op = rhs._op;
  _assumeDefault = rhs._assumeDefault;
  _defaultValue = rhs._defaultValue;
  return *this;
}

// Declared const so that const paths can drop the cache; _matcher and _matcherUsable are mutable
// for this.
void StringQueryFilter::FreeMatcher() const
{
  // Resetting _matcherUsable too means the next MatchesPattern compiles afresh rather than
  // trusting an old result.
  delete _matcher;
  _matcher = nullptr;
  _matcherUsable = false;
}

int StringQueryFilter::SaveToArchive(Message &archive) const
{
  if (ValueQueryFilter::SaveToArchive(archive) != 0) return -1;
  if (archive.AddString("val", _value) != 0) return -1;
  // The default goes in as the second item of "val" rather than as a field of its own;
  // SetFromArchive detects it by the presence of item 1.
  if (_assumeDefault && (archive.AddString("val", _defaultValue) != 0)) return -1;
  return archive.AddInt8("op", static_cast<int8>(_op));
}

int StringQueryFilter::SetFromArchive(const Message &archive)
{
  // The value and operator are about to change, so any compiled pattern is stale.
  FreeMatcher();
  _defaultValue.Clear();
  // The default is read before the base restore, so a restore that fails later still leaves
  // assume-default set from this archive.
  _assumeDefault = (archive.FindString("val", 1, _defaultValue) == 0);
  if ((ValueQueryFilter::SetFromArchive(archive) != 0) || (archive.FindString("val", 0, _value) != 0)) return -1;
  int8 op;
  if (archive.FindInt8("op", 0, op) != 0) return -1;
  _op = static_cast<uint8>(op);
  return 0;
}

namespace {

bool BeginsWith(const String &text, const String &prefix)
{
  // Lengths are compared first so memcmp never reads past the text, and an empty prefix always
  // matches.
  return (prefix.Length() <= text.Length()) && (memcmp(text.Cstr(), prefix.Cstr(), prefix.Length()) == 0);
}

bool EndsWith(const String &text, const String &suffix)
{
  return (suffix.Length() <= text.Length()) &&
         (memcmp(text.Cstr() + text.Length() - suffix.Length(), suffix.Cstr(), suffix.Length()) == 0);
}

bool Contains(const String &text, const String &part)
{
  // Empty text never contains anything, not even an empty part, whereas strstr finds an empty part
  // in any non-empty text: Contains("abc", "") is true and Contains("", "") is false.
  return (text.Length() > 0) && (strstr(text.Cstr(), part.Cstr()) != nullptr);
}

// The six orderings shared by the case-sensitive and case-blind operators.
bool IsOrdered(int comparison, uint8 op)
{
  // Turns the sign of a comparison into the result for operators 0 to 5; any other op gives false.
  switch (op) {
    case 0: return comparison == 0;
    case 1: return comparison < 0;
    case 2: return comparison > 0;
    case 3: return comparison <= 0;
    case 4: return comparison >= 0;
    case 5: return comparison != 0;
    default: return false;
  }
}

}  // namespace

bool StringQueryFilter::Matches(ConstRef<Message> &msg, const DataNode *) const
{
  const String *found = nullptr;
  // A null message or a missing string falls back to the default only when assume-default is set;
  // otherwise there is no match.
  if (msg.IsNull() || (msg->FindString(GetFieldName(), GetIndex(), &found) != 0)) {
    if (!_assumeDefault) return false;
    found = &_defaultValue;
  }
  const String &s = *found;
  const String &v = _value;
  switch (_op) {
    case 0:
    // Both cases test String equality, and operator 5 inverts the result.
    case 5: return (s == v) == (_op == 0);
    case 1:
    case 2:
    case 3:
    case 4: return IsOrdered(strcmp(s.Cstr(), v.Cstr()), _op);
    case 6: return BeginsWith(s, v);
    case 7: return EndsWith(s, v);
    case 8: return Contains(s, v);
    case 9:
    // Operators 9 and 21 behave alike, with the roles reversed so that v must begin with s: s =
    // "ab" and v = "abc" match.
    case 21: return BeginsWith(v, s);
    case 10:
    case 22: return EndsWith(v, s);
    case 11:
    case 23: return Contains(v, s);
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
    // Subtracting 12 reuses the 0..5 table on the case-blind comparison, so operator 15 becomes 3
    // (<=).
    case 17: return IsOrdered(strcasecmp(s.Cstr(), v.Cstr()), static_cast<uint8>(_op - 12));
    case 18: return s.StartsWithIgnoreCase(v);
    case 19: return s.EndsWithIgnoreCase(v);
    // An empty s never matches, as with Contains.
    case 20: return (s.Length() > 0) && (s.IndexOfIgnoreCase(v) >= 0);
    case 24:
    // Operators 24 and 25 share the cached matcher; the operator only decides how the pattern is
    // compiled.
    case 25: return MatchesPattern(s);
    default: return false;
  }
}

bool StringQueryFilter::MatchesPattern(const String &s) const
{
  // The matcher is built on first use and kept until FreeMatcher. The compile result is cached
  // too, so a bad pattern is not recompiled on every call.
  if (_matcher == nullptr) {
    _matcher = new (std::nothrow) StringMatcher();
    if (_matcher == nullptr) {
      // On allocation failure the call reports it and returns false; _matcher stays null, so a
      // later call tries again.
      MORVEL_REPORT_OUT_OF_MEMORY("regex/QueryFilter", (_op == 24) ? 268 : 273);
      return false;
    }
    // A pattern that does not compile matches nothing, negated or not.
    _matcherUsable = (_matcher->SetPattern(_value, _op == 24) == 0);
  }
  // Match is not called at all when the pattern failed to compile.
  return _matcherUsable && _matcher->Match(s.Cstr());
}

// ---------------- sub-messages ----------------

int MessageQueryFilter::SaveToArchive(Message &archive) const
{
  if (ValueQueryFilter::SaveToArchive(archive) != 0) return -1;
  // The child is nested as its own archive message; with no child nothing is written.
  if (!_childFilter.IsNull() && (archive.AddArchiveMessage("kid", *_childFilter) != 0)) return -1;
  return 0;
}

int MessageQueryFilter::SetFromArchive(const Message &archive)
{
  if (ValueQueryFilter::SetFromArchive(archive) != 0) return -1;
  Ref<Message> childArchive;
  // A missing or null "kid" clears the child, which makes any sub-message match; this is not
  // treated as an error.
  if ((archive.FindMessage("kid", 0, childArchive) != 0) || childArchive.IsNull()) {
    _childFilter.Reset();
    return 0;
  }
  // Rebuilding through the global factory lets a custom factory supply the child's class; a child
  // that cannot be rebuilt fails the whole restore.
  _childFilter = GetGlobalQueryFilterFactory()->CreateQueryFilter(*childArchive);
  return _childFilter.IsNull() ? -1 : 0;
}

bool MessageQueryFilter::Matches(ConstRef<Message> &msg, const DataNode *optNode) const
{
  Ref<Message> sub;
  // The sub-message must exist even when there is no child filter to test it.
  if (msg.IsNull() || (msg->FindMessage(GetFieldName(), GetIndex(), sub) != 0) || sub.IsNull()) return false;
  if (_childFilter.IsNull()) return true;
  // Matches takes a non-const ConstRef reference, so the sub-message is wrapped in a local;
  // optNode is passed through unchanged.
  ConstRef<Message> subRef(sub);
  return _childFilter->Matches(subRef, optNode);
}

// ---------------- raw bytes ----------------

int RawDataQueryFilter::SaveToArchive(Message &archive) const
{
  if (ValueQueryFilter::SaveToArchive(archive) != 0) return -1;
  if (archive.AddInt8("op", static_cast<int8>(_op)) != 0) return -1;
  if ((_typeCode != MORVEL_ANY_TYPE) && (archive.AddInt32("type", static_cast<int32>(_typeCode)) != 0)) return -1;
  // A value without bytes is not written, so it restores as a null value.
  if (!_value.IsNull() && (_value->GetNumBytes() > 0) &&
      (archive.AddDataAux("val", _value->GetBuffer(), _value->GetNumBytes(), MORVEL_RAW_TYPE, false) != 0)) {
    return -1;
  }
  // Unlike the value, a non-null default is written even when it holds no bytes.
  if (!_default.IsNull() &&
      (archive.AddDataAux("def", _default->GetBuffer(), _default->GetNumBytes(), MORVEL_RAW_TYPE, false) != 0)) {
    return -1;
  }
  return 0;
}

namespace {

// The bytes of item 0 of name in a new pooled buffer, or null when there are none.
int FindBytes(const Message &archive, const char *name, ByteBufferRef &setMe)
{
  // The reference is reset first, so an absent field leaves it null and returns 0; absence is not
  // an error.
  setMe.Reset();
  const void *bytes = nullptr;
  uint32 numBytes = 0;
  if (archive.FindData(name, MORVEL_RAW_TYPE, 0, &bytes, &numBytes) != 0) return 0;
  // The bytes are copied into a pooled buffer; only a failed allocation gives -1.
  setMe = GetByteBufferFromPool(numBytes, static_cast<const uint8 *>(bytes));
  return setMe.IsNull() ? -1 : 0;
}

}  // namespace

int RawDataQueryFilter::SetFromArchive(const Message &archive)
{
  if (ValueQueryFilter::SetFromArchive(archive) != 0) return -1;
  int8 op;
  if (archive.FindInt8("op", 0, op) != 0) return -1;
  _op = static_cast<uint8>(op);
  int32 typeCode;
  _typeCode = (archive.FindInt32("type", 0, typeCode) == 0) ? static_cast<uint32>(typeCode) : MORVEL_ANY_TYPE;
  // The value is restored before the default; if it fails, _default keeps whatever it held before.
  if (FindBytes(archive, "val", _value) != 0) return -1;
  return FindBytes(archive, "def", _default);
}

bool RawDataQueryFilter::Matches(ConstRef<Message> &msg, const DataNode *) const
{
  const void *found = nullptr;
  uint32 ds = 0;
  const uint8 *d;
  // Item 0 is used, whatever the index. When the field is absent, the default's bytes stand in for
  // it.
  if (!msg.IsNull() && (msg->FindData(GetFieldName(), _typeCode, 0, &found, &ds) == 0)) {
    d = static_cast<const uint8 *>(found);
  } else if (!_default.IsNull()) {
    d = _default->GetBuffer();
    ds = _default->GetNumBytes();
  } else {
    return false;
  }
  // Checked after the lookup, so a missing value fails even when the field exists.
  if (_value.IsNull() || (_value->GetBuffer() == nullptr)) return false;
  const uint8 *v = _value->GetBuffer();
  const uint32 vs = _value->GetNumBytes();

  switch (_op) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5: {
      // memcmp runs over the shorter length only when both sides have bytes, and a tie is broken
      // by length. With d = "ab" and v = "abc" the common part is 0 and ds < vs gives -1, so
      // operator 1 (<) matches.
      const int common = ((ds > 0) && (vs > 0)) ? memcmp(d, v, (ds < vs) ? ds : vs) : 0;
      const int order = (common != 0) ? common : ((ds < vs) ? -1 : ((ds > vs) ? 1 : 0));
      return IsOrdered(order, _op);
    }
    // The length guard keeps memcmp inside d, and an empty v is a prefix of anything.
    case 6: return (vs <= ds) && ((vs == 0) || (memcmp(d, v, vs) == 0));
    case 7: return (vs <= ds) && ((vs == 0) || (memcmp(d + ds - vs, v, vs) == 0));
    case 8: return MemMem(d, ds, v, vs) != nullptr;
    // Operators 9 to 11 swap the roles, so d must fit inside v.
    case 9: return (ds <= vs) && ((ds == 0) || (memcmp(v, d, ds) == 0));
    case 10: return (ds <= vs) && ((ds == 0) || (memcmp(v + vs - ds, d, ds) == 0));
    case 11: return MemMem(v, vs, d, ds) != nullptr;
    default: return false;
  }
}

// ---------------- combining filters ----------------

int MultiQueryFilter::SaveToArchive(Message &archive) const
{
  if (QueryFilter::SaveToArchive(archive) != 0) return -1;
  // Null children are skipped, so the archive can hold fewer children than the queue.
  for (uint32 i = 0; i < _children.GetNumItems(); i++) {
    const ConstRef<QueryFilter> &child = _children[i];
    if (!child.IsNull() && (archive.AddArchiveMessage("kid", *child) != 0)) return -1;
  }
  return 0;
}

int MultiQueryFilter::SetFromArchive(const Message &archive)
{
  if (QueryFilter::SetFromArchive(archive) != 0) return -1;
  // Children are cleared before rebuilding; a failure part way keeps the ones already read.
  _children.Clear();
  const ConstRef<QueryFilterFactory> factory = GetGlobalQueryFilterFactory();
  Ref<Message> childArchive;
  // Reads "kid" items until one is missing. A null item, a child that cannot be rebuilt, or a
  // failed AddTail fails the restore.
  for (uint32 i = 0; archive.FindMessage("kid", i, childArchive) == 0; i++) {
    const QueryFilterRef child =
        childArchive.IsNull() ? QueryFilterRef() : factory->CreateQueryFilter(*childArchive);
    if (child.IsNull() || (_children.AddTail(child) != 0)) return -1;
  }
  return 0;
}

int AndOrQueryFilter::SaveToArchive(Message &archive) const
{
  if (MultiQueryFilter::SaveToArchive(archive) != 0) return -1;
  // The default MORVEL_NO_LIMIT is not written, and an absent "min" restores it.
  if ((_minMatches != MORVEL_NO_LIMIT) && (archive.AddInt32("min", static_cast<int32>(_minMatches)) != 0)) return -1;
  return 0;
}

int AndOrQueryFilter::SetFromArchive(const Message &archive)
{
  if (MultiQueryFilter::SetFromArchive(archive) != 0) return -1;
  int32 minMatches;
  _minMatches = (archive.FindInt32("min", 0, minMatches) == 0) ? static_cast<uint32>(minMatches) : MORVEL_NO_LIMIT;
  return 0;
}

bool AndOrQueryFilter::Matches(ConstRef<Message> &msg, const DataNode *optNode) const
{
  const Queue<ConstRef<QueryFilter>> &children = GetChildren();
  const uint32 n = children.GetNumItems();
  // The minimum is clamped to the number of children, so MORVEL_NO_LIMIT demands all of them. With
  // n = 3 and min = 2, needed is 2.
  const uint32 needed = (_minMatches < n) ? _minMatches : n;
  // With no children or a minimum of 0 the filter never matches.
  if (needed == 0) return false;
  uint32 matched = 0;
  for (uint32 i = 0; i < n; i++) {
    const ConstRef<QueryFilter> &child = children[i];
    // Returns as soon as enough children have matched, without testing the rest.
    if (!child.IsNull() && child->Matches(msg, optNode) && (++matched >= needed)) return true;
    // Gives up once even all the remaining children could not reach the count. With n = 3 and
    // needed = 3, a failure at i = 0 leaves 0 + 2 < 3, so the result is false.
    if (matched + (n - 1 - i) < needed) return false;
  }
  return false;
}

int NandNotQueryFilter::SaveToArchive(Message &archive) const
{
  if (MultiQueryFilter::SaveToArchive(archive) != 0) return -1;
  // The default 0 is not written, and an absent "max" restores it.
  if ((_maxMatches != 0) && (archive.AddInt32("max", static_cast<int32>(_maxMatches)) != 0)) return -1;
  return 0;
}

int NandNotQueryFilter::SetFromArchive(const Message &archive)
{
  if (MultiQueryFilter::SetFromArchive(archive) != 0) return -1;
  int32 maxMatches;
  _maxMatches = (archive.FindInt32("max", 0, maxMatches) == 0) ? static_cast<uint32>(maxMatches) : 0;
  return 0;
}

bool NandNotQueryFilter::Matches(ConstRef<Message> &msg, const DataNode *optNode) const
{
  const Queue<ConstRef<QueryFilter>> &children = GetChildren();
  const uint32 n = children.GetNumItems();
  if (n == 0) return false;
  // Capping at n - 1 ensures at least one child must fail. With n = 2, a maximum of 0 gives
  // allowed 0 (not any), and a large maximum gives allowed 1 (nand).
  const uint32 allowed = (_maxMatches < n - 1) ? _maxMatches : (n - 1);
  uint32 matched = 0;
  for (uint32 i = 0; i < n; i++) {
    const ConstRef<QueryFilter> &child = children[i];
    // One match past the allowance decides false at once.
    if (!child.IsNull() && child->Matches(msg, optNode) && (++matched > allowed)) return false;
    // Returns true early once even all the remaining children matching would stay within the
    // allowance. With n = 3 and allowed = 2, 0 + 2 <= 2 already holds after i = 0.
    if (matched + (n - 1 - i) <= allowed) return true;
  }
  return true;
}

bool XorQueryFilter::Matches(ConstRef<Message> &msg, const DataNode *optNode) const
{
  const Queue<ConstRef<QueryFilter>> &children = GetChildren();
  bool odd = false;
  for (uint32 i = 0; i < children.GetNumItems(); i++) {
    const ConstRef<QueryFilter> &child = children[i];
    // Each match flips the parity, so null children and non-matches leave it unchanged.
    if (!child.IsNull() && child->Matches(msg, optNode)) odd = !odd;
  }
  return odd;
}

// ---------------- factories ----------------

QueryFilterRef QueryFilterFactory::CreateQueryFilter(const Message &archive) const
{
  // The archive's what-code selects the class through the virtual overload, so a custom factory
  // decides which class is made.
  QueryFilterRef filter = CreateQueryFilter(archive.what);
  // A filter whose restore fails is dropped, so the caller gets null rather than a half-restored
  // filter.
  if (!filter.IsNull() && (filter->SetFromArchive(archive) != 0)) filter.Reset();
  return filter;
}

QueryFilterRef MorvelQueryFilterFactory::CreateQueryFilter(uint32 typeCode) const
{
  QueryFilter *filter;
  switch (typeCode) {
    case QUERY_FILTER_TYPE_WHATCODE: filter = new (std::nothrow) WhatCodeQueryFilter; break;
    case QUERY_FILTER_TYPE_VALUEEXISTS: filter = new (std::nothrow) ValueExistsQueryFilter; break;
    case QUERY_FILTER_TYPE_BOOL: filter = new (std::nothrow) BoolQueryFilter; break;
    case QUERY_FILTER_TYPE_DOUBLE: filter = new (std::nothrow) DoubleQueryFilter; break;
    case QUERY_FILTER_TYPE_FLOAT: filter = new (std::nothrow) FloatQueryFilter; break;
    case QUERY_FILTER_TYPE_INT64: filter = new (std::nothrow) Int64QueryFilter; break;
    case QUERY_FILTER_TYPE_INT32: filter = new (std::nothrow) Int32QueryFilter; break;
    case QUERY_FILTER_TYPE_INT16: filter = new (std::nothrow) Int16QueryFilter; break;
    case QUERY_FILTER_TYPE_INT8: filter = new (std::nothrow) Int8QueryFilter; break;
    case QUERY_FILTER_TYPE_POINT: filter = new (std::nothrow) PointQueryFilter; break;
    case QUERY_FILTER_TYPE_RECT: filter = new (std::nothrow) RectQueryFilter; break;
    case QUERY_FILTER_TYPE_STRING: filter = new (std::nothrow) StringQueryFilter; break;
    case QUERY_FILTER_TYPE_MESSAGE: filter = new (std::nothrow) MessageQueryFilter; break;
    case QUERY_FILTER_TYPE_RAWDATA: filter = new (std::nothrow) RawDataQueryFilter; break;
    case QUERY_FILTER_TYPE_NANDNOT: filter = new (std::nothrow) NandNotQueryFilter; break;
    case QUERY_FILTER_TYPE_ANDOR: filter = new (std::nothrow) AndOrQueryFilter; break;
    case QUERY_FILTER_TYPE_XOR: filter = new (std::nothrow) XorQueryFilter; break;
    default: return QueryFilterRef();
  }
  // Allocation failure is reported, and the null pointer comes back as a null reference.
  if (filter == nullptr) MORVEL_REPORT_OUT_OF_MEMORY("regex/QueryFilter", 422);
  return QueryFilterRef(filter);
}

// The library's own factory is a static instance rather than a counted heap object.
MorvelQueryFilterFactory _defaultQueryFilterFactory;
Ref<QueryFilterFactory> _customQueryFilterFactoryRef;

ConstRef<QueryFilterFactory> GetGlobalQueryFilterFactory()
{
  if (!_customQueryFilterFactoryRef.IsNull()) return _customQueryFilterFactoryRef;
  return ConstRef<QueryFilterFactory>(&_defaultQueryFilterFactory, false);
}

// Takes effect on later rebuilds only; filters already built keep the children they have.
void SetGlobalQueryFilterFactory(const Ref<QueryFilterFactory> &factory) { _customQueryFilterFactoryRef = factory; }

}  // namespace morvel
