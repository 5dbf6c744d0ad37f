/*
 * Defines the shared slot descriptor through which make_move prefetches transposition entries.
 */
#include "board/cache_slots.h"

HashSlots transposition_slots;
