#ifndef HEKT_CONTROLPOINTS_ICONTROLPOINTVALUESET_H
#define HEKT_CONTROLPOINTS_ICONTROLPOINTVALUESET_H

// The value-set interface: a counted, flattenable sequence of control-point
// values, and the iterator handle through which every set is walked.
// Callers may rely on:
//  - A set is walked by asking GetNumValues() and then taking at most that
//    many values: some iterators never end by themselves, so the count, not
//    a null value, ends a walk (a null value ends it early).
//  - A value handed out stays valid until the next step of the same
//    iterator and while the set is unchanged; copy a value to keep it.
//  - The archive of a set is a message whose what-code is the set's type
//    code and whose field "cpvs" holds the flat form as one byte buffer.
//  - An iterator owns its implementation alone: assigning one iterator to
//    another clones it, so both walk on independently.
//  - An iterator refers to its set without counting it: the set must outlive
//    the walk.
//  - Readers of flat forms nest (lists in values in lists): at most
//    MAX_NESTING_DEPTH levels are read, deeper input fails.
// Sets and iterators are used by one thread at a time.

#include "controlpoints/ControlPointValue.h"
#include "dataio/Flattenable.h"
#include "message/Message.h"
#include "util/RefCount.h"

namespace hekt {

class ControlPointValueSetIterator;

// One walk over one set: the class-specific half of an iterator.
class IControlPointValueSetIteratorImplementation : public morvel::RefCountable
{
public:
  IControlPointValueSetIteratorImplementation() {}
  virtual ~IControlPointValueSetIteratorImplementation() {}

  // A new implementation at exactly this position, walking on independently;
  // null when out of memory.
  virtual morvel::ConstRef<IControlPointValueSetIteratorImplementation> Clone() const = 0;
  // The next value, or null when there is none.
  virtual const ControlPointValue *GetNextValue() = 0;
};

typedef morvel::ConstRef<IControlPointValueSetIteratorImplementation> ConstValueSetIteratorImplementationRef;

class IControlPointValueSet : public morvel::FlatCountable
{
public:
  // Levels of sets inside values inside sets that readers of flat forms
  // follow; each reader counts its level with a
  // morvel::NestingGuard<IControlPointValueSet>.
  static const uint32 MAX_NESTING_DEPTH = 64;

  IControlPointValueSet() {}
  virtual ~IControlPointValueSet() {}

  // The what-code becomes TypeCode(), and the flat form is added as "cpvs".
  virtual int SaveToArchive(morvel::Message &archive) const;
  // -1 (set unchanged) for another what-code or a "cpvs" item that is not a
  // byte buffer; without "cpvs", Unflatten(nullptr, 0).
  virtual int SetFromArchive(const morvel::Message &archive);
  virtual bool IsFixedSize() const { return false; }
  // 0 with the number of values, or -1 when the set cannot tell.
  virtual int GetNumValues(uint32 &retNumValues) const = 0;
  virtual const char *GetClassName() const = 0;
  // The class name and address, the count, then one line per value.
  virtual void PrintToStream() const;
  virtual uint32 CalculateChecksum() const { return TypeCode(); }
  // A new implementation positioned before the first value; null on failure.
  virtual ConstValueSetIteratorImplementationRef CreateImplementation() const = 0;

  // 0 with a fresh implementation in iterator, or -1 with iterator unchanged.
  int GetIterator(ControlPointValueSetIterator &iterator) const;
};

typedef morvel::Ref<IControlPointValueSet> ControlPointValueSetRef;
typedef morvel::ConstRef<IControlPointValueSet> ConstControlPointValueSetRef;

class ControlPointValueSetIterator
{
public:
  ControlPointValueSetIterator() {}
  // Copies walk on independently from the same position, as assignment does.
  ControlPointValueSetIterator(const ControlPointValueSetIterator &other) { *this = other; }

  // A clone of other's implementation, or empty when other is empty or the
  // clone cannot be made. Assigning an iterator to itself gives it a clone.
  ControlPointValueSetIterator &operator=(const ControlPointValueSetIterator &other);

  // Null when the iterator is empty or has no next value.
  const ControlPointValue *GetNextValue()
  {
    // The implementation is this iterator's alone (copies clone it), so
    // stepping it through the const handle changes nothing anyone shares.
    IControlPointValueSetIteratorImplementation *impl =
      const_cast<IControlPointValueSetIteratorImplementation *>(_implementation.GetItemPointer());
    return (impl != nullptr) ? impl->GetNextValue() : nullptr;
  }

private:
  friend class IControlPointValueSet;

  ConstValueSetIteratorImplementationRef _implementation;
};

}  // namespace hekt

#endif
