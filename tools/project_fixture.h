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

#endif
