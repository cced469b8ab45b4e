/*
 * Sets up and tears down the library's process-wide state. File-local counters make the network
 * and thread set-ups act only on the first construction and undo only on the last. _activeCSS with
 * each instance's _prevSystem forms a stack of complete set-up systems. At construction, a sanity
 * check tests the byte-order reversal helpers with fixed samples and ends the process if they
 * fail. Global accessors expose the published lock, an allocator reference and the signal-catching
 * flag.
 */
#include "system/SetupSystem.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <csignal>
#endif

#include "util/ByteOrder.h"
#include "util/Log.h"

namespace morvel {

// Plain global, readable as _mainReflectServerCatchSignals as well as through the getter.
bool _mainReflectServerCatchSignals = false;

namespace {

// How many NetworkSetupSystem instances are live. Only the 0→1 and 1→0 steps act.
int32 _networkSetupCount = 0;
int32 _threadSetupCount = 0;
MorvelLock *_morvelLock = nullptr;
// Top of the stack of live complete set-up systems. Each instance remembers the one beneath it.
CompleteSetupSystem *_activeCSS = nullptr;
ConstRef<MemoryAllocator> _globalAllocatorRef;

}  // namespace

int FunctionCallback::Callback(void * /*arg*/)
{
  // The argument-less function wins whenever it is set, and its result is always reported as 0.
  if (_function != nullptr) {
    _function();
    return 0;
  }
  return (_argFunction != nullptr) ? _argFunction(_userData) : -1;
}

NetworkSetupSystem::NetworkSetupSystem()
{
  if (++_networkSetupCount == 1) {
#ifdef _WIN32
    WSADATA wsaData;
    if (WSAStartup(MAKEWORD(1, 1), &wsaData) != 0) {
      ReportAssertionFailure("system/SetupSystem", 540, "NetworkSetupSystem:  Could not initialize Winsock!");
    }
#else
    // Writing to a closed stream then fails with an error instead of a signal.
    signal(SIGPIPE, SIG_IGN);
#endif
  }
}

NetworkSetupSystem::~NetworkSetupSystem()
{
  if (--_networkSetupCount == 0) {
#ifdef _WIN32
    WSACleanup();
#endif
  }
}

ThreadSetupSystem::ThreadSetupSystem(bool /*unused*/)
{
  // Only the first live instance's lock is published. Later instances leave the pointer alone
  // until the count returns to zero.
  if (++_threadSetupCount == 1) _morvelLock = &_lock;
}

ThreadSetupSystem::~ThreadSetupSystem()
{
  if (--_threadSetupCount == 0) _morvelLock = nullptr;
}

MorvelLock *GetGlobalMorvelLock()
{
  return _morvelLock;
}

void CheckOp(uint32 numBytes, const void *orig, const void *swapOne, const void *swapTwo, const void *origOne,
             const void *origTwo, const char *description)
{
  const uint8 *sample = static_cast<const uint8 *>(orig);
  const uint8 *reversed[2] = {static_cast<const uint8 *>(swapOne), static_cast<const uint8 *>(swapTwo)};
  const void *restored[2] = {origOne, origTwo};
  const char *reversedLabels[2] = {"(swapOne)", "(swapTwo)"};
  const char *restoredLabels[2] = {"(origOne)", "(origTwo)"};

  const char *failure = nullptr;
  for (int c = 0; (c < 2) && (failure == nullptr); c++) {
    if (reversed[c] == nullptr) continue;
    for (uint32 i = 0; i < numBytes; i++) {
      // Reversal holds when byte i of the sample equals byte numBytes-1-i of the copy: 0x1234
      // stored as 34 12 must be stored as 12 34.
      if (reversed[c][numBytes - 1 - i] != sample[i]) {
        failure = reversedLabels[c];
        break;
      }
    }
  }
  // Runs only when both reversed copies passed, so the first failure found is the one reported.
  for (int c = 0; (c < 2) && (failure == nullptr); c++) {
    if ((restored[c] != nullptr) && (memcmp(restored[c], sample, numBytes) != 0)) failure = restoredLabels[c];
  }
  if (failure == nullptr) return;

  printf("SanitySetupSystem:  MORVEL COMPILATION RUNTIME SANITY CHECK FAILED!\n");
  printf("REASON:  %s %s\n", description, failure);
  printf("PLEASE CHECK YOUR COMPILATION SETTINGS!  THIS PROGRAM WILL NOW EXIT.\n");
  // _Exit does not flush stdout, so the message is flushed by hand first.
  fflush(stdout);
  ExitWithoutCleanup(10);
}

namespace {

// An integer sample reversed once as a copy and once in place, and both
// copies reversed back.
template <typename T>
void CheckIntegerReversal(T orig, T (*reverse)(T), const char *description)
{
  const T swapOne = reverse(orig);
  T swapTwo = orig;
  // Assigning the result back to the same variable exercises the in-place use of the reversal.
  swapTwo = reverse(swapTwo);
  const T origOne = reverse(swapOne);
  const T origTwo = reverse(swapTwo);
  CheckOp(sizeof(orig), &orig, &swapOne, &swapTwo, &origOne, &origTwo, description);
}

// A floating-point sample reversed once, and reversed back twice.
template <typename F, typename Bits>
void CheckFloatReversal(F orig, Bits (*toReversed)(F), F (*fromReversed)(Bits), const char *description)
{
  const Bits swapOne = toReversed(orig);
  const F origOne = fromReversed(swapOne);
  // Reverses and restores in one chained expression, with no named intermediate, as a second
  // independent route back.
  const F origTwo = fromReversed(toReversed(orig));
  // The reversed bits, not a float, are compared byte by byte against the sample, so there is no
  // second reversed copy.
  CheckOp(sizeof(orig), &orig, &swapOne, nullptr, &origOne, &origTwo, description);
}

}  // namespace

SanitySetupSystem::SanitySetupSystem()
{
  CheckIntegerReversal<uint16>(0x1234, ReverseBytes16, "16-bit swap macro does not work!");
  CheckIntegerReversal<uint32>(0x12345678, ReverseBytes32, "32-bit swap macro does not work!");
  CheckIntegerReversal<uint64>(0x1234567812312312ULL, ReverseBytes64, "64-bit swap macro does not work!");
  CheckFloatReversal<float32, uint32>(-1234567.875f, FloatToReversedBits, ReversedBitsToFloat,
                                      "float swap macro does not work!");
  CheckFloatReversal<float64, uint64>(BitsToDouble(0xC31153E21E9E378DULL), DoubleToReversedBits, ReversedBitsToDouble,
                                      "double swap macro does not work!");
}

// The previous top is captured before this instance makes itself current. Members are built in
// declaration order, so network, threads and sanity are set up before the body runs.
CompleteSetupSystem::CompleteSetupSystem(bool /*unused*/) : _prevSystem(_activeCSS)
{
  _activeCSS = this;
}

CompleteSetupSystem::~CompleteSetupSystem()
{
  // lastCallback holds each callback until the next one is taken, and the
  // last one until the set-ups stop.
  Ref<GenericCallback> lastCallback;
  while (_cleanupCallbacks.GetNumItems() > 0) {
    (void)_cleanupCallbacks.RemoveTail(lastCallback);
    // RemoveTail runs the most recently added callback first, and callbacks added during a run are
    // taken on the next pass.
    if (!lastCallback.IsNull()) (void)lastCallback->Callback(nullptr);
  }
  // Flushed after the callbacks, so objects that callbacks hand back to caches are flushed too.
  AbstractObjectRecycler::GlobalFlushAllCachedObjects();
  _activeCSS = _prevSystem;
}

CompleteSetupSystem *CompleteSetupSystem::GetCurrentCompleteSetupSystem()
{
  return _activeCSS;
}

void SetCPlusPlusGlobalMemoryAllocator(const Ref<MemoryAllocator> &allocator)
{
  // Passes along whether the source counts references, so the stored reference manages the object
  // the same way.
  _globalAllocatorRef.SetRef(allocator.GetItemPointer(), allocator.IsRefCounting());
}

const ConstRef<MemoryAllocator> &GetCPlusPlusGlobalMemoryAllocator()
{
  return _globalAllocatorRef;
}

void ExitWithoutCleanup(int exitCode)
{
  // std::_Exit skips exit handlers and static destructors.
  std::_Exit(exitCode);
}

bool IsCurrentThreadMainThread()
{
  return true;
}

void SetMainReflectServerCatchSignals(bool enable)
{
  _mainReflectServerCatchSignals = enable;
}

bool GetMainReflectServerCatchSignals()
{
  return _mainReflectServerCatchSignals;
}

}  // namespace morvel
