#ifndef MORVEL_UTIL_MISCUTILITYFUNCTIONS_H
#define MORVEL_UTIL_MISCUTILITYFUNCTIONS_H

// Small free functions of the messaging library: argument and
// configuration-file parsing and writing, daemon processes and program
// facts, text clean-up, a letters-only byte encoding, batch messages and
// file operations.
// Callers may rely on:
//  - Nothing throws; failures are results (-1, false or an empty string).
//  - Nybble text is two letters per byte, "A" (0) to "P" (15), the low four
//    bits first; n bytes give exactly 2n letters.
//  - CopyFile never changes its source, never leaves a partial destination
//    behind, and replaces the destination only once the whole copy is
//    written.
//  - The argument writers never write text that the matching reader takes
//    back differently: they fail instead.
//  - A daemon is made by a double fork; only the daemon process and the
//    calling process ever return from SpawnDaemonProcess(), and the caller
//    learns whether the daemon came up.
// The daemon flag is a plain process-wide variable; everything else works on
// its arguments alone.

#include <cstdio>

#include "message/Message.h"
#include "util/ByteBuffer.h"
#include "util/Queue.h"
#include "util/String.h"

namespace morvel {

// ---------------------------------------------------------------------------
// Arguments and configuration files
//
// An argument message has one "CSTR" field per key, one item per occurrence
// in order ("" for a key given without value), and one "MSGG" field per
// configuration section, each section a pooled sub-message of what-code 0
// (sections nest at most 256 deep). A field of another type under a name
// that is added to is removed first. An argument queue holds each argument
// trimmed and otherwise as written.
//
// Argument lines split at spaces, tabs and line breaks. Double quotes
// protect spaces and "#" (a quote after a backslash does not count); outside
// quotes "#" ends the line. "key=value", "key = value", "key =value" and
// "key= value" are one argument; key and value are trimmed, \" becomes " in
// the message form, and only keys written with "=" are lower-cased unless
// caseSensitive is set. Configuration text is argument lines plus sections:
// a line "begin NAME" (the name cut at "#", lower-cased unless
// caseSensitive; "begin" alone names "") up to a line "end" (a comment may
// follow). The queue forms know no sections. Each returns 0, or -1 at the
// first failure, keeping what was added before it.

int ParseArg(const String &arg, Message &addTo, bool caseSensitive = false);
int ParseArg(const String &arg, Queue<String> &addTo, bool caseSensitive = false);
int ParseArgs(const String &line, Message &addTo, bool caseSensitive = false);
int ParseArgs(const String &line, Queue<String> &addTo, bool caseSensitive = false);
// Every element from argv[0] on, each one whole argument (no quoting or
// joining); a null element counts as "".
int ParseArgs(int argc, char **argv, Message &addTo, bool caseSensitive = false);
int ParseArgs(int argc, char **argv, Queue<String> &addTo, bool caseSensitive = false);
// Up to the end of input or a top-level "end" line. Lines are read whole,
// whatever their length. -1 for a null file, for text that is empty or only
// line breaks, and for sections nested too deep.
int ParseFile(FILE *file, Message &addTo, bool caseSensitive = false);
int ParseFile(FILE *file, Queue<String> &addTo, bool caseSensitive = false);
int ParseFile(const String &text, Message &addTo, bool caseSensitive = false);
int ParseFile(const String &text, Queue<String> &addTo, bool caseSensitive = false);

// One line of the message's string fields in field order: "key" for an empty
// value, else "key=value", the value's quotes escaped and the value quoted
// when it holds a space or "#". Empty when something cannot be written
// faithfully: a key that is empty or holds white space, "=", a double quote
// or "#"; a value holding a tab or a line break, white space at either end,
// a final backslash while it needs quotes, or ending with "=" when another
// argument follows.
String UnparseArgs(const Message &args);
// Items [startIndex, afterEndIndex) of the queue as one line for display
// and commands, joined by one space: every double quote escaped, an item
// holding a space quoted (tabs and line breaks are not), an empty item only
// its separating space, or nothing while the line is still empty. Nothing
// is refused; empty only when the line is, or when memory runs out.
String UnparseArgs(const Queue<String> &args, uint32 startIndex = 0, uint32 afterEndIndex = MORVEL_NO_LIMIT);
// Configuration text: one argument per line, each section as "begin NAME",
// its fields indented 3 more spaces, and "end". Besides what UnparseArgs
// refuses, refuses a "begin" or "end" key with an empty value and a section
// name holding "#" or a line break, beginning with "=" or with white space
// at either end. 0 or -1 (null file, refusal, failed write: lines written
// before stay); the string form is empty on failure.
int UnparseFile(const Message &args, FILE *file);
String UnparseFile(const Message &args);

// "host:port", "[host]:port" or a host alone (a bare IPv6 address with
// several colons is a host). The host is always set; the port only when it
// is all digits, 1 to 65535. 0, or -1 when a port was required and none
// valid was given.
int ParseConnectArg(const String &arg, String &retHost, uint16 &retPort, bool portRequired = false);
// The same on item argIdx of a string field; -1 when there is none.
int ParseConnectArg(const Message &args, const String &fieldName, String &retHost, uint16 &retPort,
                    bool portRequired = false, uint32 argIdx = 0);
// Item argIdx of a string field as a port (all digits, 1 to 65535); -1 with
// the port unchanged otherwise.
int ParsePortArg(const Message &args, const String &fieldName, uint16 &retPort, uint32 argIdx = 0);
// "on", "enable(d)", "true", "t", "y", "yes", "1" and "off", "disable(d)",
// "false", "f", "n", "no", "0", trimmed and in any case; anything else gives
// the default.
bool ParseBool(const String &word, bool defaultValue);

// ---------------------------------------------------------------------------
// Daemons

// Acts on the standard daemon keys of an argument message, in this order,
// logging each step: "disablestderr" and "disablestdout" put /dev/null on
// descriptor 2 or 1; "daemon" (value: the output file, "" for /dev/null)
// makes the process a daemon, the caller ending with exit code 0 (10 when
// that fails); "maxlogfiles"/"maxnumlogfiles" and "maxlogfilesize" complain
// about zero; "localhost" sets the local-host address override; "dnscache"
// (an interval) and "dnscachesize" (entries, 1024 by default) set the
// host-name cache; "debugcrashes"/"debugcrash" install a crash handler that
// prints three lines and aborts; "nice" and "mean" (5 when given empty)
// change the priority by their difference; "catchsignals" sets the
// controlled-shutdown flag.
void HandleStandardDaemonArgs(const Message &args);

// Forks twice: the caller gets 0 with returningAsParent true once the daemon
// is up (-1 when it could not be made, and then no process is left over); the
// daemon gets 0 with returningAsParent false, in its own session, SIGHUP
// ignored, file-creation mask 0, in optNewDir when given, with /dev/null on
// standard input and, when optOutputTo is given, standard output and
// standard error appended to that file (made when missing and
// createIfNecessary is set; a file that does not open is logged and the
// daemon goes on). Buffered output is flushed before each fork.
int SpawnDaemonProcess(bool &returningAsParent, const char *optNewDir = nullptr,
                       const char *optOutputTo = "/dev/null", bool createIfNecessary = true);
// As above, but the calling process ends with exit code 0 once the daemon is
// up: 0 returns in the daemon, -1 in the caller on failure.
int BecomeDaemonProcess(const char *optNewDir = nullptr, const char *optOutputTo = "/dev/null",
                        bool createIfNecessary = true);
// True in a daemon made by the calls above.
bool IsDaemonProcess();

// ---------------------------------------------------------------------------
// Program facts

// The last path element of argv[0], cut before any ".app/"; "" for null.
String GetHumanReadableProgramNameFromArgv0(const char *argv0);
// Active and wired pages over all pages counted by /usr/bin/vm_stat, from
// 0.0 to 1.0; -1.0 where the program is missing or reports no pages.
float GetSystemMemoryUsagePercentage();
// The reading of vm_stat's output; a seam for tests.
float GetMemoryUsageFromVMStat(FILE *vmStatOutput);

// ---------------------------------------------------------------------------
// Text

// Removes every ESC "[" control sequence: ESC "[" then "K", "s" or "u"; or
// ESC "[", an optional "=", digits and ";" and one final character.
void RemoveANSISequences(String &text);

// The first 63 characters as a DNS label: quotes, apostrophes and brackets
// dropped, ASCII letters (case kept) and digits kept, every other run made one
// "-", never a "-" first, last or twice in a row.
String CleanupDNSLabel(const String &text);

// Each "."-separated part cleaned as a label; empty parts vanish.
String CleanupDNSPath(const String &text);

// ---------------------------------------------------------------------------
// Nybble encoding

// 0, or -1 when the output cannot be sized.
int NybbleizeData(const ByteBuffer &source, String &out);
// 0, or -1 for an odd length or a letter outside "A" to "P" (both logged at
// level 2; the bytes before the bad pair are kept) or when out cannot be
// sized.
int DenybbleizeData(const String &nybbleText, ByteBuffer &out);
// The string's characters encoded; empty on failure.
String NybbleizeString(const String &text);
// The decoded bytes up to the first zero byte; empty on failure.
String DenybbleizeString(const String &nybbleText);

// ---------------------------------------------------------------------------
// Batches

// What-code of a batch message; its field "!SnKy" holds the batched messages
// in order, as shared references.
enum { MORVEL_BATCH_WHAT_CODE = 0x2150633D };  // '!Pc='

// Adds newMsg to batch: a null batch becomes newMsg itself, a batch message
// takes newMsg as its next item, and any other message becomes a new batch of
// itself and newMsg. 0, or -1 (batch unchanged) when newMsg is null or
// memory runs out.
int AssembleBatchMessage(Ref<Message> &batch, const Ref<Message> &newMsg);

// ---------------------------------------------------------------------------
// Files. Every path may be null, which fails.

// True when the path opens for reading.
bool FileExists(const char *path);
int RenameFile(const char *oldPath, const char *newPath);
// Copies in 4096-byte blocks into a temporary file beside the destination,
// which then takes the destination's name (a destination that is a symbolic
// link is written through to its target). Two names of one file (equal
// texts, or the same device and inode) give 0 and touch nothing.
int CopyFile(const char *sourcePath, const char *destPath);
int DeleteFile(const char *path);

}  // namespace morvel

#endif
