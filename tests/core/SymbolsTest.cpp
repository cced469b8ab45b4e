// The symbol table every panning plug-in makes at load.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "orbel_symbols.h"

namespace {

TEST(SymbolsTest, SeventyTwoDistinctSymbolsUnderTheirGlobals)
{
    // orbel_symbols fills one global _s_<id> for each entry in the ORBEL_SYMBOLS list.
    orbel_symbols();
    std::set<t_symbol *> distinct;
// Expands to one insert per list entry. Two entries with the same text would give the same symbol
// and bring the count below 72.
#define ORBEL_COLLECT(id, text) distinct.insert(_s_##id);
    ORBEL_SYMBOLS(ORBEL_COLLECT)
#undef ORBEL_COLLECT
    EXPECT_EQ(72u, distinct.size());
    EXPECT_EQ(gensym(""), _s_empty_sym);
    EXPECT_STREQ("ORBEL~", _s_ORBEL_tilde->s_name);
    EXPECT_STREQ("trajSize", _s_trajSize->s_name);
    EXPECT_EQ(std::string("Click to create a node.\nShift-click on an existing node to delete it."),
              _s_hint_create_nodes->s_name);
    // A second call leaves every global pointing at the same symbol as before.
    t_symbol *before = _s_xy;
    orbel_symbols();
    EXPECT_EQ(before, _s_xy);
}

} // namespace
