/*
 * Checks FilterValueSet, which pairs an optional address set and address filter with an optional
 * value set and value filter, by walking it with iterators, counting it, checksumming it and
 * saving and restoring it. Small helpers build three addresses whose token 0 is 1, 2 and 3, a mask
 * filter over those tokens, a value filter that works from the token, and a list of values 10, 20
 * and so on. Each test configures the set with SetFilter and then SetValueFilter before it reads
 * anything.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ValueSupport.h"
#include "controlpoints/ControlPointValueSetFactory.h"
#include "controlpoints/FilterValueSet.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "message/Message.h"

using namespace hekt;
using values::Counted;
using values::Int32;
using values::Ints;

namespace {

// Only token 0 is set, so the mask and hundreds filters both see n; the other tokens keep their
// defaults.
ControlPointAddress Address(int16 n)
{
  ControlPointAddress ret;
  ret.SetToken(0, n);
  return ret;
}

ControlPointAddressSetRef Addresses123()
{
  return ControlPointAddressSetRef(new ListAddressSet(Address(1), Address(2), Address(3)));
}

// Keeps the addresses whose token 0 is in the mask (bit n for token n).
class MaskFilter : public IAddressFilter
{
public:
  explicit MaskFilter(uint32 mask) : _mask(mask) {}
  bool MatchesAddress(const ControlPointAddress &address) const override
  {
    // Keep(0xA) has bits 1 and 3 set, so of tokens 1, 2 and 3 only 1 and 3 pass.
    return ((_mask >> address.GetToken(0)) & 1) != 0;
  }

private:
  uint32 _mask;
};

// Gives 100 times the address's token 0.
class HundredsFilter : public IValueFilter
{
public:
  const ControlPointValue *GetFilteredValue(const ControlPointAddress &address, ControlPointValue &scratch) const override
  {
    // The result is written into the caller's scratch value, and the returned pointer points at
    // that scratch.
    scratch.SetValueInt32(100 * address.GetToken(0));
    return &scratch;
  }
};

AddressFilterRef Keep(uint32 mask) { return AddressFilterRef(new MaskFilter(mask)); }

// 10, 20 ... once each, then the end.
ListValueSet Values(int count)
{
  ListValueSet ret;
  for (int i = 1; i <= count; i++) ret.GetValues().AddTail(Int32(10 * i));
  ret.SetValueCount(count);
  return ret;
}

}  // namespace

TEST(FilterValueSetTest, Walks)
{
  struct Case
  {
    const char *name;
    ControlPointAddressSetRef addresses;
    AddressFilterRef addressFilter;
    ControlPointValueSetRef values;
    bool valueFilter;
    int status;
    uint32 count;
    std::vector<int> walk;  // the whole walk, up to its end (-1)
  };
  // Values pair with addresses by position: Keep(0xA) keeps the first and third addresses, so the
  // first and third values (10 and 30) come out. Once addresses are set the count follows them, so
  // values past the third still walk but the count stays 3. With nothing set, GetNumValues fails
  // with -1, yet the iterator still opens and is empty.
  const Case cases[] = {
    {"values only", nullptr, nullptr, Counted(Values(2)), false, 0, 2, {10, 20, -1}},
    {"first and third kept", Addresses123(), Keep(0xA), Counted(Values(3)), false, 0, 2, {10, 30, -1}},
    {"first kept", Addresses123(), Keep(0x2), Counted(Values(3)), false, 0, 1, {10, -1}},
    {"more values than addresses", Addresses123(), nullptr, Counted(Values(5)), false, 0, 3, {10, 20, 30, 40, 50, -1}},
    {"fewer values than addresses", Addresses123(), nullptr, Counted(Values(2)), false, 0, 3, {10, 20, -1}},
    {"value filter without values", Addresses123(), nullptr, nullptr, true, 0, 3, {100, 200, 300, -1}},
    {"value filter on kept addresses", Addresses123(), Keep(0xC), Counted(Values(3)), true, 0, 2, {200, 300, -1}},
    {"addresses without values", Addresses123(), nullptr, nullptr, false, 0, 3, {-1}},
    {"nothing set", nullptr, nullptr, nullptr, false, -1, 0, {-1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FilterValueSet set;
    set.SetFilter(c.addresses, c.addressFilter, c.values);
    if (c.valueFilter) set.SetValueFilter(ValueFilterRef(new HundredsFilter));
    uint32 count = 0;
    EXPECT_EQ(c.status, set.GetNumValues(count));
    EXPECT_EQ(c.count, count);
    ControlPointValueSetIterator it;
    ASSERT_EQ(0, set.GetIterator(it));
    // Nine entries is more than the longest walk, which is five values plus the end marker, so
    // each walk is read through to its end.
    EXPECT_EQ(c.walk, Ints(it, 9));
  }
}

TEST(FilterValueSetTest, ClonesWalkOnIndependently)
{
  FilterValueSet set;
  set.SetFilter(Addresses123(), Keep(0xE), Counted(Values(3)));
  set.SetValueFilter(ValueFilterRef(new HundredsFilter));
  ControlPointValueSetIterator it;
  ASSERT_EQ(0, set.GetIterator(it));
  EXPECT_EQ((std::vector<int>{100}), Ints(it, 1));
  // The copy starts where the iterator stands, after the first value; reading the copy to its end
  // leaves the original in place, so both give the same remaining 200 and 300.
  ControlPointValueSetIterator clone(it);
  EXPECT_EQ((std::vector<int>{200, 300, -1}), Ints(clone, 3));
  EXPECT_EQ((std::vector<int>{200, 300, -1}), Ints(it, 3));
}

TEST(FilterValueSetTest, ChecksumAndSetFilter)
{
  FilterValueSet set;
  // An empty set's checksum is the base constant alone; the same constant turns up as the
  // archive's type code in the save test below.
  EXPECT_EQ(0x63766935u, set.CalculateChecksum());
  const ControlPointAddressSetRef addresses = Addresses123();
  const ControlPointValueSetRef values = Counted(Values(3));
  set.SetFilter(addresses, Keep(0x2), values);
  set.SetValueFilter(ValueFilterRef(new HundredsFilter));
  // The filters stay out of the checksum.
  EXPECT_EQ(0x63766935u + addresses->CalculateChecksum() + values->CalculateChecksum(), set.CalculateChecksum());

  // Passing no address filter also drops the value filter set before, so the plain values come
  // back unchanged.
  set.SetFilter(addresses, nullptr, values);
  EXPECT_TRUE(set.GetValueFilter().IsNull());
  EXPECT_EQ((std::vector<int>{10, 20, 30}), Ints(set));
}

TEST(FilterValueSetTest, SavedValuesComeBackAsAPassThrough)
{
  struct Case
  {
    const char *name;
    ControlPointAddressSetRef addresses;
    AddressFilterRef addressFilter;
    std::vector<int> values;
  };
  const Case cases[] = {
    {"kept values", Addresses123(), Keep(0xA), {10, 30}},
    // The walk gives nothing though three are reported: the archive holds
    // what the walk gave.
    {"a walk shorter than its count", Addresses123(), nullptr, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FilterValueSet set;
    // An empty expected list means the set gets no value set: three addresses and no values, so
    // the walk is empty though three are counted.
    set.SetFilter(c.addresses, c.addressFilter,
                  c.values.empty() ? ControlPointValueSetRef() : Counted(Values(3)));
    morvel::Message archive;
    ASSERT_EQ(0, set.SaveToArchive(archive));
    EXPECT_EQ(0x63766935u, archive.what);
    // The default factory rebuilds the set from the archive, and the cast below relies on it being
    // a FilterValueSet; only a ListValueSet of what the walk gave comes back, with no addresses or
    // address filter.
    const ControlPointValueSetRef restored = GetDefaultValueSetFactory()->GetControlPointValueSet(archive);
    ASSERT_FALSE(restored.IsNull());
    const FilterValueSet &filter = static_cast<const FilterValueSet &>(*restored);
    EXPECT_STREQ("FilterValueSet", filter.GetClassName());
    EXPECT_TRUE(filter.GetAddresses().IsNull());
    EXPECT_TRUE(filter.GetAddressFilter().IsNull());
    ASSERT_FALSE(filter.GetValues().IsNull());
    EXPECT_STREQ("ListValueSet", filter.GetValues()->GetClassName());
    EXPECT_EQ(c.values, Ints(filter));
  }

  // Stored values come back once each, whatever list settings the bytes carry.
  ListValueSet looping = Values(2);
  looping.SetLoopIndex(0);
  looping.SetValueCount(0x7FFFFFFF);
  const std::vector<uint8> bytes = values::Flat(looping);
  FilterValueSet restored;
  ASSERT_EQ(0, restored.Unflatten(bytes.data(), static_cast<uint32>(bytes.size())));
  EXPECT_EQ((std::vector<int>{10, 20}), Ints(restored));
  // The size is a fixed 12 bytes plus the flattened size of each of the two stored values, so the
  // loop settings add nothing to it.
  EXPECT_EQ(8u + 4u + 2u * Int32(10).FlattenedSize(), restored.FlattenedSize());

  // Bad bytes leave the set as it was.
  FilterValueSet set;
  set.SetFilter(nullptr, nullptr, Counted(Values(2)));
  const uint8 bad[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 9, 0, 0, 0};
  EXPECT_EQ(-1, set.Unflatten(bad, sizeof(bad)));
  EXPECT_EQ((std::vector<int>{10, 20}), Ints(set));
}
