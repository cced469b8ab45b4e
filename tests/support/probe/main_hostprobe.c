/* The entry point the host calls once when it loads the plug-in. */
#include "hostprobe.h"

int main(void)
{
    hostprobe_setup();
    return 0;
}
