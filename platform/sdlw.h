// The SDL wrapper: initialisation, window, event polling, log output.
#pragma once

void sdlwCheckEvents();
