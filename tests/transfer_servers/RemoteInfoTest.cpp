// File information on the rig's servers: SIZE/MDTM, the listing fallback,
// what a folder name reads as, and the worker's conflict check.
#include <gtest/gtest.h>

#include "TransferRig.h"
