/*
 * Tests the helpers that pack a table of database objects into one message and back, attach and
 * read a singular or plural description, and replace last-generated-ID tokens in command text.
 * MakeDBObjectMessage stores each object's archive under drg_obj and its key under drg_key.
 * ParseDBObjectMessage pairs those two lists back into a key-to-archive table. Token expansion is
 * checked against ReferenceExpand, a literal step-by-step version, on hand-picked texts, on one
 * very long text and on many random ones.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "automation/DBObjectMessage.h"
#include "automation/HektTrajectory.h"
#include "automation/HektZoneMap.h"
#include "varnix/VarnixIOPoint.h"

using namespace hekt;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

std::string Str(const morvel::String &s) { return s.Cstr(); }

// Three objects of three classes under the keys 5, 2 and 9, in that order.
void FillTable(DBObjectTable &table)
{
  HektZoneNode *node = new HektZoneNode();
  node->SetName("n");
  HektTrajectoryNode *point = new HektTrajectoryNode();
  point->SetDuration(12);
  VarnixIOPoint *io = new VarnixIOPoint();
  io->SetChannelName("Stage.Input-3");
  ASSERT_EQ(0, table.Put(5, morvel::Ref<HektDBObject>(node)));
  ASSERT_EQ(0, table.Put(2, morvel::Ref<HektDBObject>(point)));
  ASSERT_EQ(0, table.Put(9, morvel::Ref<HektDBObject>(io)));
}

morvel::Ref<HektDBObject> NewObjectOfType(uint32 typeCode)
{
  // Makes an empty object of the class the code names, so an archive can be restored into it. Any
  // code other than the two checked gives a VarnixIOPoint.
  if (typeCode == HektZoneNode::TYPE_CODE) return morvel::Ref<HektDBObject>(new HektZoneNode());
  if (typeCode == HektTrajectoryNode::TYPE_CODE) return morvel::Ref<HektDBObject>(new HektTrajectoryNode());
  return morvel::Ref<HektDBObject>(new VarnixIOPoint());
}

// The expansion as a literal sequence of steps: find the first token,
// replace every occurrence of it, start again.
int ReferenceExpand(std::string &text, const std::map<std::string, unsigned> &ids, bool inCommandBatch)
{
  for (;;) {
    const size_t p = text.find("%lgid=");
    // A token needs at least one type character and a closing %. If the text ends within one
    // character of %lgid=, expansion stops with status 0.
    if ((p == std::string::npos) || (text.size() <= p + 7)) return 0;
    // The closing % is searched for from p + 7, so the type has at least one character, and that
    // character may itself be %.
    const size_t q = text.find('%', p + 7);
    if (q == std::string::npos) return 0;
    // This line is reached only after a complete token is found, so outside a batch a text without
    // tokens still returns 0.
    if (!inCommandBatch) return -1;
    std::string type = text.substr(p + 6, q - p - 6);
    // Tokens spell / as _, so the type is mapped back before the lookup.
    for (char &c : type)
      if (c == '_') c = '/';
    const auto found = ids.find(type);
    // An unknown type ends the whole expansion, leaving any later tokens of known types untouched.
    if (found == ids.end()) return 0;
    const std::string token = text.substr(p, q - p + 1), value = std::to_string(found->second);
    std::string out;
    size_t from = 0;
    // Replaces every non-overlapping occurrence of the exact token from left to right. The outer
    // loop then rescans the new text from its start.
    for (size_t at; (at = text.find(token, from)) != std::string::npos; from = at + token.size())
      out += text.substr(from, at - from) + value;
    text = out + text.substr(from);
    inCommandBatch = true;
  }
}

GeneratedIDTable ToTable(const std::map<std::string, unsigned> &ids)
{
  GeneratedIDTable table;
  for (const auto &entry : ids) table.Put(entry.first.c_str(), entry.second);
  return table;
}

}  // namespace

TEST(DBObjectMessageTest, ObjectsRoundTrip)
{
  DBObjectTable objects;
  FillTable(objects);
  const morvel::Ref<morvel::Message> message = MakeDBObjectMessage(objects);
  ASSERT_FALSE(message.IsNull());
  // The message's what code matches the VarnixIOPoint, the object put last.
  EXPECT_EQ(VarnixIOPoint::TYPE_CODE, message->what);
  // Two names, drg_obj and drg_key, each holding one entry per object.
  EXPECT_EQ(2u, message->GetNumNames());
  EXPECT_EQ(3u, message->GetNumValuesInName("drg_obj", morvel::MORVEL_MESSAGE_TYPE));

  DBObjectArchiveTable archives;
  ASSERT_EQ(0, ParseDBObjectMessage(*message, archives));
  ASSERT_EQ(3u, archives.GetNumItems());
  // Archives come back in the order the objects were put, 5 first and 9 last, not sorted by key.
  EXPECT_EQ(5, *archives.GetFirstKey());
  EXPECT_EQ(9, *archives.GetLastKey());
  for (TableIterator<int32, morvel::Ref<HektDBObject> > it(objects); it.HasCurrentEntry(); it++) {
    SCOPED_TRACE(it.GetCurrentKey());
    morvel::Ref<morvel::Message> archive;
    ASSERT_EQ(0, archives.Get(it.GetCurrentKey(), archive));
    const HektDBObject &original = *it.GetCurrentValue();
    EXPECT_EQ(original.TypeCode(), archive->what);
    const morvel::Ref<HektDBObject> restored = NewObjectOfType(original.TypeCode());
    ASSERT_EQ(0, restored->SetFromArchive(*archive));
    EXPECT_TRUE(restored->IsEqualTo(original));
  }

  // The table's archives are the message's own sub-messages.
  morvel::Ref<morvel::Message> first;
  ASSERT_EQ(0, message->FindMessage("drg_obj", 0, first));
  // The parsed table holds the message's own sub-messages, so both point to the same object.
  EXPECT_EQ(first.GetItemPointer(), archives.GetFirstValue()->GetItemPointer());

  // Neither an empty table nor a table holding a null object gives a message.
  EXPECT_TRUE(MakeDBObjectMessage(DBObjectTable()).IsNull());
  objects.Put(3, morvel::Ref<HektDBObject>());
  EXPECT_TRUE(MakeDBObjectMessage(objects).IsNull());
}

TEST(DBObjectMessageTest, MissingKeyStopsTheParse)
{
  morvel::Message message;
  // Three archives but only two keys, so the third archive has no key to pair with.
  for (int32 i = 0; i < 3; i++) {
    ASSERT_EQ(0, message.AddArchiveMessage("drg_obj", HektTrajectory()));
    if (i < 2) {
      ASSERT_EQ(0, message.AddInt32("drg_key", 10 + i));
    }
  }
  DBObjectArchiveTable archives;
  archives.Put(10, morvel::Ref<morvel::Message>(new morvel::Message(1)));
  archives.Put(99, morvel::Ref<morvel::Message>(new morvel::Message(2)));
  // The parse returns -1 at the unpaired archive after storing the two paired ones. Entries
  // already in the table, such as 99, stay.
  EXPECT_EQ(-1, ParseDBObjectMessage(message, archives));
  ASSERT_EQ(3u, archives.GetNumItems());
  EXPECT_EQ(HektTrajectory::TYPE_CODE, (*archives.Get(10))->what);  // replaced, still first
  EXPECT_EQ(10, *archives.GetFirstKey());
  EXPECT_TRUE(archives.HasKey(11));
  EXPECT_TRUE(archives.HasKey(99));

  // A message without objects parses to nothing.
  DBObjectArchiveTable empty;
  EXPECT_EQ(0, ParseDBObjectMessage(morvel::Message(), empty));
  EXPECT_EQ(0u, empty.GetNumItems());
}

TEST(DBObjectMessageTest, Descriptions)
{
  struct Case { uint32 numObjects; const char *description; };
  // Zero and two objects take the plural and one takes the singular. The count is the number of
  // drg_obj values, whatever their type.
  const Case cases[] = {{0, "maps"}, {1, "map"}, {2, "maps"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.numObjects);
    morvel::Message message;
    for (uint32 i = 0; i < c.numObjects; i++) message.AddInt32("drg_obj", int32(i));
    ASSERT_EQ(0, AddDBObjectDescription(message, "map", "maps"));
    morvel::String description;
    ASSERT_EQ(0, ParseDBObjectDescription(message, description));
    EXPECT_EQ(c.description, Str(description));
  }
  morvel::String description = "old";
  // A missing drg_desc cannot be read. A drg_desc of the wrong type makes both reading and adding
  // fail. The output string keeps its old text throughout.
  EXPECT_EQ(-1, ParseDBObjectDescription(morvel::Message(), description));
  morvel::Message wrongType;
  wrongType.AddInt32("drg_desc", 1);
  EXPECT_EQ(-1, ParseDBObjectDescription(wrongType, description));
  EXPECT_EQ(-1, AddDBObjectDescription(wrongType, "map", "maps"));
  EXPECT_EQ("old", Str(description));
}

TEST(DBObjectMessageTest, GeneratedIDTokens)
{
  // Slashes in the type become underscores between %lgid= and the closing %.
  EXPECT_EQ("%lgid=maps_nodes%", Str(GetLastGeneratedIDTokenForType("maps/nodes")));
  EXPECT_EQ("^TBD^", Str(GetCreateObjectMagicIDToken()));
  // The magic token is one shared object, returned by reference.
  EXPECT_EQ(&GetCreateObjectMagicIDToken(), &GetCreateObjectMagicIDToken());

  const GeneratedIDTable ids = ToTable({{"maps/nodes", 17}, {"maps", 4}});
  struct Case { const char *text; int status; const char *expanded; };
  // In the fourth row, maps is replaced everywhere on the first pass. The scan then meets the
  // unknown traj and stops, so maps_nodes after it stays. Unclosed tokens are left as written.
  const Case cases[] = {
    {"set %lgid=maps_nodes% to %lgid=maps_nodes%", 0, "set 17 to 17"},
    {"%lgid=maps% %lgid=maps_nodes% %lgid=maps%", 0, "4 17 4"},
    {"%lgid=traj% %lgid=maps%", 0, "%lgid=traj% %lgid=maps%"},
    {"%lgid=maps% %lgid=traj% %lgid=maps_nodes% %lgid=maps%", 0, "4 %lgid=traj% %lgid=maps_nodes% 4"},
    {"open %lgid=m", 0, "open %lgid=m"},
    {"open %lgid=maps", 0, "open %lgid=maps"},
    {"plain", 0, "plain"},
    {"", 0, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    morvel::String text = c.text;
    EXPECT_EQ(c.status, ExpandLastGeneratedIDTokens(text, ids, true));
    EXPECT_EQ(c.expanded, Str(text));
  }

  // Outside a command batch only a text with a token is refused.
  morvel::String text = "go %lgid=maps%";
  CaptureStdout();
  EXPECT_EQ(-1, ExpandLastGeneratedIDTokens(text, ids, false));
  EXPECT_EQ("1: ExpandLastGeneratedIDTokens:  Tried to expand [go %lgid=maps%] outside of a command batch!\n",
            GetCapturedStdout());
  EXPECT_EQ("go %lgid=maps%", Str(text));
  text = "go %lgid=maps";
  CaptureStdout();
  EXPECT_EQ(0, ExpandLastGeneratedIDTokens(text, ids, false));
  EXPECT_EQ("", GetCapturedStdout());
}

TEST(DBObjectMessageTest, ManyDistinctTokens)
{
  // One hundred thousand different known types, each with its token appearing once, so every token
  // must be replaced.
  const uint32 count = 100000;
  GeneratedIDTable ids;
  std::string text, expected;
  for (uint32 i = 0; i < count; i++) {
    const std::string type = "t/" + std::to_string(i);
    ASSERT_EQ(0, ids.Put(type.c_str(), i * 3));
    text += "x" + Str(GetLastGeneratedIDTokenForType(type.c_str()));
    expected += "x" + std::to_string(i * 3);
  }
  morvel::String expanded = text.c_str();
  ASSERT_EQ(0, ExpandLastGeneratedIDTokens(expanded, ids, true));
  EXPECT_EQ(expected, Str(expanded));
}

// Tokens that share '%' marks, or whose type names hold parts of other
// tokens, expand as the step-by-step definition does.
TEST(DBObjectMessageTest, ExpansionMatchesStepByStep)
{
  // Some type names contain %lgid= or %, so tokens overlap, and a replacement can create new
  // tokens or break others.
  const std::map<std::string, unsigned> ids = {{"a", 7}, {"b/c", 42}, {"x", 0}, {"%lgid=a", 5}, {"%", 9}, {"a%lgid=", 3}};
  const GeneratedIDTable table = ToTable(ids);
  const char *const pieces[] = {"%lgid=a%", "%lgid=b_c%", "%lgid=q%", "%lgid=", "%", "lgid=", "a", "b/c", "x", "1"};
  // A fixed seed makes the random texts the same on every run.
  std::mt19937 random(56);
  for (uint32 round = 0; round < 20000; round++) {
    std::string text;
    const uint32 numPieces = 1 + random() % 8;
    for (uint32 i = 0; i < numPieces; i++) text += pieces[random() % (sizeof(pieces) / sizeof(pieces[0]))];
    std::string expected = text;
    // The step-by-step reference decides both the expected status and the expected final text.
    const int expectedStatus = ReferenceExpand(expected, ids, true);
    morvel::String expanded = text.c_str();
    ASSERT_EQ(expectedStatus, ExpandLastGeneratedIDTokens(expanded, table, true)) << text;
    ASSERT_EQ(expected, Str(expanded)) << text;
  }
}
