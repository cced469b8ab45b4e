#ifndef MORVEL_UTIL_TYPECODES_H
#define MORVEL_UTIL_TYPECODES_H

// The library's four-character type codes: the characters packed into 32
// bits, the first one most significant. Archived objects use codes of their
// own beside these.

#include "util/MorvelTypes.h"

namespace morvel {

enum : uint32 {
  MORVEL_ANY_TYPE = 0x414E5954,      // "ANYT": matches every type in lookups
  MORVEL_BOOL_TYPE = 0x424F4F4C,     // "BOOL"
  MORVEL_DOUBLE_TYPE = 0x44424C45,   // "DBLE"
  MORVEL_POINTER_TYPE = 0x504E5452,  // "PNTR"
  MORVEL_POINT_TYPE = 0x42504E54,    // "BPNT"
  MORVEL_RECT_TYPE = 0x52454354,     // "RECT"
  MORVEL_FLOAT_TYPE = 0x464C4F54,    // "FLOT"
  MORVEL_INT64_TYPE = 0x4C4C4E47,    // "LLNG"
  MORVEL_INT32_TYPE = 0x4C4F4E47,    // "LONG"
  MORVEL_INT16_TYPE = 0x53485254,    // "SHRT"
  MORVEL_INT8_TYPE = 0x42595445,     // "BYTE"
  MORVEL_MESSAGE_TYPE = 0x4D534747,  // "MSGG"
  MORVEL_STRING_TYPE = 0x43535452,   // "CSTR"
  MORVEL_TAG_TYPE = 0x4D544147,      // "MTAG"
  MORVEL_RAW_TYPE = 0x52415754,      // "RAWT": plain bytes
};

}  // namespace morvel

#endif
