/*
 * Tests FilterAddressSet, which shows the addresses of a source set that its filter passes, or all
 * of them when no filter is set. The count is taken once per SetFilter call, so later changes in
 * the source or in the filter's answers do not reach GetSize, while walking asks the filter
 * afresh. Saving fails once the filter's answers have changed since counting. The checksum adds
 * the source's checksum to a fixed class value and ignores the filter. A restored set holds the
 * passed addresses as a list with no filter.
 */
#include <gtest/gtest.h>

#include "AddressSetTestUtil.h"
#include "controlpoints/ControlPointAddressSetFactory.h"
#include "controlpoints/FilterAddressSet.h"
#include "controlpoints/ListAddressSet.h"
#include "message/Message.h"

using namespace hekt;
using namespace hekt::test;

namespace {

typedef ControlPointAddress CPA;

// Passes addresses whose position 0 token is odd, or every address once
// told to.
class OddFilter : public IAddressFilter
{
public:
  OddFilter() : passAll(false) {}
  bool MatchesAddress(const ControlPointAddress &address) const override
  {
    return passAll || ((address.GetToken(0) % 2) != 0);
  }
  // Set after counting, to make the filter's answers change.
  bool passAll;
};

class NoneFilter : public IAddressFilter
{
public:
  bool MatchesAddress(const ControlPointAddress &) const override { return false; }
};

// Tokens 1 to 5 sit at position 0, so OddFilter passes 1, 3 and 5.
const Addresses kFive = {CPA(1), CPA(2), CPA(3), CPA(4), CPA(5)};

ControlPointAddressSetRef FiveList()
{
  return ControlPointAddressSetRef(new ListAddressSet(kFive.data(), 5));
}

}  // namespace

TEST(FilterAddressSetTest, SizeAndWalk)
{
  // A set with no source is empty, and its checksum is the class value alone.
  const FilterAddressSet fresh;
  EXPECT_EQ(0u, fresh.GetSize());
  EXPECT_EQ(Addresses(), Walk(fresh));
  EXPECT_STREQ("FilterAddressSet", fresh.GetClassName());
  EXPECT_EQ(0x63736937u, fresh.CalculateChecksum());

  struct Case { const char *name; AddressFilterRef filter; Addresses expected; CPA first, last; };
  const Case cases[] = {
    {"no filter", AddressFilterRef(), kFive, CPA(1), CPA(5)},
    {"odd tokens", AddressFilterRef(new OddFilter), {CPA(1), CPA(3), CPA(5)}, CPA(1), CPA(5)},
    {"nothing passes", AddressFilterRef(new NoneFilter), {}, CPA(), CPA()},
  };
  const ControlPointAddressSetRef source = FiveList();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FilterAddressSet set;
    set.SetFilter(source, c.filter);
    EXPECT_EQ(c.expected.size(), set.GetSize());
    EXPECT_EQ(c.expected, Walk(set));
    // When nothing passes, first and last both give a default address.
    EXPECT_EQ(c.first, set.GetFirstAddress());
    EXPECT_EQ(c.last, set.GetLastAddress());
    // Flattening writes the same bytes as a list of just the passed addresses.
    EXPECT_EQ(ListBytes(c.expected), Flat(set));
    // The filter takes no part in the checksum.
    EXPECT_EQ(0x63736937u + source->CalculateChecksum(), set.CalculateChecksum());
  }
}

TEST(FilterAddressSetTest, SizeIsCountedOnceUntilANewSource)
{
  morvel::Queue<CPA> queue;
  queue.AddTailMulti(kFive.data(), 5);
  FilterAddressSet set;
  set.SetFilter(ControlPointAddressSetRef(new ListAddressSet(queue)), AddressFilterRef());
  EXPECT_EQ(5u, set.GetSize());
  // Adding to the queue after counting leaves the size at 5; only a new SetFilter call counts
  // again.
  queue.AddTail(CPA(6));
  EXPECT_EQ(5u, set.GetSize());

  set.SetFilter(ControlPointAddressSetRef(new ListAddressSet(queue)), AddressFilterRef());
  EXPECT_EQ(6u, set.GetSize());
}

TEST(FilterAddressSetTest, FilterThatChangesItsAnswersAfterCountingCannotBeArchived)
{
  OddFilter *filter = new OddFilter;
  FilterAddressSet set;
  set.SetFilter(FiveList(), AddressFilterRef(filter));
  EXPECT_EQ(3u, set.GetSize());
  // The filter would now pass all five addresses against the three counted, so saving fails and
  // writes no address array.
  filter->passAll = true;
  morvel::Message archive;
  EXPECT_EQ(-1, set.SaveToArchive(archive));
  EXPECT_EQ(nullptr, archive.GetArray("cpas"));
}

TEST(FilterAddressSetTest, RestoresAsAListOfThePassedAddressesWithoutFilter)
{
  FilterAddressSet set;
  set.SetFilter(FiveList(), AddressFilterRef(new OddFilter));
  morvel::Message archive;
  ASSERT_EQ(0, set.SaveToArchive(archive));
  EXPECT_EQ(0x63736937u, archive.what);

  // The default factory rebuilds the set from the archive under the same class name.
  const ControlPointAddressSetRef restored = GetDefaultAddressSetFactory()->GetControlPointAddressSet(archive);
  ASSERT_FALSE(restored.IsNull());
  EXPECT_STREQ("FilterAddressSet", restored->GetClassName());
  const Addresses odd = {CPA(1), CPA(3), CPA(5)};
  EXPECT_EQ(3u, restored->GetSize());
  EXPECT_EQ(odd, Walk(*restored));
  // The restored checksum is the class value plus the checksum of a list holding the odd
  // addresses.
  EXPECT_EQ(0x63736937u + ListAddressSet(odd.data(), 3).CalculateChecksum(), restored->CalculateChecksum());
}

TEST(FilterAddressSetTest, FailedUnflattenKeepsSourceFilterAndCount)
{
  morvel::Queue<CPA> queue;
  queue.AddTailMulti(kFive.data(), 5);
  FilterAddressSet set;
  set.SetFilter(ControlPointAddressSetRef(new ListAddressSet(queue)), AddressFilterRef(new OddFilter));
  EXPECT_EQ(3u, set.GetSize());
  queue.AddTail(CPA(7));  // not counted until the set is told of a new source

  const Bytes shortList = ListBytes(2, {CPA(9)});
  // Unflatten refuses the short list and keeps the source, the filter and the counted size. The
  // walk goes through the live queue and so now also passes 7.
  EXPECT_EQ(-1, set.Unflatten(shortList.data(), shortList.size()));
  EXPECT_EQ(3u, set.GetSize());
  EXPECT_EQ((Addresses{CPA(1), CPA(3), CPA(5), CPA(7)}), Walk(set));
}

TEST(FilterAddressSetTest, CloneMidWayContinuesIndependently)
{
  FilterAddressSet set;
  set.SetFilter(FiveList(), AddressFilterRef(new OddFilter));
  ControlPointAddressSetIterator first;
  ASSERT_EQ(0, set.GetIterator(first));
  EXPECT_EQ(CPA(1), *first.GetNextAddress());
  ControlPointAddressSetIterator second;
  // Assigning an iterator mid-way copies its position; each one then walks the remaining 3 and 5
  // on its own.
  second = first;
  EXPECT_EQ((Addresses{CPA(3), CPA(5)}), Rest(first));
  EXPECT_EQ((Addresses{CPA(3), CPA(5)}), Rest(second));
}
