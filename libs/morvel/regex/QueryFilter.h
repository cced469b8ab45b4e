#ifndef MORVEL_REGEX_QUERYFILTER_H
#define MORVEL_REGEX_QUERYFILTER_H

// A query filter: a small, archivable predicate over a Message (its
// what-code lies in a range, a named field holds an item, and so on), which
// the path matcher attaches to path patterns and update gateways take as the
// filter of a subscription. Each concrete filter has a four-character type
// code and saves itself into a message carrying that code as its what-code.
// Callers may rely on:
//  - SaveToArchive() sets the archive's what-code to TypeCode(); a subclass
//    adds its own fields after calling it.
//  - SetFromArchive() accepts only an archive whose what-code the filter
//    accepts (AcceptsTypeCode()), else fails with -1. A restore that fails
//    part way keeps the fields it read before the failure.
//  - Matches() never changes the message it is given; a missing field or
//    item, or an operator outside the class's table, gives false.
//  - The seventeen filter codes run from "qfl0" to "qfl@" (the numeric
//    family, "qfl2" to "qfl:", is in NumericQueryFilter.h); the global
//    factory rebuilds a filter of any of them from its archive.
// Filters are counted (ConstRef) and belong to one thread at a time.

#include "message/Message.h"
#include "util/ByteBuffer.h"
#include "util/Queue.h"
#include "util/RefCount.h"
#include "util/String.h"

namespace morvel {

// The tree node a filter is asked about: handed unchanged to child filters
// and read by none of the library's filters.
class DataNode;
class StringMatcher;

class QueryFilter : public RefCountable
{
public:
  QueryFilter() {}
  virtual ~QueryFilter() {}

  virtual int SaveToArchive(Message &archive) const
  {
    archive.what = TypeCode();
    return 0;
  }
  virtual int SetFromArchive(const Message &archive) { return AcceptsTypeCode(archive.what) ? 0 : -1; }
  virtual uint32 TypeCode() const = 0;
  virtual bool Matches(ConstRef<Message> &msg, const DataNode *optNode) const = 0;
  virtual bool AcceptsTypeCode(uint32 typeCode) const { return typeCode == TypeCode(); }
};

// A filter as the factory hands it out; shared filters travel as ConstRef<QueryFilter>.
typedef Ref<QueryFilter> QueryFilterRef;

enum
{
  QUERY_FILTER_TYPE_WHATCODE = 0x71666C30,  // "qfl0"
  QUERY_FILTER_TYPE_VALUEEXISTS,            // "qfl1"
  QUERY_FILTER_TYPE_BOOL,                   // "qfl2"
  QUERY_FILTER_TYPE_DOUBLE,                 // "qfl3"
  QUERY_FILTER_TYPE_FLOAT,                  // "qfl4"
  QUERY_FILTER_TYPE_INT64,                  // "qfl5"
  QUERY_FILTER_TYPE_INT32,                  // "qfl6"
  QUERY_FILTER_TYPE_INT16,                  // "qfl7"
  QUERY_FILTER_TYPE_INT8,                   // "qfl8"
  QUERY_FILTER_TYPE_POINT,                  // "qfl9"
  QUERY_FILTER_TYPE_RECT,                   // "qfl:"
  QUERY_FILTER_TYPE_STRING,                 // "qfl;"
  QUERY_FILTER_TYPE_MESSAGE,                // "qfl<"
  QUERY_FILTER_TYPE_RAWDATA,                // "qfl="
  QUERY_FILTER_TYPE_NANDNOT,                // "qfl>"
  QUERY_FILTER_TYPE_ANDOR,                  // "qfl?"
  QUERY_FILTER_TYPE_XOR,                    // "qfl@"
};

// Matches messages whose what-code lies in [minimum, maximum] (unsigned).
// Archive: "min", and "max" only when it differs from the minimum.
class WhatCodeQueryFilter : public QueryFilter
{
public:
  WhatCodeQueryFilter() : _minWhatCode(0), _maxWhatCode(0) {}
  WhatCodeQueryFilter(uint32 minWhatCode, uint32 maxWhatCode) : _minWhatCode(minWhatCode), _maxWhatCode(maxWhatCode) {}

  virtual int SaveToArchive(Message &archive) const;
  virtual int SetFromArchive(const Message &archive);
  virtual uint32 TypeCode() const { return QUERY_FILTER_TYPE_WHATCODE; }
  virtual bool Matches(ConstRef<Message> &msg, const DataNode *optNode) const;

  void SetMinimumWhatCode(uint32 what) { _minWhatCode = what; }
  uint32 GetMinimumWhatCode() const { return _minWhatCode; }
  void SetMaximumWhatCode(uint32 what) { _maxWhatCode = what; }
  uint32 GetMaximumWhatCode() const { return _maxWhatCode; }

private:
  uint32 _minWhatCode;
  uint32 _maxWhatCode;
};

// A filter about one item of one field: the field name and the item index.
// Archive: "fn" always, "idx" when the index is not 0.
class ValueQueryFilter : public QueryFilter
{
public:
  ValueQueryFilter() : _index(0) {}
  ValueQueryFilter(const String &fieldName, uint32 index) : _fieldName(fieldName), _index(index) {}

  virtual int SaveToArchive(Message &archive) const;
  virtual int SetFromArchive(const Message &archive);

  void SetFieldName(const String &fieldName) { _fieldName = fieldName; }
  const String &GetFieldName() const { return _fieldName; }
  void SetIndex(uint32 index) { _index = index; }
  uint32 GetIndex() const { return _index; }

private:
  String _fieldName;
  uint32 _index;
};

// Matches messages whose field holds item 0 under the filter's type code
// ("ANYT": any type). The index travels with the archive but is not
// consulted. Archive: "type" when not "ANYT".
class ValueExistsQueryFilter : public ValueQueryFilter
{
public:
  ValueExistsQueryFilter() : _typeCode(MORVEL_ANY_TYPE) {}
  ValueExistsQueryFilter(const String &fieldName, uint32 typeCode = MORVEL_ANY_TYPE, uint32 index = 0)
    : ValueQueryFilter(fieldName, index), _typeCode(typeCode)
  {
  }

  virtual int SaveToArchive(Message &archive) const;
  virtual int SetFromArchive(const Message &archive);
  virtual uint32 TypeCode() const { return QUERY_FILTER_TYPE_VALUEEXISTS; }
  virtual bool Matches(ConstRef<Message> &msg, const DataNode *optNode) const;

  void SetValueTypeCode(uint32 typeCode) { _typeCode = typeCode; }
  uint32 GetValueTypeCode() const { return _typeCode; }

private:
  uint32 _typeCode;
};

// Compares the string s at (field name, index) with the value v. Operators:
// 0..5 s == v, <, >, <=, >=, != (strcmp order); 6 s begins with v; 7 s ends
// with v; 8 s is not empty and contains v; 9..11 v begins with, ends with,
// contains s (v not empty); 12..17 as 0..5 ignoring case; 18..20 as 6..8
// ignoring case; 21..23 as 9..11; 24 v as a wildcard pattern matches s; 25 v
// as an extended regular expression matches within s; above 25 never. A
// missing string is the default value when assume-default is set.
// Operators 24 and 25 keep a compiled matcher, dropped whenever the value or
// the operator changes; a pattern that does not compile matches nothing.
// Archive: "val" (item 0 the value, item 1 the default when assumed), "op".
class StringQueryFilter : public ValueQueryFilter
{
public:
  StringQueryFilter() : _op(0), _assumeDefault(false), _matcher(nullptr), _matcherUsable(false) {}
  StringQueryFilter(const String &fieldName, uint8 op, const String &value, uint32 index = 0)
    : ValueQueryFilter(fieldName, index), _value(value), _op(op), _assumeDefault(false), _matcher(nullptr),
      _matcherUsable(false)
  {
  }
  // A copy compiles its own matcher when it needs one.
  StringQueryFilter(const StringQueryFilter &rhs);
  StringQueryFilter &operator=(const StringQueryFilter &rhs);
  virtual ~StringQueryFilter() { FreeMatcher(); }

  virtual int SaveToArchive(Message &archive) const;
  virtual int SetFromArchive(const Message &archive);
  virtual uint32 TypeCode() const { return QUERY_FILTER_TYPE_STRING; }
  virtual bool Matches(ConstRef<Message> &msg, const DataNode *optNode) const;

  void SetValue(const String &value)
  {
    FreeMatcher();
    _value = value;
  }
  const String &GetValue() const { return _value; }
  void SetOperator(uint8 op)
  {
    FreeMatcher();
    _op = op;
  }
  uint8 GetOperator() const { return _op; }
  // With assume-default set, a message without the string is judged as if it held defaultValue.
  void SetAssumeDefault(bool assumeDefault, const String &defaultValue = String())
  {
    _assumeDefault = assumeDefault;
    _defaultValue = defaultValue;
  }
  bool GetAssumeDefault() const { return _assumeDefault; }
  const String &GetDefaultValue() const { return _defaultValue; }
  // Deletes the cached matcher; the next wildcard or expression test builds it again.
  void FreeMatcher() const;

private:
  bool MatchesPattern(const String &s) const;

  String _value;
  uint8 _op;
  bool _assumeDefault;
  String _defaultValue;
  mutable StringMatcher *_matcher;  // owned; null until first needed
  mutable bool _matcherUsable;      // the pattern compiled
};

// Matches messages holding a sub-message at (field name, index) that the
// child filter matches (any sub-message without a child).
// Archive: "kid", the child's archive, when there is a child.
class MessageQueryFilter : public ValueQueryFilter
{
public:
  MessageQueryFilter() {}
  MessageQueryFilter(const String &fieldName, const ConstRef<QueryFilter> &childFilter, uint32 index = 0)
    : ValueQueryFilter(fieldName, index), _childFilter(childFilter)
  {
  }

  virtual int SaveToArchive(Message &archive) const;
  virtual int SetFromArchive(const Message &archive);
  virtual uint32 TypeCode() const { return QUERY_FILTER_TYPE_MESSAGE; }
  virtual bool Matches(ConstRef<Message> &msg, const DataNode *optNode) const;

  void SetChildFilter(const ConstRef<QueryFilter> &childFilter) { _childFilter = childFilter; }
  const ConstRef<QueryFilter> &GetChildFilter() const { return _childFilter; }

private:
  ConstRef<QueryFilter> _childFilter;
};

// Compares the bytes d of item 0 of the field (of the filter's type code,
// "ANYT" any; the default's bytes when there is none) with the value's bytes
// v, as memcmp over the shorter length and then by length. Operators: 0..5
// d == v, <, >, <=, >=, !=; 6 d begins with v; 7 d ends with v; 8 d contains
// v; 9..11 v begins with, ends with, contains d; above 11 never. No value,
// or a value without bytes, matches nothing.
// Archive: "op", "type" when not "ANYT", "val" when the value has bytes,
// "def" when a default is set.
class RawDataQueryFilter : public ValueQueryFilter
{
public:
  RawDataQueryFilter() : _op(0), _typeCode(MORVEL_ANY_TYPE) {}
  RawDataQueryFilter(const String &fieldName, uint8 op, const ByteBufferRef &value,
                     uint32 typeCode = MORVEL_ANY_TYPE, uint32 index = 0)
    : ValueQueryFilter(fieldName, index), _value(value), _op(op), _typeCode(typeCode)
  {
  }

  virtual int SaveToArchive(Message &archive) const;
  virtual int SetFromArchive(const Message &archive);
  virtual uint32 TypeCode() const { return QUERY_FILTER_TYPE_RAWDATA; }
  virtual bool Matches(ConstRef<Message> &msg, const DataNode *optNode) const;

  void SetValue(const ByteBufferRef &value) { _value = value; }
  const ByteBufferRef &GetValue() const { return _value; }
  void SetOperator(uint8 op) { _op = op; }
  uint8 GetOperator() const { return _op; }
  void SetValueTypeCode(uint32 typeCode) { _typeCode = typeCode; }
  uint32 GetValueTypeCode() const { return _typeCode; }
  // A null default leaves a message without the field unmatched.
  void SetDefaultValue(const ByteBufferRef &defaultValue) { _default = defaultValue; }
  const ByteBufferRef &GetDefaultValue() const { return _default; }

private:
  ByteBufferRef _value;
  uint8 _op;
  uint32 _typeCode;
  ByteBufferRef _default;
};

// A filter over child filters, in order; null slots count as children that
// never match. Archive: "kid", one archive per non-null child.
class MultiQueryFilter : public QueryFilter
{
public:
  MultiQueryFilter() {}

  virtual int SaveToArchive(Message &archive) const;
  virtual int SetFromArchive(const Message &archive);

  const Queue<ConstRef<QueryFilter>> &GetChildren() const { return _children; }
  Queue<ConstRef<QueryFilter>> &GetChildren() { return _children; }

private:
  Queue<ConstRef<QueryFilter>> _children;
};

// True when at least T = min(minimum matches, children) children match;
// never with no children or T = 0. The default minimum makes it an and of
// all children, a minimum of 1 an or. Archive: "min" when not the default.
class AndOrQueryFilter : public MultiQueryFilter
{
public:
  explicit AndOrQueryFilter(uint32 minMatches = MORVEL_NO_LIMIT) : _minMatches(minMatches) {}

  virtual int SaveToArchive(Message &archive) const;
  virtual int SetFromArchive(const Message &archive);
  virtual uint32 TypeCode() const { return QUERY_FILTER_TYPE_ANDOR; }
  virtual bool Matches(ConstRef<Message> &msg, const DataNode *optNode) const;

  void SetMinimumMatches(uint32 minMatches) { _minMatches = minMatches; }
  uint32 GetMinimumMatches() const { return _minMatches; }

private:
  uint32 _minMatches;
};

// True when at most min(maximum matches, children - 1) children match;
// never with no children. The default maximum 0 makes it a not-any test.
// Archive: "max" when not 0.
class NandNotQueryFilter : public MultiQueryFilter
{
public:
  explicit NandNotQueryFilter(uint32 maxMatches = 0) : _maxMatches(maxMatches) {}

  virtual int SaveToArchive(Message &archive) const;
  virtual int SetFromArchive(const Message &archive);
  virtual uint32 TypeCode() const { return QUERY_FILTER_TYPE_NANDNOT; }
  virtual bool Matches(ConstRef<Message> &msg, const DataNode *optNode) const;

  void SetMaximumMatches(uint32 maxMatches) { _maxMatches = maxMatches; }
  uint32 GetMaximumMatches() const { return _maxMatches; }

private:
  uint32 _maxMatches;
};

// True when an odd number of children match.
class XorQueryFilter : public MultiQueryFilter
{
public:
  virtual uint32 TypeCode() const { return QUERY_FILTER_TYPE_XOR; }
  virtual bool Matches(ConstRef<Message> &msg, const DataNode *optNode) const;
};

// Makes filters by type code, and rebuilds them from their archives.
class QueryFilterFactory : public RefCountable
{
public:
  QueryFilterFactory() {}
  virtual ~QueryFilterFactory() {}

  // A new filter of the code in its default state, or null.
  virtual QueryFilterRef CreateQueryFilter(uint32 typeCode) const = 0;
  // A filter of the archive's what-code restored from it; null when the
  // code is unknown or the restore fails.
  QueryFilterRef CreateQueryFilter(const Message &archive) const;
};

// Knows the seventeen filter classes of the library.
class MorvelQueryFilterFactory : public QueryFilterFactory
{
public:
  using QueryFilterFactory::CreateQueryFilter;
  virtual QueryFilterRef CreateQueryFilter(uint32 typeCode) const;
};

// The factory that message and combining filters rebuild their children
// with: the one last set, else the library's own.
ConstRef<QueryFilterFactory> GetGlobalQueryFilterFactory();
// A null reference returns to the library's own factory.
void SetGlobalQueryFilterFactory(const Ref<QueryFilterFactory> &factory);

}  // namespace morvel

#endif
