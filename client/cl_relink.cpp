#include "client/client.h"

// Placeholder: dynamic lights arrive with the client.
void CL_FadeDynamicLights() {}
