/*
 * Gives the abstract sink's virtual destructor its one out-of-line definition.
 */
#include "StreamObject.h"

StreamObject::~StreamObject() = default;
