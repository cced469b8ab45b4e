#ifndef TESTS_KROACOMMON_NORMALIZERTESTSUPPORT_H
#define TESTS_KROACOMMON_NORMALIZERTESTSUPPORT_H

// Value makers, archive helpers and a failing single-object allocation for
// the normalizer tests. Include it in the one source file of a test program.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <new>
#include <string>
#include <vector>

#include "controlpoints/ControlPointValue.h"
#include "controlpoints/ListValueSet.h"
#include "controlpoints/ValueOf.h"
#include "message/Message.h"
#include "util/ByteBuffer.h"
#include "util/Cloneable.h"

namespace normalizer_test {

using hekt::ControlPointValue;

inline ControlPointValue F(float f) { return hekt::FloatValue(f); }
inline ControlPointValue I(int32_t i) { return hekt::Int32Value(i); }
inline ControlPointValue L(int64_t i) { return hekt::Int64Value(i); }
inline ControlPointValue B(bool b) { return hekt::BoolValue(b); }
inline ControlPointValue S(const char *s)
{
  ControlPointValue v;
  v.SetValueString(s);
  return v;
}
inline ControlPointValue Unset() { return ControlPointValue(); }

// A float result near want (NaN matches NaN); any other result fails.
inline void ExpectFloatNear(const ControlPointValue &got, float want, float tolerance)
{
  ASSERT_EQ(hekt::VALUE_TYPE_FLOAT, got.GetValueType()) << got.ToString().Cstr();
  const float f = got.GetValueFloat(0.0f);
  if (std::isnan(want)) {
    EXPECT_TRUE(std::isnan(f)) << f;
  } else if (tolerance == 0.0f) {
    EXPECT_FLOAT_EQ(want, f);
  } else {
    EXPECT_NEAR(want, f, tolerance);
  }
}

// The archive as it comes back from its flattened bytes, as a file would give it.
inline morvel::Message Reread(const morvel::Message &archive)
{
  std::vector<uint8_t> bytes(archive.FlattenedSize());
  archive.Flatten(bytes.data());
  morvel::Message copy;
  EXPECT_EQ(0, copy.Unflatten(bytes.data(), static_cast<uint32_t>(bytes.size())));
  return copy;
}

// The field names in the archive's order.
inline std::vector<std::string> FieldNames(const morvel::Message &archive)
{
  std::vector<std::string> names;
  for (morvel::MessageFieldNameIterator it(archive); it.HasData(); it++) names.push_back(it.GetFieldName().Cstr());
  return names;
}

// Adds a value list field as the normalizers write one.
inline void AddValueList(morvel::Message &archive, const char *name, const std::vector<ControlPointValue> &values)
{
  hekt::ListValueSet *list = new hekt::ListValueSet;
  for (const ControlPointValue &v : values) list->GetValues().AddTail(v);
  ASSERT_EQ(0, archive.AddFlat(name, morvel::Ref<morvel::FlatCountable>(list)));
}

// The items of a value list field written by a normalizer.
inline std::vector<ControlPointValue> ValueList(const morvel::Message &archive, const char *name, uint32_t index = 0)
{
  std::vector<ControlPointValue> values;
  EXPECT_LT(index, archive.GetNumValuesInName(name, 0x63766931));
  morvel::Ref<morvel::FlatCountable> item;
  if (archive.FindFlat(name, index, item) != 0) return values;
  const hekt::ListValueSet *list = dynamic_cast<const hekt::ListValueSet *>(item.GetItemPointer());
  if (list == nullptr) return values;
  for (uint32_t i = 0; i < list->GetValues().GetNumItems(); i++) values.push_back(list->GetValues()[i]);
  return values;
}

// While set, single-object allocations without exceptions fail.
inline bool &FailNothrowNew()
{
  static bool fail = false;
  return fail;
}

// What Clone() prints when its allocation fails; the clone must be null.
inline std::string CloneOutOfMemoryReport(const morvel::Cloneable &source)
{
  testing::internal::CaptureStdout();
  FailNothrowNew() = true;
  const morvel::Cloneable *clone = source.Clone();
  FailNothrowNew() = false;
  EXPECT_EQ(nullptr, clone);
  return testing::internal::GetCapturedStdout();
}

}  // namespace normalizer_test

void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
  if (normalizer_test::FailNothrowNew()) return nullptr;
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}

#endif
