/*
 * Gives UEvent's defaulted destructor its one out-of-line definition.
 */
#include "korvo/UEvent.h"

UEvent::~UEvent() = default;
