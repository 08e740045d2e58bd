// Screenshots: the "screenshot" command writes the screen as a numbered
// uncompressed TGA file in the writable game directory.
#pragma once

void SCR_ScreenShot_f();
