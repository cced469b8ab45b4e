// What the panner tests share: a listener that writes every event in the
// runner's words, and atoms from words.
#ifndef ORBEL_TESTS_PANNERHELPERS_H
#define ORBEL_TESTS_PANNERHELPERS_H

#include "EventRecorder.h"

namespace orbeltest {

using hosttest::atoms;
using hosttest::Recorder;

} // namespace orbeltest

#endif
