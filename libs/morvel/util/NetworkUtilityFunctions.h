#ifndef MORVEL_UTIL_NETWORKUTILITYFUNCTIONS_H
#define MORVEL_UTIL_NETWORKUTILITYFUNCTIONS_H

// IP addresses and their text forms. Every network operation of the library
// passes addresses as ip_address: a 128-bit IPv6 address with an interface
// (scope) index, which also carries IPv4 addresses. What callers may rely on:
//  - An IPv4 address a.b.c.d has a plain form (high bits 0, low bits the
//    32-bit number with a most significant) and a mapped form (::ffff:a.b.c.d,
//    low bits 0x0000FFFF00000000 plus that number). Text parsing gives the
//    plain form; IsIPv4Address and the IPv4 preference of the text forms
//    accept both.
//  - Equality compares all three fields, interface index included.
//  - Failed conversions and look-ups give invalidIP (::, index 0); nothing
//    here throws, logs or takes a lock. The process-wide settings are plain
//    variables and, like the rest of the library, assume one thread at a time.
//  - Inet_AtoN reads back every text Inet_NtoA writes, but an address printed
//    under the IPv4 preference comes back plain and without its index.
// Also here: host-name resolution with a least-recently-used cache whose
// entries expire by age (off until SetHostNameCacheSettings switches it on),
// the localhost expansion, the list of the machine's interface addresses,
// and sockets: creation, binding, connection, options and data transfer.

#include "util/MorvelTypes.h"
#include "util/Queue.h"
#include "util/Socket.h"
#include "util/String.h"
#include "util/TimeUtilityFunctions.h"

struct addrinfo;

namespace morvel {

class ip_address
{
public:
  constexpr ip_address(uint64 lowBits = 0, uint64 highBits = 0, uint32 interfaceIndex = 0)
    : _lowBits(lowBits), _highBits(highBits), _interfaceIndex(interfaceIndex)
  {
  }

  // The last eight bytes of the address in network order, as a big-endian number.
  uint64 GetLowBits() const { return _lowBits; }
  // The first eight bytes, read the same way.
  uint64 GetHighBits() const { return _highBits; }
  // The IPv6 scope index; 0 means none.
  uint32 GetInterfaceIndex() const { return _interfaceIndex; }

  void SetLowBits(uint64 lowBits) { _lowBits = lowBits; }
  void SetHighBits(uint64 highBits) { _highBits = highBits; }
  void SetInterfaceIndex(uint32 interfaceIndex) { _interfaceIndex = interfaceIndex; }

  // Same 128 address bits, whatever the interface indices.
  bool EqualsIgnoreInterfaceIndex(const ip_address &rhs) const
  {
    return (_lowBits == rhs._lowBits) && (_highBits == rhs._highBits);
  }
  bool operator==(const ip_address &rhs) const
  {
    return EqualsIgnoreInterfaceIndex(rhs) && (_interfaceIndex == rhs._interfaceIndex);
  }
  bool operator!=(const ip_address &rhs) const { return !(*this == rhs); }

private:
  uint64 _lowBits;
  uint64 _highBits;
  uint32 _interfaceIndex;
};

inline constexpr ip_address invalidIP(0, 0);                          // ::, the no-address value
inline constexpr ip_address localhostIP(1, 0);                        // ::1
inline constexpr ip_address broadcastIP(1, 0xFF02000000000000ULL);    // ff02::1, link-local all nodes
inline constexpr ip_address broadcastIP_IPv4(0x00000000FFFFFFFFULL);  // 255.255.255.255
inline constexpr ip_address localhostIP_IPv4(0x000000007F000001ULL);  // 127.0.0.1

// Bytes the buffer form of Inet_NtoA needs for any address: 45 characters of
// IPv6 text, "@", ten digits of interface index and the NUL.
static const uint32 MORVEL_INET_NTOA_BUFFER_SIZE = 57;

// The numeric address of the text: IPv6 text, or a strict dotted quad
// (1-3 decimal digits per group, each at most 255). "addr@N" sets interface
// index N (read as atoi reads it) on IPv6 text; IPv4 text keeps index 0.
// invalidIP for anything else, host names included.
ip_address Inet_AtoN(const char *text);

// Writes the address's text into outBuf, cut to outBufSize bytes and always
// NUL-terminated (nothing is written when outBufSize is 0). Under preferIPv4
// an IPv4 address in either form is written as a dotted quad without its
// index; otherwise the IPv6 presentation form, with "@N" for a non-zero
// interface index. Empty text when the system's formatter fails.
void Inet_NtoA(const ip_address &address, char *outBuf, uint32 outBufSize, bool preferIPv4 = false);
String Inet_NtoA(const ip_address &address, bool preferIPv4 = false);

// True for numeric address text: IPv6 text, text Inet_AtoN reads as a valid
// address (forms with "@N" included) or a dotted quad (so "0.0.0.0" is one).
bool IsIPAddress(const char *text);

// An IPv4 address in plain or mapped form. ::1 is never IPv4, whatever its
// interface index; the all-zero address with a non-zero index counts as IPv4.
bool IsIPv4Address(const ip_address &address);

// Any of the 128 address bits is set; the interface index does not count.
inline bool IsValidAddress(const ip_address &address)
{
  return (address.GetLowBits() != 0) || (address.GetHighBits() != 0);
}

// ::1, plain 127.0.0.1 or fe80::1, whatever the interface index. The mapped
// ::ffff:127.0.0.1 is not one.
bool IsStandardLoopbackDeviceAddress(const ip_address &address);

// "[host]:port" for every host, name or address.
String GetConnectString(const String &host, uint16 port);

// The machine's host name; empty when the system call fails.
String GetLocalHostName();

// An address and a port; port 0 means that no port is given.
class IPAddressAndPort
{
public:
  IPAddressAndPort() : _address(invalidIP), _port(0) {}
  IPAddressAndPort(const ip_address &address, uint16 port) : _address(address), _port(port) {}

  const ip_address &GetIPAddress() const { return _address; }
  uint16 GetPort() const { return _port; }
  void SetIPAddress(const ip_address &address) { _address = address; }
  void SetPort(uint16 port) { _port = port; }

  bool operator==(const IPAddressAndPort &rhs) const { return (_address == rhs._address) && (_port == rhs._port); }
  bool operator!=(const IPAddressAndPort &rhs) const { return !(*this == rhs); }

  // Reads "[host]:port", "[host]", "host:port" (one colon only) or a bare
  // host, such as an IPv6 address. The host is resolved by GetHostByName when
  // allowLookup is set, else read as numeric text; an unusable host leaves
  // invalidIP. The port is taken only when the text after the colon is all
  // digits and from 1 to 65535; otherwise, and when none is given, the port
  // is defaultPort.
  void SetFromString(const String &text, uint16 defaultPort, bool allowLookup);

  // The address as Inet_NtoA writes it, then with includePort and a non-zero
  // port ":port", the address in brackets unless it is written as a dotted quad.
  String ToString(bool includePort = true, bool preferIPv4 = false) const;

private:
  ip_address _address;
  uint16 _port;
};

// ---------------------------------------------------------------------------
// Network interfaces

// Filter flags of the interface list. An address is listed only when it is
// admitted on all three axes: family, loopback or not, interface up or down.
enum {
  NETIF_INCLUDE_IPV4 = 0x01,                   // IPv4 addresses (IsIPv4Address)
  NETIF_INCLUDE_IPV6 = 0x02,                   // every other address
  NETIF_INCLUDE_LOOPBACK = 0x04,               // ::1, 127.0.0.1 and fe80::1
  NETIF_INCLUDE_NON_LOOPBACK = 0x08,           // every other address
  NETIF_INCLUDE_ENABLED = 0x10,                // addresses of interfaces that are up
  NETIF_INCLUDE_DISABLED = 0x20,               // addresses of interfaces that are down
  NETIF_LOOPBACK_ONLY_AS_LAST_RESORT = 0x40,   // nothing listed: scan again admitting loopback
};

// One address of one network interface.
class NetworkInterfaceInfo
{
public:
  NetworkInterfaceInfo() : _address(invalidIP), _netmask(invalidIP), _broadcastAddress(invalidIP), _enabled(false) {}
  NetworkInterfaceInfo(const String &name, const String &description, const ip_address &address,
                       const ip_address &netmask, const ip_address &broadcastAddress, bool enabled)
    : _name(name), _description(description), _address(address), _netmask(netmask),
      _broadcastAddress(broadcastAddress), _enabled(enabled)
  {
  }

  const String &GetName() const { return _name; }
  const String &GetDescription() const { return _description; }
  // Its interface index is the index of the interface's name.
  const ip_address &GetLocalAddress() const { return _address; }
  const ip_address &GetNetmask() const { return _netmask; }
  // On a point-to-point link, the address of the other end.
  const ip_address &GetBroadcastAddress() const { return _broadcastAddress; }
  // The interface is up.
  bool IsEnabled() const { return _enabled; }

  // "Name=[..] Description=[..] IP=[..] Netmask=[..] Broadcast=[..] Enabled=true",
  // the addresses in IPv6 notation.
  String ToString() const;
  uint32 HashCode() const;

private:
  String _name;
  String _description;  // left empty by the interface scan
  ip_address _address;
  ip_address _netmask;
  ip_address _broadcastAddress;
  bool _enabled;
};

// Appends one record per interface address that the flags admit, in the
// system's order, behind what results already holds. 0, or -1 when the
// system's list cannot be read (nothing appended) or a record cannot be
// appended (those before it stay). The first enabled, non-loopback IPv6
// address a scan meets becomes the address of the localhost expansion.
int GetNetworkInterfaceInfos(Queue<NetworkInterfaceInfo> &results, uint32 flags);

// The same scan's addresses alone; an address that cannot be appended is left out.
int GetNetworkInterfaceAddresses(Queue<ip_address> &results, uint32 flags);

// ---------------------------------------------------------------------------
// Host names

// The value of one host-name cache entry.
class DNSRecord
{
public:
  DNSRecord() : _address(invalidIP), _expirationTime(0) {}
  DNSRecord(const ip_address &address, uint64 expirationTime) : _address(address), _expirationTime(expirationTime) {}

  // invalidIP after a failed look-up.
  const ip_address &GetIPAddress() const { return _address; }
  // GetRunTime64() value from which the entry is no longer used; all ones means never.
  uint64 GetExpirationTime() const { return _expirationTime; }

private:
  ip_address _address;
  uint64 _expirationTime;
};

// The address of a host name or numeric address text, invalidIP when it
// cannot be resolved. Numeric text is read by Inet_AtoN and never reaches the
// resolver or the cache; a name that resolves to IPv4 comes back in mapped
// form. With expandLocalhost, a standard loopback result is replaced by the
// local-host override, else by the machine's first enabled, non-loopback IPv6
// interface address (it stays as it is when there is none). While the cache
// is on, names (case-insensitively, expanded and plain apart) are answered
// from it until their entry expires, failed look-ups included.
ip_address GetHostByName(const char *name, bool expandLocalhost = false);

// At most maxEntries names, each kept for lifespan microseconds (all ones:
// until evicted). A maximum or a lifespan of 0 switches the cache off. The
// least recently used entries beyond the maximum are evicted at once.
void SetHostNameCacheSettings(uint32 maxEntries, uint64 lifespan);

// The address that replaces loopback addresses in the localhost expansion;
// invalidIP (the initial value) removes the override.
void SetLocalHostIPOverride(const ip_address &address);
ip_address GetLocalHostIPOverride();

// ---------------------------------------------------------------------------
// Sockets. Every network socket is an IPv6 socket; while the automatic IPv4
// mapping is on (the initial setting) it also reaches IPv4 peers, which the
// operating system sees as ::ffff:a.b.c.d and callers see in plain form.
// A socket is a counted reference that closes its descriptor when the last
// reference goes; a null reference stands for no socket. Every operation
// given a null reference or a negative descriptor fails at once, without a
// system call. Status results are 0 for success and -1 for failure (errno
// tells the cause).

void SetAutomaticIPv4AddressMappingEnabled(bool enabled);
bool GetAutomaticIPv4AddressMappingEnabled();

// Told of every new socket the library makes, but for socket pairs. Any
// result other than 0 makes the library close the socket and fail.
class GlobalSocketCallback
{
public:
  enum {
    NEW_SOCKET_UDP = 0,     // CreateUDPSocket, right after the socket is made
    NEW_SOCKET_ACCEPTING,   // CreateAcceptingSocket, before any option, bind or listen
    NEW_SOCKET_ACCEPTED,    // Accept, before the interface address is read
    NEW_SOCKET_CONNECTING,  // Connect and ConnectAsync, before connecting
  };

  GlobalSocketCallback() {}
  virtual ~GlobalSocketCallback() {}

  virtual int32 HandleNewSocket(uint32 eventCode, const ConstSocketRef &sock) = 0;
};

// The library does not own the callback; null removes it.
void SetGlobalSocketCallback(GlobalSocketCallback *callback);
GlobalSocketCallback *GetGlobalSocketCallback();

// An unbound datagram socket.
ConstSocketRef CreateUDPSocket();

// Binds any socket to the port (0: one the system picks) on the local address
// (invalidIP: every address), with SO_REUSEADDR and SO_REUSEPORT when
// allowShared is set. The bound port goes to *optRetPort; failing to read it
// back fails the call, though the socket stays bound.
int BindUDPSocket(const ConstSocketRef &sock, uint16 port, uint16 *optRetPort = nullptr,
                  const ip_address &localAddress = invalidIP, bool allowShared = false);

// A stream socket listening on the port (0: one the system picks) of the
// interface address (invalidIP: every interface). The bound port goes to
// *optRetPort, 0 when it cannot be read back.
ConstSocketRef CreateAcceptingSocket(uint16 port, int backlog = 20, uint16 *optRetPort = nullptr,
                                     const ip_address &interfaceAddress = invalidIP);

// The next connection of a listening socket; *optRetInterfaceAddress receives
// the local address the connection arrived on (invalidIP when unknown).
ConstSocketRef Accept(const ConstSocketRef &sock, ip_address *optRetInterfaceAddress = nullptr);

// Gives a datagram socket its default destination. The host-name form fails
// when the name does not resolve.
int SetUDPSocketTarget(const ConstSocketRef &sock, const ip_address &address, uint16 port);
int SetUDPSocketTarget(const ConstSocketRef &sock, const char *hostName, uint16 port, bool expandLocalhost = false);

// A non-blocking stream socket whose connect is under way (retIsReady false)
// or already done (true); null when it cannot be made or the connect failed.
// Once the socket is reported writable, FinalizeAsyncConnect tells whether
// the connection stands (0) or failed (-1).
ConstSocketRef ConnectAsync(const ip_address &address, uint16 port, bool &retIsReady);
int FinalizeAsyncConnect(const ConstSocketRef &sock);

// A connected, blocking stream socket, or null. maxConnectTime is in
// microseconds (MORVEL_TIME_NEVER: no limit). Messages only with a debug
// title: with errorsOnly clear, a level-4 progress line finished by
// "Connected!" or the failure; with it set, failures alone. debugHostName is
// the name shown for the address.
ConstSocketRef Connect(const ip_address &address, uint16 port, const char *debugHostName = nullptr,
                       const char *debugTitle = nullptr, bool errorsOnly = true,
                       uint64 maxConnectTime = MORVEL_TIME_NEVER);
ConstSocketRef Connect(const char *hostName, uint16 port, const char *debugTitle = nullptr, bool errorsOnly = true,
                       uint64 maxConnectTime = MORVEL_TIME_NEVER, bool expandLocalhost = false);

// The peer of a connected IPv6 socket, invalidIP when there is none; its port
// goes to *optRetPort.
ip_address GetPeerIPAddress(const ConstSocketRef &sock, bool expandLocalhost, uint16 *optRetPort = nullptr);

// Two connected local stream sockets in the given blocking mode. On failure
// both references are null, whatever they held before.
int CreateConnectedSocketPair(ConstSocketRef &retSocket1, ConstSocketRef &retSocket2, bool blocking);

// Shuts down reading, writing or both; with neither flag, 0 and nothing done.
int ShutdownSocket(const ConstSocketRef &sock, bool shutReading, bool shutWriting);

// ---------------------------------------------------------------------------
// Socket options. Setters give 0 or -1; getters give the value, or on
// failure false, -1 or (for the hop limit) 0.

int SetSocketBlockingEnabled(const ConstSocketRef &sock, bool enabled);  // other status flags kept
bool GetSocketBlockingEnabled(const ConstSocketRef &sock);
int SetUDPSocketBroadcastEnabled(const ConstSocketRef &sock, bool enabled);
bool GetUDPSocketBroadcastEnabled(const ConstSocketRef &sock);
int SetSocketNaglesAlgorithmEnabled(const ConstSocketRef &sock, bool enabled);
bool GetSocketNaglesAlgorithmEnabled(const ConstSocketRef &sock);
int SetSocketSendBufferSize(const ConstSocketRef &sock, uint32 numBytes);
int SetSocketReceiveBufferSize(const ConstSocketRef &sock, uint32 numBytes);
int32 GetSocketSendBufferSize(const ConstSocketRef &sock);
int32 GetSocketReceiveBufferSize(const ConstSocketRef &sock);
int SetSocketMulticastToSelf(const ConstSocketRef &sock, bool enabled);
bool GetSocketMulticastToSelf(const ConstSocketRef &sock);
int SetSocketMulticastTimeToLive(const ConstSocketRef &sock, uint8 hops);
uint8 GetSocketMulticastTimeToLive(const ConstSocketRef &sock);
int SetSocketMulticastSendInterfaceIndex(const ConstSocketRef &sock, uint32 interfaceIndex);
int32 GetSocketMulticastSendInterfaceIndex(const ConstSocketRef &sock);

// Joins or leaves the group on its address's interface index (0: the system
// chooses). The group is always passed in IPv6 form, never mapped.
int AddSocketToMulticastGroup(const ConstSocketRef &sock, const ip_address &groupAddress);
int RemoveSocketFromMulticastGroup(const ConstSocketRef &sock, const ip_address &groupAddress);

// ff00::/8, or an IPv4 address (plain or mapped) from 224.0.0.0 to 239.255.255.255.
bool IsMulticastIPAddress(const ip_address &address);

// ---------------------------------------------------------------------------
// Data transfer. One system call per attempt (retried only when a signal
// interrupts it), so a call may move fewer bytes than asked: the caller moves
// the rest. The blocking flag states whether the socket is in blocking mode;
// it never changes the socket. Results:
//  - the number of bytes moved;
//  - 0 when size is 0, when a datagram is empty, or when the blocking flag is
//    clear and the socket cannot move anything for now;
//  - -1 on failure, and for a stream when it has ended (nothing received or
//    accepted although size was above 0).
// Writing to a stream whose peer has gone fails with -1; the library's
// network set-up ignores SIGPIPE, so the process is not signalled.

int32 ReceiveData(const ConstSocketRef &sock, void *buffer, uint32 size, bool blocking);  // recv()
int32 ReadData(const ConstSocketRef &sock, void *buffer, uint32 size, bool blocking);     // read(), any descriptor
int32 SendData(const ConstSocketRef &sock, const void *buffer, uint32 size, bool blocking);   // send()
int32 WriteData(const ConstSocketRef &sock, const void *buffer, uint32 size, bool blocking);  // write(), any descriptor

// Receives one datagram; its sender goes to *optRetFromAddress and
// *optRetFromPort when asked (an IPv4 sender in plain form while the mapping
// is on). Neither is written when the call fails.
int32 ReceiveDataUDP(const ConstSocketRef &sock, void *buffer, uint32 size, bool blocking,
                     ip_address *optRetFromAddress = nullptr, uint16 *optRetFromPort = nullptr);

// Sends one datagram to the socket's target, or to the given address and
// port; a missing half (invalidIP, port 0) is taken from the socket's
// target. To a scoped multicast address on a socket whose multicast send
// interface is 0, it is sent through the address's interface, and the
// socket's interface is 0 again afterwards.
int32 SendDataUDP(const ConstSocketRef &sock, const void *buffer, uint32 size, bool blocking,
                  const ip_address &toAddress = invalidIP, uint16 toPort = 0);

// ---------------------------------------------------------------------------
// Seams for tests, not for applications. The resolver calls and the clock of
// the host-name cache can be replaced (null puts back getaddrinfo,
// freeaddrinfo and GetRunTime64), and the process-wide state of this unit
// (cache and its settings, the expansion's addresses, the socket settings
// and callback, the seams) can be put back to how the process started.

typedef int (*HostNameLookupFunc)(const char *name, const char *service, const struct addrinfo *hints,
                                  struct addrinfo **retList);
typedef void (*HostNameLookupReleaseFunc)(struct addrinfo *list);
typedef uint64 (*HostNameCacheClockFunc)();

void SetHostNameLookupFunctions(HostNameLookupFunc lookup, HostNameLookupReleaseFunc release);
void SetHostNameCacheClock(HostNameCacheClockFunc clock);
void ResetNetworkUtilityState();

}  // namespace morvel

#endif
