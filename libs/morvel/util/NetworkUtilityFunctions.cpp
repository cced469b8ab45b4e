/*
 * Converts between address text, system socket addresses and the library's ip_address, which holds
 * 128 bits as a high and a low 64-bit half plus an interface index. It also resolves host names
 * through a replaceable resolver with an optional most-recently-used cache, lists network
 * interfaces, and wraps socket creation, connection, options and data transfer. Sockets made here,
 * socket pairs aside, are IPv6 sockets. While the automatic mapping flag is on, an IPv4 address is
 * held plain (low 32 bits, everything else zero), gets the ::ffff: prefix only when written into a
 * sockaddr_in6, and loses it again when read back. The mapping flag, the localhost override and
 * cached address, the host cache with its size, lifespan, clock and lookup functions, and the
 * global socket callback are process-wide variables shared by these functions;
 * ResetNetworkUtilityState puts them all back to their start values.
 */
#include "util/NetworkUtilityFunctions.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "util/HashCode.h"
#include "util/Hashtable.h"
#include "util/Log.h"
#include "util/SocketMultiplexer.h"

namespace morvel {

// Process-wide address settings: while the mapping is on, IPv4 addresses
// cross the socket boundary in mapped form and come back plain; an override
// other than invalidIP replaces loopback addresses in the localhost expansion.
bool _automaticIPv4AddressMappingEnabled = true;
// Set through SetLocalHostIPOverride; ExpandLocalhostAddress prefers it over any address found by
// an interface scan.
ip_address _customLocalhostIP = invalidIP;
// Told of every new socket but socket pairs; owned by whoever installed it.
GlobalSocketCallback *_globalSocketCallback = nullptr;

namespace {

// The ::ffff:0:0/96 bits as they sit in the low half. OR-ing them into a plain value such as
// 0x7F000001 gives the mapped form 0x0000FFFF7F000001, and the high half stays 0.
const uint64 kMappedIPv4Prefix = 0x0000FFFF00000000ULL;

// The 16 bytes of an IPv6 address in network order.
ip_address AddressFromBytes(const uint8 *bytes, uint32 interfaceIndex)
{
  uint64 high = 0;
  uint64 low = 0;
  for (int i = 0; i < 8; i++) high = (high << 8) | bytes[i];
  for (int i = 8; i < 16; i++) low = (low << 8) | bytes[i];
  return ip_address(low, high, interfaceIndex);
}

// An IPv4 socket address in plain form, an IPv6 one with its scope as
// interface index; false (retAddress untouched) for another family or none.
bool AddressFromSockAddr(const struct sockaddr *sa, ip_address &retAddress)
{
  // Interface entries without an address pass null here, which gives false like any unknown
  // family.
  if (sa == nullptr) return false;
  if (sa->sa_family == AF_INET) {
    const struct sockaddr_in *sin = reinterpret_cast<const struct sockaddr_in *>(sa);
    retAddress = ip_address(ntohl(sin->sin_addr.s_addr));
    return true;
  }
  if (sa->sa_family == AF_INET6) {
    const struct sockaddr_in6 *sin6 = reinterpret_cast<const struct sockaddr_in6 *>(sa);
    // The scope id becomes the interface index, so a link-local address keeps the interface it
    // belongs to.
    retAddress = AddressFromBytes(sin6->sin6_addr.s6_addr, sin6->sin6_scope_id);
    return true;
  }
  return false;
}

// The inverse of AddressFromBytes. The interface index is not written; callers that need it put it
// into the scope field themselves.
void AddressToBytes(const ip_address &address, uint8 *retBytes)
{
  for (int i = 0; i < 8; i++) retBytes[i] = static_cast<uint8>(address.GetHighBits() >> (56 - 8 * i));
  for (int i = 0; i < 8; i++) retBytes[8 + i] = static_cast<uint8>(address.GetLowBits() >> (56 - 8 * i));
}

// Four groups of one to three decimal digits, each at most 255, separated by
// single dots and with nothing around them. Leading zeros read as decimal.
bool ParseDottedQuad(const char *text, uint32 &retAddress)
{
  uint32 address = 0;
  for (int group = 0; group < 4; group++) {
    if (group > 0) {
      if (*text != '.') return false;
      text++;
    }
    uint32 value = 0;
    int numDigits = 0;
    while ((*text >= '0') && (*text <= '9')) {
      // More than three digits fails even when the value stays small, so "0001.2.3.4" is refused.
      if (++numDigits > 3) return false;
      value = value * 10 + static_cast<uint32>(*text - '0');
      text++;
    }
    // An empty group, as in "1..2.3", fails, and so does a group such as 256.
    if ((numDigits == 0) || (value > 255)) return false;
    address = (address << 8) | value;
  }
  if (*text != '\0') return false;
  retAddress = address;
  return true;
}

ip_address Inet6_AtoN(const char *text, uint32 interfaceIndex)
{
  uint8 bytes[16];
  if (inet_pton(AF_INET6, text, bytes) == 1) return AddressFromBytes(bytes, interfaceIndex);

  uint32 ipv4;
  // A dotted quad gives the plain form, and the interface index is not passed on to it.
  return ParseDottedQuad(text, ipv4) ? ip_address(ipv4) : invalidIP;
}

}  // namespace

ip_address Inet_AtoN(const char *text)
{
  if (text == nullptr) return invalidIP;
  // "@" separates the address from an interface index, so "fe80::1@3" reads as fe80::1 on
  // interface 3. atoi reads a suffix that is not a number as 0.
  const char *at = strchr(text, '@');
  if (at == nullptr) return Inet6_AtoN(text, 0);

  // No address text is this long, so a longer host part cannot parse anyway.
  char host[64];
  const size_t hostLength = static_cast<size_t>(at - text);
  // Host parts of 64 characters or more give invalidIP before anything is copied, so the buffer
  // always has room for the terminator.
  if (hostLength >= sizeof(host)) return invalidIP;
  memcpy(host, text, hostLength);
  host[hostLength] = '\0';
  return Inet6_AtoN(host, static_cast<uint32>(atoi(at + 1)));
}

void Inet_NtoA(const ip_address &address, char *outBuf, uint32 outBufSize, bool preferIPv4)
{
  // A zero-size buffer cannot even hold a terminator, so nothing is written.
  if (outBufSize == 0) return;

  char text[MORVEL_INET_NTOA_BUFFER_SIZE];
  if (preferIPv4 && IsIPv4Address(address)) {
    const uint32 ipv4 = static_cast<uint32>(address.GetLowBits());
    snprintf(text, sizeof(text), "%i.%i.%i.%i", static_cast<int>((ipv4 >> 24) & 0xFF),
             static_cast<int>((ipv4 >> 16) & 0xFF), static_cast<int>((ipv4 >> 8) & 0xFF),
             static_cast<int>(ipv4 & 0xFF));
  } else {
    uint8 bytes[16];
    AddressToBytes(address, bytes);
    // When the conversion fails, the result is an empty string.
    if (inet_ntop(AF_INET6, bytes, text, INET6_ADDRSTRLEN) == nullptr) {
      text[0] = '\0';
    } else if (address.GetInterfaceIndex() != 0) {
      const size_t length = strlen(text);
      snprintf(text + length, sizeof(text) - length, "@%u", address.GetInterfaceIndex());
    }
  }
  // snprintf cuts the text to outBufSize - 1 characters and always terminates it.
  snprintf(outBuf, outBufSize, "%s", text);
}

String Inet_NtoA(const ip_address &address, bool preferIPv4)
{
  char text[MORVEL_INET_NTOA_BUFFER_SIZE];
  Inet_NtoA(address, text, sizeof(text), preferIPv4);
  return String(text);
}

bool IsIPAddress(const char *text)
{
  if (text == nullptr) return false;
  uint8 bytes[16];
  uint32 ipv4;
  // Full IPv6 text, text with an "@index" suffix (through Inet_AtoN) and plain dotted quads all
  // count as addresses.
  return (inet_pton(AF_INET6, text, bytes) == 1) || (Inet_AtoN(text) != invalidIP) || ParseDottedQuad(text, ipv4);
}

bool IsIPv4Address(const ip_address &address)
{
  // With the high half zero, the upper 32 bits of the low half decide: 0 means the plain form and
  // 0x0000FFFF the mapped form. localhostIP is excluded by name, because an address whose only set
  // bits lie in the low half would otherwise pass as plain IPv4.
  const uint64 upperLowBits = address.GetLowBits() & 0xFFFFFFFF00000000ULL;
  return (address != invalidIP) && !address.EqualsIgnoreInterfaceIndex(localhostIP) &&
         (address.GetHighBits() == 0) && ((upperLowBits == 0) || (upperLowBits == kMappedIPv4Prefix));
}

bool IsStandardLoopbackDeviceAddress(const ip_address &address)
{
  // Built as low 1 and high 0xFE80000000000000. All three comparisons ignore the interface index,
  // so fe80::1 counts as loopback on any interface.
  static const ip_address localhostIP_linkScope(1, 0xFE80000000000000ULL);  // fe80::1
  return address.EqualsIgnoreInterfaceIndex(localhostIP) || address.EqualsIgnoreInterfaceIndex(localhostIP_IPv4) ||
         address.EqualsIgnoreInterfaceIndex(localhostIP_linkScope);
}

String GetConnectString(const String &host, uint16 port)
{
  char portText[16];
  // The host is always bracketed, even a name or an IPv4 address: host "myhost" with port 80 gives
  // "[myhost]:80", which SetFromString reads back through its bracket branch.
  snprintf(portText, sizeof(portText), "]:%u", static_cast<unsigned>(port));
  String ret("[");
  ret += host;
  ret += portText;
  return ret;
}

String GetLocalHostName()
{
  char name[512];
  if (gethostname(name, sizeof(name)) != 0) return String();
  name[sizeof(name) - 1] = '\0';  // gethostname need not terminate a cut name
  return String(name);
}

// ---------------------------------------------------------------------------
// Address and port

namespace {

// The port text must be all digits and name a port from 1 to 65535.
uint16 ParsePort(const char *text, uint16 defaultPort)
{
  uint32 value = 0;
  // Empty text, any character that is not a digit, a value over 65535 and 0 all give defaultPort:
  // "80" gives 80, while "65536", "0" and "80x" give the default. Checking after each digit keeps
  // value from overflowing on long inputs.
  if (*text == '\0') return defaultPort;
  for (; *text != '\0'; text++) {
    if ((*text < '0') || (*text > '9')) return defaultPort;
    value = value * 10 + static_cast<uint32>(*text - '0');
    if (value > 65535) return defaultPort;
  }
  return (value == 0) ? defaultPort : static_cast<uint16>(value);
}

bool IsDigit(char c) { return (c >= '0') && (c <= '9'); }

}  // namespace

void IPAddressAndPort::SetFromString(const String &text, uint16 defaultPort, bool allowLookup)
{
  const char *s = text.Cstr();
  String host;
  // The default port is set first, so every branch below leaves a port.
  _port = defaultPort;

  // In the bracketed form the host is whatever lies between "[" and the first "]". "[::1]:80"
  // gives host "::1" and port 80. A "[" without a matching "]" falls to the other branch and stays
  // part of the host.
  const char *closing = (s[0] == '[') ? strchr(s, ']') : nullptr;
  if (closing != nullptr) {
    host.SetCstr(s + 1, static_cast<uint32>(closing - (s + 1)));
    const char *colon = strchr(closing + 1, ':');
    if (colon != nullptr) _port = ParsePort(colon + 1, defaultPort);
  } else {
    const char *colon = strchr(s, ':');
    // Unbracketed text is split only at a single colon followed by a digit. "host:80" splits;
    // "fe80::1" has two colons and stays a whole host; "host:abc" also stays whole and is looked
    // up as written.
    if ((colon != nullptr) && (strchr(colon + 1, ':') == nullptr) && IsDigit(colon[1])) {
      host.SetCstr(s, static_cast<uint32>(colon - s));
      _port = ParsePort(colon + 1, defaultPort);
    } else {
      host = text;
    }
  }
  // GetHostByName may resolve names and use the host cache; Inet_AtoN accepts only address text
  // and gives invalidIP for anything else.
  _address = allowLookup ? GetHostByName(host.Cstr()) : Inet_AtoN(host.Cstr());
}

String IPAddressAndPort::ToString(bool includePort, bool preferIPv4) const
{
  const String address = Inet_NtoA(_address, preferIPv4);
  // A port of 0 counts as no port, so only the address is returned.
  if (!includePort || (_port == 0)) return address;

  char text[MORVEL_INET_NTOA_BUFFER_SIZE + 16];
  if (preferIPv4 && IsIPv4Address(_address)) {
    snprintf(text, sizeof(text), "%s:%u", address.Cstr(), static_cast<unsigned>(_port));
  } else {
    snprintf(text, sizeof(text), "[%s]:%u", address.Cstr(), static_cast<unsigned>(_port));
  }
  return String(text);
}

// ---------------------------------------------------------------------------
// Network interfaces

namespace {

// The machine's own address for the localhost expansion, set by the first
// interface scan that meets a suitable address.
ip_address _cachedLocalhostAddress = invalidIP;

// The expansion's own filter: an address other hosts can reach this one by.
const uint32 kLocalhostExpansionFlags = NETIF_INCLUDE_IPV6 | NETIF_INCLUDE_NON_LOOPBACK | NETIF_INCLUDE_ENABLED;

ip_address InterfaceAddress(const struct sockaddr *sa)
{
  // A null or non-IP socket address leaves ret at invalidIP, which the interface scan uses to skip
  // the entry.
  ip_address ret = invalidIP;
  (void)AddressFromSockAddr(sa, ret);
  return ret;
}

}  // namespace

String NetworkInterfaceInfo::ToString() const
{
  // All three addresses are printed in IPv6 form, with any "@index", because preferIPv4 is false.
  return String("Name=[%1] Description=[%2] IP=[%3] Netmask=[%4] Broadcast=[%5] Enabled=%6")
    .Arg(_name)
    .Arg(_description)
    .Arg(Inet_NtoA(_address, false))
    .Arg(Inet_NtoA(_netmask, false))
    .Arg(Inet_NtoA(_broadcastAddress, false))
    .Arg(_enabled, "%s");
}

uint32 NetworkInterfaceInfo::HashCode() const
{
  // Each field is hashed on its own with seed 0 and the hashes are added. Addition does not depend
  // on order, so two infos with their netmask and broadcast swapped hash alike; that only costs
  // collisions.
  uint32 ret = CalculateHashCode(_name.Cstr(), _name.Length(), 0) +
               CalculateHashCode(_description.Cstr(), _description.Length(), 0);
  for (const ip_address *a : {&_address, &_netmask, &_broadcastAddress}) {
    const uint32 index = a->GetInterfaceIndex();
    const uint64 low = a->GetLowBits();
    const uint64 high = a->GetHighBits();
    ret += CalculateHashCode(&index, sizeof(index), 0) + CalculateHashCode(&low, sizeof(low), 0) +
           CalculateHashCode(&high, sizeof(high), 0);
  }
  // An enabled interface adds 1.
  return ret + (_enabled ? 1 : 0);
}

int GetNetworkInterfaceInfos(Queue<NetworkInterfaceInfo> &results, uint32 flags)
{
  // results may already hold items, so the last-resort check below looks only at what this call
  // added.
  const uint32 numBefore = results.GetNumItems();
  struct ifaddrs *list = nullptr;
  // When getifaddrs fails, results is left untouched.
  if (getifaddrs(&list) != 0) return -1;

  int ret = 0;
  for (const struct ifaddrs *ifa = list; ifa != nullptr; ifa = ifa->ifa_next) {
    ip_address address = InterfaceAddress(ifa->ifa_addr);
    if (address == invalidIP) continue;  // link-layer entries and entries without an address

    const bool enabled = (ifa->ifa_flags & IFF_UP) != 0;
    // Loopback is judged by the address (the three standard loopback addresses), not by the
    // interface's flags.
    const bool loopback = IsStandardLoopbackDeviceAddress(address);
    const bool ipv4 = IsIPv4Address(address);
    if ((flags & (enabled ? NETIF_INCLUDE_ENABLED : NETIF_INCLUDE_DISABLED)) == 0) continue;
    if ((flags & (loopback ? NETIF_INCLUDE_LOOPBACK : NETIF_INCLUDE_NON_LOOPBACK)) == 0) continue;
    if ((flags & (ipv4 ? NETIF_INCLUDE_IPV4 : NETIF_INCLUDE_IPV6)) == 0) continue;

    // The index is taken from the interface name and replaces any scope id read from the address;
    // if_nametoindex gives 0 for a name it does not know.
    address.SetInterfaceIndex(if_nametoindex(ifa->ifa_name));
    // The description is left empty. Netmask and broadcast are invalidIP when the entry has none.
    if (results.AddTail(NetworkInterfaceInfo(ifa->ifa_name, String(), address, InterfaceAddress(ifa->ifa_netmask),
                                             InterfaceAddress(ifa->ifa_broadaddr), enabled)) != 0) {
      // On the first failed add the scan stops; entries added before it stay in results.
      ret = -1;
      break;
    }
    // Whatever this scan's own flags, only an address the expansion itself
    // would admit may stand in for the local host.
    if ((_cachedLocalhostAddress == invalidIP) && enabled && !loopback && !ipv4) _cachedLocalhostAddress = address;
  }
  // The break above still reaches this line, so the list is freed on both paths.
  freeifaddrs(list);

  // When the scan added nothing, it is run once more with loopback admitted and the last-resort
  // bit cleared, so it recurses at most one level. On a machine with only a loopback interface, a
  // NON_LOOPBACK scan finds nothing, and the second pass returns the loopback addresses.
  if ((ret == 0) && ((flags & NETIF_LOOPBACK_ONLY_AS_LAST_RESORT) != 0) && (results.GetNumItems() == numBefore)) {
    return GetNetworkInterfaceInfos(results, (flags & ~NETIF_LOOPBACK_ONLY_AS_LAST_RESORT) | NETIF_INCLUDE_LOOPBACK);
  }
  return ret;
}

int GetNetworkInterfaceAddresses(Queue<ip_address> &results, uint32 flags)
{
  Queue<NetworkInterfaceInfo> infos;
  if (GetNetworkInterfaceInfos(infos, flags) != 0) return -1;
  // results is sized once for all the new items before any of them is added.
  if (results.EnsureSize(results.GetNumItems() + infos.GetNumItems()) != 0) return -1;
  for (uint32 i = 0; i < infos.GetNumItems(); i++) (void)results.AddTail(infos[i].GetLocalAddress());
  return 0;
}

// ---------------------------------------------------------------------------
// Host names

namespace {

// Most recently used first; 0 entries allowed means that the cache is off.
Hashtable<String, DNSRecord> &HostCache()
{
  // A function-local static, made on first use.
  static Hashtable<String, DNSRecord> _hostCache;
  return _hostCache;
}
// 0 turns the cache off; the lookup paths test this before touching the table.
uint32 _maxHostCacheSize = 0;
// In the units of _cacheClock, added to the current time to give each entry's expiry.
uint64 _hostCacheEntryLifespan = 0;

// These three can be replaced through SetHostNameLookupFunctions and SetHostNameCacheClock;
// passing nullptr restores the defaults shown here.
HostNameLookupFunc _lookupFunc = getaddrinfo;
HostNameLookupReleaseFunc _lookupReleaseFunc = freeaddrinfo;
HostNameCacheClockFunc _cacheClock = GetRunTime64;

// Names differing in case share an entry; an expanded result has its own.
String GetHostByNameKey(const char *name, bool expandLocalhost)
{
  // "MyHost" and "myhost" share the key "myhost"; with expandLocalhost the key is "myhost!", so
  // expanded and unexpanded results never mix.
  String ret = String(name).ToLowerCase();
  if (expandLocalhost) ret += '!';
  return ret;
}

void EvictLeastRecentlyUsedHostNames()
{
  Hashtable<String, DNSRecord> &cache = HostCache();
  // Hits and inserts move their entry to the front, so the last key is always the least recently
  // used one.
  while (cache.GetNumItems() > _maxHostCacheSize) {
    const String key = *cache.GetLastKey();  // a copy: removal resets the stored key
    (void)cache.Remove(key);
  }
}

void ExpandLocalhostAddress(ip_address &address)
{
  // Only addresses that IsStandardLoopbackDeviceAddress accepts are replaced; any other address
  // passes through unchanged.
  if (!IsStandardLoopbackDeviceAddress(address)) return;
  if (_customLocalhostIP != invalidIP) {
    address = _customLocalhostIP;
    return;
  }
  // The scan's list is thrown away. It runs only because it sets _cachedLocalhostAddress as a side
  // effect, and it is repeated on every call until a suitable address turns up.
  if (_cachedLocalhostAddress == invalidIP) {
    Queue<NetworkInterfaceInfo> scratch;
    (void)GetNetworkInterfaceInfos(scratch, kLocalhostExpansionFlags);
  }
  // When no override is set and no suitable interface was found, the loopback address stays as it
  // was.
  if (_cachedLocalhostAddress != invalidIP) address = _cachedLocalhostAddress;
}

// The first entry of the resolver's answer that gives an address; IPv4
// answers come mapped, as the library's IPv6 sockets use them.
ip_address ResolveHostName(const char *name)
{
  struct addrinfo hints;
  memset(&hints, 0, sizeof(hints));
  // AF_UNSPEC asks for both families, and SOCK_STREAM limits the answer to one entry per address
  // instead of one per socket type.
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  struct addrinfo *list = nullptr;
  // A non-zero result means the lookup failed and the list holds nothing to release.
  if (_lookupFunc(name, nullptr, &hints, &list) != 0) return invalidIP;

  ip_address ret = invalidIP;
  // The loop ends at the first entry that yields an address, so entries of other families are
  // skipped.
  for (const struct addrinfo *ai = list; (ai != nullptr) && (ret == invalidIP); ai = ai->ai_next) {
    if (!AddressFromSockAddr(ai->ai_addr, ret)) continue;
    if (ai->ai_addr->sa_family == AF_INET) ret.SetLowBits(ret.GetLowBits() | kMappedIPv4Prefix);
  }
  _lookupReleaseFunc(list);
  return ret;
}

}  // namespace

ip_address GetHostByName(const char *name, bool expandLocalhost)
{
  // Address text skips both the cache and the resolver; it is only parsed, and loopback is
  // expanded when asked.
  if (IsIPAddress(name)) {
    ip_address ret = Inet_AtoN(name);
    if (expandLocalhost) ExpandLocalhostAddress(ret);
    return ret;
  }

  Hashtable<String, DNSRecord> &cache = HostCache();
  if (_maxHostCacheSize > 0) {
    const String key = GetHostByNameKey(name, expandLocalhost);
    const DNSRecord *record = cache.Get(key);
    // An entry is used only while it never expires or the clock is still before its expiry. An
    // expired entry falls through to a fresh lookup whose result is stored under the same key.
    if ((record != nullptr) && ((record->GetExpirationTime() == MORVEL_TIME_NEVER) ||
                                (_cacheClock() < record->GetExpirationTime()))) {
      const ip_address ret = record->GetIPAddress();
      (void)cache.MoveToFront(key);
      return ret;
    }
  }

  ip_address ret = ResolveHostName(name);
  if (expandLocalhost) ExpandLocalhostAddress(ret);

  // A failed lookup is stored too, as invalidIP, so that name is not looked up again until its
  // entry expires.
  if (_maxHostCacheSize > 0) {
    // A lifespan so long that it would wrap the clock never ends.
    const uint64 now = _cacheClock();
    // With now 1000 and lifespan 500 the expiry is 1500. When the lifespan exceeds
    // MORVEL_TIME_NEVER - now, the entry gets MORVEL_TIME_NEVER.
    const uint64 expiry = (_hostCacheEntryLifespan > MORVEL_TIME_NEVER - now) ? MORVEL_TIME_NEVER
                                                                              : (now + _hostCacheEntryLifespan);
    const String key = GetHostByNameKey(name, expandLocalhost);
    if (cache.Put(key, DNSRecord(ret, expiry)) == 0) {
      (void)cache.MoveToFront(key);
      EvictLeastRecentlyUsedHostNames();
    }
  }
  return ret;
}

void SetHostNameCacheSettings(uint32 maxEntries, uint64 lifespan)
{
  // A lifespan of 0 turns the cache off whatever maxEntries says. With (100, 0) the size becomes
  // 0, and the eviction below empties the table at once.
  _maxHostCacheSize = (lifespan != 0) ? maxEntries : 0;
  _hostCacheEntryLifespan = lifespan;
  // Shrinking the size takes effect now rather than at the next insert.
  EvictLeastRecentlyUsedHostNames();
}

// Only ExpandLocalhostAddress reads this; setting invalidIP turns the override off.
void SetLocalHostIPOverride(const ip_address &address) { _customLocalhostIP = address; }
ip_address GetLocalHostIPOverride() { return _customLocalhostIP; }

// ---------------------------------------------------------------------------
// Sockets

namespace {

// Writes the address and its interface index (as scope) into the socket
// address; while the mapping is on, an IPv4 address goes out in mapped form.
void SetSockAddrAddress(struct sockaddr_in6 &sockAddr, const ip_address &address)
{
  ip_address outward = address;
  // OR-ing in the prefix leaves an address that is already mapped unchanged. While the mapping is
  // off, a plain IPv4 value goes out as ::a.b.c.d.
  if (_automaticIPv4AddressMappingEnabled && IsValidAddress(outward) && IsIPv4Address(outward)) {
    outward.SetLowBits(outward.GetLowBits() | kMappedIPv4Prefix);
  }
  AddressToBytes(outward, sockAddr.sin6_addr.s6_addr);
  // The interface index becomes the scope id, so fe80::1@3 is sent through interface 3.
  sockAddr.sin6_scope_id = outward.GetInterfaceIndex();
}

// The socket address of an address (none: the unspecified address) and port
// (0: none, so that a bind picks one).
void InitializeSockAddr6(struct sockaddr_in6 &retSockAddr, const ip_address *optAddress, uint16 port)
{
  // Zeroing leaves the unspecified address :: and port 0 wherever no value is given below.
  memset(&retSockAddr, 0, sizeof(retSockAddr));
#ifdef SIN6_LEN
  // Platforms whose socket addresses carry a length field need it set.
  retSockAddr.sin6_len = sizeof(retSockAddr);
#endif
  retSockAddr.sin6_family = AF_INET6;
  if (optAddress != nullptr) SetSockAddrAddress(retSockAddr, *optAddress);
  // Port 0 stays 0, which lets bind pick a port.
  if (port != 0) retSockAddr.sin6_port = htons(port);
}

// Reads address and port back from a socket address the system filled.
// While the mapping is on, a mapped IPv4 address comes back plain. For a
// family other than IPv4 and IPv6 the address is left alone and the port is 0.
void ReadSockAddr(const struct sockaddr_in6 &sockAddr, ip_address *optRetAddress, uint16 *optRetPort)
{
  // The family is read from the common header, so an IPv4 address the system wrote into this
  // buffer is read correctly.
  const struct sockaddr *sa = reinterpret_cast<const struct sockaddr *>(&sockAddr);
  ip_address address;
  // For any other family only the port is reported, as 0; the address output is left alone.
  if (!AddressFromSockAddr(sa, address)) {
    if (optRetPort != nullptr) *optRetPort = 0;
    return;
  }
  if (_automaticIPv4AddressMappingEnabled && IsValidAddress(address) && IsIPv4Address(address)) {
    // Keeping the low 32 bits turns mapped 0x0000FFFFC0000201 back into plain 0xC0000201.
    address.SetLowBits(address.GetLowBits() & 0xFFFFFFFFULL);
  }
  if (optRetAddress != nullptr) *optRetAddress = address;
  if (optRetPort != nullptr) {
    *optRetPort = ntohs((sa->sa_family == AF_INET) ? reinterpret_cast<const struct sockaddr_in *>(sa)->sin_port
                                                   : sockAddr.sin6_port);
  }
}

// Callers treat a negative descriptor as no socket and fail with -1 or an empty reference.
int Descriptor(const ConstSocketRef &sock) { return sock.GetFileDescriptor(); }

ConstSocketRef CreateMorvelSocket(int type, uint32 eventCode)
{
  // Every socket made here is IPv6; IPv4 peers are reached through mapped addresses.
  const int fd = socket(AF_INET6, type, 0);
  if (fd < 0) return ConstSocketRef();
  ConstSocketRef ret = GetConstSocketRefFromPool(fd);
  if (ret.IsNull()) return ret;

  // With v6-only off, one IPv6 socket also carries IPv4 traffic through mapped addresses. When
  // that fails it is only logged at level 5, and the socket is still returned.
  if (_automaticIPv4AddressMappingEnabled) {
    const int v6Only = 0;
    if (setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6Only, sizeof(v6Only)) != 0) {
      LogTime(5, "Could not disable v6-only mode for socket %i\n", fd);
    }
  }
  // A non-zero answer from the callback vetoes the socket, and the caller gets an empty reference.
  if ((_globalSocketCallback != nullptr) && (_globalSocketCallback->HandleNewSocket(eventCode, ret) != 0)) {
    return ConstSocketRef();
  }
  return ret;
}

int ConnectTo(int fd, const ip_address &address, uint16 port)
{
  struct sockaddr_in6 sockAddr;
  InitializeSockAddr6(sockAddr, &address, port);
  // Returns connect's own result, with errno as connect left it; ConnectAsync relies on that
  // errno.
  return connect(fd, reinterpret_cast<const struct sockaddr *>(&sockAddr), sizeof(sockAddr));
}

int SetIntOption(const ConstSocketRef &sock, int level, int option, int value)
{
  const int fd = Descriptor(sock);
  if (fd < 0) return -1;
  return (setsockopt(fd, level, option, &value, sizeof(value)) == 0) ? 0 : -1;
}

// The option's int value; false when it cannot be read.
bool GetIntOption(const ConstSocketRef &sock, int level, int option, int &retValue)
{
  const int fd = Descriptor(sock);
  if (fd < 0) return false;
  int value = 0;
  socklen_t length = sizeof(value);
  // A value that is not an int in size counts as unreadable.
  if ((getsockopt(fd, level, option, &value, &length) != 0) || (length != sizeof(value))) return false;
  retValue = value;
  return true;
}

int SetBlocking(int fd, bool blocking)
{
  // The current flags are read first, so only O_NONBLOCK changes and every other status flag is
  // kept.
  const int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0) return -1;
  return (fcntl(fd, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK)) == 0) ? 0 : -1;
}

// Waits until the asynchronous connect completes or the deadline passes;
// the socket is blocking again when it returns true.
bool WaitForAsyncConnect(const ConstSocketRef &sock, uint64 deadline)
{
  const int fd = Descriptor(sock);
  SocketMultiplexer multiplexer;
  // Each pass watches the descriptor for writability and waits until the deadline.
  while (GetRunTime64() < deadline) {
    // A descriptor the multiplexer cannot watch would only wait out the deadline.
    if (multiplexer.WatchSocket(fd, SocketMultiplexer::EVENT_WRITE) != 0) return false;
    if (multiplexer.WaitForEvents(deadline) < 0) return false;
    // Writability means the connect has finished, whether it worked or failed;
    // FinalizeAsyncConnect tells which.
    if (multiplexer.HasSocketEvent(fd, SocketMultiplexer::EVENT_WRITE)) {
      return (FinalizeAsyncConnect(sock) == 0) && (SetSocketBlockingEnabled(sock, true) == 0);
    }
  }
  // When the deadline passes, the socket is left non-blocking.
  return false;
}

}  // namespace

void SetAutomaticIPv4AddressMappingEnabled(bool enabled) { _automaticIPv4AddressMappingEnabled = enabled; }
bool GetAutomaticIPv4AddressMappingEnabled() { return _automaticIPv4AddressMappingEnabled; }

void SetGlobalSocketCallback(GlobalSocketCallback *callback) { _globalSocketCallback = callback; }
GlobalSocketCallback *GetGlobalSocketCallback() { return _globalSocketCallback; }

ConstSocketRef CreateUDPSocket() { return CreateMorvelSocket(SOCK_DGRAM, GlobalSocketCallback::NEW_SOCKET_UDP); }

int BindUDPSocket(const ConstSocketRef &sock, uint16 port, uint16 *optRetPort, const ip_address &localAddress,
                  bool allowShared)
{
  const int fd = Descriptor(sock);
  if (fd < 0) return -1;
  // Address and port reuse are best effort; when setting them fails, the bind is still tried.
  if (allowShared) {
    (void)SetIntOption(sock, SOL_SOCKET, SO_REUSEADDR, 1);
    (void)SetIntOption(sock, SOL_SOCKET, SO_REUSEPORT, 1);
  }

  struct sockaddr_in6 sockAddr;
  // Port 0 lets the system choose; a plain IPv4 local address is mapped on the way in.
  InitializeSockAddr6(sockAddr, &localAddress, port);
  if (bind(fd, reinterpret_cast<const struct sockaddr *>(&sockAddr), sizeof(sockAddr)) != 0) return -1;
  // getsockname reports the port that was actually bound, which is how a port chosen by the system
  // for a request of 0 reaches the caller.
  if (optRetPort != nullptr) {
    socklen_t length = sizeof(sockAddr);
    if (getsockname(fd, reinterpret_cast<struct sockaddr *>(&sockAddr), &length) != 0) return -1;
    ReadSockAddr(sockAddr, nullptr, optRetPort);
  }
  return 0;
}

ConstSocketRef CreateAcceptingSocket(uint16 port, int backlog, uint16 *optRetPort, const ip_address &interfaceAddress)
{
  ConstSocketRef ret = CreateMorvelSocket(SOCK_STREAM, GlobalSocketCallback::NEW_SOCKET_ACCEPTING);
  const int fd = Descriptor(ret);
  // A failed or vetoed socket shows up here as a negative descriptor.
  if (fd < 0) return ConstSocketRef();
  (void)SetIntOption(ret, SOL_SOCKET, SO_REUSEADDR, 1);

  struct sockaddr_in6 sockAddr;
  InitializeSockAddr6(sockAddr, &interfaceAddress, port);
  // A failed bind or listen drops the reference and returns an empty one.
  if ((bind(fd, reinterpret_cast<const struct sockaddr *>(&sockAddr), sizeof(sockAddr)) != 0) ||
      (listen(fd, backlog) != 0)) {
    return ConstSocketRef();
  }
  if (optRetPort != nullptr) {
    socklen_t length = sizeof(sockAddr);
    // Unlike BindUDPSocket, a port that cannot be read gives 0 instead of failing the call.
    if (getsockname(fd, reinterpret_cast<struct sockaddr *>(&sockAddr), &length) == 0) {
      ReadSockAddr(sockAddr, nullptr, optRetPort);
    } else {
      *optRetPort = 0;
    }
  }
  return ret;
}

ConstSocketRef Accept(const ConstSocketRef &sock, ip_address *optRetInterfaceAddress)
{
  const int fd = Descriptor(sock);
  if (fd < 0) return ConstSocketRef();

  struct sockaddr_in6 sockAddr;
  memset(&sockAddr, 0, sizeof(sockAddr));
  socklen_t length = sizeof(sockAddr);
  ConstSocketRef ret = GetConstSocketRefFromPool(accept(fd, reinterpret_cast<struct sockaddr *>(&sockAddr), &length));
  if (ret.IsNull()) return ret;
  // The callback can veto an accepted socket just as it can a created one.
  if ((_globalSocketCallback != nullptr) &&
      (_globalSocketCallback->HandleNewSocket(GlobalSocketCallback::NEW_SOCKET_ACCEPTED, ret) != 0)) {
    return ConstSocketRef();
  }

  // getsockname gives the local address the connection arrived on, shown plain when it was mapped
  // and the mapping is on; invalidIP when it cannot be read.
  if (optRetInterfaceAddress != nullptr) {
    length = sizeof(sockAddr);
    if (getsockname(Descriptor(ret), reinterpret_cast<struct sockaddr *>(&sockAddr), &length) != 0) {
      *optRetInterfaceAddress = invalidIP;
    } else {
      ReadSockAddr(sockAddr, optRetInterfaceAddress, nullptr);
    }
  }
  return ret;
}

int SetUDPSocketTarget(const ConstSocketRef &sock, const ip_address &address, uint16 port)
{
  const int fd = Descriptor(sock);
  if (fd < 0) return -1;
  // Connecting a UDP socket sets its default target, which sends without an address then use.
  return (ConnectTo(fd, address, port) == 0) ? 0 : -1;
}

int SetUDPSocketTarget(const ConstSocketRef &sock, const char *hostName, uint16 port, bool expandLocalhost)
{
  // When the lookup fails, the socket is not touched.
  const ip_address address = GetHostByName(hostName, expandLocalhost);
  return (address == invalidIP) ? -1 : SetUDPSocketTarget(sock, address, port);
}

ConstSocketRef ConnectAsync(const ip_address &address, uint16 port, bool &retIsReady)
{
  ConstSocketRef ret = CreateMorvelSocket(SOCK_STREAM, GlobalSocketCallback::NEW_SOCKET_CONNECTING);
  const int fd = Descriptor(ret);
  // Going non-blocking before connect makes connect return at once instead of waiting.
  if ((fd < 0) || (SetBlocking(fd, false) != 0)) return ConstSocketRef();

  // Some connects, such as to a local address, finish at once and are ready. EINPROGRESS means the
  // connect is pending: the caller waits for writability and then calls FinalizeAsyncConnect. Any
  // other error gives an empty reference. The socket is returned non-blocking.
  if (ConnectTo(fd, address, port) == 0) {
    retIsReady = true;
  } else if (errno == EINPROGRESS) {
    retIsReady = false;
  } else {
    return ConstSocketRef();
  }
  return ret;
}

int FinalizeAsyncConnect(const ConstSocketRef &sock)
{
  const int fd = Descriptor(sock);
  if (fd < 0) return -1;
  ssize_t ret;
  do {
    // A zero-byte send moves no data but fails on a socket whose connect did not succeed; EINTR is
    // retried.
    ret = send(fd, nullptr, 0, 0);
  } while ((ret < 0) && (errno == EINTR));
  return (ret == 0) ? 0 : -1;
}

ConstSocketRef Connect(const ip_address &address, uint16 port, const char *debugHostName, const char *debugTitle,
                       bool errorsOnly, uint64 maxConnectTime)
{
  const String connectString =
    GetConnectString((debugHostName != nullptr) ? String(debugHostName) : Inet_NtoA(address), port);
  // Progress lines are written only with a title and without errorsOnly. "Connecting to ..."
  // starts a line that "Connected!" or the failure text finishes.
  const bool quiet = (debugTitle == nullptr) || errorsOnly;
  if (!quiet) {
    LogTime(4, "%s: Connecting to %s: ", debugTitle, connectString.Cstr());
    // stdout is flushed before the possibly long connect.
    fflush(stdout);
  }

  ConstSocketRef sock;
  bool connected = false;
  // MORVEL_TIME_NEVER means a plain blocking connect with no deadline of its own.
  if (maxConnectTime == MORVEL_TIME_NEVER) {
    sock = CreateMorvelSocket(SOCK_STREAM, GlobalSocketCallback::NEW_SOCKET_CONNECTING);
    connected = !sock.IsNull() && (ConnectTo(Descriptor(sock), address, port) == 0);
  } else {
    bool isReady = false;
    sock = ConnectAsync(address, port, isReady);
    if (isReady) {
      // An async connect that finished at once only needs the socket made blocking again.
      connected = (SetSocketBlockingEnabled(sock, true) == 0);
    } else if (!sock.IsNull()) {
      // A limit just short of forever must not wrap into the past.
      const uint64 now = GetRunTime64();
      // With now 5000 and a limit of 2000 the deadline is 7000.
      const uint64 deadline = (maxConnectTime > MORVEL_TIME_NEVER - now) ? MORVEL_TIME_NEVER : (now + maxConnectTime);
      connected = WaitForAsyncConnect(sock, deadline);
    }
  }

  if (connected) {
    if (!quiet) Log(4, "Connected!\n");
    return sock;
  }
  // Without a title nothing is logged. With errorsOnly no line was started, so a full timestamped
  // line is written; otherwise the started line is finished. A null sock is reported as a socket
  // failure, anything else as a connect failure.
  if (debugTitle != nullptr) {
    if (sock.IsNull()) {
      if (errorsOnly) {
        LogTime(4, "%s: socket() failed!\n", debugTitle);
      } else {
        Log(4, "socket() failed!\n");
      }
    } else if (errorsOnly) {
      LogTime(4, "%s: connect() to %s failed!\n", debugTitle, connectString.Cstr());
    } else {
      Log(4, "Connection failed!\n");
    }
  }
  return ConstSocketRef();
}

ConstSocketRef Connect(const char *hostName, uint16 port, const char *debugTitle, bool errorsOnly,
                       uint64 maxConnectTime, bool expandLocalhost)
{
  const ip_address address = GetHostByName(hostName, expandLocalhost);
  if (address == invalidIP) {
    // The name is passed on as debugHostName, so the connect messages show the name rather than
    // the resolved address.
    if (debugTitle != nullptr) LogTime(4, "%s: hostname lookup for [%s] failed!\n", debugTitle, hostName);
    return ConstSocketRef();
  }
  return Connect(address, port, hostName, debugTitle, errorsOnly, maxConnectTime);
}

ip_address GetPeerIPAddress(const ConstSocketRef &sock, bool expandLocalhost, uint16 *optRetPort)
{
  const int fd = Descriptor(sock);
  if (fd < 0) return invalidIP;

  struct sockaddr_in6 sockAddr;
  memset(&sockAddr, 0, sizeof(sockAddr));
  socklen_t length = sizeof(sockAddr);
  // Only IPv6 peers are accepted. The library's own sockets report IPv4 peers in mapped form,
  // while a socket-pair end (AF_UNIX) gives invalidIP.
  if ((getpeername(fd, reinterpret_cast<struct sockaddr *>(&sockAddr), &length) != 0) ||
      (sockAddr.sin6_family != AF_INET6)) {
    return invalidIP;
  }
  ip_address ret = invalidIP;
  // A mapped peer comes back plain while the mapping is on. On the failure paths above optRetPort
  // is left unchanged.
  ReadSockAddr(sockAddr, &ret, optRetPort);
  if (expandLocalhost) ExpandLocalhostAddress(ret);
  return ret;
}

int CreateConnectedSocketPair(ConstSocketRef &retSocket1, ConstSocketRef &retSocket2, bool blocking)
{
  int fds[2];
  // Pairs are Unix-domain sockets, and the global socket callback is not told of them.
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0) {
    retSocket1 = GetConstSocketRefFromPool(fds[0]);
    retSocket2 = GetConstSocketRefFromPool(fds[1]);
    if ((SetSocketBlockingEnabled(retSocket1, blocking) == 0) && (SetSocketBlockingEnabled(retSocket2, blocking) == 0)) {
      return 0;
    }
  }
  // Any failure resets both references, so the caller never keeps just one end.
  retSocket1.Reset();
  retSocket2.Reset();
  return -1;
}

int ShutdownSocket(const ConstSocketRef &sock, bool shutReading, bool shutWriting)
{
  const int fd = Descriptor(sock);
  if (fd < 0) return -1;
  // Asking for neither direction succeeds without calling shutdown.
  if (!shutReading && !shutWriting) return 0;
  const int how = shutReading ? (shutWriting ? SHUT_RDWR : SHUT_RD) : SHUT_WR;
  return (shutdown(fd, how) == 0) ? 0 : -1;
}

// ---------------------------------------------------------------------------
// Socket options

int SetSocketBlockingEnabled(const ConstSocketRef &sock, bool enabled)
{
  const int fd = Descriptor(sock);
  return (fd < 0) ? -1 : SetBlocking(fd, enabled);
}

bool GetSocketBlockingEnabled(const ConstSocketRef &sock)
{
  const int fd = Descriptor(sock);
  if (fd < 0) return false;
  // A flag read that fails counts as non-blocking, the same answer as for no socket.
  const int flags = fcntl(fd, F_GETFL, 0);
  return (flags >= 0) && ((flags & O_NONBLOCK) == 0);
}

int SetUDPSocketBroadcastEnabled(const ConstSocketRef &sock, bool enabled)
{
  return SetIntOption(sock, SOL_SOCKET, SO_BROADCAST, enabled ? 1 : 0);
}

bool GetUDPSocketBroadcastEnabled(const ConstSocketRef &sock)
{
  int value = 0;
  return GetIntOption(sock, SOL_SOCKET, SO_BROADCAST, value) && (value != 0);
}

int SetSocketNaglesAlgorithmEnabled(const ConstSocketRef &sock, bool enabled)
{
  // Nagle's algorithm is on when TCP_NODELAY is 0, so the value is inverted.
  return SetIntOption(sock, IPPROTO_TCP, TCP_NODELAY, enabled ? 0 : 1);
}

bool GetSocketNaglesAlgorithmEnabled(const ConstSocketRef &sock)
{
  // Starts at 1, so an option that cannot be read reports the algorithm as off.
  int value = 1;
  return GetIntOption(sock, IPPROTO_TCP, TCP_NODELAY, value) && (value == 0);
}

int SetSocketSendBufferSize(const ConstSocketRef &sock, uint32 numBytes)
{
  return SetIntOption(sock, SOL_SOCKET, SO_SNDBUF, static_cast<int>(numBytes));
}

int SetSocketReceiveBufferSize(const ConstSocketRef &sock, uint32 numBytes)
{
  return SetIntOption(sock, SOL_SOCKET, SO_RCVBUF, static_cast<int>(numBytes));
}

int32 GetSocketSendBufferSize(const ConstSocketRef &sock)
{
  int value = 0;
  // -1 when the option cannot be read.
  return GetIntOption(sock, SOL_SOCKET, SO_SNDBUF, value) ? value : -1;
}

int32 GetSocketReceiveBufferSize(const ConstSocketRef &sock)
{
  int value = 0;
  return GetIntOption(sock, SOL_SOCKET, SO_RCVBUF, value) ? value : -1;
}

int SetSocketMulticastToSelf(const ConstSocketRef &sock, bool enabled)
{
  const int fd = Descriptor(sock);
  if (fd < 0) return -1;
  // This option takes an unsigned int rather than an int, so SetIntOption is not used.
  const unsigned int value = enabled ? 1 : 0;
  return (setsockopt(fd, IPPROTO_IPV6, IPV6_MULTICAST_LOOP, &value, sizeof(value)) == 0) ? 0 : -1;
}

bool GetSocketMulticastToSelf(const ConstSocketRef &sock)
{
  int value = 0;
  return GetIntOption(sock, IPPROTO_IPV6, IPV6_MULTICAST_LOOP, value) && (value != 0);
}

int SetSocketMulticastTimeToLive(const ConstSocketRef &sock, uint8 hops)
{
  // Hops range from 0 to 255, and uint8 holds exactly that range.
  return SetIntOption(sock, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, hops);
}

uint8 GetSocketMulticastTimeToLive(const ConstSocketRef &sock)
{
  int value = 0;
  // 0 when the option cannot be read.
  return GetIntOption(sock, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, value) ? static_cast<uint8>(value) : 0;
}

int SetSocketMulticastSendInterfaceIndex(const ConstSocketRef &sock, uint32 interfaceIndex)
{
  // Index 0 leaves the choice to the system; SendDataUDP tests for 0 to see whether the socket
  // names an interface.
  return SetIntOption(sock, IPPROTO_IPV6, IPV6_MULTICAST_IF, static_cast<int>(interfaceIndex));
}

int32 GetSocketMulticastSendInterfaceIndex(const ConstSocketRef &sock)
{
  int value = 0;
  // -1 when the option cannot be read.
  return GetIntOption(sock, IPPROTO_IPV6, IPV6_MULTICAST_IF, value) ? value : -1;
}

namespace {

int SetMulticastMembership(const ConstSocketRef &sock, int option, const ip_address &groupAddress)
{
  const int fd = Descriptor(sock);
  if (fd < 0) return -1;
  struct ipv6_mreq request;
  memset(&request, 0, sizeof(request));
  AddressToBytes(groupAddress, request.ipv6mr_multiaddr.s6_addr);
  // The group's interface index chooses the interface to join or leave on; 0 leaves the choice to
  // the system.
  request.ipv6mr_interface = groupAddress.GetInterfaceIndex();
  return (setsockopt(fd, IPPROTO_IPV6, option, &request, sizeof(request)) == 0) ? 0 : -1;
}

// Ordered by high bits, then low bits, then interface index.
bool IsBelow(const ip_address &a, const ip_address &b)
{
  if (a.GetHighBits() != b.GetHighBits()) return a.GetHighBits() < b.GetHighBits();
  if (a.GetLowBits() != b.GetLowBits()) return a.GetLowBits() < b.GetLowBits();
  return a.GetInterfaceIndex() < b.GetInterfaceIndex();
}

}  // namespace

int AddSocketToMulticastGroup(const ConstSocketRef &sock, const ip_address &groupAddress)
{
  return SetMulticastMembership(sock, IPV6_JOIN_GROUP, groupAddress);
}

int RemoveSocketFromMulticastGroup(const ConstSocketRef &sock, const ip_address &groupAddress)
{
  return SetMulticastMembership(sock, IPV6_LEAVE_GROUP, groupAddress);
}

bool IsMulticastIPAddress(const ip_address &address)
{
  if ((address.GetHighBits() >> 56) == 0xFF) return true;  // ff00::/8
  // A mapped address loses its prefix and is tested again as plain. The plain form has no prefix
  // bits set, so the recursion is at most one level deep.
  if ((address.GetHighBits() == 0) && ((address.GetLowBits() & kMappedIPv4Prefix) == kMappedIPv4Prefix)) {
    ip_address plain = address;
    plain.SetLowBits(address.GetLowBits() & ~kMappedIPv4Prefix);
    return IsMulticastIPAddress(plain);
  }
  const ip_address lowest(0xE0000000);   // 224.0.0.0
  const ip_address highest(0xEFFFFFFF);  // 239.255.255.255
  return !IsBelow(address, lowest) && !IsBelow(highest, address);
}

// ---------------------------------------------------------------------------
// Data transfer

namespace {

// A count that always fits the int32 result.
size_t CallSize(uint32 size) { return (size > 0x7FFFFFFFu) ? 0x7FFFFFFFu : size; }

// Retries only calls that a signal cut short; every other result comes back as it was, with its
// errno.
template <typename Call>
ssize_t RetryWhileInterrupted(Call call)
{
  ssize_t ret;
  do {
    ret = call();
  } while ((ret < 0) && (errno == EINTR));
  return ret;
}

// One call's outcome as a transfer result. A stream that moves nothing
// although asked to has ended; an empty datagram is simply empty.
int32 TransferResult(ssize_t ret, uint32 size, bool blocking, bool datagram)
{
  // A stream read of 0 with size 100 means the peer has closed, so the result is -1; with size 0
  // it is 0. An empty datagram gives 0. On a non-blocking socket EWOULDBLOCK, EAGAIN and ENOBUFS
  // give 0, meaning try again later; every other error gives -1.
  if (ret > 0) return static_cast<int32>(ret);
  if (ret == 0) return (datagram || (size == 0)) ? 0 : -1;
  if (!blocking && ((errno == EWOULDBLOCK) || (errno == EAGAIN) || (errno == ENOBUFS))) return 0;
  return -1;
}

}  // namespace

int32 ReceiveData(const ConstSocketRef &sock, void *buffer, uint32 size, bool blocking)
{
  const int fd = Descriptor(sock);
  if (fd < 0) return -1;
  // CallSize caps the request at 0x7FFFFFFF bytes, so the count returned always fits the int32
  // result.
  return TransferResult(RetryWhileInterrupted([&] { return recv(fd, buffer, CallSize(size), 0); }), size, blocking,
                        false);
}

int32 ReadData(const ConstSocketRef &sock, void *buffer, uint32 size, bool blocking)
{
  const int fd = Descriptor(sock);
  if (fd < 0) return -1;
  // read and write also work on descriptors that are not sockets, such as pipes.
  return TransferResult(RetryWhileInterrupted([&] { return read(fd, buffer, CallSize(size)); }), size, blocking,
                        false);
}

int32 SendData(const ConstSocketRef &sock, const void *buffer, uint32 size, bool blocking)
{
  const int fd = Descriptor(sock);
  if (fd < 0) return -1;
  return TransferResult(RetryWhileInterrupted([&] { return send(fd, buffer, CallSize(size), 0); }), size, blocking,
                        false);
}

int32 WriteData(const ConstSocketRef &sock, const void *buffer, uint32 size, bool blocking)
{
  const int fd = Descriptor(sock);
  if (fd < 0) return -1;
  return TransferResult(RetryWhileInterrupted([&] { return write(fd, buffer, CallSize(size)); }), size, blocking,
                        false);
}

int32 ReceiveDataUDP(const ConstSocketRef &sock, void *buffer, uint32 size, bool blocking,
                     ip_address *optRetFromAddress, uint16 *optRetFromPort)
{
  const int fd = Descriptor(sock);
  if (fd < 0) return -1;
  // When the sender is not wanted, a plain recv is enough.
  if ((optRetFromAddress == nullptr) && (optRetFromPort == nullptr)) {
    return TransferResult(RetryWhileInterrupted([&] { return recv(fd, buffer, CallSize(size), 0); }), size, blocking,
                          true);
  }

  struct sockaddr_in6 from;
  memset(&from, 0, sizeof(from));
  from.sin6_family = AF_INET6;
  // length tells recvfrom how much room the buffer has for the sender's address.
  socklen_t length = sizeof(from);
  const ssize_t ret = RetryWhileInterrupted([&] {
    return recvfrom(fd, buffer, CallSize(size), 0, reinterpret_cast<struct sockaddr *>(&from), &length);
  });
  // The sender is filled in only after a successful receive, including an empty datagram; on
  // failure both outputs are left untouched.
  if (ret >= 0) ReadSockAddr(from, optRetFromAddress, optRetFromPort);
  return TransferResult(ret, size, blocking, true);
}

int32 SendDataUDP(const ConstSocketRef &sock, const void *buffer, uint32 size, bool blocking,
                  const ip_address &toAddress, uint16 toPort)
{
  const int fd = Descriptor(sock);
  if (fd < 0) return -1;
  const bool hasAddress = (toAddress != invalidIP);
  // Without an address and a port, the datagram goes to the socket's connected target.
  if (!hasAddress && (toPort == 0)) {
    return TransferResult(RetryWhileInterrupted([&] { return send(fd, buffer, CallSize(size), 0); }), size, blocking,
                          true);
  }

  // The socket's target supplies the half that was not given.
  struct sockaddr_in6 to;
  InitializeSockAddr6(to, nullptr, 0);
  // When one half is missing, getpeername supplies the connected target, and the call fails when
  // the socket has none or it is not IPv6. With target [::1]:9000 and toPort 9001, the datagram
  // goes to ::1 port 9001.
  if (!hasAddress || (toPort == 0)) {
    socklen_t length = sizeof(to);
    if ((getpeername(fd, reinterpret_cast<struct sockaddr *>(&to), &length) != 0) || (to.sin6_family != AF_INET6)) {
      return -1;
    }
  }
  if (hasAddress) SetSockAddrAddress(to, toAddress);
  if (toPort != 0) to.sin6_port = htons(toPort);

  // A scoped multicast address goes out through its own interface, unless
  // the socket already names one.
  bool interfaceChanged = false;
  if (hasAddress && (toAddress.GetInterfaceIndex() != 0) && IsMulticastIPAddress(toAddress)) {
    int current = -1;
    // A current value of 0 means the socket names no interface of its own; an interface it already
    // names is left as it is.
    if (GetIntOption(sock, IPPROTO_IPV6, IPV6_MULTICAST_IF, current) && (current == 0)) {
      // When the interface cannot be set, nothing is sent.
      if (SetSocketMulticastSendInterfaceIndex(sock, toAddress.GetInterfaceIndex()) != 0) return -1;
      interfaceChanged = true;
    }
  }
  const ssize_t ret = RetryWhileInterrupted([&] {
    return sendto(fd, buffer, CallSize(size), 0, reinterpret_cast<const struct sockaddr *>(&to), sizeof(to));
  });
  // errno is saved because resetting the interface may change it, and TransferResult needs the
  // send's own errno.
  const int sendErrno = errno;
  if (interfaceChanged) (void)SetSocketMulticastSendInterfaceIndex(sock, 0);
  errno = sendErrno;
  return TransferResult(ret, size, blocking, true);
}

// ---------------------------------------------------------------------------
// Seams for tests

void SetHostNameLookupFunctions(HostNameLookupFunc lookup, HostNameLookupReleaseFunc release)
{
  // nullptr restores the system resolver, so a test can put its own pair in and take it out again.
  _lookupFunc = (lookup != nullptr) ? lookup : getaddrinfo;
  _lookupReleaseFunc = (release != nullptr) ? release : freeaddrinfo;
}

// Expiry times already in the cache keep the units of the clock that set them.
void SetHostNameCacheClock(HostNameCacheClockFunc clock) { _cacheClock = (clock != nullptr) ? clock : GetRunTime64; }

void ResetNetworkUtilityState()
{
  // Every variable above goes back to its start value, including the cached localhost address, so
  // the next expansion scans the interfaces again.
  HostCache().Clear(true);
  _maxHostCacheSize = 0;
  _hostCacheEntryLifespan = 0;
  _cachedLocalhostAddress = invalidIP;
  _customLocalhostIP = invalidIP;
  _automaticIPv4AddressMappingEnabled = true;
  _globalSocketCallback = nullptr;
  SetHostNameLookupFunctions(nullptr, nullptr);
  SetHostNameCacheClock(nullptr);
}

}  // namespace morvel
