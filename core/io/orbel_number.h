/* Numbers for the JSON files, printed so that each reads back as the very
 * same double.
 *
 * The rule: NaN and the infinities as null; a whole value in the 32-bit
 * range in integer form ("-0" for negative zero, so that its sign survives);
 * any other value with 15 significant digits, or with 17 when 15 do not read
 * back as the same double. The decimal point is '.' whatever the locale.
 *
 * Needs nothing of the panners: the bridge prints its files with it too. */
#ifndef ORBEL_IO_NUMBER_H
#define ORBEL_IO_NUMBER_H

struct cJSON;

/* Room for any number orbel_printNumber writes, its NUL included. */
#define ORBEL_NUMBER_CHARS 32

/* Writes the value by the rule into text, which holds ORBEL_NUMBER_CHARS
 * bytes; the length written. */
int orbel_printNumber(double value, char *text);

/* An item that cJSON_Print writes by the rule, in cJSON's own layout: a
 * number item where cJSON's own printing is exact (whole 32-bit values but
 * negative zero), otherwise a raw item holding the printed text. NULL when
 * memory runs out. */
cJSON *orbel_createNumber(double value);

#endif
