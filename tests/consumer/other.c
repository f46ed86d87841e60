/*
 * Gives the asset's length as a second unit sees it.
 */
#include "asset.h"

unsigned other_len(void) { return asset_len; }
