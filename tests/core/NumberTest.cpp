// The exact number printer: its text, alone and as cJSON prints its items,
// that every double reads back bit for bit through cJSON, and that its
// items print in cJSON's own layout.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "cJSON.h"
#include "orbel_number.h"

namespace {

std::string printed(double value)
{
    char text[ORBEL_NUMBER_CHARS];
    int length = orbel_printNumber(value, text);
    EXPECT_EQ((size_t)length, std::strlen(text));
    return text;
}

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(NumberTest, Text)
{
    struct Case {
        double value;
        const char *text;
    };
    const Case cases[] = {
        {1, "1"},
        {-1, "-1"},
        {0, "0"},
        {-0.0, "-0"},
        {2147483647, "2147483647"},
        {-2147483648.0, "-2147483648"},
        {2147483648.0, "2147483648"},
        {1e10, "10000000000"},
        {0.1, "0.1"},
        {1.0 / 3, "0.33333333333333331"},
        {-86.66666666666669, "-86.666666666666686"},
        {1e300, "1e+300"},
        {1e-300, "1e-300"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.text, printed(c.value)) << c.value;
        cJSON *item = orbel_createNumber(c.value);
        char *text = cJSON_PrintUnformatted(item);
        EXPECT_STREQ(c.text, text) << "as cJSON prints the item";
        cJSON_free(text);
        cJSON_Delete(item);
    }
}

// Through cJSON's own parser, as the panners read their files back.
TEST(NumberTest, EveryDoubleReadsBackBitForBit)
{
    const double values[] = {-86.66666666666669, 0.1, 1e-300, 9007199254740993.0 /* 2^53 + 1 as a double */,
                             -0.0, 1.0 / 3, -2.0 / 3, 5e-324, DBL_MIN, DBL_MAX, -DBL_MAX, 0.30000000000000004,
                             123456.789, 999.9999999999999, -1000, 2147483647.5, 4294967296.0, 1e21, 1e-7};
    for (double v : values) {
        char text[ORBEL_NUMBER_CHARS];
        orbel_printNumber(v, text);
        cJSON *parsed = cJSON_Parse(text);
        ASSERT_TRUE(cJSON_IsNumber(parsed)) << text;
        EXPECT_TRUE(sameBits(v, parsed->valuedouble)) << text;
        cJSON_Delete(parsed);
    }
}

// An item prints where and as a number item would, in print and in
// unformatted print, whatever kind of item it is inside.
TEST(NumberTest, ItemsPrintInCJSONsLayout)
{
    for (double v : {7.0, 0.5, -86.66666666666669, -0.0}) {
        cJSON *ours = cJSON_CreateObject();
        cJSON *theirs = cJSON_CreateObject();
        cJSON_AddItemToObject(ours, "a", orbel_createNumber(v));
        cJSON_AddItemToObject(ours, "b", orbel_createNumber(2));
        cJSON_AddNumberToObject(theirs, "a", 1234.5);
        cJSON_AddNumberToObject(theirs, "b", 2);
        char *a = cJSON_Print(ours);
        char *b = cJSON_Print(theirs);
        std::string expected = std::string(b).replace(std::string(b).find("1234.5"), 6, printed(v));
        EXPECT_EQ(expected, a);
        cJSON_free(a);
        cJSON_free(b);
        cJSON_Delete(ours);
        cJSON_Delete(theirs);
    }
}

} // namespace
