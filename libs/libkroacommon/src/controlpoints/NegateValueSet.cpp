/*
 * Wraps a single inner value set, which may be null, and yields each of its values negated. The
 * count and the checksum come from the inner set, and a null inner counts as empty. The flat form
 * is the inner set's type code as a little-endian uint32 followed by the inner set's flat bytes.
 * Iterators come from a pool; each holds an inner iterator and a slot for the current negated
 * value.
 */
#include "controlpoints/NegateValueSet.h"

#include "controlpoints/ControlPointValueSetFactory.h"
#include "controlpoints/ValueSetIteratorPool.h"
#include "message/LittleEndian.h"
#include "util/NestingGuard.h"

namespace hekt {

namespace {

// The function-local static builds the pool on the first call, whatever the order of static
// initialisation.
ValueSetIteratorPool<NegateValueSetIteratorImplementation> &GetPool()
{
  static ValueSetIteratorPool<NegateValueSetIteratorImplementation> pool;
  return pool;
}

// Builds the pool when the library loads.
ValueSetIteratorPool<NegateValueSetIteratorImplementation> &_valuesPool = GetPool();

}  // namespace

int NegateValueSet::GetNumValues(uint32 &retNumValues) const
{
  if (_inner.IsNull()) {
    retNumValues = 0;
    return 0;
  }
  return _inner->GetNumValues(retNumValues);
}

uint32 NegateValueSet::CalculateChecksum() const
{
  // A null inner adds nothing, so the checksum is then just the type code.
  return TypeCode() + (_inner.IsNull() ? 0 : _inner->CalculateChecksum());
}

ConstValueSetIteratorImplementationRef NegateValueSet::CreateImplementation() const
{
  NegateValueSetIteratorImplementation *implementation = GetPool().ObtainObject();
  // If the pool has nothing to give, the result is a null ref.
  if (implementation == nullptr) return ConstValueSetIteratorImplementationRef();
  const ConstValueSetIteratorImplementationRef ret(implementation);
  // Without an inner iterator the walk is empty, which is still a walk.
  if (!_inner.IsNull()) (void)_inner->GetIterator(implementation->GetInnerIterator());
  return ret;
}

// The 4 extra bytes hold the inner type code that Flatten writes first.
uint32 NegateValueSet::FlattenedSize() const { return _inner.IsNull() ? 0 : 4 + _inner->FlattenedSize(); }

void NegateValueSet::Flatten(uint8 *buffer) const
{
  if (_inner.IsNull()) return;
  morvel::WriteLittleEndianUint32(buffer, _inner->TypeCode());
  _inner->Flatten(buffer + 4);
}

int NegateValueSet::Unflatten(const uint8 *bytes, uint32 size)
{
  const morvel::NestingGuard<IControlPointValueSet> nesting(IControlPointValueSet::MAX_NESTING_DEPTH);
  // Anything shorter than the 4-byte type code fails.
  if (nesting.IsTooDeep() || (size < 4)) return -1;
  const ControlPointValueSetRef inner =
    GetDefaultValueSetFactory()->GetControlPointValueSet(morvel::ReadLittleEndianUint32(bytes));
  // _inner is replaced only after a full read, so on failure the set keeps its old inner set.
  if (inner.IsNull() || (inner->Unflatten(bytes + 4, size - 4) != 0)) return -1;
  _inner = inner;
  return 0;
}

ConstValueSetIteratorImplementationRef NegateValueSetIteratorImplementation::Clone() const
{
  // The inner iterator's assignment clones its implementation.
  return GetPool().ObtainCopy(*this);
}

const ControlPointValue *NegateValueSetIteratorImplementation::GetNextValue()
{
  const ControlPointValue *value = _inner.GetNextValue();
  if (value == nullptr) return nullptr;
  // The negated copy lives in _current, so the pointer is good only until the next call.
  _current = -*value;
  return &_current;
}

}  // namespace hekt
