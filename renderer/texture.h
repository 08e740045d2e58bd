// The renderer's texture table.
#pragma once

void R_initTextures();
