/*
 * Checks numeric query filters against messages that hold a single item. With stores one value
 * under the field "n" with a chosen type code, Masked builds a filter and then sets its mask, and
 * Selects asks the filter whether it matches. Cases cover masking and comparing for each scalar
 * type, NaN, assumed defaults, coordinate order of points and rectangles, and round trips of
 * archives through the global factory.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "MessageHelpers.h"
#include "regex/NumericQueryFilter.h"

using namespace morvel;

namespace {

// Stores the raw bytes of item under whatever type code is given, so a value can be paired with a
// code that differs from the filter's own.
template <typename T>
ConstRef<Message> With(uint32 itemCode, const T &item)
{
  Ref<Message> msg = GetMessageFromPool(1);
  EXPECT_EQ(0, msg->AddDataAux("n", &item, sizeof(item), itemCode, false));
  return msg;
}

ConstRef<Message> I32(int32 item) { return With(MORVEL_INT32_TYPE, item); }

template <typename FilterType>
bool Selects(const FilterType &filter, const ConstRef<Message> &msg)
{
  ConstRef<Message> arg(msg);
  return filter.Matches(arg, nullptr);
}

// Builds the filter first and sets the mask afterwards; the cases below expect the mask to act on
// the item before op compares the result with value.
template <typename FilterType, typename T>
FilterType Masked(uint8 maskOp, T mask, uint8 op, T value)
{
  FilterType filter("n", op, value);
  filter.SetMask(maskOp, mask);
  return filter;
}

}  // namespace

// Operator codes as the expected results fix them: 0 is ==, 1 is <, 2 is >, 3 is <=, 5 is !=, and
// 4 accepts an equal item but not a smaller one.
TEST(NumericQueryFilterTest, IntegersCompareSignedAfterTheMask)
{
  // With NaN only != matches: NaN != 1 holds, while NaN <= 1 and 1 == NaN both fail.
  const float64 nan = std::numeric_limits<float64>::quiet_NaN();
  struct Case
  {
    const char *name;
    bool matches;
    bool expected;
  };
  // Mask codes as the case names give them: 1 and, 2 or, 3 xor, 4 not-and, 5 not-or, 6 not-xor,
  // and 9 leaves the item unchanged. Results are cut to the filter's width, so int16 ~(0 & 5) is
  // -1 and -1 < 0 matches, and int8 ~(0 | 0x7F) is -128. A bool not-or matches true for both
  // inputs. The float cases expect a masked item to compare as zero, so 1.0 == 1.0 fails under
  // mask 9. A mismatched type code or index 1 does not match.
  const Case cases[] = {
      {"6 > 5", Selects(Int32QueryFilter("n", 2, 5), I32(6)), true},
      {"5 > 5", Selects(Int32QueryFilter("n", 2, 5), I32(5)), false},
      {"-7 > 5", Selects(Int32QueryFilter("n", 2, 5), I32(-7)), false},
      {"missing", Selects(Int32QueryFilter("n", 2, 5), GetMessageFromPool(1)), false},
      {"int16 item on an int32 filter", Selects(Int32QueryFilter("n", 5, 5), With(MORVEL_INT16_TYPE, int16(6))), false},
      {"index 1", Selects(Int32QueryFilter("n", 0, 6, 1), I32(6)), false},
      {"0x13 & 0x0F == 3", Selects(Masked<Int32QueryFilter>(1, 0x0F, 0, 3), I32(0x13)), true},
      {"3 & 0x0F == 3", Selects(Masked<Int32QueryFilter>(1, 0x0F, 0, 3), I32(3)), true},
      {"0x14 & 0x0F == 3", Selects(Masked<Int32QueryFilter>(1, 0x0F, 0, 3), I32(0x14)), false},
      {"mask 9 is none", Selects(Masked<Int32QueryFilter>(9, 0x0F, 0, 0x13), I32(0x13)), true},
      {"| 0x100", Selects(Masked<Int32QueryFilter>(2, 0x100, 0, 0x101), I32(1)), true},
      {"^ 3", Selects(Masked<Int32QueryFilter>(3, 3, 0, 2), I32(1)), true},
      {"~(x ^ m)", Selects(Masked<Int32QueryFilter>(6, 1, 0, -1), I32(1)), true},
      {"int8 ~(0 & x) is -1", Selects(Masked<Int8QueryFilter>(4, 0, 0, -1), With(MORVEL_INT8_TYPE, int8(77))), true},
      {"int8 ~(0 | 0x7F) is -128",
       Selects(Masked<Int8QueryFilter>(5, 0, 0, -128), With(MORVEL_INT8_TYPE, int8(0x7F))), true},
      {"int16 cut", Selects(Masked<Int16QueryFilter>(4, 0, 1, 0), With(MORVEL_INT16_TYPE, int16(5))), true},
      {"int64 signed", Selects(Int64QueryFilter("n", 1, 0), With(MORVEL_INT64_TYPE, int64(-1) * (int64(1) << 40))),
       true},
      {"bool NOT (m | x) is true", Selects(Masked<BoolQueryFilter>(5, true, 0, true), With(MORVEL_BOOL_TYPE, true)),
       true},
      {"bool NOT (m | x) of false", Selects(Masked<BoolQueryFilter>(5, false, 0, true), With(MORVEL_BOOL_TYPE, false)),
       true},
      {"bool false < true", Selects(BoolQueryFilter("n", 1, true), With(MORVEL_BOOL_TYPE, false)), true},
      {"float mask tests zero",
       Selects(Masked<FloatQueryFilter>(1, 1.0f, 0, 0.0f), With(MORVEL_FLOAT_TYPE, 5.0f)), true},
      {"float mask tests zero, value 1",
       Selects(Masked<FloatQueryFilter>(9, 1.0f, 0, 1.0f), With(MORVEL_FLOAT_TYPE, 1.0f)), false},
      {"NaN != 1", Selects(DoubleQueryFilter("n", 5, 1.0), With(MORVEL_DOUBLE_TYPE, nan)), true},
      {"NaN <= 1", Selects(DoubleQueryFilter("n", 3, 1.0), With(MORVEL_DOUBLE_TYPE, nan)), false},
      {"1 == NaN", Selects(DoubleQueryFilter("n", 0, nan), With(MORVEL_DOUBLE_TYPE, 1.0)), false},
      {"operator 6", Selects(DoubleQueryFilter("n", 6, 1.0), With(MORVEL_DOUBLE_TYPE, 1.0)), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, c.matches);
  }

  // With assume-default on, a missing item is taken as 9, so 9 > 5 matches. A present item of 4 is
  // compared as it is, and 4 > 5 fails.
  Int32QueryFilter withDefault("n", 2, 5);
  withDefault.SetAssumeDefault(true, 9);
  EXPECT_TRUE(Selects(withDefault, GetMessageFromPool(1)));
  EXPECT_FALSE(Selects(withDefault, I32(4)));
}

TEST(NumericQueryFilterTest, PointsAndRectanglesOrderCoordinateByCoordinate)
{
  struct Case
  {
    uint8 op;
    Point value, item;
    bool matches;
  };
  const float32 nan = std::numeric_limits<float32>::quiet_NaN();
  // Points compare x first and look at y only when x ties. Against (1, 5) with <, (0, 9) and (1,
  // 4) match but (2, 0) does not. A NaN x is not equal, so == fails and != matches, yet (NaN, 4) <
  // (1, 5) still matches through y.
  const Case points[] = {
      {1, Point(1, 5), Point(0, 9), true},  {1, Point(1, 5), Point(1, 4), true},  {1, Point(1, 5), Point(1, 5), false},
      {1, Point(1, 5), Point(2, 0), false}, {3, Point(1, 5), Point(1, 5), true},  {3, Point(1, 5), Point(2, 0), false},
      {2, Point(1, 5), Point(2, 0), true},  {4, Point(1, 5), Point(1, 4), false}, {0, Point(1, 5), Point(1, 5), true},
      {5, Point(1, 5), Point(1, 6), true},  {0, Point(1, 5), Point(nan, 5), false},
      {5, Point(1, 5), Point(nan, 5), true},
      {1, Point(1, 5), Point(nan, 4), true},
  };
  for (const Case &c : points) {
    SCOPED_TRACE(std::to_string(c.op) + " (" + std::to_string(c.item.x) + ", " + std::to_string(c.item.y) + ")");
    EXPECT_EQ(c.matches, Selects(PointQueryFilter("n", c.op, c.value), With(MORVEL_POINT_TYPE, c.item)));
  }
  // And-masking (4, 4) with (3, 3) gives (0, 0), which equals the value.
  EXPECT_TRUE(Selects(Masked<PointQueryFilter>(1, Point(3, 3), 0, Point(0, 0)), With(MORVEL_POINT_TYPE, Point(4, 4))));

  // Rectangles order by their four coordinates in turn. (1, 2, 3, 3) < (1, 2, 3, 4) holds, while
  // (1, 2, 4, 0) is greater because its third coordinate 4 exceeds 3 before the last one is
  // reached.
  const Rect v(1, 2, 3, 4);
  EXPECT_TRUE(Selects(RectQueryFilter("n", 1, v), With(MORVEL_RECT_TYPE, Rect(1, 2, 3, 3))));
  EXPECT_FALSE(Selects(RectQueryFilter("n", 1, v), With(MORVEL_RECT_TYPE, Rect(1, 2, 4, 0))));
  EXPECT_TRUE(Selects(RectQueryFilter("n", 4, v), With(MORVEL_RECT_TYPE, Rect(1, 2, 3, 4))));
  EXPECT_TRUE(Selects(RectQueryFilter("n", 5, v), With(MORVEL_RECT_TYPE, Rect(1, 2, 3, 5))));
  // A mask makes the tested rectangle all zero (not the default rectangle).
  EXPECT_TRUE(Selects(Masked<RectQueryFilter>(2, v, 0, Rect(0, 0, 0, 0)), With(MORVEL_RECT_TYPE, v)));
}

TEST(NumericQueryFilterTest, ArchivesRestoreTheSameFilter)
{
  Int32QueryFilter plain("n", 0, 42);
  Message archive;
  // A filter with index 0, no mask and no default saves only the field name, the value and the
  // mask, and the archive's what code names the filter type.
  ASSERT_EQ(0, plain.SaveToArchive(archive));
  EXPECT_EQ(static_cast<uint32>(QUERY_FILTER_TYPE_INT32), archive.what);
  EXPECT_EQ((std::vector<std::string>{"fn", "val", "msk"}), FieldNames(archive));

  Int16QueryFilter full("m", 3, -2, 4);
  full.SetMask(6, 0x0F0F);
  full.SetAssumeDefault(true, 7);
  Message fullArchive;
  ASSERT_EQ(0, full.SaveToArchive(fullArchive));
  // A nonzero index, an operator, a mask operator and an assumed default add their own fields.
  // "val" then holds two int16 values, which the restore below gives back as value -2 and default
  // 7.
  EXPECT_EQ((std::vector<std::string>{"fn", "idx", "op", "mop", "val", "msk"}), FieldNames(fullArchive));
  EXPECT_EQ(2u, fullArchive.GetNumValuesInName("val", MORVEL_INT16_TYPE));

  const QueryFilterRef copy = GetGlobalQueryFilterFactory()->CreateQueryFilter(fullArchive);
  ASSERT_FALSE(copy.IsNull());
  const Int16QueryFilter *restored = dynamic_cast<const Int16QueryFilter *>(copy.GetItemPointer());
  ASSERT_NE(nullptr, restored);
  EXPECT_STREQ("m", restored->GetFieldName().Cstr());
  EXPECT_EQ(4u, restored->GetIndex());
  EXPECT_EQ(3, restored->GetOperator());
  EXPECT_EQ(-2, restored->GetValue());
  EXPECT_EQ(6, restored->GetMaskOperator());
  EXPECT_EQ(0x0F0F, restored->GetMask());
  EXPECT_TRUE(restored->GetAssumeDefault());
  EXPECT_EQ(7, restored->GetDefaultValue());

  // "val" of another type fails; a missing "msk" restores as zero.
  Message wrongType(QUERY_FILTER_TYPE_INT16);
  ASSERT_EQ(0, wrongType.AddString("fn", "n"));
  ASSERT_EQ(0, wrongType.AddInt32("val", 1));
  Int16QueryFilter target;
  EXPECT_EQ(-1, target.SetFromArchive(wrongType));
  Message noMask(QUERY_FILTER_TYPE_INT16);
  ASSERT_EQ(0, noMask.AddString("fn", "n"));
  ASSERT_EQ(0, noMask.AddInt16("val", 1));
  // The mask and default set here are cleared by a load that lacks them, so the target keeps
  // nothing from its earlier state.
  target.SetMask(1, 5);
  target.SetAssumeDefault(true, 3);
  ASSERT_EQ(0, target.SetFromArchive(noMask));
  EXPECT_EQ(0, target.GetMask());
  EXPECT_EQ(0, target.GetMaskOperator());
  EXPECT_FALSE(target.GetAssumeDefault());
  // An archive whose what code names another filter type is refused even though its "val" is
  // int16.
  Message otherFilter(QUERY_FILTER_TYPE_INT32);
  ASSERT_EQ(0, otherFilter.AddString("fn", "n"));
  ASSERT_EQ(0, otherFilter.AddInt16("val", 1));
  EXPECT_EQ(-1, target.SetFromArchive(otherFilter));

  // Every instance round-trips through the factory.
  for (uint32 code = QUERY_FILTER_TYPE_BOOL; code <= QUERY_FILTER_TYPE_RECT; code++) {
    SCOPED_TRACE(code);
    // Each code from bool to rect must yield a filter whose saved archive reloads and saves again
    // to an equal message.
    const QueryFilterRef made = GetGlobalQueryFilterFactory()->CreateQueryFilter(code);
    ASSERT_FALSE(made.IsNull());
    Message saved;
    ASSERT_EQ(0, made->SaveToArchive(saved));
    const QueryFilterRef again = GetGlobalQueryFilterFactory()->CreateQueryFilter(saved);
    ASSERT_FALSE(again.IsNull());
    Message savedAgain;
    ASSERT_EQ(0, again->SaveToArchive(savedAgain));
    EXPECT_TRUE(savedAgain == saved);
  }
}
