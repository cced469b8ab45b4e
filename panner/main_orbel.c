/* The entry point the host calls once when it loads the plug-in. */
#include "orbel_panner.h"

int main(void)
{
    orbel_panner_setup();
    return 0;
}
