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

bool _mainReflectServerCatchSignals = false;

namespace {

int32 _networkSetupCount = 0;
int32 _threadSetupCount = 0;
MorvelLock *_morvelLock = nullptr;
CompleteSetupSystem *_activeCSS = nullptr;
ConstRef<MemoryAllocator> _globalAllocatorRef;

}  // namespace

int FunctionCallback::Callback(void * /*arg*/)
{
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
      if (reversed[c][numBytes - 1 - i] != sample[i]) {
        failure = reversedLabels[c];
        break;
      }
    }
  }
  for (int c = 0; (c < 2) && (failure == nullptr); c++) {
    if ((restored[c] != nullptr) && (memcmp(restored[c], sample, numBytes) != 0)) failure = restoredLabels[c];
  }
  if (failure == nullptr) return;

  printf("SanitySetupSystem:  MORVEL COMPILATION RUNTIME SANITY CHECK FAILED!\n");
  printf("REASON:  %s %s\n", description, failure);
  printf("PLEASE CHECK YOUR COMPILATION SETTINGS!  THIS PROGRAM WILL NOW EXIT.\n");
  fflush(stdout);
  ExitWithoutCleanup(10);
}

SanitySetupSystem::SanitySetupSystem()
{
  // Each integer is reversed once as a copy and once in place; each sample is
  // also reversed back twice.
  {
    const uint16 orig = 0x1234;
    const uint16 swapOne = ReverseBytes16(orig);
    uint16 swapTwo = orig;
    swapTwo = ReverseBytes16(swapTwo);
    const uint16 origOne = ReverseBytes16(swapOne);
    const uint16 origTwo = ReverseBytes16(swapTwo);
    CheckOp(sizeof(orig), &orig, &swapOne, &swapTwo, &origOne, &origTwo, "16-bit swap macro does not work!");
  }
  {
    const uint32 orig = 0x12345678;
    const uint32 swapOne = ReverseBytes32(orig);
    uint32 swapTwo = orig;
    swapTwo = ReverseBytes32(swapTwo);
    const uint32 origOne = ReverseBytes32(swapOne);
    const uint32 origTwo = ReverseBytes32(swapTwo);
    CheckOp(sizeof(orig), &orig, &swapOne, &swapTwo, &origOne, &origTwo, "32-bit swap macro does not work!");
  }
  {
    const uint64 orig = 0x1234567812312312ULL;
    const uint64 swapOne = ReverseBytes64(orig);
    uint64 swapTwo = orig;
    swapTwo = ReverseBytes64(swapTwo);
    const uint64 origOne = ReverseBytes64(swapOne);
    const uint64 origTwo = ReverseBytes64(swapTwo);
    CheckOp(sizeof(orig), &orig, &swapOne, &swapTwo, &origOne, &origTwo, "64-bit swap macro does not work!");
  }
  {
    const float32 orig = -1234567.875f;
    const uint32 swapOne = FloatToReversedBits(orig);
    const float32 origOne = ReversedBitsToFloat(swapOne);
    const float32 origTwo = ReversedBitsToFloat(FloatToReversedBits(orig));
    CheckOp(sizeof(orig), &orig, &swapOne, nullptr, &origOne, &origTwo, "float swap macro does not work!");
  }
  {
    const float64 orig = BitsToDouble(0xC31153E21E9E378DULL);
    const uint64 swapOne = DoubleToReversedBits(orig);
    const float64 origOne = ReversedBitsToDouble(swapOne);
    const float64 origTwo = ReversedBitsToDouble(DoubleToReversedBits(orig));
    CheckOp(sizeof(orig), &orig, &swapOne, nullptr, &origOne, &origTwo, "double swap macro does not work!");
  }
}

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
    if (!lastCallback.IsNull()) (void)lastCallback->Callback(nullptr);
  }
  AbstractObjectRecycler::GlobalFlushAllCachedObjects();
  _activeCSS = _prevSystem;
}

CompleteSetupSystem *CompleteSetupSystem::GetCurrentCompleteSetupSystem()
{
  return _activeCSS;
}

void SetCPlusPlusGlobalMemoryAllocator(const Ref<MemoryAllocator> &allocator)
{
  _globalAllocatorRef.SetRef(allocator.GetItemPointer(), allocator.IsRefCounting());
}

const ConstRef<MemoryAllocator> &GetCPlusPlusGlobalMemoryAllocator()
{
  return _globalAllocatorRef;
}

void ExitWithoutCleanup(int exitCode)
{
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
