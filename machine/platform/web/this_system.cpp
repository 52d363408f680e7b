/*
 * Sets the web build's bit; the header's extern makes this const visible to other files.
 */
#include "machine/platform/this_system.h"

const uint8_t ThisSystem = OnTheWeb;
