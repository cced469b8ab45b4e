/* The entry point the host calls once when it loads the plug-in. */
#include "orbel_panner_tilde.h"

int main(void)
{
    orbel_panner_tilde_setup();
    return 0;
}
