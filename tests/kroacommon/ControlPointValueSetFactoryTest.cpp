/*
 * Checks the factory that turns a type code, or an archived message, into a pooled control point
 * value set. It covers which codes the factory builds, which it refuses, and when it makes a pool.
 * An archive's what field picks the class, and the set is then restored from the archive's fields.
 * The ValueSupport helpers flatten a set to bytes and walk it to ints, so a restored set can be
 * compared with the one it came from. The last test shows that ControlPointValue unflattening
 * draws its lists from the default factory's list pool.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ValueSupport.h"
#include "controlpoints/ControlPointValueSetFactory.h"
#include "controlpoints/ListValueSet.h"
#include "controlpoints/MultiValueSet.h"
#include "controlpoints/SingleValueSet.h"
#include "message/Message.h"
#include "util/ObjectPool.h"

using namespace hekt;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;
using values::Flat;
using values::Int32;
using values::Ints;

namespace {

// Counts the unused ListValueSet objects in the factory's list pool. It returns 0 when the factory
// has no pool for that code or the pool is of another type, so a missing pool and an empty one
// look the same.
uint32 IdleLists(const ControlPointValueSetFactory &factory)
{
  const morvel::ObjectPool<ListValueSet, 4096> *pool =
    dynamic_cast<const morvel::ObjectPool<ListValueSet, 4096> *>(factory.GetPool(ListValueSet::TYPE_CODE));
  return (pool != nullptr) ? pool->GetNumIdleObjects() : 0;
}

}  // namespace

TEST(ControlPointValueSetFactoryTest, EachCodeAlone)
{
  // One row per type code: the class the factory should hand back (or null for none), the ints the
  // new set walks to, and the exact text it should log to stdout.
  struct Case
  {
    uint32 code;
    const char *className;  // null: no set
    std::vector<int> walk;
    std::string log;
  };
  // Seven consecutive codes. The second and sixth are known but give no set, yet they still get a
  // pool. Only the last is unknown, so only it logs and leaves no pool. The log prints the code in
  // decimal.
  const Case cases[] = {
    {0x63766931, "ListValueSet", {}, ""},
    {0x63766932, nullptr, {}, ""},
    {0x63766933, "MultiValueSet", {}, ""},
    {0x63766934, "SingleValueSet", {0}, ""},
    {0x63766935, "FilterValueSet", {}, ""},
    {0x63766936, nullptr, {}, ""},
    {0x63766937, nullptr, {}, "2: GetControlPointValueSet():  Unknown type code 1668704567\n"},
  };
  // One factory serves every row, so pools made for earlier codes stay and add up to the count
  // checked at the end.
  ControlPointValueSetFactory factory;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.code);
    // Stdout is captured around this lookup only, so the expected log is exactly what this one
    // call printed.
    CaptureStdout();
    const ControlPointValueSetRef set = factory.GetControlPointValueSet(c.code);
    EXPECT_EQ(c.log, GetCapturedStdout());
    // A pool is made for every code the factory knows, even when the set is refused.
    EXPECT_EQ(c.log.empty(), factory.GetPool(c.code) != nullptr);
    if (c.className == nullptr) {
      EXPECT_TRUE(set.IsNull());
      continue;
    }
    ASSERT_FALSE(set.IsNull());
    EXPECT_STREQ(c.className, set->GetClassName());
    EXPECT_EQ(c.code, set->TypeCode());
    // Of the freshly built sets, only the SingleValueSet walks to anything, a single 0.
    EXPECT_EQ(c.walk, Ints(*set));
  }
  // Six pools: one for each code that logged nothing, and none for the unknown code.
  EXPECT_EQ(6u, factory.GetNumPools());
}

TEST(ControlPointValueSetFactoryTest, RefusedArchivesSendTheSetBack)
{
  ControlPointValueSetFactory factory;
  // Two lists are taken so the pool has handed out distinct objects. The first is then released,
  // which should leave its slot idle.
  ControlPointValueSetRef first = factory.GetControlPointValueSet(ListValueSet::TYPE_CODE);
  const ControlPointValueSetRef second = factory.GetControlPointValueSet(ListValueSet::TYPE_CODE);
  ASSERT_FALSE(second.IsNull());
  EXPECT_NE(first, second);
  first.Reset();
  // The idle count after that release is the baseline that the refused archive must leave
  // unchanged.
  const uint32 idle = IdleLists(factory);

  // The archive names the list class but holds a message under cpvs rather than bytes, so
  // restoring from it fails.
  morvel::Message notBytes(ListValueSet::TYPE_CODE);
  ASSERT_EQ(0, notBytes.AddMessage("cpvs", morvel::Ref<morvel::Message>(new morvel::Message(1))));
  EXPECT_TRUE(factory.GetControlPointValueSet(notBytes).IsNull());
  // The set taken from the pool for the failed restore went back to it, so the idle count matches
  // the baseline.
  EXPECT_EQ(idle, IdleLists(factory));
  // The refused archive made no pool beyond the list pool.
  EXPECT_EQ(1u, factory.GetNumPools());
}

TEST(ControlPointValueSetFactoryTest, ArchivesComeBackAsTheirClass)
{
  // A multi set holding a single set and a list set, so the multi's archive nests the archives of
  // both subsets.
  MultiValueSet multi;
  ASSERT_EQ(0, multi.GetSubsets().AddTail(ControlPointValueSetRef(new SingleValueSet(Int32(7), 2))));
  ASSERT_EQ(0, multi.GetSubsets().AddTail(ControlPointValueSetRef(new ListValueSet(Int32(1), Int32(2)))));
  const IControlPointValueSet *sets[] = {&multi, multi.GetSubsets()[0].GetItemPointer(),
                                         multi.GetSubsets()[1].GetItemPointer()};
  for (const IControlPointValueSet *set : sets) {
    SCOPED_TRACE(set->GetClassName());
    morvel::Message archive;
    ASSERT_EQ(0, set->SaveToArchive(archive));
    // The default factory picks the class from the archive's what code, then restores the
    // contents.
    const ControlPointValueSetRef restored = GetDefaultValueSetFactory()->GetControlPointValueSet(archive);
    ASSERT_FALSE(restored.IsNull());
    EXPECT_STREQ(set->GetClassName(), restored->GetClassName());
    // Both the flattened bytes and the walked ints must match, so the contents survive as well as
    // the class.
    EXPECT_EQ(Flat(*set), Flat(*restored));
    EXPECT_EQ(Ints(*set), Ints(*restored));
  }
}

TEST(ControlPointValueSetFactoryTest, ValueListsComeFromTheDefaultFactory)
{
  ControlPointValue value;
  value.SetValueVList(morvel::Ref<ListValueSet>(new ListValueSet(Int32(1), Int32(2))));
  const std::vector<uint8> bytes = Flat(value);
  ControlPointValue restored;
  ASSERT_EQ(0, restored.Unflatten(bytes.data(), static_cast<uint32>(bytes.size())));
  const ListValueSet *list = restored.GetValueVList().GetItemPointer();
  ASSERT_NE(nullptr, list);
  EXPECT_EQ((std::vector<int>{1, 2}), Ints(*list));
  // The list rebuilt during unflattening belongs to the default factory's list pool, which its
  // manager pointer shows.
  EXPECT_EQ(GetDefaultValueSetFactory()->GetPool(ListValueSet::TYPE_CODE), list->GetManager());
}
