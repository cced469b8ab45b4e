/*
 * Turns an indented text description into a message tree and renders it as a deflated project
 * file, with directives that alter the resulting bytes; it also streams very large flattened
 * messages straight into a compressed file. ParseProjectDescription reads line by line, keeping a
 * stack of open messages by indentation, and hands directive lines to ApplyDirective and value
 * lines to AddValues. MakeProjectFileBytes flattens the root or takes the given payload, deflates
 * it and then applies the options. For streaming, FlattenedSizeOf and FieldDataSize compute the
 * sizes the headers carry, and StreamedProjectFile writes the bytes Flattened would build,
 * compressing a repeated piece once per run.
 */
#include "project_fixture.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <zlib.h>

#include "zlib/ZLibUtilityFunctions.h"

namespace {

// The words of a line: blank-separated, double quotes grouping.
bool SplitWords(const std::string &line, std::vector<std::string> &words)
{
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t') {
            i++;
            continue;
        }
        std::string word;
        // A closing quote ends the word even with no blank after it, so "ab"cd gives ab and cd; a
        // quote inside an unquoted word is kept, and an unclosed quote fails the whole line.
        if (line[i] == '"') {
            for (i++; i < line.size() && line[i] != '"'; i++) {
                // A backslash takes the next character as it is, so \" puts a quote in the word; a
                // backslash as the last character is kept as itself.
                if (line[i] == '\\' && i + 1 < line.size())
                    i++;
                word += line[i];
            }
            if (i >= line.size())
                return false;
            i++;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t')
                word += line[i++];
        }
        words.push_back(word);
    }
    return true;
}

bool ParseNumber(const std::string &word, double &value)
{
    char *end = nullptr;
    errno = 0;
    value = strtod(word.c_str(), &end);
    // The whole word must be a number strtod accepts with no range error: 12 passes, 12x and an
    // empty word fail, and 1e999 fails on errno.
    return !word.empty() && *end == '\0' && errno == 0;
}

uint32_t ParseWhat(const std::string &code, bool &ok)
{
    ok = true;
    // A four-character code not starting with a digit is packed first character highest, one byte
    // each, so -123 counts as a code; anything else must be a number from 0 to 4294967295, cut
    // toward zero, 12.7 giving 12.
    if (code.size() == 4 && !(code[0] >= '0' && code[0] <= '9'))
        return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
               (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
    double value = 0;
    ok = ParseNumber(code, value) && value >= 0 && value <= 4294967295.0;
    return uint32_t(value);
}

// Adds the typed values of one line; an error text, empty on success.
std::string AddValues(morvel::Message &msg, const std::string &name, const std::string &type,
                      const std::vector<std::string> &values)
{
    // A line with a type but no values is an error.
    if (values.empty())
        return "no values";
    if (type == "string") {
        for (const std::string &v : values)
            if (msg.AddString(name.c_str(), v.c_str()) != 0)
                return "cannot add";
        return "";
    }
    // Checked before anything is parsed or added, so an odd count of point values leaves the
    // message untouched.
    if (type == "point" && values.size() % 2 != 0)
        return "a point takes two values";
    // Every value is parsed before any is added, so one bad number adds nothing; an unknown type
    // is caught in the loop on the first value, also before anything is added.
    std::vector<double> numbers;
    for (const std::string &v : values) {
        double d = 0;
        if (!ParseNumber(v, d))
            return "not a number: " + v;
        numbers.push_back(d);
    }
    // A point takes two numbers, the ++i stepping past the second: 1 2 3 4 gives points (1, 2) and
    // (3, 4).
    for (size_t i = 0; i < numbers.size(); i++) {
        const double d = numbers[i];
        int status = -1;
        // Plain casts convert: 3.9 as int32 gives 3, and bool takes any nonzero value as true.
        if (type == "bool")
            status = msg.AddBool(name.c_str(), d != 0);
        else if (type == "int16")
            status = msg.AddInt16(name.c_str(), int16_t(d));
        else if (type == "int32")
            status = msg.AddInt32(name.c_str(), int32_t(d));
        else if (type == "int64")
            status = msg.AddInt64(name.c_str(), int64_t(d));
        else if (type == "float")
            status = msg.AddFloat(name.c_str(), float(d));
        else if (type == "double")
            status = msg.AddDouble(name.c_str(), d);
        else if (type == "point")
            status = msg.AddPoint(name.c_str(), morvel::Point(float(d), float(numbers[++i])));
        else
            return "unknown type: " + type;
        if (status != 0)
            return "cannot add";
    }
    return "";
}

bool IsDirective(const std::string &word)
{
    return word == "!dependent" || word == "!corrupt" || word == "!truncate" || word == "!payload";
}

// Applies a directive line; an error text, empty on success.
std::string ApplyDirective(const std::vector<std::string> &words, ProjectFileOptions &options)
{
    const std::string &what = words[0];
    // A directive counts only with its exact number of words; any other count gives the error
    // naming it.
    if (what == "!dependent" && words.size() == 1) {
        options.dependent = true;
    } else if (what == "!corrupt" && words.size() == 1) {
        options.corrupt = true;
    } else if (what == "!truncate" && words.size() == 2) {
        double n = 0;
        // Negative lengths are refused and fractions cut: 10.5 gives 10.
        if (!ParseNumber(words[1], n) || n < 0)
            return "bad length";
        options.truncate = long(n);
    } else if (what == "!payload" && words.size() == 2) {
        // The payload word replaces the flattened tree as the bytes to deflate.
        options.hasPayload = true;
        options.payload = words[1];
    } else {
        return "wrong arguments to " + what;
    }
    return "";
}

} // namespace

morvel::Ref<morvel::Message> ParseProjectDescription(const std::string &text, ProjectFileOptions &options,
                                                     std::string &error)
{
    const morvel::Ref<morvel::Message> root = morvel::GetMessageFromPool(0);
    // The open messages, each with the indentation of the line that opened it.
    std::vector<std::pair<int, morvel::Ref<morvel::Message> > > open{{-1, root}};
    size_t start = 0;
    // start up to size lets a last line with no newline be read; a text ending in a newline yields
    // one more empty line, which is skipped.
    for (int lineNumber = 1; start <= text.size(); lineNumber++) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;

        const size_t first = line.find_first_not_of(" \t");
        // Blank and # lines are skipped but still counted, so error line numbers match the text.
        if (first == std::string::npos || line[first] == '#')
            continue;
        std::vector<std::string> words;
        std::string problem;
        if (!SplitWords(line, words))
            problem = "unterminated quote";
        else if (first == 0 && IsDirective(words[0]))
            problem = ApplyDirective(words, options);
        else {
            const int indent = int(first);
            // Every open message indented at or beyond this line is closed, so the line goes into
            // the nearest one indented less; the root's -1 is never popped: a at 0, then b and c
            // at 2, puts b and c both in a.
            while (open.back().first >= indent)
                open.pop_back();
            morvel::Message &holder = *open.back().second;
            const std::string &name = words[0];
            // name nomessage makes an empty array of messages under name.
            if (words.size() == 2 && words[1] == "nomessage") {
                if (holder.GetOrCreateArray(name.c_str(), morvel::MORVEL_MESSAGE_TYPE) == nullptr)
                    problem = "cannot add";
            } else if (words.size() == 1 || (words.size() == 2 && words[1].compare(0, 5, "what=") == 0)) {
                // A lone name, or a name with what=CODE, opens a child message that the deeper
                // lines after it fill; a lone name gets what-code 0.
                bool ok = true;
                const uint32_t what = words.size() == 2 ? ParseWhat(words[1].substr(5), ok) : 0;
                const morvel::Ref<morvel::Message> child = morvel::GetMessageFromPool(what);
                // A bad code is reported before the child is added.
                if (!ok)
                    problem = "bad what-code";
                else if (child.IsNull() || holder.AddMessage(name.c_str(), child) != 0)
                    problem = "cannot add";
                else
                    open.push_back({indent, child});
            } else {
                // Any other line reads name, type, then values.
                problem = AddValues(holder, name, words[1], std::vector<std::string>(words.begin() + 2, words.end()));
            }
        }
        // The first problem stops the parse: the partly built tree is dropped and a null reference
        // comes back, with the line number in the error.
        if (!problem.empty()) {
            error = "line " + std::to_string(lineNumber) + ": " + problem;
            return morvel::Ref<morvel::Message>();
        }
    }
    return root;
}

std::vector<unsigned char> MakeProjectFileBytes(const morvel::Message &root, const ProjectFileOptions &options)
{
    std::vector<unsigned char> payload;
    // A payload directive deflates its bytes in place of the flattened tree.
    if (options.hasPayload) {
        payload.assign(options.payload.begin(), options.payload.end());
    } else {
        payload.resize(root.FlattenedSize());
        root.Flatten(payload.data());
    }
    // Compressed at level 9; a null block gives an empty vector, which orbel-mkproject reports as
    // failed compression.
    const morvel::ByteBufferRef block = morvel::DeflateByteBuffer(payload.data(), uint32_t(payload.size()), 9);
    if (block.IsNull())
        return std::vector<unsigned char>();
    std::vector<unsigned char> bytes(block->GetBuffer(), block->GetBuffer() + block->GetNumBytes());
    if (options.dependent)
        bytes[0] = 0x62; // the magic "bilz" in its little-endian order
    // Byte 8 is changed only when there are more than 8 bytes.
    if (options.corrupt && bytes.size() > 8)
        bytes[8] = 0xFF;
    // Truncation comes last, after dependent and corrupt, and only shortens: a length at or past
    // the size, or a negative one, leaves the bytes whole, and 0 empties them.
    if (options.truncate >= 0 && size_t(options.truncate) < bytes.size())
        bytes.resize(size_t(options.truncate));
    return bytes;
}

bool WriteBytesToFile(const char *path, const std::vector<unsigned char> &bytes)
{
    FILE *file = fopen(path, "wb");
    if (!file)
        return false;
    // The file is closed even after a short write; both have to succeed.
    const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && written;
}

// ---------------- streamed project files ----------------

std::string Uint32Bytes(uint64_t value)
{
    // Lowest byte first, and bits above 32 dropped: 0x100000001 gives the bytes of 1.
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; i++)
        bytes[i] = char(uint8_t(value >> (8 * i)));
    return bytes;
}

namespace {

const uint32_t kMessageType = 0x4D534747; // "MSGG"
// A repeated piece is compressed once in a run of about this many bytes.
const size_t kRunBytes = 1 << 20;

uint64_t FieldDataSize(const FlatField &field)
{
    // A unit is item plus each child with a 4-byte length before it: head 8, item 4, one child of
    // 20 and times 3 give 8 + 3 × (4 + 24 + 4) minus nothing extra, that is 8 + 3 × 28 = 92.
    uint64_t unit = field.item.size();
    for (const FlatMessage &message : field.messages)
        unit += 4 + FlattenedSizeOf(message);
    return field.head.size() + field.times * unit;
}

std::string MessageHeader(const FlatMessage &message)
{
    // Twelve bytes, marker, what-code and field count, matching the 12 FlattenedSizeOf starts
    // from.
    return Uint32Bytes(0x504D3030) + Uint32Bytes(message.what) + Uint32Bytes(message.fields.size()); // "PM00"
}

std::string FieldHeader(const FlatField &field)
{
    // The name length counts the zero that follows the name; the 4 + name + 1 + 4 + 4 bytes here
    // are what FlattenedSizeOf adds per field header.
    return Uint32Bytes(field.name.size() + 1) + field.name + '\0' + Uint32Bytes(field.type) +
           Uint32Bytes(FieldDataSize(field));
}

// The flattened form of a small message, whole.
std::string Flattened(const FlatMessage &message)
{
    // Builds the whole text in memory, each repetition putting children before item, the order
    // FieldDataSize counts.
    std::string bytes = MessageHeader(message);
    for (const FlatField &field : message.fields) {
        bytes += FieldHeader(field) + field.head;
        for (uint64_t i = 0; i < field.times; i++) {
            for (const FlatMessage &child : field.messages)
                bytes += Uint32Bytes(FlattenedSizeOf(child)) + Flattened(child);
            bytes += field.item;
        }
    }
    return bytes;
}

} // namespace

uint64_t FlattenedSizeOf(const FlatMessage &message)
{
    // The sum must equal the bytes Flattened and StreamedProjectFile::Write produce, since the
    // headers carry these sizes.
    uint64_t size = 12;
    for (const FlatField &field : message.fields)
        size += 4 + field.name.size() + 1 + 4 + 4 + FieldDataSize(field);
    return size;
}

FlatMessage FlatHolding(const std::string &name, FlatMessage child)
{
    // A message with one field, name, of the message type, holding child.
    FlatMessage holder;
    holder.fields.emplace_back();
    FlatField &field = holder.fields.back();
    field.name = name;
    field.type = kMessageType;
    field.messages.push_back(std::move(child));
    return holder;
}

StreamedProjectFile::StreamedProjectFile(const char *path, uint32_t announcedSize)
    : _file(fopen(path, "wb")), _stream(new z_stream()), _ok(_file != nullptr)
{
    // deflateInit runs only when the file opened; then the 8-byte header, block marker and
    // announced size, goes out uncompressed. Any failure clears _ok and every later step then does
    // nothing, until Finish reports it.
    _ok = _ok && deflateInit(static_cast<z_stream *>(_stream), 9) == Z_OK;
    const std::string header = Uint32Bytes(0x7A6C6963) + Uint32Bytes(announcedSize); // "cilz": an independent block
    _ok = _ok && fwrite(header.data(), 1, header.size(), _file) == header.size();
}

StreamedProjectFile::~StreamedProjectFile()
{
    // The stream is ended and deleted even when Finish never ran; the file is closed here only if
    // Finish has not closed it.
    z_stream *stream = static_cast<z_stream *>(_stream);
    deflateEnd(stream);
    delete stream;
    if (_file)
        fclose(_file);
}

std::string StreamedProjectFile::Deflate(const std::string &bytes, int flush)
{
    z_stream *stream = static_cast<z_stream *>(_stream);
    std::string compressed;
    unsigned char out[1 << 16];
    // All input goes to zlib at once; output comes in 64 KiB pieces, and the loop goes on while a
    // piece comes back full, as more may be pending.
    stream->next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
    stream->avail_in = uInt(bytes.size());
    do {
        stream->next_out = out;
        stream->avail_out = sizeof out;
        _ok = _ok && deflate(stream, flush) != Z_STREAM_ERROR;
        compressed.append(reinterpret_cast<char *>(out), sizeof out - stream->avail_out);
    } while (_ok && stream->avail_out == 0);
    return compressed;
}

void StreamedProjectFile::Put(const std::string &compressed, uint64_t times)
{
    // Writes the same compressed bytes times times, stopping at the first short write.
    for (uint64_t i = 0; _ok && i < times; i++)
        _ok = fwrite(compressed.data(), 1, compressed.size(), _file) == compressed.size();
}

void StreamedProjectFile::Write(const std::string &bytes, uint64_t times)
{
    if (bytes.empty())
        return;
    // perRun copies make a run of about kRunBytes: 100-byte pieces give 10485 per run, and a piece
    // of 1 MiB or more is a run alone.
    const uint64_t perRun = bytes.size() >= kRunBytes ? 1 : kRunBytes / bytes.size();
    // Only with two runs' worth or more is one run compressed and repeated: 100 bytes 25000 times
    // gives 2 runs of 10485 copies and 4030 left over.
    if (times >= 2 * perRun) {
        // After a full flush the stream refers to nothing before it, so
        // every run compresses to the same bytes: they are made once.
        std::string run;
        for (uint64_t i = 0; i < perRun; i++)
            run += bytes;
        // Flushing the pending input first puts a cut before the first run, so the first run
        // compresses exactly like the rest.
        Put(Deflate(std::string(), Z_FULL_FLUSH));
        Put(Deflate(run, Z_FULL_FLUSH), times / perRun);
        times %= perRun;
    }
    std::string rest;
    for (uint64_t i = 0; i < times; i++)
        rest += bytes;
    // The leftover copies, or all of them when there are too few for runs, go in without a flush;
    // with none left the empty Deflate still runs.
    Put(Deflate(rest, Z_NO_FLUSH));
}

void StreamedProjectFile::Write(const FlatMessage &message)
{
    // Same bytes as Flattened, but children of a field written once are streamed recursively, so a
    // large tree is never held whole; only a repeated unit is built in memory.
    Write(MessageHeader(message));
    for (const FlatField &field : message.fields) {
        Write(FieldHeader(field));
        Write(field.head);
        if (field.times == 1) {
            for (const FlatMessage &child : field.messages) {
                Write(Uint32Bytes(FlattenedSizeOf(child)));
                Write(child);
            }
            Write(field.item);
            continue;
        }
        // A repeated field's unit, children with their lengths and then item, is built once and
        // goes through the run logic times times.
        std::string unit;
        for (const FlatMessage &child : field.messages)
            unit += Uint32Bytes(FlattenedSizeOf(child)) + Flattened(child);
        Write(unit + field.item, field.times);
    }
}

bool StreamedProjectFile::Finish()
{
    // A sync flush pushes out all pending output without ending the deflate stream.
    Put(Deflate(std::string(), Z_SYNC_FLUSH));
    // _file is cleared so the destructor does not close it a second time.
    const bool closed = _file && fclose(_file) == 0;
    _file = nullptr;
    return _ok && closed;
}

bool WriteStreamedProject(const char *path, const FlatMessage &root)
{
    const uint64_t size = FlattenedSizeOf(root);
    // The header's size field holds 32 bits: a larger tree announces 0xFFFFFFFF while the data
    // still holds all of it.
    StreamedProjectFile file(path, size > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(size));
    file.Write(root);
    return file.Finish();
}
