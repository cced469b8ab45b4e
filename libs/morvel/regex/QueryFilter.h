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
//    accepts (AcceptsTypeCode()), else fails with -1.
//  - Matches() never changes the message it is given.
// Filters are counted (ConstRef) and belong to one thread at a time.

#include "message/Message.h"
#include "util/RefCount.h"

namespace morvel {

// The tree node a filter is asked about: handed unchanged to child filters
// and read by none of the library's filters.
class DataNode;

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

}  // namespace morvel

#endif
