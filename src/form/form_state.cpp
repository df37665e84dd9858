/*
 * Holds the one definition of g_state; the header only declares it.
 */
#include "form/form_state.h"

FormState g_state;
