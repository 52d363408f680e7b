#include "show/credit_list.h"

// Each member's given name, then family name, then an empty line; the last
// member shares the first one's given name.
const std::string_view CreditList[CreditLines] = {
    "KORVEL", "presents", "QUILMAR",
    "", "", "",
    "Marten", "Halvorsen", "",
    "Ingrida", "Brannock", "",
    "Ferdinand", "Castell", "",
    "Oskar", "Varnell", "",
    "Juno", "Pemberly", "",
    "Evangelos", "Trevani", "",
    "Rasmus", "Kettleborn", "",
    "Selima", "Ostrander", "",
    "Tova", "Quennell", "",
    "Lucasta", "Mirabeau", "",
    "Marten", "Fenwickson", "",
    "WELCOME", "TO", "KORVEL",
    "", "", "",
};
