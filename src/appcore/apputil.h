// Small shared helpers of the application: rounding and the edition's display
// form of an order code.
// Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

// The nearest integer, halves away from zero (saturating at the int range; NaN gives 0).
int RoundToInt(float value);

// The order code as shown to the user: unchanged except in the Coriel edition
// (prefix "JVK-CON" for a type below 10 with the flag, "JVK-EXP" for a type whose
// last two digits are 40 to 49, else "LUMO" and what precedes it become "CORIMESK").
std::string GetEditionOrderCode(int type, std::string_view orderCode, bool flag);
