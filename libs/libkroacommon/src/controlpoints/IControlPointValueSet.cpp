/*
 * Gives every value set a common archive form, with the type code in what and the flattened bytes
 * under "cpvs", and restores it after checking the type code. It also creates iterators from the
 * subclass's CreateImplementation and prints the values. Copying an iterator clones its
 * implementation, so the copies walk independently.
 */
#include "controlpoints/IControlPointValueSet.h"

#include <cstdio>

#include "util/ByteBuffer.h"

namespace hekt {

int IControlPointValueSet::SaveToArchive(morvel::Message &archive) const
{
  archive.what = TypeCode();
  // The buffer is sized by FlattenedSize, which Flatten must not write past.
  const morvel::ByteBufferRef buffer = morvel::GetByteBufferFromPool(FlattenedSize());
  if (buffer.IsNull() || (archive.AddFlat("cpvs", buffer) != 0)) return -1;
  // The buffer is already the field's item: flattening fills the field.
  Flatten(buffer->GetBuffer());
  return 0;
}

int IControlPointValueSet::SetFromArchive(const morvel::Message &archive)
{
  if (archive.what != TypeCode()) return -1;
  morvel::Ref<morvel::FlatCountable> item;
  // A missing field restores from no bytes.
  if (archive.FindFlat("cpvs", 0, item) != 0) return Unflatten(nullptr, 0);
  // An item that is not a ByteBuffer cannot be unflattened and fails the restore.
  const morvel::ByteBuffer *buffer = dynamic_cast<const morvel::ByteBuffer *>(item.GetItemPointer());
  if (buffer == nullptr) return -1;
  return (Unflatten(buffer->GetBuffer(), buffer->GetNumBytes()) == 0) ? 0 : -1;
}

int IControlPointValueSet::GetIterator(ControlPointValueSetIterator &iterator) const
{
  // Unlike address sets, value sets get no size check here.
  ConstValueSetIteratorImplementationRef implementation = CreateImplementation();
  if (implementation.IsNull()) return -1;
  iterator._implementation = implementation;
  return 0;
}

void IControlPointValueSet::PrintToStream() const
{
  printf("%s %p: ", GetClassName(), static_cast<const void *>(this));
  uint32 count = 0;
  // When the count is unknown it stays 0, so the loop below prints no values.
  if (GetNumValues(count) != 0) {
    printf("Contains an unknown number of values\n");
  } else {
    printf("Contains %u values:\n", count);
  }
  ControlPointValueSetIterator iterator;
  if (GetIterator(iterator) != 0) {
    printf("Could not iterate over the values!\n");
    return;
  }
  // At most count values are printed, and printing stops early if the walk ends first.
  for (uint32 i = 0; i < count; i++) {
    const ControlPointValue *value = iterator.GetNextValue();
    if (value == nullptr) break;
    printf("Value %u/%u: ", i, count);
    value->PrintToStream();
  }
}

ControlPointValueSetIterator &ControlPointValueSetIterator::operator=(const ControlPointValueSetIterator &other)
{
  // The clone is taken before the old implementation goes, which keeps
  // self-assignment sound.
  ConstValueSetIteratorImplementationRef clone;
  if (!other._implementation.IsNull()) clone = other._implementation->Clone();
  _implementation = clone;
  return *this;
}

}  // namespace hekt
