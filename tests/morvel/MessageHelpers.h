// Type codes, flattenable test objects and flattened bytes for the message
// archive's tests.
#ifndef ORBEL_TESTS_MESSAGEHELPERS_H
#define ORBEL_TESTS_MESSAGEHELPERS_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "message/Message.h"

// The four characters as a type code, the first one most significant.
inline morvel::uint32 Code(const char *text)
{
  morvel::uint32 code = 0;
  for (int i = 0; i < 4; i++) code = (code << 8) | static_cast<morvel::uint8>(text[i]);
  return code;
}

// A flattenable object of any type code, flattening to its four value bytes.
class Word : public morvel::FlatCountable
{
public:
  explicit Word(morvel::uint32 code, morvel::uint32 v = 0) : typeCode(code), value(v) {}
  bool IsFixedSize() const override { return true; }
  morvel::uint32 TypeCode() const override { return typeCode; }
  morvel::uint32 FlattenedSize() const override { return 4; }
  void Flatten(morvel::uint8 *buffer) const override { memcpy(buffer, &value, 4); }
  int Unflatten(const morvel::uint8 *bytes, morvel::uint32 size) override
  {
    if (size != 4) return -1;
    memcpy(&value, bytes, 4);
    return 0;
  }
  morvel::uint32 typeCode;
  morvel::uint32 value;
};

// The names of the message's fields of that type, in the iterator's order.
inline std::vector<std::string> FieldNames(const morvel::Message &msg, morvel::uint32 typeCode = morvel::MORVEL_ANY_TYPE,
                                           morvel::uint32 flags = 0)
{
  std::vector<std::string> ret;
  for (morvel::MessageFieldNameIterator it = msg.GetFieldNameIterator(typeCode, flags); it.HasData(); it++) {
    ret.push_back(it.GetFieldName().Cstr());
  }
  return ret;
}

// The message's flattened bytes; a failure when Flatten() writes past
// FlattenedSize().
inline std::vector<morvel::uint8> FlattenedBytes(const morvel::Message &msg)
{
  std::vector<morvel::uint8> ret(msg.FlattenedSize() + 8, 0xEE);
  msg.Flatten(ret.data());
  for (size_t i = ret.size() - 8; i < ret.size(); i++) EXPECT_EQ(0xEE, ret[i]) << "written past FlattenedSize()";
  ret.resize(ret.size() - 8);
  return ret;
}

#endif
