/*
 * Single-value sets hand out pooled iterators that each hold the one value; the flat form is a
 * little-endian uint32 count followed by the value's own flat bytes.
 */
#include "controlpoints/SingleValueSet.h"

#include "controlpoints/ValueSetIteratorPool.h"
#include "message/LittleEndian.h"

namespace hekt {

namespace {

ValueSetIteratorPool<SingleValueSetIteratorImplementation> &GetPool()
{
  static ValueSetIteratorPool<SingleValueSetIteratorImplementation> pool;
  return pool;
}

// Builds the pool when the library loads.
ValueSetIteratorPool<SingleValueSetIteratorImplementation> &_pool = GetPool();

}  // namespace

ConstValueSetIteratorImplementationRef SingleReferenceValueSet::CreateImplementation() const
{
  return GetPool().ObtainCopy(SingleValueSetIteratorImplementation(_value));
}

void SingleReferenceValueSet::Flatten(uint8 *buffer) const
{
  morvel::WriteLittleEndianUint32(buffer, _count);
  _value->Flatten(buffer + 4);
}

int SingleValueSet::Unflatten(const uint8 *bytes, uint32 size)
{
  // Fewer than 4 bytes still succeeds: the value is reset to a default one and _count is left
  // unchanged.
  if (size < 4) {
    _ownValue = ControlPointValue();
    return 0;
  }
  _count = morvel::ReadLittleEndianUint32(bytes);
  // The result is whatever the value's own Unflatten returns; _count has already been replaced by
  // then.
  return _ownValue.Unflatten(bytes + 4, size - 4);
}

ConstValueSetIteratorImplementationRef SingleValueSetIteratorImplementation::Clone() const
{
  return GetPool().ObtainCopy(*this);
}

}  // namespace hekt
