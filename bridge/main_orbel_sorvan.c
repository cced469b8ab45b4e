/* The entry point the host calls once when it loads the plug-in. */
#include "orbel_sorvan.h"

int main(void)
{
    orbel_sorvan_setup();
    return 0;
}
