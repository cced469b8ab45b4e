/*
 * Maps each stream operation onto a stdio call on the owned FILE. Each operation first checks for
 * a null FILE and then gives -1 or does nothing. Shutdown() closes the file and nulls the pointer,
 * so the destructor does not close it a second time.
 */
#include "dataio/FileDataIO.h"

namespace morvel {

namespace {

// One call moves at most this much, so that its count fits the int32 result.
const uint32 kMaxTransfer = 0x7FFFFFFF;

// A file has no socket to wait on.
const ConstSocketRef &GetNullSocketRef()
{
  static const ConstSocketRef nullRef;
  return nullRef;
}

}  // namespace

FileDataIO::~FileDataIO()
{
  if (_file != nullptr) fclose(_file);
}

int32 FileDataIO::Read(void *buffer, uint32 size)
{
  if (_file == nullptr) return -1;
  // Asking for at most 0x7FFFFFFF bytes keeps the count within int32. A 0 count from fread (end of
  // file, error or a size of 0) is given as -1.
  const size_t got = fread(buffer, 1, (size < kMaxTransfer) ? size : kMaxTransfer, _file);
  return (got > 0) ? static_cast<int32>(got) : -1;
}

int32 FileDataIO::Write(const void *bytes, uint32 size)
{
  if (_file == nullptr) return -1;
  const size_t put = fwrite(bytes, 1, (size < kMaxTransfer) ? size : kMaxTransfer, _file);
  return (put > 0) ? static_cast<int32>(put) : -1;
}

int FileDataIO::Seek(int64 offset, int whence)
{
  static const int origins[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  // Casting whence to unsigned turns a negative value into a large one, so one test rejects both
  // ends before origins[] is indexed.
  if ((_file == nullptr) || (static_cast<unsigned>(whence) > IO_SEEK_END)) return -1;
  return (fseek(_file, static_cast<long>(offset), origins[whence]) == 0) ? 0 : -1;
}

int64 FileDataIO::GetPosition() const
{
  return (_file != nullptr) ? static_cast<int64>(ftell(_file)) : -1;
}

void FileDataIO::FlushOutput()
{
  if (_file != nullptr) fflush(_file);
}

void FileDataIO::Shutdown()
{
  if (_file != nullptr) {
    fclose(_file);
    _file = nullptr;
  }
}

const ConstSocketRef &FileDataIO::GetReadSelectSocket() const
{
  return GetNullSocketRef();
}

const ConstSocketRef &FileDataIO::GetWriteSelectSocket() const
{
  return GetNullSocketRef();
}

}  // namespace morvel
