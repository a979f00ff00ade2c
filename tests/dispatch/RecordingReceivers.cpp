/*
 * Defines the logger's current message id, one per thread, starting at zero.
 */
#include "RecordingReceivers.h"

thread_local int gf::test::RecordingLogger::current_ = 0;
