/* Exact numbers for the JSON files. cJSON's own printer accepts 15 digits
 * whenever they come back within an epsilon, so a value such as
 * -86.66666666666669 would change on every write and read; only its whole
 * 32-bit values are printed exactly, and those are left to it. */
#include "orbel_number.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "cJSON.h"

namespace {

bool orbel_isWhole32(double value)
{
    return value >= -2147483648.0 && value <= 2147483647.0 && value == std::trunc(value);
}

} // namespace

int orbel_printNumber(double value, char *text)
{
    int length;
    if (!std::isfinite(value)) {
        length = std::snprintf(text, ORBEL_NUMBER_CHARS, "null");
    } else if (orbel_isWhole32(value)) {
        if (value == 0 && std::signbit(value))
            length = std::snprintf(text, ORBEL_NUMBER_CHARS, "-0");
        else
            length = std::snprintf(text, ORBEL_NUMBER_CHARS, "%d", (int)value);
    } else {
        /* printf and strtod agree on the locale's decimal point, so the
         * test reads back what was printed; the file always gets a '.'. */
        length = std::snprintf(text, ORBEL_NUMBER_CHARS, "%.15g", value);
        if (std::strtod(text, nullptr) != value)
            length = std::snprintf(text, ORBEL_NUMBER_CHARS, "%.17g", value);
        char point = *std::localeconv()->decimal_point;
        if (point != '.')
            for (int i = 0; i < length; i++)
                if (text[i] == point)
                    text[i] = '.';
    }
    return length;
}

cJSON *orbel_createNumber(double value)
{
    if (orbel_isWhole32(value) && !(value == 0 && std::signbit(value)))
        return cJSON_CreateNumber(value);
    char text[ORBEL_NUMBER_CHARS];
    orbel_printNumber(value, text);
    return cJSON_CreateRaw(text);
}
