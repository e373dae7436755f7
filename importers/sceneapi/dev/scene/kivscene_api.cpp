/*
 * Gives the slots that are not pure harmless bodies, which return false or the object itself.
 */
#include "kivscene_api.h"

void* kivScene_api::deleting_destructor(std::uint32_t) { return this; }

bool kivScene_api::connect(const char*, std::int32_t, std::int32_t) { return false; }

bool kivScene_api::disconnect() { return false; }

bool kivScene_api::reserved_request(std::intptr_t, std::intptr_t, std::intptr_t) { return false; }
