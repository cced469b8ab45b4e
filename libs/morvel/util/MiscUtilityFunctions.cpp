#include "util/MiscUtilityFunctions.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "util/Log.h"
#include "util/StringTokenizer.h"

namespace morvel {

// ---------------------------------------------------------------------------
// Text

void RemoveANSISequences(String &text)
{
  static const char introducer[] = "\x1b[";
  for (;;) {
    const char *all = text.Cstr();
    const char *start = strstr(all, introducer);
    if (start == nullptr) return;

    const char *end = start + 2;
    if ((*end == 'K') || (*end == 's') || (*end == 'u')) {
      end++;
    } else {
      if (*end == '=') end++;
      while (((*end >= '0') && (*end <= '9')) || (*end == ';')) end++;
      if (*end != '\0') end++;
    }
    String rest(all, static_cast<uint32>(start - all));
    rest += end;
    text = rest;
  }
}

String CleanupDNSLabel(const String &text)
{
  static const uint32 kMaxLabelLength = 63;
  const uint32 numChars = (text.Length() < kMaxLabelLength) ? text.Length() : kMaxLabelLength;
  const char *chars = text.Cstr();
  String out;
  for (uint32 i = 0; i < numChars; i++) {
    const char c = chars[i];
    if (strchr("\"'()[]{}", c) != nullptr) continue;
    const bool isLetterOrDigit = ((c >= 'a') && (c <= 'z')) || ((c >= 'A') && (c <= 'Z')) || ((c >= '0') && (c <= '9'));
    if (isLetterOrDigit) {
      out += c;
    } else if ((out.Length() > 0) && (out[out.Length() - 1] != '-')) {
      out += '-';
    }
  }
  return out.WithoutSuffix('-', 0);
}

String CleanupDNSPath(const String &text)
{
  StringTokenizer parts(text.Cstr(), ".");
  String out;
  const char *part;
  while ((part = parts.GetNextToken()) != nullptr) {
    const String label = CleanupDNSLabel(part);
    if (label.Length() == 0) continue;
    if (out.Length() > 0) out += '.';
    out += label;
  }
  return out;
}

// ---------------------------------------------------------------------------
// Nybble encoding

namespace {

int NybbleizeBytes(const uint8 *bytes, uint32 numBytes, String &out)
{
  const uint64 needed = 2 * static_cast<uint64>(numBytes) + 1;
  if ((needed > MORVEL_NO_LIMIT) || (out.EnsureBufferSize(static_cast<uint32>(needed), false) != 0)) return -1;
  out.Clear();
  for (uint32 i = 0; i < numBytes; i++) {
    out += static_cast<char>('A' + (bytes[i] & 0x0F));
    out += static_cast<char>('A' + (bytes[i] >> 4));
  }
  return 0;
}

}  // namespace

int NybbleizeData(const ByteBuffer &source, String &out)
{
  return NybbleizeBytes(source.GetBuffer(), source.GetNumBytes(), out);
}

int DenybbleizeData(const String &nybbleText, ByteBuffer &out)
{
  const uint32 numChars = nybbleText.Length();
  if ((numChars % 2) != 0) {
    LogTime(2, "DenybblizeData:  Nybblized text [%s] has an odd length; that shouldn't ever happen!\n",
            nybbleText.Cstr());
    return -1;
  }
  if (out.SetNumBytes(numChars / 2, false) != 0) return -1;

  const char *chars = nybbleText.Cstr();
  uint8 *bytes = out.GetBuffer();
  for (uint32 i = 0; i < numChars; i += 2) {
    const char low = chars[i];
    const char high = chars[i + 1];
    if ((low < 'A') || (low > 'P') || (high < 'A') || (high > 'P')) {
      LogTime(2, "DenybblizeData:  Nybblized text [%s] contains characters other than A through P!\n",
              nybbleText.Cstr());
      return -1;
    }
    bytes[i / 2] = static_cast<uint8>((low - 'A') | ((high - 'A') << 4));
  }
  return 0;
}

String NybbleizeString(const String &text)
{
  String out;
  if (NybbleizeBytes(reinterpret_cast<const uint8 *>(text.Cstr()), text.Length(), out) != 0) return String();
  return out;
}

String DenybbleizeString(const String &nybbleText)
{
  ByteBuffer bytes;
  if (DenybbleizeData(nybbleText, bytes) != 0) return String();
  // The String constructor stops at the first zero byte.
  return String(reinterpret_cast<const char *>(bytes.GetBuffer()), bytes.GetNumBytes());
}

// ---------------------------------------------------------------------------
// Files

bool FileExists(const char *path)
{
  if (path == nullptr) return false;
  FILE *file = fopen(path, "rb");
  if (file == nullptr) return false;
  fclose(file);
  return true;
}

int RenameFile(const char *oldPath, const char *newPath)
{
  if ((oldPath == nullptr) || (newPath == nullptr)) return -1;
  return (rename(oldPath, newPath) == 0) ? 0 : -1;
}

int DeleteFile(const char *path)
{
  if (path == nullptr) return -1;
  return (unlink(path) == 0) ? 0 : -1;
}

namespace {

// Where the copy lands: the file a symbolic link names, else the path itself.
String CopyTarget(const char *destPath)
{
  struct stat info;
  if ((lstat(destPath, &info) == 0) && S_ISLNK(info.st_mode)) {
    char *resolved = realpath(destPath, nullptr);
    if (resolved != nullptr) {
      String target(resolved);
      free(resolved);
      return target;
    }
  }
  return String(destPath);
}

// The permissions a replaced file keeps; a new file gets what "wb" would give it.
mode_t CopyMode(const char *target)
{
  struct stat info;
  if (stat(target, &info) == 0) return info.st_mode & 07777;
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Copies source to the open file, in blocks; 0 or -1.
int CopyBlocks(FILE *source, FILE *dest)
{
  char block[4096];
  for (;;) {
    const size_t numRead = fread(block, 1, sizeof(block), source);
    if ((numRead < sizeof(block)) && !feof(source)) return -1;
    if (fwrite(block, 1, numRead, dest) != numRead) return -1;
    if (feof(source)) return 0;
  }
}

}  // namespace

int CopyFile(const char *sourcePath, const char *destPath)
{
  if ((sourcePath == nullptr) || (destPath == nullptr)) return -1;
  if (strcmp(sourcePath, destPath) == 0) return 0;

  FILE *source = fopen(sourcePath, "rb");
  if (source == nullptr) return -1;

  struct stat sourceInfo, destInfo;
  if ((fstat(fileno(source), &sourceInfo) == 0) && (stat(destPath, &destInfo) == 0) &&
      (sourceInfo.st_dev == destInfo.st_dev) && (sourceInfo.st_ino == destInfo.st_ino)) {
    fclose(source);
    return 0;
  }

  const String target = CopyTarget(destPath);
  const size_t tempSize = target.Length() + sizeof(".XXXXXX");
  std::unique_ptr<char[]> tempName(new (std::nothrow) char[tempSize]);
  if (tempName == nullptr) {
    fclose(source);
    return -1;
  }
  snprintf(tempName.get(), tempSize, "%s.XXXXXX", target.Cstr());
  const int tempFd = mkstemp(tempName.get());
  if (tempFd < 0) {
    fclose(source);
    return -1;
  }
  FILE *dest = fdopen(tempFd, "wb");
  if (dest == nullptr) close(tempFd);

  int result = ((dest != nullptr) && (fchmod(tempFd, CopyMode(target.Cstr())) == 0)) ? CopyBlocks(source, dest) : -1;
  // A failed close of the copy may have lost its last block.
  if ((dest != nullptr) && (fclose(dest) != 0)) result = -1;
  fclose(source);

  if ((result == 0) && (rename(tempName.get(), target.Cstr()) == 0)) return 0;
  unlink(tempName.get());
  return -1;
}

}  // namespace morvel
