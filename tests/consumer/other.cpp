/*
 * A second unit including the header, so both must link together.
 */
#include "asset.bin.h"

unsigned other_len() { return asset_bin_len; }
