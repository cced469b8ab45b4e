#ifndef MORVEL_SYSTEM_SETUPSYSTEM_H
#define MORVEL_SYSTEM_SETUPSYSTEM_H

// The library's process-wide start and end. A program keeps one
// CompleteSetupSystem alive for as long as it uses the library. Callers may
// rely on:
//  - The network and thread set-ups are counted: only the first live one of
//    each kind acts (SIGPIPE ignored on POSIX systems, the socket layer
//    started on Windows; the global lock published) and only the last one
//    undoes (lock withdrawn; Windows: socket layer cleaned up). SIGPIPE is
//    never restored.
//  - Complete set-up systems nest as a stack: the newest live one is current,
//    and each must be destroyed in reverse order of construction.
//  - Building a SanitySetupSystem proves the byte-order reversal operations
//    sound; on a faulty build it prints three lines and ends the process with
//    exit code 10, cleaning up nothing. A sound build prints nothing.
//  - Destroying a complete set-up system runs its clean-up callbacks last
//    added first, each with a null argument (a callback that adds one gets it
//    run next), then flushes every object pool's idle objects, then makes its
//    predecessor current and stops its set-ups in reverse order.
// The library is single-threaded: the lock is never taken; a non-null
// GetGlobalMorvelLock() only says that the set-up has been done.

#include "util/Queue.h"
#include "util/RefCount.h"

namespace morvel {

// A callback run at the tear-down of a complete set-up system.
class GenericCallback : public RefCountable
{
public:
  GenericCallback() {}
  virtual ~GenericCallback() {}

  // 0 on success, -1 on failure.
  virtual int Callback(void *arg) = 0;
};

// Calls a plain function: the one without arguments when it is set (and
// gives 0), else the one with the user pointer (and gives its status), else
// gives -1. The argument of Callback() is ignored.
class FunctionCallback : public GenericCallback
{
public:
  explicit FunctionCallback(void (*function)()) : _function(function), _argFunction(nullptr), _userData(nullptr) {}
  FunctionCallback(int (*function)(void *), void *userData)
    : _function(nullptr), _argFunction(function), _userData(userData)
  {
  }

  virtual int Callback(void *arg);

private:
  void (*_function)();
  int (*_argFunction)(void *);
  void *_userData;
};

class SetupSystem
{
public:
  SetupSystem() {}
  virtual ~SetupSystem() {}

  SetupSystem(const SetupSystem &) = delete;
  SetupSystem &operator=(const SetupSystem &) = delete;
};

class NetworkSetupSystem : public SetupSystem
{
public:
  NetworkSetupSystem();
  virtual ~NetworkSetupSystem();
};

// The lock a ThreadSetupSystem publishes. It has no state and no operation:
// the library is built single-threaded.
class MorvelLock
{
};

class ThreadSetupSystem : public SetupSystem
{
public:
  explicit ThreadSetupSystem(bool unused = false);
  virtual ~ThreadSetupSystem();

private:
  MorvelLock _lock;
};

class MathSetupSystem : public SetupSystem
{
};

class SanitySetupSystem : public SetupSystem
{
public:
  SanitySetupSystem();
};

class CompleteSetupSystem : public SetupSystem
{
public:
  explicit CompleteSetupSystem(bool unused = false);
  virtual ~CompleteSetupSystem();

  // The newest live complete set-up system, or null.
  static CompleteSetupSystem *GetCurrentCompleteSetupSystem();

  // Callers register a clean-up action by adding it at the tail.
  Queue<Ref<GenericCallback> > &GetCleanupCallbackQueue() { return _cleanupCallbacks; }

private:
  NetworkSetupSystem _network;
  ThreadSetupSystem _threads;
  MathSetupSystem _math;
  SanitySetupSystem _sanity;
  Queue<Ref<GenericCallback> > _cleanupCallbacks;
  CompleteSetupSystem *_prevSystem;
};

// The lock of the first live ThreadSetupSystem, or null when none lives.
MorvelLock *GetGlobalMorvelLock();

// The byte-order self test's one check. The four copies (any may be null)
// are the sample reversed twice independently and reversed back twice. Returns
// when every given copy is right; otherwise prints why and ends the process
// with exit code 10.
void CheckOp(uint32 numBytes, const void *orig, const void *swapOne, const void *swapTwo, const void *origOne,
             const void *origTwo, const char *description);

// A process-wide allocator interface. The library keeps a reference to one
// for the program's use and consults it nowhere.
class MemoryAllocator : public RefCountable
{
public:
  MemoryAllocator() {}
  virtual ~MemoryAllocator() {}
};

void SetCPlusPlusGlobalMemoryAllocator(const Ref<MemoryAllocator> &allocator);
const ConstRef<MemoryAllocator> &GetCPlusPlusGlobalMemoryAllocator();

// Ends the process at once with the code: no exit handlers, no static
// destructors, no flushing of buffered output.
void ExitWithoutCleanup(int exitCode);

// Always true: the library is built single-threaded.
bool IsCurrentThreadMainThread();

// Whether a server's main loop catches Control-C for a controlled shutdown;
// false at load. The daemon argument handling sets it directly.
extern bool _mainReflectServerCatchSignals;
void SetMainReflectServerCatchSignals(bool enable);
bool GetMainReflectServerCatchSignals();

}  // namespace morvel

#endif
