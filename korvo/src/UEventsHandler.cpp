/*
 * Ties a handler to the process-wide manager, unregistering it on destruction.
 */
#include "korvo/UEventsHandler.h"

#include "korvo/UEventsManager.h"

UEventsHandler::~UEventsHandler() { UEventsManager::removeHandler(this); }

void UEventsHandler::post(UEvent* event, bool async) const { UEventsManager::post(event, async); }
