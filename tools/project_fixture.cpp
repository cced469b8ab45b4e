#include "project_fixture.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
        if (line[i] == '"') {
            for (i++; i < line.size() && line[i] != '"'; i++) {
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
    return !word.empty() && *end == '\0' && errno == 0;
}

uint32_t ParseWhat(const std::string &code, bool &ok)
{
    ok = true;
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
    if (values.empty())
        return "no values";
    if (type == "string") {
        for (const std::string &v : values)
            if (msg.AddString(name.c_str(), v.c_str()) != 0)
                return "cannot add";
        return "";
    }
    if (type == "point" && values.size() % 2 != 0)
        return "a point takes two values";
    std::vector<double> numbers;
    for (const std::string &v : values) {
        double d = 0;
        if (!ParseNumber(v, d))
            return "not a number: " + v;
        numbers.push_back(d);
    }
    for (size_t i = 0; i < numbers.size(); i++) {
        const double d = numbers[i];
        int status = -1;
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
    if (what == "!dependent" && words.size() == 1) {
        options.dependent = true;
    } else if (what == "!corrupt" && words.size() == 1) {
        options.corrupt = true;
    } else if (what == "!truncate" && words.size() == 2) {
        double n = 0;
        if (!ParseNumber(words[1], n) || n < 0)
            return "bad length";
        options.truncate = long(n);
    } else if (what == "!payload" && words.size() == 2) {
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
    for (int lineNumber = 1; start <= text.size(); lineNumber++) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;

        const size_t first = line.find_first_not_of(" \t");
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
            while (open.back().first >= indent)
                open.pop_back();
            morvel::Message &holder = *open.back().second;
            const std::string &name = words[0];
            if (words.size() == 2 && words[1] == "nomessage") {
                if (holder.GetOrCreateArray(name.c_str(), morvel::MORVEL_MESSAGE_TYPE) == nullptr)
                    problem = "cannot add";
            } else if (words.size() == 1 || (words.size() == 2 && words[1].compare(0, 5, "what=") == 0)) {
                bool ok = true;
                const uint32_t what = words.size() == 2 ? ParseWhat(words[1].substr(5), ok) : 0;
                const morvel::Ref<morvel::Message> child = morvel::GetMessageFromPool(what);
                if (!ok)
                    problem = "bad what-code";
                else if (child.IsNull() || holder.AddMessage(name.c_str(), child) != 0)
                    problem = "cannot add";
                else
                    open.push_back({indent, child});
            } else {
                problem = AddValues(holder, name, words[1], std::vector<std::string>(words.begin() + 2, words.end()));
            }
        }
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
    if (options.hasPayload) {
        payload.assign(options.payload.begin(), options.payload.end());
    } else {
        payload.resize(root.FlattenedSize());
        root.Flatten(payload.data());
    }
    const morvel::ByteBufferRef block = morvel::DeflateByteBuffer(payload.data(), uint32_t(payload.size()), 9);
    if (block.IsNull())
        return std::vector<unsigned char>();
    std::vector<unsigned char> bytes(block->GetBuffer(), block->GetBuffer() + block->GetNumBytes());
    if (options.dependent)
        bytes[0] = 0x62; // the magic "bilz" in its little-endian order
    if (options.corrupt && bytes.size() > 8)
        bytes[8] = 0xFF;
    if (options.truncate >= 0 && size_t(options.truncate) < bytes.size())
        bytes.resize(size_t(options.truncate));
    return bytes;
}

bool WriteBytesToFile(const char *path, const std::vector<unsigned char> &bytes)
{
    FILE *file = fopen(path, "wb");
    if (!file)
        return false;
    const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && written;
}
