/*
 * Checks the fixture that bridge tests use to make project files. ParseProjectDescription turns an
 * indented text description into a message tree plus ProjectFileOptions, or gives a null tree and
 * a line-numbered error; MakeProjectFileBytes then writes the file bytes under those options. The
 * second test describes a large tree as FlatMessage and FlatField pieces, streams it to a
 * temporary file with WriteStreamedProject, and checks that inflating that file gives exactly the
 * flattened bytes of the same tree built with message calls.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "project_fixture.h"
#include "zlib/ZLibUtilityFunctions.h"

TEST(ProjectFixtureTest, DescriptionsBuildTreesOrSayWhatIsWrong)
{
    struct Case { const char *name; const char *text; const char *error; };
    const Case cases[] = {
        {"tree", "a what=dboh\n  n int32 1 2\n  s string \"x \\\"y\\\"\"\n  p point 1 2\n  e nomessage\nb\n", ""},
        {"odd point", "p point 1\n", "line 1: a point takes two values"},
        {"not a number", "\n# comment\nn int32 seven\n", "line 3: not a number: seven"},
        {"unknown type", "n int8 1\n", "line 1: unknown type: int8"},
        {"no values", "n int32\n", "line 1: no values"},
        {"open quote", "s string \"x\n", "line 1: unterminated quote"},
        {"bad what", "a what=12345678901\n", "line 1: bad what-code"},
        {"type clash", "n int32 1\nn float 2\n", "line 2: cannot add"},
        {"directive", "!truncate\n", "line 1: wrong arguments to !truncate"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProjectFileOptions options;
        std::string error;
        const morvel::Ref<morvel::Message> root = ParseProjectDescription(c.text, options, error);
        EXPECT_EQ(c.error, error);
        // An empty expected error means the parse must succeed; any error must come with a null
        // tree.
        EXPECT_EQ(*c.error == '\0', !root.IsNull());
    }

    ProjectFileOptions options;
    std::string error;
    const morvel::Ref<morvel::Message> root =
        ParseProjectDescription("!dependent\n!truncate 9\na what=dboh\n  s string \"x \\\"y\\\"\"\n", options, error);
    ASSERT_FALSE(root.IsNull());
    EXPECT_TRUE(options.dependent);
    morvel::Ref<morvel::Message> a;
    ASSERT_EQ(0, root->FindMessage("a", 0, a));
    // what=dboh is stored as its four characters read big-endian as one 32-bit code.
    EXPECT_EQ(0x64626F68u, a->what);
    const char *s = nullptr;
    ASSERT_EQ(0, a->FindString("s", 0, s));
    // Backslash-escaped quotes inside a quoted string come back as plain quote characters.
    EXPECT_STREQ("x \"y\"", s);
    const std::vector<unsigned char> bytes = MakeProjectFileBytes(*root, options);
    // The directive !truncate 9 cuts the written bytes to 9, however large the tree is.
    ASSERT_EQ(9u, bytes.size());
    EXPECT_EQ((std::vector<unsigned char>{0x62, 0x69, 0x6C, 0x7A}), std::vector<unsigned char>(bytes.begin(), bytes.begin() + 4));
}

// A tree written as it is made reads back as the same tree built from
// messages, its repeated pieces included (enough of them that they are
// compressed once in runs); the header announces what the caller said.
TEST(ProjectFixtureTest, StreamedTreesReadBackAsBuilt)
{
    // Copies the value's four bytes in host order, the form the flat pieces take.
    const auto uint32Bytes = [](uint32_t value) { return std::string(reinterpret_cast<const char *>(&value), 4); };
    const uint32_t count = 400000;
    FlatMessage item;
    item.what = 7;
    FlatField number;
    number.name = "n";
    number.type = morvel::MORVEL_INT32_TYPE;
    number.item = uint32Bytes(5);
    item.fields.push_back(number);
    FlatField items;
    items.name = "a";
    items.type = morvel::MORVEL_MESSAGE_TYPE;
    items.messages.push_back(item);
    // One item message repeated 3 times, matching the three children of what 7 built below.
    items.times = 3;
    FlatField strings;
    strings.name = "s";
    strings.type = morvel::MORVEL_STRING_TYPE;
    strings.head = uint32Bytes(count);
    // Each string item is its length 3 as four bytes, then "I1" with its terminating NUL, since
    // std::string("I1", 3) keeps it.
    strings.item = uint32Bytes(3) + std::string("I1", 3);
    strings.times = count;
    FlatMessage root = FlatHolding("top", FlatMessage());
    root.fields.push_back(items);
    root.fields.push_back(strings);

    const morvel::Ref<morvel::Message> built = morvel::GetMessageFromPool(0);
    built->AddMessage("top", morvel::GetMessageFromPool(0));
    for (int i = 0; i < 3; i++) {
        const morvel::Ref<morvel::Message> child = morvel::GetMessageFromPool(7);
        child->AddInt32("n", 5);
        built->AddMessage("a", child);
    }
    for (uint32_t i = 0; i < count; i++)
        built->AddString("s", "I1");
    // The description and the built tree must agree in flattened size before any file is written.
    ASSERT_EQ(built->FlattenedSize(), FlattenedSizeOf(root));

    // The process id in the name keeps test processes running at once from sharing a file.
    const std::string path = testing::TempDir() + "streamed-" + std::to_string(getpid()) + ".prj";
    ASSERT_TRUE(WriteStreamedProject(path.c_str(), root));
    std::ifstream in(path, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    // The 400000 strings alone flatten to 2.8 million bytes at 7 bytes each, so a file under
    // 100000 bytes shows the repeats were compressed.
    EXPECT_LT(file.size(), 100000u);
    const morvel::ByteBufferRef inflated =
        morvel::InflateByteBuffer(reinterpret_cast<const uint8_t *>(file.data()), uint32_t(file.size()));
    ASSERT_FALSE(inflated.IsNull());
    std::vector<uint8_t> flat(built->FlattenedSize());
    built->Flatten(flat.data());
    // Both the length and every byte must match the tree flattened in memory.
    EXPECT_TRUE(inflated->GetNumBytes() == flat.size() &&
                std::equal(flat.begin(), flat.end(), inflated->GetBuffer()));
}
