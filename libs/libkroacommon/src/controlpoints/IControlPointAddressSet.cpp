/*
 * Gives every address set a common archive form: the type code goes in the message's what, and the
 * flattened bytes go in one buffer under "cpas". Restoring checks the type code before handing the
 * bytes to the subclass's Unflatten. Iterators are refused for sets above MAX_ITERABLE_SIZE, and
 * copying an iterator clones its implementation so the two walks move independently.
 */
#include "controlpoints/IControlPointAddressSet.h"

#include <cstdio>

#include "message/Message.h"
#include "util/ByteBuffer.h"
#include "util/Log.h"

namespace hekt {

namespace {

const char *const kArchiveField = "cpas";

}  // namespace

int IControlPointAddressSet::SaveToArchive(morvel::Message &archive) const
{
  archive.what = TypeCode();
  // The buffer is sized by FlattenedSize, and FlattenWithStatus must write no more than that.
  const morvel::ByteBufferRef buffer = morvel::GetByteBufferFromPool(FlattenedSize());
  if (buffer.IsNull()) return -1;
  // Flattened before it joins the archive, so a failure leaves no item of
  // unwritten bytes behind.
  if (FlattenWithStatus(buffer->GetBuffer()) != 0) return -1;
  return archive.AddFlat(kArchiveField, buffer);
}

int IControlPointAddressSet::SetFromArchive(const morvel::Message &archive)
{
  if (archive.what != TypeCode()) return -1;
  const morvel::AbstractDataArray *field = archive.GetArray(kArchiveField);
  // A missing or empty field restores from no bytes, which leaves the subclass to decide what an
  // empty restore means.
  if ((field == nullptr) || (field->GetNumItems() == 0)) return Unflatten(nullptr, 0);
  morvel::ByteBufferRef buffer;
  // A field item that cannot be found as a flat buffer fails the restore.
  if ((archive.FindFlat(kArchiveField, 0, buffer) != 0) || buffer.IsNull()) return -1;
  return (Unflatten(buffer->GetBuffer(), buffer->GetNumBytes()) == 0) ? 0 : -1;
}

int IControlPointAddressSet::GetIterator(ControlPointAddressSetIterator &iterator) const
{
  // GetSize may itself walk the set, as a filtered set does, before any iterator is made.
  const uint32 size = GetSize();
  if (size > MAX_ITERABLE_SIZE) {
    morvel::LogTime(2,
                    "%s::GetIterator:  AddressSet size (%u) is too large to iterate over, GetIterator() failing to "
                    "avoid denial of service!\n",
                    GetClassName(), size);
    return -1;
  }
  ConstAddressSetIteratorImplementationRef implementation = CreateImplementation();
  if (implementation.IsNull()) return -1;
  iterator._implementation = implementation;
  return 0;
}

void IControlPointAddressSet::PrintToStream() const
{
  const uint32 size = GetSize();
  printf("%s %p:  contains %u addresses.", GetClassName(), static_cast<const void *>(this), size);
  // An empty set prints only the count line and asks for no iterator.
  if (size == 0) {
    printf("\n");
    return;
  }
  printf(" Addresses are:\n");
  ControlPointAddressSetIterator iterator;
  if (GetIterator(iterator) != 0) {
    printf("Error, could not get iterator!\n");
    return;
  }
  while (const ControlPointAddress *address = iterator.GetNextAddress()) address->PrintToStream();
}

ControlPointAddressSetIterator &ControlPointAddressSetIterator::operator=(const ControlPointAddressSetIterator &other)
{
  // The clone is taken before the old implementation goes, which keeps
  // self-assignment sound.
  ConstAddressSetIteratorImplementationRef clone;
  // A null implementation on the right leaves this iterator empty.
  if (!other._implementation.IsNull()) clone = other._implementation->Clone();
  _implementation = clone;
  return *this;
}

}  // namespace hekt
