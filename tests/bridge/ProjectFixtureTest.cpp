#include <gtest/gtest.h>

#include "project_fixture.h"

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
    EXPECT_EQ(0x64626F68u, a->what);
    const char *s = nullptr;
    ASSERT_EQ(0, a->FindString("s", 0, s));
    EXPECT_STREQ("x \"y\"", s);
    const std::vector<unsigned char> bytes = MakeProjectFileBytes(*root, options);
    ASSERT_EQ(9u, bytes.size());
    EXPECT_EQ((std::vector<unsigned char>{0x62, 0x69, 0x6C, 0x7A}), std::vector<unsigned char>(bytes.begin(), bytes.begin() + 4));
}
