/*
 * Tests DoubleValueRangeMapping, which pairs index range sets with message references that may be
 * null. The cases cover its text form and a checksum that ignores the order of Put calls. They
 * also cover an equality that compares message contents and ignores entry order. Finally, they
 * unpack the keys into a sorted queue of indices or into a table that points each index at its
 * entry's reference.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RangeSetSupport.h"
#include "controlpoints/DoubleValueRangeMapping.h"

using namespace hekt;
using namespace rangesets;
using morvel::Message;
using morvel::Ref;

namespace {

// Returns a pooled message with the given what code and one int32 field; equal arguments give
// separate messages with equal contents.
Ref<Message> Msg(uint32 what, int32 value)
{
  Ref<Message> msg = morvel::GetMessageFromPool(what);
  msg->AddInt32("v", value);
  return msg;
}

std::string MsgText(const Ref<Message> &msg) { return msg->ToString(morvel::MORVEL_NO_LIMIT, 0).Cstr(); }

std::vector<int> Items(const morvel::Queue<int16> &q)
{
  std::vector<int> ret;
  for (uint32 i = 0; i < q.GetNumItems(); i++) ret.push_back(q[i]);
  return ret;
}

}  // namespace

TEST(DoubleValueRangeMappingTest, EmptyMapping)
{
  DoubleValueRangeMapping empty, other;
  EXPECT_STREQ("DoubleValueRangeMapping: []", empty.ToString().Cstr());
  EXPECT_EQ(0u, empty.CalculateChecksum());
  EXPECT_TRUE(empty == other);

  // Nothing is added, and what the queue held comes back sorted.
  morvel::Queue<int16> values;
  values.AddTail(9);
  values.AddTail(-4);
  // Unpacking an empty mapping adds nothing but still sorts the queue: 9, -4 comes back as -4, 9.
  EXPECT_EQ(0, empty.UnpackRanges(values));
  EXPECT_EQ((std::vector<int>{-4, 9}), Items(values));
  IndexValueTable table;
  EXPECT_EQ(0, empty.UnpackRanges(table));
  EXPECT_EQ(0u, table.GetNumItems());
}

TEST(DoubleValueRangeMappingTest, TextAndChecksumOfEntries)
{
  const Ref<Message> m = Msg(7, 3);
  DoubleValueRangeMapping mapping;
  mapping.Put(Set({{1, 2}}), m);
  // An empty key with a null reference is kept as an entry and prints as (*): <null>.
  mapping.Put(Set({}), Ref<Message>());
  mapping.Put(Set({{7, 7}, {9, 10}}), m);

  // Each entry opens two parentheses and closes one; keys are user-friendly.
  EXPECT_EQ("DoubleValueRangeMapping: [((2-3): " + MsgText(m) + ")((*): <null>)((8,10-11): " + MsgText(m) + ")]",
            mapping.ToString().Cstr());

  // The expected sum adds the checksum of each non-empty key and that of the message once for each
  // entry holding it. The entry with the empty key and null reference adds nothing to it.
  const uint32 keys = Set({{1, 2}}).CalculateChecksum() + Set({{7, 7}, {9, 10}}).CalculateChecksum();
  EXPECT_EQ(keys + 2 * m->CalculateChecksum(false), mapping.CalculateChecksum());

  DoubleValueRangeMapping reversed;
  reversed.Put(Set({{7, 7}, {9, 10}}), m);
  reversed.Put(Set({}), Ref<Message>());
  reversed.Put(Set({{1, 2}}), m);
  EXPECT_EQ(mapping.CalculateChecksum(), reversed.CalculateChecksum());
}

TEST(DoubleValueRangeMappingTest, EqualityComparesContentsInAnyOrder)
{
  struct Entry
  {
    IndexRangeSet key;
    Ref<Message> msg;
  };
  const Ref<Message> a = Msg(1, 10), aCopy = Msg(1, 10), b = Msg(1, 11);
  struct Case
  {
    const char *name;
    std::vector<Entry> left, right;
    bool equal;
  };
  // Entries may match in any order, and messages match by contents, as a and aCopy do. But the
  // ranges inside one key must come in the same order, and both sides must hold the same number of
  // entries.
  const Case cases[] = {
    {"equal messages, other order", {{Set({{1, 1}}), a}, {Set({{2, 3}}), b}}, {{Set({{2, 3}}), b}, {Set({{1, 1}}), aCopy}}, true},
    {"both null", {{Set({{1, 1}}), Ref<Message>()}}, {{Set({{1, 1}}), Ref<Message>()}}, true},
    {"null against a message", {{Set({{1, 1}}), Ref<Message>()}}, {{Set({{1, 1}}), a}}, false},
    {"different message contents", {{Set({{1, 1}}), a}}, {{Set({{1, 1}}), b}}, false},
    {"ranges of a key in another order", {{Set({{1, 1}, {3, 3}}), a}}, {{Set({{3, 3}, {1, 1}}), a}}, false},
    {"one entry more", {{Set({{1, 1}}), a}}, {{Set({{1, 1}}), a}, {Set({{2, 2}}), a}}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DoubleValueRangeMapping left, right;
    for (const Entry &e : c.left) left.Put(e.key, e.msg);
    for (const Entry &e : c.right) right.Put(e.key, e.msg);
    EXPECT_EQ(c.equal, left == right);
    // Both directions are checked to show that equality is symmetric.
    EXPECT_EQ(c.equal, right == left);
  }
}

TEST(DoubleValueRangeMappingTest, OverlappingKeysUnpack)
{
  const Ref<Message> first = Msg(1, 1), second = Msg(2, 2);
  DoubleValueRangeMapping mapping;
  // The first key's ranges are given high before low, and it overlaps the second key at indices 2
  // and 4.
  mapping.Put(Set({{4, 5}, {1, 2}}), first);
  mapping.Put(Set({{2, 4}}), second);

  morvel::Queue<int16> values;
  // The queue gets each index once, sorted, even though 2 and 4 lie in both keys.
  EXPECT_EQ(0, mapping.UnpackRanges(values));
  EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5}), Items(values));

  // Shared indices take the later entry's reference and keep their place.
  IndexValueTable table;
  // The table follows the order in which indices first appear: 4 and 5, then 1 and 2 from the
  // first key, then 3 from the second. Indices 2 and 4 hold second's reference.
  EXPECT_EQ(0, mapping.UnpackRanges(table));
  const std::vector<std::pair<int, const Message *> > expected = {
    {4, second.GetItemPointer()}, {5, first.GetItemPointer()}, {1, first.GetItemPointer()},
    {2, second.GetItemPointer()}, {3, second.GetItemPointer()}};
  std::vector<std::pair<int, const Message *> > got;
  for (IndexValueTableIterator it(table); it.HasCurrentEntry(); it++) {
    got.emplace_back(it.GetCurrentKey(), static_cast<const Ref<Message> *>(it.GetCurrentValue())->GetItemPointer());
  }
  EXPECT_EQ(expected, got);
}
