/*
 * Handles the base normalizer's archive round trip of its data-type key, and refuses input
 * filtering and value enumeration by default. It also holds two helpers the subclasses share: a
 * float checksum that hashes -0 like +0, and a reader that takes a value list from a message field
 * whether it was stored as a list object or as flattened bytes.
 */
#include "norm/IControlPointValueNormalizer.h"

#include "controlpoints/ListValueSet.h"
#include "util/ByteBuffer.h"
#include "util/HashCode.h"

namespace hekt {

int IControlPointValueNormalizer::SaveToArchive(morvel::Message &archive) const
{
  archive.what = TypeCode();
  // A negative key is not written, and SetFromArchive reads a missing field back as -1, so any
  // negative key restores as -1.
  return (_dataTypeKey >= 0) ? archive.AddInt32("_dtk", _dataTypeKey) : 0;
}

int IControlPointValueNormalizer::SetFromArchive(const morvel::Message &archive)
{
  // An archive of another type is refused, and the key is left as it was.
  if (archive.what != TypeCode()) return -1;
  int32 key;
  _dataTypeKey = (archive.FindInt32("_dtk", 0, key) == 0) ? key : -1;
  return 0;
}

// Returns -1 for every input; subclasses that filter input override it.
int IControlPointValueNormalizer::FilterInputCharacter(morvel::String &, const morvel::String &) const { return -1; }

int IControlPointValueNormalizer::EnumeratePossibleValues(uint32, morvel::Queue<ControlPointValue> &) const
{
  return -1;
}

uint32 CalculateFloatChecksum(float32 value)
{
  const float32 hashed = (value == 0.0f) ? 0.0f : value;  // -0 as +0: four zero bytes
  return morvel::CalculateHashCode(&hashed, sizeof(hashed), 0);
}

int FindValueListField(const morvel::Message &archive, const char *name, uint32 index, ListValueSet &list)
{
  // An index past the field's count fails here, before FindFlat is tried.
  if (archive.GetNumValuesInName(name, list.TypeCode()) <= index) return -1;
  morvel::Ref<morvel::FlatCountable> item;
  if (archive.FindFlat(name, index, item) != 0) return -1;
  if (const ListValueSet *set = dynamic_cast<const ListValueSet *>(item.GetItemPointer())) {
    list = *set;
    return 0;
  }
  // The stored item is not a live list, so it is read as flattened bytes instead.
  const morvel::ByteBuffer *buffer = dynamic_cast<const morvel::ByteBuffer *>(item.GetItemPointer());
  if ((buffer == nullptr) || (list.Unflatten(buffer->GetBuffer(), buffer->GetNumBytes()) != 0)) return -1;
  return 0;
}

}  // namespace hekt
