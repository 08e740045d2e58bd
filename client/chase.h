// The chase camera.
#pragma once

void Chase_Init();
