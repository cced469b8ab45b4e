#include "util/NetworkUtilityFunctions.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace morvel {

// Process-wide address settings: while the mapping is on, IPv4 addresses
// cross the socket boundary in mapped form and come back plain; an override
// other than invalidIP replaces loopback addresses in the localhost expansion.
bool _automaticIPv4AddressMappingEnabled = true;
ip_address _customLocalhostIP = invalidIP;

namespace {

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
      if (++numDigits > 3) return false;
      value = value * 10 + static_cast<uint32>(*text - '0');
      text++;
    }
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
  return ParseDottedQuad(text, ipv4) ? ip_address(ipv4) : invalidIP;
}

}  // namespace

ip_address Inet_AtoN(const char *text)
{
  const char *at = strchr(text, '@');
  if (at == nullptr) return Inet6_AtoN(text, 0);

  // No address text is this long, so a longer host part cannot parse anyway.
  char host[64];
  const size_t hostLength = static_cast<size_t>(at - text);
  if (hostLength >= sizeof(host)) return invalidIP;
  memcpy(host, text, hostLength);
  host[hostLength] = '\0';
  return Inet6_AtoN(host, static_cast<uint32>(atoi(at + 1)));
}

void Inet_NtoA(const ip_address &address, char *outBuf, uint32 outBufSize, bool preferIPv4)
{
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
    if (inet_ntop(AF_INET6, bytes, text, INET6_ADDRSTRLEN) == nullptr) {
      text[0] = '\0';
    } else if (address.GetInterfaceIndex() != 0) {
      const size_t length = strlen(text);
      snprintf(text + length, sizeof(text) - length, "@%u", address.GetInterfaceIndex());
    }
  }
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
  uint8 bytes[16];
  uint32 ipv4;
  return (inet_pton(AF_INET6, text, bytes) == 1) || (Inet_AtoN(text) != invalidIP) || ParseDottedQuad(text, ipv4);
}

bool IsIPv4Address(const ip_address &address)
{
  const uint64 upperLowBits = address.GetLowBits() & 0xFFFFFFFF00000000ULL;
  return (address != invalidIP) && !address.EqualsIgnoreInterfaceIndex(localhostIP) &&
         (address.GetHighBits() == 0) && ((upperLowBits == 0) || (upperLowBits == kMappedIPv4Prefix));
}

bool IsStandardLoopbackDeviceAddress(const ip_address &address)
{
  static const ip_address localhostIP_linkScope(1, 0xFE80000000000000ULL);  // fe80::1
  return address.EqualsIgnoreInterfaceIndex(localhostIP) || address.EqualsIgnoreInterfaceIndex(localhostIP_IPv4) ||
         address.EqualsIgnoreInterfaceIndex(localhostIP_linkScope);
}

String GetConnectString(const String &host, uint16 port)
{
  char portText[16];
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
// Host names

ip_address GetHostByName(const char *name)
{
  if (IsIPAddress(name)) return Inet_AtoN(name);

  ip_address ret = invalidIP;
  struct addrinfo hints;
  memset(&hints, 0, sizeof(hints));
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  struct addrinfo *results = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &results) != 0) return invalidIP;

  // The first entry that gives an address; IPv4 answers come mapped, as the
  // library's IPv6 sockets use them.
  for (const struct addrinfo *r = results; (r != nullptr) && (ret == invalidIP); r = r->ai_next) {
    if ((r->ai_family == AF_INET) && (r->ai_addr != nullptr)) {
      const struct sockaddr_in *sin = reinterpret_cast<const struct sockaddr_in *>(r->ai_addr);
      ret = ip_address(kMappedIPv4Prefix | ntohl(sin->sin_addr.s_addr));
    } else if ((r->ai_family == AF_INET6) && (r->ai_addr != nullptr)) {
      const struct sockaddr_in6 *sin6 = reinterpret_cast<const struct sockaddr_in6 *>(r->ai_addr);
      ret = AddressFromBytes(sin6->sin6_addr.s6_addr, sin6->sin6_scope_id);
    }
  }
  freeaddrinfo(results);
  return ret;
}

// ---------------------------------------------------------------------------
// Address and port

namespace {

// The port text must be all digits and name a port from 1 to 65535.
uint16 ParsePort(const char *text, uint16 defaultPort)
{
  uint32 value = 0;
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
  _port = defaultPort;

  const char *closing = (s[0] == '[') ? strchr(s, ']') : nullptr;
  if (closing != nullptr) {
    host.SetCstr(s + 1, static_cast<uint32>(closing - (s + 1)));
    const char *colon = strchr(closing + 1, ':');
    if (colon != nullptr) _port = ParsePort(colon + 1, defaultPort);
  } else {
    const char *colon = strchr(s, ':');
    if ((colon != nullptr) && (strchr(colon + 1, ':') == nullptr) && IsDigit(colon[1])) {
      host.SetCstr(s, static_cast<uint32>(colon - s));
      _port = ParsePort(colon + 1, defaultPort);
    } else {
      host = text;
    }
  }
  _address = allowLookup ? GetHostByName(host.Cstr()) : Inet_AtoN(host.Cstr());
}

String IPAddressAndPort::ToString(bool includePort, bool preferIPv4) const
{
  const String address = Inet_NtoA(_address, preferIPv4);
  if (!includePort || (_port == 0)) return address;

  char text[MORVEL_INET_NTOA_BUFFER_SIZE + 16];
  if (preferIPv4 && IsIPv4Address(_address)) {
    snprintf(text, sizeof(text), "%s:%u", address.Cstr(), static_cast<unsigned>(_port));
  } else {
    snprintf(text, sizeof(text), "[%s]:%u", address.Cstr(), static_cast<unsigned>(_port));
  }
  return String(text);
}

}  // namespace morvel
