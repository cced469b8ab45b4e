/* The host symbols of the panning plug-ins, made once at load. */
#include "orbel_symbols.h"

#define ORBEL_DEFINE_SYMBOL(id, text) t_symbol *_s_##id;
ORBEL_SYMBOLS(ORBEL_DEFINE_SYMBOL)
#undef ORBEL_DEFINE_SYMBOL

void orbel_symbols(void)
{
#define ORBEL_MAKE_SYMBOL(id, text) _s_##id = gensym(text);
    ORBEL_SYMBOLS(ORBEL_MAKE_SYMBOL)
#undef ORBEL_MAKE_SYMBOL
}
