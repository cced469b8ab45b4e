/*
 * Tests GetAddressInfo, which maps a ControlPointAddress of up to eight 16-bit tokens to a
 * ControlPointAddressInfo record, and GetDefaultValueForCategory, which gives each value category
 * its default. Expected rows are written as Record values whose Default says whether the row's
 * default is its category's shared object, the shared unset value or a constant of the row's own,
 * and ExpectRecord compares a returned record with them field by field. The tests cover single
 * addresses, families selected by a trailing index value, patterns that must return one and the
 * same object, silent lookups, concurrent first lookups, and slot counts that
 * IndexedBlockAddressSet takes from the catalogue. The category tests then walk every category
 * from -1 to 70 and check each default's type and value.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "controlpoints/IndexedBlockAddressSet.h"
#include "message/Message.h"
#include "varnix/ControlPointAddressInfo.h"

using namespace hekt;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// Tokens are written in hex as unsigned numbers. Casting to int16 makes values from 0x8000 up
// negative, which is how the address stores them.
constexpr int16 T(morvel::uint16 token) { return static_cast<int16>(token); }

// Builds an address from up to eight tokens, leaving unused positions zero.
constexpr ControlPointAddress A(morvel::uint16 t0, morvel::uint16 t1 = 0, morvel::uint16 t2 = 0,
                                morvel::uint16 t3 = 0, morvel::uint16 t4 = 0, morvel::uint16 t5 = 0,
                                morvel::uint16 t6 = 0, morvel::uint16 t7 = 0)
{
  return ControlPointAddress(T(t0), T(t1), T(t2), T(t3), T(t4), T(t5), T(t6), T(t7));
}

// Packs four characters with the first in the top byte, so "hkw0" becomes the 32-bit code that
// GetWindowType returns.
constexpr morvel::uint32 Window(const char *code)
{
  return (static_cast<morvel::uint32>(code[0]) << 24) | (code[1] << 16) | (code[2] << 8) | code[3];
}

// Used as the isolate token of every expected record that names none of its own.
const morvel::uint16 NONE = 0x8003;

// What a record's default is: the shared default of its category, the
// shared unset value, or a constant of its own.
struct Default {
  // CATEGORY and UNSET are checked by object identity, the others by type and value. number serves
  // FLOAT, INT32 and INT64, text serves STRING, and DECK uses neither.
  enum Kind { CATEGORY, UNSET, FLOAT, INT32, INT64, STRING, DECK } kind;
  double number;
  const char *text;
};
const Default CAT = {Default::CATEGORY, 0, nullptr};
// The number is held as a double and cast to the target type in ExpectRecord, so values such as
// Int64(71000000) survive exactly.
Default Float(double f) { return {Default::FLOAT, f, nullptr}; }
Default Int32(double i) { return {Default::INT32, i, nullptr}; }
Default Int64(double i) { return {Default::INT64, i, nullptr}; }
Default String(const char *text) { return {Default::STRING, 0, text}; }

// One row's expected getter results, in the order ExpectRecord checks them.
struct Record {
  morvel::uint32 window;
  CPSetPolicy set;
  CPSynthesisPolicy syn;
  morvel::uint32 flags;
  morvel::uint16 isolate, isolate2;
  unsigned isolateIndex, numTokens;
  ValueCategory category;
  Default deflt;
};

// The record returned for addresses that match no row: zero window, set policy 3, synthesis policy
// 20, no tokens and the shared unset default.
const Record BLANK = {0, 3, 20, 0, NONE, NONE, 0, 0, 0, {Default::UNSET, 0, nullptr}};
// R1 and R2 differ only in isolate index and token count (2 and 3, then 3 and 4).
const Record R1 = {Window("hkw0"), 0, 0, 0x20, NONE, NONE, 2, 3, 3, CAT};
const Record R2 = {Window("hkw0"), 0, 0, 0x20, NONE, NONE, 3, 4, 3, CAT};
// V(k) and P(n) both expect k+1 or n+1 tokens. For P, the extra token is the prefix, so "8004
// prefix on a row of 2 tokens" expects 3. V(5) expects 6, the same count as the unprefixed row
// "8079 third".
Record V(unsigned k) { return {Window("hkw0"), 0, 7, 0, NONE, NONE, 0, k + 1, 3, CAT}; }
Record P(unsigned n) { return {Window("hkw0"), 1, 10, 0x8000, NONE, NONE, 0, n + 1, 50, CAT}; }

// Checks every getter and that the record never owns its default. It returns early for CATEGORY
// and UNSET, whose shared objects are compared by address, so the context check at the end applies
// only to a row's own constants.
void ExpectRecord(const Record &expected, const ControlPointAddressInfo &info)
{
  EXPECT_EQ(expected.window, info.GetWindowType());
  EXPECT_EQ(expected.set, info.GetSetPolicy());
  EXPECT_EQ(expected.syn, info.GetSynthesisPolicy());
  EXPECT_EQ(expected.flags, info.GetFlags());
  EXPECT_EQ(T(expected.isolate), info.GetIsolateCategory());
  EXPECT_EQ(T(expected.isolate2), info.GetIsolateCategory2());
  EXPECT_EQ(expected.isolateIndex, info.GetIsolateIndex());
  EXPECT_EQ(expected.numTokens, info.GetNumTokens());
  EXPECT_EQ(expected.category, info.GetValueCategory());
  EXPECT_FALSE(info.OwnsDefaultValue());
  // Dereferenced unchecked, so every record, blank ones included, must have a default.
  const ControlPointValue &v = *info.GetDefaultValue();
  const Default &d = expected.deflt;
  switch (d.kind) {
    case Default::CATEGORY:
      EXPECT_EQ(&GetDefaultValueForCategory(expected.category), &v);
      return;
    case Default::UNSET:
      EXPECT_EQ(&ControlPointValue::_defaultControlPointValue, &v);
      return;
    case Default::FLOAT:
      EXPECT_EQ(VALUE_TYPE_FLOAT, v.GetValueType());
      EXPECT_EQ(static_cast<float32>(d.number), v.GetValueFloat(-1.0f));
      break;
    case Default::INT32:
      EXPECT_EQ(VALUE_TYPE_INT32, v.GetValueType());
      EXPECT_EQ(static_cast<int32>(d.number), v.GetValueInt32(-1));
      break;
    case Default::INT64:
      EXPECT_EQ(VALUE_TYPE_INT64, v.GetValueType());
      EXPECT_EQ(static_cast<int64>(d.number), v.GetValueInt64(-1));
      break;
    case Default::STRING:
      EXPECT_EQ(VALUE_TYPE_STRING, v.GetValueType());
      EXPECT_STREQ(d.text, v.GetValueString().Cstr());
      break;
    // The deck default is a message with what 3 and no names that is not reference counted.
    case Default::DECK: {
      EXPECT_EQ(VALUE_TYPE_MESSAGE, v.GetValueType());
      const morvel::Message *msg = v.GetValueMessage().GetItemPointer();
      ASSERT_NE(nullptr, msg);
      EXPECT_EQ(3u, msg->what);
      EXPECT_EQ(0u, msg->GetNumNames());
      EXPECT_FALSE(v.GetValueMessage().IsRefCounting());
      break;
    }
  }
  // A row's own constant carries the default context.
  EXPECT_EQ(ValueContextInfo(), v.GetContextInfo());
}

struct Case {
  const char *name;
  ControlPointAddress address;
  Record expected;
};

}  // namespace

TEST(AddressCatalogueTest, RecordsOfAddresses)
{
  // Trailing zero tokens are absent positions. For example, "band after the address" has no fifth
  // token and gets 62.0, the value for index 0, while "band 12" lies past the ten-band table and
  // gets 20.0. "delay 15" gives 71000000, the last delay, and "delay 16" matches no row.
  const Case cases[] = {
    {"null address", A(0), BLANK},
    {"index value first", A(0x0005, 0x8009, 0x8003), BLANK},
    {"largest index value first", A(0x7FFF, 0x8027), BLANK},
    {"category token without rows", A(0x8010, 0x8009), BLANK},
    {"8004 prefix on a row of 2 tokens", A(0x8004, 0x8009, 0x8003), P(2)},
    {"8004 prefix on a row of 5 tokens", A(0x8004, 0x8009, 0x8043, 0x804E, 0x8087, 0x8050), P(5)},
    {"8004 prefix on no row", A(0x8004, 0x8009, 0x8011), BLANK},
    {"8004 prefix on a prefixable row of 6 tokens", A(0x8004, 0x802A, 0x800C, 0x8079, 0x804D), P(6)},
    {"8006 prefix on a prefixable row", A(0x8006, 0x802A, 0x800C, 0x8079, 0x804D), V(5)},
    {"8006 prefix with index values", A(0x8006, 0x802A, 0x800C, 0x807A, 0x804D, 0x0001, 0x0002), V(5)},
    {"8006 prefix on a row without the flag", A(0x8006, 0x8009, 0x8003), BLANK},
    {"8006 prefix twice", A(0x8006, 0x8006, 0x802A, 0x800C, 0x8079, 0x804D), BLANK},
    {"8006 prefix on the reserved token", A(0x8006, 0x8009, 0x8027), V(2)},
    {"8006 prefix on 8004 prefix", A(0x8006, 0x8004, 0x8009, 0x8003), BLANK},
    {"reserved token second", A(0x8009, 0x8027), R1},
    {"reserved token second after 8004", A(0x8004, 0x8027, 0x8009), R1},
    {"reserved token third", A(0x8009, 0x8010, 0x8027), R2},
    {"reserved token third after 8004", A(0x8004, 0x8009, 0x8027), R2},
    {"reserved token second and third", A(0x800E, 0x8027, 0x8027), R1},
    {"8009 8003", A(0x8009, 0x8003),
     {Window("hkw0"), 0, 0, 0x8000, NONE, NONE, 2, 2, 1, CAT}},
    {"index value 0 named", A(0x8009, 0x8010, 0x0000),
     {Window("hkw0"), 1, 0, 0x1, NONE, NONE, 2, 2, 40, CAT}},
    {"other index value not named", A(0x8009, 0x8010, 0x0001), BLANK},
    {"category 69", A(0x8009, 0x8010, 0x802E),
     {Window("hkw0"), 1, 18, 0x8000, NONE, NONE, 4, 4, 69, {Default::UNSET, 0, nullptr}}},
    {"own copy of the 8003 token", A(0x8009, 0x8043, 0x804E, 0x8087, 0x8050),
     {Window("hkw0"), 0, 0, 0x8000, NONE, NONE, 5, 5, 61, Int32(-32765)}},
    {"any index value", A(0x800E, 0x8035, 0x0005),
     {Window("hkw;"), 0, 5, 0x9000, 0x800F, NONE, 2, 3, 13, CAT}},
    {"a category token is no index value", A(0x800E, 0x8035, 0x8005), BLANK},
    {"8007 first", A(0x8007, 0x800E, 0x800B, 0x8018, 0x0001, 0x0002),
     {Window("hkw<"), 0, 0, 0x8400, 0x800E, 0x800B, 4, 6, 17, CAT}},
    {"8008 first", A(0x8008, 0x800E, 0x800B, 0x8018),
     {Window("hkw<"), 0, 0, 0x8400, 0x800E, 0x800B, 4, 6, 17, CAT}},
    {"8079 third", A(0x802A, 0x800C, 0x8079, 0x804D),
     {Window("hkw4"), 0, 0, 0x820, NONE, NONE, 3, 6, 3, CAT}},
    {"807A third", A(0x802A, 0x800C, 0x807A, 0x804D),
     {Window("hkw4"), 0, 0, 0x820, NONE, NONE, 3, 6, 3, CAT}},
    {"index value after 8042", A(0x804B, 0x8083, 0x8042, 0x0000),
     {Window("hkw0"), 0, 0, 0x8000, NONE, NONE, 3, 4, 58, CAT}},
    {"category token after 8042", A(0x804B, 0x8082, 0x8042, 0x8050),
     {Window("hkw0"), 0, 0, 0x8000, NONE, NONE, 3, 4, 58, CAT}},
    {"the excluded token", A(0x804B, 0x8083, 0x8042, 0x804D), BLANK},
    {"808F 8091", A(0x808F, 0x8091, 0x8092, 0x808D),
     {Window("hkw1"), 0, 0, 0x8000, NONE, NONE, 4, 4, 16, CAT}},
    {"deck message", A(0x8014, 0x802B, 0x806C, 0x0001, 0x0002),
     {Window("hkwK"), 0, 11, 0x8000, 0x8014, 0x802B, 3, 5, 29, {Default::DECK, 0, nullptr}}},
    {"long search path", A(0x8014, 0x806C, 0x806B),
     {Window("hkwK"), 0, 0, 0x8000, 0x8014, NONE, 3, 4, 16,
      String("/tmp/supportfiles:/mnt/zqdrives/*/zqrxaudio:~/zqrxaudio")}},
    {"short search path", A(0x8014, 0x806F, 0x806B),
     {Window("hkwK"), 0, 0, 0x8000, 0x8014, NONE, 3, 4, 16, String("/mnt/zqdrives/*/zqrxaudio")}},
    {"star", A(0x8031, 0x808C, 0x808D), {Window("hkwO"), 0, 0, 0x8000, NONE, NONE, 3, 4, 16, String("*")}},
    {"band 5", A(0x800E, 0x8022, 0x8051, 0x0001, 0x0005),
     {Window("hkwQ"), 0, 0, 0, 0x800E, NONE, 3, 5, 7, Float(2000.0)}},
    {"band 5 after a category token", A(0x800E, 0x8022, 0x8051, 0x8005, 0x0005),
     {Window("hkwQ"), 0, 0, 0, 0x800E, NONE, 3, 5, 7, Float(2000.0)}},
    {"band 12", A(0x800E, 0x8022, 0x8051, 0x0001, 0x000C),
     {Window("hkwQ"), 0, 0, 0, 0x800E, NONE, 3, 5, 7, Float(20.0)}},
    {"band after the address", A(0x800E, 0x8022, 0x8051, 0x0001),
     {Window("hkwQ"), 0, 0, 0, 0x800E, NONE, 3, 5, 7, Float(62.0)}},
    {"delay 15", A(0x8013, 0x8029, 0x804E, 0x8041, 0x0000, 0x000F),
     {Window("hkw="), 0, 0, 0, NONE, NONE, 4, 6, 22, Int64(71000000)}},
    {"delay 16", A(0x8013, 0x8029, 0x804E, 0x8041, 0x0000, 0x0010), BLANK},
    {"parameter 0", A(0x800A, 0x8024, 0x8048, 0x0003, 0x0000),
     {Window("hkw@"), 0, 0, 0, 0x800A, NONE, 3, 5, 25, Int32(0)}},
  };
  // Each failure is traced by case name.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRecord(c.expected, GetAddressInfo(c.address));
  }
  // A row's own constant, though its category's default has the same value.
  EXPECT_NE(&GetDefaultValueForCategory(61), GetAddressInfo(A(0x8009, 0x8043, 0x804E, 0x8087, 0x8050)).GetDefaultValue());
}

// Every index value of each family of rows, and the index values after it.
TEST(AddressCatalogueTest, FamiliesByIndexValue)
{
  // One value per index 0 to 9. Indexes 10 to 17 expect 20.0.
  const double bands[] = {62.0, 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0, 12000.0, 16000.0};
  const struct {
    morvel::uint16 first;
    const char *window;
  } equalizers[] = {{0x800A, "hkw5"}, {0x800B, "hkw6"}, {0x800C, "hkw7"}, {0x800E, "hkwQ"}, {0x802A, "hkwU"}};
  // One delay per index 0 to 15. Indexes 16 and 17 must give BLANK.
  const double delays[] = {3000000,  7804470,  12593420, 17351330, 22062660, 26727430, 31376670, 35979340,
                           40535440, 45013920, 49445840, 53862230, 58232040, 62555300, 66800929, 71000000};
  // Runs to 17 so each family is checked past the end of its table.
  for (morvel::uint16 n = 0; n <= 17; n++) {
    SCOPED_TRACE(n);
    const Default band = Float((n < 10) ? bands[n] : 20.0);
    for (const auto &eq : equalizers) {
      SCOPED_TRACE(eq.window);
      // The fourth token is 0x0002 here and 0x0001 in the single cases, with the same record
      // expected, so only the last token selects the default.
      ExpectRecord({Window(eq.window), 0, 0, 0, eq.first, NONE, 3, 5, 7, band},
                   GetAddressInfo(A(eq.first, 0x8022, 0x8051, 0x0002, n)));
    }
    ExpectRecord({Window("hkwV"), 0, 0, 0, 0x8013, NONE, 4, 7, 7, band},
                 GetAddressInfo(A(0x8013, 0x8028, 0x8022, 0x8051, 0x0001, 0x0003, n)));
    // The parameter family's default equals its index up to 15, then 0.
    ExpectRecord({Window("hkw@"), 0, 0, 0, 0x800A, NONE, 3, 5, 25, Int32((n < 16) ? n : 0)},
                 GetAddressInfo(A(0x800A, 0x8024, 0x8048, 0x0004, n)));
    ExpectRecord((n < 16) ? Record{Window("hkw="), 0, 0, 0, NONE, NONE, 4, 6, 22, Int64(delays[n])} : BLANK,
                 GetAddressInfo(A(0x8013, 0x8029, 0x804E, 0x8041, 0x0005, n)));
  }
}

TEST(AddressCatalogueTest, PatternsOfOneRecordShareIt)
{
  // Every address in a row must return the very object of the row's first address. The rows vary
  // the first token, add trailing tokens and repeat the reserved token.
  const ControlPointAddress groups[][4] = {
    {A(0x808F, 0x8091, 0x8092, 0x808D), A(0x808F, 0x8032, 0x8092, 0x808D), A(0x8090, 0x8091, 0x8092, 0x808D),
     A(0x8090, 0x8032, 0x8092, 0x808D, 0x0007)},
    {A(0x8007, 0x800E, 0x800B, 0x8018), A(0x8008, 0x800E, 0x800B, 0x8018), A(0x8007, 0x800E, 0x800B, 0x8018, 1, 2),
     A(0x8008, 0x800E, 0x800B, 0x8018, 0x8009)},
    {A(0x8009, 0x8027), A(0x800E, 0x8027), A(0x8004, 0x8027), A(0x8009, 0x8027, 0x8027)},
  };
  for (const auto &group : groups) {
    for (const ControlPointAddress &a : group) EXPECT_EQ(&GetAddressInfo(group[0]), &GetAddressInfo(a));
  }
  // The reserved token in third position selects a different row (R2 rather than R1), so sharing
  // does not reach across rows.
  EXPECT_NE(&GetAddressInfo(A(0x8009, 0x8027)), &GetAddressInfo(A(0x8009, 0x8010, 0x8027)));
}

TEST(AddressCatalogueTest, LookupPrintsNothing)
{
  // Any text a lookup writes to stdout would make the captured string non-empty.
  CaptureStdout();
  (void)GetAddressInfo(A(0x8013, 0x8028, 0x8022, 0x8051, 0x0001, 0x0003, 0x0004));
  (void)GetAddressInfo(A(0x8012));
  EXPECT_EQ("", GetCapturedStdout());
}

// Threads that make their first look-ups together get one object per record.
TEST(AddressCatalogueTest, FirstLookupsFromManyThreads)
{
  // Eight addresses spread over different rows, including one with a single index token.
  const ControlPointAddress addresses[] = {
    A(0x800E, 0x8022, 0x8051, 0x0001, 0x0005), A(0x8004, 0x8009, 0x8003),     A(0x8006, 0x802A, 0x800C, 0x8079, 0x804D),
    A(0x8009, 0x8027),                         A(0x8014, 0x802B, 0x806C),     A(0x0001),
    A(0x8014, 0x806C, 0x806B),                 A(0x804B, 0x8083, 0x8042, 0x0000)};
  const int numAddresses = sizeof(addresses) / sizeof(addresses[0]);
  const int numThreads = 8;
  std::vector<const ControlPointAddressInfo *> seen(numThreads * numAddresses);
  std::vector<std::thread> threads;
  for (int t = 0; t < numThreads; t++) {
    // t is captured by value so each thread keeps its own number. seen is shared, but each thread
    // writes only its own slice.
    threads.emplace_back([&, t] {
      for (int i = 0; i < numAddresses; i++) {
        // Each thread starts at another address, so that first look-ups of
        // every record meet.
        const int a = (i + t) % numAddresses;
        // seen[t * numAddresses + a] is unique per thread and address, so no two threads write the
        // same element.
        seen[t * numAddresses + a] = &GetAddressInfo(addresses[a]);
      }
    });
  }
  for (std::thread &t : threads) t.join();
  for (int a = 0; a < numAddresses; a++) {
    SCOPED_TRACE(a);
    // After the joins, each stored pointer must equal a later single-thread lookup, so all threads
    // got the same object.
    for (int t = 0; t < numThreads; t++) EXPECT_EQ(&GetAddressInfo(addresses[a]), seen[t * numAddresses + a]);
  }
}

// The indexed block set sizes a block from the catalogue unless a test
// installs its own answer.
TEST(AddressCatalogueTest, IndexedBlocksTakeTheirLengthFromTheCatalogue)
{
  IndexedBlockAddressSet block;
  // Status 0 means success. The 5 slots match the numTokens of 5 in the hkwQ band record.
  ASSERT_EQ(0, block.SetFromControlPointAddress(A(0x800E, 0x8022, 0x8051, 0x0001), true));
  EXPECT_EQ(5u, block.GetNumSlots());
  ASSERT_EQ(0, block.SetFromControlPointAddress(A(0x8009, 0x8011, 0x0001), true));
  EXPECT_EQ(3u, block.GetNumSlots());
}

// ---------------- category defaults ----------------

TEST(AddressCatalogueTest, CategoryDefaults)
{
  // The exact stdout text, "2: " prefix included, expected for categories with several defaults.
  const std::string complaint =
    "2: GetDefaultValueForCategory:  This category has multiple defaults.  Please call the appropriate custom "
    "function instead.\n";
  const ControlPointValue *generic = &ControlPointValue::_defaultControlPointValue;
  // Starts at -1 and ends at 70 to cover invalid categories on both sides of the valid range.
  for (ValueCategory c = -1; c <= 70; c++) {
    SCOPED_TRACE(c);
    CaptureStdout();
    const ControlPointValue &v = GetDefaultValueForCategory(c);
    const std::string printed = GetCapturedStdout();
    // Categories 7, 20, 21, 22 and 35 print the complaint and return the generic value. Categories
    // below 1, above 68 or from 65 to 67 return it silently.
    const bool several = (c == 7) || (c == 20) || (c == 21) || (c == 22) || (c == 35);
    const bool none = several || (c < 1) || (c > 68) || ((c >= 65) && (c <= 67));
    EXPECT_EQ(several ? complaint : "", printed);
    EXPECT_EQ(none, &v == generic);
    // A second lookup must return the same object, so defaults are not rebuilt per call.
    EXPECT_EQ(&v, &GetDefaultValueForCategory(c));
    EXPECT_EQ(ValueContextInfo(), v.GetContextInfo());
  }
}

TEST(AddressCatalogueTest, CategoryDefaultValues)
{
  struct Expected {
    ValueCategory category;
    ValueType type;
    double number;
  };
  // Numeric defaults only. The categories left out either have other types, checked below, or have
  // no default of their own.
  const Expected numbers[] = {
    {1, VALUE_TYPE_INT32, 0},      {2, VALUE_TYPE_INT32, 0},       {3, VALUE_TYPE_BOOL, 0},
    {4, VALUE_TYPE_FLOAT, 0},      {5, VALUE_TYPE_FLOAT, 1},       {6, VALUE_TYPE_FLOAT, 1},
    {8, VALUE_TYPE_FLOAT, 1},      {9, VALUE_TYPE_FLOAT, 0},       {10, VALUE_TYPE_INT32, -1},
    {11, VALUE_TYPE_FLOAT, 0},     {12, VALUE_TYPE_FLOAT, -90},    {14, VALUE_TYPE_FLOAT, 0},
    {15, VALUE_TYPE_FLOAT, 0},     {17, VALUE_TYPE_INT32, 0},      {18, VALUE_TYPE_FLOAT, 0},
    {19, VALUE_TYPE_INT64, 2000000000}, {23, VALUE_TYPE_INT32, -32765}, {24, VALUE_TYPE_INT64, 0},
    {25, VALUE_TYPE_INT32, -1},    {26, VALUE_TYPE_FLOAT, 10},     {27, VALUE_TYPE_FLOAT, 16},
    {28, VALUE_TYPE_FLOAT, 1},     {30, VALUE_TYPE_INT64, 0},      {31, VALUE_TYPE_INT32, 0},
    {32, VALUE_TYPE_FLOAT, -90},   {33, VALUE_TYPE_FLOAT, 0},      {34, VALUE_TYPE_INT32, 8},
    {36, VALUE_TYPE_INT32, 0},     {37, VALUE_TYPE_INT32, 0},      {38, VALUE_TYPE_INT32, 0},
    {39, VALUE_TYPE_INT64, 0},     {40, VALUE_TYPE_INT32, 0},      {41, VALUE_TYPE_INT32, 0},
    {42, VALUE_TYPE_INT32, 100},   {43, VALUE_TYPE_FLOAT, 0},      {44, VALUE_TYPE_FLOAT, 0},
    {46, VALUE_TYPE_INT64, 0},     {47, VALUE_TYPE_INT32, 0},      {48, VALUE_TYPE_FLOAT, 0},
    {49, VALUE_TYPE_FLOAT, 1},     {51, VALUE_TYPE_INT32, 0},      {52, VALUE_TYPE_INT64, 0},
    {53, VALUE_TYPE_FLOAT, 1},     {54, VALUE_TYPE_INT32, 0},      {55, VALUE_TYPE_INT32, 0},
    {57, VALUE_TYPE_FLOAT, 0},     {59, VALUE_TYPE_INT32, 3},      {60, VALUE_TYPE_INT32, 0},
    {61, VALUE_TYPE_INT32, -32765}, {63, VALUE_TYPE_INT32, 0},     {64, VALUE_TYPE_INT32, 0},
    {68, VALUE_TYPE_INT32, -1},
  };
  for (const Expected &e : numbers) {
    SCOPED_TRACE(e.category);
    const ControlPointValue &v = GetDefaultValueForCategory(e.category);
    EXPECT_EQ(e.type, v.GetValueType());
    switch (e.type) {
      case VALUE_TYPE_BOOL:
        EXPECT_EQ(e.number != 0, v.GetValueBool(e.number == 0));
        break;
      case VALUE_TYPE_INT32:
        EXPECT_EQ(static_cast<int32>(e.number), v.GetValueInt32(12345));
        break;
      case VALUE_TYPE_INT64:
        EXPECT_EQ(static_cast<int64>(e.number), v.GetValueInt64(12345));
        break;
      default:
        EXPECT_EQ(static_cast<float32>(e.number), v.GetValueFloat(12345.0f));
        break;
    }
  }

  // Other kinds, and categories that share a value but not an object.
  EXPECT_EQ(VALUE_TYPE_POINT, GetDefaultValueForCategory(13).GetValueType());
  EXPECT_EQ(morvel::Point(), GetDefaultValueForCategory(13).GetValuePoint());
  EXPECT_EQ(VALUE_TYPE_STRING, GetDefaultValueForCategory(16).GetValueType());
  EXPECT_EQ(VALUE_TYPE_STRING, GetDefaultValueForCategory(62).GetValueType());
  EXPECT_STREQ("", GetDefaultValueForCategory(62).GetValueString().Cstr());
  EXPECT_NE(&GetDefaultValueForCategory(16), &GetDefaultValueForCategory(62));
  EXPECT_STREQ("38400,8N1,H", GetDefaultValueForCategory(58).GetValueString().Cstr());
  EXPECT_EQ(VALUE_TYPE_NONE, GetDefaultValueForCategory(29).GetValueType());
  // Category 29 has type NONE yet is its own object, not the generic default.
  EXPECT_NE(&ControlPointValue::_defaultControlPointValue, &GetDefaultValueForCategory(29));
  EXPECT_EQ(VALUE_TYPE_ADDRESS, GetDefaultValueForCategory(56).GetValueType());
  EXPECT_EQ(ControlPointAddress(), GetDefaultValueForCategory(56).GetValueAddress());
  EXPECT_EQ(VALUE_TYPE_CONFIG, GetDefaultValueForCategory(45).GetValueType());
  EXPECT_TRUE(GetDefaultValueForCategory(45).GetValueConfig().IsNull());
  EXPECT_EQ(VALUE_TYPE_MESSAGE, GetDefaultValueForCategory(50).GetValueType());
  EXPECT_TRUE(GetDefaultValueForCategory(50).GetValueMessage().IsNull());
  // Categories 1 and 2 both default to INT32 0 but must still be separate objects.
  EXPECT_NE(&GetDefaultValueForCategory(1), &GetDefaultValueForCategory(2));
}
