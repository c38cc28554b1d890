// Numbers in the host's files, read the way the C library reads them in the "C" locale whatever
// locale the host process has set (a comma-decimal locale would otherwise cut "1920.5" to 1920).
#pragma once

#include <cstdint>
#include <string_view>

// Like strtod in the "C" locale: leading white space, an optional sign, decimal digits with "."
// and an optional exponent, or a hexadecimal "0x" number, or "inf"/"infinity"/"nan"; reading
// stops at the first byte that does not fit. Text without a number gives 0, a value beyond the
// double range gives an infinity, one below it gives 0.
double readDecimalNumber(std::string_view text);

// Like strtoul with base 10 or 16 into 32 bits: leading white space, an optional sign (a minus
// negates modulo 2^32), for base 16 an optional "0x" prefix; no digits give 0, a value that does
// not fit gives 0xFFFFFFFF.
uint32_t readUnsignedNumber(std::string_view text, int base);
