#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>

#include "util/NetworkUtilityFunctions.h"

using namespace morvel;

namespace {

std::string Text(const String &s) { return std::string(s.Cstr(), s.Length()); }

const uint64 kMapped = 0x0000FFFF00000000ULL;
const ip_address kFe80_1_at4(1, 0xFE80000000000000ULL, 4);

}  // namespace

// ---------------------------------------------------------------------------
// Addresses and their text forms

TEST(NetworkUtilityFunctionsTest, TextToAddress)
{
  struct Case
  {
    const char *text;
    ip_address expected;
    bool isAddress;
  };
  const Case cases[] = {
    {"1.2.3.4", ip_address(0x01020304), true},
    {"192.168.1.10", ip_address(0xC0A8010A), true},
    {"001.002.003.004", ip_address(0x01020304), true},
    {"255.255.255.255", broadcastIP_IPv4, true},
    {"0.0.0.0", invalidIP, true},  // an address whose value is the no-address value
    {"1.2.3.0004", invalidIP, false},
    {"256.1.1.1", invalidIP, false},
    {"1.2.3", invalidIP, false},
    {"1..2.3", invalidIP, false},
    {"1.2.3.", invalidIP, false},
    {".1.2.3", invalidIP, false},
    {"1.2.3.4.5", invalidIP, false},
    {"1.2.3.4:80", invalidIP, false},
    {" 1.2.3.4", invalidIP, false},
    {"", invalidIP, false},
    {"localhost", invalidIP, false},
    {"[::1]", invalidIP, false},
    {"::", invalidIP, true},
    {"::1", localhostIP, true},
    {"ff02::1", broadcastIP, true},
    {"::ffff:10.0.0.1", ip_address(kMapped | 0x0A000001), true},
    {"fe80::1@4", kFe80_1_at4, true},
    {"fe80::1@", ip_address(1, 0xFE80000000000000ULL, 0), true},
    {"fe80::1@x", ip_address(1, 0xFE80000000000000ULL, 0), true},
    {"10.0.0.1@4", ip_address(0x0A000001), true},  // IPv4 text has no interface index
    {"nohost@4", invalidIP, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_TRUE(c.expected == Inet_AtoN(c.text));
    EXPECT_EQ(c.isAddress, IsIPAddress(c.text));
  }
}

TEST(NetworkUtilityFunctionsTest, AddressToText)
{
  struct Case
  {
    const char *name;
    ip_address address;
    bool preferIPv4;
    const char *expected;
  };
  const Case cases[] = {
    {"no address", invalidIP, false, "::"},
    {"no address, IPv4 preferred", invalidIP, true, "::"},
    {"broadcast", broadcastIP_IPv4, true, "255.255.255.255"},
    {"plain IPv4", ip_address(0xC0A8010A, 0, 3), true, "192.168.1.10"},  // index not written
    {"mapped IPv4", ip_address(kMapped | 0x01020304), true, "1.2.3.4"},
    {"loopback", localhostIP, true, "::1"},
    {"loopback with index stays IPv6", ip_address(1, 0, 5), true, "::1@5"},
    {"scoped", kFe80_1_at4, true, "fe80::1@4"},
    {"multicast", broadcastIP, false, "ff02::1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, Text(Inet_NtoA(c.address, c.preferIPv4)));
  }
}

TEST(NetworkUtilityFunctionsTest, TextFormsReadBack)
{
  const ip_address addresses[] = {
    invalidIP,        localhostIP, broadcastIP, ip_address(0xC0A8010A), ip_address(kMapped | 0x7F000001),
    kFe80_1_at4,      ip_address(1, 0, 5), ip_address(0x123456789ABCDEF0ULL, 0x20010DB800000000ULL, 4294967295u),
    broadcastIP_IPv4,
  };
  for (const ip_address &a : addresses) {
    const String text = Inet_NtoA(a, false);
    SCOPED_TRACE(text.Cstr());
    EXPECT_TRUE(a == Inet_AtoN(text.Cstr()));
    // Under the IPv4 preference an IPv4 address comes back plain and without index.
    const ip_address preferred = Inet_AtoN(Inet_NtoA(a, true).Cstr());
    if (IsIPv4Address(a) && IsValidAddress(a)) {
      EXPECT_TRUE(ip_address(a.GetLowBits() & 0xFFFFFFFF) == preferred);
    } else {
      EXPECT_TRUE(a == preferred);
    }
  }
}

TEST(NetworkUtilityFunctionsTest, BufferFormNeverWritesPastItsSize)
{
  char buf[MORVEL_INET_NTOA_BUFFER_SIZE + 8];
  const ip_address longest(0xFFFFFFFFFFFFFFFFULL, 0xFFFFFFFFFFFFFFFFULL, 4294967295u);
  Inet_NtoA(longest, buf, MORVEL_INET_NTOA_BUFFER_SIZE, false);
  EXPECT_STREQ("ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff@4294967295", buf);

  struct Case
  {
    ip_address address;
    bool preferIPv4;
    uint32 size;
    const char *expected;
  };
  const Case cases[] = {
    {kFe80_1_at4, false, 6, "fe80:"},
    {kFe80_1_at4, false, 9, "fe80::1@"},
    {ip_address(0xC0A8010A), true, 4, "192"},
    {localhostIP, false, 1, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.expected);
    memset(buf, 'X', sizeof(buf));
    Inet_NtoA(c.address, buf, c.size, c.preferIPv4);
    EXPECT_STREQ(c.expected, buf);
    for (size_t i = c.size; i < sizeof(buf); i++) ASSERT_EQ('X', buf[i]) << "byte " << i;
  }

  memset(buf, 'X', sizeof(buf));
  Inet_NtoA(localhostIP, buf, 0, false);
  EXPECT_EQ('X', buf[0]);
}

TEST(NetworkUtilityFunctionsTest, AddressTests)
{
  struct Case
  {
    const char *name;
    ip_address address;
    bool isIPv4;
    bool isValid;
    bool isLoopback;
  };
  const Case cases[] = {
    {"no address", invalidIP, false, false, false},
    {"no address with an index", ip_address(0, 0, 3), true, false, false},
    {"::1", localhostIP, false, true, true},
    {"::1 with an index", ip_address(1, 0, 5), false, true, true},
    {"127.0.0.1 with an index", ip_address(0x7F000001, 0, 2), true, true, true},
    {"::ffff:127.0.0.1", ip_address(kMapped | 0x7F000001), true, true, false},
    {"fe80::1 with an index", ip_address(1, 0xFE80000000000000ULL, 7), false, true, true},
    {"fe80::2", ip_address(2, 0xFE80000000000000ULL), false, true, false},
    {"ff02::1", broadcastIP, false, true, false},
    {"1.2.3.4", ip_address(0x01020304), true, true, false},
    {"::1:0:0:1", ip_address(0x0000000100000001ULL), false, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.isIPv4, IsIPv4Address(c.address));
    EXPECT_EQ(c.isValid, IsValidAddress(c.address));
    EXPECT_EQ(c.isLoopback, IsStandardLoopbackDeviceAddress(c.address));
  }
  EXPECT_TRUE(localhostIP != ip_address(1, 0, 5));
}

TEST(NetworkUtilityFunctionsTest, ConnectStringAndHostName)
{
  EXPECT_EQ("[::1]:9999", Text(GetConnectString("::1", 9999)));
  EXPECT_EQ("[myhost]:80", Text(GetConnectString("myhost", 80)));
  EXPECT_EQ("[1.2.3.4]:0", Text(GetConnectString("1.2.3.4", 0)));

  char expected[512] = "";
  ASSERT_EQ(0, gethostname(expected, sizeof(expected) - 1));
  EXPECT_EQ(std::string(expected), Text(GetLocalHostName()));
}

// ---------------------------------------------------------------------------
// Address and port

TEST(NetworkUtilityFunctionsTest, AddressAndPortFromText)
{
  struct Case
  {
    const char *text;
    ip_address address;
    uint16 port;
  };
  const Case cases[] = {
    {"[::1]:2960", localhostIP, 2960},
    {"[::1]", localhostIP, 5},
    {"[::1]x:80", localhostIP, 80},
    {"[::1]:", localhostIP, 5},
    {"[fe80::1@4]:65535", kFe80_1_at4, 65535},
    {"[1.2.3.4]:7", ip_address(0x01020304), 7},
    {"1.2.3.4:80", ip_address(0x01020304), 80},
    {"1.2.3.4:", invalidIP, 5},
    {"1.2.3.4", ip_address(0x01020304), 5},
    {"::1", localhostIP, 5},
    {"fe80::1@4", kFe80_1_at4, 5},
    {"", invalidIP, 5},
    {"myhost:80", invalidIP, 80},  // names are not looked up here
    // Only a port from 1 to 65535 written in digits alone is taken.
    {"1.2.3.4:70000", ip_address(0x01020304), 5},
    {"1.2.3.4:80abc", ip_address(0x01020304), 5},
    {"1.2.3.4:0", ip_address(0x01020304), 5},
    {"[::1]:99999999999999999999", localhostIP, 5},
    {"[::1]:08", localhostIP, 8},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    IPAddressAndPort iap(broadcastIP, 1234);
    iap.SetFromString(c.text, 5, false);
    EXPECT_EQ(Text(Inet_NtoA(c.address)), Text(Inet_NtoA(iap.GetIPAddress())));
    EXPECT_TRUE(c.address == iap.GetIPAddress());
    EXPECT_EQ(c.port, iap.GetPort());
  }
}

TEST(NetworkUtilityFunctionsTest, AddressAndPortLooksUpNamesWhenAsked)
{
  IPAddressAndPort iap;
  iap.SetFromString("[localhost]:80", 5, true);
  EXPECT_TRUE((iap.GetIPAddress() == localhostIP) || (iap.GetIPAddress() == ip_address(kMapped | 0x7F000001)))
    << Inet_NtoA(iap.GetIPAddress()).Cstr();
  EXPECT_EQ(80, iap.GetPort());

  iap.SetFromString("1.2.3.4:80", 5, true);  // numeric text comes back plain
  EXPECT_TRUE(IPAddressAndPort(ip_address(0x01020304), 80) == iap);
}

TEST(NetworkUtilityFunctionsTest, AddressAndPortToText)
{
  const ip_address v4(0x01020304);
  const std::string v4AsIPv6 = Text(Inet_NtoA(v4, false));
  struct Case
  {
    IPAddressAndPort iap;
    bool includePort;
    bool preferIPv4;
    std::string expected;
  };
  const Case cases[] = {
    {IPAddressAndPort(v4, 80), true, true, "1.2.3.4:80"},
    {IPAddressAndPort(v4, 80), true, false, "[" + v4AsIPv6 + "]:80"},
    {IPAddressAndPort(v4, 80), false, true, "1.2.3.4"},
    {IPAddressAndPort(v4, 0), true, true, "1.2.3.4"},
    {IPAddressAndPort(v4, 0), true, false, v4AsIPv6},
    {IPAddressAndPort(localhostIP, 80), true, true, "[::1]:80"},
    {IPAddressAndPort(localhostIP, 80), true, false, "[::1]:80"},
    {IPAddressAndPort(kFe80_1_at4, 65535), true, true, "[fe80::1@4]:65535"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(c.expected, Text(c.iap.ToString(c.includePort, c.preferIPv4)));
  }
}
