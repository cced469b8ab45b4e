#ifndef MORVEL_DATAIO_FLATTENABLE_H
#define MORVEL_DATAIO_FLATTENABLE_H

// The serialisation interfaces of the library's archivable objects.
//  - Flattenable: a type code, a flattened size, Flatten() writing exactly
//    FlattenedSize() bytes, and Unflatten() rebuilding the object (0 or -1).
//    By default an object accepts the bytes of its own type code and of
//    MORVEL_RAW_TYPE, and copies another object by flattening it and
//    unflattening the bytes.
//  - FlatCountable: a counted Flattenable (byte buffers, messages, sets).
//  - PseudoFlattenable: a plain base for value types that offer
//    FlattenedSize(), Flatten() and Unflatten() without virtual operations.
// Flattening to and from a stream, and the default copy, use a 256-byte block
// inside the call for up to 256 bytes and a heap block only above that. A
// stream's size header is the flattened size as a uint32 in host byte order.

#include "util/MorvelTypes.h"
#include "util/RefCount.h"

namespace morvel {

class ByteBuffer;
class DataIO;

class Flattenable
{
public:
  Flattenable() {}
  virtual ~Flattenable() {}

  // True when every object of the class flattens to the same size.
  virtual bool IsFixedSize() const = 0;
  virtual uint32 TypeCode() const = 0;
  virtual uint32 FlattenedSize() const = 0;
  // Writes exactly FlattenedSize() bytes.
  virtual void Flatten(uint8 *buffer) const = 0;
  // Whether Unflatten() accepts the flattened bytes of an object of that type.
  virtual bool AllowsTypeCode(uint32 code) const;
  virtual int Unflatten(const uint8 *bytes, uint32 size) = 0;
  // Makes this object a copy of source; 0 or -1.
  virtual int CopyFromImplementation(const Flattenable &source);

  // Writes the flattened bytes, behind a size header when asked; 0 when every
  // byte was written, else -1.
  int FlattenToDataIO(DataIO &stream, bool addSizeHeader) const;

  // Reads size bytes and unflattens them; Unflatten()'s result, or -1 when
  // the bytes could not be read. A negative size reads a size header first
  // and refuses a size above maxSize, which bounds what outside bytes can
  // make the call allocate.
  int UnflattenFromDataIO(DataIO &stream, int32 size, uint32 maxSize);

  // These come with util/ByteBuffer.h.
  // A pooled byte buffer of exactly FlattenedSize() bytes holding the
  // flattened object; null when none could be had.
  Ref<ByteBuffer> FlattenToByteBuffer() const;
  // Sizes outBuffer as ByteBuffer::CopyFromImplementation() does and flattens into it; 0 or -1.
  int FlattenToByteBuffer(ByteBuffer &outBuffer) const;
  // Unflatten() of the buffer's valid bytes; -1 for a null reference.
  int UnflattenFromByteBuffer(const ByteBuffer &buffer);
  int UnflattenFromByteBuffer(const ConstRef<ByteBuffer> &buffer);
};

class FlatCountable : public RefCountable, public Flattenable
{
};

class PseudoFlattenable
{
};

}  // namespace morvel

#endif
