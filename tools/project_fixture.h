// Project files of the platform's layout for tests and demos, built with
// the library's own message writer and zlib block codec from a small text
// description.
//
// Description: one line per message field, indented below the message that
// holds it (deeper indentation opens the message of the line above):
//   NAME [what=CODE]           a sub-message (CODE: four characters or a
//                              decimal number; what-code 0 when absent)
//   NAME TYPE VALUE...         a field of that type with one item per value:
//                              string, bool, int16, int32, int64, float,
//                              double, point (two values per item)
//   NAME nomessage             a message field without a message
// A second sub-message line with the same name at the same level adds a
// second message to that field. Words are separated by blanks; a word in
// double quotes may hold blanks and the escapes \" and \\. Blank lines and
// lines whose first non-blank character is '#' are skipped. These lines,
// unindented, shape the file rather than the tree:
//   !dependent          the block is marked as continuing a stream
//   !corrupt            the compressed stream's first byte is spoilt
//   !truncate N         the file keeps only its first N bytes
//   !payload TEXT       the block holds TEXT instead of the flattened tree
#ifndef ORBEL_TOOLS_PROJECT_FIXTURE_H
#define ORBEL_TOOLS_PROJECT_FIXTURE_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "message/Message.h"

struct ProjectFileOptions {
    bool dependent = false;
    bool corrupt = false;
    long truncate = -1; // -1: the whole file
    bool hasPayload = false;
    std::string payload;
};

// The tree of the description, or null with a message "line N: WHAT".
morvel::Ref<morvel::Message> ParseProjectDescription(const std::string &text, ProjectFileOptions &options,
                                                     std::string &error);

// The bytes of a project file holding the tree (or the options' payload).
// Empty when the codec fails.
std::vector<unsigned char> MakeProjectFileBytes(const morvel::Message &root, const ProjectFileOptions &options);

// Writes the bytes to path; false when the file cannot be written.
bool WriteBytesToFile(const char *path, const std::vector<unsigned char> &bytes);

// ---------------- streamed project files ----------------
// Files too large to hold as a tree of messages (or even as flattened
// bytes) in the writing process: the tree is given by its shape, and its
// flattened bytes are deflated as they are made, a piece repeated many times
// costing one compression of the piece.

// The low 32 bits of value as four little-endian bytes, as flat forms hold
// sizes and type codes.
std::string Uint32Bytes(uint64_t value);

// A message of a streamed tree.
struct FlatMessage;

// A field of type `type`: the bytes of `head`, then `times` times its
// sub-messages (each after its flattened size, as "MSGG" holds them) and
// the bytes of `item`.
struct FlatField {
    std::string name;
    uint32_t type = 0;
    std::string head;
    std::vector<FlatMessage> messages;
    std::string item;
    uint64_t times = 1;
};

struct FlatMessage {
    uint32_t what = 0;
    std::vector<FlatField> fields;
};

// The size of the message's flattened form (a size past 32 bits flattens
// to nothing that can be read).
uint64_t FlattenedSizeOf(const FlatMessage &message);

// A message whose one field holds the child.
FlatMessage FlatHolding(const std::string &name, FlatMessage child);

// A block written to a file as it is made: an independent block's header
// announcing `announcedSize` (what the stream then holds is the caller's
// affair), then the stream of what is written, ended by a sync flush.
class StreamedProjectFile
{
public:
    StreamedProjectFile(const char *path, uint32_t announcedSize);
    ~StreamedProjectFile();
    StreamedProjectFile(const StreamedProjectFile &) = delete;
    StreamedProjectFile &operator=(const StreamedProjectFile &) = delete;

    // The bytes, `times` times over.
    void Write(const std::string &bytes, uint64_t times = 1);
    // The message's flattened form.
    void Write(const FlatMessage &message);
    // Ends the stream and closes the file; false when any step failed.
    bool Finish();

private:
    // The stream's bytes for these (the file is left to Put).
    std::string Deflate(const std::string &bytes, int flush);
    void Put(const std::string &compressed, uint64_t times = 1);

    FILE *_file;
    void *_stream; // the zlib stream
    bool _ok;
};

// A project file holding the tree; false when it cannot be written.
bool WriteStreamedProject(const char *path, const FlatMessage &root);

#endif
