/*
 * Turns argument lines, argv arrays and configuration text into string fields of a Message or
 * entries of a Queue, and writes Messages back as text this reader takes back the same, refusing
 * what it could not with -1 or an empty string. Parsing runs ParseFile, then ParseFileAux line by
 * line, recursing into begin/end sections as nested Messages, then ParseArgsAux for quoting and
 * "=" joining, then ParseArgAux for one key and value. The other helpers stand alone: daemon
 * spawning with a pipe handshake, crash-signal reporting, HandleStandardDaemonArgs applying
 * well-known keys, text and DNS-name cleanup, nybble encoding, batch assembly and file copies
 * through a renamed temporary file. The daemon flag and the crash handlers are the process-wide
 * state set here.
 */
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
#include "util/NetworkUtilityFunctions.h"
#include "util/StringTokenizer.h"
#include "util/TimeUtilityFunctions.h"

namespace morvel {

// ---------------------------------------------------------------------------
// Arguments and configuration files

namespace {

// A space inside quotes has already become kProtectedSpace at this point, so it is not taken for a
// separator.
const char kArgumentSeparators[] = " \t\r\n";
// Stands in for a space inside double quotes while a line is split.
const char kProtectedSpace = '\x01';
// Deeper sections are refused, so that no input can exhaust the stack.
const uint32 kMaxSectionDepth = 256;

// Removes a field of the name unless it has the type, so that the name can take the type.
void ClaimFieldName(Message &msg, const String &name, uint32 typeCode)
{
  uint32 existingType;
  // GetInfo returns 0 when the name exists. The later use wins: a string "x" followed by "begin x"
  // drops the strings and makes "x" a section field.
  if ((msg.GetInfo(name, &existingType) == 0) && (existingType != typeCode)) (void)msg.RemoveName(name);
}

// One argument. Only keys written with "=" are lower-cased (unless caseSensitive).
int ParseArgAux(const String &arg, Message *optMsg, Queue<String> *optQueue, bool caseSensitive)
{
  const String trimmed = arg.Trim();
  // Queue mode stores the trimmed argument whole, even an empty one, and does no key/value split
  // or unescaping.
  if (optQueue != nullptr) return optQueue->AddTail(trimmed);
  if (trimmed.Length() == 0) return 0;

  String key, value;
  // Only the first "=" splits the argument: "a=b=c" gives key "a" and value "b=c".
  const char *equals = strchr(trimmed.Cstr(), '=');
  if (equals != nullptr) {
    key = String(trimmed.Cstr(), static_cast<uint32>(equals - trimmed.Cstr())).Trim();
    value = String(equals + 1).Trim();
    if (!caseSensitive) key = key.ToLowerCase();
  } else {
    // A bare word becomes a key with an empty value. For example, "verbose" adds "" under
    // "verbose", and its case is kept.
    key = trimmed;
  }
  // An argument such as "=5" has an empty key; it is ignored and still counts as success.
  if (key.Length() == 0) return 0;

  (void)key.Replace("\\\"", "\"", MORVEL_NO_LIMIT);
  (void)value.Replace("\\\"", "\"", MORVEL_NO_LIMIT);
  // AddString appends, so a key given several times keeps each value in the order read.
  ClaimFieldName(*optMsg, key, MORVEL_STRING_TYPE);
  return optMsg->AddString(key, value);
}

// One argument line: quotes protect spaces and "#", "#" outside them ends the
// line, and "key = value" in any spacing makes one argument.
int ParseArgsAux(const String &line, Message *optMsg, Queue<String> *optQueue, bool caseSensitive)
{
  const String trimmed = line.Trim();
  // Each input character is copied at most once and quotes are dropped, so the length of the
  // trimmed line plus one byte is always enough.
  std::unique_ptr<char[]> prepared(new (std::nothrow) char[trimmed.Length() + 1]);
  if (prepared == nullptr) return -1;

  char *out = prepared.get();
  bool inQuotes = false;
  bool afterBackslash = false;
  for (const char *in = trimmed.Cstr(); *in != '\0'; in++) {
    const char c = *in;
    // An unescaped quote toggles quoting and is dropped. An escaped \" keeps its backslash here,
    // and ParseArgAux later turns it into a plain quote.
    if ((c == '"') && !afterBackslash) {
      inQuotes = !inQuotes;
    } else if ((c == '#') && !inQuotes) {
      // A "#" outside quotes ends the line, and the rest is a comment.
      break;
    } else {
      *out++ = ((c == ' ') && inQuotes) ? kProtectedSpace : c;
    }
    // Only the character just before counts, so in a\\" the quote is still taken as escaped.
    afterBackslash = (c == '\\');
  }
  *out = '\0';

  // The tokens are rejoined around "=". For example, the tokens "key", "=", "value" become the
  // single argument "key=value".
  StringTokenizer tokens(prepared.get(), kArgumentSeparators);
  const char *current = tokens.GetNextToken();
  while (current != nullptr) {
    String arg(current);
    const char *next = tokens.GetNextToken();
    // This handles "key =value": the tokens "key" and "=value" become "key=value".
    if ((next != nullptr) && (next[0] == '=') && (next[1] != '\0')) {  // "key =value"
      arg += next;
      next = tokens.GetNextToken();
    } else if ((next != nullptr) && (next[0] == '=')) {  // "key = value", or "key =" at the end
      // The lone "=" is joined to the token after it. At the end of the line it is dropped, so
      // "key =" gives key with an empty value.
      const char *after = tokens.GetNextToken();
      if (after != nullptr) {
        arg += '=';
        arg += after;
        next = tokens.GetNextToken();
      } else {
        next = nullptr;
      }
    } else if ((next != nullptr) && (arg.Length() > 0) && (arg[arg.Length() - 1] == '=')) {  // "key= value"
      // This handles "key= value": the tokens "key=" and "value" become "key=value".
      arg += next;
      next = tokens.GetNextToken();
    }
    // Spaces that were inside quotes come back here, after splitting is done.
    arg.Replace(kProtectedSpace, ' ', MORVEL_NO_LIMIT);
    // The first failing argument stops the line; arguments already added stay in the message.
    if (ParseArgAux(arg, optMsg, optQueue, caseSensitive) != 0) return -1;
    current = next;
  }
  return 0;
}

// The lines of a file, read whole whatever their length, or of a text.
class LineSource
{
public:
  // getline's buffer belongs to this object and is freed by the destructor. The tokenizer is only
  // borrowed.
  explicit LineSource(FILE *file) : _file(file), _lines(nullptr), _buffer(nullptr), _bufferSize(0), _failed(false) {}
  explicit LineSource(StringTokenizer *lines)
    : _file(nullptr), _lines(lines), _buffer(nullptr), _bufferSize(0), _failed(false)
  {
  }
  ~LineSource() { free(_buffer); }

  // A copy would free the same getline buffer twice.
  LineSource(const LineSource &) = delete;
  LineSource &operator=(const LineSource &) = delete;

  // The next line, or null at the end or after a failure.
  const char *GetNextLine()
  {
    if (_lines != nullptr) return _lines->GetNextToken();
    // errno is cleared so that a stale ENOMEM is not blamed on this getline call.
    errno = 0;
    // getline grows the buffer to fit any line. The line keeps its newline, which the callers'
    // Trim removes.
    if (getline(&_buffer, &_bufferSize, _file) >= 0) return _buffer;
    if (errno == ENOMEM) {
      MORVEL_REPORT_OUT_OF_MEMORY("util/MiscUtilityFunctions", 270);
      _failed = true;
    }
    if (ferror(_file)) _failed = true;  // a read error is no end of input
    return nullptr;
  }

  bool Failed() const { return _failed; }

private:
  FILE *_file;
  StringTokenizer *_lines;
  char *_buffer;
  size_t _bufferSize;
  bool _failed;
};

// Whether the (trimmed) line is a section marker: "end", "end " with
// nothing but a comment after it, "begin", or "begin " and a name. Sets the
// name of a "begin" line. "end = 5" and "begin = x" are arguments.
bool IsSectionEnd(const String &line)
{
  // The line arrives trimmed and lower-cased unless caseSensitive. For example, "end # done" is an
  // end marker, while "end = 5" leaves "= 5" and is an argument.
  if (line == "end") return true;
  if (!line.StartsWith("end ")) return false;
  const String rest = String(line.Cstr() + 4).Trim();
  return (rest.Length() == 0) || (rest[0] == '#');
}

bool IsSectionBegin(const String &line, String &retName)
{
  // The text after "begin " starts at offset 6. "beginning" does not match, and a lone "begin"
  // gives an empty name.
  if ((line != "begin") && !line.StartsWith("begin ")) return false;
  String name = (line.Length() > 6) ? String(line.Cstr() + 6).Trim() : String();
  if (name.StartsWith("=")) return false;
  const char *hash = strchr(name.Cstr(), '#');
  // "begin net # main" yields the section name "net".
  if (hash != nullptr) name = String(name.Cstr(), static_cast<uint32>(hash - name.Cstr())).Trim();
  retName = name;
  return true;
}

// All levels share one LineSource, so a nested call consumes lines up to its "end" and the caller
// resumes after it. Sections exist only in Message mode; in Queue mode "begin" and "end" lines are
// ordinary arguments. A missing "end" simply ends at the end of input, and a top-level "end" stops
// reading early with success.
int ParseFileAux(LineSource &lines, Message *optMsg, Queue<String> *optQueue, bool caseSensitive, uint32 depth)
{
  const char *line;
  while ((line = lines.GetNextLine()) != nullptr) {
    if (optMsg != nullptr) {
      String marker = String(line).Trim();
      // The marker is lower-cased, so section names are lower-cased too unless caseSensitive.
      if (!caseSensitive) marker = marker.ToLowerCase();
      String name;
      if (IsSectionBegin(marker, name)) {
        // At most 256 nested levels are read; one more "begin" fails the whole parse.
        if (depth >= kMaxSectionDepth) return -1;
        ClaimFieldName(*optMsg, name, MORVEL_MESSAGE_TYPE);
        Ref<Message> section = GetMessageFromPool(0);
        // The section is added before its lines are parsed, so a failure inside it leaves a partly
        // filled section in the message.
        if (section.IsNull() || (optMsg->AddMessage(name, section) != 0) ||
            (ParseFileAux(lines, section.GetItemPointer(), nullptr, caseSensitive, depth + 1) != 0)) {
          return -1;
        }
        continue;
      }
      if (IsSectionEnd(marker)) return 0;
    }
    if (ParseArgsAux(line, optMsg, optQueue, caseSensitive) != 0) return -1;
  }
  // This tells the end of input apart from a read error or an allocation failure.
  return lines.Failed() ? -1 : 0;
}

int ParseFileFromFile(FILE *file, Message *optMsg, Queue<String> *optQueue, bool caseSensitive)
{
  // The file is left open; the caller closes it.
  if (file == nullptr) return -1;
  LineSource lines(file);
  return ParseFileAux(lines, optMsg, optQueue, caseSensitive, 0);
}

int ParseFileFromText(const String &text, Message *optMsg, Queue<String> *optQueue, bool caseSensitive)
{
  static const char kLineBreaks[] = "\r\n";
  StringTokenizer tokens(text.Cstr(), kLineBreaks);
  // Text that is empty or holds only line breaks gives -1, unlike an empty file, which gives 0.
  if (!tokens.IsValid() || (strspn(text.Cstr(), kLineBreaks) == text.Length())) return -1;
  LineSource lines(&tokens);
  return ParseFileAux(lines, optMsg, optQueue, caseSensitive, 0);
}

bool HoldsAnyOf(const String &text, const char *chars)
{
  return strpbrk(text.Cstr(), chars) != nullptr;
}

// Text as one argument would carry it: quotes escaped, the whole quoted when
// it holds a space or "#". -1 for what the reader would take back
// differently: text that is empty or has white space at an end, a tab or a
// line break (quotes do not protect them), a protected-space byte (it comes
// back as a space), or a final backslash while quoted (it would escape the
// closing quote).
int QuoteArgument(const String &text, String &retQuoted)
{
  // For example, say "hi" there becomes "say \"hi\" there": quotes are escaped and the whole is
  // quoted for its spaces.
  if ((text.Length() == 0) || (text.Trim().Length() != text.Length()) || HoldsAnyOf(text, "\t\r\n\x01")) return -1;
  String escaped = text;
  if (escaped.Replace("\"", "\\\"", MORVEL_NO_LIMIT) < 0) return -1;
  // Without a space or "#" no quotes are needed; a"b is written a\"b and reads back as a"b.
  if (!HoldsAnyOf(escaped, " #")) {
    retQuoted = escaped;
    return 0;
  }
  // Escaping never adds a trailing backslash, so this refuses only text that ended in one.
  if (escaped[escaped.Length() - 1] == '\\') return -1;
  retQuoted = escaped.Prepend("\"", 1).Append("\"", 1);
  return 0;
}

// "key" for an empty value, else "key=value" with the value as QuoteArgument
// gives it. -1 also for a key that is empty or holds white space, "=", a
// double quote, "#" or a protected-space byte.
int ArgumentPiece(const String &key, const String &value, String &retPiece)
{
  // For example, key "port" with value "8080" gives "port=8080". An empty value gives the bare
  // key, which reads back as that key with an empty value.
  String quoted;
  if ((key.Length() == 0) || HoldsAnyOf(key, " \t\r\n=\"#\x01") ||
      ((value.Length() > 0) && (QuoteArgument(value, quoted) != 0))) {
    return -1;
  }
  retPiece = key;
  if (value.Length() > 0) {
    retPiece += '=';
    retPiece += quoted;
  }
  return 0;
}

bool EndsWithEquals(const String &text)
{
  return (text.Length() > 0) && (text[text.Length() - 1] == '=');
}

// Section names come back trimmed and cut at "#", and one beginning with "="
// would make "begin =x" an argument.
bool IsWritableSectionName(const String &name)
{
  return !HoldsAnyOf(name, "#\r\n") && (name.Trim().Length() == name.Length()) && !name.StartsWith("=");
}

// A lone "begin" or "end" would read back as a section marker.
bool IsSectionWord(const String &key)
{
  // Lower-case comparison is used because the reader lower-cases markers when not caseSensitive.
  const String lower = key.ToLowerCase();
  return (lower == "begin") || (lower == "end");
}

// Writes the message's fields as configuration lines into the string when
// one is given, else the file.
class ConfigWriter
{
public:
  // When both are given, the string is written and the file is not.
  ConfigWriter(String *optText, FILE *optFile) : _text(optText), _file(optFile) {}

  // Fields are written in iterator order. Each string value becomes a line "key=value", each
  // message value becomes a begin/end block, and fields of other types are skipped. Indentation is
  // 3 spaces per depth, which the reader trims. Writing stops at the first field that could not be
  // read back the same; lines already written stay.
  int Write(const Message &msg, uint32 depth)
  {
    if ((_text == nullptr) && (_file == nullptr)) return -1;
    const String indent = String().Pad(3 * depth, false, ' ');
    for (MessageFieldNameIterator it(msg, MORVEL_ANY_TYPE); it.HasData(); it++) {
      const String &name = it.GetFieldName();
      uint32 typeCode = 0, numItems = 0;
      (void)msg.GetInfo(name, &typeCode, &numItems);
      if (typeCode == MORVEL_STRING_TYPE) {
        for (uint32 i = 0; i < numItems; i++) {
          const String *value = nullptr;
          String piece;
          // A bare "begin" or "end" with an empty value would read back as a marker. With a value,
          // "end=5" reads back as an argument.
          if ((msg.FindString(name, i, &value) != 0) || (ArgumentPiece(name, *value, piece) != 0) ||
              ((value->Length() == 0) && IsSectionWord(name)) || (WriteLine(indent, piece) != 0)) {
            return -1;
          }
        }
      } else if (typeCode == MORVEL_MESSAGE_TYPE) {
        // The reader refuses sections deeper than it nests them.
        if ((depth >= kMaxSectionDepth) || !IsWritableSectionName(name)) return -1;
        // Each value of a message field gets its own block with the same name; the reader adds
        // repeated sections to that field in order.
        for (uint32 i = 0; i < numItems; i++) {
          Ref<Message> section;
          if ((msg.FindMessage(name, i, section) != 0) || section.IsNull() ||
              (WriteLine(indent, String("begin %1").Arg(name)) != 0) || (Write(*section, depth + 1) != 0) ||
              (WriteLine(indent, "end") != 0)) {
            return -1;
          }
        }
      }
    }
    return 0;
  }

private:
  int WriteLine(const String &indent, const String &line)
  {
    // A negative fprintf result means the line was not written.
    if (_text == nullptr) return (fprintf(_file, "%s%s%s", indent.Cstr(), line.Cstr(), "\n") < 0) ? -1 : 0;
    *_text += indent;
    *_text += line;
    *_text += '\n';
    return 0;
  }

  String *_text;
  FILE *_file;
};

// A port is all digits, from 1 to 65535.
int ParsePortText(const char *text, uint16 &retPort)
{
  // The bound is checked after each digit, so "65536" fails and a long string of digits cannot
  // overflow. Leading zeros are accepted ("080" is 80), but signs and spaces are not.
  uint32 port = 0;
  if (*text == '\0') return -1;
  for (; *text != '\0'; text++) {
    if ((*text < '0') || (*text > '9')) return -1;
    port = port * 10 + static_cast<uint32>(*text - '0');
    if (port > 65535) return -1;
  }
  if (port == 0) return -1;
  retPort = static_cast<uint16>(port);
  return 0;
}

}  // namespace

int ParseArg(const String &arg, Message &addTo, bool caseSensitive)
{
  return ParseArgAux(arg, &addTo, nullptr, caseSensitive);
}

int ParseArg(const String &arg, Queue<String> &addTo, bool caseSensitive)
{
  return ParseArgAux(arg, nullptr, &addTo, caseSensitive);
}

int ParseArgs(const String &line, Message &addTo, bool caseSensitive)
{
  return ParseArgsAux(line, &addTo, nullptr, caseSensitive);
}

int ParseArgs(const String &line, Queue<String> &addTo, bool caseSensitive)
{
  return ParseArgsAux(line, nullptr, &addTo, caseSensitive);
}

// argv[0] is parsed as well. Each entry is one argument, with no quote handling, "#" comments or
// "=" joining.
int ParseArgs(int argc, char **argv, Message &addTo, bool caseSensitive)
{
  for (int i = 0; i < argc; i++) {
    if (ParseArgAux(argv[i], &addTo, nullptr, caseSensitive) != 0) return -1;
  }
  return 0;
}

int ParseArgs(int argc, char **argv, Queue<String> &addTo, bool caseSensitive)
{
  for (int i = 0; i < argc; i++) {
    if (ParseArgAux(argv[i], nullptr, &addTo, caseSensitive) != 0) return -1;
  }
  return 0;
}

int ParseFile(FILE *file, Message &addTo, bool caseSensitive)
{
  return ParseFileFromFile(file, &addTo, nullptr, caseSensitive);
}

int ParseFile(FILE *file, Queue<String> &addTo, bool caseSensitive)
{
  return ParseFileFromFile(file, nullptr, &addTo, caseSensitive);
}

int ParseFile(const String &text, Message &addTo, bool caseSensitive)
{
  return ParseFileFromText(text, &addTo, nullptr, caseSensitive);
}

int ParseFile(const String &text, Queue<String> &addTo, bool caseSensitive)
{
  return ParseFileFromText(text, nullptr, &addTo, caseSensitive);
}

// The reader joins an argument ending with "=" to the next one, and one
// beginning with "=" to the one before, so neither is written where it
// would meet another.
String UnparseArgs(const Message &args)
{
  String line;
  bool lastEndsWithEquals = false;
  for (MessageFieldNameIterator it(args, MORVEL_STRING_TYPE); it.HasData(); it++) {
    const String &key = it.GetFieldName();
    const String *value;
    // FindString fails past the last value, which ends the loop over that key's values.
    for (uint32 i = 0; args.FindString(key, i, &value) == 0; i++) {
      String piece;
      // Any refusal returns an empty string, the same as a message with no string fields. For
      // example, values "x=" then any next piece would be joined by the reader.
      if (lastEndsWithEquals || (ArgumentPiece(key, *value, piece) != 0)) return String();
      if (line.Length() > 0) line += ' ';
      line += piece;
      lastEndsWithEquals = EndsWithEquals(*value);
    }
  }
  return line;
}

String UnparseArgs(const Queue<String> &args, uint32 startIndex, uint32 afterEndIndex)
{
  // afterEndIndex is clamped to the item count; when startIndex is at or past that count the
  // result is "".
  const uint32 end = (afterEndIndex < args.GetNumItems()) ? afterEndIndex : args.GetNumItems();
  String line;
  for (uint32 i = startIndex; i < end; i++) {
    String item = args[i];
    if (item.Replace("\"", "\\\"", MORVEL_NO_LIMIT) < 0) return String();
    if (line.Length() > 0) line += ' ';
    // Only a space makes an item quoted; an item holding "#" or a tab is written without quotes.
    line += HoldsAnyOf(item, " ") ? item.Prepend("\"", 1).Append("\"", 1) : item;
  }
  return line;
}

int UnparseFile(const Message &args, FILE *file)
{
  return ConfigWriter(nullptr, file).Write(args, 0);
}

String UnparseFile(const Message &args)
{
  String text;
  // A partly written text is dropped on failure.
  return (ConfigWriter(&text, nullptr).Write(args, 0) == 0) ? text : String();
}

// For example, "[::1]:80" gives host "::1" and port 80, "host:8080" gives "host" and 8080, and
// "fe80::1" with several colons is all host. "[::1]" has no port. A missing or invalid port
// returns noPort and leaves retPort unchanged.
int ParseConnectArg(const String &arg, String &retHost, uint16 &retPort, bool portRequired)
{
  const int noPort = portRequired ? -1 : 0;
  const char *text = arg.Cstr();
  // A "[" without a "]" falls through to the colon count.
  const char *closeBracket = (text[0] == '[') ? strchr(text, ']') : nullptr;
  const char *portSearch;
  if (closeBracket != nullptr) {
    retHost = String(text + 1, static_cast<uint32>(closeBracket - text - 1));
    if (closeBracket[1] == '\0') return noPort;
    portSearch = closeBracket + 1;
  } else if (arg.GetNumInstancesOf(':') == 1) {
    portSearch = strchr(text, ':');
    retHost = String(text, static_cast<uint32>(portSearch - text));
  } else {
    retHost = arg;  // a bare IPv6 address is a host
    return noPort;
  }
  const char *colon = strchr(portSearch, ':');
  return ((colon != nullptr) && (ParsePortText(colon + 1, retPort) == 0)) ? 0 : noPort;
}

int ParseConnectArg(const Message &args, const String &fieldName, String &retHost, uint16 &retPort, bool portRequired,
                    uint32 argIdx)
{
  const String *arg;
  if (args.FindString(fieldName, argIdx, &arg) != 0) return -1;
  return ParseConnectArg(*arg, retHost, retPort, portRequired);
}

// The value must be plain digits from 1 to 65535.
int ParsePortArg(const Message &args, const String &fieldName, uint16 &retPort, uint32 argIdx)
{
  const char *arg;
  if (args.FindString(fieldName, argIdx, arg) != 0) return -1;
  return ParsePortText(arg, retPort);
}

// Case and surrounding white space are ignored. Any other word, such as "maybe", gives
// defaultValue.
bool ParseBool(const String &word, bool defaultValue)
{
  static const char *const kTrueWords[] = {"on", "enable", "enabled", "true", "t", "y", "yes", "1"};
  static const char *const kFalseWords[] = {"off", "disable", "disabled", "false", "f", "n", "no", "0"};
  const String lower = word.Trim().ToLowerCase();
  for (const char *w : kTrueWords) {
    if (lower == w) return true;
  }
  for (const char *w : kFalseWords) {
    if (lower == w) return false;
  }
  return defaultValue;
}

// ---------------------------------------------------------------------------
// Daemons

namespace {

// Set only in the daemon process, after its set-up succeeds.
bool _isDaemonProcess = false;

// What the daemon writes to its caller once it is up.
const char kDaemonUp = 'U';

void CloseDescriptor(int fd)
{
  // The close is retried only while it is interrupted by a signal.
  while ((close(fd) != 0) && (errno == EINTR)) {
  }
}

// Puts the file opened from path onto each of the standard descriptors
// given; -1 when it does not open.
int RedirectDescriptors(const char *path, int flags, const int *targets, int numTargets)
{
  // The 0644 mode matters only when O_CREAT is in flags. The daemon has set umask to 0 first, so a
  // new file gets exactly 0644.
  const int fd = open(path, flags, 0644);
  if (fd < 0) return -1;
  for (int i = 0; i < numTargets; i++) (void)dup2(fd, targets[i]);
  // When open reuses a closed standard number, fd is already one of the targets, so closing it
  // would undo the redirect.
  if (fd > STDERR_FILENO) CloseDescriptor(fd);
  return 0;
}

// The caller's side: waits for the first child and for the daemon's word.
int AwaitDaemon(pid_t firstChild, int readFd)
{
  char word = 0;
  ssize_t numRead;
  // read returns 0 when every write end is closed without the 'U', for example when the daemon
  // exits on a failed chdir.
  while (((numRead = read(readFd, &word, 1)) < 0) && (errno == EINTR)) {
  }
  CloseDescriptor(readFd);
  // Reaping the first child, which exits right after its fork, keeps it from lingering as a
  // zombie.
  while ((waitpid(firstChild, nullptr, 0) < 0) && (errno == EINTR)) {
  }
  return ((numRead == 1) && (word == kDaemonUp)) ? 0 : -1;
}

}  // namespace

int SpawnDaemonProcess(bool &returningAsParent, const char *optNewDir, const char *optOutputTo, bool createIfNecessary)
{
  returningAsParent = true;
  int pipeFds[2];
  // O_CLOEXEC keeps the pipe out of any program the daemon later runs.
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
  // setsid detaches from the controlling terminal. SIGHUP is ignored because the session leader's
  // exit can send it to the daemon.
  setsid();
  signal(SIGHUP, SIG_IGN);
  fflush(nullptr);
  const pid_t daemon = fork();
  // The first child exits with 0, or with 1 when the second fork failed. Either way its write end
  // closes; with no daemon left the caller reads end of file and returns -1.
  if (daemon != 0) ExitWithoutCleanup((daemon > 0) ? 0 : 1);

  if ((optNewDir != nullptr) && (chdir(optNewDir) != 0)) ExitWithoutCleanup(1);
  // With a zero umask, files the daemon creates get exactly the mode asked for.
  umask(0);
  const int input[] = {STDIN_FILENO};
  (void)RedirectDescriptors("/dev/null", O_RDWR, input, 1);
  if (optOutputTo != nullptr) {
    const int outputs[] = {STDOUT_FILENO, STDERR_FILENO};
    const int flags = O_WRONLY | O_APPEND | (createIfNecessary ? O_CREAT : 0);
    if (RedirectDescriptors(optOutputTo, flags, outputs, 2) != 0) {
      // A failed output redirect is only logged; the daemon goes on with its output where it was.
      LogTime(2, "BecomeDaemonProcess():  Could not open %s to redirect stdout, stderr\n", optOutputTo);
    }
  }
  _isDaemonProcess = true;
  // This byte makes the caller's AwaitDaemon return 0.
  const char word = kDaemonUp;
  (void)write(pipeFds[1], &word, 1);
  CloseDescriptor(pipeFds[1]);
  return 0;
}

int BecomeDaemonProcess(const char *optNewDir, const char *optOutputTo, bool createIfNecessary)
{
  bool isParent = false;
  const int result = SpawnDaemonProcess(isParent, optNewDir, optOutputTo, createIfNecessary);
  // On success the caller's process exits, so only the daemon returns here, with 0. A failure
  // before the first fork returns -1 in the caller.
  if ((result == 0) && isParent) ExitWithoutCleanup(0);
  return result;
}

bool IsDaemonProcess()
{
  return _isDaemonProcess;
}

// ---------------------------------------------------------------------------
// Crashes

namespace {

const int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGABRT, SIGFPE};

// Only async-signal-safe calls from here on: a crash may strike inside
// stdio or malloc.
void WriteOut(const char *text, size_t length)
{
  // Partial writes are continued and interrupted writes retried; any other error drops the rest of
  // the text.
  while (length > 0) {
    const ssize_t numWritten = write(STDOUT_FILENO, text, length);
    if (numWritten < 0) {
      if (errno == EINTR) continue;
      return;
    }
    text += numWritten;
    length -= static_cast<size_t>(numWritten);
  }
}

void WriteOut(const char *text)
{
  WriteOut(text, strlen(text));
}

void PrintStackTrace(FILE * /*unused*/, uint32 /*unused*/)
{
  WriteOut("<stack trace omitted>\n");
}

void CrashSignalHandler(int signalNumber)
{
  // Default actions are restored first, so the abort below, or a second crash inside this handler,
  // ends the process instead of re-entering.
  for (int crashSignal : kCrashSignals) signal(crashSignal, SIG_DFL);

  // The number is formatted by hand because printf is not async-signal-safe. For example, 11 fills
  // "11" from the end of the 16-byte buffer, which holds any int with its sign.
  char digits[16];
  char *first = digits + sizeof(digits);
  // Negating as unsigned avoids overflow for the most negative int.
  unsigned int magnitude = (signalNumber < 0) ? 0u - static_cast<unsigned int>(signalNumber) : signalNumber;
  do {
    *--first = static_cast<char>('0' + (magnitude % 10));
    magnitude /= 10;
  } while (magnitude > 0);
  if (signalNumber < 0) *--first = '-';

  WriteOut("MORVEL CrashSignalHandler called with signal ");
  WriteOut(first, static_cast<size_t>(digits + sizeof(digits) - first));
  WriteOut("... I'm going to print a stack trace, then kill the process.\n");
  PrintStackTrace(stdout, MORVEL_NO_LIMIT);
  WriteOut("Crashed MORVEL process aborting now.... bye!\n");
  abort();
}

}  // namespace

// ---------------------------------------------------------------------------
// Standard daemon arguments

namespace {

// Puts /dev/null on the descriptor, so that nothing opened later takes its
// number and receives the process's output by mistake.
void SilenceDescriptor(int fd)
{
  const int targets[] = {fd};
  // If /dev/null cannot be opened, the descriptor is closed instead.
  if (RedirectDescriptors("/dev/null", O_RDWR, targets, 1) != 0) CloseDescriptor(fd);
}

// 0 without a value, 5 for an empty one, else the number.
int PriorityOf(const Message &args, const char *key)
{
  const char *value;
  if (args.FindString(key, 0, value) != 0) return 0;
  // For example, "nice" alone gives 5, "nice=10" gives 10, and a non-number gives 0 through atoi.
  return (value[0] == '\0') ? 5 : atoi(value);
}

bool IsZeroCount(const char *value)
{
  // The value is cast to uint32, so "-5" is not zero while "abc" is.
  return static_cast<uint32>(atol(value)) == 0;
}

}  // namespace

// The daemon fork happens partway through, so the settings after it (DNS, crash handlers,
// priority, catchsignals) take effect in the daemon only.
void HandleStandardDaemonArgs(const Message &args)
{
  // The log keys ("displaylevel", "filelevel", "logfile",
  // "oldlogfilespattern", "compresslogfile(s)") are accepted and have no
  // effect: the library logs to standard output only.
  const char *value;
  if (args.GetArray("disablestderr") != nullptr) {
    LogTime(4, "Suppressing all further output to stderr!\n");
    // The stream is flushed before silencing so that buffered output is not lost into /dev/null.
    fflush(stderr);
    SilenceDescriptor(STDERR_FILENO);
  }
  if (args.GetArray("disablestdout") != nullptr) {
    LogTime(4, "Suppressing all further output to stdout!\n");
    fflush(stdout);
    SilenceDescriptor(STDOUT_FILENO);
  }
  if (args.FindString("daemon", 0, value) == 0) {
    LogTime(4, "Spawning off a daemon-child...\n");
    bool isParent = false;
    // A bare "daemon" sends output to /dev/null, while "daemon=path" appends it to path, creating
    // the file if needed. On failure the calling process exits with 10.
    if (SpawnDaemonProcess(isParent, nullptr, (value[0] != '\0') ? value : "/dev/null", true) != 0) {
      LogTime(1, "Could not spawn daemon-child process!\n");
      fflush(stdout);
      ExitWithoutCleanup(10);
    }
    if (isParent) ExitWithoutCleanup(0);
  }
  // maxnumlogfiles is looked at only when maxlogfiles is absent; both checks only warn.
  if (((args.FindString("maxlogfiles", 0, value) == 0) || (args.FindString("maxnumlogfiles", 0, value) == 0)) &&
      IsZeroCount(value)) {
    LogTime(2, "Please specify a maxnumlogfiles value that is greater than zero.\n");
  }
  if ((args.FindString("maxlogfilesize", 0, value) == 0) && IsZeroCount(value)) {
    LogTime(2, "Please specify a maxlogfilesize in kilobytes, that is greater than zero.\n");
  }
  if (args.FindString("localhost", 0, value) == 0) {
    const ip_address address = Inet_AtoN(value);
    if (address == invalidIP) {
      LogTime(2, "Error parsing localhost IP address [%s]!\n", value);
    } else {
      LogTime(4, "IP address [%s] will be used as the localhost address.\n", Inet_NtoA(address, false).Cstr());
      SetLocalHostIPOverride(address);
    }
  }
  if (args.FindString("dnscache", 0, value) == 0) {
    // A zero result counts as unparseable, so a zero interval is refused too.
    const uint64 lifespan = ParseHumanReadableTimeIntervalString(value);
    if (lifespan == 0) {
      LogTime(2, "Unable to parse time interval string [%s] for dnscache argument!\n", value);
    } else {
      const char *sizeText;
      const uint32 maxEntries =
        (args.FindString("dnscachesize", 0, sizeText) == 0) ? static_cast<uint32>(atol(sizeText)) : 1024;
      LogTime(4, "Setting DNS cache parameters to %u entries, expiration period is %s\n", maxEntries,
              GetHumanReadableTimeIntervalString(lifespan, MORVEL_NO_LIMIT, 0).Cstr());
      SetHostNameCacheSettings(maxEntries, lifespan);
    }
  }
  if ((args.GetArray("debugcrashes") != nullptr) || (args.GetArray("debugcrash") != nullptr)) {
    LogTime(4, "Enabling stack-trace printing when a crash occurs.\n");
    for (int crashSignal : kCrashSignals) signal(crashSignal, CrashSignalHandler);
  }
  // "nice" and "mean" cancel each other: nice=5 with mean=5 gives 0 and nothing changes. A
  // negative level raises the priority.
  const int niceLevel = PriorityOf(args, "nice") - PriorityOf(args, "mean");
  if (niceLevel != 0) {
    // nice() may return -1 on success, so errno is cleared first and checked afterwards.
    errno = 0;
    const int result = nice(niceLevel);
    if (errno != 0) {
      LogTime(3, "Could not change process execution priority to %i (ret=%i).\n", niceLevel, result);
    } else {
      LogTime(4, "Process is now %s (niceLevel=%i)\n", (niceLevel < 0) ? "mean" : "nice", niceLevel);
    }
  }
  if (args.GetArray("catchsignals") != nullptr) {
    // Only the flag is set here; no signal handler is installed.
    _mainReflectServerCatchSignals = true;
    LogTime(5, "Controlled shutdowns (via Control-C) enabled in the main thread.\n");
  }
}

// ---------------------------------------------------------------------------
// Program facts

String GetHumanReadableProgramNameFromArgv0(const char *argv0)
{
  String name(argv0);  // null gives ""
  const char *all = name.Cstr();
  const char *bundle = strstr(all, ".app/");
  // The name ends at the first ".app/" or at the end of the text, and begins after the last "/"
  // before that point. So "/usr/bin/tool" yields "tool", and a path through "Foo.app/" yields
  // "Foo".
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
    // Every "Pages" line adds to the total, and wired and active pages also add to the used count.
    // For example, wired 100, active 300 and free 600 give 0.4. The header line is skipped, and
    // any other line stops the scan.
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
  // The result is a fraction from 0 to 1, or -1 when no pages were counted.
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
  // pclose waits for vm_stat to finish.
  pclose(output);
  return usage;
}

// ---------------------------------------------------------------------------
// Text

void RemoveANSISequences(String &text)
{
  static const char introducer[] = "\x1b[";
  // Each pass removes the first ESC[ sequence and rescans from the start. For example,
  // "\x1b[1;31mred\x1b[0m" becomes "red" after two passes.
  for (;;) {
    const char *all = text.Cstr();
    const char *start = strstr(all, introducer);
    if (start == nullptr) return;

    const char *end = start + 2;
    // K, s and u are single-letter commands with no parameters.
    if ((*end == 'K') || (*end == 's') || (*end == 'u')) {
      end++;
    } else {
      if (*end == '=') end++;
      while (((*end >= '0') && (*end <= '9')) || (*end == ';')) end++;
      // A sequence cut off at the end of the text, such as a trailing "ESC[12", is removed whole.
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
  // Only the first 63 characters are looked at, so the cleaned label can be shorter than 63.
  const uint32 numChars = (text.Length() < kMaxLabelLength) ? text.Length() : kMaxLabelLength;
  const char *chars = text.Cstr();
  String out;
  for (uint32 i = 0; i < numChars; i++) {
    const char c = chars[i];
    // Quotes and brackets are dropped, while every other run of non-alphanumerics becomes one
    // hyphen, never at the start. For example, "My (Cool) Host!" gives "My-Cool-Host-", and the
    // trailing hyphen is then removed.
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
    // Labels that clean to nothing are left out, so "a..b" gives "a.b".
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
  // The result needs two letters per byte plus a terminator; the size is computed in 64 bits so
  // that it cannot wrap before the limit check.
  const uint64 needed = 2 * static_cast<uint64>(numBytes) + 1;
  if ((needed > MORVEL_NO_LIMIT) || (out.EnsureBufferSize(static_cast<uint32>(needed), false) != 0)) return -1;
  out.Clear();
  for (uint32 i = 0; i < numBytes; i++) {
    // The low nybble comes first: 0x3C gives 'A'+12 = 'M', then 'A'+3 = 'D', so "MD".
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
  // NybbleizeBytes always produces an even length.
  if ((numChars % 2) != 0) {
    LogTime(2, "DenybblizeData:  Nybblized text [%s] has an odd length; that shouldn't ever happen!\n",
            nybbleText.Cstr());
    return -1;
  }
  // out is resized before the letters are checked, so a bad letter leaves it partly decoded.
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
    // This is the reverse of NybbleizeBytes: "MD" gives 12 | (3 << 4) = 0x3C.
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
// Batches

int AssembleBatchMessage(Ref<Message> &batch, const Ref<Message> &newMsg)
{
  static const char kBatchField[] = "!SnKy";
  // The first message is kept as it is, the second wraps both into a new batch, and later ones are
  // appended. A first message that already has the batch what-code receives later messages
  // directly.
  if (batch.IsNull()) {
    batch = newMsg;
    return 0;
  }
  if (batch->what == MORVEL_BATCH_WHAT_CODE) return batch->AddMessage(kBatchField, newMsg);

  Ref<Message> newBatch = GetMessageFromPool(MORVEL_BATCH_WHAT_CODE);
  if (newBatch.IsNull() || (newBatch->AddMessage(kBatchField, batch) != 0) ||
      (newBatch->AddMessage(kBatchField, newMsg) != 0)) {
    return -1;
  }
  // batch changes only after both adds succeed, so a failure leaves it as it was.
  batch = newBatch;
  return 0;
}

// ---------------------------------------------------------------------------
// Files

bool FileExists(const char *path)
{
  if (path == nullptr) return false;
  // An existing file that cannot be opened for reading is reported as missing.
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
    // realpath resolves the whole chain of links to the final file.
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
  // stat follows links, so this reads the mode of the file that will be replaced.
  if (stat(target, &info) == 0) return info.st_mode & 07777;
  // umask has no read-only query, so it is set and then restored.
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
    // A short read without end of file is a read error.
    if ((numRead < sizeof(block)) && !feof(source)) return -1;
    if (fwrite(block, 1, numRead, dest) != numRead) return -1;
    // The last, partial block has already been written when end of file is seen.
    if (feof(source)) return 0;
  }
}

}  // namespace

int CopyFile(const char *sourcePath, const char *destPath)
{
  if ((sourcePath == nullptr) || (destPath == nullptr)) return -1;
  // Identical paths are skipped here; the same file under another name is caught below by device
  // and inode.
  if (strcmp(sourcePath, destPath) == 0) return 0;

  FILE *source = fopen(sourcePath, "rb");
  if (source == nullptr) return -1;

  struct stat sourceInfo, destInfo;
  if ((fstat(fileno(source), &sourceInfo) == 0) && (stat(destPath, &destInfo) == 0) &&
      (sourceInfo.st_dev == destInfo.st_dev) && (sourceInfo.st_ino == destInfo.st_ino)) {
    fclose(source);
    return 0;
  }

  // The copy is written to a temporary file beside the target and then renamed over it. Readers
  // never see a half-written file, and a link at destPath stays a link.
  const String target = CopyTarget(destPath);
  // sizeof counts the terminator, so the buffer holds the target, ".XXXXXX" and the NUL.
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
  // When fdopen fails, result becomes -1 and the temporary file is unlinked below.
  if (dest == nullptr) close(tempFd);

  // The mode is set before any data is written; a replaced file keeps its permission bits.
  int result = ((dest != nullptr) && (fchmod(tempFd, CopyMode(target.Cstr())) == 0)) ? CopyBlocks(source, dest) : -1;
  // A failed close of the copy may have lost its last block.
  if ((dest != nullptr) && (fclose(dest) != 0)) result = -1;
  fclose(source);

  if ((result == 0) && (rename(tempName.get(), target.Cstr()) == 0)) return 0;
  // On any failure the temporary file is removed and the target is left untouched.
  unlink(tempName.get());
  return -1;
}

}  // namespace morvel
