#include "util/MiscUtilityFunctions.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "system/SetupSystem.h"
#include "util/Log.h"
#include "util/StringTokenizer.h"

namespace morvel {

// ---------------------------------------------------------------------------
// Daemons

namespace {

bool _isDaemonProcess = false;

// What the daemon writes to its caller once it is up.
const char kDaemonUp = 'U';

void CloseDescriptor(int fd)
{
  while ((close(fd) != 0) && (errno == EINTR)) {
  }
}

// Puts the file opened from path onto each of the standard descriptors
// given; -1 when it does not open.
int RedirectDescriptors(const char *path, int flags, const int *targets, int numTargets)
{
  const int fd = open(path, flags, 0644);
  if (fd < 0) return -1;
  for (int i = 0; i < numTargets; i++) (void)dup2(fd, targets[i]);
  if (fd > STDERR_FILENO) CloseDescriptor(fd);
  return 0;
}

// The caller's side: waits for the first child and for the daemon's word.
int AwaitDaemon(pid_t firstChild, int readFd)
{
  char word = 0;
  ssize_t numRead;
  while (((numRead = read(readFd, &word, 1)) < 0) && (errno == EINTR)) {
  }
  CloseDescriptor(readFd);
  while ((waitpid(firstChild, nullptr, 0) < 0) && (errno == EINTR)) {
  }
  return ((numRead == 1) && (word == kDaemonUp)) ? 0 : -1;
}

}  // namespace

int SpawnDaemonProcess(bool &returningAsParent, const char *optNewDir, const char *optOutputTo, bool createIfNecessary)
{
  returningAsParent = true;
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;

  fflush(nullptr);  // what the caller printed goes out once, before the copies exist
  const pid_t firstChild = fork();
  if (firstChild < 0) {
    CloseDescriptor(pipeFds[0]);
    CloseDescriptor(pipeFds[1]);
    return -1;
  }
  if (firstChild > 0) {
    CloseDescriptor(pipeFds[1]);
    return AwaitDaemon(firstChild, pipeFds[0]);
  }

  // From here on this code runs in detached processes, which never return
  // into the caller's code on failure: they exit, and the caller learns of it
  // through the pipe.
  returningAsParent = false;
  CloseDescriptor(pipeFds[0]);
  setsid();
  signal(SIGHUP, SIG_IGN);
  fflush(nullptr);
  const pid_t daemon = fork();
  if (daemon != 0) ExitWithoutCleanup((daemon > 0) ? 0 : 1);

  if ((optNewDir != nullptr) && (chdir(optNewDir) != 0)) ExitWithoutCleanup(1);
  umask(0);
  const int input[] = {STDIN_FILENO};
  (void)RedirectDescriptors("/dev/null", O_RDWR, input, 1);
  if (optOutputTo != nullptr) {
    const int outputs[] = {STDOUT_FILENO, STDERR_FILENO};
    const int flags = O_WRONLY | O_APPEND | (createIfNecessary ? O_CREAT : 0);
    if (RedirectDescriptors(optOutputTo, flags, outputs, 2) != 0) {
      LogTime(2, "BecomeDaemonProcess():  Could not open %s to redirect stdout, stderr\n", optOutputTo);
    }
  }
  _isDaemonProcess = true;
  const char word = kDaemonUp;
  (void)write(pipeFds[1], &word, 1);
  CloseDescriptor(pipeFds[1]);
  return 0;
}

int BecomeDaemonProcess(const char *optNewDir, const char *optOutputTo, bool createIfNecessary)
{
  bool isParent = false;
  const int result = SpawnDaemonProcess(isParent, optNewDir, optOutputTo, createIfNecessary);
  if ((result == 0) && isParent) ExitWithoutCleanup(0);
  return result;
}

bool IsDaemonProcess()
{
  return _isDaemonProcess;
}

// ---------------------------------------------------------------------------
// Program facts

String GetHumanReadableProgramNameFromArgv0(const char *argv0)
{
  String name(argv0);  // null gives ""
  const char *all = name.Cstr();
  const char *bundle = strstr(all, ".app/");
  const uint32 length = (bundle != nullptr) ? static_cast<uint32>(bundle - all) : name.Length();
  const char *lastSlash = static_cast<const char *>(memrchr(all, '/', length));
  const uint32 first = (lastSlash != nullptr) ? static_cast<uint32>(lastSlash + 1 - all) : 0;
  String result;
  result.SetFromString(name, first, length);
  return result;
}

float GetMemoryUsageFromVMStat(FILE *vmStatOutput)
{
  double total = 0.0, used = 0.0;
  char line[512];
  while (fgets(line, sizeof(line), vmStatOutput) != nullptr) {
    if (strncmp(line, "Pages", 5) == 0) {
      const char *digit = strpbrk(line, "0123456789");
      if (digit == nullptr) continue;
      const double count = atof(digit);
      if (count < 0.0) continue;
      total += count;
      if ((strncmp(line, "Pages wired", 11) == 0) || (strncmp(line, "Pages active", 12) == 0)) used += count;
    } else if (strncmp(line, "Mach Virtual Memory Statistics", 30) != 0) {
      break;
    }
  }
  return (total > 0.0) ? static_cast<float>(used / total) : -1.0f;
}

float GetSystemMemoryUsagePercentage()
{
  static const char kVMStat[] = "/usr/bin/vm_stat";
  // Without the program the shell would complain on standard error.
  if (access(kVMStat, X_OK) != 0) return -1.0f;
  FILE *output = popen(kVMStat, "r");
  if (output == nullptr) return -1.0f;
  const float usage = GetMemoryUsageFromVMStat(output);
  pclose(output);
  return usage;
}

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
