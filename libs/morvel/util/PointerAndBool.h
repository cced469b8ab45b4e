#ifndef MORVEL_UTIL_POINTERANDBOOL_H
#define MORVEL_UTIL_POINTERANDBOOL_H

// A pointer and a bool in one machine word: the bool lives in bit 0, which
// an even address leaves free. Callers may rely on:
//  - The word reads back the pointer and the bool exactly as stored.
//  - An odd address cannot be stored without losing a bit: it reports the
//    assertion "Unaligned pointer detected! ..." ("util/PointerAndBool" line
//    96) and stores the null pointer with the given bool instead, so nothing
//    ever follows a mangled address.

#include <cstdint>

#include "util/Log.h"

namespace morvel {

class PointerAndBool
{
public:
  PointerAndBool(const void *pointer = nullptr, bool flag = false) : _word(0) { SetPointerAndBool(pointer, flag); }

  void SetPointerAndBool(const void *pointer, bool flag)
  {
    uintptr_t address = reinterpret_cast<uintptr_t>(pointer);
    if ((address & 1) != 0) {
      ReportAssertionFailure("util/PointerAndBool", 96,
                             "Unaligned pointer detected!  PointerAndBool's bit-stuffing code can't handle that.  "
                             "Either align your pointers to even memory addresses, or recompile with "
                             "-DMORVEL_AVOID_BITSTUFFING.");
      address = 0;
    }
    _word = address | (flag ? 1 : 0);
  }

  const void *GetPointer() const { return reinterpret_cast<const void *>(_word & ~static_cast<uintptr_t>(1)); }
  bool GetBool() const { return (_word & 1) != 0; }
  void SetBool(bool flag) { _word = (_word & ~static_cast<uintptr_t>(1)) | (flag ? 1 : 0); }

private:
  uintptr_t _word;
};

}  // namespace morvel

#endif
