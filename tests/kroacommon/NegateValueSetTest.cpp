/*
 * Checks that a NegateValueSet placed around an inner value set yields the inner values with
 * numbers sign-changed and other kinds unchanged. It also covers the set's checksum, its flat
 * form, an archive round trip through the default factory, rejected unflatten input, nesting depth
 * and iterator clones. The helpers wrap a counted inner set in a negate set, read every value out
 * through an iterator, and build float and point values for the expectations.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "ValueSupport.h"
#include "controlpoints/ControlPointValueSetFactory.h"
#include "controlpoints/ListValueSet.h"
#include "controlpoints/MultiValueSet.h"
#include "controlpoints/NegateValueSet.h"
#include "controlpoints/SingleValueSet.h"
#include "controlpoints/TableValueSet.h"
#include "message/LittleEndian.h"
#include "message/Message.h"

using namespace hekt;
using values::Counted;
using values::Flat;
using values::Int32;
using values::Ints;

namespace {

typedef std::vector<uint8> Bytes;

// Builds a default negate set and sets its inner set to inner before returning it. Every test
// depends on SetInnerSet being called before the set is read.
NegateValueSet Negated(const ConstControlPointValueSetRef &inner)
{
  NegateValueSet ret;
  ret.SetInnerSet(inner);
  return ret;
}

// Reads as many values as GetNumValues reports and stops early if the iterator returns null, so a
// short iterator gives a short vector. The count call and the iterator call must each return 0.
std::vector<ControlPointValue> Walk(const IControlPointValueSet &set)
{
  uint32 count = 0;
  EXPECT_EQ(0, set.GetNumValues(count));
  ControlPointValueSetIterator it;
  EXPECT_EQ(0, set.GetIterator(it));
  std::vector<ControlPointValue> ret;
  for (uint32 i = 0; i < count; i++) {
    const ControlPointValue *v = it.GetNextValue();
    if (v == nullptr) break;
    ret.push_back(*v);
  }
  return ret;
}

// The context defaults to a default ValueContextInfo, so Float(-0.5f) matches a negated value
// whose context was dropped.
ControlPointValue Float(float32 f, const ValueContextInfo &context = ValueContextInfo())
{
  ControlPointValue ret;
  ret.SetValueFloat(f);
  ret.SetContextInfo(context);
  return ret;
}

ControlPointValue Point(float32 x, float32 y)
{
  ControlPointValue ret;
  ret.SetValuePoint(morvel::Point(x, y));
  return ret;
}

int Unflatten(IControlPointValueSet &set, const Bytes &bytes)
{
  return set.Unflatten(bytes.data(), static_cast<uint32>(bytes.size()));
}

}  // namespace

TEST(NegateValueSetTest, NegatesNumbersAndPassesOtherKinds)
{
  const ValueContextInfo context(5, 1, 2);
  ControlPointValue text;
  text.SetValueString("abc");
  text.SetContextInfo(context);
  struct Case
  {
    const char *name;
    ConstControlPointValueSetRef inner;
    std::vector<ControlPointValue> negated;
  };
  // The most negative int32 has no positive counterpart in int32; the third case expects it to
  // come back unchanged.
  const int32 most = std::numeric_limits<int32>::min();
  // Each case lists the values the negated walk must yield, in order. For example, the list 1, -2
  // and 0.5 (with context) comes out as -1, 2 and -0.5, with no context on any of them.
  const Case cases[] = {
    {"numbers lose their context",
     Counted(ListValueSet(Int32(1, 7, 3), Int32(-2), Float(0.5f, context))),
     {Int32(-1), Int32(2), Float(-0.5f)}},
    {"a string passes twice with its context", Counted(SingleValueSet(text, 2)), {text, text}},
    {"the most negative int32 is its own negation", Counted(ListValueSet(Int32(most))), {Int32(most)}},
    {"points change sign without overflow", Counted(ListValueSet(Point(3e38f, 1))), {Point(-3e38f, -1)}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<ControlPointValue> walk = Walk(Negated(c.inner));
    // ASSERT ends the test on a size mismatch, so the indexing below stays in range.
    ASSERT_EQ(c.negated.size(), walk.size());
    for (size_t i = 0; i < walk.size(); i++) {
      EXPECT_TRUE(c.negated[i].IsDeeplyEqualTo(walk[i])) << walk[i].ToString().Cstr();
    }
  }
}

TEST(NegateValueSetTest, DefaultSetHasNoValuesAndNoRestorableArchive)
{
  const NegateValueSet set;
  // The count starts at 9 so the test can see GetNumValues overwrite it with 0.
  uint32 count = 9;
  EXPECT_EQ(0, set.GetNumValues(count));
  EXPECT_EQ(0u, count);
  ControlPointValueSetIterator it;
  ASSERT_EQ(0, set.GetIterator(it));
  EXPECT_EQ(nullptr, it.GetNextValue());
  EXPECT_EQ(0u, set.FlattenedSize());
  // An empty set's checksum is this bare constant; FlatFormAndArchive shows that a wrapped set
  // adds the inner checksum to the same constant.
  EXPECT_EQ(0x63766936u, set.CalculateChecksum());
  EXPECT_STREQ("NegateValueSet", set.GetClassName());

  morvel::Message archive;
  ASSERT_EQ(0, set.SaveToArchive(archive));
  // The archive of a set with no inner set gives the factory nothing to rebuild, and the factory
  // also hands out no set for the negate type code alone.
  EXPECT_TRUE(GetDefaultValueSetFactory()->GetControlPointValueSet(archive).IsNull());
  EXPECT_TRUE(GetDefaultValueSetFactory()->GetControlPointValueSet(NegateValueSet::TYPE_CODE).IsNull());
}

TEST(NegateValueSetTest, FlatFormAndArchive)
{
  const ListValueSet list(Int32(1), Int32(2));
  const NegateValueSet set = Negated(Counted(list));
  EXPECT_EQ(0x63766936u + list.CalculateChecksum(), set.CalculateChecksum());
  // The flat form is a four-byte header followed directly by the inner list's flat bytes.
  Bytes expected = {0x31, 0x69, 0x76, 0x63};
  const Bytes listBytes = Flat(list);
  expected.insert(expected.end(), listBytes.begin(), listBytes.end());
  EXPECT_EQ(expected, Flat(set));

  morvel::Message archive;
  ASSERT_EQ(0, set.SaveToArchive(archive));
  const ControlPointValueSetRef restored = GetDefaultValueSetFactory()->GetControlPointValueSet(archive);
  ASSERT_FALSE(restored.IsNull());
  EXPECT_STREQ("NegateValueSet", restored->GetClassName());
  EXPECT_EQ((std::vector<int>{-1, -2}), Ints(*restored));

  // Bad input leaves the inner set in place.
  NegateValueSet target = Negated(Counted(list));
  // A negate set around an empty table set. Its first byte differs from the header expected for a
  // list inner set, and feeding it to target must fail.
  const Bytes tableInner = Flat(Negated(Counted(TableValueSet<ControlPointAddress>())));
  EXPECT_EQ(0x32, tableInner[0]);
  // The bad inputs are a header cut to three bytes, the table-backed form, and a four-byte header
  // with another first byte followed by five bytes. After each one, target must still yield -1 and
  // -2.
  for (const Bytes &bad : {Bytes{0x31, 0x69, 0x76}, tableInner, Bytes{0x34, 0x69, 0x76, 0x63, 5, 0, 0, 0, 0x2F}}) {
    EXPECT_EQ(-1, Unflatten(target, bad));
    EXPECT_EQ((std::vector<int>{-1, -2}), Ints(target));
  }
}

TEST(NegateValueSetTest, DeepNestingFailsCleanly)
{
  // A negate set around depth multi sets, one inside the next, around a list.
  auto nested = [](int depth) {
    Bytes ret = Flat(ListValueSet(Int32(1)));
    for (int i = 0; i < depth; i++) {
      Bytes record(8);
      morvel::WriteLittleEndianUint32(record.data(), static_cast<uint32>(ret.size()));
      morvel::WriteLittleEndianUint32(record.data() + 4, (i == 0) ? ListValueSet::TYPE_CODE : MultiValueSet::TYPE_CODE);
      record.insert(record.end(), ret.begin(), ret.end());
      ret = record;
    }
    Bytes negate(4);
    morvel::WriteLittleEndianUint32(negate.data(), MultiValueSet::TYPE_CODE);
    negate.insert(negate.end(), ret.begin(), ret.end());
    return negate;
  };
  NegateValueSet set;
  // Ten levels unflatten and yield the single value negated, while 200 levels must return -1, so
  // the accepted depth lies between these two.
  ASSERT_EQ(0, Unflatten(set, nested(10)));
  EXPECT_EQ((std::vector<int>{-1}), Ints(set));
  EXPECT_EQ(-1, Unflatten(set, nested(200)));
}

TEST(NegateValueSetTest, ClonesWalkOnIndependently)
{
  const NegateValueSet set = Negated(Counted(ListValueSet(Int32(1), Int32(2), Int32(3))));
  ControlPointValueSetIterator it;
  ASSERT_EQ(0, set.GetIterator(it));
  // The clone is taken after one value, so it starts at -2. Advancing the clone leaves the
  // original at -2 as well.
  EXPECT_EQ((std::vector<int>{-1}), Ints(it, 1));
  ControlPointValueSetIterator clone(it);
  EXPECT_EQ((std::vector<int>{-2, -3}), Ints(clone, 2));
  EXPECT_EQ((std::vector<int>{-2, -3}), Ints(it, 2));
}
