#include "client/client.h"

// Placeholder: the button commands and the movement message arrive with the client.
input_button_t button_mlook;
input_button_t button_speed;
input_button_t button_strafe;
