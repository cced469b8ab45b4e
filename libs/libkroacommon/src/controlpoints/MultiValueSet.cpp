/*
 * Keeps an ordered list of subsets and serves them as one value set: the count and the checksum
 * are sums over the subsets, and the print-out lists each subset in turn. The flat form is a run
 * of records, one per subset. Each record is an 8-byte header, holding the little-endian flat size
 * and then the type code, followed by that subset's own flat bytes. Unflatten rebuilds each subset
 * through the default factory from its type code. Iteration goes through a pooled implementation
 * that holds the current subset's iterator, an index into the owning set's subsets, and how many
 * values it has taken from the current subset.
 */
#include "controlpoints/MultiValueSet.h"

#include <cstdio>

#include "controlpoints/ControlPointValueSetFactory.h"
#include "controlpoints/ListValueSet.h"
#include "controlpoints/TableValueSet.h"
#include "controlpoints/ValueSetIteratorPool.h"
#include "message/LittleEndian.h"
#include "util/NestingGuard.h"

namespace hekt {

namespace {

// FlattenedSize, Flatten and Unflatten must all use this same header size, or records will not
// line up.
const uint32 kRecordHeaderSize = 8;  // the subset's flat size, then its type code

// The pool is a function-local static, so it is built on the first call whatever the order in
// which static initialisers run.
ValueSetIteratorPool<MultiValueSetIteratorImplementation> &GetPool()
{
  static ValueSetIteratorPool<MultiValueSetIteratorImplementation> pool;
  return pool;
}

// Builds the pool when the library loads.
ValueSetIteratorPool<MultiValueSetIteratorImplementation> &_pool = GetPool();

// A table's flat form is a list's, and only a list can be rebuilt from it.
uint32 RecordedTypeCode(const IControlPointValueSet &subset)
{
  const uint32 typeCode = subset.TypeCode();
  return (typeCode == TableValueSet<ControlPointAddress>::TYPE_CODE) ? ListValueSet::TYPE_CODE : typeCode;
}

}  // namespace

// Walks the subsets from last to first and adds up their counts, e.g. subsets of 3 and 5 values
// give 8. If any subset cannot report a count, it returns -1 and leaves the partial sum in
// retNumValues.
int MultiValueSet::GetNumValues(uint32 &retNumValues) const
{
  retNumValues = 0;
  for (uint32 i = _subsets.GetNumItems(); i > 0; i--) {
    uint32 count = 0;
    if (_subsets[i - 1]->GetNumValues(count) != 0) return -1;
    retNumValues += count;
  }
  return 0;
}

void MultiValueSet::PrintToStream() const
{
  printf("MultiValueSet %p:  contains %u subsets.  Subsets are:\n", static_cast<const void *>(this),
         _subsets.GetNumItems());
  for (uint32 i = 0; i < _subsets.GetNumItems(); i++) {
    printf("Subset %u: ", i);
    _subsets[i]->PrintToStream();
  }
  printf("End MultiValueSet %p\n", static_cast<const void *>(this));
}

// Adds the set's own type code to each subset's checksum; addition does not depend on order, so
// reordering the subsets gives the same sum.
uint32 MultiValueSet::CalculateChecksum() const
{
  uint32 sum = TypeCode();
  for (uint32 i = 0; i < _subsets.GetNumItems(); i++) sum += _subsets[i]->CalculateChecksum();
  return sum;
}

ConstValueSetIteratorImplementationRef MultiValueSet::CreateImplementation() const
{
  // The starting state points at this set, with no subset begun yet, and is copied into a pooled
  // object; the result is a null ref if the pool has none to give.
  return GetPool().ObtainCopy(MultiValueSetIteratorImplementation(this));
}

// Each subset costs its header plus its body, e.g. subsets of 12 and 0 bytes give 8+12+8+0 = 28.
uint32 MultiValueSet::FlattenedSize() const
{
  uint32 size = 0;
  for (uint32 i = 0; i < _subsets.GetNumItems(); i++) size += kRecordHeaderSize + _subsets[i]->FlattenedSize();
  return size;
}

// The buffer must hold FlattenedSize() bytes; each subset's size is written before its body, and
// the cursor then moves past both.
void MultiValueSet::Flatten(uint8 *buffer) const
{
  for (uint32 i = 0; i < _subsets.GetNumItems(); i++) {
    const IControlPointValueSet &subset = *_subsets[i];
    const uint32 size = subset.FlattenedSize();
    morvel::WriteLittleEndianUint32(buffer, size);
    morvel::WriteLittleEndianUint32(buffer + 4, RecordedTypeCode(subset));
    subset.Flatten(buffer + kRecordHeaderSize);
    buffer += kRecordHeaderSize + size;
  }
}

int MultiValueSet::Unflatten(const uint8 *bytes, uint32 size)
{
  // Cleared first, so a failure partway leaves only the subsets read before the bad record.
  _subsets.Clear();
  // The guard lives for the whole call, so subsets unflattened inside it count toward
  // MAX_NESTING_DEPTH.
  const morvel::NestingGuard<IControlPointValueSet> nesting(IControlPointValueSet::MAX_NESTING_DEPTH);
  if (nesting.IsTooDeep()) return -1;

  ControlPointValueSetFactory *factory = GetDefaultValueSetFactory();
  uint32 offset = 0;
  while (offset < size) {
    // A header cut short by the end of the buffer fails; size - offset cannot underflow here
    // because offset < size.
    if (size - offset < kRecordHeaderSize) return -1;
    const uint32 subsetSize = morvel::ReadLittleEndianUint32(bytes + offset);
    const uint32 typeCode = morvel::ReadLittleEndianUint32(bytes + offset + 4);
    offset += kRecordHeaderSize;
    ControlPointValueSetRef subset = factory->GetControlPointValueSet(typeCode);
    // The body size is compared with what is left rather than added to offset, so a huge size
    // cannot wrap; e.g. size 20 with a header claiming 16 leaves 12, and fails.
    if (subset.IsNull() || (subsetSize > size - offset)) return -1;
    if (subset->Unflatten(bytes + offset, subsetSize) != 0) return -1;
    if (_subsets.AddTail(subset) != 0) return -1;
    // Moves to the next header only after the subset has been read and stored.
    offset += subsetSize;
  }
  return 0;
}

ConstValueSetIteratorImplementationRef MultiValueSetIteratorImplementation::Clone() const
{
  // The subset iterator's assignment clones its implementation.
  return GetPool().ObtainCopy(*this);
}

const ControlPointValue *MultiValueSetIteratorImplementation::GetNextValue()
{
  // An implementation bound to no set yields nothing.
  if (_set == nullptr) return nullptr;
  for (;;) {
    // A subset that reported its count is cut off after that many values even if its iterator has
    // more; one with UNKNOWN_COUNT is drained until its iterator ends.
    if ((_subsetCount == UNKNOWN_COUNT) || (_taken < _subsetCount)) {
      if (const ControlPointValue *value = _subsetIterator.GetNextValue()) {
        _taken++;
        return value;
      }
    }
    // Every subset has been started and the last one is spent, so the walk is over.
    if (_subsetIndex >= _set->_subsets.GetNumItems()) return nullptr;
    const IControlPointValueSet &subset = *_set->_subsets[_subsetIndex++];
    (void)subset.GetIterator(_subsetIterator);
    _taken = 0;
    // The count is fetched again for each subset, and _taken restarts at 0.
    if (subset.GetNumValues(_subsetCount) != 0) _subsetCount = UNKNOWN_COUNT;
  }
}

}  // namespace hekt
