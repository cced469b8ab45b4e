#ifndef HEKT_AUTOMATION_DATABASEPATHS_H
#define HEKT_AUTOMATION_DATABASEPATHS_H

// Numbers in database paths and keys ("default/maps/3/nodes/12", "I12").
// ParseDecimalInt32 reads what atoi reads (leading white space, an
// optional sign, then decimal digits; 0 when there are none) but clamps the
// value to the 32-bit range instead of overflowing, so a long run of digits
// gives 2147483647 (or -2147483648), never some other number. A null text
// reads 0.

#include "util/MorvelTypes.h"

namespace hekt {

morvel::int32 ParseDecimalInt32(const char *text);

}  // namespace hekt

#endif
