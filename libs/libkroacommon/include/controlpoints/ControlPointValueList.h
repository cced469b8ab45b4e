#ifndef HEKT_CONTROLPOINTS_CONTROLPOINTVALUELIST_H
#define HEKT_CONTROLPOINTS_CONTROLPOINTVALUELIST_H

// The flat value list in which value sets store their values: a uint32
// count (little-endian), then the values in iteration order, each in its
// flat form, where a run of equal values (equal payloads and equal
// contexts) is written once and then counted by repeat bytes: a byte 0x80
// | k stands for k + 1 more copies of the value before it. Callers may rely on:
//  - The writer writes as many values as the walk of the set gave (a walk
//    that ends early still writes a readable list), and the size function
//    agrees with it byte for byte; a set that gives no count or iterator
//    writes the count 0 alone.
//  - The reader appends to the caller's queue and checks the count against
//    the appended values only. It refuses a count that the bytes cannot
//    hold (more than 128 per byte) before growing the queue; on failure the
//    queue keeps its grown length, the values not read unset.

#include "controlpoints/ControlPointValue.h"
#include "controlpoints/IControlPointValueSet.h"
#include "util/Queue.h"

namespace hekt {

uint32 GetFlattenedControlPointValuesSize(const IControlPointValueSet &set);
// The number of bytes written, count included.
uint32 FlattenControlPointValuesToBuffer(const IControlPointValueSet &set, uint8 *buffer);
// Fewer than 4 bytes append nothing and succeed; 0 or -1.
int UnflattenControlPointValuesFromBuffer(morvel::Queue<ControlPointValue> &values, const uint8 *bytes,
                                          uint32 numBytes);

}  // namespace hekt

#endif
