#include "settings/NumericLocale.h"

#include <clocale>

void useDotDecimalSeparator() {
    std::setlocale(LC_NUMERIC, "C");
}
