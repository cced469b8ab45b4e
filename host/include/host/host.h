/* Everything a plug-in sees of the host. */
#ifndef HOST_HOST_H
#define HOST_HOST_H

#include "host/atoms.h"
#include "host/objects.h"
#include "host/attributes.h"
#include "host/outlets.h"
#include "host/registry.h"
#include "host/clocks.h"
#include "host/files.h"
#include "host/memory.h"
#include "host/console.h"
#include "host/signal.h"
#include "host/box.h"
#include "host/jgraphics.h"

#endif
