// A core file that reaches up into the race window: the layering check must refuse it.
#include "core/errors.h"
#include "race/form_kestrune.h"
