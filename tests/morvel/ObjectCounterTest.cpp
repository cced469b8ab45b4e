#include <gtest/gtest.h>

#include <cstring>
#include <typeinfo>

#include "util/ObjectCounter.h"

using namespace morvel;

namespace {

class Widget : public CountedObject<Widget>
{
};

class Gadget : public CountedObject<Gadget>
{
};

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
  const uint32 before = counter.GetCount();
  {
    Widget a;
    EXPECT_EQ(before + 1, counter.GetCount());
    {
      Widget b(a);
      Widget c;
      c = a;  // assignment neither adds nor removes an object
      EXPECT_EQ(before + 3, counter.GetCount());
    }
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
  EXPECT_EQ(&GetGlobalObjectForType<ObjectCounter<Gadget> >(), gadgets);
  EXPECT_EQ(0u, gadgets->GetCount());  // stays listed after its last object is gone
  if (widgets != nullptr) {
    EXPECT_NE(widgets, gadgets);
  }

  uint32 listed = 0;
  for (const ObjectCounterBase *c = ObjectCounterBase::GetFirstCounter(); c != nullptr; c = c->GetNextCounter()) {
    if (c == gadgets) listed++;
  }
  EXPECT_EQ(1u, listed);
}
