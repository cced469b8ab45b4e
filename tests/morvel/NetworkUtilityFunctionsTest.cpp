/*
 * Tests the network helpers from the text forms of addresses up to data transfer. It covers
 * parsing and printing of ip_address and IPAddressAndPort, interface listing, host name look-ups
 * and their cache, socket creation, options, connecting and accepting, the global new-socket
 * callback, and sending and receiving over socket pairs, loopback TCP, pipes and loopback UDP.
 * NetworkStateTest resets the library's kept state before and after each fixture test, and
 * HostNameCacheTest then installs the test's own lookup, release and clock functions so that cache
 * hits can be counted. Checks needing a network namespace, a seccomp filter or a raised descriptor
 * limit run through RunInChild in a forked child, which reports failures back through a pipe.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <string>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "system/SetupSystem.h"
#include "util/NetworkUtilityFunctions.h"
#include "util/SocketMultiplexer.h"
#include "util/TimeUtilityFunctions.h"

using namespace morvel;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// Copies by length, so the comparison covers every byte of the String.
std::string Text(const String &s) { return std::string(s.Cstr(), s.Length()); }

// The ::ffff:0:0 prefix of IPv4-mapped addresses, in the low 64 bits; OR-ing an IPv4 value into
// it, as in kMapped | 0x0A000001, gives ::ffff:10.0.0.1.
const uint64 kMapped = 0x0000FFFF00000000ULL;
// The arguments are the low 64 bits, the high 64 bits and the interface index, so this is fe80::1
// on interface 4, written "fe80::1@4".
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
  // Dotted text becomes the plain 32-bit value, not the mapped form; "001" passes, but a part with
  // four digits or a value of 256 fails. Text after '@' is the interface index: empty or
  // non-numeric gives index 0, and IPv4 text drops the index. Names, brackets, ports and spaces
  // make the text no address.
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
  // invalidIP prints as "::" even when IPv4 is preferred; under that preference an address that
  // counts as IPv4, plain or mapped, prints dotted and without index, while ::1 stays IPv6 and
  // keeps its index.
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
    // Text written without the IPv4 preference reads back to the same address, interface index
    // included.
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
  // The eight bytes past the size the call is given are filled with 'X', so they show any write
  // beyond that size.
  char buf[MORVEL_INET_NTOA_BUFFER_SIZE + 8];
  const ip_address longest(0xFFFFFFFFFFFFFFFFULL, 0xFFFFFFFFFFFFFFFFULL, 4294967295u);
  Inet_NtoA(longest, buf, MORVEL_INET_NTOA_BUFFER_SIZE, false);
  // The longest text, eight groups of ffff and the largest 32-bit index, fits the buffer size
  // together with its terminating zero.
  EXPECT_STREQ("ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff@4294967295", buf);

  struct Case
  {
    ip_address address;
    bool preferIPv4;
    uint32 size;
    const char *expected;
  };
  // Truncated text keeps size - 1 characters and a terminating zero: size 6 gives "fe80:", and
  // size 1 gives only the zero.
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
    // Every byte from the size onward must still be 'X'.
    for (size_t i = c.size; i < sizeof(buf); i++) ASSERT_EQ('X', buf[i]) << "byte " << i;
  }

  memset(buf, 'X', sizeof(buf));
  Inet_NtoA(localhostIP, buf, 0, false);
  // A size of 0 writes not even a terminating zero.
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
  // Comparison includes the interface index, so ::1 and ::1@5 differ although both are loopback.
  EXPECT_TRUE(localhostIP != ip_address(1, 0, 5));
}

TEST(NetworkUtilityFunctionsTest, ConnectStringAndHostName)
{
  // The host is always bracketed, whether it is an IPv6 address, a name or dotted IPv4, and port 0
  // is written too.
  EXPECT_EQ("[::1]:9999", Text(GetConnectString("::1", 9999)));
  EXPECT_EQ("[myhost]:80", Text(GetConnectString("myhost", 80)));
  EXPECT_EQ("[1.2.3.4]:0", Text(GetConnectString("1.2.3.4", 0)));

  char expected[512] = "";
  // One byte is held back because gethostname need not terminate a truncated name.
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
    // Comparing the text forms first gives a readable message when the addresses differ.
    EXPECT_EQ(Text(Inet_NtoA(c.address)), Text(Inet_NtoA(iap.GetIPAddress())));
    EXPECT_TRUE(c.address == iap.GetIPAddress());
    EXPECT_EQ(c.port, iap.GetPort());
  }
}

TEST(NetworkUtilityFunctionsTest, AddressAndPortLooksUpNamesWhenAsked)
{
  IPAddressAndPort iap;
  // With the last argument true the bracketed name goes to the system resolver, which may answer
  // ::1 or the mapped 127.0.0.1.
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
  // The IPv4 address's text without the IPv4 preference, whatever form that takes, for the cases
  // written that way.
  const std::string v4AsIPv6 = Text(Inet_NtoA(v4, false));
  struct Case
  {
    IPAddressAndPort iap;
    bool includePort;
    bool preferIPv4;
    std::string expected;
  };
  // A nonzero port is added only when asked for. IPv4 under the preference goes without brackets,
  // and any other text goes in brackets once a port follows; port 0 drops both the port and the
  // brackets.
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

// ---------------------------------------------------------------------------
// Network interfaces

namespace {

bool HasLoopbackIPv4(const Queue<NetworkInterfaceInfo> &infos)
{
  for (uint32 i = 0; i < infos.GetNumItems(); i++) {
    // Interface records carry their interface's index, so only the address part is compared with
    // 127.0.0.1.
    if (infos[i].GetLocalAddress().EqualsIgnoreInterfaceIndex(localhostIP_IPv4)) return true;
  }
  return false;
}

// Brings the loopback interface of a fresh network namespace up; "" or
// why it cannot be done here.
std::string EnterLoopbackOnlyNetwork()
{
  // Creating a network namespace needs privilege; the second try pairs it with a new user
  // namespace, which grants that privilege inside it where unprivileged user namespaces are
  // allowed.
  if ((unshare(CLONE_NEWNET) != 0) && (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)) {
    return "skip: no network namespace without privileges";
  }
  // A new network namespace holds only the loopback interface, and it starts down, so its flags
  // are read and IFF_UP is added to them.
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  struct ifreq ifr;
  memset(&ifr, 0, sizeof(ifr));
  // The name copy leaves the last byte of the zeroed field as the terminator.
  strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
  std::string ret;
  if ((fd < 0) || (ioctl(fd, SIOCGIFFLAGS, &ifr) != 0)) {
    ret = "skip: loopback interface not found";
  } else {
    ifr.ifr_flags |= IFF_UP;
    if (ioctl(fd, SIOCSIFFLAGS, &ifr) != 0) ret = "skip: the loopback interface cannot be brought up";
  }
  if (fd >= 0) close(fd);
  return ret;
}

// Runs checks in a forked child, with the process-wide state reset, and
// with ownNetwork in a network namespace of its own whose only interface is
// the loopback interface, brought up. The child's report: empty when every
// check passed, else what failed; "skip: ..." when the setting cannot be
// made here.
std::string RunInChild(std::string (*checks)(), bool ownNetwork)
{
  int reportPipe[2];
  // The report travels through a pipe because test failures recorded in the child would not reach
  // this process.
  if (pipe(reportPipe) != 0) return "pipe() failed";
  const pid_t pid = fork();
  if (pid < 0) return "fork() failed";
  if (pid == 0) {
    close(reportPipe[0]);
    std::string report = ownNetwork ? EnterLoopbackOnlyNetwork() : std::string();
    if (report.empty()) {
      // The child starts with a copy of this process's library state, so that state is reset
      // before the checks.
      ResetNetworkUtilityState();
      report = checks();
    }
    // Nothing is written for a passing child, so an empty report means every check passed.
    if (!report.empty()) (void)!write(reportPipe[1], report.data(), report.size());
    // _exit leaves the copied framework state alone instead of running exit handlers in the child.
    _exit(0);
  }
  // Closing this process's write end lets read see end of file once the child has exited.
  close(reportPipe[1]);
  std::string report;
  char buf[256];
  ssize_t n;
  while ((n = read(reportPipe[0], buf, sizeof(buf))) > 0) report.append(buf, static_cast<size_t>(n));
  close(reportPipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // The child always exits with 0, so any other status means it crashed or was killed, and that is
  // noted after whatever it reported.
  if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0)) report += " (child did not exit cleanly)";
  return report;
}

// Runs checks through RunInChild; the test is skipped where the child's
// setting cannot be made here.
#define EXPECT_PASSES_IN_CHILD(checks, ownNetwork)                                           \
  do {                                                                                       \
    const std::string report = RunInChild((checks), (ownNetwork));                           \
    if (report.compare(0, 5, "skip:") == 0) GTEST_SKIP() << report;                          \
    EXPECT_EQ("", report);                                                                   \
  } while (0)

// Gives the loopback interface one more IPv6 address.
bool AddIPv6AddressToLoopback(const char *text)
{
  struct
  {
    struct in6_addr address;
    uint32_t prefixLength;
    int interfaceIndex;
  } request;
  // The request is laid out as the kernel's in6_ifreq (address, prefix length, interface index),
  // and SIOCSIFADDR on an IPv6 socket adds that address.
  memset(&request, 0, sizeof(request));
  if (inet_pton(AF_INET6, text, &request.address) != 1) return false;
  // A prefix of 128 makes the address a single host address.
  request.prefixLength = 128;
  request.interfaceIndex = static_cast<int>(if_nametoindex("lo"));
  const int fd = socket(AF_INET6, SOCK_DGRAM, 0);
  // A failed socket or ioctl leaves ret false, which skips the wait below.
  bool ret = (fd >= 0) && (ioctl(fd, SIOCSIFADDR, &request) == 0);

  // A new address stays tentative for a moment; wait until it can be bound.
  struct sockaddr_in6 sa;
  memset(&sa, 0, sizeof(sa));
  sa.sin6_family = AF_INET6;
  sa.sin6_addr = request.address;
  sa.sin6_scope_id = static_cast<uint32_t>(request.interfaceIndex);
  // Binding is retried every 10 ms; after 501 failed binds, about five seconds, ret becomes false,
  // while a successful bind ends the loop with ret still true.
  for (int tries = 0; ret && (bind(fd, reinterpret_cast<struct sockaddr *>(&sa), sizeof(sa)) != 0); tries++) {
    ret = (tries < 500);
    usleep(10000);
  }
  if (fd >= 0) close(fd);
  return ret;
}

class NetworkStateTest : public testing::Test
{
protected:
  // Resetting on both sides keeps the library state left by one test out of the next.
  void SetUp() override { ResetNetworkUtilityState(); }
  void TearDown() override { ResetNetworkUtilityState(); }
};

}  // namespace

TEST_F(NetworkStateTest, InterfaceFilters)
{
  // Without any include flag, even with only the last-resort flag, nothing is listed and the call
  // still succeeds.
  for (uint32 flags : {0u, static_cast<uint32>(NETIF_LOOPBACK_ONLY_AS_LAST_RESORT)}) {
    SCOPED_TRACE(flags);
    Queue<NetworkInterfaceInfo> infos;
    EXPECT_EQ(0, GetNetworkInterfaceInfos(infos, flags));
    EXPECT_EQ(0u, infos.GetNumItems());
  }

  // Records go behind what the queue holds.
  Queue<NetworkInterfaceInfo> infos;
  const NetworkInterfaceInfo earlier("earlier", "kept", broadcastIP, invalidIP, invalidIP, false);
  ASSERT_EQ(0, infos.AddTail(earlier));
  ASSERT_EQ(0, GetNetworkInterfaceInfos(infos, NETIF_INCLUDE_IPV4 | NETIF_INCLUDE_LOOPBACK | NETIF_INCLUDE_ENABLED));
  // At least the kept record and an entry for 127.0.0.1.
  ASSERT_GE(infos.GetNumItems(), 2u);
  EXPECT_EQ("earlier", Text(infos[0].GetName()));
  EXPECT_TRUE(HasLoopbackIPv4(infos));

  Queue<ip_address> addresses;
  ASSERT_EQ(0, addresses.AddTail(broadcastIP));
  ASSERT_EQ(0, GetNetworkInterfaceAddresses(addresses,
                                            NETIF_INCLUDE_IPV4 | NETIF_INCLUDE_LOOPBACK | NETIF_INCLUDE_ENABLED));
  // With the same flags the address form lists the same addresses in the same order, also behind
  // the one entry queued beforehand, so the counts match.
  ASSERT_EQ(infos.GetNumItems(), addresses.GetNumItems());
  // Index 0 is the record added beforehand, so checking starts at 1.
  for (uint32 i = 1; i < infos.GetNumItems(); i++) {
    const NetworkInterfaceInfo &info = infos[i];
    SCOPED_TRACE(info.ToString().Cstr());
    EXPECT_TRUE(info.GetLocalAddress() == addresses[i]);
    EXPECT_TRUE(IsIPv4Address(info.GetLocalAddress()));
    EXPECT_TRUE(IsStandardLoopbackDeviceAddress(info.GetLocalAddress()));
    EXPECT_TRUE(info.IsEnabled());
    EXPECT_TRUE(info.GetDescription().Length() == 0);
    // Each listed address carries its interface's index, the same one if_nametoindex finds for its
    // name.
    EXPECT_NE(0u, info.GetLocalAddress().GetInterfaceIndex());
    EXPECT_EQ(if_nametoindex(info.GetName().Cstr()), info.GetLocalAddress().GetInterfaceIndex());
    if (info.GetLocalAddress().EqualsIgnoreInterfaceIndex(localhostIP_IPv4)) {
      EXPECT_TRUE(ip_address(0xFF000000) == info.GetNetmask()) << Inet_NtoA(info.GetNetmask(), true).Cstr();
    }
  }
}

TEST(NetworkInterfaceInfoTest, TextAndHashCode)
{
  // Low bits 0 and high bits all ones give the netmask ffff:ffff:ffff:ffff::.
  const ip_address netmask(0, 0xFFFFFFFFFFFFFFFFULL);
  const NetworkInterfaceInfo info("en0", "wired", kFe80_1_at4, netmask, invalidIP, true);
  EXPECT_EQ("Name=[en0] Description=[wired] IP=[fe80::1@4] Netmask=[ffff:ffff:ffff:ffff::] Broadcast=[::] Enabled=true",
            Text(info.ToString()));
  EXPECT_EQ("Name=[] Description=[] IP=[::] Netmask=[::] Broadcast=[::] Enabled=false",
            Text(NetworkInterfaceInfo().ToString()));

  const NetworkInterfaceInfo disabled("en0", "wired", kFe80_1_at4, netmask, invalidIP, false);
  // The enabled flag adds exactly 1 to the hash code.
  EXPECT_EQ(disabled.HashCode() + 1, info.HashCode());
  EXPECT_EQ(info.HashCode(), NetworkInterfaceInfo(info).HashCode());
  // Each variant changes one field, and each must change the hash code.
  const NetworkInterfaceInfo others[] = {
    NetworkInterfaceInfo("en1", "wired", kFe80_1_at4, netmask, invalidIP, true),
    NetworkInterfaceInfo("en0", "", kFe80_1_at4, netmask, invalidIP, true),
    NetworkInterfaceInfo("en0", "wired", ip_address(1, 0xFE80000000000000ULL, 5), netmask, invalidIP, true),
    NetworkInterfaceInfo("en0", "wired", kFe80_1_at4, invalidIP, invalidIP, true),
    NetworkInterfaceInfo("en0", "wired", kFe80_1_at4, netmask, localhostIP, true),
  };
  for (const NetworkInterfaceInfo &other : others) EXPECT_NE(info.HashCode(), other.HashCode()) << other.ToString().Cstr();
}

namespace {

std::string CheckLastResortScan()
{
  Queue<NetworkInterfaceInfo> infos;
  if (GetNetworkInterfaceInfos(infos, 0x5B) != 0) return "scan failed";
  if (!HasLoopbackIPv4(infos)) return "127.0.0.1 not listed";
  for (uint32 i = 0; i < infos.GetNumItems(); i++) {
    const ip_address &a = infos[i].GetLocalAddress();
    if (!IsStandardLoopbackDeviceAddress(a)) return std::string("not loopback: ") + Inet_NtoA(a).Cstr();
    if (a.GetInterfaceIndex() != if_nametoindex("lo")) return std::string("wrong index: ") + Inet_NtoA(a).Cstr();
  }
  Queue<NetworkInterfaceInfo> none;
  // The same scan with 0x1B must succeed and list nothing.
  if ((GetNetworkInterfaceInfos(none, 0x1B) != 0) || (none.GetNumItems() != 0)) return "listed without last resort";
  return "";
}

std::string CheckExpansionOnLoopbackOnly()
{
  // A scan that lists the loopback addresses must not make one of them the
  // machine's own address.
  Queue<NetworkInterfaceInfo> infos;
  if ((GetNetworkInterfaceInfos(infos, 0x1F) != 0) || !HasLoopbackIPv4(infos)) return "scan failed";
  for (const char *loopback : {"::1", "127.0.0.1"}) {
    // Expanding a loopback address looks for an address of this machine that can stand in its
    // place; with only loopback addresses present it must hand the loopback address back
    // unchanged.
    const ip_address expanded = GetHostByName(loopback, true);
    if (expanded != Inet_AtoN(loopback)) return std::string(loopback) + " became " + Inet_NtoA(expanded).Cstr();
  }
  // Nothing suitable was found, so the next expansion looks again.
  if (!AddIPv6AddressToLoopback("2001:db8::1")) return "skip: cannot add an IPv6 address";
  // 2001:db8::1, written as low bits 1 and high bits 0x20010DB800000000, with lo's index.
  const ip_address expected(1, 0x20010DB800000000ULL, if_nametoindex("lo"));
  const ip_address expanded = GetHostByName("::1", true);
  if (expanded != expected) return std::string("::1 became ") + Inet_NtoA(expanded).Cstr();
  return "";
}

}  // namespace

TEST(NetworkInterfaceInfoTest, LoopbackOnlyMachineFallsBackToLoopback)
{
  EXPECT_PASSES_IN_CHILD(CheckLastResortScan, true);
}

TEST(NetworkInterfaceInfoTest, LoopbackOnlyMachineExpandsNothingUntilAnAddressAppears)
{
  EXPECT_PASSES_IN_CHILD(CheckExpansionOnLoopbackOnly, true);
}

TEST_F(NetworkStateTest, ExpansionUsesOnlyAddressesOthersCanReach)
{
  // An earlier scan that lists the loopback addresses first, then the expansion.
  Queue<NetworkInterfaceInfo> infos;
  ASSERT_EQ(0, GetNetworkInterfaceInfos(infos, 0x1F));
  // The earlier scan, which listed loopback addresses, must not have fed this expansion.
  const ip_address expanded = GetHostByName("::1", true);

  Queue<ip_address> reachable;
  ASSERT_EQ(0, GetNetworkInterfaceAddresses(reachable, 0x1A));
  // The expansion must give the first address of this second scan, or ::1 when that scan lists
  // nothing.
  const ip_address expected = (reachable.GetNumItems() > 0) ? reachable[0] : localhostIP;
  EXPECT_TRUE(expected == expanded) << Inet_NtoA(expanded).Cstr();
  // The result is either ::1 itself or an address that is not loopback.
  EXPECT_TRUE(expanded.EqualsIgnoreInterfaceIndex(localhostIP) || !IsStandardLoopbackDeviceAddress(expanded));
}

// ---------------------------------------------------------------------------
// Host names and their cache, on a stand-in resolver and clock

namespace {

// One answer entry of the stand-in resolver: family and address text.
struct FakeEntry
{
  // The entry's address family; AF_UNIX entries get no address attached.
  int family;
  const char *address;
  // Stored as sin6_scope_id for IPv6 entries.
  uint32 scope;
};
struct FakeName
{
  const char *name;
  // Handed back in this order as one linked list.
  std::vector<FakeEntry> entries;
};
// For "mixed", the first entry with a usable address is fe80::5 on scope 3, taken after the
// AF_UNIX entry and "::" are passed over.
const FakeName fakeNames[] = {
  {"alpha", {{AF_INET, "10.0.0.1", 0}}},
  {"beta", {{AF_INET6, "2001:db8::2", 0}}},
  {"gamma", {{AF_INET, "10.0.0.3", 0}}},
  {"four", {{AF_INET, "1.2.3.4", 0}}},
  {"loop6", {{AF_INET6, "::1", 0}}},
  {"loop4", {{AF_INET, "127.0.0.1", 0}}},
  // Entries that give no address are passed over.
  {"mixed", {{AF_UNIX, "", 0}, {AF_INET6, "::", 0}, {AF_INET6, "fe80::5", 3}, {AF_INET, "1.2.3.4", 0}}},
};

// Counts every call, so a step can tell a cache hit from a look-up.
int fakeLookups = 0;
// Read by FakeClock; HostNameCacheTest starts it at 1000 and each step advances it.
uint64 fakeNow = 0;

int FakeLookup(const char *name, const char *service, const struct addrinfo *hints, struct addrinfo **retList)
{
  fakeLookups++;
  // A call with a service, or with hints other than any family and stream sockets, fails with
  // EAI_FAIL, so the library's own call shape is checked too.
  if ((service != nullptr) || (hints == nullptr) || (hints->ai_family != AF_UNSPEC) ||
      (hints->ai_socktype != SOCK_STREAM)) {
    return EAI_FAIL;
  }
  for (const FakeName &f : fakeNames) {
    // Names match without regard to case.
    if (strcasecmp(f.name, name) != 0) continue;
    // tail always points at the link to fill next, so entries are appended in table order.
    struct addrinfo **tail = retList;
    for (const FakeEntry &e : f.entries) {
      struct addrinfo *ai = new addrinfo();
      ai->ai_family = e.family;
      if (e.family == AF_INET) {
        sockaddr_in *sin = new sockaddr_in();
        sin->sin_family = AF_INET;
        inet_pton(AF_INET, e.address, &sin->sin_addr);
        ai->ai_addr = reinterpret_cast<sockaddr *>(sin);
      } else if (e.family == AF_INET6) {
        sockaddr_in6 *sin6 = new sockaddr_in6();
        sin6->sin6_family = AF_INET6;
        sin6->sin6_scope_id = e.scope;
        inet_pton(AF_INET6, e.address, &sin6->sin6_addr);
        ai->ai_addr = reinterpret_cast<sockaddr *>(sin6);
      }
      *tail = ai;
      tail = &ai->ai_next;
    }
    return 0;
  }
  // A name not in the table gives EAI_NONAME.
  return EAI_NONAME;
}

void FakeRelease(struct addrinfo *list)
{
  while (list != nullptr) {
    struct addrinfo *next = list->ai_next;
    // Frees, by family, exactly what FakeLookup allocated; an AF_UNIX entry has no address to
    // free.
    if (list->ai_family == AF_INET) delete reinterpret_cast<sockaddr_in *>(list->ai_addr);
    if (list->ai_family == AF_INET6) delete reinterpret_cast<sockaddr_in6 *>(list->ai_addr);
    delete list;
    list = next;
  }
}

uint64 FakeClock() { return fakeNow; }

class HostNameCacheTest : public NetworkStateTest
{
protected:
  void SetUp() override
  {
    NetworkStateTest::SetUp();
    // Installed after the base reset, so every look-up in the test goes through FakeLookup and the
    // cache's time comes from FakeClock.
    SetHostNameLookupFunctions(FakeLookup, FakeRelease);
    SetHostNameCacheClock(FakeClock);
    fakeLookups = 0;
    // The clock starts at 1000, not 0, so a lifespan added to it can pass the 64-bit limit.
    fakeNow = 1000;
  }
};

// One look-up: the clock moves on by advance first; expected is the address
// text ("::" for none) and asks whether the resolver was asked.
struct Step
{
  const char *name;
  bool expand;
  uint64 advance;
  const char *expected;
  bool asks;
};
struct Scenario
{
  const char *title;
  // 0 in either maxEntries or lifespan turns the cache off, as the first three scenarios show.
  uint32 maxEntries;
  uint64 lifespan;
  std::vector<Step> steps;
};

// As a lifespan, MORVEL_TIME_NEVER means entries never expire.
const uint64 kForever = MORVEL_TIME_NEVER;

}  // namespace

TEST_F(HostNameCacheTest, LookUpSteps)
{
  const char *alpha = "::ffff:10.0.0.1";
  const char *beta = "2001:db8::2";
  const char *gamma = "::ffff:10.0.0.3";
  // In "the least recently used goes", with room for 2, alpha and beta are asked and cached, and
  // the alpha hit leaves beta least recently used, so gamma evicts beta; alpha and gamma then hit,
  // and beta must be asked again. With lifespan 1000, a failure cached at time 1000 still hits at
  // 1999 and is asked again at 2000, so an entry expires once its age reaches the lifespan.
  const Scenario scenarios[] = {
    {"cache off", 0, 0, {{"alpha", false, 0, alpha, true}, {"alpha", false, 0, alpha, true}}},
    {"no lifespan keeps it off", 1024, 0, {{"alpha", false, 0, alpha, true}, {"alpha", false, 0, alpha, true}}},
    {"no entries keeps it off", 0, 1000, {{"alpha", false, 0, alpha, true}, {"alpha", false, 0, alpha, true}}},
    {"the least recently used goes",
     2,
     kForever,
     {{"alpha", false, 0, alpha, true},
      {"beta", false, 0, beta, true},
      {"alpha", false, 0, alpha, false},
      {"gamma", false, 0, gamma, true},
      {"alpha", false, 0, alpha, false},
      {"gamma", false, 0, gamma, false},
      {"beta", false, 0, beta, true}}},
    {"without hits the oldest goes",
     2,
     kForever,
     {{"alpha", false, 0, alpha, true},
      {"beta", false, 0, beta, true},
      {"gamma", false, 0, gamma, true},
      {"beta", false, 0, beta, false},
      {"gamma", false, 0, gamma, false},
      {"alpha", false, 0, alpha, true}}},
    {"case is ignored, expansion is not",
     4,
     kForever,
     {{"alpha", false, 0, alpha, true},
      {"ALPHA", false, 0, alpha, false},
      {"Alpha", true, 0, alpha, true},
      {"alpha", true, 0, alpha, false}}},
    {"failures are cached for their lifespan",
     4,
     1000,
     {{"nosuch", false, 0, "::", true},
      {"nosuch", false, 999, "::", false},
      {"nosuch", false, 1, "::", true},
      {"nosuch", false, 0, "::", false}}},
    {"an expired entry is overwritten",
     1,
     1000,
     {{"alpha", false, 0, alpha, true}, {"alpha", false, 1000, alpha, true}, {"alpha", false, 999, alpha, false}}},
    {"an all-ones lifespan never ends",
     4,
     kForever,
     {{"alpha", false, 0, alpha, true}, {"alpha", false, 1ULL << 63, alpha, false}}},
    {"a lifespan that would wrap the clock never ends",
     4,
     kForever - 1,
     {{"alpha", false, 0, alpha, true}, {"alpha", false, 1ULL << 62, alpha, false}}},
    {"numeric text skips the cache",
     1,
     kForever,
     {{"alpha", false, 0, alpha, true},
      {"1.2.3.4", false, 0, "1.2.3.4", false},
      {"::1", false, 0, "::1", false},
      {"fe80::1@4", false, 0, "fe80::1@4", false},
      {"0.0.0.0", false, 0, "::", false},
      {"alpha", false, 0, alpha, false}}},
    {"names come back mapped",
     0,
     0,
     {{"four", false, 0, "::ffff:1.2.3.4", true}, {"mixed", false, 0, "fe80::5@3", true}}},
  };
  for (const Scenario &sc : scenarios) {
    SCOPED_TRACE(sc.title);
    // Each scenario starts from a fresh state, so the functions are installed again after the
    // reset.
    ResetNetworkUtilityState();
    SetHostNameLookupFunctions(FakeLookup, FakeRelease);
    SetHostNameCacheClock(FakeClock);
    // With kForever - 1, the clock of 1000 plus the lifespan passes the largest 64-bit value, and
    // the scenario requires such an entry never to expire rather than to wrap to an early time.
    SetHostNameCacheSettings(sc.maxEntries, sc.lifespan);
    for (size_t i = 0; i < sc.steps.size(); i++) {
      const Step &st = sc.steps[i];
      SCOPED_TRACE(testing::Message() << "step " << i << ": " << st.name);
      // The clock moves before the look-up, so advance is the time since the previous step.
      fakeNow += st.advance;
      const int lookupsBefore = fakeLookups;
      const ip_address result = GetHostByName(st.name, st.expand);
      EXPECT_TRUE(Inet_AtoN(st.expected) == result) << Inet_NtoA(result).Cstr();
      // The resolver was asked exactly when the call count grew.
      EXPECT_EQ(st.asks, fakeLookups > lookupsBefore);
    }
  }
}

TEST_F(HostNameCacheTest, SmallerMaximumEvictsAtOnce)
{
  SetHostNameCacheSettings(3, kForever);
  // Three look-ups fill the cache of 3.
  for (const char *name : {"alpha", "beta", "gamma"}) GetHostByName(name);
  // Shrinking to 1 keeps only gamma, the last one used, and beta's look-up then evicts gamma in
  // turn.
  SetHostNameCacheSettings(1, kForever);
  GetHostByName("gamma");
  EXPECT_EQ(3, fakeLookups) << "gamma stays";
  GetHostByName("beta");
  EXPECT_EQ(4, fakeLookups) << "beta went";

  SetHostNameCacheSettings(8, 0);  // off, and emptied
  SetHostNameCacheSettings(8, kForever);
  GetHostByName("beta");
  // Five look-ups in all: three at first, beta once after the shrink, and beta again because
  // turning the cache off emptied it.
  EXPECT_EQ(5, fakeLookups);
}

TEST_F(HostNameCacheTest, OverrideReplacesStandardLoopbackAddresses)
{
  // An override that is an IPv6 address on interface 3.
  const ip_address override = Inet_AtoN("2001:db8::99@3");
  SetLocalHostIPOverride(override);
  EXPECT_TRUE(override == GetLocalHostIPOverride());
  struct Case
  {
    const char *name;
    bool expand;
    ip_address expected;
  };
  const Case cases[] = {
    {"::1", true, override},
    {"127.0.0.1", true, override},
    {"fe80::1", true, override},
    {"fe80::1@7", true, override},
    {"loop6", true, override},
    {"::ffff:127.0.0.1", true, ip_address(kMapped | 0x7F000001)},
    {"loop4", true, ip_address(kMapped | 0x7F000001)},  // resolved IPv4 comes mapped, so is no loopback
    {"::1", false, localhostIP},
    {"loop6", false, localhostIP},
    {"beta", true, Inet_AtoN("2001:db8::2")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << (c.expand ? " expanded" : ""));
    EXPECT_TRUE(c.expected == GetHostByName(c.name, c.expand)) << Inet_NtoA(GetHostByName(c.name, c.expand)).Cstr();
  }

  SetLocalHostIPOverride(invalidIP);
  EXPECT_TRUE(invalidIP == GetLocalHostIPOverride());
  // Setting invalidIP removes the override.
  EXPECT_FALSE(override == GetHostByName("::1", true));
}

TEST_F(NetworkStateTest, RealResolverAnswersLocalhost)
{
  // Names ignore case, and after the reset the system's resolver answers.
  const ip_address a = GetHostByName("LocalHost");
  EXPECT_TRUE((a == localhostIP) || (a == ip_address(kMapped | 0x7F000001))) << Inet_NtoA(a).Cstr();
}

// ---------------------------------------------------------------------------
// Sockets: creation, binding, connection and options, on loopback only

TEST(NetworkUtilityFunctionsTest, MulticastAddresses)
{
  struct Case
  {
    const char *text;
    bool isMulticast;
  };
  const Case cases[] = {
    {"ff02::1", true},          {"ff05::2", true},          {"ff02::1@3", true},
    {"224.0.0.0", true},        {"224.0.0.251", true},      {"239.255.255.255", true},
    {"::ffff:239.1.2.3", true}, {"223.255.255.255", false}, {"240.0.0.0", false},
    {"::1", false},             {"::ffff:10.0.0.1", false}, {"fe80::1", false},
    {"::", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.isMulticast, IsMulticastIPAddress(Inet_AtoN(c.text)));
  }
}

namespace {

// F_GETFD fails with EBADF on a closed descriptor.
bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

// Whether ::1 can be bound here; IPv6 may be missing.
bool HasIPv6Loopback()
{
  const int fd = socket(AF_INET6, SOCK_DGRAM, 0);
  if (fd < 0) return false;
  struct sockaddr_in6 sa;
  memset(&sa, 0, sizeof(sa));
  sa.sin6_family = AF_INET6;
  sa.sin6_addr = in6addr_loopback;
  // Binding ::1 succeeds only where IPv6 loopback is configured.
  const bool ret = (bind(fd, reinterpret_cast<struct sockaddr *>(&sa), sizeof(sa)) == 0);
  close(fd);
  return ret;
}

// The address the system holds for the socket's own end or its peer, as text.
std::string SystemAddressText(const ConstSocketRef &sock, bool peer)
{
  // sockaddr_in6 is large enough because the library's sockets are IPv6 sockets, so even IPv4
  // peers show in the mapped form.
  struct sockaddr_in6 sa;
  memset(&sa, 0, sizeof(sa));
  socklen_t length = sizeof(sa);
  struct sockaddr *p = reinterpret_cast<struct sockaddr *>(&sa);
  const int fd = sock.GetFileDescriptor();
  // "(none)" when the socket has no such address, as with getpeername on an unconnected socket.
  if ((peer ? getpeername(fd, p, &length) : getsockname(fd, p, &length)) != 0) return "(none)";
  char text[INET6_ADDRSTRLEN] = "";
  inet_ntop(AF_INET6, &sa.sin6_addr, text, sizeof(text));
  return text;
}

int GetV6Only(int fd)
{
  // Stays -1 if getsockopt fails.
  int value = -1;
  socklen_t length = sizeof(value);
  getsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &value, &length);
  return value;
}

// Time limits below are multiples of this; 100000 in the connect cases is a tenth of it.
const uint64 kSecond = 1000000;

// Every socket test holds the network set-up, so a write to a closed peer
// fails instead of raising SIGPIPE. The library's sockets are IPv6 sockets:
// without IPv6 in the kernel there is nothing to test.
class NetworkSocketTest : public NetworkStateTest
{
protected:
  void SetUp() override
  {
    NetworkStateTest::SetUp();
    const int fd = socket(AF_INET6, SOCK_DGRAM, 0);
    if (fd < 0) GTEST_SKIP() << "no IPv6 sockets here";
    close(fd);
  }

  // A listener on 127.0.0.1 with a port the system picks.
  ConstSocketRef ListenOnLoopback(uint16 &retPort, int backlog = 20)
  {
    retPort = 0;
    // Port 0 lets the system pick a free port, which is written back to retPort.
    return CreateAcceptingSocket(0, backlog, &retPort, localhostIP_IPv4);
  }

  NetworkSetupSystem _network;
};

}  // namespace

TEST_F(NetworkSocketTest, BooleanOptions)
{
  const ConstSocketRef tcp = GetConstSocketRefFromPool(socket(AF_INET6, SOCK_STREAM, 0));
  const ConstSocketRef udp = CreateUDPSocket();
  const ConstSocketRef none;
  ASSERT_FALSE(tcp.IsNull());
  ASSERT_FALSE(udp.IsNull());

  struct Option
  {
    const char *name;
    int (*set)(const ConstSocketRef &, bool);
    bool (*get)(const ConstSocketRef &);
    const ConstSocketRef &sock;
    bool initial;
  };
  // initial is what a new socket reports: blocking, Nagle on, broadcast off and multicast to self
  // on.
  const Option options[] = {
    {"blocking (TCP)", SetSocketBlockingEnabled, GetSocketBlockingEnabled, tcp, true},
    {"blocking (UDP)", SetSocketBlockingEnabled, GetSocketBlockingEnabled, udp, true},
    {"Nagle", SetSocketNaglesAlgorithmEnabled, GetSocketNaglesAlgorithmEnabled, tcp, true},
    {"broadcast", SetUDPSocketBroadcastEnabled, GetUDPSocketBroadcastEnabled, udp, false},
    {"multicast to self", SetSocketMulticastToSelf, GetSocketMulticastToSelf, udp, true},
  };
  for (const Option &o : options) {
    SCOPED_TRACE(o.name);
    EXPECT_EQ(o.initial, o.get(o.sock));
    // Each option is flipped and then set back, so the shared sockets end as they began.
    for (bool value : {!o.initial, o.initial}) {
      EXPECT_EQ(0, o.set(o.sock, value));
      EXPECT_EQ(value, o.get(o.sock));
    }
    EXPECT_EQ(-1, o.set(none, true));
    // A null reference gives -1 from the setter and false from the getter.
    EXPECT_FALSE(o.get(none));
  }

  // Nagle's algorithm off is TCP_NODELAY on.
  ASSERT_EQ(0, SetSocketNaglesAlgorithmEnabled(tcp, false));
  int noDelay = 0;
  socklen_t length = sizeof(noDelay);
  ASSERT_EQ(0, getsockopt(tcp.GetFileDescriptor(), IPPROTO_TCP, TCP_NODELAY, &noDelay, &length));
  EXPECT_NE(0, noDelay);

  // Blocking mode keeps the other status flags.
  const int fd = udp.GetFileDescriptor();
  // O_APPEND is set beforehand to show that the blocking setter changes only O_NONBLOCK among the
  // status flags.
  ASSERT_EQ(0, fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_APPEND));
  ASSERT_EQ(0, SetSocketBlockingEnabled(udp, false));
  EXPECT_EQ(O_APPEND | O_NONBLOCK, fcntl(fd, F_GETFL) & (O_APPEND | O_NONBLOCK));
  ASSERT_EQ(0, SetSocketBlockingEnabled(udp, true));
  EXPECT_EQ(O_APPEND, fcntl(fd, F_GETFL) & (O_APPEND | O_NONBLOCK));
}

TEST_F(NetworkSocketTest, NumericOptionsAndMembership)
{
  const ConstSocketRef udp = CreateUDPSocket();
  const ConstSocketRef none;
  ASSERT_FALSE(udp.IsNull());

  struct SizeOption
  {
    const char *name;
    int (*set)(const ConstSocketRef &, uint32);
    int32 (*get)(const ConstSocketRef &);
  };
  const SizeOption sizes[] = {
    {"send buffer", SetSocketSendBufferSize, GetSocketSendBufferSize},
    {"receive buffer", SetSocketReceiveBufferSize, GetSocketReceiveBufferSize},
  };
  for (const SizeOption &o : sizes) {
    SCOPED_TRACE(o.name);
    EXPECT_GT(o.get(udp), 0);
    EXPECT_EQ(0, o.set(udp, 65536));
    // The system may keep a larger buffer than asked for, so at least 65536 is expected.
    EXPECT_GE(o.get(udp), 65536);
    EXPECT_EQ(-1, o.set(none, 65536));
    EXPECT_EQ(-1, o.get(none));
  }

  // The TTL runs from 0 to 255 and reads back as set.
  EXPECT_EQ(0, SetSocketMulticastTimeToLive(udp, 255));
  EXPECT_EQ(255, GetSocketMulticastTimeToLive(udp));
  EXPECT_EQ(0, SetSocketMulticastTimeToLive(udp, 0));
  EXPECT_EQ(0, GetSocketMulticastTimeToLive(udp));
  EXPECT_EQ(-1, SetSocketMulticastTimeToLive(none, 1));
  // A null socket reads as TTL 0, while the size and interface getters give -1.
  EXPECT_EQ(0, GetSocketMulticastTimeToLive(none));

  const uint32 loopbackIndex = if_nametoindex("lo");
  ASSERT_NE(0u, loopbackIndex);
  // 0 is the default send interface, which leaves the choice to the system.
  EXPECT_EQ(0, GetSocketMulticastSendInterfaceIndex(udp));
  EXPECT_EQ(0, SetSocketMulticastSendInterfaceIndex(udp, loopbackIndex));
  EXPECT_EQ(static_cast<int32>(loopbackIndex), GetSocketMulticastSendInterfaceIndex(udp));
  EXPECT_EQ(0, SetSocketMulticastSendInterfaceIndex(udp, 0));
  EXPECT_EQ(0, GetSocketMulticastSendInterfaceIndex(udp));
  EXPECT_EQ(-1, SetSocketMulticastSendInterfaceIndex(none, 0));
  EXPECT_EQ(-1, GetSocketMulticastSendInterfaceIndex(none));

  ip_address group = Inet_AtoN("ff02::1:3");
  // The group carries lo's index, the interface on which the membership is made.
  group.SetInterfaceIndex(loopbackIndex);
  EXPECT_EQ(0, AddSocketToMulticastGroup(udp, group));
  EXPECT_EQ(0, RemoveSocketFromMulticastGroup(udp, group));
  EXPECT_EQ(-1, RemoveSocketFromMulticastGroup(udp, group)) << "no longer a member";
  EXPECT_EQ(-1, AddSocketToMulticastGroup(none, group));
  EXPECT_EQ(-1, RemoveSocketFromMulticastGroup(none, group));
}

TEST_F(NetworkSocketTest, IPv4PeersThroughMappedAddresses)
{
  uint16 port;
  const ConstSocketRef listener = ListenOnLoopback(port);
  ASSERT_FALSE(listener.IsNull());
  ASSERT_NE(0, port);
  EXPECT_EQ("::ffff:127.0.0.1", SystemAddressText(listener, false));
  EXPECT_EQ(0, GetV6Only(listener.GetFileDescriptor()));

  // Both the untimed connect and the one limited to five seconds end in a blocking socket.
  for (uint64 maxConnectTime : {MORVEL_TIME_NEVER, 5 * kSecond}) {
    SCOPED_TRACE(maxConnectTime);
    const ConstSocketRef client = Connect(localhostIP_IPv4, port, nullptr, nullptr, true, maxConnectTime);
    ASSERT_FALSE(client.IsNull());
    EXPECT_TRUE(GetSocketBlockingEnabled(client));
    EXPECT_EQ("::ffff:127.0.0.1", SystemAddressText(client, true));

    ip_address local = broadcastIP;
    const ConstSocketRef server = Accept(listener, &local);
    ASSERT_FALSE(server.IsNull());
    EXPECT_TRUE(localhostIP_IPv4 == local) << Inet_NtoA(local).Cstr();
    uint16 peerPort = 0;
    EXPECT_TRUE(localhostIP_IPv4 == GetPeerIPAddress(client, false, &peerPort));
    EXPECT_EQ(port, peerPort);
    EXPECT_TRUE(localhostIP_IPv4 == GetPeerIPAddress(server, false));
  }

  // Datagram sockets: bound port read back, target set by name.
  const ConstSocketRef receiver = CreateUDPSocket();
  const ConstSocketRef sender = CreateUDPSocket();
  uint16 udpPort = 0;
  // Port 0 lets the system choose, and the chosen port is written to udpPort.
  ASSERT_EQ(0, BindUDPSocket(receiver, 0, &udpPort, localhostIP_IPv4));
  ASSERT_NE(0, udpPort);
  // Setting a target connects the datagram socket, so its peer address and port can be read back.
  ASSERT_EQ(0, SetUDPSocketTarget(sender, "127.0.0.1", udpPort));
  uint16 peerPort = 0;
  EXPECT_TRUE(localhostIP_IPv4 == GetPeerIPAddress(sender, false, &peerPort));
  EXPECT_EQ(udpPort, peerPort);

  // A shared port takes a second socket.
  const ConstSocketRef first = CreateUDPSocket();
  const ConstSocketRef second = CreateUDPSocket();
  uint16 sharedPort = 0;
  // The last argument lets sockets share the port; both sharers ask for it, and a third socket
  // without it is refused.
  ASSERT_EQ(0, BindUDPSocket(first, 0, &sharedPort, localhostIP_IPv4, true));
  EXPECT_EQ(0, BindUDPSocket(second, sharedPort, nullptr, localhostIP_IPv4, true));
  EXPECT_EQ(-1, BindUDPSocket(CreateUDPSocket(), sharedPort, nullptr, localhostIP_IPv4, false));
}

TEST_F(NetworkSocketTest, IPv6LoopbackIsNeverMapped)
{
  if (!HasIPv6Loopback()) GTEST_SKIP() << "::1 cannot be bound here";
  for (bool mapping : {true, false}) {
    SCOPED_TRACE(mapping ? "mapping on" : "mapping off");
    SetAutomaticIPv4AddressMappingEnabled(mapping);
    EXPECT_EQ(mapping, GetAutomaticIPv4AddressMappingEnabled());
    uint16 port = 0;
    const ConstSocketRef listener = CreateAcceptingSocket(0, 20, &port, localhostIP);
    ASSERT_FALSE(listener.IsNull());
    const ConstSocketRef client = Connect(localhostIP, port);
    ASSERT_FALSE(client.IsNull());
    // Neither setting turns ::1 into a mapped address on either end.
    EXPECT_EQ("::1", SystemAddressText(client, true));
    ip_address local;
    const ConstSocketRef server = Accept(listener, &local);
    ASSERT_FALSE(server.IsNull());
    EXPECT_TRUE(localhostIP == local);
    EXPECT_TRUE(localhostIP == GetPeerIPAddress(client, false));
    EXPECT_TRUE(localhostIP == GetPeerIPAddress(server, false));
  }
}

TEST_F(NetworkSocketTest, MappingOffPassesIPv4AddressesUnchanged)
{
  const int raw = socket(AF_INET6, SOCK_DGRAM, 0);
  ASSERT_GE(raw, 0);
  // The system's default for IPv6-only, read on a socket made without the library.
  const int systemV6Only = GetV6Only(raw);
  close(raw);

  SetAutomaticIPv4AddressMappingEnabled(false);
  const ConstSocketRef udp = CreateUDPSocket();
  ASSERT_FALSE(udp.IsNull());
  EXPECT_EQ(systemV6Only, GetV6Only(udp.GetFileDescriptor())) << "left as the system sets it";
  // 127.0.0.1 unmapped is ::127.0.0.1, which is no address of this machine.
  EXPECT_EQ(-1, BindUDPSocket(udp, 0, nullptr, localhostIP_IPv4));

  SetAutomaticIPv4AddressMappingEnabled(true);
  const ConstSocketRef mapped = CreateUDPSocket();
  // With mapping on the library clears IPv6-only on its sockets, so the mapped bind works.
  EXPECT_EQ(0, GetV6Only(mapped.GetFileDescriptor()));
  EXPECT_EQ(0, BindUDPSocket(mapped, 0, nullptr, localhostIP_IPv4));
}

namespace {

std::string CheckScopeIdentifiers()
{
  // Runs in a loopback-only namespace, where fe80::1 on lo is the only link-local address.
  if (!AddIPv6AddressToLoopback("fe80::1")) return "skip: cannot add a link-local address";
  const uint32 loopbackIndex = if_nametoindex("lo");
  const ip_address scoped(1, 0xFE80000000000000ULL, loopbackIndex);

  // A link-local address binds only with its scope.
  if (BindUDPSocket(CreateUDPSocket(), 0, nullptr, ip_address(1, 0xFE80000000000000ULL)) == 0) {
    return "bound without a scope";
  }
  const ConstSocketRef receiver = CreateUDPSocket();
  uint16 port = 0;
  // With lo's index as the scope the bind succeeds and the port is written back.
  if (BindUDPSocket(receiver, 0, &port, scoped) != 0) return "bind with a scope failed";
  const ConstSocketRef sender = CreateUDPSocket();
  if (SetUDPSocketTarget(sender, scoped, port) != 0) return "target with a scope failed";
  uint16 peerPort = 0;
  const ip_address peer = GetPeerIPAddress(sender, false, &peerPort);
  // The peer must read back with the same scope and port.
  if ((peer != scoped) || (peerPort != port)) return std::string("peer is ") + Inet_NtoA(peer).Cstr();
  return "";
}

}  // namespace

TEST_F(NetworkSocketTest, ScopeIdentifierIsTheInterfaceIndex)
{
  EXPECT_PASSES_IN_CHILD(CheckScopeIdentifiers, true);
}

TEST_F(NetworkSocketTest, ConnectMessages)
{
  uint16 openPort;
  const ConstSocketRef listener = ListenOnLoopback(openPort);
  ASSERT_FALSE(listener.IsNull());
  uint16 closedPort;
  ListenOnLoopback(closedPort);  // bound, then closed at once: connecting is refused
  // A listener whose queue is full: a connect to it stays under way.
  uint16 busyPort;
  const ConstSocketRef busy = ListenOnLoopback(busyPort, 0);
  // One connection fills a listener whose backlog is 0.
  const ConstSocketRef filler = Connect(localhostIP_IPv4, busyPort, nullptr, nullptr, true, 5 * kSecond);
  ASSERT_FALSE(filler.IsNull());

  const std::string open = "[127.0.0.1]:" + std::to_string(openPort);
  const std::string closed = "[127.0.0.1]:" + std::to_string(closedPort);
  const std::string pending = "[127.0.0.1]:" + std::to_string(busyPort);
  const std::string byAddress = "[" + Text(Inet_NtoA(localhostIP_IPv4)) + "]:" + std::to_string(openPort);
  struct Case
  {
    const char *name;
    bool byName;
    uint16 port;
    const char *title;
    bool errorsOnly;
    uint64 maxConnectTime;
    bool connects;
    std::string output;
  };
  // With a title and errors-only off, each try logs "Connecting to" and its outcome; errors-only
  // logs only a failure, as "connect() to ... failed!"; a null title logs nothing. 100000 is a
  // tenth of kSecond, and 0 gives the connect no time at all.
  const Case cases[] = {
    {"untimed", true, openPort, "T", false, kForever, true, "4: T: Connecting to " + open + ": Connected!\n"},
    {"timed", true, openPort, "T", false, 5 * kSecond, true, "4: T: Connecting to " + open + ": Connected!\n"},
    {"limit just short of forever", true, openPort, "T", false, kForever - 1, true,
     "4: T: Connecting to " + open + ": Connected!\n"},
    {"by address", false, openPort, "T", false, kForever, true, "4: T: Connecting to " + byAddress + ": Connected!\n"},
    {"errors only", true, openPort, "T", true, kForever, true, ""},
    {"no title", true, openPort, nullptr, false, kForever, true, ""},
    {"refused", true, closedPort, "T", false, kForever, false, "4: T: Connecting to " + closed + ": Connection failed!\n"},
    {"refused, errors only", true, closedPort, "T", true, kForever, false, "4: T: connect() to " + closed + " failed!\n"},
    {"refused, no title", true, closedPort, nullptr, true, kForever, false, ""},
    {"timed out", true, busyPort, "T", false, 100000, false, "4: T: Connecting to " + pending + ": Connection failed!\n"},
    {"timed out, errors only", false, busyPort, "T", true, 100000, false,
     "4: T: connect() to [" + Text(Inet_NtoA(localhostIP_IPv4)) + "]:" + std::to_string(busyPort) + " failed!\n"},
    {"no time at all", true, busyPort, "T", true, 0, false, "4: T: connect() to " + pending + " failed!\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CaptureStdout();
    const ConstSocketRef sock = c.byName ? Connect("127.0.0.1", c.port, c.title, c.errorsOnly, c.maxConnectTime)
                                         : Connect(localhostIP_IPv4, c.port, nullptr, c.title, c.errorsOnly,
                                                   c.maxConnectTime);
    EXPECT_EQ(c.output, GetCapturedStdout());
    EXPECT_EQ(c.connects, !sock.IsNull());
    if (!sock.IsNull()) {
      EXPECT_TRUE(GetSocketBlockingEnabled(sock));
      // Each accepted socket is taken off the open listener's queue, so later cases still find
      // room.
      EXPECT_FALSE(Accept(listener).IsNull());
    }
  }

  // A name that does not resolve, whatever the errors-only flag.
  SetHostNameLookupFunctions(FakeLookup, FakeRelease);
  for (bool errorsOnly : {false, true}) {
    CaptureStdout();
    EXPECT_TRUE(Connect("nosuch", openPort, "T", errorsOnly).IsNull());
    // A failed name look-up is logged whatever the errors-only flag, as long as a title is given.
    EXPECT_EQ("4: T: hostname lookup for [nosuch] failed!\n", GetCapturedStdout());
  }
  // An unresolvable name with a null socket fails with -1.
  EXPECT_EQ(-1, SetUDPSocketTarget(ConstSocketRef(), "nosuch", 9));
  CaptureStdout();
  EXPECT_TRUE(Connect("nosuch", openPort).IsNull());
  // Without a title nothing is logged.
  EXPECT_EQ("", GetCapturedStdout());
}

TEST_F(NetworkSocketTest, AsyncConnect)
{
  uint16 port;
  const ConstSocketRef listener = ListenOnLoopback(port);
  bool isReady = true;
  // ConnectAsync gives a non-blocking socket; isReady is false while the connect is still under
  // way.
  const ConstSocketRef sock = ConnectAsync(localhostIP_IPv4, port, isReady);
  ASSERT_FALSE(sock.IsNull());
  EXPECT_FALSE(GetSocketBlockingEnabled(sock));
  if (!isReady) {
    SocketMultiplexer multiplexer;
    // Writability signals a finished connect, so the test waits up to five seconds for it before
    // finalizing.
    multiplexer.WatchSocket(sock.GetFileDescriptor(), SocketMultiplexer::EVENT_WRITE);
    ASSERT_EQ(1, multiplexer.WaitForEvents(GetRunTime64() + 5 * kSecond));
  }
  EXPECT_EQ(0, FinalizeAsyncConnect(sock));
  EXPECT_FALSE(Accept(listener).IsNull());
  // A null reference cannot be finalized.
  EXPECT_EQ(-1, FinalizeAsyncConnect(ConstSocketRef()));
}

namespace {

// Refuses one kind of new socket and notes every socket it is told of.
class RefusingCallback : public GlobalSocketCallback
{
public:
  int32 HandleNewSocket(uint32 eventCode, const ConstSocketRef &sock) override
  {
    events.push_back(eventCode);
    lastDescriptor = sock.GetFileDescriptor();
    // Only the event code held in refused is turned down.
    return (eventCode == refused) ? -1 : 0;
  }

  uint32 refused = 99;
  std::vector<uint32> events;
  int lastDescriptor = -1;
};

}  // namespace

TEST_F(NetworkSocketTest, GlobalCallbackSeesEverySocketAndMayRefuseIt)
{
  RefusingCallback callback;
  // The callback is process-wide, so it is removed at the end of the test.
  SetGlobalSocketCallback(&callback);
  EXPECT_EQ(&callback, GetGlobalSocketCallback());

  uint16 port;
  const ConstSocketRef listener = ListenOnLoopback(port);
  const ConstSocketRef udp = CreateUDPSocket();
  const ConstSocketRef client = Connect(localhostIP_IPv4, port);
  const ConstSocketRef server = Accept(listener);
  bool isReady;
  const ConstSocketRef async = ConnectAsync(localhostIP_IPv4, port, isReady);
  const ConstSocketRef asyncServer = Accept(listener);
  ConstSocketRef a, b;
  ASSERT_EQ(0, CreateConnectedSocketPair(a, b, true));
  // The events come in creation order: listener, datagram socket, connecting client, accepted
  // server, then the async client and its accepted end; the socket pair adds none.
  EXPECT_EQ((std::vector<uint32>{GlobalSocketCallback::NEW_SOCKET_ACCEPTING, GlobalSocketCallback::NEW_SOCKET_UDP,
                                 GlobalSocketCallback::NEW_SOCKET_CONNECTING, GlobalSocketCallback::NEW_SOCKET_ACCEPTED,
                                 GlobalSocketCallback::NEW_SOCKET_CONNECTING, GlobalSocketCallback::NEW_SOCKET_ACCEPTED}),
            callback.events);

  struct Case
  {
    uint32 eventCode;
    // Builds one socket for a case; only the connecting cases use the port.
    ConstSocketRef (*make)(uint16 port);
  };
  const Case cases[] = {
    {GlobalSocketCallback::NEW_SOCKET_UDP, [](uint16) { return CreateUDPSocket(); }},
    {GlobalSocketCallback::NEW_SOCKET_ACCEPTING, [](uint16) { return CreateAcceptingSocket(0); }},
    {GlobalSocketCallback::NEW_SOCKET_CONNECTING, [](uint16 p) { return Connect(localhostIP_IPv4, p); }},
    {GlobalSocketCallback::NEW_SOCKET_CONNECTING,
     [](uint16 p) { return Connect(localhostIP_IPv4, p, nullptr, nullptr, true, 5 * kSecond); }},
    {GlobalSocketCallback::NEW_SOCKET_CONNECTING, [](uint16 p) {
       bool ready;
       return ConnectAsync(localhostIP_IPv4, p, ready);
     }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.eventCode);
    callback.refused = c.eventCode;
    callback.lastDescriptor = -1;
    // A refused socket makes the creating call return a null reference, and its descriptor, noted
    // by the callback, is closed.
    EXPECT_TRUE(c.make(port).IsNull());
    ASSERT_GE(callback.lastDescriptor, 0);
    EXPECT_FALSE(IsOpen(callback.lastDescriptor));
  }

  // A refused connection is closed: its client reads the end of the stream.
  callback.refused = GlobalSocketCallback::NEW_SOCKET_ACCEPTED;
  // The client connects even though the server side will refuse, because the connection completes
  // in the listener's queue before Accept runs.
  const ConstSocketRef refusedClient = Connect(localhostIP_IPv4, port);
  ASSERT_FALSE(refusedClient.IsNull());
  callback.lastDescriptor = -1;
  ip_address local = broadcastIP;
  EXPECT_TRUE(Accept(listener, &local).IsNull());
  EXPECT_TRUE(broadcastIP == local) << "not read for a refused connection";
  ASSERT_GE(callback.lastDescriptor, 0);
  EXPECT_FALSE(IsOpen(callback.lastDescriptor));
  char c;
  // recv gives 0 because the refused connection was closed on the server side.
  EXPECT_EQ(0, recv(refusedClient.GetFileDescriptor(), &c, 1, 0));

  SetGlobalSocketCallback(nullptr);
  EXPECT_EQ(nullptr, GetGlobalSocketCallback());
}

TEST_F(NetworkSocketTest, SocketPairsAndShutdown)
{
  for (bool blocking : {true, false}) {
    SCOPED_TRACE(blocking);
    ConstSocketRef a, b;
    ASSERT_EQ(0, CreateConnectedSocketPair(a, b, blocking));
    EXPECT_EQ(blocking, GetSocketBlockingEnabled(a));
    EXPECT_EQ(blocking, GetSocketBlockingEnabled(b));
    ASSERT_EQ(2, write(a.GetFileDescriptor(), "hi", 2));
    char buf[2];
    ASSERT_EQ(2, read(b.GetFileDescriptor(), buf, 2));
    EXPECT_EQ(0, memcmp("hi", buf, 2));
    // A socket pair has no IP peer, so the address is invalidIP.
    EXPECT_TRUE(invalidIP == GetPeerIPAddress(a, false)) << "no IP peer";
  }

  ConstSocketRef a, b;
  ASSERT_EQ(0, CreateConnectedSocketPair(a, b, true));
  // With both flags false nothing is shut down.
  EXPECT_EQ(0, ShutdownSocket(a, false, false));
  ASSERT_EQ(1, write(a.GetFileDescriptor(), "x", 1)) << "untouched";
  // The last flag shuts the write side, so b reads the one byte and then end of file.
  EXPECT_EQ(0, ShutdownSocket(a, false, true));
  char buf[2];
  EXPECT_EQ(1, read(b.GetFileDescriptor(), buf, 2));
  EXPECT_EQ(0, read(b.GetFileDescriptor(), buf, 2)) << "end of stream after the shut-down";
  EXPECT_EQ(-1, ShutdownSocket(ConstSocketRef(), false, false));
  EXPECT_EQ(-1, ShutdownSocket(ConstSocketRef(), true, true));
}

namespace {

// Makes every later socketpair() of this process fail with EMFILE. (Using
// up the descriptors would also starve the sanitizers' own checks.)
bool RefuseSocketPairs()
{
  // The filter loads the system call number, returns EMFILE for socketpair and allows every other
  // call.
  struct sock_filter filter[] = {
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_socketpair, 0, 1),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EMFILE),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog program;
  program.len = sizeof(filter) / sizeof(filter[0]);
  program.filter = filter;
  // Without privilege a filter can be installed only after no-new-privileges is set, and the
  // filter lasts for the rest of the process, which is why this runs in a child.
  return (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0) && (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0);
}

std::string CheckFailedSocketPair()
{
  ConstSocketRef a, b;
  if (CreateConnectedSocketPair(a, b, true) != 0) return "first pair failed";
  const int fdA = a.GetFileDescriptor();
  const int fdB = b.GetFileDescriptor();

  if (!RefuseSocketPairs()) return "skip: cannot filter system calls";
  // The second pair must fail, close both old sockets and leave both references null.
  if (CreateConnectedSocketPair(a, b, true) != -1) return "second pair made";
  if (!a.IsNull() || !b.IsNull()) return "references kept";
  if (IsOpen(fdA) || IsOpen(fdB)) return "old sockets still open";
  return "";
}

// Every descriptor below 1024 is taken, so the connecting socket is one the
// multiplexer cannot watch.
std::string CheckTimedConnectOnHighDescriptor()
{
  NetworkSetupSystem network;
  struct rlimit limit;
  getrlimit(RLIMIT_NOFILE, &limit);
  // Raising the soft limit to 1100 leaves room past 1024 without going over the hard limit.
  if (limit.rlim_max < 1100) return "skip: descriptor limit below 1100";
  limit.rlim_cur = 1100;
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return "skip: cannot raise the descriptor limit";

  uint16 port = 0;
  const ConstSocketRef listener = CreateAcceptingSocket(0, 20, &port, localhostIP_IPv4);
  if (listener.IsNull()) return "no listener";
  int fd;
  // dup takes the lowest free descriptor, so the loop fills every free slot up to 1023, and the
  // next socket gets 1024 or above.
  while (((fd = dup(0)) >= 0) && (fd < 1023)) {
  }
  if (fd != 1023) return "could not fill the descriptors";

  const uint64 start = GetRunTime64();
  const ConstSocketRef sock = Connect(localhostIP_IPv4, port, nullptr, nullptr, true, 20 * kSecond);
  const uint64 elapsed = GetRunTime64() - start;
  // A connect that succeeded must be on the high descriptor.
  if (!sock.IsNull()) return (sock.GetFileDescriptor() >= 1024) ? "" : "descriptor below 1024";
  // A failure passes only if it came well before the 20-second limit, instead of after waiting it
  // out.
  if (elapsed >= 10 * kSecond) return "waited out the deadline";
  return "";
}

}  // namespace

TEST_F(NetworkSocketTest, FailedSocketPairLeavesBothReferencesNull)
{
  EXPECT_PASSES_IN_CHILD(CheckFailedSocketPair, false);
}

TEST_F(NetworkSocketTest, TimedConnectOnUnwatchableDescriptorFailsAtOnce)
{
  EXPECT_PASSES_IN_CHILD(CheckTimedConnectOnHighDescriptor, false);
}

// ---------------------------------------------------------------------------
// Data transfer, over socket pairs, loopback TCP, pipes and loopback UDP

namespace {

// A blocking call in a test that goes wrong fails after ten seconds instead
// of hanging the run.
void LimitBlockingCalls(const ConstSocketRef &sock)
{
  // Ten seconds, as the timeval that SO_RCVTIMEO and SO_SNDTIMEO take.
  const struct timeval limit = {10, 0};
  (void)setsockopt(sock.GetFileDescriptor(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
  (void)setsockopt(sock.GetFileDescriptor(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
}

struct StreamPair
{
  std::string name;
  ConstSocketRef a;
  ConstSocketRef b;
};

// A local socket pair and a loopback TCP connection, both blocking.
std::vector<StreamPair> MakeStreamPairs()
{
  // Entry 0 is a local socket pair, entry 1 a loopback TCP connection.
  std::vector<StreamPair> ret(2);
  ret[0].name = "socket pair";
  EXPECT_EQ(0, CreateConnectedSocketPair(ret[0].a, ret[0].b, true));
  ret[1].name = "TCP";
  uint16 port = 0;
  // The listener closes when this function returns; the accepted connection outlives it.
  const ConstSocketRef listener = CreateAcceptingSocket(0, 20, &port, localhostIP_IPv4);
  ret[1].a = Connect(localhostIP_IPv4, port);
  ret[1].b = Accept(listener);
  for (const StreamPair &p : ret) {
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(!p.a.IsNull() && !p.b.IsNull()) << p.name;
    LimitBlockingCalls(p.a);
    LimitBlockingCalls(p.b);
  }
  return ret;
}

}  // namespace

TEST_F(NetworkSocketTest, StreamsMoveBytes)
{
  for (const StreamPair &p : MakeStreamPairs()) {
    SCOPED_TRACE(p.name);
    char buf[16];
    EXPECT_EQ(5, SendData(p.a, "hello", 5, true));
    // A zero size gives 0 on an open stream.
    EXPECT_EQ(0, ReceiveData(p.b, buf, 0, true)) << "size 0 on an open stream";
    EXPECT_EQ(5, ReceiveData(p.b, buf, sizeof(buf), true));
    EXPECT_EQ(0, memcmp("hello", buf, 5));
    EXPECT_EQ(0, SendData(p.a, buf, 0, true));
    EXPECT_EQ(0, WriteData(p.b, buf, 0, true));
    EXPECT_EQ(3, WriteData(p.b, "abc", 3, true));
    EXPECT_EQ(3, ReadData(p.a, buf, sizeof(buf), true));
  }
  const ConstSocketRef none;
  char buf[4];
  EXPECT_EQ(-1, ReceiveData(none, buf, sizeof(buf), true));
  EXPECT_EQ(-1, ReadData(none, buf, sizeof(buf), true));
  EXPECT_EQ(-1, SendData(none, buf, sizeof(buf), true));
  EXPECT_EQ(-1, WriteData(none, buf, sizeof(buf), true));
}

TEST_F(NetworkSocketTest, NonBlockingStreamsReportNothingForNow)
{
  for (const StreamPair &p : MakeStreamPairs()) {
    SCOPED_TRACE(p.name);
    ASSERT_EQ(0, SetSocketBlockingEnabled(p.a, false));
    ASSERT_EQ(0, SetSocketBlockingEnabled(p.b, false));
    char buf[16];
    // With nothing waiting and the flag saying non-blocking, the result is 0 for now.
    EXPECT_EQ(0, ReceiveData(p.b, buf, sizeof(buf), false));
    EXPECT_EQ(-1, ReceiveData(p.b, buf, sizeof(buf), true)) << "the flag says blocking, so it is a failure";
    EXPECT_EQ(0, ReadData(p.b, buf, sizeof(buf), false));

    // Fill the send buffer until the socket takes nothing more for now.
    static char block[65536];
    int32 result = 1;
    // Up to 10000 sends of 64 KiB; the loop ends at the first send that takes nothing and returns
    // 0.
    for (int i = 0; (i < 10000) && (result > 0); i++) result = SendData(p.a, block, sizeof(block), false);
    EXPECT_EQ(0, result);
    EXPECT_EQ(0, WriteData(p.a, block, sizeof(block), false));
  }
}

TEST_F(NetworkSocketTest, StreamsFailOnceThePeerHasGone)
{
  for (StreamPair &p : MakeStreamPairs()) {
    SCOPED_TRACE(p.name);
    p.b.Reset();  // closes the peer
    char buf[16];
    // End of stream counts as failure here and gives -1, where a plain read gives 0.
    EXPECT_EQ(-1, ReceiveData(p.a, buf, sizeof(buf), true));
    EXPECT_EQ(-1, ReadData(p.a, buf, sizeof(buf), false));
    // A TCP send may be taken once before the peer's reset arrives; no
    // SIGPIPE ends the process.
    int32 result = 0;
    // The send loop stops at the first -1 or after ten seconds.
    const uint64 deadline = GetRunTime64() + 10 * kSecond;
    while (((result = SendData(p.a, "x", 1, true)) >= 0) && (GetRunTime64() < deadline)) usleep(5000);
    EXPECT_EQ(-1, result);
    EXPECT_EQ(-1, WriteData(p.a, "x", 1, true));
  }
}

TEST_F(NetworkSocketTest, PipesThroughSocketReferences)
{
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  // Pipe descriptors work through the same references and helpers as sockets.
  const ConstSocketRef reader = GetConstSocketRefFromPool(fds[0]);
  ConstSocketRef writer = GetConstSocketRefFromPool(fds[1]);
  char buf[8];
  EXPECT_EQ(3, WriteData(writer, "abc", 3, true));
  EXPECT_EQ(3, ReadData(reader, buf, sizeof(buf), true));
  // Size 0 gives 0.
  EXPECT_EQ(0, ReadData(reader, buf, 0, true));
  ASSERT_EQ(0, SetSocketBlockingEnabled(reader, false));
  EXPECT_EQ(0, ReadData(reader, buf, sizeof(buf), false));
  writer.Reset();
  EXPECT_EQ(-1, ReadData(reader, buf, sizeof(buf), false)) << "end of stream";

  ASSERT_EQ(0, pipe(fds));
  ConstSocketRef closedReader = GetConstSocketRefFromPool(fds[0]);
  writer = GetConstSocketRefFromPool(fds[1]);
  closedReader.Reset();
  // With the read end closed, the write fails with -1 instead of raising SIGPIPE.
  EXPECT_EQ(-1, WriteData(writer, "x", 1, true));
}

namespace {

// A datagram socket bound to the address with a port the system picks.
ConstSocketRef BoundUDPSocket(const ip_address &address, uint16 &retPort)
{
  const ConstSocketRef ret = CreateUDPSocket();
  LimitBlockingCalls(ret);
  retPort = 0;
  // A failed bind gives a null reference.
  return (BindUDPSocket(ret, 0, &retPort, address) == 0) ? ret : ConstSocketRef();
}

}  // namespace

TEST_F(NetworkSocketTest, DatagramsReportTheirSender)
{
  std::vector<ip_address> addresses = {localhostIP_IPv4};
  // IPv4 always, and ::1 as well where it can be bound.
  if (HasIPv6Loopback()) addresses.push_back(localhostIP);
  for (const ip_address &address : addresses) {
    SCOPED_TRACE(Inet_NtoA(address).Cstr());
    uint16 receiverPort, senderPort;
    const ConstSocketRef receiver = BoundUDPSocket(address, receiverPort);
    const ConstSocketRef sender = BoundUDPSocket(address, senderPort);
    ASSERT_FALSE(receiver.IsNull());
    ASSERT_FALSE(sender.IsNull());

    char buf[16];
    ip_address from = broadcastIP;
    uint16 fromPort = 0;
    EXPECT_EQ(0, SendDataUDP(sender, "", 0, true, address, receiverPort)) << "an empty datagram";
    // An empty datagram also gives 0, so the written sender address is what tells it from nothing
    // waiting.
    EXPECT_EQ(0, ReceiveDataUDP(receiver, buf, sizeof(buf), true, &from, &fromPort));
    EXPECT_TRUE(address == from) << Inet_NtoA(from).Cstr();
    EXPECT_EQ(senderPort, fromPort);

    EXPECT_EQ(4, SendDataUDP(sender, "data", 4, true, address, receiverPort));
    fromPort = 0;
    // The address pointer may be null while the port is still written.
    EXPECT_EQ(4, ReceiveDataUDP(receiver, buf, sizeof(buf), true, nullptr, &fromPort));
    EXPECT_EQ(senderPort, fromPort);
    EXPECT_EQ(0, memcmp("data", buf, 4));

    // Nothing waiting: 0 for now, and the sender is left alone.
    ASSERT_EQ(0, SetSocketBlockingEnabled(receiver, false));
    from = broadcastIP;
    EXPECT_EQ(0, ReceiveDataUDP(receiver, buf, sizeof(buf), false, &from, &fromPort));
    // With nothing waiting, from stays as it was.
    EXPECT_TRUE(broadcastIP == from);
    // When the blocking flag is passed for a non-blocking socket, nothing waiting counts as a
    // failure.
    EXPECT_EQ(-1, ReceiveDataUDP(receiver, buf, sizeof(buf), true));
  }
  char buf[4];
  EXPECT_EQ(-1, ReceiveDataUDP(ConstSocketRef(), buf, sizeof(buf), true));
  EXPECT_EQ(-1, SendDataUDP(ConstSocketRef(), buf, sizeof(buf), true, localhostIP_IPv4, 9));
}

TEST_F(NetworkSocketTest, IPv4SenderIsPlainOnlyWhileMapping)
{
  const int raw = socket(AF_INET6, SOCK_DGRAM, 0);
  const int systemV6Only = GetV6Only(raw);
  close(raw);
  // Binding the mapped form needs IPv4 traffic to reach IPv6 sockets, which IPv6-only by default
  // prevents.
  if (systemV6Only != 0) GTEST_SKIP() << "IPv6-only sockets by default here";

  // Bound explicitly to the mapped form, which passes unchanged while the mapping is off.
  const ip_address mapped(kMapped | 0x7F000001);
  SetAutomaticIPv4AddressMappingEnabled(false);
  uint16 receiverPort, senderPort;
  const ConstSocketRef receiver = BoundUDPSocket(mapped, receiverPort);
  const ConstSocketRef sender = BoundUDPSocket(mapped, senderPort);
  ASSERT_FALSE(receiver.IsNull());
  ASSERT_FALSE(sender.IsNull());

  for (bool mapping : {false, true}) {
    SCOPED_TRACE(mapping ? "mapping on" : "mapping off");
    SetAutomaticIPv4AddressMappingEnabled(mapping);
    ASSERT_EQ(1, SendDataUDP(sender, "x", 1, true, mapped, receiverPort));
    char buf[4];
    ip_address from;
    ASSERT_EQ(1, ReceiveDataUDP(receiver, buf, sizeof(buf), true, &from));
    EXPECT_TRUE((mapping ? localhostIP_IPv4 : mapped) == from) << Inet_NtoA(from).Cstr();
  }
}

TEST_F(NetworkSocketTest, DatagramDestinationHalvesComeFromTheTarget)
{
  // Two receivers on one port number at two loopback addresses, and a third
  // on another port.
  uint16 port;
  const ConstSocketRef first = BoundUDPSocket(localhostIP_IPv4, port);
  ASSERT_FALSE(first.IsNull());
  const ip_address second127(0x7F000002);
  const ConstSocketRef second = CreateUDPSocket();
  ASSERT_EQ(0, BindUDPSocket(second, port, nullptr, second127));
  uint16 otherPort;
  const ConstSocketRef other = BoundUDPSocket(localhostIP_IPv4, otherPort);
  // Non-blocking, so a receiver with nothing waiting gives 0 at once.
  for (const ConstSocketRef *r : {&first, &second, &other}) ASSERT_EQ(0, SetSocketBlockingEnabled(*r, false));

  const ConstSocketRef sender = CreateUDPSocket();
  // Without a target, a destination needs both an address and a port.
  EXPECT_EQ(-1, SendDataUDP(sender, "n", 1, true)) << "no target and no destination";
  EXPECT_EQ(-1, SendDataUDP(sender, "n", 1, true, invalidIP, port)) << "a port alone, no target";
  EXPECT_EQ(-1, SendDataUDP(sender, "n", 1, true, localhostIP_IPv4, 0)) << "an address alone, no target";
  ASSERT_EQ(0, SetUDPSocketTarget(sender, localhostIP_IPv4, port));

  struct Case
  {
    const char *name;
    ip_address address;
    uint16 port;
    const ConstSocketRef &expectedReceiver;
  };
  // invalidIP or port 0 in a send takes that half from the target set by SetUDPSocketTarget.
  const Case cases[] = {
    {"the target", invalidIP, 0, first},
    {"a port alone keeps the target's address", invalidIP, otherPort, other},
    {"an address alone keeps the target's port", second127, 0, second},
    {"both given", localhostIP_IPv4, otherPort, other},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(1, SendDataUDP(sender, "d", 1, true, c.address, c.port));
    char buf[4];
    for (const ConstSocketRef *r : {&first, &second, &other}) {
      SocketMultiplexer multiplexer;
      multiplexer.WatchSocket(r->GetFileDescriptor(), SocketMultiplexer::EVENT_READ);
      // The expected receiver gets up to ten seconds; the others get only 10000, a thousandth of
      // that, before their receive must find nothing.
      multiplexer.WaitForEvents(GetRunTime64() + ((r == &c.expectedReceiver) ? 10 * kSecond : 10000));
      EXPECT_EQ((r == &c.expectedReceiver) ? 1 : 0, ReceiveDataUDP(*r, buf, sizeof(buf), false));
    }
  }
}

TEST_F(NetworkSocketTest, ScopedMulticastUsesItsInterfaceForOneSend)
{
  const uint32 loopbackIndex = if_nametoindex("lo");
  ASSERT_NE(0u, loopbackIndex);
  // The group is ff02::1 with lo's index.
  ip_address group = broadcastIP;
  group.SetInterfaceIndex(loopbackIndex);

  // The send's own result is whatever the system makes of multicast on loopback.
  const ConstSocketRef udp = CreateUDPSocket();
  ASSERT_EQ(0, GetSocketMulticastSendInterfaceIndex(udp));
  (void)SendDataUDP(udp, "m", 1, true, group, 9);
  EXPECT_EQ(0, GetSocketMulticastSendInterfaceIndex(udp)) << "set back after the send";

  ASSERT_EQ(0, SetSocketMulticastSendInterfaceIndex(udp, loopbackIndex));
  (void)SendDataUDP(udp, "m", 1, true, group, 9);
  EXPECT_EQ(static_cast<int32>(loopbackIndex), GetSocketMulticastSendInterfaceIndex(udp)) << "left as it was";

  // An interface that cannot be chosen: the send fails with the setting's
  // own error (a send through the scope alone would fail differently here:
  // the network is unreachable).
  const uint32 noSuchIndex = 0x7FFFFFF0;
  errno = 0;
  // The errno of the setting failing on its own, to compare with the failed send's.
  ASSERT_EQ(-1, SetSocketMulticastSendInterfaceIndex(CreateUDPSocket(), noSuchIndex));
  const int settingErrno = errno;
  const ConstSocketRef fresh = CreateUDPSocket();
  group.SetInterfaceIndex(noSuchIndex);
  errno = 0;
  EXPECT_EQ(-1, SendDataUDP(fresh, "m", 1, true, group, 9));
  EXPECT_EQ(settingErrno, errno) << strerror(errno);
  // The failed send leaves the send interface at its default, 0.
  EXPECT_EQ(0, GetSocketMulticastSendInterfaceIndex(fresh));
}
