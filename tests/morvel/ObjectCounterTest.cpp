/*
 * Checks the per-type live-object counters that classes deriving from CountedObject feed, using
 * two empty classes, Widget and Gadget. Counters are reached four ways: the global list walked
 * with GetFirstCounter and GetNextCounter, GetGlobalObjectForType, the table filled by
 * GetCountedObjectInfo, and the report printed by PrintCountedObjectInfo. Each test creates a
 * Gadget in a short scope before looking for its counter, and Widget's counter is treated as
 * possibly absent from the list.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <typeinfo>

#include "util/Hashtable.h"
#include "util/ObjectCounter.h"

using namespace morvel;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

class Widget : public CountedObject<Widget>
{
};

class Gadget : public CountedObject<Gadget>
{
};

// Walks the global counter list and compares names by content with strcmp, so equal names match
// even when stored at different addresses. Returns null when no listed counter carries the name.
const ObjectCounterBase *FindCounter(const char *typeName)
{
  for (const ObjectCounterBase *c = ObjectCounterBase::GetFirstCounter(); c != nullptr; c = c->GetNextCounter()) {
    if (strcmp(c->GetCounterTypeName(), typeName) == 0) return c;
  }
  return nullptr;
}

}  // namespace

TEST(ObjectCounterTest, CountsLiveObjectsIncludingCopies)
{
  const ObjectCounterBase &counter = GetGlobalObjectForType<ObjectCounter<Widget> >();
  // The baseline is read first, so the checks below hold whatever count earlier code left behind.
  const uint32 before = counter.GetCount();
  {
    Widget a;
    EXPECT_EQ(before + 1, counter.GetCount());
    {
      // A copy-constructed object counts as a new one, so a, b and c together give before + 3.
      Widget b(a);
      Widget c;
      c = a;  // assignment neither adds nor removes an object
      EXPECT_EQ(before + 3, counter.GetCount());
    }
    // Leaving the inner scope destroys b and c, which takes the count back down by two.
    EXPECT_EQ(before + 1, counter.GetCount());
  }
  EXPECT_EQ(before, counter.GetCount());
}

TEST(ObjectCounterTest, EachCountedClassHasOneListedCounterNamedByRunTimeType)
{
  { Gadget g; }
  const ObjectCounterBase *widgets = FindCounter(typeid(Widget).name());
  const ObjectCounterBase *gadgets = FindCounter(typeid(Gadget).name());
  ASSERT_NE(nullptr, gadgets);
  // The listed counter is the very object that GetGlobalObjectForType returns for the type.
  EXPECT_EQ(&GetGlobalObjectForType<ObjectCounter<Gadget> >(), gadgets);
  EXPECT_EQ(0u, gadgets->GetCount());  // stays listed after its last object is gone
  // Widget's counter is compared only when it is listed; when both are listed they must be
  // distinct objects.
  if (widgets != nullptr) {
    EXPECT_NE(widgets, gadgets);
  }

  // Gadgets have been created in several scopes, yet the walk must meet Gadget's counter exactly
  // once.
  uint32 listed = 0;
  for (const ObjectCounterBase *c = ObjectCounterBase::GetFirstCounter(); c != nullptr; c = c->GetNextCounter()) {
    if (c == gadgets) listed++;
  }
  EXPECT_EQ(1u, listed);
}

TEST(ObjectCounterTest, CountedObjectInfoHoldsEveryCounter)
{
  Widget w1;
  Widget w2;
  { Gadget g; }
  Hashtable<const char *, uint32, PODHashFunctor<const char *> > info;
  info.Put(typeid(Widget).name(), 999);  // a name already there takes the new count
  // Afterwards the table holds one entry per listed counter. So the item count equals the length
  // of the list, which shows that the 999 entry was replaced rather than added a second time.
  ASSERT_EQ(0, GetCountedObjectInfo(info));
  uint32 numCounters = 0;
  for (const ObjectCounterBase *c = ObjectCounterBase::GetFirstCounter(); c != nullptr; c = c->GetNextCounter()) {
    numCounters++;
  }
  EXPECT_EQ(numCounters, info.GetNumItems());
  // w1 and w2 are still alive. The Gadget is already destroyed but still has an entry, with count
  // 0.
  EXPECT_EQ(2u, *info.Get(typeid(Widget).name()));
  EXPECT_EQ(0u, *info.Get(typeid(Gadget).name()));
}

TEST(ObjectCounterTest, PrintCountedObjectInfoListsCountersByName)
{
  Widget w;
  { Gadget g; }
  const std::string gadget = typeid(Gadget).name();
  const std::string widget = typeid(Widget).name();
  char heading[80];
  // The expected report assumes exactly two counters, Widget and Gadget, ordered by type name,
  // each line giving the live count right-aligned in six columns before the name.
  snprintf(heading, sizeof(heading), "Counted Object Info report follows: (%u types counted)\n", 2u);
  char gadgetLine[200];
  snprintf(gadgetLine, sizeof(gadgetLine), "   %6u %s\n", 0u, gadget.c_str());
  char widgetLine[200];
  snprintf(widgetLine, sizeof(widgetLine), "   %6u %s\n", 1u, widget.c_str());
  const std::string expected =
    std::string(heading) + ((gadget < widget) ? std::string(gadgetLine) + widgetLine : std::string(widgetLine) + gadgetLine);

  CaptureStdout();
  PrintCountedObjectInfo();
  EXPECT_EQ(expected, GetCapturedStdout());
}
