/*
 * Tests the argument and configuration reader and writer: one-line arguments, argv arrays and
 * multi-line text with begin/end sections, parsed into a Message or a Queue<String> and written
 * back. Each table-driven test turns its result into a single string with the local Describe
 * helpers, so one expected string covers field names, order, value counts and nesting at once.
 * SCOPED_TRACE labels each case, so a failure names its input. The round-trip test feeds the
 * writer's output straight back into the reader. The last tests cover host:port arguments, port
 * fields and yes/no words.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "util/MiscUtilityFunctions.h"

using namespace morvel;

namespace {

// A message as text: string fields as key=[value,...], sections as
// name{...}{...}, in field order; fields of other types as name:other.
std::string Describe(const Message &msg)
{
  std::string text;
  // Fields are visited in the message's own field order, and GetInfo supplies each field's type
  // and item count. For example, a field "a" holding "1" and "2" gives "a=[1,2]", and a section
  // holding b=1 gives "sub{b=[1]}".
  for (MessageFieldNameIterator it(msg); it.HasData(); it++) {
    const String &name = it.GetFieldName();
    uint32 typeCode = 0, numItems = 0;
    msg.GetInfo(name, &typeCode, &numItems);
    // The separator goes only before the second and later fields, so an empty message describes as
    // "".
    if (!text.empty()) text += ' ';
    text += name.Cstr();
    if (typeCode == MORVEL_STRING_TYPE) {
      text += "=[";
      for (uint32 i = 0; i < numItems; i++) {
        const char *value = nullptr;
        msg.FindString(name, i, value);
        // The comma goes only between items, so a single empty value prints as name=[].
        text += std::string(i ? "," : "") + value;
      }
      text += "]";
    } else if (typeCode == MORVEL_MESSAGE_TYPE) {
      for (uint32 i = 0; i < numItems; i++) {
        Ref<Message> section;
        msg.FindMessage(name, i, section);
        // Sections are described recursively, each item in its own braces, so two sections named s
        // print as s{a=[1]}{b=[2]}.
        text += "{" + Describe(*section) + "}";
      }
    } else {
      // Fields that are neither strings nor messages show only their name, so tests can check that
      // such a field survived without reading its value.
      text += ":other";
    }
  }
  return text;
}

// A queue as text: each item in brackets.
std::string Describe(const Queue<String> &queue)
{
  std::string text;
  // The brackets keep empty items visible: a queue of "a" and "" prints as "[a] []".
  for (uint32 i = 0; i < queue.GetNumItems(); i++) text += std::string(i ? " " : "") + "[" + queue[i].Cstr() + "]";
  return text;
}

// A file holding the text, positioned at its start.
FILE *FileOf(const std::string &text)
{
  // The file is rewound after writing so the reader starts at the first byte. The caller must
  // fclose it.
  FILE *file = tmpfile();
  fwrite(text.data(), 1, text.size(), file);
  rewind(file);
  return file;
}

// Fields are added in list order, and a repeated name appends another item to the same string
// field.
Message MessageOfStrings(std::initializer_list<std::pair<const char *, const char *>> fields)
{
  Message msg;
  for (const auto &field : fields) msg.AddString(field.first, field.second);
  return msg;
}

}  // namespace

TEST(ArgumentParsingTest, ArgumentLines)
{
  // Each line is parsed twice: into a Message (checked against fields) and into a Queue<String>
  // (checked against items), with the given case sensitivity.
  struct Case { const char *line; bool caseSensitive; const char *fields; const char *items; };
  const Case cases[] = {
    {"Foo=Bar", false, "foo=[Bar]", "[Foo=Bar]"},
    {"Foo=Bar", true, "Foo=[Bar]", "[Foo=Bar]"},
    {"Foo", false, "Foo=[]", "[Foo]"},  // only keys written with "=" are lower-cased
    {"key=value", false, "key=[value]", "[key=value]"},
    {"key = value", false, "key=[value]", "[key=value]"},
    {"key =value", false, "key=[value]", "[key=value]"},
    {"key= value", false, "key=[value]", "[key=value]"},
    {"Key =", false, "Key=[]", "[Key]"},
    {"Key=", false, "key=[]", "[Key=]"},
    {"a = = b", false, "a=[=] b=[]", "[a==] [b]"},
    {"name=\"a b\"", false, "name=[a b]", "[name=a b]"},
    {"k=\" a \"", false, "k=[a]", "[k= a]"},  // quoted spaces at the ends of a value are trimmed
    {"k=\"a\tb\"", false, "k=[a] b=[]", "[k=a] [b]"},  // a tab splits even inside quotes
    {"k=\"a b", false, "k=[a b]", "[k=a b]"},  // an open quote runs to the end
    {"x=\\\"hi\\\"", false, "x=[\"hi\"]", "[x=\\\"hi\\\"]"},
    {"x=\\\\\"a b", false, "x=[\\\"a] b=[]", "[x=\\\\\"a] [b]"},  // two backslashes: the quote is still escaped
    {"x=1 # note", false, "x=[1]", "[x=1]"},
    {"x=\\#1", false, "x=[\\]", "[x=\\]"},
    {"x=\"a#b\"", false, "x=[a#b]", "[x=a#b]"},
    {"x=a\x01" "b", false, "x=[a b]", "[x=a b]"},
    {"=5", false, "", "[=5]"},
    {"a=1 a=2", false, "a=[1,2]", "[a=1] [a=2]"},
    {"  \t ", false, "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    Message msg;
    Queue<String> queue;
    // Both overloads return 0 for every line in the table, even "=5", which adds no field to the
    // message.
    EXPECT_EQ(0, ParseArgs(c.line, msg, c.caseSensitive));
    EXPECT_EQ(0, ParseArgs(c.line, queue, c.caseSensitive));
    EXPECT_EQ(c.fields, Describe(msg));
    EXPECT_EQ(c.items, Describe(queue));
  }
}

TEST(ArgumentParsingTest, SingleArgumentsAndArgv)
{
  Message msg;
  // ParseArg takes the whole string as one argument. Spaces around it and around "=" are dropped,
  // but the space inside the value "a b" is kept. The empty argument adds nothing to the message.
  EXPECT_EQ(0, ParseArg("  Key = a b ", msg));
  EXPECT_EQ(0, ParseArg("", msg));
  EXPECT_EQ("key=[a b]", Describe(msg));
  Queue<String> queue;
  EXPECT_EQ(0, ParseArg("  Key = a b ", queue));
  EXPECT_EQ(0, ParseArg("", queue));
  // In the queue, the same argument stays one item with only its outer spaces trimmed, and the
  // empty argument still adds an empty item.
  EXPECT_EQ("[Key = a b] []", Describe(queue));

  // Each element is one whole argument, argv[0] included; null counts as "".
  char arg0[] = "/usr/bin/tool", arg1[] = "Foo=Bar", arg2[] = " x = \"1\" ", arg4[] = "a b";
  // The null element at index 3 becomes an empty queue item. "a b" is one element, so it becomes
  // the single key "a b" instead of being split at the space.
  char *argv[] = {arg0, arg1, arg2, nullptr, arg4};
  Message fromArgv;
  Queue<String> queueFromArgv;
  EXPECT_EQ(0, ParseArgs(5, argv, fromArgv));
  EXPECT_EQ(0, ParseArgs(5, argv, queueFromArgv));
  // A quoted argv element keeps its quote characters: x's value is "\"1\"", not 1.
  EXPECT_EQ("/usr/bin/tool=[] foo=[Bar] x=[\"1\"] a b=[]", Describe(fromArgv));
  EXPECT_EQ("[/usr/bin/tool] [Foo=Bar] [x = \"1\"] [] [a b]", Describe(queueFromArgv));

  Message none;
  EXPECT_EQ(0, ParseArgs(0, argv, none));
  // A count of zero or below parses nothing and still returns 0.
  EXPECT_EQ(0, ParseArgs(-1, argv, none));
  EXPECT_EQ("", Describe(none));
}

TEST(ArgumentParsingTest, NamesOfAnotherTypeAreReplaced)
{
  Message msg;
  msg.AddInt32("a", 1);
  msg.AddInt32("sub", 2);
  msg.AddInt32("keep", 3);
  EXPECT_EQ(0, ParseArgs("a=x", msg));
  EXPECT_EQ(0, ParseFile(String("begin sub\nb=1\nend"), msg));
  // The int32 fields "a" and "sub" are replaced by a string field and a section. In field order
  // they now come after the untouched "keep".
  EXPECT_EQ("keep:other a=[x] sub{b=[1]}", Describe(msg));
  // A bare "sub" argument then replaces the section with an empty string field.
  EXPECT_EQ(0, ParseArgs("sub", msg));
  EXPECT_EQ("keep:other a=[x] sub=[]", Describe(msg));
}

// Each text read both from a string and from a file.
TEST(ArgumentParsingTest, ConfigurationText)
{
  struct Case { const char *text; bool caseSensitive; const char *fields; };
  const Case cases[] = {
    {"a=1\nbegin Sub\n  b=2\nend\nc=3", false, "a=[1] sub{b=[2]} c=[3]"},
    {"a=1\r\nbegin Sub\r\n  b=2\r\nend\r\nc=3\r\n", true, "a=[1] Sub{b=[2]} c=[3]"},
    {"BEGIN x\ny=1\nEND\nz=2", false, "x{y=[1]} z=[2]"},
    {"BEGIN x\ny=1\nEND\nz=2", true, "BEGIN=[] x=[] y=[1] END=[] z=[2]"},
    {"begin\tname\nk=v", false, "begin=[] name=[] k=[v]"},
    {"begin\nk=v\nend", false, "{k=[v]}"},
    {"begin Outer # note\nbegin inner\nk=v\nend # done\nend\nz=1", false, "outer{inner{k=[v]}} z=[1]"},
    {"begin s\na=1\nend\nbegin s\nb=2\nend", false, "s{a=[1]}{b=[2]}"},
    {"begin s\nk=v", false, "s{k=[v]}"},  // the end of input closes the section
    {"a=1\nend\nb=2", false, "a=[1]"},    // a top-level "end" stops reading
    {"end = 5\nbegin = x\nend=6 # not a marker", false, "end=[5,6] begin=[x]"},
    {"# only a comment\n\n\nk=v", false, "k=[v]"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    Message fromText;
    // The same text is parsed from a String here and from a temporary FILE below, and both must
    // give the same fields.
    EXPECT_EQ(0, ParseFile(String(c.text), fromText, c.caseSensitive));
    EXPECT_EQ(c.fields, Describe(fromText));

    FILE *file = FileOf(c.text);
    Message fromFile;
    EXPECT_EQ(0, ParseFile(file, fromFile, c.caseSensitive));
    fclose(file);
    EXPECT_EQ(c.fields, Describe(fromFile));
  }
}

TEST(ArgumentParsingTest, ConfigurationTextAsQueue)
{
  // No sections: every line is an argument line.
  Queue<String> queue;
  // In the queue form, "begin Sub" splits into two items, the spaces around "=" are dropped, and
  // escaped quotes keep their backslashes.
  EXPECT_EQ(0, ParseFile(String("a=1\nbegin Sub\n  b = \\\"2\\\"\nend\nc=3"), queue));
  EXPECT_EQ("[a=1] [begin] [Sub] [b=\\\"2\\\"] [end] [c=3]", Describe(queue));
}

TEST(ArgumentParsingTest, EmptyInputsLongLinesAndDeepSections)
{
  Message msg;
  Queue<String> queue;
  // An empty string, or one holding only line breaks, returns -1, as does a null FILE. An empty
  // file returns 0 and adds nothing.
  EXPECT_EQ(-1, ParseFile(String(""), msg));
  EXPECT_EQ(-1, ParseFile(String("\r\n\n"), msg));
  EXPECT_EQ(-1, ParseFile(String(""), queue));
  EXPECT_EQ(-1, ParseFile(static_cast<FILE *>(nullptr), msg));
  FILE *empty = FileOf("");
  EXPECT_EQ(0, ParseFile(empty, msg));
  fclose(empty);
  EXPECT_EQ("", Describe(msg));

  // A line is read whole, however long.
  const std::string longValue(5000, 'v');
  // A 5000-character line must be read whole, and the following line must still be read as its own
  // argument.
  FILE *file = FileOf("k=" + longValue + "\nnext\n");
  EXPECT_EQ(0, ParseFile(file, msg));
  fclose(file);
  EXPECT_EQ("k=[" + longValue + "] next=[]", Describe(msg));

  // Sections nest 256 deep; one more is refused rather than exhausting the stack.
  std::string deepest;
  // 256 "begin s" lines give the deepest depth that is accepted. A 257th makes the parse return
  // -1.
  for (int i = 0; i < 256; i++) deepest += "begin s\n";
  Message deep;
  EXPECT_EQ(0, ParseFile(String((deepest + "k=v").c_str()), deep));
  Message tooDeep;
  EXPECT_EQ(-1, ParseFile(String((deepest + "begin s\nk=v").c_str()), tooDeep));
}

TEST(ArgumentWritingTest, ArgumentLines)
{
  Message msg = MessageOfStrings({{"s", "a b"}, {"t", ""}});
  // A value containing a space is quoted, and an empty value is written as the bare key.
  EXPECT_STREQ("s=\"a b\" t", UnparseArgs(msg).Cstr());

  msg = MessageOfStrings({{"q", "say \"hi\""}, {"h", "a#b"}, {"q", "x"}, {"e", "a="}});
  msg.AddInt32("n", 1);  // only string fields are written
  // Items of one field are written together, so both q values come before h even though h was
  // added between them. The inner quotes are escaped, "a#b" is quoted, and "a=" is left bare.
  EXPECT_STREQ("q=\"say \\\"hi\\\"\" q=x h=\"a#b\" e=a=", UnparseArgs(msg).Cstr());
}

// The queue form writes a line for display and commands: every item as it
// is, escaped, quoted only for a space, and nothing refused.
TEST(ArgumentWritingTest, QueueLines)
{
  struct Case {
    const char *name;
    std::initializer_list<const char *> items;
    uint32 first, afterLast;
    const char *line;
  };
  // first and afterLast pick the half-open range [first, afterLast). An afterLast past the count
  // stops at the last item, and a first past the count gives "". An empty item adds only its
  // separator, except at the very start.
  const Case cases[] = {
    {"a space quotes", {"a b", "c"}, 0, MORVEL_NO_LIMIT, "\"a b\" c"},
    {"quotes escaped", {"say \"hi\"", "a\"b"}, 0, MORVEL_NO_LIMIT, "\"say \\\"hi\\\"\" a\\\"b"},
    {"\"#\" and \"=\" as they are", {"x#y", "k=", "v", "=w"}, 0, MORVEL_NO_LIMIT, "x#y k= v =w"},
    {"empty first item", {"", "x"}, 0, MORVEL_NO_LIMIT, "x"},
    {"empty middle item", {"a", "", "b"}, 0, MORVEL_NO_LIMIT, "a  b"},
    {"empty last item", {"a", ""}, 0, MORVEL_NO_LIMIT, "a "},
    {"only empty items", {"", ""}, 0, MORVEL_NO_LIMIT, ""},
    {"tab", {"a\tb", "c"}, 0, MORVEL_NO_LIMIT, "a\tb c"},
    {"line feed and carriage return", {"a\nb", "c\rd"}, 0, MORVEL_NO_LIMIT, "a\nb c\rd"},
    {"spaces at the ends", {" a", "b "}, 0, MORVEL_NO_LIMIT, "\" a\" \"b \""},
    {"final backslash", {"a b\\"}, 0, MORVEL_NO_LIMIT, "\"a b\\\""},
    {"a range", {"a", "b c", "d", "e"}, 1, 3, "\"b c\" d"},
    {"a range past the count", {"a", "b c", "d"}, 1, 99, "\"b c\" d"},
    {"a first index past the count", {"a", "b"}, 5, MORVEL_NO_LIMIT, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Queue<String> queue;
    for (const char *item : c.items) queue.AddTail(item);
    EXPECT_STREQ(c.line, UnparseArgs(queue, c.first, c.afterLast).Cstr());
  }
}

TEST(ArgumentWritingTest, ConfigurationText)
{
  // GetMessageFromPool(0) supplies the Ref<Message> that AddMessage takes, here nested two levels
  // deep.
  Ref<Message> deeper = GetMessageFromPool(0);
  deeper->AddString("z", "3");
  Ref<Message> sub = GetMessageFromPool(0);
  sub->AddString("y", "2");
  sub->AddMessage("deeper", deeper);
  Message msg = MessageOfStrings({{"x", "1"}, {"flag", ""}});
  msg.AddMessage("sub", sub);
  msg.AddInt32("skipped", 1);
  msg.AddString("x", "a b");
  // String fields are grouped by name in first-added order, so both x lines come before flag. Each
  // section level is indented three spaces, and the int32 field is left out.
  const char expected[] = "x=1\nx=\"a b\"\nflag\nbegin sub\n   y=2\n   begin deeper\n      z=3\n   end\nend\n";
  EXPECT_STREQ(expected, UnparseFile(msg).Cstr());

  FILE *file = tmpfile();
  ASSERT_EQ(0, UnparseFile(msg, file));
  rewind(file);
  char read[256] = {};
  // The buffer starts zeroed and is larger than the expected text, so the bytes read form a string
  // for EXPECT_STREQ, and the count shows nothing extra was written.
  EXPECT_EQ(sizeof(expected) - 1, fread(read, 1, sizeof(read), file));
  fclose(file);
  EXPECT_STREQ(expected, read);

  // A null FILE returns -1.
  EXPECT_EQ(-1, UnparseFile(msg, nullptr));
}

// Text that the reader would take back differently is never written.
TEST(ArgumentWritingTest, RefusesWhatCannotBeReadBack)
{
  struct Case { const char *name; const char *key; const char *value; };
  const Case argumentCases[] = {
    {"empty key", "", "v"},         {"space in key", "a b", "v"},    {"\"=\" in key", "a=b", "v"},
    {"quote in key", "a\"b", "v"},  {"\"#\" in key", "a#b", "v"},    {"tab in value", "k", "a\tb"},
    {"line break in value", "k", "a\nb"}, {"space first", "k", " a"}, {"space last", "k", "a "},
    {"final backslash in quotes", "k", "a b\\"},
  };
  for (const Case &c : argumentCases) {
    SCOPED_TRACE(c.name);
    // A valid "first" field comes before the bad one, so the empty result shows that one
    // unreadable field blanks the whole output, not just its own part.
    const Message msg = MessageOfStrings({{"first", "1"}, {c.key, c.value}});
    EXPECT_STREQ("", UnparseArgs(msg).Cstr());
    EXPECT_STREQ("", UnparseFile(msg).Cstr());
  }
  // A value ending with "=" would take the next argument; alone on its line it is fine.
  const Message joins = MessageOfStrings({{"k", "a="}, {"j", "b"}});
  // On one line, "k=a=" followed by " j=b" would read back differently, so the line form writes
  // nothing, while the file form writes each field on its own line.
  EXPECT_STREQ("", UnparseArgs(joins).Cstr());
  EXPECT_STREQ("k=a=\nj=b\n", UnparseFile(joins).Cstr());

  // Lines and names that would read back as section markers or cut.
  for (const char *key : {"begin", "END"}) {
    SCOPED_TRACE(key);
    // A bare "begin" or "END" line would read back as a section marker, so nothing is written.
    // Given a value, the key is written normally.
    EXPECT_STREQ("", UnparseFile(MessageOfStrings({{key, ""}})).Cstr());
    EXPECT_STREQ((std::string(key) + "=x\n").c_str(), UnparseFile(MessageOfStrings({{key, "x"}})).Cstr());
  }
  // These section names contain or start with characters the reader treats specially. The string
  // form returns "" and the FILE form returns -1.
  for (const char *name : {"a#b", "a\nb", " a", "=a"}) {
    SCOPED_TRACE(name);
    Message msg;
    msg.AddMessage(name, GetMessageFromPool(0));
    EXPECT_STREQ("", UnparseFile(msg).Cstr());
    FILE *file = tmpfile();
    EXPECT_EQ(-1, UnparseFile(msg, file));
    fclose(file);
  }
}

TEST(ArgumentWritingTest, WrittenTextReadsBackEqual)
{
  Message msg;
  // The values focus on backslashes, quotes, "=" and "#". The text is parsed back
  // case-sensitively, so "Mixed" keeps its capital.
  for (const char *value : {"plain", "a b", "say \"hi\"", "\\", "x\\", "a \\\"", "=x", "#", "a=b", "\"", "q\\\"q"}) {
    msg.AddString("k", value);
  }
  msg.AddString("Mixed", "");
  Ref<Message> sub = GetMessageFromPool(0);
  sub->AddString("inner", "a # b");
  msg.AddMessage("Section Name", sub);

  Message fromFile;
  ASSERT_EQ(0, ParseFile(UnparseFile(msg), fromFile, true));
  EXPECT_EQ(Describe(msg), Describe(fromFile));

  // The section is removed first, because UnparseArgs writes only string fields and the comparison
  // would otherwise differ.
  msg.RemoveName("Section Name");
  Message fromLine;
  ASSERT_EQ(0, ParseArgs(UnparseArgs(msg), fromLine, true));
  EXPECT_EQ(Describe(msg), Describe(fromLine));
}

TEST(ArgumentParsingTest, HostsAndPorts)
{
  // From these cases, host is set from the text even when the call returns -1, while port changes
  // only when a valid port 1 to 65535 is read. For example, "[::1]x:99" yields ::1 and 99, and
  // "host:65537" with the port optional returns 0 with port still 7.
  struct Case { const char *arg; bool portRequired; int result; const char *host; uint16 port; };
  const Case cases[] = {
    {"[::1]:5000", true, 0, "::1", 5000},   {"[::1]x:99", true, 0, "::1", 99},
    {"[::1]", true, -1, "::1", 7},          {"[::1]", false, 0, "::1", 7},
    {"host:80", true, 0, "host", 80},       {"host:65535", true, 0, "host", 65535},
    {"fe80::1", true, -1, "fe80::1", 7},    {"fe80::1", false, 0, "fe80::1", 7},
    {"host", true, -1, "host", 7},          {"host", false, 0, "host", 7},
    {"host:abc", true, -1, "host", 7},      {"host:abc", false, 0, "host", 7},
    {"host:0", true, -1, "host", 7},        {"host:0", false, 0, "host", 7},
    {"host:70000", true, -1, "host", 7},    {"host:65537", false, 0, "host", 7},
    {"host:80abc", true, -1, "host", 7},    {"host:", true, -1, "host", 7},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.arg) + (c.portRequired ? " required" : " optional"));
    String host("before");
    uint16 port = 7;
    EXPECT_EQ(c.result, ParseConnectArg(c.arg, host, port, c.portRequired));
    EXPECT_STREQ(c.host, host.Cstr());
    EXPECT_EQ(c.port, port);
  }

  const Message args = MessageOfStrings({{"connect", "a:1"}, {"connect", "b:2"}, {"port", "80"}, {"port", "0"},
                                         {"port", "65536"}, {"port", "65537"}, {"port", "80abc"}, {"port", "-1"},
                                         {"port", ""}, {"port", "65535"}});
  String host;
  uint16 port = 7;
  // The last argument picks which "connect" item to use. Index 1 is "b:2", and index 2 is past the
  // two items, so that call returns -1.
  EXPECT_EQ(0, ParseConnectArg(args, "connect", host, port, true, 1));
  EXPECT_STREQ("b", host.Cstr());
  EXPECT_EQ(2, port);
  EXPECT_EQ(-1, ParseConnectArg(args, "connect", host, port, false, 2));
  EXPECT_EQ(-1, ParseConnectArg(args, "missing", host, port));

  // The eight port items are tried by index. "80" and "65535" succeed; 0, out-of-range, trailing
  // text, negative and empty values fail and leave port unchanged. Index 8 is past the end and
  // returns -1.
  const int portResults[] = {0, -1, -1, -1, -1, -1, -1, 0, -1};
  const uint16 portValues[] = {80, 80, 80, 80, 80, 80, 80, 65535, 65535};
  port = 7;
  for (uint32 i = 0; i < 9; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(portResults[i], ParsePortArg(args, "port", port, i));
    EXPECT_EQ(portValues[i], port);
  }
  EXPECT_EQ(-1, ParsePortArg(args, "missing", port));
}

TEST(ArgumentParsingTest, YesAndNoWords)
{
  // Letter case and surrounding whitespace are ignored, so "  YES " and "\tNo\n" are recognised.
  // An unknown word or the empty string returns the given default.
  for (const char *word : {"on", "enable", "enabled", "true", "t", "y", "yes", "1", "  YES ", "True"}) {
    EXPECT_TRUE(ParseBool(word, false)) << word;
  }
  for (const char *word : {"off", "disable", "disabled", "false", "f", "n", "no", "0", "\tNo\n"}) {
    EXPECT_FALSE(ParseBool(word, true)) << word;
  }
  EXPECT_TRUE(ParseBool("maybe", true));
  EXPECT_FALSE(ParseBool("", false));
  EXPECT_TRUE(ParseBool("", true));
}
